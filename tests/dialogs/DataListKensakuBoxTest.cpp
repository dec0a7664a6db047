// The search-conditions dialog driven through its widgets.
#include "DialogTestFixture.h"

#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"
#include "dialogs/DataListKensakuBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Adds person 15 to group 1 after the base set-up, since the insert goes through the inherited
// m_def; the person list then has an entry reading "15:担当者五".
class DataListKensakuBoxTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (1, 15, '担当者五')"));
    }
};

TEST_F(DataListKensakuBoxTest, OkStoresWhatWasTypedAndCancelNothing)
{
    TDataListKensakuBox box(*DM);
    box.setProcType(3);
    TDataKensakuRec rec;
    ASSERT_EQ(box.SelectRecord(&rec), 1);
    rec.Tanto = 15;
    rec.DataType = 3;
    // 7 goes in and 1 is expected after OK, so the dialog sets the code type itself and doesn't
    // hand this value through.
    rec.CodeType = 7;
    box.setDataKensakuRec(rec);
    box.setPrepar(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_TRUE(box.txtCode()->hasFocus());
    EXPECT_EQ(box.cmbDataKbn()->currentText(), QStringLiteral("医療法人"));
    EXPECT_EQ(box.cmbTanto()->currentText(), QStringLiteral("15:担当者五"));
    shot(&box, "kensaku");

    QTest::keyClicks(box.txtCode(), QStringLiteral("A1"));
    box.txtListName()->setFocus();
    box.txtListName()->insert(QStringLiteral("商事")); // typed through the input method
    box.cmbDataKbn()->setCurrentIndex(2);
    box.cmbTanto()->setCurrentIndex(0);
    // A check box reacts only over its box and label, so the click lands near the left edge, not
    // at the centre of a widget that may be wider than its text.
    QTest::mouseClick(box.cboxYukou(), Qt::LeftButton, {}, QPoint(5, box.cboxYukou()->height() / 2));
    QTest::mouseClick(box.btnOK(), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
    TDataKensakuRec ok = box.DataKensakuRec();
    EXPECT_EQ(ok.DataCode, QStringLiteral("A1"));
    EXPECT_EQ(ok.DataName, QStringLiteral("商事"));
    EXPECT_EQ(ok.DataType, 2);
    EXPECT_EQ(ok.CodeType, 1);
    EXPECT_EQ(ok.Tanto, 0);
    EXPECT_EQ(ok.JyokenUse, 1);
    // OK hands back a record; this call is what the test uses to store it. def gives the row's
    // fields joined with "|".
    ASSERT_EQ(box.UpdateRecord(&ok), 1);
    EXPECT_EQ(def(QStringLiteral("SELECT DATACODE,DATANAME,DATATYPE,CODETYPE,TANTO,JYOKENUSE FROM KENSAKUJYOKEN")),
              QStringList{QStringLiteral("A1|商事|2|1|0|1")});

    // Shown again and cancelled: the record stays as it was.
    box.setPrepar(true);
    box.show();
    // Typed over "A1" but not confirmed; Escape must leave the record equal to the one accepted
    // before.
    box.txtCode()->setText(QStringLiteral("ZZ"));
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.result(), QDialog::Rejected);
    EXPECT_EQ(box.DataKensakuRec(), ok);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataListKensakuBoxTest, VanishedPersonShowsNoChoice)
{
    TDataListKensakuBox box(*DM);
    TDataKensakuRec rec;
    box.InitRecord(&rec);
    rec.Tanto = 99;
    box.setDataKensakuRec(rec);
    box.setPrepar(true);
    // The combos can be read after setPrepar without the dialog being shown. Person 99 matches no
    // entry, so the text falls back to "no choice".
    EXPECT_EQ(box.cmbTanto()->currentText(), QStringLiteral("選択なし"));
    EXPECT_EQ(box.cmbDataVer()->currentText(), QStringLiteral("選択なし"));
}

// The own controls: Enter walks the fields in order and presses OK at the
// end; the code takes at most eight characters and no pasted text (no input
// method there).
TEST_F(DataListKensakuBoxTest, EnterWalksTheFieldsAndTheCodeKeepsItsLimits)
{
    TDataListKensakuBox box(*DM);
    TDataKensakuRec rec;
    box.InitRecord(&rec);
    box.setDataKensakuRec(rec);
    box.setPrepar(true);
    box.show();
    // QApplication::focusWidget, used by the walk below, needs the dialog to be the active window.
    QApplication::setActiveWindow(&box);
    ASSERT_TRUE(box.txtCode()->hasFocus());
    EXPECT_FALSE(box.txtCode()->testAttribute(Qt::WA_InputMethodEnabled));
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
    QTest::keyClick(box.txtCode(), Qt::Key_V, Qt::ControlModifier);
    // Had the paste gone in, the text would read "PASTEDAB"; with it refused, the first eight of
    // the ten letters stay.
    QTest::keyClicks(box.txtCode(), QStringLiteral("ABCDEFGHIJ"));
    EXPECT_EQ(box.txtCode()->text(), QStringLiteral("ABCDEFGH"));

    const QList<QWidget *> order = {box.cmbDataKbn(), box.txtListName(), box.cmbTanto(),
                                    box.cmbDataVer(), box.cboxYukou(), box.btnOK()};
    for (QWidget *next : order) {
        // Sent to whatever has the focus now, so the walk follows the dialog's own order; the list
        // leaves out txtCode, where it starts.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    EXPECT_TRUE(box.isVisible());
    // Reaching OK doesn't press it; a further Enter is needed.
    QTest::keyClick(box.btnOK(), Qt::Key_Return);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.DataKensakuRec().DataCode, QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(m_sink.count(), 0);
}
