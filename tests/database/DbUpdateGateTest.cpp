// The data-version gate: verdicts, pending steps and an update run with its
// safety backup and restore.
#include "DataModuleFixture.h"
#include "FakeSafetyCopy.h"
#include "SecondProgram.h"

#include "database/DbUpdateGate.h"
#include "foundation/WorkPlace.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <iterator>

namespace {

TEST(DbUpdateVerdict, DataSetVersionsAgainstTheNewestKnown)
{
    struct Case {
        const char *text;
        int type;
        int verdict;
    };
    const Case cases[] = {
        {"17.0.0", 1, 1}, {"17.0.5", 1, 2}, {"17.1.0", 1, 0}, {"18.0.0", 1, 0}, {"16.9.9", 1, 1},
        {"17.0", 1, 1},   {"17.0.0.1", 1, 1}, {"", 1, 1},     {"18.0.0", 0, 1}, {"17.0.5", 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DbUpdateVerdict(c.type, ParseDbVersionText(QString::fromLatin1(c.text)), NewestKnownDbVersion), c.verdict)
            << c.text << " type " << c.type;
    EXPECT_EQ(ParseDbVersionText(QStringLiteral("17.0")), TDbVersion3());
    EXPECT_EQ(ParseDbVersionText(QStringLiteral("17.0.0.1")), TDbVersion3());
    EXPECT_EQ(ParseDbVersionText(QStringLiteral("17.x.3")), (TDbVersion3{17, 0, 3}));
    // A step list moves the newest version to its last step.
    EXPECT_EQ(DbUpdateVerdict(1, {17, 2, 0}, {17, 1, 0}), 0);
    EXPECT_EQ(DbUpdateVerdict(1, {17, 1, 1}, {17, 1, 0}), 2);
}

TEST(DbUpdateVerdict, FirstPendingStepIsTheFirstNewerOne)
{
    TArrayDbUpdateListRec list;
    list << TDbUpdateListRec{17, 0, 1} << TDbUpdateListRec{17, 1, 0} << TDbUpdateListRec{18, 0, 0};
    EXPECT_EQ(FirstPendingStep(list, {17, 0, 0}), 0);
    EXPECT_EQ(FirstPendingStep(list, {17, 0, 1}), 1);
    EXPECT_EQ(FirstPendingStep(list, {17, 5, 0}), 2);
    EXPECT_EQ(FirstPendingStep(list, {18, 0, 0}), -1);
    EXPECT_EQ(FirstPendingStep({}, {0, 0, 0}), -1);
}

class DbUpdateGateTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataModuleTest::SetUp();
        copyDb("tvaccdef2", "def");
        copyDb("tvacc2", "dat");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("tmp")));
        SystemDef.APPTEMP = QStringLiteral("X:\\tmp");
        SystemDef.TEMP = QStringLiteral("X:\\tmp");
        exec(local("dat/tvacc2.fdb"),
             QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '元の値')"));
    }
    // What is left in the work folder.
    QStringList workLeft() const
    {
        return QDir(local("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QStringList accreg()
    {
        return rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = 't'"));
    }
    static int runGate(TDbUpdateGate &g)
    {
        QEventLoop loop;
        int modal = -1;
        QObject::connect(&g, &TDbUpdateGate::finished, &loop, [&](int r) {
            modal = r;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        g.Run();
        if (g.Running())
            loop.exec();
        return modal;
    }
    // Two steps to 17.0.1 and 17.0.2; the second answers ASecond.
    TArrayDbUpdateListRec steps(int ASecond, int *ACalls)
    {
        TArrayDbUpdateListRec list;
        list << TDbUpdateListRec{17, 0, 1, [ACalls] { ++*ACalls; return 1; }, 1, QStringLiteral("一"), QStringLiteral("詳細一")}
             << TDbUpdateListRec{17, 0, 2, [ACalls, ASecond] { ++*ACalls; return ASecond; }, 0, QStringLiteral("二"),
                                 QStringLiteral("詳細二")};
        return list;
    }
};

TEST_F(DbUpdateGateTest, WithoutStepsNothingIsPendingAndTheHighestVersionRowCounts)
{
    TDbUpdateGate gate(*DM, std::make_unique<FakeSafetyCopy>());
    gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
    EXPECT_FALSE(gate.DataUpdateJikkoFlg());
    EXPECT_EQ(gate.DataConnectFlg(), 1);
    EXPECT_TRUE(gate.Rows().isEmpty());

    exec(local("dat/tvacc2.fdb"), QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (2, 17, 0, 3)"));
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\dat")));
    gate.DbUpdateInit(1);
    EXPECT_EQ(gate.DBVersion(), QStringLiteral("17.0.3"));
    EXPECT_EQ(gate.DataConnectFlg(), 2);
    EXPECT_FALSE(gate.DataUpdateJikkoFlg());

    gate.DbUpdateInit(0, QStringLiteral("99.0.0"));
    EXPECT_EQ(gate.DataConnectFlg(), 1);
    EXPECT_EQ(gate.Title(), QStringLiteral("システムデータの更新を行います。"));
    EXPECT_TRUE(gate.OkEnabled(false));
    EXPECT_EQ(gate.DbSilentUpdateJikkou(), 1);
    EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DbUpdateGateTest, SuccessfulRunMarksRowsAndDropsTheSafetyBackup)
{
    auto fake = std::make_unique<FakeSafetyCopy>();
    FakeSafetyCopy *f = fake.get();
    TDbUpdateGate gate(*DM, std::move(fake));
    int calls = 0;
    gate.SetUpdateLists({}, steps(1, &calls));
    gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
    ASSERT_TRUE(gate.DataUpdateJikkoFlg());
    ASSERT_EQ(gate.Rows().size(), 2);
    EXPECT_EQ(gate.Rows()[1].Version, QStringLiteral("17.0.2"));
    EXPECT_EQ(gate.Detail(1), QStringLiteral("詳細二"));
    EXPECT_FALSE(gate.OkEnabled(false));
    EXPECT_TRUE(gate.OkEnabled(true));

    EXPECT_EQ(runGate(gate), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(f->calls, QList<int>{0});
    EXPECT_TRUE(gate.DataUpdateKekkaFlg());
    EXPECT_EQ(gate.DBVersion(), QStringLiteral("17.0.2"));
    EXPECT_EQ(gate.Rows()[0].Status, QStringLiteral("完了"));
    EXPECT_EQ(gate.Rows()[1].Image, 0);
    EXPECT_TRUE(gate.BackupFilePath().startsWith(QStringLiteral("X:\\tmp\\~wp_")))
        << gate.BackupFilePath().toStdString();
    EXPECT_EQ(workLeft(), QStringList());
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected()) << "the data set is connected again";
}

TEST_F(DbUpdateGateTest, FailedStepIsRestoredAndAFailedRestoreKeepsTheSafetyBackup)
{
    struct Case {
        const char *name;
        bool restoreOk;
        int result;
    };
    for (const Case &c : {Case{"restored", true, 0}, Case{"restore failed", false, -1}}) {
        m_sink.clear();
        auto fake = std::make_unique<FakeSafetyCopy>();
        FakeSafetyCopy *f = fake.get();
        f->restoreOk = c.restoreOk;
        TDbUpdateGate gate(*DM, std::move(fake));
        int calls = 0;
        gate.SetUpdateLists({}, steps(18, &calls));
        gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
        int result = 99;
        QObject::connect(&gate, &TDbUpdateGate::jikkouFinished, [&](int r) { result = r; });
        EXPECT_EQ(runGate(gate), 4) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(f->calls, (QList<int>{0, 1})) << c.name;
        EXPECT_EQ(gate.Rows()[1].Status, QStringLiteral("ﾌｧｲﾙ不足")) << c.name;
        EXPECT_EQ(gate.Rows()[1].Image, 1) << c.name;
        ASSERT_EQ(m_sink.count(), 1) << c.name;
        EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("会計データの更新に失敗しました。"))) << c.name;
        const QString kept = gate.BackupFilePath();
        EXPECT_EQ(QFileInfo::exists(PathMap::toLocal(kept)), !c.restoreOk) << c.name;
        if (!c.restoreOk) {
            EXPECT_TRUE(gate.BackupKept());
            EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("[エラー内容]\r失敗一\r失敗二")));
            EXPECT_TRUE(m_sink.last().text.endsWith(QStringLiteral("\r") + kept)) << "the kept file is named";
            // The run's own place, kept without its mark: no clean-up takes it.
            const QString place = QFileInfo(PathMap::toLocal(kept)).dir().dirName();
            EXPECT_TRUE(place.startsWith(QStringLiteral("~wp_"))) << kept.toStdString();
            EXPECT_EQ(workLeft(), QStringList{place});
            RemoveLeftWorkPlaces(SystemDef.APPTEMP);
            EXPECT_EQ(workLeft(), QStringList{place});
            QDir(local("tmp/") + place).removeRecursively();
        }
        EXPECT_EQ(workLeft(), QStringList()) << c.name;
    }
}

TEST_F(DbUpdateGateTest, NoClosingWhileARunGoes)
{
    auto fake = std::make_unique<FakeSafetyCopy>();
    FakeSafetyCopy *f = fake.get();
    f->hold = true;
    TDbUpdateGate gate(*DM, std::move(fake));
    int calls = 0;
    gate.SetUpdateLists({}, steps(1, &calls));
    gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
    EXPECT_TRUE(gate.CanClose());
    gate.Run();
    EXPECT_TRUE(gate.Running());
    EXPECT_FALSE(gate.CanClose());
    gate.Run(); // a second press does nothing
    EXPECT_EQ(f->calls.size(), 1);
    f->release();
    EXPECT_FALSE(gate.Running());
    EXPECT_TRUE(gate.CanClose());
    EXPECT_TRUE(gate.DataUpdateKekkaFlg());
}

TEST_F(DbUpdateGateTest, RealSafetyCopyPutsTheDataBackAfterAFailedStep)
{
    TDbUpdateGate gate(*DM);
    TArrayDbUpdateListRec list;
    list << TDbUpdateListRec{17, 0, 1,
                             [this] {
                                 exec(local("dat/tvacc2.fdb"),
                                      QStringLiteral("UPDATE ACCREG SET ATEXT = '更新途中' WHERE AGROUP = 't'"));
                                 return 1;
                             },
                             1}
         << TDbUpdateListRec{17, 0, 2, [] { return 0; }, 1};
    gate.SetUpdateLists({}, list);
    gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
    EXPECT_EQ(runGate(gate), 4);
    EXPECT_EQ(accreg(), QStringList{QStringLiteral("元の値")});
    EXPECT_EQ(workLeft(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(local("dat/tvacc2.rs_")));
}

// ------------------------------------------ two programs, one work folder

// Set in the second program: the first one's test folder, whose work folder
// both update through, and the row of the case.
const char *DuSecondRoot = "TV_SECOND_UPDATE_ROOT";
const char *DuSecondRow = "TV_SECOND_UPDATE_ROW";
const QString DuCopied = QStringLiteral("@copied");
const QString DuKeptLine = QStringLiteral("\r\r更新前のデータは次のファイルに残っています。\r");

// The restore from the safety backup puts the data set back (the database's
// file is the copy), or fails and the box names the kept copy (the copy holds
// the program's own name).
const struct DuRow {
    const char *name;
    bool restoreOk;
} DuRows[] = {{"restored", true}, {"restore failed, the copy is kept", false}};

class TwoUpdatesTest : public TSecondProgramFixture<DbUpdateGateTest> {
protected:
    const char *secondProgramVariable() const override { return DuSecondRoot; }
    struct Outcome {
        int modal = -1;
        int result = 99;
        QStringList boxes;
    };
    // Updates this program's data set, whose rows hold AOwn, through the work
    // folder of SystemDef.APPTEMP: the first step changes the data set and
    // runs AInStep, the second fails.
    Outcome update(const QString &AOwn, const DuRow &ARow, const std::function<void()> &AInStep)
    {
        exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCREG SET ATEXT = '%1' WHERE AGROUP = 't'").arg(AOwn));
        auto copy = std::make_unique<FakeSafetyCopy>();
        copy->copiesFile = ARow.restoreOk;
        copy->restoreOk = ARow.restoreOk;
        copy->content = AOwn.toUtf8();
        TDbUpdateGate gate(*DM, std::move(copy));
        TArrayDbUpdateListRec list;
        list << TDbUpdateListRec{17, 0, 1,
                                 [&] {
                                     exec(local("dat/tvacc2.fdb"),
                                          QStringLiteral("UPDATE ACCREG SET ATEXT = '更新途中' WHERE AGROUP = 't'"));
                                     AInStep();
                                     return 1;
                                 },
                                 1}
             << TDbUpdateListRec{17, 0, 2, [] { return 0; }, 1};
        gate.SetUpdateLists({}, list);
        gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
        Outcome out;
        QObject::connect(&gate, &TDbUpdateGate::jikkouFinished, [&](int r) { out.result = r; });
        m_sink.clear();
        out.modal = runGate(gate);
        for (const auto &e : m_sink.entries())
            out.boxes << e.text;
        return out;
    }
    // The data set holds AOwn again, the answer is the row's, and a kept copy
    // the box names is this program's own.
    void expectOwn(const Outcome &AOut, const QString &AOwn, const DuRow &ARow)
    {
        EXPECT_EQ(AOut.modal, 4);
        EXPECT_EQ(AOut.result, ARow.restoreOk ? 0 : -1);
        ASSERT_EQ(AOut.boxes.size(), 1) << AOut.boxes.join(QLatin1Char('|')).toStdString();
        const QString box = AOut.boxes.first();
        EXPECT_TRUE(box.startsWith(QStringLiteral("会計データの更新に失敗しました。"))) << box.toStdString();
        if (ARow.restoreOk) {
            EXPECT_EQ(accreg(), QStringList{AOwn});
            EXPECT_FALSE(box.contains(DuKeptLine)) << box.toStdString();
            return;
        }
        EXPECT_EQ(accreg(), QStringList{QStringLiteral("更新途中")});
        const int at = box.indexOf(DuKeptLine);
        ASSERT_GE(at, 0) << box.toStdString();
        QFile kept(PathMap::toLocal(box.mid(at + DuKeptLine.size())));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << kept.fileName().toStdString();
        EXPECT_EQ(kept.readAll(), AOwn.toUtf8()) << kept.fileName().toStdString();
    }
    // The second program: this binary's SecondProgram case in a process of its
    // own, updating through this test's work folder; it says when its safety
    // backup is in and its step runs, then waits for a line on its input.
    void startSecond(QProcess &AChild, int ARow)
    {
        StartSecondProgram(
            AChild, QStringLiteral("TwoUpdatesTest.SecondProgram"),
            {{QString::fromLatin1(DuSecondRoot), m_root}, {QString::fromLatin1(DuSecondRow), QString::number(ARow)}});
        ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(AChild, DuCopied));
    }
};

// The body of the second program of the case below.
TEST_F(TwoUpdatesTest, SecondProgram)
{
    const DuRow &row = DuRows[qEnvironmentVariableIntValue(DuSecondRow)];
    PathMap::setMapping(QStringLiteral("W:"), qEnvironmentVariable(DuSecondRoot));
    SystemDef.APPTEMP = QStringLiteral("W:\\tmp");
    const Outcome out = update(QStringLiteral("second"), row, [] {
        std::printf("%s\n", DuCopied.toLatin1().constData());
        std::fflush(stdout);
        char line[16];
        ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
    });
    expectOwn(out, QStringLiteral("second"), row);
}

// Two programs update their own data sets at once through one work folder,
// the second taking its safety backup after the first's and before the
// first's failed step is undone: each data set is restored from its own
// copy, and a box names the program's own kept copy.
TEST_F(TwoUpdatesTest, EachDataSetComesBackFromItsOwnCopy)
{
    for (int i = 0; i < int(std::size(DuRows)); ++i) {
        const DuRow &row = DuRows[i];
        SCOPED_TRACE(row.name);
        QProcess second;
        const Outcome out =
            update(QStringLiteral("first"), row, [&] { ASSERT_NO_FATAL_FAILURE(startSecond(second, i)); });
        second.write("go\n");
        ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(second));
        expectOwn(out, QStringLiteral("first"), row);
        // Only the kept copies stay.
        EXPECT_EQ(workLeft().size(), row.restoreOk ? 0 : 2) << workLeft().join(QLatin1Char('|')).toStdString();
        QDir(local("tmp")).removeRecursively();
        QDir(m_root).mkpath(QStringLiteral("tmp"));
    }
}

} // namespace
