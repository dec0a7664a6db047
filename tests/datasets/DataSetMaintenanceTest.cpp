// The paste, backup, restore and delete sequences over the two-group system
// database and data sets in temp folders: what each leaves behind when it
// succeeds, is refused or fails half way (a failing copy, a full disk, a key
// violation among the list rows, a failing backup or restore).
#include "BooksChecks.h"
#include "DataListFixture.h"
#include "FbRows.h"
#include "SmallDisk.h"
#include "support/TestValues.h"

#include "database/BackupRestoreThread.h"
#include "database/DataInfomation.h"
#include "database/LiveCopy.h"
#include "datasets/DataSentakuLogic.h"
#include "datasets/DataSetMaintenance.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every file below a folder with its checksum: "relative path size hash".
QStringList treeDump(const QString &ALocal)
{
    QStringList out;
    QDirIterator it(ALocal, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        out << QDir(ALocal).relativeFilePath(f) + QLatin1Char(' ')
                   + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    }
    out.sort();
    return out;
}

struct AskRecorder {
    QList<TListMessage> asked;
    QList<TListMessage> shown;
    bool answer = true;
    TListAskProc previousAsk;
    TListMessageProc previousShow;
    AskRecorder()
    {
        previousAsk = SetListAskProc([this](const TListMessage &m) {
            asked << m;
            return answer;
        });
        previousShow = SetListMessageProc([this](const TListMessage &m) { shown << m; });
    }
    ~AskRecorder()
    {
        SetListAskProc(previousAsk);
        SetListMessageProc(previousShow);
    }
};

} // namespace

class DataSetMaintenanceTest : public DataListTest {
protected:
    void SetUp() override
    {
        ensureCoreApp(); // the worker reports its end through the event loop
        DataListTest::SetUp();
        SystemDef.APPTEMP = QStringLiteral("X:\\temp");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("temp")));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bk")));
    }

    static QString folder(int rec) { return QStringLiteral("X:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0')); }
    QString localFolder(int rec) const { return local(QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0'))); }

    // A data set in DATA\%.4d with its information file and list row; kind
    // the merge kind, branches the numbers of its branch folders.
    void dataSet(int rec, const QString &name, std::uint8_t kind = GassanNormal, QList<int> branches = {},
                 int totalSiwake = 0)
    {
        const QString sub = QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir(m_root).mkpath(sub));
        copyDb("tvacc2", sub.toLatin1().constData());
        TDataInfomation w;
        TDataInfomationRec info;
        ASSERT_EQ(w.GetDataInfoRec(folder(rec), info), 1);
        info.Status = vqdsNone;
        info.DataListName = name;
        info.GassanDataKbn = kind;
        if (totalSiwake)
            info.TotalSiwake = totalSiwake;
        w.WriteIniFile(folder(rec), DataIniSectionInfo, info);
        w.WriteIniFile(folder(rec), DataIniSectionStatus, info);
        m_shougou = info.Shougou;
        listRow(1, rec, folder(rec), name, {{"GASSAN", int(kind)}, {"VER_MAJOR", 17}});
        int row = 0;
        for (int b : branches) {
            const QString bsub = sub + QStringLiteral("/%1").arg(b, 3, 10, QLatin1Char('0'));
            ASSERT_TRUE(QDir(m_root).mkpath(bsub));
            copyDb("tvacc2", bsub.toLatin1().constData());
            const QString bpath = folder(rec) + QStringLiteral("\\%1").arg(b, 3, 10, QLatin1Char('0'));
            TDataInfomationRec bi = info;
            bi.GassanDataKbn = GassanBranch;
            w.WriteIniFile(bpath, DataIniSectionInfo, bi);
            insert("CHILD_DATALIST", {{"REC", rec}, {"ROWNO", ++row}, {"GROUPID", 1}, {"PASNAME", bpath},
                                      {"ENTTEXT", name}, {"GASSAN", int(GassanBranch)}});
        }
    }

    // The list rows of both groups.
    QStringList listDump() const
    {
        return def(QStringLiteral("SELECT GROUPID, REC, PASNAME, ENTTEXT, GASSAN, DATA_STATUS FROM DATALIST ORDER BY GROUPID, REC"))
               + def(QStringLiteral("SELECT GROUPID, REC, ROWNO, PASNAME, ENTTEXT FROM CHILD_DATALIST ORDER BY GROUPID, REC, ROWNO"));
    }

    TDataSentakuRec &entry(int rec)
    {
        for (TDataSentakuRec &e : m_ctl->ItemList())
            if (e.Data.Rec == rec)
                return e;
        static TDataSentakuRec none;
        ADD_FAILURE() << "no entry " << rec;
        return none;
    }

    void load()
    {
        m_ctl = control();
        m_ctl->Execute(0, vqsfRec, vqstAsc);
    }

    TDataSetMaintenance::TPasteJob pasteJob(int from, int to)
    {
        TDataSetMaintenance::TPasteJob job;
        job.SourcePath = folder(from);
        job.Source = entry(from);
        job.Source.Data.DataListName = CopyDataListName(job.Source.Data.DataListName);
        job.DestPath = folder(to);
        job.DestEntry = &entry(to);
        return job;
    }

    int status(int rec) const
    {
        TDataInfomation r;
        TDataInfomationRec info;
        r.ReadIniFile(folder(rec), info);
        return int(info.Status);
    }

    std::unique_ptr<TDataSentakuListCtl> m_ctl;
    QString m_shougou;
};

// --------------------------------------------------------------- paste

TEST_F(DataSetMaintenanceTest, PasteOntoAnEmptyRowCopiesTheWholeFolderAndWritesTheRow)
{
    dataSet(1, QStringLiteral("山田商事"));
    listRow(1, 2, folder(2), QString());
    listRow(2, 2, folder(2), QStringLiteral("別グループ"));
    load();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    auto job = pasteJob(1, 2);
    EXPECT_EQ(m.Paste(job), 1);
    EXPECT_TRUE(ask.asked.isEmpty());
    EXPECT_TRUE(QFileInfo(localFolder(2) + QStringLiteral("/tvacc2.fdb")).isFile());
    EXPECT_FALSE(QFileInfo::exists(localFolder(2) + QStringLiteral(".cp_")));
    EXPECT_FALSE(QFileInfo::exists(localFolder(2) + QStringLiteral(".ol_")));
    EXPECT_EQ(status(2), 1);
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=1 AND REC=2")),
              QStringList{QStringLiteral("山田商事～コピー")});
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=2 AND REC=2")),
              QStringList{QStringLiteral("別グループ")});
    TDataInfomation r;
    TDataInfomationRec pasted;
    ASSERT_EQ(r.GetDataInfoRec(folder(2), pasted), 1);
    EXPECT_EQ(pasted.DataListName, QStringLiteral("山田商事～コピー"));
}

TEST_F(DataSetMaintenanceTest, PasteOntoADataSetAsksForAgreementAndCancelChangesNothing)
{
    dataSet(1, QStringLiteral("元データ"));
    dataSet(2, QStringLiteral("先データ"), GassanNormal, {}, 5000); // more journals than the source
    load();
    const QStringList folderBefore = treeDump(localFolder(2));
    const QStringList rowsBefore = listDump();
    AskRecorder ask;
    ask.answer = false;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    auto job = pasteJob(1, 2);
    EXPECT_EQ(m.Paste(job), 0);
    ASSERT_EQ(ask.asked.size(), 1);
    EXPECT_EQ(ask.asked[0].Agree, QStringLiteral("データ貼り付け処理の続行に同意します。"));
    EXPECT_TRUE(ask.asked[0].Lines.contains(QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。")));
    EXPECT_EQ(treeDump(localFolder(2)), folderBefore);
    EXPECT_EQ(listDump(), rowsBefore);

    ask.answer = true;
    auto again = pasteJob(1, 2);
    EXPECT_EQ(m.Paste(again), 1);
    EXPECT_EQ(status(2), 1);
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=1 AND REC=2")),
              QStringList{QStringLiteral("元データ～コピー")});
}

TEST_F(DataSetMaintenanceTest, PasteIntoAFolderInsideTheSourceIsRefusedBeforeAnythingChanges)
{
    // The source is merged: nothing of its branches may go, whatever the case
    // and delimiters of the destination's path.
    dataSet(1, QStringLiteral("合算元"), GassanMerged, {1, 2});
    listRow(1, 9, QStringLiteral("x:/data/0001/sub"), QString());
    load();
    const QStringList folderBefore = treeDump(localFolder(1));
    const QStringList rowsBefore = listDump();
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    auto job = pasteJob(1, 9);
    job.DestPath = QStringLiteral("x:/data/0001/sub");
    EXPECT_EQ(m.Paste(job), 0);
    EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("貼付先にコピー元のパスが含まれています。")));
    EXPECT_EQ(treeDump(localFolder(1)), folderBefore);
    EXPECT_EQ(listDump(), rowsBefore);
    EXPECT_FALSE(QFileInfo::exists(localFolder(1) + QStringLiteral("/sub")));
}

TEST_F(DataSetMaintenanceTest, PasteOfAMergedDataSetReplacesTheDestinationsBranches)
{
    dataSet(1, QStringLiteral("合算元"), GassanMerged, {1, 2, 3});
    dataSet(3, QStringLiteral("合算先"), GassanMerged, {1, 2});
    load();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    auto job = pasteJob(1, 3);
    ASSERT_EQ(m.Paste(job), 1);
    EXPECT_EQ(def(QStringLiteral("SELECT ROWNO, PASNAME FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=3 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("1|X:\\DATA\\0003\\001"), QStringLiteral("2|X:\\DATA\\0003\\002"),
                           QStringLiteral("3|X:\\DATA\\0003\\003")}));
    EXPECT_TRUE(QFileInfo(localFolder(3) + QStringLiteral("/003/tvacc2.fdb")).isFile());
    EXPECT_EQ(job.DestEntry->ChildDataCnt, 3);
}

// A paste onto a branch row takes only the database into that branch's folder:
// the merged data set, its other branches and its rows stay.
TEST_F(DataSetMaintenanceTest, PasteOntoABranchRowReplacesOnlyThatBranchsDatabase)
{
    dataSet(1, QStringLiteral("元データ"));
    exec(localFolder(1) + QStringLiteral("/tvacc2.fdb"), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='元の会社' WHERE REC=1"));
    dataSet(3, QStringLiteral("合算"), GassanMerged, {1, 2});
    load();
    const QStringList parentRow = def(QStringLiteral("SELECT PASNAME, ENTTEXT, GASSAN FROM DATALIST WHERE GROUPID=1 AND REC=3"));
    const QStringList firstBranch = treeDump(localFolder(3) + QStringLiteral("/001"));
    const QString branchIni = localFolder(3) + QStringLiteral("/002/tvacc2.ini");
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    auto job = pasteJob(1, 3);
    TDataSentakuRec &merged = entry(3);
    ASSERT_EQ(merged.ChildData.size(), 2);
    job.DestPath = merged.ChildData[1].DataPath;
    job.DestBranch = &merged.ChildData[1];
    ASSERT_EQ(m.Paste(job), 1);
    EXPECT_EQ(rows(localFolder(3) + QStringLiteral("/002/tvacc2.fdb"), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")),
              QStringList{QStringLiteral("元の会社")});
    EXPECT_EQ(rows(localFolder(3) + QStringLiteral("/002/tvacc2.fdb"),
                   QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ区分'")),
              QStringList{QStringLiteral("10")});
    EXPECT_TRUE(QFileInfo(branchIni).isFile()); // the branch keeps its own information file
    EXPECT_EQ(treeDump(localFolder(3) + QStringLiteral("/001")), firstBranch);
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME, ENTTEXT, GASSAN FROM DATALIST WHERE GROUPID=1 AND REC=3")), parentRow);
    EXPECT_EQ(def(QStringLiteral("SELECT ROWNO, PASNAME, SHOUGOU, GASSAN FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=3 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("1|X:\\DATA\\0003\\001||10"), QStringLiteral("2|X:\\DATA\\0003\\002|元の会社|10")}));
    EXPECT_EQ(merged.ChildDataCnt, 2);
    EXPECT_FALSE(QFileInfo::exists(localFolder(3) + QStringLiteral("/002/tvacc2.ol_")));
}

// The failures injected into a paste of a merged data set (three branches)
// onto another merged data set (two branches): each leaves both folders byte
// for byte, the statuses at 1, the old branches and the rows of both groups.
class PasteFailureTest : public DataSetMaintenanceTest {
protected:
    void SetUp() override
    {
        DataSetMaintenanceTest::SetUp();
        dataSet(1, QStringLiteral("合算元"), GassanMerged, {1, 2, 3});
        dataSet(3, QStringLiteral("合算先"), GassanMerged, {1, 2});
        listRow(2, 3, folder(3), QStringLiteral("別グループ"));
        load();
        m_src = tvtest::DatabasesByRows(localFolder(1), treeDump(localFolder(1)));
        m_dst = tvtest::DatabasesByRows(localFolder(3), treeDump(localFolder(3)));
    }
    void expectUnchanged(const QStringList &rows)
    {
        // The source is read by the engine, the destination's start too:
        // their databases by their rows.
        EXPECT_EQ(tvtest::DatabasesByRows(localFolder(1), treeDump(localFolder(1))), m_src);
        EXPECT_EQ(tvtest::DatabasesByRows(localFolder(3), treeDump(localFolder(3))), m_dst);
        EXPECT_EQ(status(3), 1);
        EXPECT_TRUE(QFileInfo(localFolder(3) + QStringLiteral("/002/tvacc2.fdb")).isFile());
        EXPECT_EQ(listDump(), rows);
        EXPECT_FALSE(QFileInfo::exists(localFolder(3) + QStringLiteral(".cp_")));
        EXPECT_FALSE(QFileInfo::exists(localFolder(3) + QStringLiteral(".ol_")));
    }
    QStringList m_src, m_dst;
};

TEST_F(PasteFailureTest, ACopyFailingAfterTheNthFileLeavesBothDataSets)
{
    for (int n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        const QStringList rows = listDump();
        AskRecorder ask;
        TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
        int copied = 0;
        m.setFileCopyProc([&](const QString &from, const QString &to) {
            if (copied++ == n) {
                QFile part(to);
                part.open(QIODevice::WriteOnly);
                part.write("half");
                return false;
            }
            return QFile::copy(from, to);
        });
        auto job = pasteJob(1, 3);
        EXPECT_EQ(m.Paste(job), -1);
        expectUnchanged(rows);
        EXPECT_EQ(job.DestEntry->ChildDataCnt, 2);
    }
}

TEST_F(PasteFailureTest, AnExceptionDuringTheCopySetsTheStatusBackAndLeavesBothDataSets)
{
    const QStringList rows = listDump();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    int during = 0;
    m.setFileCopyProc([&](const QString &, const QString &) -> bool {
        during = status(3);
        throw std::runtime_error("device gone");
    });
    auto job = pasteJob(1, 3);
    EXPECT_THROW(m.Paste(job), std::runtime_error);
    EXPECT_EQ(during, 7); // pasting while the copy ran
    expectUnchanged(rows);
}

TEST_F(PasteFailureTest, AFullDiskDuringTheCopyLeavesBothDataSets)
{
    const QStringList rows = listDump();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    // The copy runs in a child process whose files may not grow beyond 64 KiB.
    m.setTreeCopyProc([](const QString &from, const QString &to) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &lim);
            _exit(CopyFolderTree(from, to) ? 0 : 1);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) && WEXITSTATUS(st) == 0;
    });
    auto job = pasteJob(1, 3);
    EXPECT_EQ(m.Paste(job), -1);
    expectUnchanged(rows);
}

TEST_F(PasteFailureTest, AKeyViolationAmongTheBranchRowsUndoesEveryRowOfThePaste)
{
    // Another group already lists the folder the third branch would get.
    exec(m_def, QStringLiteral("CREATE UNIQUE INDEX UQ_CHILD_PASNAME ON CHILD_DATALIST (PASNAME)"));
    insert("CHILD_DATALIST", {{"REC", 7}, {"ROWNO", 1}, {"GROUPID", 2}, {"PASNAME", QStringLiteral("X:\\DATA\\0003\\003")},
                              {"ENTTEXT", QStringLiteral("他")}});
    ASSERT_TRUE(DM->fnAccDefConnected());
    const QStringList rows = listDump();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    int writes = 0;
    m.setListWriteProc([&](int) { ++writes; });
    auto job = pasteJob(1, 3);
    EXPECT_EQ(m.Paste(job), -1);
    EXPECT_EQ(writes, 5); // delete, entry, three branches: the third fails
    expectUnchanged(rows);
    EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("データリストの更新に失敗しました。")));
}

// A server installation on this computer's own server: the file operations go
// to the stand-in procedures of the system database, the worker copies on the
// local engine through the server's work folder X:\DATA\stmp.
class ServerPasteTest : public DataSetMaintenanceTest {
protected:
    void SetUp() override
    {
        DataSetMaintenanceTest::SetUp();
        dataSet(1, QStringLiteral("山田商事"));
        dataSet(3, QStringLiteral("先データ"));
        listRow(1, 2, folder(2), QString());
        listRow(2, 2, folder(2), QStringLiteral("別グループ"));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0002")));
        for (const QString &dir : {QStringLiteral("X:\\DATA"), folder(1), folder(2), folder(3)})
            insert("SERVERFILE", {{"PATH", dir}, {"ISDIR", 1}});
        for (int rec : {1, 3})
            insert("SERVERFILE", {{"PATH", folder(rec) + QStringLiteral("\\tvacc2.fdb")}, {"ISDIR", 0}});
        AppType = vqatCS;
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        SystemDef.SERVER_TEMP = QStringLiteral("X:\\DATA\\stmp");
        m_ctl = control(vqatCS);
        m_ctl->Execute(0, vqsfRec, vqstAsc);
    }
    void TearDown() override
    {
        AppType = vqatSA;
        DataSetMaintenanceTest::TearDown();
    }
    int journals(int rec) const
    {
        return rows(localFolder(rec) + QStringLiteral("/tvacc2.fdb"), QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).value(0).toInt();
    }
};

TEST_F(ServerPasteTest, PasteOntoAnEmptyRowCopiesThroughTheWorkerAndUnlocksTheRow)
{
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/stmp")));
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatCS);
    QStringList lockDuringCopy;
    m.setWorkerRun([&](TBackupRestoreThread &w) {
        lockDuringCopy = def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=2"));
        QEventLoop loop;
        QObject::connect(&w, &TBackupRestoreThread::finished, &loop, &QEventLoop::quit);
        w.Start();
        if (!w.TerminatedFlg())
            loop.exec();
        // The stand-in server learns of the files the worker made.
        if (w.Result())
            for (const QString &f : {w.RecvDataBaseName, w.FileName})
                insert("SERVERFILE", {{"PATH", f}, {"ISDIR", 0}});
    });
    auto job = pasteJob(1, 2);
    EXPECT_EQ(m.Paste(job), 1);
    EXPECT_TRUE(ask.asked.isEmpty());
    EXPECT_EQ(lockDuringCopy, QStringList{QStringLiteral("12")}); // the operator's code within the group
    EXPECT_EQ(journals(2), journals(1));
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT, DATALOCK, DATA_STATUS FROM DATALIST WHERE GROUPID=1 AND REC=2")),
              QStringList{QStringLiteral("山田商事～コピー|0|0")});
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=2 AND REC=2")), QStringList{QStringLiteral("別グループ")});
    // The work file with the copy of the books is removed from the server.
    EXPECT_EQ(def(QStringLiteral("SELECT FILEPATH1 FROM SERVERFILEOP_LOG WHERE MODE='FDEL'")),
              QStringList{QStringLiteral("X:\\DATA\\stmp\\tvacc2.10012")});
    EXPECT_EQ(job.DestEntry->Data.DataListName, QStringLiteral("山田商事～コピー"));
}

TEST_F(ServerPasteTest, AFailingWorkerKeepsTheDestinationAndItsRowUnlocked)
{
    // The server's work folder cannot take the copy's file.
    QFile blocker(local("DATA/stmp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList before = listDump();
    // The engine touches the header of a database it attaches: the file itself must stay.
    const auto inode = [](const QString &f) {
        struct stat st {};
        return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t oldDb = inode(localFolder(3) + QStringLiteral("/tvacc2.fdb"));
    const int count = journals(3);
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatCS);
    auto job = pasteJob(1, 3);
    EXPECT_EQ(m.Paste(job), -1);
    EXPECT_EQ(m_sink.last().type, MsgType::Warning);
    EXPECT_EQ(inode(localFolder(3) + QStringLiteral("/tvacc2.fdb")), oldDb);
    EXPECT_EQ(journals(3), count);
    EXPECT_EQ(listDump(), before);
}

TEST_F(ServerPasteTest, AnExceptionDuringTheServerCopyUnlocksTheRowAndKeepsTheDestination)
{
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/stmp")));
    const QStringList before = listDump();
    const int count = journals(3);
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatCS);
    QStringList lockDuring;
    m.setWorkerRun([&](TBackupRestoreThread &) {
        lockDuring = def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=3"));
        throw std::runtime_error("connection to the server lost");
    });
    auto job = pasteJob(1, 3);
    EXPECT_THROW(m.Paste(job), std::runtime_error);
    EXPECT_EQ(lockDuring, QStringList{QStringLiteral("12")});
    // Nobody else may be kept out of the data set after the copy ended.
    EXPECT_EQ(def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(listDump(), before);
    EXPECT_EQ(journals(3), count);
}

// A restore on a server installation keeps the destination's row locked
// while the worker runs and unlocks it on every ending.
TEST_F(ServerPasteTest, RestoreLocksTheRowWhileTheWorkerRunsAndUnlocksItOnEveryEnding)
{
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bk")));
    AskRecorder ask;
    ASSERT_EQ(TDataSetMaintenance(*DM, *m_ctl, vqatCS).Backup(folder(1), QStringLiteral("X:\\bk")), 1);
    QFile good(local("bk/tvacc2.fbk"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray whole = good.readAll();
    good.close();
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bad")));
    QFile bad(local("bad/tvacc2.fbk"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(whole.left(whole.size() / 2));
    bad.close();

    struct Case {
        const char *source;
        bool damaged; // straight to the worker, no comparison
        int result;
    } cases[] = {{"X:\\bad", true, -1}, {"X:\\bk", false, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const int count = journals(3);
        TDataSetMaintenance m(*DM, *m_ctl, vqatCS);
        QStringList lockDuring;
        m.setWorkerRun([&](TBackupRestoreThread &w) {
            lockDuring << def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=3"));
            QEventLoop loop;
            QObject::connect(&w, &TBackupRestoreThread::finished, &loop, &QEventLoop::quit);
            w.Start();
            if (!w.TerminatedFlg())
                loop.exec();
        });
        TDataSetMaintenance::TRestoreJob job;
        job.SourceFolder = QString::fromLatin1(c.source);
        job.DestPath = folder(3);
        job.DestEntry = &entry(3);
        job.DestDamaged = c.damaged;
        job.WorkFolder = SystemDef.APPTEMP;
        m_sink.queueAnswer(mrOk);
        EXPECT_EQ(m.Restore(job), c.result);
        ASSERT_FALSE(lockDuring.isEmpty());
        EXPECT_EQ(lockDuring.last(), QStringLiteral("12"));
        EXPECT_EQ(def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{QStringLiteral("0")});
        EXPECT_EQ(job.DestEntry->Data.DataLock, 0);
        EXPECT_EQ(journals(3), count);
    }
}

// "From the program's own place" on a server: the backup in the data folder is
// read on the server, the comparison restores it into the operator's work
// folder there (removed afterwards), and nothing of it comes to this computer.
TEST_F(ServerPasteTest, RestoreFromTheServersOwnPlaceReadsTheBackupThere)
{
    AskRecorder ask;
    ASSERT_EQ(TDataSetMaintenance(*DM, *m_ctl, vqatCS).Backup(folder(3), folder(3), false), 1);
    insert("SERVERFILE", {{"PATH", folder(3) + QStringLiteral("\\tvacc2.fbk")}, {"ISDIR", 0}});
    const QString db = localFolder(3) + QStringLiteral("/tvacc2.fdb");
    exec(db, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='変更後の会社' WHERE REC=1"));
    TDataSetMaintenance m(*DM, *m_ctl, vqatCS);
    QStringList ran;
    m.setWorkerRun([&](TBackupRestoreThread &w) {
        ran << w.DataBaseName + QLatin1Char('<') + w.FileName;
        QEventLoop loop;
        QObject::connect(&w, &TBackupRestoreThread::finished, &loop, &QEventLoop::quit);
        w.Start();
        if (!w.TerminatedFlg())
            loop.exec();
        // The stand-in server learns of the database the worker made.
        if (w.Result())
            exec(m_def, QStringLiteral("UPDATE OR INSERT INTO SERVERFILE (PATH, ISDIR) VALUES ('%1', 0) MATCHING (PATH)").arg(w.DataBaseName));
    });
    TDataSetMaintenance::TRestoreJob job;
    job.SourceFolder = folder(3);
    job.DestPath = folder(3);
    job.DestEntry = &entry(3);
    job.WorkFolder = SystemDef.APPTEMP;
    job.FromServer = true;
    EXPECT_EQ(m.Restore(job), 1);
    const QString work = QStringLiteral("X:\\zovizavidiv2\\temp\\10012");
    EXPECT_EQ(ran, (QStringList{work + QStringLiteral("\\tvacc2.fdb<") + folder(3) + QStringLiteral("\\tvacc2.fbk"),
                                folder(3) + QStringLiteral("\\tvacc2.fdb<") + folder(3) + QStringLiteral("\\tvacc2.fbk")}));
    // The comparison knew the backup's company from the restore on the server.
    ASSERT_EQ(ask.asked.size(), 1);
    EXPECT_TRUE(ask.asked[0].Lines.contains(QStringLiteral("　【復元元】：") + m_shougou));
    EXPECT_EQ(rows(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")), QStringList{m_shougou});
    EXPECT_FALSE(QFileInfo::exists(local("temp/tvacc2.fbk")));
    EXPECT_EQ(def(QStringLiteral("SELECT FILEPATH1 FROM SERVERFILEOP_LOG WHERE MODE IN ('MKDIR','RMDIR') ORDER BY ID")),
              (QStringList{work, work}));
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM SERVERFILE WHERE PATH STARTING WITH 'X:\\zovizavidiv2'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{QStringLiteral("0")});
}

// ------------------------------------------------------ backup and restore

class BackupRestoreSeqTest : public DataSetMaintenanceTest {
protected:
    QString bk() const { return QStringLiteral("X:\\bk"); }
    QByteArray bytes(const QString &localPath) const
    {
        QFile f(localPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static ino_t inode(const QString &localPath)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(localPath).constData(), &st) == 0 ? st.st_ino : 0;
    }
    int journals(int rec) const
    {
        return rows(localFolder(rec) + QStringLiteral("/tvacc2.fdb"), QStringLiteral("SELECT COUNT(*) FROM SIWAKE"))
            .value(0)
            .toInt();
    }
};

TEST_F(BackupRestoreSeqTest, RestoreIntoAnEmptyRowAsksNothingAndTakesTheBackupsInformation)
{
    dataSet(1, QStringLiteral("山田商事"));
    listRow(1, 2, folder(2), QString());
    load();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    ASSERT_EQ(m.Backup(folder(1), bk()), 1);
    EXPECT_EQ(status(1), 1);
    ASSERT_TRUE(QFileInfo(local("bk/tvacc2.fbk")).isFile());
    TDataSetMaintenance::TRestoreJob job;
    job.SourceFolder = bk();
    job.DestPath = folder(2);
    job.DestEntry = &entry(2);
    job.WorkFolder = SystemDef.APPTEMP;
    EXPECT_EQ(m.Restore(job), 1);
    EXPECT_TRUE(ask.asked.isEmpty());
    EXPECT_EQ(status(2), 1);
    EXPECT_EQ(job.DestEntry->Data.Shougou, m_shougou);
    EXPECT_EQ(def(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE GROUPID=1 AND REC=2")), QStringList{m_shougou});
}

TEST_F(BackupRestoreSeqTest, RestoreOverMoreJournalsNeedsAgreementAndNormalIntoMergedIsRefused)
{
    dataSet(1, QStringLiteral("山田商事"));
    dataSet(2, QStringLiteral("多い方"), GassanNormal, {}, 9999);
    dataSet(3, QStringLiteral("合算"), GassanMerged, {1});
    load();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    ASSERT_EQ(m.Backup(folder(1), bk()), 1);

    struct Case {
        int rec;
        bool answer;
        int result;
        int asked;
        int warned;
    } cases[] = {{2, false, -1, 1, 0}, {2, true, 1, 1, 0}, {3, true, -1, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rec);
        ask.asked.clear();
        ask.shown.clear();
        ask.answer = c.answer;
        const QStringList before = treeDump(localFolder(c.rec));
        TDataSetMaintenance::TRestoreJob job;
        job.SourceFolder = bk();
        job.DestPath = folder(c.rec);
        job.DestEntry = &entry(c.rec);
        job.WorkFolder = SystemDef.APPTEMP;
        EXPECT_EQ(m.Restore(job), c.result);
        EXPECT_EQ(ask.asked.size(), c.asked);
        EXPECT_EQ(ask.shown.size(), c.warned);
        EXPECT_EQ(status(c.rec), 1);
        if (c.asked) {
            EXPECT_TRUE(ask.asked[0].Lines.contains(QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。")));
        }
        if (c.warned) {
            EXPECT_EQ(ask.shown[0].Lines.value(1), QStringLiteral(" ①通常データ       を 合算データ（合算本支店データ） へ"));
        }
        if (c.result != 1) {
            EXPECT_EQ(treeDump(localFolder(c.rec)), before);
        }
    }
}

// The merge-kind guard of a restore rests on the backup's own merge kind: a
// company name with line breaks cannot make a normal data set's backup pass
// for a merged one.
TEST_F(BackupRestoreSeqTest, CompanyNameCannotForgeTheMergeKindOfABackup)
{
    dataSet(1, QStringLiteral("山田商事"));
    dataSet(3, QStringLiteral("合算"), GassanMerged, {1});
    exec(localFolder(1) + QStringLiteral("/tvacc2.fdb"),
         QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU = '偽装' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'GASSAN=1' WHERE REC = 1"));
    load();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    ASSERT_EQ(m.Backup(folder(1), bk()), 1);
    const QStringList before = treeDump(localFolder(3));
    TDataSetMaintenance::TRestoreJob job;
    job.SourceFolder = bk();
    job.DestPath = folder(3);
    job.DestEntry = &entry(3);
    job.WorkFolder = SystemDef.APPTEMP;
    EXPECT_EQ(m.Restore(job), -1);
    ASSERT_EQ(ask.shown.size(), 1);
    EXPECT_EQ(ask.shown[0].Lines.value(1), QStringLiteral(" ①通常データ       を 合算データ（合算本支店データ） へ"));
    EXPECT_EQ(treeDump(localFolder(3)), before);
}

TEST_F(BackupRestoreSeqTest, AFailedBackupKeepsTheEarlierFileAndAFailedRestoreTheOldDatabase)
{
    dataSet(1, QStringLiteral("山田商事"));
    dataSet(2, QStringLiteral("鈴木工業"));
    load();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    ASSERT_EQ(m.Backup(folder(1), bk()), 1);
    const QByteArray earlier = bytes(local("bk/tvacc2.fbk"));

    // A backup of a data set whose database is not one.
    QFile::remove(localFolder(2) + QStringLiteral("/tvacc2.fdb"));
    QFile junk(localFolder(2) + QStringLiteral("/tvacc2.fdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    m_sink.clear();
    m_sink.queueAnswer(mrOk); // overwrite
    EXPECT_EQ(m.Backup(folder(2), bk()), -1);
    EXPECT_EQ(bytes(local("bk/tvacc2.fbk")), earlier);
    EXPECT_EQ(status(2), 1);

    // A restore of a corrupt backup onto a data set.
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bad")));
    QFile bad(local("bad/tvacc2.fbk"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(earlier.left(earlier.size() / 2));
    bad.close();
    // The engine touches the header of any database it attaches: the old file
    // itself must stay, with its journals.
    const ino_t oldDb = inode(localFolder(1) + QStringLiteral("/tvacc2.fdb"));
    const int count = journals(1);
    TDataSetMaintenance::TRestoreJob job;
    job.SourceFolder = QStringLiteral("X:\\bad");
    job.DestPath = folder(1);
    job.DestEntry = &entry(1);
    job.DestDamaged = true; // no comparison: straight to the worker
    job.WorkFolder = SystemDef.APPTEMP;
    m_sink.queueAnswer(mrOk);
    EXPECT_EQ(m.Restore(job), -1);
    EXPECT_EQ(inode(localFolder(1) + QStringLiteral("/tvacc2.fdb")), oldDb);
    EXPECT_EQ(journals(1), count);
    EXPECT_EQ(status(1), 1);
}

TEST_F(BackupRestoreSeqTest, AWorkAreaThatTakesNoFileKeepsTheOldDatabase)
{
    dataSet(1, QStringLiteral("山田商事"));
    load();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    ASSERT_EQ(m.Backup(folder(1), bk()), 1);
    const QByteArray oldDb = bytes(localFolder(1) + QStringLiteral("/tvacc2.fdb"));
    // The work area lies on a "disk" that takes no file: a regular file
    // stands where its folder should be.
    QFile blocker(local("full"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TDataSetMaintenance::TRestoreJob job;
    job.SourceFolder = bk();
    job.DestPath = folder(1);
    job.DestEntry = &entry(1);
    job.WorkFolder = QStringLiteral("X:\\full");
    EXPECT_EQ(m.Restore(job), -1);
    EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("ワーク領域にファイルをコピー出来なかったため")));
    EXPECT_EQ(bytes(localFolder(1) + QStringLiteral("/tvacc2.fdb")), oldDb);
    EXPECT_EQ(status(1), 1);
}

// The data folder lies on a small file system of its own that holds the data
// set but not a second copy (needs the right to mount one; skipped
// otherwise): the restore is refused before the engine writes, as a disk
// filling under it would end the program.
TEST_F(BackupRestoreSeqTest, ARestoreThatFillsTheDiskKeepsTheOldDatabase)
{
    dataSet(1, QStringLiteral("山田商事"));
    load();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    ASSERT_EQ(m.Backup(folder(1), bk()), 1);
    const QString dir = localFolder(1);
    const qint64 dbSize = QFileInfo(dir + QStringLiteral("/tvacc2.fdb")).size();
    ASSERT_TRUE(QDir().rename(dir, dir + QStringLiteral(".x")));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QByteArray options = "size=" + QByteArray::number(dbSize * 3 / 2);
    if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) != 0)
        GTEST_SKIP() << "no right to mount a small file system";
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{dir};
    for (const QString &f : QDir(dir + QStringLiteral(".x")).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(dir + QStringLiteral(".x/") + f, dir + QLatin1Char('/') + f));
    const QString db = dir + QStringLiteral("/tvacc2.fdb");
    const ino_t oldDb = inode(db);
    const int count = journals(1);
    TDataSetMaintenance::TRestoreJob job;
    job.SourceFolder = bk();
    job.DestPath = folder(1);
    job.DestEntry = &entry(1);
    job.DestDamaged = true; // straight to the worker
    job.WorkFolder = SystemDef.APPTEMP;
    m_sink.queueAnswer(mrOk);
    EXPECT_EQ(m.Restore(job), -1);
    EXPECT_EQ(m_sink.last().type, MsgType::Warning) << m_sink.last().text.toStdString();
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("復元先の空き容量が不足しているため")))
        << m_sink.last().text.toStdString();
    EXPECT_EQ(inode(db), oldDb);
    EXPECT_EQ(journals(1), count);
    EXPECT_EQ(status(1), 1);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/tvacc2.rs_")));
}

TEST_F(BackupRestoreSeqTest, RestoreOntoABranchRowReplacesOnlyThatBranch)
{
    dataSet(1, QStringLiteral("他社"));
    exec(localFolder(1) + QStringLiteral("/tvacc2.fdb"), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='別会社' WHERE REC=1"));
    dataSet(3, QStringLiteral("合算"), GassanMerged, {1, 2, 3});
    load();
    AskRecorder ask;
    TDataSetMaintenance m(*DM, *m_ctl, vqatSA);
    ASSERT_EQ(m.Backup(folder(1), bk()), 1);
    const QStringList parentRow = def(QStringLiteral("SELECT PASNAME, ENTTEXT, SHOUGOU, GASSAN FROM DATALIST WHERE GROUPID=1 AND REC=3"));
    const QStringList mergedFolder = treeDump(localFolder(3) + QStringLiteral("/001"));

    TDataSentakuRec &merged = entry(3);
    ASSERT_EQ(merged.ChildData.size(), 3);
    ASSERT_EQ(merged.ChildData[1].DataPath, folder(3) + QStringLiteral("\\002"));
    TDataSetMaintenance::TRestoreJob job;
    job.SourceFolder = bk();
    job.DestPath = folder(3) + QStringLiteral("\\002");
    job.DestEntry = &merged;
    job.DestBranch = &merged.ChildData[1];
    job.WorkFolder = SystemDef.APPTEMP;
    EXPECT_EQ(m.Restore(job), 1);
    ASSERT_EQ(ask.asked.size(), 1); // another company: agreed to
    EXPECT_TRUE(ask.asked[0].Lines.contains(QStringLiteral("会社名に違いがありました。")));

    // The merged data set, its row and its other branches stay as they were.
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME, ENTTEXT, SHOUGOU, GASSAN FROM DATALIST WHERE GROUPID=1 AND REC=3")), parentRow);
    EXPECT_EQ(treeDump(localFolder(3) + QStringLiteral("/001")), mergedFolder);
    EXPECT_TRUE(QFileInfo(localFolder(3) + QStringLiteral("/003/tvacc2.fdb")).isFile());
    EXPECT_EQ(merged.ChildDataCnt, 3);
    EXPECT_EQ(def(QStringLiteral("SELECT ROWNO, PASNAME, SHOUGOU, GASSAN FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=3 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("1|X:\\DATA\\0003\\001||10"), QStringLiteral("2|X:\\DATA\\0003\\002|別会社|10"),
                           QStringLiteral("3|X:\\DATA\\0003\\003||10")}));
    // The restored branch is a branch of its merged data set.
    EXPECT_EQ(rows(localFolder(3) + QStringLiteral("/002/tvacc2.fdb"),
                   QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ区分'")),
              QStringList{QStringLiteral("10")});
    TDataInfomationRec branchInfo;
    TDataInfomation().ReadIniFile(job.DestPath, branchInfo);
    EXPECT_EQ(int(branchInfo.Status), 1);
}

// ----------------------------------------------------------------- delete

TEST_F(DataSetMaintenanceTest, DeleteOnlyTouchesDataFoldersBelowARoot)
{
    dataSet(1, QStringLiteral("山田商事"), GassanMerged, {1, 2, 3});
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("other")));
    QFile keep(local("other/tvacc2.ini"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    TDataSetMaintenance m(*DM, *control(), vqatSA);
    const QStringList roots{QStringLiteral("X:\\DATA")};
    struct Case {
        QString folder;
        bool deleted;
        QString survivor; // local folder that must still be there
    } cases[] = {
        {QStringLiteral("X:\\DATA"), false, local("DATA")},
        {QStringLiteral("X:\\DATA\\.."), false, local("DATA")},
        {QStringLiteral("X:\\other"), false, local("other")},
        {QStringLiteral("X:\\DATA\\0001\\..\\..\\other"), false, local("other")},
        {QString(), false, local("DATA")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(m.DeleteDataFolder(c.folder, roots), c.deleted);
        EXPECT_TRUE(QFileInfo(c.survivor).isDir());
    }
    // A branch folder goes only by its own name directly below its parent.
    EXPECT_FALSE(m.DeleteBranchFolder(folder(1), QStringLiteral("X:\\DATA")));
    EXPECT_FALSE(m.DeleteBranchFolder(folder(1), folder(1) + QStringLiteral("\\001\\x")));
    EXPECT_TRUE(m.DeleteBranchFolder(folder(1), folder(1) + QStringLiteral("\\002")));
    EXPECT_FALSE(QFileInfo::exists(localFolder(1) + QStringLiteral("/002")));
    EXPECT_TRUE(QFileInfo(localFolder(1) + QStringLiteral("/003")).isDir());
    EXPECT_TRUE(m.DeleteDataFolder(folder(1), roots));
    EXPECT_FALSE(QFileInfo::exists(localFolder(1)));
}

// A data set's database is copied by this computer's engine only on a
// stand-alone installation. On one with a server the data sets are reached
// through a share, where another computer's engine may have them open, and
// this computer's engine never attaches to them: the file is copied as it is.
TEST_F(DataSetMaintenanceTest, OnlyAStandAloneInstallationsEngineCopiesADataSetsDatabase)
{
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("share/a1")));
    const QString src = copyDb("tvacc2", "share/a1");
    const auto bytes = [](const QString &AFile) {
        QFile f(AFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const struct {
        const char *what;
        TVqAppType type;
        bool engine; // this computer's engine copies it
    } cases[] = {
        {"stand-alone", vqatSA, true},
        {"client/server", vqatCS, false},
    };
    const TVqAppType was = AppType;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = bytes(src);
        const QString to = local(QStringLiteral("out%1/tvacc2.fdb").arg(++n));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(to).absolutePath()));
        bool engine = false;
        SetLiveCopyStepHookForTests([&](const char *) { engine = true; });
        AppType = c.type;
        QString words;
        const bool copied = CopyDataSetFile(src, to, &words);
        AppType = was;
        SetLiveCopyStepHookForTests({});
        EXPECT_TRUE(copied) << words.toStdString();
        EXPECT_EQ(engine, c.engine);
        if (!c.engine) {
            EXPECT_EQ(bytes(src), before);
            EXPECT_EQ(bytes(to), before);
        }
        EXPECT_TRUE(tvtest::WholeDatabase(to));
    }
}

// A disk without the room for the copy of a database refuses the copy before
// the source is locked for it, in words that name the disk and the room the
// copy needs; nothing is left where the copy was to go or beside the source.
TEST_F(DataSetMaintenanceTest, ACopyWithoutRoomSaysWhichDiskAndHowMuch)
{
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("src")));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("out")));
    const QString src = copyDb("tvacc2", "src");
    const qint64 size = QFileInfo(src).size();
    TSmallDisk disk;
    disk.Mount(local(QStringLiteral("out")), size / 2048);
    if (IsSkipped() || HasFatalFailure())
        return;
    QString words;
    EXPECT_FALSE(CopyDataSetFile(src, local(QStringLiteral("out/tvacc2.fdb")), &words));
    EXPECT_TRUE(words.contains(QStringLiteral("空き容量が不足"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QDir::toNativeSeparators(local(QStringLiteral("out"))))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("必要な空き容量：%1 MB").arg((size + (2 << 20) - 1) >> 20)))
        << words.toStdString();
    EXPECT_EQ(QDir(local(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(QDir(local(QStringLiteral("src"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("tvacc2.fdb")});
}

// While a copy has a data set's database locked, the engine keeps its delta
// file beside it: a copy of the folder meanwhile takes the data set's files
// and not that one.
TEST_F(DataSetMaintenanceTest, AFolderCopyLeavesOutTheDeltaOfACopyThatHasTheSourceLocked)
{
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("src")));
    copyDb("tvacc2", "src");
    tvtest::writeFile(local(QStringLiteral("src/tvacc2.ini")), "ini");
    bool seen = false;
    SetLiveCopyStepHookForTests([&](const char *) {
        if (seen)
            return;
        seen = true;
        ASSERT_TRUE(QFileInfo::exists(local(QStringLiteral("src/tvacc2.fdb.delta"))));
        // Every file as it is, the database too: the folder's listing is the point.
        EXPECT_TRUE(CopyFolderTree(local(QStringLiteral("src")), local(QStringLiteral("during")), {}, true));
    });
    const bool copied = CopyDataSetFile(local(QStringLiteral("src/tvacc2.fdb")), local(QStringLiteral("tvacc2.fdb")));
    SetLiveCopyStepHookForTests({});
    EXPECT_TRUE(copied);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QDir(local(QStringLiteral("during"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")}));
}
