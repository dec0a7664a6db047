// The data-version gate: verdicts, pending steps and an update run with its
// safety backup, on a copy of a data set or in place in the system database.
#include "DbUpdateGateFixture.h"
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
    EXPECT_EQ(f->calls, (QList<int>{0, 1})) << "the backup, then the update on a copy made from it";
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

// A failed step, or one that throws (the box tells its words), leaves the
// database as it was: a data set's copy is dropped, the system database is
// restored. A failed restore, or a copy that could not take the data set's
// place, keeps the safety backup and the box names it.
TEST_F(DbUpdateGateTest, AFailedUpdateLeavesTheDatabaseAsItWasAndAFailedCopyKeepsTheSafetyBackup)
{
    struct Case {
        const char *name;
        int type;
        int second;      // the second step's answer
        bool restoreOk;  // the restore (into the copy, or over the system database)
        int result;
        const char *status; // the second row's
        bool kept;
        const char *detail = ""; // what the box tells under "[エラー内容]"
    };
    const Case cases[] = {
        {"data set, a step fails on the copy", 1, 18, true, 0, "ﾌｧｲﾙ不足", false},
        {"data set, a step throws on the copy", 1, -1, true, 0, "失敗", false, "手順の途中で例外"},
        {"data set, the copy cannot be made", 1, 1, false, -1, "", true, "失敗一\r失敗二"},
        {"system database, a step fails and is restored", 0, 0, true, 0, "失敗", false},
        {"system database, a step throws and is restored", 0, -1, true, 0, "失敗", false, "手順の途中で例外"},
        {"system database, the restore fails", 0, 18, false, -1, "ﾌｧｲﾙ不足", true, "失敗一\r失敗二"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        auto fake = std::make_unique<FakeSafetyCopy>();
        FakeSafetyCopy *f = fake.get();
        f->restoreOk = c.restoreOk;
        TDbUpdateGate gate(*DM, std::move(fake));
        int calls = 0;
        if (c.type == 0)
            gate.SetUpdateLists(steps(c.second, &calls), {});
        else
            gate.SetUpdateLists({}, steps(c.second, &calls));
        gate.DbUpdateInit(c.type, QStringLiteral("17.0.0"));
        int result = 99;
        QObject::connect(&gate, &TDbUpdateGate::jikkouFinished, [&](int r) { result = r; });
        EXPECT_EQ(runGate(gate), 4);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(f->calls, (QList<int>{0, 1}));
        EXPECT_EQ(gate.Rows()[1].Status, QString::fromUtf8(c.status));
        EXPECT_EQ(gate.Rows()[1].Image, *c.status ? 1 : -1);
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_TRUE(m_sink.last().text.startsWith(c.type == 0 ? QStringLiteral("システムデータの更新に失敗しました。")
                                                              : QStringLiteral("会計データの更新に失敗しました。")))
            << m_sink.last().text.toStdString();
        const QString kept = gate.BackupFilePath();
        EXPECT_EQ(QFileInfo::exists(PathMap::toLocal(kept)), c.kept);
        EXPECT_EQ(gate.BackupKept(), c.kept);
        if (*c.detail) {
            EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("[エラー内容]\r") + QString::fromUtf8(c.detail)))
                << m_sink.last().text.toStdString();
        } else {
            EXPECT_FALSE(m_sink.last().text.contains(QStringLiteral("[エラー内容]"))) << m_sink.last().text.toStdString();
        }
        if (c.kept) {
            EXPECT_TRUE(m_sink.last().text.endsWith(QStringLiteral("\r") + kept)) << "the kept file is named";
            // The run's own place, kept without its mark: no clean-up takes it.
            const QString place = QFileInfo(PathMap::toLocal(kept)).dir().dirName();
            EXPECT_TRUE(place.startsWith(QStringLiteral("~wp_"))) << kept.toStdString();
            EXPECT_EQ(workLeft(), QStringList{place});
            RemoveLeftWorkPlaces(SystemDef.APPTEMP);
            EXPECT_EQ(workLeft(), QStringList{place});
            QDir(local("tmp/") + place).removeRecursively();
        }
        EXPECT_EQ(workLeft(), QStringList());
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
    f->hold = false;
    f->release();
    EXPECT_FALSE(gate.Running());
    EXPECT_TRUE(gate.CanClose());
    EXPECT_TRUE(gate.DataUpdateKekkaFlg());
}

// The real safety copy: a data set's steps run on a copy beside it (the data
// set itself only read meanwhile), which takes its place when they all
// succeeded; the system database's run in place and are undone from the
// backup when one fails. Nothing of the run is left.
TEST_F(DbUpdateGateTest, RealSafetyCopyUpdatesOnACopyOrPutsTheDataBack)
{
    struct Case {
        const char *name;
        int type;
        bool fails; // the second step
    };
    const Case cases[] = {
        {"data set, all steps", 1, false},
        {"data set, the second step fails", 1, true},
        {"system database, all steps", 0, false},
        {"system database, the second step fails", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        m_stepDataBase.clear();
        const QStringList before = versions(c.type);
        QString liveInStep;
        TDbUpdateGate gate(*DM);
        setChangingSteps(gate, c.type, [&] {
            liveInStep = textOf(c.type);
            return !c.fails;
        });
        gate.DbUpdateInit(c.type, QStringLiteral("17.0.0"));
        EXPECT_EQ(runGate(gate), c.fails ? 4 : 1);
        EXPECT_EQ(m_sink.count(), c.fails ? 1 : 0);
        // The run connected the database again; the validation wants it alone.
        DM->IBDatabaseDAT.disconnect();
        DM->IBDatabaseDEF.disconnect();
        if (c.type == 1) {
            ASSERT_EQ(m_stepDataBase.size(), 2);
            for (const QString &db : m_stepDataBase)
                EXPECT_TRUE(db.contains(QStringLiteral("/~tvacc2.fdb.~sw_"))) << "a step on the copy: " << db.toStdString();
            EXPECT_EQ(liveInStep, QStringLiteral("元の値")) << "the data set is only read until the copy takes its place";
        } else {
            EXPECT_EQ(liveInStep, QStringLiteral("元の値12")) << "in place";
        }
        EXPECT_EQ(textOf(c.type), c.fails ? QStringLiteral("元の値") : QStringLiteral("元の値12"));
        EXPECT_EQ(versions(c.type), c.fails ? before : (before + QStringList{"17.0.1", "17.0.2"}));
        EXPECT_TRUE(whole(c.type));
        EXPECT_EQ(left(local(c.type == 0 ? "def" : "dat")),
                  QStringList{c.type == 0 ? QStringLiteral("tvaccdef2.fdb") : QStringLiteral("tvacc2.fdb")});
        EXPECT_EQ(workLeft(), QStringList());
        // The next case starts from the old databases.
        ASSERT_NO_FATAL_FAILURE(prepareInstallation(m_root));
    }
}

// ------------------------------------------ two programs, one work folder

// Set in the second program: the first one's test folder, whose work folder
// both update through, and the row of the case.
const char *DuSecondRoot = "TV_SECOND_UPDATE_ROOT";
const char *DuSecondRow = "TV_SECOND_UPDATE_ROW";
const QString DuCopied = QStringLiteral("@copied");
const QString DuKeptLine = QStringLiteral("\r\r更新前のデータは次のファイルに残っています。\r");

// The real safety copy puts the updated copy in place, or a copy that does
// not take the data set's place fails and the box names the kept safety
// backup (which holds the program's own name).
const struct DuRow {
    const char *name;
    bool real;
} DuRows[] = {{"updated, each from its own safety copy", true},
              {"the copy does not take the data set's place, the safety copy is kept", false}};

// A safety copy that runs AHook before the update on the copy begins, that is
// once its safety backup is whole.
class DuHookedCopy : public IDbSafetyCopy {
public:
    DuHookedCopy(std::unique_ptr<IDbSafetyCopy> AInner, std::function<void()> AHook)
        : m_inner(std::move(AInner)), m_hook(std::move(AHook))
    {
    }
    void start(int AProcType, int ADbType, const QString &ADataBase, const QString &AFile,
               std::function<bool()> AOnCopy, std::function<void(bool, const TErrInfomation &)> ADone) override
    {
        if (AProcType == 1)
            m_hook();
        m_inner->start(AProcType, ADbType, ADataBase, AFile, std::move(AOnCopy), std::move(ADone));
    }
    void holdWith(TDataSetHold *AHold) override { m_inner->holdWith(AHold); }

private:
    std::unique_ptr<IDbSafetyCopy> m_inner;
    std::function<void()> m_hook;
};

class TwoUpdatesTest : public TSecondProgramFixture<DbUpdateGateTest> {
protected:
    const char *secondProgramVariable() const override { return DuSecondRoot; }
    struct Outcome {
        int modal = -1;
        int result = 99;
        QStringList boxes;
    };
    // Updates this program's data set, whose text row holds AOwn, through the
    // work folder of SystemDef.APPTEMP; ABeforeCopy runs once the safety
    // backup is whole.
    Outcome update(const QString &AOwn, const DuRow &ARow, const std::function<void()> &ABeforeCopy)
    {
        exec(dbFile(1), QStringLiteral("UPDATE ACCREG SET ATEXT = '%1' WHERE AGROUP = 't'").arg(AOwn));
        std::unique_ptr<IDbSafetyCopy> copy;
        if (ARow.real) {
            copy = MakeWorkerSafetyCopy(*DM);
        } else {
            auto fake = std::make_unique<FakeSafetyCopy>();
            fake->restoreOk = false;
            fake->content = AOwn.toUtf8();
            copy = std::move(fake);
        }
        TDbUpdateGate gate(*DM, std::make_unique<DuHookedCopy>(std::move(copy), ABeforeCopy));
        setChangingSteps(gate, 1);
        gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
        Outcome out;
        QObject::connect(&gate, &TDbUpdateGate::jikkouFinished, [&](int r) { out.result = r; });
        m_sink.clear();
        out.modal = runGate(gate);
        for (const auto &e : m_sink.entries())
            out.boxes << e.text;
        return out;
    }
    // The data set holds AOwn updated, or as it was when the box names the
    // kept copy, which is this program's own.
    void expectOwn(const Outcome &AOut, const QString &AOwn, const DuRow &ARow)
    {
        if (ARow.real) {
            EXPECT_EQ(AOut.modal, 1);
            EXPECT_EQ(AOut.result, 1);
            EXPECT_TRUE(AOut.boxes.isEmpty()) << AOut.boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(textOf(1), AOwn + QStringLiteral("12"));
            return;
        }
        EXPECT_EQ(AOut.modal, 4);
        EXPECT_EQ(AOut.result, -1);
        EXPECT_EQ(textOf(1), AOwn);
        ASSERT_EQ(AOut.boxes.size(), 1) << AOut.boxes.join(QLatin1Char('|')).toStdString();
        const QString box = AOut.boxes.first();
        EXPECT_TRUE(box.startsWith(QStringLiteral("会計データの更新に失敗しました。"))) << box.toStdString();
        const int at = box.indexOf(DuKeptLine);
        ASSERT_GE(at, 0) << box.toStdString();
        QFile kept(PathMap::toLocal(box.mid(at + DuKeptLine.size())));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << kept.fileName().toStdString();
        EXPECT_EQ(kept.readAll(), AOwn.toUtf8()) << kept.fileName().toStdString();
    }
    // The second program: this binary's SecondProgram case in a process of its
    // own, updating through this test's work folder; it says when its safety
    // backup is whole, then waits for a line on its input.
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
// the second taking its safety backup after the first's and before the first
// makes its copy from it: each data set is updated from its own safety copy,
// and a box names the program's own kept copy.
TEST_F(TwoUpdatesTest, EachDataSetIsUpdatedFromItsOwnCopy)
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
        EXPECT_EQ(workLeft().size(), row.real ? 0 : 2) << workLeft().join(QLatin1Char('|')).toStdString();
        QDir(local("tmp")).removeRecursively();
        QDir(m_root).mkpath(QStringLiteral("tmp"));
        DM->IBDatabaseDAT.disconnect();
        ASSERT_NO_FATAL_FAILURE(prepareInstallation(m_root));
    }
}

} // namespace
