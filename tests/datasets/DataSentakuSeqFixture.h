#pragma once
// The selection window's sequences without the window: a session over the
// stand-alone system database of DataListTest, a grid that shows the
// session's entries as the dialog does (an entry, then its branches), and
// windows that answer from the test and record what was opened. Messages go
// to a recording sink.
#include "DataListFixture.h"

#include "database/BackupEngine.h"
#include "database/BackupRestoreThread.h"
#include "database/DataInfomation.h"
#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuSession.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/GassanDataCtl.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ListMessage.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellFileOps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

class SeqFakeView : public IDataSentakuView {
public:
    explicit SeqFakeView(TDataSentakuSession &ASession) : m_s(ASession) {}
    int RowCount() const override { return int(rows.size()); }
    TDataSentakuRow Row(int ARow) const override { return rows.value(ARow); }
    int EntryRow(int AListIndex) const override
    {
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].ParentIndex == AListIndex)
                return r;
        return -1;
    }
    int FocusedRow() const override { return focused; }
    void FocusRow(int ARow) override
    {
        if (ARow >= 0 && ARow < rows.size())
            focused = ARow;
    }
    void SetDamaged(int ARow, int AValue) override
    {
        if (ARow >= 0 && ARow < rows.size())
            rows[ARow].Damaged = AValue;
    }
    // Every display shows the whole list again (damaged marks of the rows kept).
    void DisplayDataList(int) override
    {
        QList<TDataSentakuRow> next;
        for (const TDataSentakuRecDisp &d : m_s.FOutputDataList) {
            const TDataSentakuRec &e = m_s.FDataList[d.Index];
            next.append(row(e.Data, d.Index, 0, false));
            if (IsGassanParent(e.Data.GassanDataKbn))
                for (int c = 0; c < e.ChildData.size(); ++c)
                    next.append(row(e.ChildData[c], d.Index, c, true));
        }
        rows = next;
        ++displays;
    }
    void UpdateFunctionKeys() override {}
    bool GridEnabled() const override { return gridEnabled; }
    void BringToFront() override { ++raised; }
    void FocusGrid() override {}
    void HideWindow() override { calls << QStringLiteral("hide"); }
    void ShowWindow() override { calls << QStringLiteral("show"); }
    int TopRow() const override { return 0; }
    void ScrollToTop(int) override {}

    int rowOf(const QString &AFolder) const
    {
        for (int r = 0; r < rows.size(); ++r)
            if (m_s.GetLocalDataPath(r).compare(AFolder, Qt::CaseInsensitive) == 0)
                return r;
        return -1;
    }

    QList<TDataSentakuRow> rows;
    int focused = -1;
    bool gridEnabled = true;
    int displays = 0;
    int raised = 0;
    QStringList calls;

private:
    static TDataSentakuRow row(const TDataListRec &AData, int AParent, int AChild, bool ABranch)
    {
        TDataSentakuRow r;
        r.Data = AData;
        r.ParentIndex = AParent;
        r.ChildIndex = AChild;
        r.Branch = ABranch;
        r.Damaged = AData.Data_Status == vqdbHason ? 1 : 0;
        return r;
    }
    TDataSentakuSession &m_s;
};

// Answers of the windows; every window opened is recorded in `opened`.
class SeqFakeUi : public IDataSentakuUi {
public:
    class Recorder : public IProgress {
    public:
        explicit Recorder(SeqFakeUi &AUi) : m_ui(AUi) {}
        void Info(const QString &AText) override { m_ui.opened << QStringLiteral("info ") + AText; }
        void Hide() override {}
        void Text(const QString &AText) override { m_ui.opened << QStringLiteral("text ") + AText; }
        bool Cancelled() const override { return m_ui.cancelAfter >= 0 && m_ui.steps > m_ui.cancelAfter; }

    private:
        SeqFakeUi &m_ui;
    };

    std::unique_ptr<IProgress> Progress(const QString &ACaption, const QString &) override
    {
        opened << QStringLiteral("progress ") + ACaption;
        return std::make_unique<Recorder>(*this);
    }
    void RunSteps(const QString &ACaption, const QString &, const TStep &AStep) override
    {
        opened << QStringLiteral("steps ") + ACaption;
        Recorder p(*this);
        for (steps = 0; AStep(steps, p); ++steps) {
        }
    }
    // On a thread of its own, as the window's worker runs it; what it raises
    // comes out here.
    void RunWork(const QString &ACaption, const QString &, const std::function<void()> &AWork) override
    {
        opened << QStringLiteral("work ") + ACaption;
        std::exception_ptr error;
        std::thread worker([&] {
            try {
                AWork();
            } catch (...) {
                error = std::current_exception();
            }
        });
        worker.join();
        if (error)
            std::rethrow_exception(error);
    }
    void SetBusy(bool AOn, bool) override { busy += AOn ? 1 : -1; }
    qint64 WindowHandle() const override { return 4711; }
    bool ChooseBackupFolder(QString &AFolder) override
    {
        opened << QStringLiteral("backup chooser");
        AFolder = folderAnswer;
        return !folderAnswer.isEmpty();
    }
    bool ChooseRestoreSource(QString &AFolder, bool &ADefaultPlace) override
    {
        opened << QStringLiteral("restore chooser");
        AFolder = folderAnswer;
        ADefaultPlace = false;
        return !folderAnswer.isEmpty();
    }
    bool AskAreaName(QString &AName) override
    {
        opened << QStringLiteral("area name ") + AName;
        if (!areaName)
            return false;
        AName = *areaName;
        return true;
    }
    int ChooseTakeOutKind(bool) override
    {
        opened << QStringLiteral("take-out box");
        return takeOutKind;
    }
    bool HasKyoyuAreaChooser() const override { return false; }
    bool ChooseKyoyuArea(QString &, QString &, QString &) override { return false; }
    bool HasCloud() const override { return hasCloud; }
    int CloudSet(const QString &AFolder, int &ACloudLine, bool &AKara) override
    {
        opened << QStringLiteral("cloud settings ") + AFolder;
        ACloudLine = cloudLine;
        AKara = false;
        return 0;
    }
    int CloudSend(const QString &) override { return 0; }
    TConvertRunResult RunConverter(const QString &AProgram, const QStringList &) override
    {
        opened << QStringLiteral("converter ") + AProgram;
        return {};
    }
    bool ConvertFb30(const TConvertFb30Rec &) override { return false; }
    void BlockInput(bool AOn) override { inputBlocked = AOn; }
    bool InputBlocked() const override { return inputBlocked; }
    void ShowDetail(TDataSentakuDetailEdit &AEdit) override
    {
        opened << QStringLiteral("detail ") + AEdit.Folder;
        // OK with the row's own values, the status box ticked when asked to.
        AEdit.Accepted = detailStatusClear;
        AEdit.StatusClear = detailStatusClear;
        AEdit.ListName = AEdit.Rec->DataListName;
        AEdit.UpdateLock = AEdit.Rec->UpdateLock;
        AEdit.ReadOnly = AEdit.Rec->ReadOnly;
    }

    QStringList opened;
    QString folderAnswer;
    std::optional<QString> areaName;
    int takeOutKind = -1;
    bool hasCloud = false;
    int cloudLine = 0;
    bool inputBlocked = false;
    int busy = 0;
    int steps = 0;
    int cancelAfter = -1;           // the steps' window reports Cancel after this step
    bool detailStatusClear = false; // the detail window: "データの状態を回復する" and OK
};

// The refresh of the row of the data set in AFolder (as the list shows it) by
// a window that opens the list of ADM's system database, as another program's
// selection window makes it.
inline void SeqRefreshRowOf(TDM &ADM, TVqAppType AAppType, const QString &AFolder)
{
    TDataSentakuSession session(ADM, AAppType);
    SeqFakeView view(session);
    SeqFakeUi ui;
    session.View = &view;
    session.Ui = &ui;
    session.LoadDataList();
    view.DisplayDataList(-1);
    const int row = view.rowOf(AFolder);
    ASSERT_GE(row, 0) << AFolder.toStdString();
    session.RefreshRow(row);
}

// Whether ADb is a whole database: it opens and the full validation finds nothing.
inline bool SeqWholeDatabase(const QString &ADb)
{
    return QFileInfo(ADb).isFile()
           && EngineValidate(TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}, ADb)
                  == TValidateVerdict::Sound;
}

// Every file and folder below a folder, relative and sorted.
inline QStringList SeqTreeEntries(const QString &ALocal)
{
    QStringList out;
    QDirIterator it(ALocal, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(ALocal).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A file's bytes; empty when it cannot be read.
inline QByteArray SeqFileBytes(const QString &AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// AFile's first half written to ATo, as a writer killed half way leaves it.
inline bool SeqHalfCopy(const QString &AFile, const QString &ATo)
{
    QFile whole(AFile);
    QFile part(ATo);
    if (!whole.open(QIODevice::ReadOnly) || !part.open(QIODevice::WriteOnly))
        return false;
    return part.write(whole.read(whole.size() / 2)) == whole.size() / 2;
}

// The list boxes asked, the agreement given.
struct SeqListBoxes {
    QList<TListMessage> asked;
    TListAskProc previousAsk = SetListAskProc([this](const TListMessage &m) {
        asked << m;
        return true;
    });
    ~SeqListBoxes() { SetListAskProc(previousAsk); }
};

class DataSentakuSeqTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        AppType = vqatSA;
        SystemDef.APPDATA = QStringLiteral("X:\\");
        SystemDef.APPTEMP = QStringLiteral("X:\\temp");
        SystemDef.USER = QStringLiteral("X:\\user");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("temp")));
        SystemDef.IBPATHDAT.clear();
        SystemDef.OPLevel = 9;
        m_previousSink = setMessageSink(&sink);
    }
    void TearDown() override
    {
        setMessageSink(m_previousSink);
        session.reset();
        DataListTest::TearDown();
    }

    // The folder of the branch ABranch of the merged data set AEntry.
    static QString branchOf(const QString &AEntry, int ABranch)
    {
        return AEntry + QStringLiteral("\\%1").arg(ABranch, 3, 10, QLatin1Char('0'));
    }
    // The files of a merged data set in DATA\%.4d with its two branches, each
    // with its information file (no list rows).
    void mergedDataSetFiles(int ARec)
    {
        const QString sub = QStringLiteral("DATA/%1").arg(ARec, 4, 10, QLatin1Char('0'));
        for (int b = 0; b <= 2; ++b) {
            const QString at = b ? sub + QStringLiteral("/%1").arg(b, 3, 10, QLatin1Char('0')) : sub;
            const QString path = b ? branchOf(folder(ARec), b) : folder(ARec);
            const std::uint8_t kind = b ? GassanBranch : GassanMerged;
            ASSERT_TRUE(QDir(m_root).mkpath(at));
            copyDb("tvacc2", at.toLatin1().constData());
            TGassanDataCtl ctl(DM);
            ctl.setParentAccDataPath(path);
            ctl.SetGassanDataKbn(kind, b ? 0 : 2);
            TDataInfomation w;
            TDataInfomationRec info;
            ASSERT_EQ(w.GetDataInfoRec(path, info), 1);
            info.Status = vqdsNone;
            info.DataListName = b ? QStringLiteral("支店%1").arg(b) : QStringLiteral("合算");
            info.GassanDataKbn = kind;
            w.WriteIniFile(path, DataIniSectionInfo, info);
            w.WriteIniFile(path, DataIniSectionStatus, info);
        }
    }

    // A data set in DATA\%.4d with its list row and information file.
    void dataSet(int rec, const char *name)
    {
        const QString sub = QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir(m_root).mkpath(sub));
        copyDb("tvacc2", sub.toLatin1().constData());
        const QString path = folder(rec);
        listRow(1, rec, path, QString::fromUtf8(name), {{"VER_MAJOR", 17}, {"VER_TEXT", QStringLiteral("17.0.0")}});
        TDataInfomation w;
        TDataInfomationRec info;
        ASSERT_EQ(w.GetDataInfoRec(path, info), 1);
        info.Status = vqdsNone;
        info.DataListName = QString::fromUtf8(name);
        w.WriteIniFile(path, DataIniSectionInfo, info);
        w.WriteIniFile(path, DataIniSectionStatus, info);
    }
    static QString folder(int rec) { return QStringLiteral("X:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0')); }

    // The session over the list as it is now, shown in the fake grid.
    void open()
    {
        session = std::make_unique<TDataSentakuSession>(*DM, AppType);
        view = std::make_unique<SeqFakeView>(*session);
        session->View = view.get();
        session->Ui = &ui;
        session->LoadDataList();
        view->DisplayDataList(-1);
    }
    void focus(const QString &AFolder)
    {
        const int r = view->rowOf(AFolder);
        ASSERT_GE(r, 0) << AFolder.toStdString();
        view->FocusRow(r);
    }
    static int status(const QString &APath)
    {
        TDataInfomation r;
        TDataInfomationRec info;
        r.ReadIniFile(APath, info);
        return int(info.Status);
    }
    // The backup of row ARec, made by F6 into the folder "X:\\bk", which the
    // killed and full-disk cases restore from; the list opened anew.
    static inline const QString BackupFolder = QStringLiteral("X:\\bk");
    void backUpRow(int ARec)
    {
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bk")));
        open();
        focus(folder(ARec));
        ASSERT_EQ(TDataSentakuBackupRestore(*session).Backup(BackupFolder), 1);
    }
    // The folder ALocal as an operation leaves it when its process is killed:
    // AOperation runs with a worker that runs the work to its end first when
    // ARunToEnd, then takes the folder as it is and stops; the folder goes
    // back to what was taken, as nothing of the process's endings ran.
    using SeqWorker = std::function<void(TBackupRestoreThread &)>;
    void killedDuring(const QString &ALocal, bool ARunToEnd, const std::function<int(const SeqWorker &)> &AOperation)
    {
        const QString snapshot = local(QStringLiteral("killed"));
        EXPECT_THROW(AOperation([&](TBackupRestoreThread &w) {
                         if (ARunToEnd) {
                             w.RunToEnd();
                             ASSERT_TRUE(w.Result());
                         }
                         ASSERT_TRUE(CopyFolderTree(ALocal, snapshot));
                         throw std::runtime_error("killed");
                     }),
                     std::runtime_error);
        ASSERT_TRUE(RemoveFolderTree(ALocal));
        ASSERT_TRUE(QDir().rename(snapshot, ALocal));
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &e : sink.entries())
            out << e.text;
        return out;
    }

    RecordingMessageSink sink;
    SeqFakeUi ui;
    std::unique_ptr<TDataSentakuSession> session;
    std::unique_ptr<SeqFakeView> view;

private:
    IMessageSink *m_previousSink = nullptr;
};
