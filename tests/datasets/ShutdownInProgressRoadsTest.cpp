// Another program that attaches while the engine shuts the old file down for
// a swap makes that shutdown fail with "shutdown in progress". Each road that
// replaces a live data set tells it as a program that came during the job, in
// its own words, never as its generic failure, and the old data set stays
// whole and online. The engine gives that answer only in a narrow moment, so
// the hold's step before the shutdown throws it.
#include "DataSentakuSeqFixture.h"
#include "RebuildRun.h"

#include "database/DataInfomation.h"
#include "database/DataSetHold.h"
#include "database/DatabaseServices.h"
#include "datasets/DataSentakuCopyPaste.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/GassanDataCtl.h"
#include "platform/fb/Error.h"
#include "platform/os/PathMap.h"

namespace {

constexpr int ShutInProgressCode = 335544506; // isc_shutinprog

// The shutdown's failure as the engine gives it.
fb::Error shutdownInProgress()
{
    return fb::Error(ShutInProgressCode, -902, QStringLiteral("database shutdown in progress"), {ShutInProgressCode});
}

const QString SiRebuildDuring = QStringLiteral("再構築中に他のプログラムがデータに接続したため、再構築したデータは"
                                               "配置しませんでした。\r元のデータはそのまま残っています。");
const QString SiCopyDuring = QStringLiteral("コピー中に他のプログラムがデータに接続したため、コピーは行いませんでした。"
                                            "\rコピー先のデータは変更されていません。");

} // namespace

class ShutdownInProgressRoadsTest : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        ensureCoreApp(); // the restore's worker reports its end through the event loop
        DataSentakuSeqTest::SetUp();
    }
    void TearDown() override
    {
        TDataSetHold::SetStepHookForTests({});
        DataSentakuSeqTest::TearDown();
    }
    // The second branch of the merged data set of row ARec, made with its
    // list rows and information files.
    QString mergedDataSet(int ARec)
    {
        const QString entry = folder(ARec);
        mergedDataSetFiles(ARec);
        listRow(1, ARec, entry, QStringLiteral("合算"), {{"VER_MAJOR", 17}, {"GASSAN", int(GassanMerged)}});
        for (int b : {1, 2})
            insert("CHILD_DATALIST", {{"REC", ARec},
                                      {"ROWNO", b},
                                      {"GROUPID", 1},
                                      {"PASNAME", branchOf(entry, b)},
                                      {"ENTTEXT", QStringLiteral("支店%1").arg(b)},
                                      {"GASSAN", int(GassanBranch)}});
        return branchOf(entry, 2);
    }
    // The paste of data set 1 onto ADest through the data-set window.
    bool paste(const QString &ADest)
    {
        open();
        focus(ADest);
        const TDataSentakuRow row = view->Row(view->FocusedRow());
        TDataSetMaintenance::TPasteJob job;
        job.SourcePath = folder(1);
        job.Source = session->FDataList[view->Row(view->rowOf(folder(1))).ParentIndex];
        job.Source.Data.DataListName = CopyDataListName(job.Source.Data.DataListName);
        session->AimJobAt(job, ADest, row, false);
        SeqListBoxes boxes; // the comparison's agreement
        return session->Maintenance()->Paste(job) == 1;
    }
};

TEST_F(ShutdownInProgressRoadsTest, EachRoadSaysTheProgramCameDuringAndKeepsTheOldDataSet)
{
    // The source of the copy and the paste, and the backup the restore reads.
    ASSERT_NO_FATAL_FAILURE(dataSet(1, "元データ"));
    ASSERT_NO_FATAL_FAILURE(backUpRow(1));
    session.reset();

    struct Case {
        const char *name;
        // Runs the road onto ADest; true when it says it is done.
        std::function<bool(const QString &ADest)> run;
        QString during;      // its words for a program that came during it
        QString generic;     // its words for a swap that failed otherwise
        bool branch = false; // onto the second branch of a merged data set
    };
    const QString pasteFailed = QStringLiteral("貼り付け先のデータを置き換えられませんでした。");
    const QString rebuildFailed = QStringLiteral("データ再構築の処理に失敗しました。");
    const QList<Case> cases = {
        {"restore",
         [this](const QString &ADest) {
             open();
             focus(ADest);
             SeqListBoxes boxes; // agreed: the backup is of another data set
             return TDataSentakuBackupRestore(*session).Restore(BackupFolder, false) == 1;
         },
         RestoreCameDuringText(), QStringLiteral("データベースの復元に失敗しました。")},
        {"paste onto a data set", [this](const QString &ADest) { return paste(ADest); }, PasteOtherProgramText(false),
         pasteFailed},
        {"paste onto a branch", [this](const QString &ADest) { return paste(ADest); }, PasteOtherProgramText(false),
         pasteFailed, true},
        {"copy of a data set's files", [](const QString &ADest) { return CopyDataSetFiles(folder(1), ADest); },
         SiCopyDuring, QStringLiteral("コピー先のデータを置き換えられませんでした。")},
        {"rebuild in place", [this](const QString &ADest) { return krRebuild(*DM, ADest, 0, {}); }, SiRebuildDuring,
         rebuildFailed},
        {"rebuild on a work copy", [this](const QString &ADest) { return krRebuild(*DM, ADest, 1, {}); },
         SiRebuildDuring, rebuildFailed},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const int rec = 2 + i;
        QString dest = folder(rec);
        if (c.branch) {
            ASSERT_NO_FATAL_FAILURE(dest = mergedDataSet(rec));
        } else {
            ASSERT_NO_FATAL_FAILURE(dataSet(rec, "先データ"));
        }
        const QString db = PathMap::toLocal(dest) + QStringLiteral("/tvacc2.fdb");
        exec(db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('si', 'old', '文字', '元')"));
        sink.clear();
        int shutdowns = 0;
        TDataSetHold::SetStepHookForTests([&](const char *AStep) {
            if (QByteArray(AStep) != "shutting")
                return;
            ++shutdowns;
            throw shutdownInProgress();
        });
        const bool done = c.run(dest);
        TDataSetHold::SetStepHookForTests({});
        session.reset();
        const QString text = texts().join(QLatin1Char('|'));
        EXPECT_EQ(shutdowns, 1);
        EXPECT_FALSE(done);
        EXPECT_TRUE(text.contains(c.during)) << text.toStdString();
        EXPECT_FALSE(text.contains(c.generic)) << text.toStdString();
        // The old data set, online: it opens, validates and keeps its row.
        EXPECT_TRUE(SeqWholeDatabase(db));
        EXPECT_EQ(rows(db, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = 'si'")), QStringList{"元"});
        EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(db)));
        EXPECT_EQ(status(dest), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(dest)), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
    }
}
