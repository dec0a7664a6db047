#pragma once
// Writing a link file without the wizard: open a data-set folder through the
// data module as a stand-alone installation, fill the consumption-tax
// exporter as the wizard does once a data set is chosen, and write the file
// for a period of cells. Used by the end-to-end test, the benchmark and the
// command-line tool "linkexport"; it stands in for no screen of the program.
//
// The process-wide records (SystemDef, AccInf, AppInfo, the data module DM,
// the message sink) belong to the session while it lives; one session at a
// time.
#include "foundation/MessageSink.h"
#include "platform/rtl/DateTime.h"

#include <QString>
#include <QStringList>

#include <memory>

class TSyohizeiDataExport;

namespace linkexport {

// What one export did.
struct TLinkExportOutcome {
    bool written = false;
    // The export error when it failed (EDataExportError) or another
    // error's text with code -1.
    int errorCode = 0;
    QString message;
    QString context;
    // Message boxes the run showed, and what the calculation decided on its own.
    QStringList boxes;
    QStringList notices;
    double seconds = 0;
};

class TLinkExportSession {
public:
    // Sets up the process: application information (AppInfo.ini beside
    // appInfoProgramPath when given and present, else the built-in values),
    // a stand-alone installation, the tax hooks of the data module, a new DM
    // and a recording message sink. The database user comes from env
    // TV_DB_USER (default "SYSDBA") and its password from TV_DB_PASSWORD
    // (default none; the embedded engine needs none).
    explicit TLinkExportSession(const QString &appInfoProgramPath = QString());
    ~TLinkExportSession();
    TLinkExportSession(const TLinkExportSession &) = delete;
    TLinkExportSession &operator=(const TLinkExportSession &) = delete;

    // Connects the data set in dataFolder (the folder of "tvacc2.fdb", local
    // or Windows form) and reads its company information. False, with the
    // reason in *error, when it cannot.
    bool Open(const QString &dataFolder, QString *error = nullptr);
    bool IsOpen() const;
    // Disconnects the data set.
    void Close();

    // Writes the link file for the cells startCell..endCell (0..15; -1 takes
    // the data set's own start and end cell). A file at outFile is replaced
    // only by a complete link file.
    TLinkExportOutcome Export(const QString &outFile, int startCell = -1, int endCell = -1);

    // The exporter as the wizard fills it for the open data set.
    void Prepare(TSyohizeiDataExport &AExport, int startCell, int endCell) const;

private:
    QString m_dataFolder;
    RecordingMessageSink m_sink;
    std::unique_ptr<ScopedMessageSink> m_scopedSink;
};

} // namespace linkexport
