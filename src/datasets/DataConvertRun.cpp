/*
 * Converts a data set by running an external converter twice with an in-process conversion between
 * the runs. The argument builders make the two command lines, TConverterProcess runs a child and
 * collects its outcome in a TConvertRunResult, and TDataConvertSequence::Execute drives the steps.
 * Each step starts only after the one before succeeded, and for the converter success is exit code
 * 1, not 0. Failures of these steps go through fail, which shows the message and then resets the
 * status or removes the folder.
 */
#include "datasets/DataConvertRun.h"

#include "foundation/MessageSink.h"
#include "platform/os/ChildProcess.h"

#include <QDir>

// Each option and its value are separate list elements, so a folder name with spaces needs no
// quoting. With AOpCode 5 and AAppTypeValue -1 the list ends in -fb15_opcode 5 and has no
// -fb15_apptype.
QStringList ConvertFirstArgs(qint64 AHandle, int ARec, const QString &ADataFolder, int AAppType,
                             const QString &AFb15Folder, int AOpCode, int AAppTypeValue)
{
    QStringList a{QStringLiteral("-dummy"), QStringLiteral("-kaikeidb"), QStringLiteral("-handle"), QString::number(AHandle),
                  QStringLiteral("-no"), QString::number(ARec), QStringLiteral("-path"), ADataFolder,
                  QStringLiteral("-apptype"), QString::number(AAppType), QStringLiteral("-fb15_path"), AFb15Folder};
    if (AOpCode != 0)
        a << QStringLiteral("-fb15_opcode") << QString::number(AOpCode);
    // The type read from the converter's last information file; its default
    // -1 means none was read, and a meaningless value is not passed on.
    if (AAppTypeValue != -1)
        a << QStringLiteral("-fb15_apptype") << QString::number(AAppTypeValue);
    return a;
}

// Takes no record number or folder; the optional pairs follow the same rules as in
// ConvertFirstArgs.
QStringList ConvertFinalizeArgs(qint64 AHandle, int AAppType, int AOpCode, int AAppTypeValue)
{
    QStringList a{QStringLiteral("-dummy"), QStringLiteral("-finalize"), QStringLiteral("-handle"), QString::number(AHandle),
                  QStringLiteral("-apptype"), QString::number(AAppType)};
    if (AOpCode != 0)
        a << QStringLiteral("-fb15_opcode") << QString::number(AOpCode);
    if (AAppTypeValue != -1)
        a << QStringLiteral("-fb15_apptype") << QString::number(AAppTypeValue);
    return a;
}

// ------------------------------------------------------------- process

TConverterProcess::TConverterProcess(QObject *AParent) : QObject(AParent), m_process(new QProcess(this))
{
    // The child writes straight to the program's own output channels, so there are no pipes to
    // drain.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Never left behind by a killed program, and holding none of its files
    // (the system database's among them).
    tieToProgram(*m_process);
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        m_result.ExitCode = code;
        // A kill by Cancel can also count as an abnormal end; testing Cancelled keeps it from
        // being recorded as an error.
        if (status != QProcess::NormalExit && !m_result.Cancelled)
            m_result.Error = m_process->errorString();
        emit finished();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // QProcess does not emit finished for a failed start, so the failure is recorded here and
        // told by Start's return value. A crash arrives through finished instead.
        if (e == QProcess::FailedToStart) {
            m_result.Started = false;
            m_result.Error = m_process->errorString();
        }
    });
}

TConverterProcess::~TConverterProcess()
{
    // A converter must never outlive the dialog that waits for it.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

bool TConverterProcess::Start(const QString &AProgram, const QStringList &AArgs)
{
    // Clears the previous run's outcome, so an old Cancelled or Error cannot colour this one.
    m_result = TConvertRunResult();
    m_process->setProgram(AProgram);
    m_process->setArguments(AArgs);
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        m_result.Started = false;
        // The errorOccurred handler has already filled the text when the launch failed; after a
        // mere timeout of 10 seconds it is still empty.
        if (m_result.Error.isEmpty())
            m_result.Error = m_process->errorString();
        return false;
    }
    m_result.Started = true;
    return true;
}

void TConverterProcess::Cancel()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    // Set before the kill because the finished handler reads it. The kill does not wait, so
    // Running can stay true for a while.
    m_result.Cancelled = true;
    m_process->kill();
}

bool TConverterProcess::Running() const { return m_process->state() != QProcess::NotRunning; }

// ------------------------------------------------------------ sequence

void TDataConvertSequence::report(const QString &AText, const TConvertRunResult &ARun) const
{
    // Exit code 3 adds a line with the 3, while 1 and 9 add none. Callers whose failure has no
    // exit code of its own therefore pass a started result with code 1.
    QString text = AText;
    if (!ARun.Started && !ARun.Error.isEmpty())
        text += QLatin1Char('\r') + ARun.Error;
    else if (ARun.Started && !ARun.Cancelled && ARun.ExitCode != 1 && ARun.ExitCode != 9)
        text += QLatin1Char('\r') + ConvertTexts::ExitCodeLine.arg(ARun.ExitCode);
    ShowMessageBox(text, MsgType::Error);
}

void TDataConvertSequence::fail(const QString &AText, const TConvertRunResult &ARun)
{
    report(AText, ARun);
    // A shared entry keeps its folder and gets status 1 back in place of the 9 set at the start;
    // otherwise the folder is removed.
    if (SharedEntry) {
        if (SetStatus)
            SetStatus(LocalFolder, 1);
    } else if (RemoveFolder) {
        RemoveFolder(LocalFolder);
    }
}

TDataConvertSequence::TOutcome TDataConvertSequence::Execute()
{
    // The block and the lock end on every way out, exceptions included.
    struct Unblock {
        TDataConvertSequence &s;
        // Becomes true only after RowLock(true) has returned, so a lock that threw is not
        // released. The destructor runs on return, so messages appear while input is still
        // blocked.
        bool locked = false;
        ~Unblock()
        {
            if (s.InputBlock)
                s.InputBlock(false);
            if (locked && s.RowLock)
                s.RowLock(false);
        }
    } unblock{*this};

    // These preparations stand outside the try: an exception from them reaches the caller without
    // passing through fail.
    if (SetStatus)
        SetStatus(LocalFolder, 9);
    if (InputBlock)
        InputBlock(true);
    if (RowLock) {
        RowLock(true);
        unblock.locked = true;
    }

    try {
        const TConvertRunResult first =
            Run(Program, ConvertFirstArgs(Handle, Rec, DataFolder, AppType, Fb15Folder, Fb15OpCode, Fb15AppType));
        // The order of the tests matters: an exit code means something only for a run that started
        // and was not cancelled.
        if (!first.Started) {
            fail(ConvertTexts::StartFailed, first);
            return Failed;
        }
        if (first.Cancelled) {
            fail(ConvertTexts::Cancelled, first);
            return Failed;
        }
        if (first.ExitCode != 1) {
            fail(ConvertTexts::Failed, first);
            return Failed;
        }

        TConvertFb30Rec rec;
        rec.SelDataNo = Rec;
        // The conversion works on LocalFolder, whereas the converter was given DataFolder.
        rec.SelDataPath = LocalFolder;
        rec.AppType = AppType;
        rec.Fb15Folder = Fb15Folder;
        rec.Fb15InfoFile = Fb15Folder + QStringLiteral("\\convert_info.txt");
        // A Convert that is set replaces DataConvertFb30.
        const bool converted = Convert ? Convert(rec) : DataConvertFb30(rec, nullptr);
        if (!converted) {
            fail(ConvertTexts::Failed, TConvertRunResult{true, false, 1, {}});
            return Failed;
        }

        const TConvertRunResult second = Run(Program, ConvertFinalizeArgs(Handle, AppType, Fb15OpCode, Fb15AppType));
        if (!second.Started) {
            fail(ConvertTexts::FinalizeStartFailed, second);
            return Failed;
        }
        if (second.Cancelled || second.ExitCode != 1) {
            // A cancel takes precedence over the exit code in the choice of text.
            fail(second.Cancelled ? ConvertTexts::Cancelled : ConvertTexts::FinalizeFailed, second);
            return Failed;
        }
        ShowMessageBox(ConvertTexts::Done, MsgType::Information);
        if (SetStatus)
            SetStatus(LocalFolder, 1);
        return Migrated;
    } catch (const std::exception &ex) {
        // The exception's text goes into the message itself, and code 1 keeps report from adding
        // an exit-code line.
        fail(ConvertTexts::Failed + QLatin1Char('\r') + QString::fromUtf8(ex.what()), TConvertRunResult{true, false, 1, {}});
        return Failed;
    }
}
