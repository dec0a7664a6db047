// A paste onto a data set, and onto a branch of a merged data set, while
// another program writes into that data set every 50 ms, on the engine as installed and on one set for several programs
// at once, as SYSDBA and as the data set's owner: every row the other program
// committed is in the destination
// afterwards and no sequence value is handed out twice, or the paste refused
// and said whether the other program was there before it or came meanwhile.
#include "BooksChecks.h"
#include "DataSentakuSeqFixture.h"
#include "OtherWriter.h"

#include "database/DataSetHold.h"
#include "database/LiveCopy.h"
#include "datasets/DataSentakuCopyPaste.h"
#include "datasets/GassanDataCtl.h"
#include "foundation/FileReplace.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/PathMap.h"

namespace {

// Set in the second programs: the first program's folder, the number of the
// destination there and whether the paste goes onto its second branch, the
// writer's data set.
const char *PwRoot = "TV_PASTE_WRITER_ROOT";
const char *PwRec = "TV_PASTE_WRITER_REC";
const char *PwBranch = "TV_PASTE_WRITER_BRANCH";
const char *PwWriter = "TV_PASTE_WRITER_DB";
// ... or the writer of large transactions into the paste's source, and the
// number of that source in the first program's folder.
const char *PwBulk = "TV_PASTE_BULK_DB";
const char *PwSource = "TV_PASTE_WRITER_SOURCE";

const QString PwBefore = QStringLiteral("貼り付けの前から他のプログラムがデータに接続していたため、貼り付けは"
                                        "行いませんでした。\r貼り付け先のデータは変更されていません。");
const QString PwDuring = QStringLiteral("貼り付け中に他のプログラムがデータに接続したため、貼り付けは"
                                        "行いませんでした。\r貼り付け先のデータは変更されていません。");

} // namespace

class PasteOtherWriterTest : public TSecondProgramFixture<DataSentakuSeqTest> {
protected:
    const char *secondProgramVariable() const override
    {
        if (!qEnvironmentVariableIsEmpty(PwBulk))
            return PwBulk;
        return qEnvironmentVariableIsEmpty(PwWriter) ? PwRoot : PwWriter;
    }
    void SetUp() override
    {
        ensureCoreApp();
        TSecondProgramFixture<DataSentakuSeqTest>::SetUp();
    }
    // The writer cases on the paste onto a data set or onto a branch; AWhole:
    // every one, else those of the swap (SwapWriterCases).
    void runCases(bool ABranch, bool AWhole);
};

// The second programs: the writer, or the paste of this program's own data set
// 1 onto the first program's data set or a branch of it, stopping once its
// copy is made and at the steps of the hold's swap, answering its result and
// texts.
TEST_F(PasteOtherWriterTest, SecondProgram)
{
    if (!qEnvironmentVariableIsEmpty(PwWriter)) {
        tvtest::RunOtherWriter(qEnvironmentVariable(PwWriter));
        return;
    }
    if (!qEnvironmentVariableIsEmpty(PwBulk)) {
        tvtest::RunBulkWriter(qEnvironmentVariable(PwBulk));
        return;
    }
    // The source: this program's own data set, or one of the first program
    // that a writer writes into.
    const bool ownSource = qEnvironmentVariableIsEmpty(PwSource);
    if (ownSource) {
        ASSERT_NO_FATAL_FAILURE(dataSet(1, "元データ"));
        // The pasted file is written by a writer of any user once in place.
        tvtest::OpenToWriters(PathMap::toLocal(folder(1)) + QStringLiteral("/tvacc2.fdb"));
    }
    PathMap::setMapping(QStringLiteral("W:"), qEnvironmentVariable(PwRoot));
    // Both programs are of one installation: its data folders are theirs.
    SetDeletableRoots({QStringLiteral("X:\\"), QStringLiteral("W:\\")});
    const int rec = qEnvironmentVariableIntValue(PwRec);
    const QString entry = QStringLiteral("W:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0'));
    QString dest = entry;
    if (qEnvironmentVariableIntValue(PwBranch) == 1) {
        listRow(1, rec, entry, QStringLiteral("合算"), {{"VER_MAJOR", 17}, {"GASSAN", int(GassanMerged)}});
        for (int b : {1, 2})
            insert("CHILD_DATALIST", {{"REC", rec},
                                      {"ROWNO", b},
                                      {"GROUPID", 1},
                                      {"PASNAME", branchOf(entry, b)},
                                      {"ENTTEXT", QStringLiteral("支店%1").arg(b)},
                                      {"GASSAN", int(GassanBranch)}});
        dest = branchOf(entry, 2);
    } else {
        listRow(1, rec, dest, QStringLiteral("先データ"), {{"VER_MAJOR", 17}});
    }
    const QString source = ownSource ? folder(1)
                                     : QStringLiteral("W:\\DATA\\%1").arg(qEnvironmentVariableIntValue(PwSource), 4, 10,
                                                                           QLatin1Char('0'));
    if (!ownSource)
        listRow(1, qEnvironmentVariableIntValue(PwSource), source, QStringLiteral("元データ"), {{"VER_MAJOR", 17}});
    open();
    focus(dest);
    const TDataSentakuRow row = view->Row(view->FocusedRow());
    auto m = session->Maintenance();
    SeqListBoxes boxes; // the comparison's agreement
    if (ownSource) {
        m->setTreeCopyProc([](const QString &AFrom, const QString &ATo) {
            const bool copied = CopyFolderTree(AFrom, ATo, {}, true);
            tvtest::OwStep("copied");
            return copied;
        });
        // A branch takes the database alone.
        m->setFileCopyProc([](const QString &AFrom, const QString &ATo) {
            const bool copied = CopyFileReplacing(AFrom, ATo) == 0;
            tvtest::OwStep("copied");
            return copied;
        });
    } else {
        // The writer commits a batch while the source is read.
        SetLiveCopyStepHookForTests([](const char *) { tvtest::OwStep("copying"); });
    }
    TDataSetMaintenance::TPasteJob paste;
    paste.SourcePath = source;
    paste.Source = session->FDataList[view->Row(view->rowOf(source)).ParentIndex];
    paste.Source.Data.DataListName = CopyDataListName(paste.Source.Data.DataListName);
    session->AimJobAt(paste, dest, row, false);
    TDataSetHold::SetStepHookForTests([](const char *AStep) { tvtest::OwStep(AStep); });
    const int result = m->Paste(paste);
    TDataSetHold::SetStepHookForTests({});
    SetLiveCopyStepHookForTests({});
    tvtest::OwSay(QStringLiteral("@answer %1 ").arg(int(result == 1)) + texts().join(QLatin1Char('|')));
}

// The writer attaches to the destination before the paste, once its copy is
// made, at the hold's last look before the swap, once the old file is shut
// down for it, or once the paste is over.
void PasteOtherWriterTest::runCases(bool ABranch, bool AWhole)
{
    const tvtest::TClassicEngineRoot classicEngine;
    const QString &classic = classicEngine.root();
    ASSERT_FALSE(classic.isEmpty());
    // One who writes and goes during the paste; on the paste onto a data set
    // also one let in inside the hold's last look.
    QList<tvtest::TWriterCase> cases = AWhole ? tvtest::WriterCases("copied", true, tvtest::TWriterVisit::Once)
                                              : tvtest::SwapWriterCases("copied", tvtest::TWriterVisit::Once);
    if (AWhole && !tvtest::WriterEveryCase())
        cases += {"classic, at the last look", true, "looking"};
    for (int i = 0; i < cases.size(); ++i) {
        const tvtest::TWriterCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const int rec = 2 + i;
        if (ABranch) {
            ASSERT_NO_FATAL_FAILURE(mergedDataSetFiles(rec));
        } else {
            ASSERT_NO_FATAL_FAILURE(dataSet(rec, "先データ"));
        }
        const QString dest = ABranch ? branchOf(folder(rec), 2) : folder(rec);
        const QString db = PathMap::toLocal(dest) + QStringLiteral("/tvacc2.fdb");

        tvtest::TWriterRun run;
        ASSERT_NO_FATAL_FAILURE(
            tvtest::RunWriterCase(c, classic,
                                  {.test = QStringLiteral("PasteOtherWriterTest.SecondProgram"),
                                   .job = "paste",
                                   .writerVariable = QString::fromLatin1(PwWriter),
                                   .db = db,
                                   .jobEnv = {{QString::fromLatin1(PwRoot), m_root},
                                              {QString::fromLatin1(PwRec), QString::number(rec)},
                                              {QString::fromLatin1(PwBranch), QString::number(int(ABranch))}}},
                                  &run));
        const bool pasted = run.done;
        const QString &text = run.text;
        EXPECT_TRUE(tvtest::WholeDatabase(db));
        EXPECT_EQ(status(dest), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(dest)), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        if (c.visit == tvtest::TWriterVisit::HeldAtStart) {
            // It had the destination when the paste began: refused then.
            EXPECT_FALSE(pasted);
            EXPECT_TRUE(text.contains(PwBefore)) << text.toStdString();
        } else if (c.visit == tvtest::TWriterVisit::Once) {
            // It came, wrote and went before the swap: the swap sees the write.
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(pasted);
            EXPECT_TRUE(text.contains(PwDuring)) << text.toStdString();
        } else if (!*c.attachAt) {
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(pasted);
            EXPECT_TRUE(text.contains(PwBefore)) << text.toStdString();
        } else if (QLatin1String(c.attachAt) == QLatin1String("after")) {
            // Nobody came: the job's own attachments alone keep nothing out.
            EXPECT_TRUE(pasted) << text.toStdString();
        } else if (QLatin1String(c.attachAt) == QLatin1String("shut")) {
            // Shut down to everyone, its owner too: kept out until the
            // pasted data set is in place, which it then writes into.
            EXPECT_FALSE(run.attached);
            EXPECT_TRUE(pasted) << text.toStdString();
        } else if (c.classic) {
            // The other program was let in: its attachment keeps the copy out.
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(pasted);
            EXPECT_TRUE(text.contains(PwDuring)) << text.toStdString();
        } else {
            // The embedded engine keeps the file to the paste's program while
            // it holds it; one that comes as the hold goes keeps the copy out.
            EXPECT_TRUE(pasted || text.contains(PwDuring)) << text.toStdString();
        }
    }
}

TEST_F(PasteOtherWriterTest, EveryCommittedRowStaysOrThePasteSaysWhy)
{
    runCases(false, true);
}

TEST_F(PasteOtherWriterTest, OntoABranchEveryCommittedRowStaysOrThePasteSaysWhy)
{
    runCases(true, false);
}

// A paste whose source another program writes in large transactions
// meanwhile: on an engine set for several programs the pasted data set holds
// one moment of the source, every batch committed before the paste began
// among it; on the engine as installed the writer keeps the source to itself
// and the paste refuses with the destination as it was.
TEST_F(PasteOtherWriterTest, ASourceAnotherProgramWritesIsPastedAsOneMomentOfItOrRefused)
{
    const tvtest::TClassicEngineRoot classicEngine;
    ASSERT_FALSE(classicEngine.root().isEmpty());
    const struct {
        const char *what;
        bool classic;
    } cases[] = {
        {"set for several programs", true},
        {"as installed", false},
    };
    int rec = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int src = rec++, dest = rec++;
        ASSERT_NO_FATAL_FAILURE(dataSet(src, "元データ"));
        ASSERT_NO_FATAL_FAILURE(dataSet(dest, "先データ"));
        const QString srcDb = PathMap::toLocal(folder(src)) + QStringLiteral("/tvacc2.fdb");
        const QString destDb = PathMap::toLocal(folder(dest)) + QStringLiteral("/tvacc2.fdb");
        const QString root = c.classic ? classicEngine.root() : QString();

        tvtest::TBulkWriter writer;
        ASSERT_NO_FATAL_FAILURE(
            writer.start(QStringLiteral("PasteOtherWriterTest.SecondProgram"), QString::fromLatin1(PwBulk), srcDb, root));
        ASSERT_NO_FATAL_FAILURE(writer.go());
        const int before = writer.last();
        QProcess job;
        job.setProcessChannelMode(QProcess::SeparateChannels);
        auto env = tvtest::EngineEnv(root);
        env.append({{QString::fromLatin1(PwRoot), m_root},
                    {QString::fromLatin1(PwRec), QString::number(dest)},
                    {QString::fromLatin1(PwSource), QString::number(src)}});
        StartSecondProgram(job, QStringLiteral("PasteOtherWriterTest.SecondProgram"), env);
        bool during = false;
        const QString answer = tvtest::RunJobProgram(job, [&](const QString &AStep) {
            if (AStep == QLatin1String("copying")) {
                writer.next();
                during = true;
            }
        });
        writer.stop();
        EXPECT_EQ(status(folder(dest)), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(folder(dest))), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        QStringList lines;
        EXPECT_TRUE(tvtest::WholeCopyOfAWrittenDatabase(destDb, &lines)) << lines.join(QLatin1Char('\n')).toStdString();
        if (c.classic) {
            EXPECT_TRUE(answer.startsWith(QLatin1String("1 "))) << answer.toStdString();
            EXPECT_TRUE(during);
            tvtest::ExpectOneMomentOfTheBatches(destDb, before);
        } else {
            EXPECT_TRUE(answer.startsWith(QLatin1String("0 "))) << answer.toStdString();
            EXPECT_TRUE(answer.contains(QStringLiteral("データのコピーに失敗しました。\r貼り付け先のデータは変更されていません。")))
                << answer.toStdString();
            EXPECT_EQ(rows(destDb, QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='bulk'")),
                      QStringList{QStringLiteral("0")});
        }
    }
}
