// The data-version update form over the gate: its look per database type,
// consent, a run with its rows, and no way out while an update runs.
#include "DialogTestFixture.h"
#include "database/FakeSafetyCopy.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/xControls.h"
#include "dialogs/DbUpdateBox.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// The tests give the form's gate a list of steps, call DbUpdateInit() with a type and a version,
// and then work the form. The steps touch no data: they count their calls in m_calls and return a
// fixed answer, which lets a test tell a form that merely lists steps from one that runs them. A
// FakeSafetyCopy stands in for the backup and can hold a run open.
class DbUpdateBoxTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        // The copy lies in the folder that IBPATHDAT names below, so the two have to change
        // together.
        copyDb("tvacc2", "dat");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("tmp")));
        SystemDef.APPTEMP = QStringLiteral("X:\\tmp");
        SystemDef.IBPATHDAT = QStringLiteral("X:\\dat");
    }
    // Steps to 17.0.1 and 17.0.2; the second answers ASecond.
    TArrayDbUpdateListRec steps(int ASecond)
    {
        // The steps capture this and write to m_calls, so they may run only while the fixture
        // lives. The first answers 1, which counts as done. For the second, 1 is done, 0 is a
        // failure and 18 means files are missing, as the run test's table shows.
        TArrayDbUpdateListRec list;
        list << TDbUpdateListRec{17, 0, 1, [this] { ++m_calls; return 1; }, 1, QStringLiteral("勘定科目の追加"),
                                 QStringLiteral("勘定科目を追加します。")}
             << TDbUpdateListRec{17, 0, 2, [this, ASecond] { ++m_calls; return ASecond; }, 0,
                                 QStringLiteral("帳票の更新"), QStringLiteral("帳票の設定を更新します。")};
        return list;
    }
    // Sends the press and the release, so the form has seen the whole key stroke when this
    // returns.
    static void keyUp(QWidget *w, Qt::Key k)
    {
        QTest::keyPress(w, k);
        QTest::keyRelease(w, k);
    }
    // Shared by both steps, so a full run adds two.
    int m_calls = 0;
};

TEST_F(DbUpdateBoxTest, LookFollowsTheDatabaseTypeAndConsentEnablesOk)
{
    TDbUpdateBox box(*DM, std::make_unique<FakeSafetyCopy>());
    // The first list belongs to type 0, the system database, and the second to type 1, the data
    // set. The lists go in before DbUpdateInit(), which fills the view from them: at 17.0.0 both
    // steps are still ahead, so two rows appear.
    box.Gate().SetUpdateLists({}, steps(1));
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    shot(&box, "dbupdate_dataset");

    EXPECT_EQ(box.windowTitle(), QStringLiteral("データベースの更新"));
    EXPECT_EQ(box.lblTitle1()->text(), QStringLiteral("会計データの更新を行います。"));
    EXPECT_EQ(box.lblTitle2()->text(), QStringLiteral("バックアップを取得せずに、この処理を行うと元に戻すことが出来ません。"));
    EXPECT_EQ(box.lblTitle3()->text(), QStringLiteral("必ずバックアップを取得後に実行することを強く推奨します。"));
    EXPECT_TRUE(box.cboxAgree()->isVisible());
    EXPECT_TRUE(box.btnCancel()->isVisible());
    // Stops the test on a wrong count, because topLevelItem(1) gives null when there is no second
    // row.
    ASSERT_EQ(box.ListView1()->topLevelItemCount(), 2);
    EXPECT_EQ(box.ListView1()->headerItem()->text(1), QStringLiteral("説明"));
    EXPECT_EQ(box.ListView1()->topLevelItem(1)->text(0), QStringLiteral("17.0.2"));
    EXPECT_EQ(box.ListView1()->topLevelItem(1)->text(1), QStringLiteral("帳票の更新"));
    EXPECT_EQ(box.RichEdit1()->toPlainText(), QStringLiteral("勘定科目を追加します。")) << "the first row is selected";
    box.ListView1()->setCurrentItem(box.ListView1()->topLevelItem(1));
    EXPECT_EQ(box.RichEdit1()->toPlainText(), QStringLiteral("帳票の設定を更新します。"));

    // OK only with consent; F12 presses nothing while it is off.
    EXPECT_FALSE(box.btnOk()->isEnabled());
    keyUp(&box, Qt::Key_F12);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(m_calls, 0);
    QTest::mouseClick(box.cboxAgree(), Qt::LeftButton, {}, QPoint(8, box.cboxAgree()->height() / 2));
    EXPECT_TRUE(box.btnOk()->isEnabled());

    // The system database: no consent, no cancel, no warnings.
    box.DbUpdateInit(0, QStringLiteral("17.0.0"));
    EXPECT_EQ(box.lblTitle1()->text(), QStringLiteral("システムデータの更新を行います。"));
    EXPECT_TRUE(box.lblTitle2()->text().isEmpty());
    EXPECT_FALSE(box.cboxAgree()->isVisible());
    EXPECT_FALSE(box.btnCancel()->isVisible());
    EXPECT_TRUE(box.btnOk()->isEnabled());
    // The same box is set up again for type 0, whose list was left empty, so the two rows of
    // before must be gone.
    EXPECT_EQ(box.ListView1()->topLevelItemCount(), 0);
    EXPECT_EQ(box.DataConnectFlg(), 1);
    shot(&box, "dbupdate_system");
}

TEST_F(DbUpdateBoxTest, RunShowsEachStepAndClosesWithItsResult)
{
    struct Case {
        const char *name;
        int second;
        int modal;
        const char *status;
        int boxes;
    };
    // A second answer of 1 closes the form with 1 and no message. With 0 or 18 it closes with 4
    // after one message, and the row's status text tells the two apart.
    const Case cases[] = {
        {"all steps done", 1, 1, "完了", 0},
        {"a step fails and is restored", 0, 4, "失敗", 1},
        {"files missing", 18, 4, "ﾌｧｲﾙ不足", 1},
    };
    for (const Case &c : cases) {
        // The sink and the counter outlive a round, so they are cleared for each case.
        m_sink.clear();
        m_calls = 0;
        auto fake = std::make_unique<FakeSafetyCopy>();
        // The fake moves into the box on the next line, so its address is taken first. It is used
        // here only while the box lives.
        FakeSafetyCopy *f = fake.get();
        TDbUpdateBox box(*DM, std::move(fake));
        box.Gate().SetUpdateLists({}, steps(c.second));
        box.DbUpdateInit(1, QStringLiteral("17.0.0"));
        box.show();
        // The spy must exist before the key is sent, since the whole run ends and finished() fires
        // inside keyUp().
        QSignalSpy done(&box, &QDialog::finished);
        QTest::mouseClick(box.cboxAgree(), Qt::LeftButton, {}, QPoint(8, box.cboxAgree()->height() / 2));
        keyUp(&box, Qt::Key_F12);
        ASSERT_EQ(done.size(), 1) << c.name;
        EXPECT_EQ(done.first().first().toInt(), c.modal) << c.name;
        EXPECT_FALSE(box.isVisible()) << c.name;
        // The second step was called in every case, so its status comes from its answer and not
        // from being skipped.
        EXPECT_EQ(m_calls, 2) << c.name;
        EXPECT_EQ(box.ListView1()->topLevelItem(0)->text(2), QStringLiteral("完了")) << c.name;
        EXPECT_FALSE(box.ListView1()->topLevelItem(0)->icon(0).isNull()) << c.name;
        EXPECT_EQ(box.ListView1()->topLevelItem(1)->text(2), QString::fromUtf8(c.status)) << c.name;
        // The bar counts the steps that succeeded: 2 when both did, 1 when the second one failed.
        EXPECT_EQ(box.ProgressBar1()->value(), c.modal == 1 ? 2 : 1) << c.name;
        EXPECT_EQ(box.DataUpdateKekkaFlg(), c.modal == 1) << c.name;
        EXPECT_EQ(f->calls, (QList<int>{0, 1})) << c.name << ": the backup, then the update on a copy of it";
        ASSERT_EQ(m_sink.count(), c.boxes) << c.name;
        if (c.boxes) {
            EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("会計データの更新に失敗しました。"))) << c.name;
        }
        EXPECT_FALSE(box.xAnimeProgressDialog1()->Showing()) << c.name;
    }
}

TEST_F(DbUpdateBoxTest, NoWayOutWhileAnUpdateRuns)
{
    auto fake = std::make_unique<FakeSafetyCopy>();
    FakeSafetyCopy *f = fake.get();
    // Holding the fake leaves the run waiting in its first call, the backup, so the checks below
    // meet a form that is still busy.
    f->hold = true;
    TDbUpdateBox box(*DM, std::move(fake));
    box.Gate().SetUpdateLists({}, steps(1));
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    box.show();
    QSignalSpy done(&box, &QDialog::finished);
    QTest::mouseClick(box.cboxAgree(), Qt::LeftButton, {}, QPoint(8, box.cboxAgree()->height() / 2));
    QTest::mouseClick(box.btnOk(), Qt::LeftButton);
    ASSERT_TRUE(box.Gate().Running());
    EXPECT_TRUE(box.xAnimeProgressDialog1()->Showing()) << "the safety backup runs under the progress window";
    EXPECT_EQ(box.xAnimeProgressDialog1()->Caption(), QStringLiteral("データ更新の準備中"));

    // Four attempts in a row: Escape, Cancel, closing the window and OK again. None may end the
    // dialog or start another run.
    keyUp(&box, Qt::Key_Escape);
    QTest::mouseClick(box.btnCancel(), Qt::LeftButton);
    box.close();
    QTest::mouseClick(box.btnOk(), Qt::LeftButton);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(done.size(), 0);
    EXPECT_EQ(f->calls.size(), 1) << "a second press starts nothing";

    // The hold is lifted before the release, so that the update call after the backup does not
    // wait in its turn. The rest of the run then completes within release().
    f->hold = false;
    f->release();
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.first().first().toInt(), 1);
    EXPECT_FALSE(box.xAnimeProgressDialog1()->Showing());

    // Idle again: Escape answers cancel.
    box.DbUpdateInit(1, QStringLiteral("17.0.2"));
    box.show();
    keyUp(&box, Qt::Key_Escape);
    // The spy has watched the same box all along, so this is its second signal, now with the
    // cancel code 2.
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done.last().first().toInt(), 2);
}

TEST_F(DbUpdateBoxTest, SelectionCheckAsksForAnUpdateOnlyWhereAStepIsPending)
{
    TDbUpdateGateCheck check(*DM);
    // Without lists nothing can be pending, whether the version is older, newer or empty.
    for (const char *v : {"17.0.0", "16.5.0", "17.0.5", "18.0.0", ""})
        EXPECT_FALSE(check.NeedsUpdate(QString::fromLatin1(v))) << v << ": no step exists in this program";
    check.Gate().SetUpdateLists({}, steps(1));
    EXPECT_TRUE(check.NeedsUpdate(QStringLiteral("17.0.0")));
    // At 17.0.1 the step to 17.0.2 is still ahead; at 17.0.2 none is left.
    EXPECT_TRUE(check.NeedsUpdate(QStringLiteral("17.0.1")));
    EXPECT_FALSE(check.NeedsUpdate(QStringLiteral("17.0.2")));
    EXPECT_FALSE(check.NeedsUpdate(QString())) << "an empty text never reads the open data set";

    InstallDbUpdateGate(*DM);
    // SetDbUpdateGate() hands back the gate it replaces, so putting in null is how the test gets
    // hold of the installed one. It is put back before RemoveDbUpdateGate(), which then has the
    // real gate to remove, and the last call finds null.
    IDbUpdateGate *installed = SetDbUpdateGate(nullptr);
    EXPECT_NE(dynamic_cast<TDbUpdateGateCheck *>(installed), nullptr);
    SetDbUpdateGate(installed);
    RemoveDbUpdateGate();
    EXPECT_EQ(SetDbUpdateGate(nullptr), nullptr);
    EXPECT_EQ(m_calls, 0) << "a check runs no step";
}

} // namespace
