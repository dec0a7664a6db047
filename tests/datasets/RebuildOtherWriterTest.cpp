// A rebuild (in place, on a work copy) while another program writes into the
// data set every 50 ms, on the engine as installed and on one set for several
// programs at once, as SYSDBA and as the data set's owner: every row
// the other program committed is in the data set afterwards and no sequence
// value is handed out twice, or the rebuild refused and said whether the other
// program was there before it or came meanwhile.
#include "BooksChecks.h"
#include "DataSentakuSeqFixture.h"
#include "OtherWriter.h"
#include "RebuildRun.h"

#include "database/DataSetHold.h"
#include "datasets/DataSyosaiInfo.h"
#include "platform/os/PathMap.h"

namespace {

// Set in the second programs: the first program's folder, the rebuild's data
// set number and form (0 in place, 1 on a work copy), the writer's data set.
const char *RwRoot = "TV_REBUILD_WRITER_ROOT";
const char *RwRec = "TV_REBUILD_WRITER_REC";
const char *RwForm = "TV_REBUILD_WRITER_FORM";
const char *RwWriter = "TV_REBUILD_WRITER_DB";

const QString RwInUse = QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間は"
                                       "データの再構築は行えません。");
const QString RwDuring = QStringLiteral("再構築中に他のプログラムがデータに接続したため、再構築したデータは"
                                        "配置しませんでした。\r元のデータはそのまま残っています。");

} // namespace

class RebuildOtherWriterTest : public TSecondProgramFixture<DataSentakuSeqTest> {
protected:
    const char *secondProgramVariable() const override
    {
        return qEnvironmentVariableIsEmpty(RwWriter) ? RwRoot : RwWriter;
    }
    void SetUp() override
    {
        ensureCoreApp();
        TSecondProgramFixture<DataSentakuSeqTest>::SetUp();
    }
    // The writer cases on the rebuild of form AForm; AWhole: every one, else
    // those of the swap (SwapWriterCases).
    void runCases(int AForm, bool AWhole);
};

// The second programs: the writer, or the rebuild stopping after its backup
// and at the hold's last look before the swap, answering its result and texts.
TEST_F(RebuildOtherWriterTest, SecondProgram)
{
    if (!qEnvironmentVariableIsEmpty(RwWriter)) {
        tvtest::RunOtherWriter(qEnvironmentVariable(RwWriter));
        return;
    }
    PathMap::setMapping(QStringLiteral("W:"), qEnvironmentVariable(RwRoot));
    SystemDef.APPDATA = QStringLiteral("W:\\");
    SystemDef.APPTEMP = QStringLiteral("W:\\temp");
    const QString folder =
        QStringLiteral("W:\\DATA\\%1").arg(qEnvironmentVariableIntValue(RwRec), 4, 10, QLatin1Char('0'));
    TDataSetHold::SetStepHookForTests([](const char *AStep) { tvtest::OwStep(AStep); });
    const bool ok = krRebuild(*DM, folder, qEnvironmentVariableIntValue(RwForm), [] { tvtest::OwStep("backed-up"); });
    TDataSetHold::SetStepHookForTests({});
    tvtest::OwSay(QStringLiteral("@answer %1 ").arg(int(ok)) + texts().join(QLatin1Char('|')));
}

// The writer attaches before the rebuild, after its backup, at the hold's
// last look before the swap, once the old file is shut down for it, or once
// the job is over.
void RebuildOtherWriterTest::runCases(int AForm, bool AWhole)
{
    const tvtest::TClassicEngineRoot classicEngine;
    const QString &classic = classicEngine.root();
    ASSERT_FALSE(classic.isEmpty());
    const QList<tvtest::TWriterCase> cases =
        AWhole ? tvtest::WriterCases("backed-up", true) : tvtest::SwapWriterCases("backed-up");
    for (int i = 0; i < cases.size(); ++i) {
        const tvtest::TWriterCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const int rec = 3 + i;
        ASSERT_NO_FATAL_FAILURE(dataSet(rec, "鈴木工業"));
        const QString db = PathMap::toLocal(folder(rec)) + QStringLiteral("/tvacc2.fdb");

        tvtest::TWriterRun run;
        ASSERT_NO_FATAL_FAILURE(
            tvtest::RunWriterCase(c, classic,
                                  {.test = QStringLiteral("RebuildOtherWriterTest.SecondProgram"),
                                   .job = "rebuild",
                                   .writerVariable = QString::fromLatin1(RwWriter),
                                   .db = db,
                                   .jobEnv = {{QString::fromLatin1(RwRoot), m_root},
                                              {QString::fromLatin1(RwRec), QString::number(rec)},
                                              {QString::fromLatin1(RwForm), QString::number(AForm)}}},
                                  &run));
        const bool rebuilt = run.done;
        const QString &text = run.text;
        EXPECT_TRUE(tvtest::WholeDatabase(db));
        EXPECT_EQ(status(folder(rec)), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(folder(rec))), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("temp"))), QStringList());
        if (c.visit == tvtest::TWriterVisit::HeldAtStart) {
            // It had the data set when the rebuild began: refused then.
            EXPECT_FALSE(rebuilt);
            EXPECT_EQ(text, RwInUse);
        } else if (c.visit == tvtest::TWriterVisit::Once) {
            // Held from the start: one let in meanwhile keeps the rebuilt file
            // out; the engine as installed keeps it out until the rebuild is over.
            EXPECT_TRUE(c.classic ? text == RwDuring : text == KrRebuilt || text == RwDuring) << text.toStdString();
        } else if (!*c.attachAt) {
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(rebuilt);
            EXPECT_EQ(text, RwInUse);
        } else if (QLatin1String(c.attachAt) == QLatin1String("after")) {
            // Nobody came: the job's own attachments alone keep nothing out.
            EXPECT_TRUE(rebuilt) << text.toStdString();
            EXPECT_TRUE(text == KrRebuilt) << text.toStdString();
        } else if (QLatin1String(c.attachAt) == QLatin1String("shut")) {
            // Shut down to everyone, its owner too: kept out until the
            // rebuilt file is in place, which it then writes into.
            EXPECT_FALSE(run.attached);
            EXPECT_TRUE(rebuilt) << text.toStdString();
            EXPECT_TRUE(text == KrRebuilt) << text.toStdString();
        } else if (c.classic) {
            // The other program was let in: its attachment keeps the rebuilt file out.
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(rebuilt);
            EXPECT_EQ(text, RwDuring);
        } else {
            // The embedded engine keeps the file to the rebuild's program while
            // it holds it; one that comes as the hold goes keeps the copy out.
            EXPECT_TRUE(text == KrRebuilt || text == RwDuring) << text.toStdString();
        }
    }
}

TEST_F(RebuildOtherWriterTest, EveryCommittedRowStaysOrTheRebuildSaysWhy)
{
    runCases(0, true);
}

TEST_F(RebuildOtherWriterTest, OnAWorkCopyEveryCommittedRowStaysOrTheRebuildSaysWhy)
{
    runCases(1, false);
}
