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
#include "platform/fb/Error.h"
#include "platform/os/PathMap.h"

namespace {

constexpr int ShutInProgressCode = 335544506; // isc_shutinprog

// The shutdown's failure as the engine gives it.
fb::Error shutdownInProgress()
{
    return fb::Error(ShutInProgressCode, -902, QStringLiteral("database shutdown in progress"),
                     {ShutInProgressCode});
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
    static QString dbOf(int ARec) { return PathMap::toLocal(folder(ARec)) + QStringLiteral("/tvacc2.fdb"); }
};

TEST_F(ShutdownInProgressRoadsTest, EachRoadSaysTheProgramCameDuringAndKeepsTheOldDataSet)
{
    // The source of the copy and the paste, and the backup the restore reads.
    ASSERT_NO_FATAL_FAILURE(dataSet(1, "元データ"));
    ASSERT_NO_FATAL_FAILURE(backUpRow(1));
    session.reset();

    struct Case {
        const char *name;
        // Runs the road onto the data set ARec; true when it says it is done.
        std::function<bool(int ARec)> run;
        QString during;  // its words for a program that came during it
        QString generic; // its words for a swap that failed otherwise
    };
    const QList<Case> cases = {
        {"restore",
         [this](int ARec) {
             open();
             focus(folder(ARec));
             SeqListBoxes boxes; // agreed: the backup is of another data set
             return TDataSentakuBackupRestore(*session).Restore(BackupFolder, false) == 1;
         },
         RestoreCameDuringText(), QStringLiteral("データベースの復元に失敗しました。")},
        {"paste onto a data set",
         [this](int ARec) {
             open();
             focus(folder(ARec));
             const TDataSentakuRow row = view->Row(view->FocusedRow());
             TDataSetMaintenance::TPasteJob paste;
             paste.SourcePath = folder(1);
             paste.Source = session->FDataList[view->Row(view->rowOf(folder(1))).ParentIndex];
             paste.Source.Data.DataListName = CopyDataListName(paste.Source.Data.DataListName);
             session->AimJobAt(paste, folder(ARec), row, false);
             SeqListBoxes boxes; // the comparison's agreement
             return session->Maintenance()->Paste(paste) == 1;
         },
         PasteOtherProgramText(false), QStringLiteral("貼り付け先のデータを置き換えられませんでした。")},
        {"copy of a data set's files",
         [](int ARec) { return CopyDataSetFiles(folder(1), folder(ARec)); }, SiCopyDuring,
         QStringLiteral("コピー先のデータを置き換えられませんでした。")},
        {"rebuild in place", [this](int ARec) { return krRebuild(*DM, folder(ARec), 0, {}); }, SiRebuildDuring,
         QStringLiteral("データ再構築の処理に失敗しました。")},
        {"rebuild on a work copy", [this](int ARec) { return krRebuild(*DM, folder(ARec), 1, {}); },
         SiRebuildDuring, QStringLiteral("データ再構築の処理に失敗しました。")},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const int rec = 2 + i;
        ASSERT_NO_FATAL_FAILURE(dataSet(rec, "先データ"));
        const QString db = dbOf(rec);
        exec(db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('si', 'old', '文字', '元')"));
        sink.clear();
        int shutdowns = 0;
        TDataSetHold::SetStepHookForTests([&](const char *AStep) {
            if (QByteArray(AStep) != "shutting")
                return;
            ++shutdowns;
            throw shutdownInProgress();
        });
        const bool done = c.run(rec);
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
        EXPECT_EQ(status(folder(rec)), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(folder(rec))), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
    }
}
