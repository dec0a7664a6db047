#pragma once
// Test stand-in for the outside converter of the migration, and the empty
// templates the migration restores.
//
// exportDataSet writes what the converter leaves in its work folder for one
// data set: "<TABLE>.sql" for every table with rows (the version row too), in
// CP932, one INSERT per row with its column list; CR LF inside a text is
// written "%CL%", a lone CR "%CR%", a lone LF "%LF%", except that every
// third text holding CR LF is written with a real line break (the value then
// runs over two lines). writeInfo writes "convert_info.txt".
//
// installTemplates puts "init_acc11.fbK" ... "init_acc31.fbK" into
// ROOT/bin_convert/init, backed up by the services from the test templates
// "tvacc2_cvstd" (data types 1-2) and "tvacc2_cvmed" (3); the backups are
// made once per build tree.
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tvtest {

struct ConvertInfoFile {
    int opcode = 0;
    int apptype = -1;
    int datatype = 1;
    int codetype = 1;
    int sqlcount = 0;
    int gassandatakbn = 0;
    QStringList branchData;  // "gassanchilddata%.2d"
    QList<int> branchCounts; // "gassanchildsqlcount%.2d"
    QStringList extraLines;  // written as they are
};

class ConvertStandIn {
public:
    // Exports the data set in database (a local file) into folder; answers
    // the number of INSERT statements written. Throws on failure.
    static int exportDataSet(const QString &database, const QDir &folder);
    static void writeInfo(const QDir &folder, const ConvertInfoFile &info);
    // Every row of the table's given columns as text (NULL as "<null>"),
    // sorted; for comparing a source with its migrated copy.
    static QStringList tableRows(const QString &database, const QString &table, const QStringList &columns);
    // The user tables and their columns.
    static QMap<QString, QStringList> tableColumns(const QString &database);
    // A data set in the shape the converter reads: the test data set (with
    // a generated journal of journalLines lines spread over the facilities
    // " ", "00" and "01" with line numbers of their own), the v11 shape
    // applied, and rows with awkward texts in a few tables.
    static QString createSourceDataSet(const QDir &target, int journalLines);

    static void installTemplates(const QString &root);
};

} // namespace tvtest
