// The data-place dialog driven through its grid and keys.
#include "DialogTestFixture.h"

#include "controls/InputDlg.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"
#include "dialogs/DataPlaceBox.h"
#include "foundation/AppInfo.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <QTest>

// Sets the global AppInfo after the base set-up and puts a default record back before the base
// tear-down, so that no later test sees these values.
class DataPlaceBoxTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        AppInfo.DataListCnt = 2;
        AppInfo.ServerDir = QStringLiteral("\\zovizavidiv2\\data");
    }
    void TearDown() override
    {
        AppInfo = TAppInfoRec();
        DialogDbTest::TearDown();
    }
    // Rows count from 0, and a row is the same as a slot number only until slots are reordered.
    void focusRow(TDataPlaceBox &box, int row)
    {
        box.cxGrid1()->setCurrentIndex(box.cxGrid1()->model()->index(row, TDataPlaceModel::ColNo));
    }
    // Lists just the slots with a name, in display order, as "REC|NAME".
    QStringList named() const
    {
        return def(QStringLiteral("SELECT REC,NAME FROM DATAPLACEMAN WHERE NAME<>'' ORDER BY ORDERKBN"));
    }
};

TEST_F(DataPlaceBoxTest, NameReleaseAndOrderThroughTheKeys)
{
    TDataPlaceBox box(*DM);
    QList<TInputDlgRequest> asked;
    QStringList answers{QStringLiteral("支店"), QStringLiteral("本店")};
    // Stands in for the input dialog: it records the request and hands out the queued names in
    // turn, then answers false, as a cancel would, once none is left.
    box.setNamePrompt([&](const TInputDlgRequest &r, QString &text) {
        asked << r;
        if (answers.isEmpty())
            return false;
        text = answers.takeFirst();
        return true;
    });
    box.setPrepar(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ASSERT_EQ(box.cxGrid1()->model()->rowCount(), 100);
    EXPECT_EQ(box.focusedRow(), 0);
    // Slot 0 can be renamed but not created or released, so F2 and F5 show bare captions; as the
    // first row it can't move up either, so F6 is off.
    EXPECT_EQ(box.F2()->text(), QStringLiteral("F2:"));
    EXPECT_EQ(box.F3()->text(), QStringLiteral("F3:名称変更"));
    EXPECT_EQ(box.F5()->text(), QStringLiteral("F5:"));
    EXPECT_FALSE(box.F6()->isEnabled());

    // F2 on slot 0 does nothing; on slot 7 it names it.
    QTest::keyClick(box.cxGrid1(), Qt::Key_F2);
    EXPECT_TRUE(asked.isEmpty());
    focusRow(box, 7);
    EXPECT_EQ(box.F2()->text(), QStringLiteral("F2:新規作成"));
    QTest::keyClick(box.cxGrid1(), Qt::Key_F2);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].WindowTitle, QStringLiteral("新規作成"));
    EXPECT_EQ(asked[0].InputMaxLength, 40);
    EXPECT_EQ(named(), (QStringList{"0|X:\\DATA", "7|支店"}));
    // Naming slot 7 also creates its folder, with the slot number in two digits.
    EXPECT_TRUE(QFileInfo(local("DATA07")).isDir());
    EXPECT_EQ(box.F3()->text(), QStringLiteral("F3:名称変更"));
    EXPECT_EQ(box.F5()->text(), QStringLiteral("F5:削除"));
    EXPECT_EQ(box.focusedRow(), 7);
    shot(&box, "dataplace");

    // F3 renames slot 0 with its name offered.
    focusRow(box, 0);
    QTest::keyClick(box.cxGrid1(), Qt::Key_F3);
    EXPECT_EQ(asked.last().InputText, QStringLiteral("X:\\DATA"));
    EXPECT_EQ(named().first(), QStringLiteral("0|本店"));

    // Up moves slot 7 above slot 6.
    focusRow(box, 7);
    // The focus follows the moved slot from row 7 to row 6, so the F5 below still acts on slot 7.
    QTest::mouseClick(box.F6(), Qt::LeftButton);
    EXPECT_EQ(box.focusedRow(), 6);
    // mid(5, 3) takes rows 5 to 7, which held 5, 6, 7 before the move.
    EXPECT_EQ(def(QStringLiteral("SELECT REC FROM DATAPLACEMAN ORDER BY ORDERKBN")).mid(5, 3), (QStringList{"5", "7", "6"}));

    // F5 asks and releases; the folder stays.
    m_sink.queueAnswer(mrOk);
    // The question is asked while the key is handled, so its answer had to be queued first.
    QTest::keyClick(box.cxGrid1(), Qt::Key_F5);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("[支店]を削除します。よろしいですか？"));
    EXPECT_EQ(named(), QStringList{"0|本店"});
    EXPECT_TRUE(QFileInfo(local("DATA07")).isDir());
    EXPECT_EQ(box.F2()->text(), QStringLiteral("F2:新規作成"));

    // The look-ups after the caller refills its box.
    EXPECT_EQ(box.GetItemList(), QStringLiteral("本店\r"));
    // Slot 7 lost its name, so it is no longer in the item list and has no index there.
    EXPECT_EQ(box.RecToIndex(7), -1);
    // The rename changed slot 0's name alone; its path is as before.
    EXPECT_EQ(box.RecToPath(0), QStringLiteral("X:\\DATA"));

    QTest::mouseClick(box.btnOK(), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

// Without an injected prompt the names are asked for in the input dialog,
// one for the box's life: an empty name is refused there and the dialog
// stays; a typed name names the slot; Cancel on the rename changes nothing.
TEST_F(DataPlaceBoxTest, NamesAreAskedForInTheInputDialog)
{
    TDataPlaceBox box(*DM);
    box.setPrepar(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    focusRow(box, 7);

    // A QPointer turns null when its object is deleted, so comparing it after the rename shows
    // that the same dialog is still alive and used again.
    QPointer<TInputDlgBox> first;
    bool stayedOnEmpty = false;
    // F2 doesn't return until the modal dialog closes, so the steps are queued beforehand and run
    // in the dialog's own event loop.
    QTimer::singleShot(0, &box, [&] {
        auto *dlg = qobject_cast<TInputDlgBox *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        first = dlg;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("新規作成"));
        EXPECT_EQ(dlg->lblMain()->text(), QStringLiteral("新しく作成するデータ管理フォルダの名称を入力して下さい。"));
        EXPECT_EQ(dlg->txtInput()->maxLength(), 40);
        EXPECT_TRUE(dlg->txtInput()->text().isEmpty());
        shot(dlg, "dataplace_input");
        dlg->txtInput()->insert(QStringLiteral("　 ")); // blanks, the wide one through the input method
        QTest::mouseClick(dlg->btnOK(), Qt::LeftButton);
        stayedOnEmpty = dlg->isVisible();
        // The refused blanks are still in the field and would otherwise lead the name.
        dlg->txtInput()->clear();
        QTest::keyClicks(dlg->txtInput(), QStringLiteral("Shiten"));
        QTest::mouseClick(dlg->btnOK(), Qt::LeftButton);
    });
    QTest::keyClick(box.cxGrid1(), Qt::Key_F2);
    EXPECT_TRUE(stayedOnEmpty);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("入力してから[OK]ボタンを押して下さい。"));
    EXPECT_EQ(named(), (QStringList{"0|X:\\DATA", "7|Shiten"}));

    // The rename offers the name in the same dialog; Cancel keeps it.
    QPointer<TInputDlgBox> second;
    QTimer::singleShot(0, &box, [&] {
        auto *dlg = qobject_cast<TInputDlgBox *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        second = dlg;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("名称の変更"));
        EXPECT_EQ(dlg->txtInput()->text(), QStringLiteral("Shiten"));
        QTest::keyClicks(dlg->txtInput(), QStringLiteral("Honten"));
        QTest::mouseClick(dlg->btnCancel(), Qt::LeftButton);
    });
    QTest::keyClick(box.cxGrid1(), Qt::Key_F3);
    EXPECT_EQ(second, first);
    EXPECT_EQ(named(), (QStringList{"0|X:\\DATA", "7|Shiten"}));
    // Closing the input dialog gives the focus back to the grid.
    EXPECT_EQ(box.focusWidget(), box.cxGrid1());
}
