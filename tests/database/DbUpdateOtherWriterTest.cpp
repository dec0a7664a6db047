// A data update while another program writes into the data set, on the engine
// as installed and on one set for several programs at once, as SYSDBA and as
// the data set's owner: every row the
// other program committed is in the data set afterwards and no sequence value
// is handed out twice, or the update refused and said whether the other
// program was there before it or came meanwhile.
#include "DbUpdateGateFixture.h"
#include "OtherWriter.h"

#include "database/DataSetHold.h"


namespace {

// Set in the second programs: the installation folder of the update's, the
// data set of the writer's.
const char *UwRoot = "TV_UPDATE_WRITER_ROOT";
const char *UwWriter = "TV_UPDATE_WRITER_DB";

const QString UwInUse = QStringLiteral(
    "現在、他のオペレータが会計データを利用中です。\rデータベースの更新を行うには会計データの利用を停止するようにご連絡して下さい。");
// Between the failure's text and the boxes in the job's answer.
const QString UwBoxes = QStringLiteral(" @boxes ");
const QString UwDuring = QStringLiteral("更新中に他のプログラムがデータに接続したため、更新したデータは"
                                        "配置しませんでした。\r元のデータはそのまま残っています。");

} // namespace

class UpdateOtherWriterTest : public TSecondProgramFixture<DbUpdateGateTest> {
protected:
    const char *secondProgramVariable() const override
    {
        return qEnvironmentVariableIsEmpty(UwWriter) ? UwRoot : UwWriter;
    }
    bool ownInstallation() const override { return qEnvironmentVariableIsEmpty(UwRoot); }
};

// The second programs: the writer, or the update stopping at its steps (in
// the middle of the steps on the copy, and at the hold's last look before the
// swap) and answering its result and its failure text.
TEST_F(UpdateOtherWriterTest, SecondProgram)
{
    if (!qEnvironmentVariableIsEmpty(UwWriter)) {
        tvtest::RunOtherWriter(qEnvironmentVariable(UwWriter));
        return;
    }
    const QString root = qEnvironmentVariable(UwRoot);
    PathMap::setMapping(QStringLiteral("W:"), root);
    SystemDef.IBPATHDEF = QStringLiteral("W:\\def");
    SystemDef.IBPATHDAT = QStringLiteral("W:\\dat");
    SystemDef.APPTEMP = QStringLiteral("W:\\tmp");
    SystemDef.TEMP = QStringLiteral("W:\\tmp");
    TDataSetHold::SetStepHookForTests([](const char *AStep) { tvtest::OwStep(AStep); });
    TDbUpdateGate gate(*DM);
    setChangingSteps(gate, 1, [] {
        tvtest::OwStep("steps");
        return true;
    });
    gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
    const int modal = runGate(gate);
    TDataSetHold::SetStepHookForTests({});
    // The failure's text, then every box the run showed.
    QStringList boxes;
    for (const auto &e : m_sink.entries())
        boxes << e.text;
    tvtest::OwSay(QStringLiteral("@answer %1 ").arg(modal) + (modal == 1 ? QString() : gate.FailureText()) + UwBoxes
                  + boxes.join(QLatin1Char('|')));
}

// The writer attaches before the update, in the middle of its steps, at the
// hold's last look before the swap, once the old file is shut down for it,
// once the updated copy is in place (before the update connects it again) or
// once the job is over.
TEST_F(UpdateOtherWriterTest, EveryCommittedRowStaysOrTheUpdateSaysWhy)
{
    const tvtest::TClassicEngineRoot classicEngine;
    const QString &classic = classicEngine.root();
    ASSERT_FALSE(classic.isEmpty());
    const QList<tvtest::TWriterCase> cases =
        tvtest::WriterCases("steps", true) + QList<tvtest::TWriterCase>{{"installed, once placed", false, "placed"},
                                                                        {"classic, once placed", true, "placed"}};
    for (int i = 0; i < cases.size(); ++i) {
        const tvtest::TWriterCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString root = QDir(m_root).filePath(QStringLiteral("case%1").arg(i));
        ASSERT_NO_FATAL_FAILURE(prepareInstallation(root));
        const QString db = root + QStringLiteral("/dat/tvacc2.fdb");

        tvtest::TWriterRun run;
        ASSERT_NO_FATAL_FAILURE(tvtest::RunWriterCase(c, classic,
                                                      {.test = QStringLiteral("UpdateOtherWriterTest.SecondProgram"),
                                                       .job = "update",
                                                       .writerVariable = QString::fromLatin1(UwWriter),
                                                       .db = db,
                                                       .jobEnv = {{QString::fromLatin1(UwRoot), root}}},
                                                      &run));
        const bool done = run.done;
        const QString text = run.text.section(UwBoxes, 0, 0);
        const QString boxes = run.text.section(UwBoxes, 1);
        EXPECT_EQ(EngineValidate(TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}, db),
                  TValidateVerdict::Sound);
        EXPECT_EQ(rows(db, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = 't'")).value(0),
                  done ? QStringLiteral("元の値12") : QStringLiteral("元の値"));
        EXPECT_EQ(left(root + QStringLiteral("/tmp")), QStringList());
        EXPECT_EQ(left(root + QStringLiteral("/dat")), QStringList{QStringLiteral("tvacc2.fdb")});
        if (c.visit == tvtest::TWriterVisit::HeldAtStart) {
            // It had the data set when the update began: refused then.
            EXPECT_FALSE(done);
            EXPECT_TRUE(text.contains(UwInUse)) << text.toStdString();
        } else if (c.visit == tvtest::TWriterVisit::Once) {
            // Held from the start: one let in meanwhile keeps the updated file
            // out; the engine as installed keeps it out until the update is over.
            EXPECT_TRUE(c.classic ? text.contains(UwDuring) : done || text.contains(UwDuring)) << text.toStdString();
            EXPECT_TRUE(boxes.isEmpty() || !done) << boxes.toStdString();
        } else if (!*c.attachAt) {
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(done);
            EXPECT_TRUE(text.contains(UwInUse)) << text.toStdString();
        } else if (QLatin1String(c.attachAt) == QLatin1String("after")) {
            // Nobody came: the job's own attachments alone keep nothing out.
            EXPECT_TRUE(done) << text.toStdString();
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        } else if (QLatin1String(c.attachAt) == QLatin1String("placed")) {
            // Nobody came before the swap: the update is in place and
            // connected again, the engine as installed keeping the other
            // program out until then, and no box says otherwise.
            EXPECT_TRUE(done) << text.toStdString();
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.toStdString();
        } else if (QLatin1String(c.attachAt) == QLatin1String("shut")) {
            // Shut down to everyone, its owner too: kept out until the
            // updated file is in place, which it then writes into.
            EXPECT_FALSE(run.attached);
            EXPECT_TRUE(done) << text.toStdString();
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        } else if (c.classic) {
            // The other program was let in: its attachment keeps the copy out.
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(done);
            EXPECT_TRUE(text.contains(UwDuring)) << text.toStdString();
        } else {
            // The embedded engine keeps the file to the update's program while
            // it holds it; one that comes as the hold goes keeps the copy out.
            EXPECT_TRUE(done || text.contains(UwDuring)) << text.toStdString();
        }
    }
}
