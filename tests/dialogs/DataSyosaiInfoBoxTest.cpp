// The detail-information dialog over a real data set of a stand-alone
// installation: what it shows, what OK hands back, and F7.
#include "DialogTestFixture.h"

#include "database/DataInfomation.h"
#include "datasets/DataSetStatusServices.h"
#include "controls/FocusMarks.h"
#include "controls/ReadOnlyMemo.h"
#include "controls/TavrelEdit.h"
#include "controls/xControls.h"
#include "controls/xPlButton.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "foundation/AppInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts the pure black pixels of one image row. The mask drops the alpha byte, so 0xff000000
// counts as black and 0xff010101 does not. Each match adds one, because the comparison itself is
// the number added. ARow has to lie inside the image.
int blackDotsInRow(const QImage &AImage, int ARow)
{
    int n = 0;
    for (int x = 0; x < AImage.width(); ++x)
        n += (AImage.pixel(x, ARow) & 0xffffff) == 0;
    return n;
}

} // namespace

// Each test follows one path: writeInfo() puts a status on disk for data set 0005, prepare() hands
// the dialog its row and locks, the test works the controls, and the getters or status() tell what
// came out. The dialog gets a pointer to m_row, which is a member of the fixture and so outlives
// the box that a test body declares. The status has to be written before the box is prepared and
// shown, as the tests do.
class DataSyosaiInfoBoxTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, because the lines below already build on m_root and
        // copyDb().
        DialogDbTest::SetUp();
        InstallDataSetStatusServices();
        // A failed ASSERT in SetUp() makes the framework skip the test body, so no test runs on a
        // half-built folder tree.
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005")));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("temp")));
        m_db = copyDb("tvacc2", "DATA/0005");
        // This row is a marker: the rebuild test reads it back to prove that the entries survive.
        exec(m_db, QStringLiteral("INSERT INTO SIWAKE (REC) VALUES (77)"));
        SystemDef.APPTEMP = QStringLiteral("X:\\temp");
        SystemDef.APPDATA = QStringLiteral("X:\\Data");
        // The title is part of what the dialog shows: the data place X:\DATA\0005 is expected as
        // [財務のデータ]\0005.
        AppInfo.AppTitle = QStringLiteral("財務");
        m_row.Rec = 5;
        m_row.DataPath = QStringLiteral("X:\\DATA\\0005");
        m_row.LocalPath = m_row.DataPath;
        m_row.Shougou = QStringLiteral("山田商事株式会社");
        m_row.DataListName = QStringLiteral("山田");
    }
    void TearDown() override
    {
        UninstallDataSetStatusServices();
        // AppInfo is global, so the title set above would otherwise carry over into the next test.
        AppInfo = TAppInfoRec();
        DialogDbTest::TearDown();
    }
    // Stores one and the same record under the info section and the status section, so the two
    // agree. Status and operation code vary by test, while the other fields stay fixed.
    void writeInfo(TVqDataStatus status, int opCode)
    {
        TDataInfomationRec rec;
        rec.Status = status;
        rec.OpCode = opCode;
        rec.Code = QStringLiteral("A01");
        rec.DataKbn = 1;
        rec.CodeKbn = 1;
        rec.Shougou = m_row.Shougou;
        rec.Kana = QStringLiteral("ﾔﾏﾀﾞｼｮｳｼﾞ");
        rec.Nendo = 6;
        rec.Kishu = QStringLiteral("2024/04/01");
        rec.Kimatu = QStringLiteral("2025/03/31");
        rec.Siwake = 1;
        rec.VerMajor = 17;
        TDataInfomation info;
        info.WriteIniFile(QStringLiteral("X:\\DATA\\0005"), DataIniSectionInfo, rec);
        info.WriteIniFile(QStringLiteral("X:\\DATA\\0005"), DataIniSectionStatus, rec);
    }
    void prepare(TDataSyosaiInfoBox &box, const QString &listName)
    {
        // The two locks start with opposite values, 0 and 1, so a getter that mixed them up would
        // fail the checks. setPrepar(true) comes last, when the row, path, locks and list name are
        // all in place.
        box.setProcType(0);
        box.setDataListRec(&m_row);
        box.setDataPath(m_row.DataPath.toUpper());
        box.setData_UpdateLock(0);
        box.setData_ReadOnly(1);
        box.setListName(listName);
        box.setFormEnabled(true);
        box.setPrepar(true);
    }
    // The tests that follow the focus through QApplication::focusWidget() need an active window,
    // since that call gives null while no window of the application has the focus.
    void showActive(TDataSyosaiInfoBox &box)
    {
        box.show();
        QApplication::setActiveWindow(&box);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    }
    // Reads the status back from disk through a new object, so it tells what was stored and not
    // what the dialog displays.
    int status() const
    {
        TDataInfomation info;
        TDataInfomationRec rec;
        info.ReadIniFile(QStringLiteral("X:\\DATA\\0005"), rec);
        return rec.Status;
    }
    TDataListRec m_row;
    QString m_db;
};

TEST_F(DataSyosaiInfoBoxTest, InUseByAnotherOperatorShowsNoResetAndOkHandsBackWhatWasTyped)
{
    writeInfo(vqdsExec, 10099);
    TDataSyosaiInfoBox box(*DM);
    prepare(box, QStringLiteral("山田"));
    // show() does not block as exec() would, so the test goes on to drive the dialog from the same
    // thread.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.lblStatus()->text(), QStringLiteral("使用中"));
    EXPECT_FALSE(box.cboxStatusClear()->isVisible());
    EXPECT_TRUE(box.btnOK()->isVisible());
    EXPECT_EQ(box.txtDataPath()->toPlainText(), QStringLiteral("[財務のデータ]\\0005"));
    EXPECT_TRUE(box.cboxDataReadOnly()->isChecked());
    EXPECT_TRUE(box.txtListName()->hasFocus());
    // While the list name is being typed F7 is not offered.
    EXPECT_EQ(box.F7()->text(), QStringLiteral("F7:"));
    // The F7 caption follows the focus: leaving the list name is enough to bring the rebuild text
    // back.
    box.btnCancel()->setFocus();
    EXPECT_EQ(box.F7()->text(), QStringLiteral("F7:再構築"));
    shot(&box, "syosai");

    box.txtListName()->setFocus();
    box.txtListName()->selectAll();
    QTest::keyClicks(box.txtListName(), QStringLiteral("Yamada 2024"));
    // The point is given near the left edge, on the tick mark. Without it the click would go to
    // the widget's centre, which can lie beyond the caption, where a check box does not react.
    QTest::mouseClick(box.cboxDataUpdateLock(), Qt::LeftButton, {}, QPoint(5, box.cboxDataUpdateLock()->height() / 2));
    QTest::mouseClick(box.cboxDataReadOnly(), Qt::LeftButton, {}, QPoint(5, box.cboxDataReadOnly()->height() / 2));
    QTest::mouseClick(box.btnOK(), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.ListName(), QStringLiteral("Yamada 2024"));
    // Both locks have swapped from the values prepare() gave: 0 became 1 and 1 became 0.
    EXPECT_EQ(box.Data_UpdateLock(), 1);
    EXPECT_EQ(box.Data_ReadOnly(), 0);
    EXPECT_FALSE(box.StatusClear());
    EXPECT_FALSE(box.SaikotikuZumi());
    EXPECT_EQ(m_sink.count(), 0);
}

// The list name is the numeric edit in its text style: at most forty
// characters, Enter moves on to OK and Enter there hands the name back.
TEST_F(DataSyosaiInfoBoxTest, ListNameKeepsItsLimitAndEnterReachesOk)
{
    writeInfo(vqdsNone, 0);
    TDataSyosaiInfoBox box(*DM);
    prepare(box, QStringLiteral("山田"));
    box.show();
    QApplication::setActiveWindow(&box);
    ASSERT_TRUE(box.txtListName()->hasFocus());
    // With the old name selected the first key replaces it, so all forty places are free. Of the
    // 45 letters typed, the last five are dropped.
    box.txtListName()->selectAll();
    QTest::keyClicks(box.txtListName(), QString(45, QLatin1Char('a')));
    EXPECT_EQ(box.txtListName()->text(), QString(40, QLatin1Char('a')));
    QTest::keyClick(box.txtListName(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), box.btnOK());
    EXPECT_TRUE(box.isVisible());
    QTest::keyClick(box.btnOK(), Qt::Key_Return);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.ListName(), QString(40, QLatin1Char('a')));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataSyosaiInfoBoxTest, EmptyListNameAsksAndStaysOpen)
{
    writeInfo(vqdsNone, 0);
    TDataSyosaiInfoBox box(*DM);
    prepare(box, QStringLiteral("山田"));
    box.show();
    // A plain space followed by a full-width one: a name made of blanks counts as not entered.
    box.txtListName()->setText(QStringLiteral(" 　"));
    // The order of answers matters. No leaves the blanks, so the next click has to ask again; Yes
    // then fills in the company name from the row but still keeps the dialog open. A third click,
    // with no answer queued, closes it.
    for (const int answer : {int(mrNo), int(mrYes)}) {
        m_sink.queueAnswer(answer);
        QTest::mouseClick(box.btnOK(), Qt::LeftButton);
        EXPECT_EQ(m_sink.last().text, QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？"));
        EXPECT_TRUE(box.isVisible());
    }
    EXPECT_EQ(box.txtListName()->text(), QStringLiteral("山田商事株式会社"));
    QTest::mouseClick(box.btnOK(), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.ListName(), QStringLiteral("山田商事株式会社"));
}

TEST_F(DataSyosaiInfoBoxTest, DamagedDataSetIsRebuiltOnF7)
{
    writeInfo(vqdsHason, 10012);
    TDataSyosaiInfoBox box(*DM);
    prepare(box, QString());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.lblStatus()->text(), QStringLiteral("破損"));
    EXPECT_FALSE(box.btnOK()->isVisible());
    EXPECT_FALSE(box.cboxStatusClear()->isVisible());
    // The name cannot be typed here, so the focus starts on Cancel and F7 is offered without
    // moving it first.
    EXPECT_TRUE(box.txtListName()->isReadOnly());
    EXPECT_TRUE(box.btnCancel()->hasFocus());
    ASSERT_EQ(box.F7()->text(), QStringLiteral("F7:再構築"));
    shot(&box, "syosai_damaged");

    // The answer is queued before the key, because the question comes up and is answered while
    // keyClick() is still running.
    m_sink.queueAnswer(mrYes);
    QTest::keyClick(&box, Qt::Key_F7);
    // At least two messages are needed, the question and the closing report. This has to stop the
    // test, as entries().at(0) below needs an entry.
    ASSERT_GE(m_sink.count(), 2);
    EXPECT_TRUE(m_sink.entries().at(0).text.contains(QStringLiteral("注意２）")));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("データの再構築は適正に行われました。"));
    EXPECT_TRUE(box.SaikotikuZumi());
    EXPECT_EQ(status(), int(vqdsNone));
    EXPECT_EQ(box.lblStatus()->text(), QStringLiteral("－"));
    // The marker row from SetUp() is still there, and the check below finds no file left in the
    // temporary folder.
    EXPECT_EQ(rows(m_db, QStringLiteral("SELECT REC FROM SIWAKE")), QStringList{"77"});
    EXPECT_TRUE(QDir(local("temp")).entryList(QDir::Files).isEmpty());
}

// A caption's letter only moves the focus to its check box: the lock a user
// meant to look at is not set. Space there ticks it; OK hands back the locks
// as they were left.
TEST_F(DataSyosaiInfoBoxTest, CaptionLettersMoveTheFocusToTheirBoxAndTickNothing)
{
    writeInfo(vqdsNone, 0);
    TDataSyosaiInfoBox box(*DM);
    prepare(box, QStringLiteral("山田")); // updates allowed, entries locked
    showActive(box);
    const struct Case {
        const char *caption;
        Qt::Key letter;
        TxCheckBox *check;
        bool checked;
    } cases[] = {{"データの更新(U)", Qt::Key_U, box.cboxDataUpdateLock(), false},
                 {"仕訳の入力(J)", Qt::Key_J, box.cboxDataReadOnly(), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        // Each round starts from the list name again, so the move to the check box is a real
        // change of focus.
        box.txtListName()->setFocus();
        ASSERT_EQ(c.check->isChecked(), c.checked);
        // A click by the caption would press the box at once and tick it later.
        QSignalSpy pressed(c.check, &QAbstractButton::pressed);
        QTest::keyClick(QApplication::focusWidget(), c.letter, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.check);
        EXPECT_EQ(pressed.count(), 0);
        EXPECT_FALSE(c.check->isDown());
        EXPECT_EQ(c.check->isChecked(), c.checked);
        // Space is pressed twice, which ticks and then restores the box. That is why OK below
        // hands back 0 and 1, the values prepare() set.
        QTest::keyClick(c.check, Qt::Key_Space);
        EXPECT_EQ(c.check->isChecked(), !c.checked);
        QTest::keyClick(c.check, Qt::Key_Space);
        EXPECT_EQ(c.check->isChecked(), c.checked);
    }
    QTest::mouseClick(box.btnOK(), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.Data_UpdateLock(), 0);
    EXPECT_EQ(box.Data_ReadOnly(), 1);
}

// The data place's hint takes three lines: the window makes room for it and
// no field gives up its height. The read-only data place takes the focus to
// scroll and copy a long path and shows it like every other stop of the Tab
// walk.
TEST_F(DataSyosaiInfoBoxTest, ThreeLineHintKeepsTheFieldsAndEveryStopShowsTheFocus)
{
    writeInfo(vqdsNone, 0);
    TDataSyosaiInfoBox box(*DM);
    prepare(box, QStringLiteral("山田"));
    showActive(box);
    auto *hint = qobject_cast<QLabel *>(box.HintObject.data());
    ASSERT_NE(hint, nullptr);
    box.txtDataPath()->setFocus(Qt::TabFocusReason);
    // Two line breaks make three lines.
    ASSERT_EQ(hint->text().count(QLatin1Char('\n')), 2);
    // The new layout arrives through later events, so the height is polled. heightForWidth() is
    // what the text needs when wrapped at the label's present width.
    QTRY_VERIFY(hint->height() >= hint->heightForWidth(hint->width()));
    shot(&box, "syosai_hint3");
    QLineEdit *name = box.txtListName();
    EXPECT_EQ(name->height(), name->sizeHint().height());
    // As the window draws it: the white inside of the field is as tall.
    const QImage window = box.grab().toImage();
    // The picture is of the whole window, so the field's corner is converted to window coordinates
    // before pixels are read.
    const QRect field(name->mapTo(&box, QPoint(0, 0)), name->size());
    const QRgb base = name->palette().color(QPalette::Base).rgb();
    // Runs down one column close to the right edge, away from the short name at the left, and
    // counts the rows in the field's background colour. Four rows are allowed for the frame: with
    // a size hint of 24, at least 20 must match.
    int inside = 0;
    for (int y = field.top(); y <= field.bottom(); ++y)
        inside += window.pixel(field.right() - 4, y) == base;
    EXPECT_GE(inside, name->sizeHint().height() - 4);
    for (QLabel *label : box.findChildren<QLabel *>()) {
        SCOPED_TRACE(label->text().toStdString());
        // The hint has its own check above, and a hidden label's height says nothing about the
        // layout.
        if (label->isVisible() && label != hint) {
            EXPECT_GE(label->height(), label->sizeHint().height());
        }
    }

    box.txtListName()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> walked;
    // Each stop carries a picture with the focus and one without, so the mark must be seen to
    // appear and not merely to be there.
    for (const TabStop &s : WalkTabStops(&box, 12)) {
        QWidget *w = s.widget;
        walked << w;
        SCOPED_TRACE(w->metaObject()->className());
        ASSERT_TRUE(s.lostFocus);
        if (qobject_cast<QLineEdit *>(w)) {
            // The focus must add more blue pixels than the field is wide, so more than a single
            // line along one edge.
            EXPECT_GT(blueFramePixels(s.focused), blueFramePixels(s.plain) + w->width());
        } else if (qobject_cast<TxPlButton *>(w)) {
            // The program's buttons dot their rectangle every third pixel.
            EXPECT_GE(blackDotsInRow(s.focused, 3), w->width() / 4);
            EXPECT_EQ(blackDotsInRow(s.plain, 3), 0);
        } else {
            // The limits 12 and 8 lie apart, so a run of 8 to 11 fails with the focus as well as
            // without it.
            EXPECT_GE(focusMarkRun(s.focused), 12);
            EXPECT_LT(focusMarkRun(s.plain), 8);
        }
    }
    // The list name, OK, キャンセル, the data place and the two locks.
    EXPECT_EQ(walked.size(), 6);
    EXPECT_TRUE(walked.contains(box.txtDataPath()));
}
