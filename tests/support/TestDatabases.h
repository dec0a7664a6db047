#pragma once
// Test databases built from the SQL scripts in db/schema through the embedded
// engine. Each template ("tvaccdef2", "tvacc2", "tvfileman") is built once per
// build tree (normally by the CTest fixture "tv_testdb") and then copied into
// every test's own folder, which is far cheaper than running the scripts again.
#include <QDir>
#include <QString>
#include <QStringList>

namespace tvtest {

struct IsqlResult {
    bool ok = false;        // exit code 0 and nothing on stderr
    int exitCode = -1;
    QString output;
    QString errors;
};

// Builds and refreshes the templates of one schema folder into one template
// folder. Safe when several processes ask at once: a lock file serialises the
// builders and a finished template is renamed into place, so nobody ever sees
// a half-built file. A template is rebuilt when one of its scripts is newer.
class TemplateBuilder {
public:
    TemplateBuilder(QString schemaDir, QString templateDir);

    // Scripts of a template in the order they run; empty for an unknown name.
    static QStringList scriptsFor(const QString &name);

    QString templatePath(const QString &name) const;
    bool isFresh(const QString &name) const;
    // The template's path, built first when missing or stale; empty on error.
    QString ensure(const QString &name, QString *error = nullptr) const;
    // Builds into outPath (replacing it), without locking.
    bool build(const QString &name, const QString &outPath, QString *error = nullptr) const;

private:
    QString m_schemaDir;
    QString m_templateDir;
};

class TestDatabases {
public:
    static QStringList names();
    static QString schemaDir();
    static QString templateDir();
    // True when file exists and is not older than any script of the schema
    // folder: caches made from an older schema are made again.
    static bool madeAfterSchema(const QString &file);

    // Path of the template, built when missing or stale. Throws
    // std::runtime_error when it cannot be built. Never open the template
    // itself: the embedded engine opens a file exclusively per process, so
    // parallel tests would lock each other out. Work on a copy.
    static QString templatePath(const QString &name);
    // Copies the template into target as "<name>.fdb" (replacing a file of
    // that name) and returns the copy's path. Throws like templatePath.
    static QString copyTo(const QString &name, const QDir &target);

    // Points FIREBIRD_LOCK and FIREBIRD_TMP at a folder private to this
    // process (removed at exit). Call before the first Firebird call; later
    // calls do nothing. Installs the tests' waiter of the engine's long work
    // too (TestWorkWaiter.h) unless a waiter is installed.
    static void useEmbeddedEnvironment();

    // Runs SQL through isql on an existing database. Close in-process
    // connections to that file first: the embedded engine opens it exclusively.
    static IsqlResult runIsql(const QString &database, const QString &sql);
    // First column of the first row of a SELECT, trimmed; empty when no row.
    // Throws std::runtime_error when isql fails.
    static QString queryValue(const QString &database, const QString &selectSql);
    // Every row of a SELECT, columns joined by '|', values trimmed.
    static QStringList queryRows(const QString &database, const QString &selectSql);
    // Runs one script of db/schema (for example "tvaccdef2_v11_0_0.sql").
    static bool applyScript(const QString &database, const QString &scriptName,
                            QString *error = nullptr);

    // A company data set with a generated journal of `lines` journal lines
    // over the fiscal year starting on April 1 of fiscalYear, written as
    // target/tvacc2.fdb; returns its path. Throws on failure.
    static QString createDemoDataSet(const QDir &target, int lines, int fiscalYear,
                                     int seed = 1);
    // The same, generated now: createDemoDataSet copies a data set generated
    // once per template folder for the same arguments (and generated after the
    // schema scripts and the template last changed).
    static QString generateDemoDataSet(const QDir &target, int lines, int fiscalYear,
                                       int seed = 1);
};

} // namespace tvtest
