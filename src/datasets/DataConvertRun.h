#pragma once
// The migration of an older data set into an empty row, without a window:
// the converter's two argument lists, the converter run as a child process
// that can be cancelled, and the sequence around the migration routine
// (status 9 while it runs, the input block and the row lock, the messages
// and the clean-up of every way out).
//
// The converter gets its options as an argument list, never as one command
// line, so a folder with blanks or quotes reaches it as it is.
#include "database/DataConvertFb30.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

inline const QString ConverterFileName = QStringLiteral("RaReroRazo.exe");
inline const QString ConverterFolderName = QStringLiteral("bin_convert");

// The first run: export the old data set.
QStringList ConvertFirstArgs(qint64 AHandle, int ARec, const QString &ADataFolder, int AAppType,
                             const QString &AFb15Folder, int AOpCode, int AAppTypeValue);
// The second run: finish (the converter updates its own lists).
QStringList ConvertFinalizeArgs(qint64 AHandle, int AAppType, int AOpCode, int AAppTypeValue);

// How one converter run ended.
struct TConvertRunResult {
    bool Started = false;
    bool Cancelled = false;
    int ExitCode = 0;
    QString Error; // why it did not start or did not end normally
};

// One converter run as a child process. Start() returns at once; finished
// comes when the process has ended, also after Cancel(), which ends it.
class TConverterProcess : public QObject {
    Q_OBJECT
public:
    explicit TConverterProcess(QObject *AParent = nullptr);
    ~TConverterProcess() override;
    // False (with Result().Error) when the program could not be started.
    bool Start(const QString &AProgram, const QStringList &AArgs);
    void Cancel();
    bool Running() const;
    const TConvertRunResult &Result() const { return m_result; }
signals:
    void finished();

private:
    QProcess *m_process;
    TConvertRunResult m_result;
};

// Runs the converter and answers when it has ended; the dialog waits under
// its progress window with a cancel button.
using TConvertRunProc = std::function<TConvertRunResult(const QString &AProgram, const QStringList &AArgs)>;

namespace ConvertTexts {
inline const QString StartFailed = QStringLiteral("データ移行の実行に失敗しました。");
inline const QString Failed = QStringLiteral("データ移行が失敗しました。");
inline const QString FinalizeStartFailed = QStringLiteral("データ移行（データリスト更新）の実行に失敗しました。");
inline const QString FinalizeFailed = QStringLiteral("データ移行（データリスト更新）が失敗しました。");
inline const QString Done = QStringLiteral("データ移行をおこないました。");
inline const QString Cancelled = QStringLiteral("データ移行を中止しました。");
inline const QString ExitCodeLine = QStringLiteral("終了コード: %1");
} // namespace ConvertTexts

// Steps 4 to 8 of the migration button for one prepared row.
class TDataConvertSequence {
public:
    QString Program;          // the converter (local path)
    qint64 Handle = 0;        // the application window
    int Rec = 0;              // the row
    QString DataFolder;       // the entry's data folder (as stored)
    QString LocalFolder;      // the row's local folder (made here)
    int AppType = 0;          // the installation type
    QString Fb15Folder;
    bool SharedEntry = false; // a shared row's folder is not removed

    TConvertRunProc Run;
    // The migration routine (default DataConvertFb30 on the application's
    // data module, without progress).
    std::function<bool(const TConvertFb30Rec &)> Convert;
    // The dialog's input block and the row lock of a server installation.
    std::function<void(bool AOn)> InputBlock;
    std::function<void(bool ALock)> RowLock;
    // Writes the working status of the folder (9 while it runs, 1 after).
    std::function<void(const QString &AFolder, int AStatus)> SetStatus;
    // Removes the new local folder.
    std::function<void(const QString &AFolder)> RemoveFolder;

    enum TOutcome { Migrated, Failed };
    // Messages go through the message sink. Every way out switches the input
    // block off and unlocks the row; every failure is reported and removes a
    // local row's new folder.
    TOutcome Execute();

private:
    void report(const QString &AText, const TConvertRunResult &ARun) const;
    void fail(const QString &AText, const TConvertRunResult &ARun);
};
