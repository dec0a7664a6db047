// The detail information of a data set: the display decisions, the data
// lock of its list row, and the rebuild of a real embedded data set with
// failures injected into the job.
#include "DataListFixture.h"

#include "database/DataInfomation.h"
#include "datasets/DataSetStatusServices.h"
#include "datasets/DataSyosaiInfo.h"
#include "foundation/FileReplace.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"

#include <QDateTime>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

// The input each display case starts from: a stand-alone installation, operator 10012 of group 1,
// and a data set with status vqdsNone whose row names a company. A case changes only the fields it
// is about. The "normal" case reads most of these values back as text (Nendo 6 gives 6期, BumonCnt
// 4 gives 全科目に4部門設定), so a change here must be made there too.
TSyosaiInfoInput baseInput()
{
    TSyosaiInfoInput in;
    in.AppType = vqatSA;
    in.OpCode = 10012;
    in.GroupId = 1;
    in.ListRow.Shougou = QStringLiteral("山田商事");
    in.Info.Status = vqdsNone;
    in.Info.Code = QStringLiteral("A01");
    in.Info.DataKbn = 1;
    in.Info.CodeKbn = 1;
    in.Info.Shougou = QStringLiteral("山田商事");
    in.Info.Kana = QStringLiteral("ﾔﾏﾀﾞ");
    in.Info.Nendo = 6;
    in.Info.Kishu = QStringLiteral("2024/04/01");
    in.Info.Kimatu = QStringLiteral("2025/03/31");
    in.Info.BumonKanri = 2;
    in.Info.BumonCnt = 4;
    in.Info.SitenKanri = 1;
    in.Info.SitenCnt = 3;
    in.Info.Siwake = 120;
    in.Info.VerMajor = 17;
    in.AppTitle = QStringLiteral("財務");
    return in;
}

} // namespace

// Runs DecideSyosaiInfoDisplay once per case and checks the returned record. The decision takes
// nothing but the input struct, so the table needs no fixture, database or window.
TEST(SyosaiInfoDisplay, DecisionTable)
{
    // setup alters the base input and check looks at the result. A case names just the fields its
    // situation decides; what it does not mention is not tested there.
    struct Case {
        const char *name;
        std::function<void(TSyosaiInfoInput &)> setup;
        std::function<void(const TSyosaiInfoDisplay &)> check;
    };
    const Case cases[] = {
        {"normal", [](TSyosaiInfoInput &) {},
         [](const TSyosaiInfoDisplay &d) {
             EXPECT_TRUE(d.FormEnabled);
             EXPECT_FALSE(d.StatusClearShow);
             EXPECT_TRUE(d.OkVisible);
             EXPECT_TRUE(d.ReadOnlyEnabled);
             EXPECT_EQ(d.F7Caption, QStringLiteral("F7:再構築"));
             EXPECT_EQ(d.StatusText, QStringLiteral("－"));
             EXPECT_EQ(d.DataKbn, QStringLiteral("法人"));
             EXPECT_EQ(d.Nendo, QStringLiteral("6期"));
             EXPECT_EQ(d.Kikan, QStringLiteral("2024/04/01 ～ 2025/03/31"));
             EXPECT_EQ(d.BumonKanri, QStringLiteral("全科目に4部門設定"));
             EXPECT_EQ(d.SitenKanri, QStringLiteral("3支店設定"));
             EXPECT_EQ(d.SiwakeKensu, QStringLiteral("120件"));
             EXPECT_EQ(d.Tanto, QStringLiteral("設定なし"));
             // No ListName is set in the base input, and the text is then the company name. The
             // "unknown data kind" case sets 一覧名 and gets that instead.
             EXPECT_EQ(d.ListNameText, QStringLiteral("山田商事"));
         }},
        {"in use by another operator, restricted access",
         [](TSyosaiInfoInput &in) {
             // Held by 10099, while the own operator is 10012. Without AccessUnrestricted the
             // status clear is not offered and the form stays usable; the next case sets that one
             // flag and both turn around.
             in.Info.Status = vqdsExec;
             in.Info.OpCode = 10099;
         },
         [](const TSyosaiInfoDisplay &d) {
             EXPECT_FALSE(d.StatusClearShow);
             EXPECT_FALSE(d.StatusClearVisible);
             EXPECT_TRUE(d.FormEnabled);
             EXPECT_EQ(d.OkVisible, d.FormEnabled);
             EXPECT_EQ(d.StatusText, QStringLiteral("使用中"));
         }},
        {"in use by another operator, unrestricted access",
         [](TSyosaiInfoInput &in) {
             in.Info.Status = vqdsExec;
             in.Info.OpCode = 10099;
             in.AccessUnrestricted = true;
         },
         [](const TSyosaiInfoDisplay &d) {
             EXPECT_TRUE(d.StatusClearShow);
             EXPECT_FALSE(d.FormEnabled);
             // OK stays although the form is off, so OkVisible cannot simply be taken from
             // FormEnabled, even though the two agree in the case before.
             EXPECT_TRUE(d.OkVisible);
             EXPECT_FALSE(d.UpdateLockEnabled);
             EXPECT_TRUE(d.ListNameReadOnly);
         }},
        {"in use by the own operator (other group digits)",
         [](TSyosaiInfoInput &in) {
             in.Info.Status = vqdsExec;
             // 12 and 10012 are the same operator once the group digits are dropped: 10012 % 10000
             // = 12. The clear is therefore offered although the numbers differ and the case does
             // not set AccessUnrestricted.
             in.Info.OpCode = 12;
         },
         [](const TSyosaiInfoDisplay &d) { EXPECT_TRUE(d.StatusClearShow); }},
        {"in use on a client/server installation is normal",
         [](TSyosaiInfoInput &in) {
             // An own operator's number would bring the status clear on a stand-alone
             // installation, as the case before shows. With vqatCS it does not.
             in.AppType = vqatCS;
             in.Info.Status = vqdsExec;
             in.Info.OpCode = 10012;
         },
         [](const TSyosaiInfoDisplay &d) { EXPECT_FALSE(d.StatusClearShow); }},
        {"damaged",
         [](TSyosaiInfoInput &in) {
             in.Info.Status = vqdsHason;
             in.Info.OpCode = 10012;
         },
         [](const TSyosaiInfoDisplay &d) {
             // A damaged data set cannot be accepted with OK, and not even the own operator's
             // number brings the status clear. What remains open is the rebuild.
             EXPECT_FALSE(d.OkVisible);
             EXPECT_FALSE(d.StatusClearVisible);
             EXPECT_TRUE(d.SaikotikuFlg);
             EXPECT_EQ(d.F7Caption, QStringLiteral("F7:再構築"));
         }},
        {"damaged, input method on",
         [](TSyosaiInfoInput &in) {
             in.Info.Status = vqdsHason;
             // The status is the same as in the case before; only ImeOff differs. With the input
             // method on, the caption shrinks to the bare key name.
             in.ImeOff = false;
         },
         [](const TSyosaiInfoDisplay &d) { EXPECT_EQ(d.F7Caption, QStringLiteral("F7:")); }},
        {"error status", [](TSyosaiInfoInput &in) { in.Info.Status = vqdsError; },
         [](const TSyosaiInfoDisplay &d) {
             EXPECT_FALSE(d.OkVisible);
             EXPECT_FALSE(d.FormEnabled);
         }},
        {"locked",
         [](TSyosaiInfoInput &in) {
             in.Info.Status = vqdsLock;
             in.Info.OpCode = 10099;
         },
         [](const TSyosaiInfoDisplay &d) {
             EXPECT_FALSE(d.FormEnabled);
             // The base input has a Kana and 120 entries, so the dashes show that a lock hides
             // details that are there. The count keeps its unit and reads -件.
             EXPECT_EQ(d.Kana, QStringLiteral("-"));
             EXPECT_EQ(d.BumonKanri, QStringLiteral("-"));
             EXPECT_EQ(d.SitenKanri, QStringLiteral("-"));
             EXPECT_EQ(d.SiwakeKensu, QStringLiteral("-件"));
             EXPECT_EQ(d.StatusText, QStringLiteral("データロック中"));
         }},
        {"version 11.x", [](TSyosaiInfoInput &in) { in.Info.VerMajor = 11; in.Info.VerMinor = 9; },
         [](const TSyosaiInfoDisplay &d) {
             // 11.9 and 12.0 are the two sides of the limit for read-only: the major version
             // decides, and a high minor number does not make up for it. The update lock is not
             // bound to this limit.
             EXPECT_FALSE(d.ReadOnlyEnabled);
             EXPECT_TRUE(d.UpdateLockEnabled);
         }},
        {"version 12.0", [](TSyosaiInfoInput &in) { in.Info.VerMajor = 12; in.Info.VerMinor = 0; },
         [](const TSyosaiInfoDisplay &d) { EXPECT_TRUE(d.ReadOnlyEnabled); }},
        {"product kind 2", [](TSyosaiInfoInput &in) { in.SeihinKbn = 2; },
         [](const TSyosaiInfoDisplay &d) { EXPECT_FALSE(d.ReadOnlyEnabled); }},
        {"no company in the row",
         [](TSyosaiInfoInput &in) { in.ListRow.Shougou.clear(); },
         [](const TSyosaiInfoDisplay &d) {
             // Only ListRow.Shougou was cleared; Info.Shougou still holds 山田商事. It is the list row
             // that switches the form and the rebuild off, whatever the data set's own information
             // says.
             EXPECT_FALSE(d.FormEnabled);
             EXPECT_FALSE(d.SaikotikuFlg);
             EXPECT_EQ(d.F7Caption, QStringLiteral("F7:"));
         }},
        {"local working copy of a shared data set",
         [](TSyosaiInfoInput &in) {
             // With ProcType left alone, a shared row can be rebuilt only when it is taken:
             // KyoyuLock 1 is the sole difference between this case and the next, which is
             // refused.
             in.ListRow.NetDrive = 1;
             in.ListRow.KyoyuLock = 1;
         },
         [](const TSyosaiInfoDisplay &d) { EXPECT_TRUE(d.SaikotikuFlg); }},
        {"shared data set not taken", [](TSyosaiInfoInput &in) { in.ListRow.NetDrive = 1; },
         [](const TSyosaiInfoDisplay &d) { EXPECT_FALSE(d.SaikotikuFlg); }},
        {"shared-server row, free",
         [](TSyosaiInfoInput &in) {
             // For ProcType 1 the same NetDrive row without KyoyuLock can be rebuilt, the opposite
             // of the case before. Here being taken speaks against the rebuild, as the vqksExec
             // case shows.
             in.ProcType = 1;
             in.ListRow.NetDrive = 1;
         },
         [](const TSyosaiInfoDisplay &d) { EXPECT_TRUE(d.SaikotikuFlg); }},
        {"shared-server row, taken",
         [](TSyosaiInfoInput &in) {
             in.ProcType = 1;
             in.Info.KyoyuStatus = vqksExec;
         },
         [](const TSyosaiInfoDisplay &d) { EXPECT_FALSE(d.SaikotikuFlg); }},
        {"unknown data kind",
         [](TSyosaiInfoInput &in) {
             // The base pair of kinds 1 and 1 reads 法人. The pair 2 and 5 has no name, so the text
             // falls back to 設定なし and the list name cannot be edited.
             in.Info.DataKbn = 2;
             in.Info.CodeKbn = 5;
             in.ListName = QStringLiteral("一覧名");
         },
         [](const TSyosaiInfoDisplay &d) {
             EXPECT_EQ(d.DataKbn, QStringLiteral("設定なし"));
             EXPECT_FALSE(d.ListNameEnabled);
             EXPECT_EQ(d.ListNameText, QStringLiteral("一覧名"));
         }},
        {"locks and the restriction notice",
         [](TSyosaiInfoInput &in) {
             in.UpdateLock = 1;
             in.DataSeigenNasi = 1;
         },
         [](const TSyosaiInfoDisplay &d) {
             EXPECT_TRUE(d.UpdateLockChecked);
             EXPECT_FALSE(d.ReadOnlyChecked);
             EXPECT_TRUE(d.SeigenNoticeVisible);
         }},
        {"folder under the application-data folder",
         [](TSyosaiInfoInput &in) {
             // The two folders differ in letter case only, so the prefix must be compared without
             // regard to case. The matched part becomes [財務のデータ], formed from AppTitle; the rest,
             // \DATA\0005, stays as it is in DataPath, and the hint spells the folder as
             // AppDataFolder does.
             in.AppDataFolder = QStringLiteral("C:\\ProgramData\\Zembra");
             in.DataPath = QStringLiteral("C:\\PROGRAMDATA\\ZEMBRA\\DATA\\0005");
         },
         [](const TSyosaiInfoDisplay &d) {
             EXPECT_EQ(d.DataPathText, QStringLiteral("[財務のデータ]\\DATA\\0005"));
             EXPECT_TRUE(d.DataPathHint.endsWith(QStringLiteral("[財務のデータ]は、\"C:\\ProgramData\\Zembra\"です。")));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that no change made by one setup reaches the next.
        TSyosaiInfoInput in = baseInput();
        c.setup(in);
        c.check(DecideSyosaiInfoDisplay(in));
    }
}

// SyosaiDataFolder compares the path with the row's LocalPath and DataPath, ignoring letter case
// and a closing backslash, and answers in the row's spelling. On a file system that tells case
// apart, the other spelling would not be found.
TEST(SyosaiInfoDisplay, FolderIsOpenedInTheRowsOwnSpelling)
{
    TDataListRec row;
    row.DataPath = QStringLiteral("S:\\share\\Data01");
    row.LocalPath = QStringLiteral("X:\\Data\\0012");
    EXPECT_EQ(SyosaiDataFolder(QStringLiteral("X:\\DATA\\0012"), row), QStringLiteral("X:\\Data\\0012"));
    EXPECT_EQ(SyosaiDataFolder(QStringLiteral("S:\\SHARE\\DATA01\\"), row), QStringLiteral("S:\\share\\Data01"));
    // A folder that matches neither path of the row comes back unchanged.
    EXPECT_EQ(SyosaiDataFolder(QStringLiteral("X:\\OTHER"), row), QStringLiteral("X:\\OTHER"));
}

class DataLockTest : public DataListTest {
protected:
    // One text per row of data set 5, over all groups and both tables, so that a lock written into
    // a wrong row is seen as well. L|1|5|12 is the DATALIST row of group 1 with lock 12; X3|2|5|0
    // is the DATALIST_EX row of place 3 in group 2, unlocked. The ORDER BY lets the lists be
    // compared by position.
    QStringList locks() const
    {
        return def(QStringLiteral("SELECT 'L', GROUPID, REC, DATALOCK FROM DATALIST WHERE REC=5 UNION ALL "
                                  "SELECT 'X' || DATAPLACEREC, GROUPID, REC, DATALOCK FROM DATALIST_EX WHERE REC=5 ORDER BY 1, 2, 3"));
    }
};

TEST_F(DataLockTest, LockTouchesOnlyTheOwnRow)
{
    // The rows differ from each other in one key at a time: the group, the place number or the
    // table. An update that left one of these keys out of its condition would lock a second row.
    listRow(1, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("自"));
    listRow(2, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("他"));
    insert("DATALIST_EX", {{"DATAPLACEREC", 3}, {"REC", 5}, {"GROUPID", 1}});
    insert("DATALIST_EX", {{"DATAPLACEREC", 4}, {"REC", 5}, {"GROUPID", 1}});
    insert("DATALIST_EX", {{"DATAPLACEREC", 3}, {"REC", 5}, {"GROUPID", 2}});
    TDataListRec row;
    row.Rec = 5;

    SetDataLock(*DM, vqatCS, row, 0, true);
    EXPECT_EQ(locks(), (QStringList{"L|1|5|12", "L|2|5|0", "L|10000|5|0", "X3|1|5|0", "X3|2|5|0", "X4|1|5|0"}));
    SetDataLock(*DM, vqatCS, row, 0, false);
    // Place 0 above went to DATALIST; place 3 goes to the DATALIST_EX row with that number. X4 and
    // the X3 row of group 2 must stay at 0.
    SetDataLock(*DM, vqatSBC, row, 3, true);
    EXPECT_EQ(locks(), (QStringList{"L|1|5|0", "L|2|5|0", "L|10000|5|0", "X3|1|5|12", "X3|2|5|0", "X4|1|5|0"}));
    SetDataLock(*DM, vqatSBC, row, 3, false);
    // Not on a stand-alone installation, not over another operator's lock.
    SetDataLock(*DM, vqatSA, row, 0, true);
    // The foreign lock stands only in the record handed over; the table still holds 0. So it is
    // the record's DataLock that makes the call refuse.
    row.DataLock = 33;
    SetDataLock(*DM, vqatCS, row, 0, true);
    EXPECT_EQ(locks(), (QStringList{"L|1|5|0", "L|2|5|0", "L|10000|5|0", "X3|1|5|0", "X3|2|5|0", "X4|1|5|0"}));
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

// A job that leaves a damaged database where it restores and then fails.
class DamagingJob : public IRebuildJob {
public:
    explicit DamagingJob(bool thrown) : m_throw(thrown) {}
    bool run(const TRebuildRequest &r, QString &error) override
    {
        // Garbage is written before the failure on purpose: there must be a file at the restore
        // target that could be mistaken for a rebuilt database and that has to be cleared away.
        QFile f(r.RestoreTo);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(4096, 'x'));
        // The two ways a job can fail: an exception, or a false return with the reason in error.
        if (m_throw)
            throw std::runtime_error("restore broke off");
        error = QStringLiteral("restore failed");
        return false;
    }

private:
    bool m_throw;
};

// Holds a real database in X:\DATA\0005, marked as damaged. The tests tell "replaced" from "kept"
// by three things: the identity of the file, the status in the ini file and what is left over in
// the folders.
class RebuildTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        ensureCoreApp();
        InstallDataSetStatusServices();
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005")));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("temp")));
        m_db = copyDb("tvacc2", "DATA/0005");
        // Row 77 marks the content. It must come through a good rebuild and still be there after a
        // failed one.
        exec(m_db, QStringLiteral("INSERT INTO SIWAKE (REC) VALUES (77)"));
        SystemDef.APPTEMP = QStringLiteral("X:\\temp");
        TDataInfomation info;
        // Starting as damaged makes the outcome visible: success changes the status to vqdsNone,
        // failure leaves vqdsHason.
        info.WriteIniFileDataStatus(QStringLiteral("X:\\DATA\\0005"), vqdsHason);
    }
    void TearDown() override
    {
        UninstallDataSetStatusServices();
        DataListTest::TearDown();
    }
    // The run's input for one of two ways of working: with procType 0 the data set is rebuilt from
    // where it stands, with 1 from a copy in the work folder.
    TSaikotikuRun::Params params(int procType = 0) const
    {
        TSaikotikuRun::Params p;
        p.AppType = vqatSA;
        p.ProcType = procType;
        p.SaikotikuFlg = true;
        p.DataFolder = QStringLiteral("X:\\DATA\\0005");
        p.ListRow.Rec = 5;
        p.ListRow.Shougou = QStringLiteral("会社");
        p.Status = vqdsHason;
        p.TempFolder = SystemDef.APPTEMP;
        return p;
    }
    // Reads the ini file anew at each call, so it tells what is on disk and not what a run
    // remembers.
    int status() const
    {
        TDataInfomation info;
        TDataInfomationRec rec;
        info.ReadIniFile(QStringLiteral("X:\\DATA\\0005"), rec);
        return rec.Status;
    }
    // Names of set-aside files and staging folders beside the data set, plus the files in the work
    // folder. An empty list is expected after a finished run, whether it went well or not.
    QStringList leftovers() const
    {
        QStringList out = QDir(local("DATA/0005")).entryList({"*.fd_", "*.fb_", "*.rs_", "~*"}, QDir::AllEntries);
        out += QDir(local("temp")).entryList(QDir::Files);
        return out;
    }
    // The file at a name, told apart from a file put there in its place (the
    // rebuild's hold attaches to the data set, so its header changes).
    static quint64 fileId(const QString &file)
    {
        // Writing into a file keeps its inode number, while renaming another file over it brings a
        // new one. A missing file gives 0, so its loss also shows as a difference.
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    }
    QString m_db;
};

// Goes through the three stages by hand: Begin prepares and fills the request, the job restores to
// req.RestoreTo, and Finish places the result. Up to Finish the data set must be the old file.
TEST_F(RebuildTest, RebuildOfARealDataSet)
{
    const quint64 before = fileId(m_db);
    TSaikotikuRun run(*DM, params());
    TRebuildRequest req;
    ASSERT_TRUE(run.Begin(req));
    // The job restores beside the data set, which stays as it is until the rename.
    const QStringList stages =
        QDir(local("DATA/0005")).entryList({QStringLiteral("~tvacc2.fdb.~sw_*")}, QDir::Dirs | QDir::Hidden);
    // There must be exactly one staging folder, inside the data set's own folder. The final rename
    // then does not have to cross from one file system to another.
    ASSERT_EQ(stages.size(), 1);
    EXPECT_EQ(req.RestoreTo, local("DATA/0005/") + stages.first() + QStringLiteral("/tvacc2.fdb"));
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0005/tvacc2.fd_")));
    EXPECT_EQ(fileId(m_db), before);
    TFbRebuildJob job(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
    QString error;
    const bool ok = job.run(req, error);
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_TRUE(run.Finish(ok, error));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("データの再構築は適正に行われました。"));
    EXPECT_EQ(status(), int(vqdsNone));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    // The row went through backup and restore, so the file in place is a rebuilt database with its
    // content and not an empty one.
    EXPECT_EQ(rows(m_db, QStringLiteral("SELECT REC FROM SIWAKE")), QStringList{"77"});
}

TEST_F(RebuildTest, FailedJobLeavesTheDatabaseAsItWas)
{
    struct Case {
        int procType;
        bool thrown;
    };
    // The four rounds use the same database one after another, so a round that damaged it or left
    // something behind would also upset the next.
    for (const Case c : {Case{0, false}, {0, true}, {1, false}, {1, true}}) {
        SCOPED_TRACE(testing::Message() << "procType " << c.procType << " thrown " << c.thrown);
        // Each round expects the same message. Without clearing, a text left from the round before
        // would hide one that reports nothing.
        m_sink.clear();
        const quint64 before = fileId(m_db);
        TSaikotikuRun run(*DM, params(c.procType));
        TRebuildRequest req;
        ASSERT_TRUE(run.Begin(req));
        TRebuildTask task;
        // Connected before start(), so that the signal of a job that ends at once is not missed.
        QSignalSpy done(&task, &TRebuildTask::finished);
        ASSERT_TRUE(task.start(std::make_shared<DamagingJob>(c.thrown), req));
        ASSERT_TRUE(done.wait(10000));
        EXPECT_FALSE(task.running());
        const QList<QVariant> args = done.takeFirst();
        EXPECT_FALSE(args.at(0).toBool());
        // The signal carries the result, the error text and whether the job threw. An exception
        // thrown in the job thus arrives as data, and Finish is called the same way for both kinds
        // of failure.
        EXPECT_EQ(args.at(2).toBool(), c.thrown);
        EXPECT_FALSE(run.Finish(args.at(0).toBool(), args.at(1).toString()));
        EXPECT_EQ(m_sink.last().text, QStringLiteral("データ再構築の処理に失敗しました。"));
        EXPECT_EQ(fileId(m_db), before);
        EXPECT_EQ(status(), int(vqdsHason));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    }
    EXPECT_EQ(rows(m_db, QStringLiteral("SELECT REC FROM SIWAKE")), QStringList{"77"});
}

TEST_F(RebuildTest, ConfirmationCarriesTheSecondCautionForDamagedData)
{
    TSaikotikuRun run(*DM, params());
    // Confirm() asks through the message sink, so the answer has to be queued beforehand.
    m_sink.queueAnswer(mrNo);
    EXPECT_FALSE(run.Confirm());
    EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("注意２）破損データの場合は")));
    auto p = params();
    // Only the status differs from the first run, which ties the second caution to damaged data.
    p.Status = vqdsNone;
    TSaikotikuRun plain(*DM, p);
    EXPECT_TRUE(plain.Confirm());
    EXPECT_FALSE(m_sink.last().text.contains(QStringLiteral("注意２）")));
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("データの再構築を行いますか？")));
}

TEST_F(RebuildTest, AMissingDataSetStopsBeforeTheJob)
{
    // Without the database Begin itself fails. No job may be started then, and the status stays as
    // it was.
    ASSERT_TRUE(QFile::remove(m_db));
    TSaikotikuRun run(*DM, params());
    TRebuildRequest req;
    EXPECT_FALSE(run.Begin(req));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。"));
    EXPECT_EQ(status(), int(vqdsHason));
}

// Another attachment to the data set (here of this program's own engine, as
// another program's is under an engine the programs share): one that came
// before the commit keeps the old data set in place; a write pending at the
// start refuses the rebuild there. The data set, its status and its folder
// stay as they were. One that tries while the rebuilt database goes in place
// meets the old file shut down and stays out; the rebuilt one is placed.
TEST_F(RebuildTest, AnotherAttachmentKeepsTheOldDataSet)
{
    // When the second attachment comes: before Begin with an uncommitted insert, at the run's
    // "rename" step, or while the rebuilt file is being put at the data set's name.
    enum class When { Pending, BeforeCommit, WhileInPlace };
    const QString inUse = QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間は"
                                         "データの再構築は行えません。");
    const QString meanwhile = QStringLiteral("再構築中に他のプログラムがデータに接続したため、再構築したデータは"
                                             "配置しませんでした。\r元のデータはそのまま残っています。");
    const QString done = QStringLiteral("データの再構築は適正に行われました。");
    struct Case {
        const char *name;
        int procType;
        When when;
        QString text;
    };
    const QList<Case> cases = {
        {"a write pending at the start", 0, When::Pending, inUse},
        {"attached before the commit, in place", 0, When::BeforeCommit, meanwhile},
        {"attached before the commit, on a work copy", 1, When::BeforeCommit, meanwhile},
        {"kept out while the rebuilt one goes in place", 0, When::WhileInPlace, done},
    };
    // Takes both hooks off however the test ends. A failed ASSERT returns at once, and the hooks
    // hold references to locals of the loop that are gone by then.
    struct HooksOff {
        ~HooksOff()
        {
            TSaikotikuRun::SetStepHookForTests({});
            SetFileReplaceHookForTests({});
        }
    } hooksOff;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        const quint64 before = fileId(m_db);
        fb::Database other;
        // Works on other, so it is declared after it and destroyed before it.
        fb::Transaction pending(other);
        const auto attach = [&] { other.connect({m_db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}); };
        QString keptOut;
        if (c.when == When::Pending) {
            attach();
            pending.start();
            fb::Query q(other, pending);
            // Left uncommitted: this open write is what Begin has to notice.
            q.setSql(QStringLiteral("INSERT INTO SIWAKE (REC) VALUES (78)"));
            q.execute();
        }
        TSaikotikuRun::SetStepHookForTests([&](const char *AStep) {
            if (c.when == When::BeforeCommit && QByteArray(AStep) == "rename")
                attach();
        });
        SetFileReplaceHookForTests([&](TFileReplaceStep AStep, const QString &APath) {
            // Only the placing of the data set itself counts; replacements of other files pass.
            // The attach is expected to fail there, and its message is kept for the check below.
            // Returning 0 lets the replacement go on.
            if (c.when == When::WhileInPlace && AStep == TFileReplaceStep::Place && APath == m_db) {
                try {
                    attach();
                } catch (const fb::Error &e) {
                    keptOut = e.message();
                }
            }
            return 0;
        });
        TSaikotikuRun run(*DM, params(c.procType));
        TRebuildRequest req;
        const bool begun = run.Begin(req);
        EXPECT_EQ(begun, c.when != When::Pending);
        if (begun) {
            TFbRebuildJob job(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
            QString error;
            const bool ok = job.run(req, error);
            ASSERT_TRUE(ok) << error.toStdString();
            // The job succeeds in all of these cases, yet Finish returns false when somebody
            // attached before the commit, since the rebuilt database is then given up.
            EXPECT_EQ(run.Finish(ok, error), c.when == When::WhileInPlace);
        }
        EXPECT_EQ(m_sink.last().text, c.text);
        if (c.when == When::WhileInPlace) {
            EXPECT_FALSE(other.isConnected());
            EXPECT_TRUE(keptOut.contains(QStringLiteral("shutdown"))) << keptOut.toStdString();
            EXPECT_NE(fileId(m_db), before);
            EXPECT_EQ(status(), int(vqdsNone));
        } else {
            EXPECT_TRUE(other.isConnected());
            EXPECT_EQ(fileId(m_db), before);
            EXPECT_EQ(status(), int(vqdsHason));
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
        // Row 78 is committed only after the checks. That this still works shows that the refused
        // rebuild left the attached database usable.
        if (pending.inTransaction())
            pending.commit();
        other.disconnect();
    }
    // 78 comes from the first case. The rebuild in the last case ran after it, so both rows must
    // have been carried over into the new file.
    EXPECT_EQ(rows(m_db, QStringLiteral("SELECT REC FROM SIWAKE ORDER BY REC")), (QStringList{"77", "78"}));
}

// The start of a rebuild in the shared work folder: what other jobs have
// there (running, or an older program's files written today) stays, what
// ended jobs left goes, and the rebuild's own files lie in a place of its own
// that goes with it.
TEST_F(RebuildTest, TheStartLeavesOtherJobsFilesInTheWorkFolder)
{
    struct Entry {
        const char *name;
        int ageDays;
        bool stays;
    };
    // Loose files written today stay, and the one two days old goes. The ~wp_ended folder goes
    // although it is from today: nobody holds its lock file, so its job counts as ended.
    const QList<Entry> entries = {
        {"tvacc2.fbk", 0, true},
        {"tvacc2.fdb", 0, true},
        {"tvacc2.ini", 0, true},
        {"tvacc2.fb_", 2, false},
        {"~wp_ended/tvacc2.fb_", 0, false},
        {"~wp_ended.lock", 0, false},
    };
    for (const int procType : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "procType " << procType);
        m_sink.clear();
        for (const Entry &e : entries) {
            const QString file = local("temp/") + QString::fromLatin1(e.name);
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("another job");
            ASSERT_TRUE(f.flush());
            // Set after the flush, because a later write would bring the file's time back to now.
            ASSERT_TRUE(
                f.setFileTime(QDateTime::currentDateTime().addDays(-e.ageDays), QFileDevice::FileModificationTime));
        }
        // Lives until the end of the round and so holds its lock all the while, unlike ~wp_ended.
        TWorkPlace running(SystemDef.APPTEMP); // another program's rebuild or restore
        ASSERT_EQ(running.Make(), 0);
        const QString runningName = QFileInfo(PathMap::toLocal(running.Folder())).fileName();

        TSaikotikuRun run(*DM, params(procType));
        TRebuildRequest req;
        ASSERT_TRUE(run.Begin(req));
        QStringList expected{runningName, runningName + QStringLiteral(".lock")};
        for (const Entry &e : entries)
            if (e.stays)
                expected << QString::fromLatin1(e.name);
        const QString own = QFileInfo(req.BackupFile).absolutePath();
        EXPECT_NE(own, local("temp"));
        // The run's own place lies directly under the work folder, with its lock file beside it
        // under the same name plus .lock.
        EXPECT_EQ(QFileInfo(own).absolutePath(), local("temp"));
        expected << QFileInfo(own).fileName() << QFileInfo(own).fileName() + QStringLiteral(".lock");
        if (procType == 1) {
            EXPECT_EQ(QFileInfo(req.Database).absolutePath(), own); // the work copy
        }
        QStringList found = QDir(local("temp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Both lists are sorted by the same comparison, as entryList follows its own order.
        found.sort();
        expected.sort();
        EXPECT_EQ(found, expected);

        // Ends the run as failed without any job having run. Its own folder and lock must go,
        // while the other program's folder is still in use and stays.
        EXPECT_FALSE(run.Finish(false, QStringLiteral("stopped")));
        EXPECT_FALSE(QFileInfo::exists(own));
        EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral(".lock")));
        EXPECT_TRUE(QFileInfo(PathMap::toLocal(running.Folder())).isDir());
        for (const Entry &e : entries)
            QFile::remove(local("temp/") + QString::fromLatin1(e.name));
    }
}
