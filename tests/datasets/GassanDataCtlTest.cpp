// Branch data sets of a merged data set, on a stand-alone installation:
//
//   X:\DATA\0005            the merged data set (row 5 of the own group; the
//                           other group's row 5 names another folder)
//   X:\DATA\0005\001, 003   existing branch folders
#include "DataListFixture.h"

#include "database/LiveCopy.h"
#include "datasets/DataSetStatusServices.h"
#include "datasets/GassanDataCtl.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ShellFileOps.h"
#include "platform/fb/DatabaseHeader.h"

// Runs TGassanDataCtl on real database files and checks the folders, the list rows and the
// database content it leaves. SetUp builds a merged data set with two branch folders and fills the
// tables a branch must not inherit; prepared() points a controller at it and loads its branch
// lists. A test then adds, removes or realigns branches through the controller and reads the files
// and CHILD_DATALIST back. The controller works with the global DM, so several tests also check
// that its data connection is left as it was found.
class GassanDataCtlTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        InstallDataSetStatusServices();
        m_parent = makeDataSet("DATA/0005");
        listRow(1, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("合算"), {{"GASSAN", 1}});
        // The same REC in another group, so a lookup by number alone could pick the wrong folder.
        listRow(2, 5, QStringLiteral("X:\\OTHER\\0005"), QStringLiteral("他グループ"));
        setting(m_parent, "合算データ区分", "1");
        setting(m_parent, "合算データ数", "2");
        // One row in each table to be emptied, and both generators away from zero: clearedState()
        // reads 1|1|1|1|41|7 for the parent and must read 0|0|0|0|0|0 for a branch. A table the
        // clearing forgets shows up as a 1.
        exec(m_parent, QStringLiteral("INSERT INTO SIWAKE (REC) VALUES (1)"));
        exec(m_parent, QStringLiteral("INSERT INTO KAKOSIWAKE1 (REC) VALUES (1)"));
        exec(m_parent, QStringLiteral("INSERT INTO KAKOSIWAKE2 (REC) VALUES (1)"));
        exec(m_parent, QStringLiteral("INSERT INTO KS_SISAN (REC) VALUES (1)"));
        exec(m_parent, QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 41"));
        exec(m_parent, QStringLiteral("SET GENERATOR SIWAKE01_GEN TO 7"));
        // 002 is missing on purpose. The next folder comes from the highest number, so 003 leads
        // to 004 and the gap is not filled.
        for (const char *sub : {"DATA/0005/001", "DATA/0005/003"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(sub)));
    }
    void TearDown() override
    {
        UninstallDataSetStatusServices();
        DataListTest::TearDown();
    }

    QString makeDataSet(const char *rel)
    {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(rel)));
        return copyDb("tvacc2", rel);
    }
    static void setting(const QString &db, const char *code, const char *value)
    {
        // Updates or inserts by the two key columns, so it works whether or not the template
        // database already has the setting.
        exec(db, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','%1','整数','%2') "
                                "MATCHING (AGROUP,ACODE)")
                     .arg(QString::fromUtf8(code), QString::fromUtf8(value)));
    }
    static QString settingOf(const QString &db, const char *code)
    {
        const QStringList r = rows(db, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='%1'")
                                           .arg(QString::fromUtf8(code)));
        // A missing setting reads as an empty text, which no check expects, so its absence fails
        // the comparison.
        return r.isEmpty() ? QString() : r.first();
    }
    // Rows of the tables a branch starts without, and the journal generators.
    static QStringList clearedState(const QString &db)
    {
        // GEN_ID with a step of 0 reads a generator without moving it. RDB$DATABASE has exactly
        // one row, so the result is a single line.
        return rows(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM SIWAKE), (SELECT COUNT(*) FROM KAKOSIWAKE1), "
                                       "(SELECT COUNT(*) FROM KAKOSIWAKE2), (SELECT COUNT(*) FROM KS_SISAN), "
                                       "GEN_ID(SIWAKE_REC_GEN, 0), GEN_ID(SIWAKE01_GEN, 0) FROM RDB$DATABASE"));
    }
    QStringList childRows() const
    {
        return def(QStringLiteral("SELECT REC,ROWNO,GROUPID,PASNAME,NETDRIVE,KYOYULOCK,GASSAN FROM CHILD_DATALIST "
                                  "ORDER BY GROUPID,REC,ROWNO"));
    }
    // The path is set before setPrepare, since preparing reads that parent. Each call makes a new
    // controller, which lets a test load the lists again after changing the parent's layout.
    std::unique_ptr<TGassanDataCtl> prepared(const QString &parent = QStringLiteral("X:\\DATA\\0005"))
    {
        auto ctl = std::make_unique<TGassanDataCtl>();
        ctl->setParentAccDataPath(parent);
        ctl->setPrepare(true);
        return ctl;
    }
    static QStringList folders(const TGassanChildDataArray &list)
    {
        QStringList out;
        for (const TGassanChildDataRec &e : list)
            out << QStringLiteral("%1:%2:%3").arg(e.RowNo).arg(e.SCODE, e.DataPath);
        return out;
    }

    QString m_parent;
};

TEST_F(GassanDataCtlTest, AdditionMakesTheNextFolderEmptiedAndListedAndRemovalTakesIt)
{
    auto ctl = prepared();
    EXPECT_EQ(ctl->ParentDataRec(), 5);
    EXPECT_EQ(ctl->GassanData().SitenCount, 2);
    // Two lists that need not agree: GassanChildData holds the folders that exist, 001 and 003,
    // while GassanChildMaster holds those the count of 2 calls for, 001 and 002.
    EXPECT_EQ(folders(ctl->GassanChildData()), (QStringList{"1::X:\\DATA\\0005\\001", "2::X:\\DATA\\0005\\003"}));
    EXPECT_EQ(folders(ctl->GassanChildMaster()), (QStringList{"1::X:\\DATA\\0005\\001", "2::X:\\DATA\\0005\\002"}));
    // Preparing reads the parent's settings, but with nothing open before it must leave nothing
    // open after.
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());

    ASSERT_TRUE(ctl->AddChildData(QString()));
    const QString branch = local("DATA/0005/004/tvacc2.fdb");
    ASSERT_TRUE(QFileInfo::exists(branch));
    EXPECT_EQ(clearedState(branch), QStringList{QStringLiteral("0|0|0|0|0|0")});
    // The branch is marked with kind 10 and has no branches of its own. Its list row below carries
    // the same 10 in GASSAN.
    EXPECT_EQ(settingOf(branch, "合算データ区分"), QStringLiteral("10"));
    EXPECT_EQ(settingOf(branch, "合算データ数"), QStringLiteral("0"));
    // The merged data set keeps everything.
    EXPECT_EQ(clearedState(m_parent), QStringList{QStringLiteral("1|1|1|1|41|7")});
    EXPECT_EQ(settingOf(m_parent, "合算データ区分"), QStringLiteral("1"));
    EXPECT_EQ(childRows(), QStringList{QStringLiteral("5|3|1|X:\\DATA\\0005\\004|0|0|10")});
    EXPECT_EQ(folders(ctl->GassanChildData()).last(), QStringLiteral("3::X:\\DATA\\0005\\004"));
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());

    // Without a code the removal takes the last branch, here 004 that was just added, along with
    // its list row. 003 must survive.
    ASSERT_TRUE(ctl->DeleteChildData(QString()));
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0005/004")));
    EXPECT_TRUE(QFileInfo::exists(local("DATA/0005/003")));
    EXPECT_TRUE(childRows().isEmpty());
    EXPECT_EQ(ctl->GassanChildData().size(), 2);
    EXPECT_EQ(m_sink.count(), 0);
}

// A data set made before the second rows went with their lines by key: the
// branch step still empties them, so the branch's first entry can take REC 1.
TEST_F(GassanDataCtlTest, BranchStepEmptiesTheSecondRowsWithoutACascadeKey)
{
    // With the key gone, deleting a SIWAKE row no longer takes its SIWAKE2 row along. The 0
    // expected for SIWAKE2 can then come only from a deletion of its own.
    exec(m_parent, QStringLiteral("ALTER TABLE SIWAKE2 DROP CONSTRAINT SIWAKE2_C01"));
    exec(m_parent, QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC) VALUES (1, 1)"));
    auto ctl = prepared();
    ASSERT_TRUE(ctl->AddChildData(QString()));
    const QString branch = local("DATA/0005/004/tvacc2.fdb");
    EXPECT_EQ(rows(branch, QStringLiteral("SELECT (SELECT COUNT(*) FROM SIWAKE), (SELECT COUNT(*) FROM SIWAKE2) "
                                          "FROM RDB$DATABASE")),
              QStringList{QStringLiteral("0|0")});
    EXPECT_EQ(rows(m_parent, QStringLiteral("SELECT COUNT(*) FROM SIWAKE2")), QStringList{QStringLiteral("1")});
}

TEST_F(GassanDataCtlTest, FolderNumbersStopAt999)
{
    // The next number would be 1000, which does not fit the three digits of a folder name.
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005/999")));
    auto ctl = prepared();
    try {
        ctl->AddChildData(QString());
        FAIL() << "no limit error";
    } catch (const EGassanFolderLimit &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("作成できるフォルダ名は[999]までです。"));
    }
    // The limit must be noticed before anything is made: no new folder and no list row.
    EXPECT_EQ(QDir(local("DATA/0005")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"001", "003", "999"}));
    EXPECT_TRUE(childRows().isEmpty());

    // The second argument is added to the highest folder number: 0 names the last existing folder,
    // 1 the next one. A parent that does not exist gives an empty name, and an empty parent gives
    // 001.
    EXPECT_EQ(TGassanDataCtl::GetChildDirName(QStringLiteral("X:\\DATA\\0005"), 0), QStringLiteral("999"));
    EXPECT_TRUE(TGassanDataCtl::GetChildDirName(QStringLiteral("X:\\DATA\\none"), 1).isEmpty());
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/empty")));
    EXPECT_EQ(TGassanDataCtl::GetChildDirName(QStringLiteral("X:\\DATA\\empty"), 1), QStringLiteral("001"));
}

TEST_F(GassanDataCtlTest, BranchManagementRealignsFoldersToFacilities)
{
    // With SITEN on, the branches follow the facility codes in SISETUMST instead of running
    // numbers.
    exec(m_parent, QStringLiteral("UPDATE ACCDEF1 SET SITEN=1"));
    exec(m_parent, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '一')"));
    exec(m_parent, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '二')"));
    // One run thus meets every situation: 01 has folder and facility, 02 only the facility, 03
    // only the folder, and abc is no code at all. They are to be kept, made, deleted and ignored.
    QDir(local("DATA/0005")).rename(QStringLiteral("001"), QStringLiteral("01"));
    QDir(local("DATA/0005")).rename(QStringLiteral("003"), QStringLiteral("03"));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005/00")));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005/abc")));

    auto ctl = prepared();
    // "00" is the head office's facility; it counts as a branch folder only
    // in the medical-corporation layout.
    EXPECT_EQ(folders(ctl->GassanChildMaster()),
              (QStringList{"1:00:X:\\DATA\\0005\\00", "2:01:X:\\DATA\\0005\\01", "3:02:X:\\DATA\\0005\\02"}));
    EXPECT_EQ(folders(ctl->GassanChildData()), (QStringList{"1:01:X:\\DATA\\0005\\01", "2:03:X:\\DATA\\0005\\03"}));

    QStringList said;
    // Collects the progress texts. Only their presence is checked below, not their order.
    ctl->setProgressBox([&said](const QString &t) { said << t; });
    EXPECT_FALSE(ctl->ChildDataSaisakusei());
    EXPECT_TRUE(QFileInfo::exists(local("DATA/0005/02/tvacc2.fdb")));
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0005/03")));
    EXPECT_TRUE(QFileInfo::exists(local("DATA/0005/abc")));
    EXPECT_TRUE(said.contains(QStringLiteral("分散データ[02]の作成中です…")));
    EXPECT_TRUE(said.contains(QStringLiteral("分散データ[02]の作成中です(仕訳クリア)…")));
    EXPECT_TRUE(said.contains(QStringLiteral("分散データ[03]の削除中です…")));
    // 03 had row number 2, and the number is not given out again: 00 and 02 follow with 3 and 4.
    EXPECT_EQ(folders(ctl->GassanChildData()), (QStringList{"1:01:X:\\DATA\\0005\\01", "3:00:X:\\DATA\\0005\\00",
                                                            "4:02:X:\\DATA\\0005\\02"}));

    // In the medical layout "00" is a branch too; the branch keeps only the
    // blank facility and its own.
    exec(m_parent, QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=3, CODETYPE=1"));
    // A new controller, because the first one loaded its lists before the layout was changed.
    auto medical = prepared();
    // (its row number comes from its list row)
    EXPECT_EQ(folders(medical->GassanChildData()).first(), QStringLiteral("3:00:X:\\DATA\\0005\\00"));
    // 02 was made under the former layout. Removing and adding it again sends it through the
    // clearing that also thins out the facilities.
    ASSERT_TRUE(medical->DeleteChildData(QStringLiteral("02")));
    ASSERT_TRUE(medical->AddChildData(QStringLiteral("02")));
    EXPECT_EQ(rows(local("DATA/0005/02/tvacc2.fdb"), QStringLiteral("SELECT SCODE FROM SISETUMST ORDER BY SCODE")),
              (QStringList{"", "02"})); // the blank code reads trimmed
}

TEST_F(GassanDataCtlTest, BranchOfASharedParentGetsTheSharedPath)
{
    exec(m_def, QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, PASNAME='S:\\zovizavidiv2\\sv0001' WHERE GROUPID=1 AND REC=5"));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("server/zovizavidiv2/sv0001")));
    auto ctl = prepared();
    ASSERT_TRUE(ctl->AddChildData(QString()));
    // The parent was named by its X: path, but the branch row gets the S: path of the parent's
    // list row with \004 added, and both sharing columns are set to 1.
    EXPECT_EQ(childRows(), QStringList{QStringLiteral("5|3|1|S:\\zovizavidiv2\\sv0001\\004|1|1|10")});
}

TEST_F(GassanDataCtlTest, ClearingFailureLeavesNothingBehind)
{
    auto ctl = prepared();
    // Called at each clearing step. Throwing at step 9 lets the copy and the earlier steps happen
    // first, so there is a folder to remove and there are changes to undo.
    ctl->setClearingStepProc([](int step) {
        if (step == 9)
            throw std::runtime_error("disk full");
    });
    EXPECT_FALSE(ctl->AddChildData(QString()));
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0005/004")));
    EXPECT_TRUE(childRows().isEmpty());
    // The failure is reported once, not again by each level it passes through.
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("分散入力用データの初期化に失敗しました。")));

    // Called directly on a copy: the copy is as it was, the journal
    // generators included.
    const QString copy = makeDataSet("DATA/copy");
    exec(copy, QStringLiteral("INSERT INTO SIWAKE (REC) VALUES (1)"));
    exec(copy, QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 41"));
    setting(copy, "合算データ区分", "1");
    // AddChildData turns the failure into a message and a false return; the direct call lets the
    // exception out to the caller.
    EXPECT_THROW(ctl->AccDataSyokika(QStringLiteral("X:\\DATA\\copy"), QString()), std::runtime_error);
    // Firebird generators stand outside transactions, so a rollback alone would not bring back 41.
    // This check fails if the clearing sets them and then breaks off without restoring them.
    EXPECT_EQ(rows(copy, QStringLiteral("SELECT COUNT(*), GEN_ID(SIWAKE_REC_GEN, 0) FROM SIWAKE")), QStringList{"1|41"});
    EXPECT_EQ(settingOf(copy, "合算データ区分"), QStringLiteral("1"));
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

TEST_F(GassanDataCtlTest, FacilityCodeIsBoundNotPasted)
{
    exec(m_parent, QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=3, CODETYPE=1, SITEN=1"));
    exec(m_parent, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '一')"));
    // Prepared after the layout was changed, so that the controller knows the parent as medical
    // and filters the facilities.
    auto ctl = prepared();
    const QString copy = makeDataSet("DATA/copy");
    exec(copy, QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=3, CODETYPE=1"));
    exec(copy, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '一')"));
    // A code with a quote, pasted into the statement, would break it.
    ctl->AccDataSyokika(QStringLiteral("X:\\DATA\\copy"), QStringLiteral("0'"));
    EXPECT_EQ(m_sink.count(), 0);
    // No facility has the code 0', so 01 is removed and only the blank one is left.
    EXPECT_EQ(rows(copy, QStringLiteral("SELECT COUNT(*) FROM SISETUMST")), QStringList{"1"});
    // The doubled quote is SQL's way of writing one, so the stored code is 0'.
    exec(copy, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('0''', 'quote')"));
    exec(copy, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', 'two')"));
    ctl->AccDataSyokika(QStringLiteral("X:\\DATA\\copy"), QStringLiteral("0'"));
    EXPECT_EQ(rows(copy, QStringLiteral("SELECT SNAME FROM SISETUMST ORDER BY SCODE")).last(), QStringLiteral("quote"));
    // Now the code exists: it stays together with the blank facility, and 02 goes.
    EXPECT_EQ(rows(copy, QStringLiteral("SELECT COUNT(*) FROM SISETUMST")), QStringList{"2"});
}

TEST_F(GassanDataCtlTest, OnlyBranchFoldersOfTheParentAreEverDeleted)
{
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/keep")));
    // This path climbs out of the parent: X:\DATA\0005\.. is X:\DATA, with all data sets in it.
    // Only the second row names a real branch folder.
    insert("CHILD_DATALIST", {{"REC", 5}, {"ROWNO", 1}, {"GROUPID", 1}, {"PASNAME", "X:\\DATA\\0005\\.."}});
    insert("CHILD_DATALIST", {{"REC", 5}, {"ROWNO", 2}, {"GROUPID", 1}, {"PASNAME", "X:\\DATA\\0005\\003"}});
    TGassanDataCtl ctl;
    ctl.setParentAccDataPath(QStringLiteral("X:\\DATA\\0005"));
    EXPECT_FALSE(ctl.ChildDataZenSakujyo());
    // 001 has no list row, so the removal of all listed branches leaves it alone.
    EXPECT_TRUE(QFileInfo::exists(local("DATA/0005/001")));
    EXPECT_TRUE(QFileInfo::exists(local("DATA/keep")));
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0005/003")));
    // Names that lead elsewhere or are not three digits. "1" and "0001" show that a number is
    // neither padded nor cut to reach the existing 001.
    for (const char *name : {"..", "../0005", "1", "0001", "abc", "."})
        EXPECT_FALSE(ctl.DeleteChildData(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(QFileInfo::exists(local("DATA/0005/tvacc2.fdb")));
    EXPECT_TRUE(QFileInfo::exists(local("DATA/0005/001")));
}

TEST_F(GassanDataCtlTest, TheDataSetThatWasOpenIsPutBack)
{
    const QString other = makeDataSet("DATA/0007");
    exec(other, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='開いている会社'"));
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0007")));
    // The global company record describes the open data set, so it has to come back together with
    // the connection.
    AccInf.SHOUGOU = QStringLiteral("開いている会社");
    const QString openName = DM->IBDatabaseDAT.name();

    auto ctl = prepared();
    // Preparing alone already reads another data set, and must put the open one back as well.
    EXPECT_EQ(DM->IBDatabaseDAT.name(), openName);
    ASSERT_TRUE(ctl->AddChildData(QString()));
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(DM->IBDatabaseDAT.name(), openName);
    EXPECT_EQ(AccInf.SHOUGOU, QStringLiteral("開いている会社"));

    // With the parent itself open, its file is copied while it is closed and
    // it is open again afterwards.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0005")));
    const QString parentName = DM->IBDatabaseDAT.name();
    // Starts as true, so the check below also fails when the copy procedure is never called.
    bool attachedWhileCopied = true;
    ctl->setCopyProc([&](const QString &from, const QString &to) {
        attachedWhileCopied = DM->IBDatabaseDAT.isConnected();
        return CopyFileReplacing(from, to) == 0;
    });
    ASSERT_TRUE(ctl->AddChildData(QString()));
    EXPECT_FALSE(attachedWhileCopied);
    EXPECT_EQ(DM->IBDatabaseDAT.name(), parentName);
    // 004 was made in the first half of the test, so this branch is 005.
    EXPECT_EQ(clearedState(local("DATA/0005/005/tvacc2.fdb")), QStringList{QStringLiteral("0|0|0|0|0|0")});
    EXPECT_EQ(m_sink.count(), 0);
}

// Another program may write the merged data set while a branch is added:
// its database is copied by the engine, which holds it locked for its backup
// while its file is read (one moment of it), never as a file. A header that
// cannot be read adds no branch.
TEST_F(GassanDataCtlTest, TheBranchIsCopiedFromTheLiveParentByTheEngine)
{
    auto ctl = prepared();
    const QStringList folders = QDir(local("DATA/0005")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QList<fb::DatabaseHeader::Backup> seen;
    // Reads the header from the file itself while the copy is under way. In the Stalled state
    // Firebird leaves the main file unchanged and sends new writes to a difference file, which is
    // what makes copying a live database possible.
    SetLiveCopyStepHookForTests([&](const char *) {
        const std::optional<fb::DatabaseHeader> h = fb::ReadDatabaseHeader(m_parent);
        // An unreadable header is noted as Normal, so it cannot pass for the expected Stalled.
        seen << (h ? h->backup : fb::DatabaseHeader::Backup::Normal);
    });
    const bool added = ctl->AddChildData(QString());
    // Taken off before the ASSERT, which may leave the test while the hook still refers to seen.
    SetLiveCopyStepHookForTests({});
    ASSERT_TRUE(added);
    EXPECT_EQ(seen, QList<fb::DatabaseHeader::Backup>{fb::DatabaseHeader::Backup::Stalled});
    QStringList made = QDir(local("DATA/0005")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Finds the new folder by comparing with the list from before, so the check does not depend on
    // its number.
    made.removeIf([&](const QString &AName) { return folders.contains(AName); });
    ASSERT_EQ(made.size(), 1);
    const QString branch = local("DATA/0005/" + made.first() + "/tvacc2.fdb");
    EXPECT_EQ(clearedState(branch), QStringList{QStringLiteral("0|0|0|0|0|0")});
    EXPECT_EQ(EngineValidate(TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}, branch),
              TValidateVerdict::Sound);
    const std::optional<fb::DatabaseHeader> parent = fb::ReadDatabaseHeader(m_parent);
    ASSERT_TRUE(parent);
    // The parent must have left the backup state; otherwise its writes would go on into the
    // difference file. The listing below shows that no such file remains.
    EXPECT_EQ(parent->backup, fb::DatabaseHeader::Backup::Normal);
    EXPECT_EQ(QDir(local("DATA/0005")).entryList({QStringLiteral("*tvacc2.fdb*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("tvacc2.fdb")});

    // The parent's first page damaged: no branch, the file left alone.
    QFile f(m_parent);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Overwrites the start of the header page. The controller was prepared earlier, so it is the
    // adding that has to notice.
    ASSERT_TRUE(f.write(QByteArray(64, 'x')) == 64);
    f.close();
    const QStringList before =
        QDir(local("DATA/0005")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_FALSE(ctl->AddChildData(QString()));
    EXPECT_EQ(QDir(local("DATA/0005")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

TEST_F(GassanDataCtlTest, ChildListOfTheOwnGroupOnly)
{
    // The own row lists a shared path; the branch rows keep theirs.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET PASNAME='S:\\zovizavidiv2\\sv0001' WHERE GROUPID=1 AND REC=5"));
    insert("CHILD_DATALIST", {{"REC", 5}, {"ROWNO", 1}, {"GROUPID", 1}, {"PASNAME", "S:\\zovizavidiv2\\sv0001\\001"},
                              {"ENTTEXT", "支店一"}, {"KISHU", QDate(2024, 4, 1)}, {"KIMATU", QDate(2025, 3, 31)}});
    insert("CHILD_DATALIST", {{"REC", 5}, {"ROWNO", 1}, {"GROUPID", 2}, {"PASNAME", "X:\\OTHER\\0005\\001"}});

    TGassanDataCtl ctl;
    TDataListArray list;
    ASSERT_TRUE(ctl.GetChildDataList(QStringLiteral("X:\\DATA\\0005"), list));
    // The row of group 2 has the same REC and ROWNO and must not appear.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].DataListName, QStringLiteral("支店一"));
    EXPECT_EQ(list[0].Group, 1);
    EXPECT_EQ(list[0].Kikan, QStringLiteral("2024/04/01 ～ 2025/03/31"));
    // Built from the X: parent asked for and the last folder of the row's shared path, 001.
    EXPECT_EQ(list[0].LocalPath, QStringLiteral("X:\\DATA\\0005\\001"));

    EXPECT_FALSE(ctl.GetChildDataList(QStringLiteral("  "), list));
    AppType = vqatCS;
    TGassanDataCtl server;
    // An extra entry, so that the empty list below shows the call cleared it and did not just
    // leave it alone.
    list.append(TDataListRec());
    EXPECT_TRUE(server.GetChildDataList(QStringLiteral("X:\\DATA\\0005"), list));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(GassanDataCtlTest, MergeKindAndCountAreWrittenIntoTheParent)
{
    TGassanDataCtl ctl;
    ctl.setParentAccDataPath(QStringLiteral("X:\\DATA\\0005\\"));
    // The closing backslash is dropped, so a folder name can be appended the same way whichever
    // form the caller gave.
    EXPECT_EQ(ctl.ParentAccDataPath(), QStringLiteral("X:\\DATA\\0005"));
    // Kind 10 marks a branch, which has none of its own: the 5 is not taken and 0 is written. Kind
    // 2 below keeps its count of 3.
    ctl.SetGassanDataKbn(10, 5);
    EXPECT_EQ(settingOf(m_parent, "合算データ区分"), QStringLiteral("10"));
    EXPECT_EQ(settingOf(m_parent, "合算データ数"), QStringLiteral("0"));
    ctl.SetGassanDataKbn(2, 3);
    EXPECT_EQ(settingOf(m_parent, "合算データ区分"), QStringLiteral("2"));
    EXPECT_EQ(settingOf(m_parent, "合算データ数"), QStringLiteral("3"));
    // The kind goes into the own group's list row too, so that list and data set agree.
    EXPECT_EQ(def(QStringLiteral("SELECT GASSAN FROM DATALIST WHERE GROUPID=1 AND REC=5")), QStringList{"2"});
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

TEST_F(GassanDataCtlTest, ClearingRunsInTheTransactionGiven)
{
    auto ctl = prepared();
    ctl->SetTransaction(&DM->IBTransactionDATStable);
    bool onGiven = false;
    ctl->setClearingStepProc([&](int step) {
        // Looks in the middle of the clearing: the given transaction must be active and the usual
        // one must not, or part of the work would escape the caller's commit or rollback.
        if (step == 7)
            onGiven = DM->IBTransactionDATStable.inTransaction() && !DM->IBTransactionDAT.inTransaction();
    });
    ASSERT_TRUE(ctl->AddChildData(QString()));
    EXPECT_TRUE(onGiven);
    EXPECT_EQ(clearedState(local("DATA/0005/004/tvacc2.fdb")), QStringList{QStringLiteral("0|0|0|0|0|0")});
}
