#pragma once
// Saved previews: a shown job kept as "N.v64" (the data file's lines with
// their references rewritten), "N.v6F" (a copy of the form file) and copies
// of the files the lines name, all in one folder, and read back into a
// preview window. The window's buttons are in printui/V64Preview.h and
// printui/V64SavedPreviewDialogs.h; the file logic lives here without widgets.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>


// One referenced file of a saved preview and the name of its copy.
struct TSavedPreviewCopy {
    QString Source;
    QString Target;
};

// Folder and name of a saved preview and the copies its lines call for.
class TSavedPreviewPlan {
public:
    TSavedPreviewPlan(const QString &folder, const QString &name);

    QString Folder; // without a trailing separator
    QString Name;   // without extension
    QList<TSavedPreviewCopy> Copies;
    bool ChartWanted = false;

    // "D/N" + suffix.
    QString FilePath(const QString &suffix) const;
    // The copy of a referenced file as "D/N_" + its file name; a second source
    // with the same file name gets "-2", "-3", ... before its extension, so no
    // copy overwrites another. The same source keeps its one copy.
    QString CopyOf(const QString &source);
    // A copy under a fixed name (the form pages, the chart).
    QString FixedCopy(const QString &source, const QString &target);

private:
    QSet<QString> m_taken;
    QHash<QString, QString> m_bySource;
};

// One pass over the lines for key "*FORMFILE=", "FORM;", "IMAGE;" or "CHART;":
// the lines beginning with it rewritten to the plan's copies. "*FORMFILE=" and
// "CHART;" change only their first line; a chart line becomes an "IMAGE;" line
// of "N_CHART.WMF". hasFormFile: the job has a form file ("N.v6F").
void RewriteSavedLines(QStringList &lines, const QString &key, TSavedPreviewPlan &plan, bool hasFormFile);

// The rest of the first line that begins with key, trimmed; empty when none does.
QString ReadHeaderValue(const QStringList &lines, const QString &key);

// What the header of a saved preview sets in V64Def.
struct TSavedPreviewHeader {
    QString FormFile;
    int PaperSize = 9;
    int OutPutPaper = 9;
    int Orientation = 0;
    int TMARGIN = 0;
    int LMARGIN = 0;
    qint32 NETCOLOR1 = 0;
    qint32 NETCOLOR2 = 0;
    qint32 UserColor1 = 0;
    qint32 UserColor2 = 0;
    bool FORMPRINT = false;
};
TSavedPreviewHeader ReadSavedPreviewHeader(const QStringList &lines);

// True when the first line carries the banner of a print data file.
bool IsPrintDataFile(const QStringList &lines);

// The lines of a print file (UTF-8 or the encoding its bytes show); throws
// when it cannot be read.
QStringList LoadPrintFileLines(const QString &fileName);

// Saves the job of dataFile (and formFile, empty for none) as the saved
// preview target ("D/N.v64"). Every file is written into a stage of this save
// alone beside the targets ("D/~N.v64.~sw_…", foundation/FileReplace.h) and
// all are put in place by its one commit; a failure throws
// std::runtime_error and leaves the old files as they were and no new file
// behind. Runs FinishLeftSavedPreview first.
void WriteSavedPreview(const QString &dataFile, const QString &formFile, const QString &target);

// The look at the saved preview target ("D/N.v64") before it is saved or read:
// a save killed after its commit was recorded is finished (every file new),
// one killed before it is removed (the old files stay), and what an older
// program's save left ("N.v64.sv_", "N_logo.bmp.sv_", ...) goes.
void FinishLeftSavedPreview(const QString &target);
