// The list print dialog, the take-out choice and the data-list print into a
// real PDF.
#include "controls/GuiTestApp.h"
#include "controls/xControls.h"
#include "controls/xPlButton.h"
#include "dialogs/DataMochidashiBox.h"
#include "dialogs/DataSentakuPrintDlg.h"
#include "dialogs/PrDataListPrinter.h"
#include "foundation/MessageSink.h"

#include <QFile>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Does nothing unless TV_SHOT_DIR is set, so ordinary runs write no images. The name is given
// without its extension; "DataMochidashiBox" becomes DataMochidashiBox.png in that folder.
void shot(QWidget *w, const char *name)
{
    const QByteArray dir = qgetenv("TV_SHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// Radio buttons take a click on their indicator and text only.
void click(QWidget *w)
{
    // The centre of a wide radio button can lie beyond its text, where the click would be lost. A
    // radio button 30 pixels high is clicked at (8, 15).
    const QPoint at = qobject_cast<QRadioButton *>(w) ? QPoint(8, w->height() / 2) : w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Counts page objects by searching the raw PDF bytes, without a PDF parser. Returns -1 when the
// file cannot be opened, which keeps that apart from a count of 0.
int pdfPages(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 maps each byte to one character, so binary streams in the file cannot break the
    // conversion.
    const QString text = QString::fromLatin1(f.readAll());
    // The lookahead skips the page tree node: "/Type /Page" counts, "/Type /Pages" does not. This
    // relies on the page dictionaries being written uncompressed.
    return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"))));
}

} // namespace

class DataSentakuPrintDlgTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is built, and the tests here build
    // dialogs straight away.
    static void SetUpTestSuite() { ensureGuiApp(); }
};

TEST_F(DataSentakuPrintDlgTest, TakeOutChoice)
{
    // lock goes in through setDataLockKbn, and kind is the DataSyoriKbn expected once the box has
    // closed. With lock 1 the bring back button is already checked, so OK alone gives kind 1.
    struct Case {
        const char *name;
        int lock;
        bool clickBack;
        bool cancel;
        bool mochidashiEnabled;
        bool backChecked;
        int kind;
    } cases[] = {
        {"not taken out, OK", 0, false, false, true, false, 0},
        {"not taken out, bring back chosen", 0, true, false, true, false, 1},
        {"taken out", 1, false, false, false, true, 1},
        {"cancel", 0, true, true, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDataMochidashiBox box;
        box.setDataSyoriKbn(0);
        box.setDataLockKbn(c.lock);
        box.setPrepar(true);
        box.show();
        EXPECT_EQ(box.btnMochidashi()->isEnabled(), c.mochidashiEnabled);
        EXPECT_EQ(box.btnMochikaeri()->isChecked(), c.backChecked);
        // focusWidget() reports the focus child of the box itself, so the check does not need the
        // window to be active on the desktop.
        EXPECT_EQ(box.focusWidget(), c.mochidashiEnabled ? static_cast<QWidget *>(box.btnMochidashi())
                                                         : static_cast<QWidget *>(box.btnMochikaeri()));
        // Taken before any click, so the images show the opening state. Rows that click bring back
        // are skipped, which leaves one image per lock state.
        if (c.lock == 1)
            shot(&box, "DataMochidashiBox_takenOut");
        else if (!c.clickBack)
            shot(&box, "DataMochidashiBox");
        if (c.clickBack)
            click(box.btnMochikaeri());
        // The function keys do nothing here.
        QTest::keyClick(&box, Qt::Key_F12);
        EXPECT_TRUE(box.isVisible());
        click(c.cancel ? static_cast<QWidget *>(box.btnCancel()) : static_cast<QWidget *>(box.btnOK()));
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result() == mrOk, !c.cancel);
        // In the cancel row bring back was clicked, yet the kind stays 0: the choice reaches
        // DataSyoriKbn only through OK.
        EXPECT_EQ(box.DataSyoriKbn(), c.kind);
    }
    // Escape closes without a choice.
    TDataMochidashiBox box;
    box.setPrepar(true);
    box.show();
    click(box.btnMochikaeri());
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    EXPECT_NE(box.result(), int(mrOk));
    EXPECT_EQ(box.DataSyoriKbn(), 0);
}

TEST_F(DataSentakuPrintDlgTest, OrientationLivesInTheOtherSettings)
{
    // The settings are KEY=value lines separated by CRLF. A missing or non-numeric P010 reads as
    // 0, and "p010 = 1" shows that letter case and blanks around the equals sign do not matter.
    struct Case {
        const char *sonota;
        int orientation;
    } cases[] = {{"", 0}, {"P010=1", 1}, {"C010=1\r\nP010=1", 1}, {"P010=abc", 0}, {"P010=0", 0}, {"p010 = 1", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sonota);
        EXPECT_EQ(SonotaYousiHoukou(QString::fromLatin1(c.sonota)), c.orientation);
    }
    // Writing replaces the value of the existing P010 line and leaves the other lines and their
    // order alone.
    EXPECT_EQ(SonotaWithYousiHoukou(QStringLiteral("C010=1\r\nP010=0"), 1), QStringLiteral("C010=1\r\nP010=1"));

    // One record is shared by the three dialogs below, so the order of the blocks matters: each
    // starts from the orientation the one before left in Sonota.
    TDefaultPrintRec rec;
    {
        TDataSentakuPrintDlg dlg;
        dlg.setPrintRec(&rec);
        dlg.setTitle(QStringLiteral("データリストの印刷"));
        dlg.setMessage(QStringLiteral("データリストを印刷します。"));
        dlg.setMainHint(QStringLiteral("［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。|［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。"));
        dlg.setPrepare(true);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("データリストの印刷"));
        EXPECT_TRUE(dlg.btnYousiTate->isChecked());
        EXPECT_TRUE(dlg.btnPreview->isVisible());
        shot(&dlg, "DataSentakuPrintDlg");
        click(dlg.btnYousiYoko);
        // Preview closes the dialog with mrOk just as OK does; PrintResult is what tells the two
        // apart.
        click(dlg.btnPreview);
        EXPECT_EQ(dlg.result(), int(mrOk));
        EXPECT_EQ(dlg.PrintResult(), vqprPreview);
        EXPECT_EQ(dlg.YousiHoukou(), 1);
    }
    EXPECT_EQ(rec.Sonota, QStringLiteral("P010=1"));
    {
        TDataSentakuPrintDlg dlg;
        dlg.setPrintRec(&rec);
        dlg.setPrepare(true);
        dlg.show();
        // The orientation saved by the first dialog comes back as the checked button.
        EXPECT_TRUE(dlg.btnYousiYoko->isChecked());
        click(dlg.btnYousiTate);
        click(dlg.btnOK);
        EXPECT_EQ(dlg.PrintResult(), vqprPrint);
        EXPECT_EQ(dlg.YousiHoukou(), 0);
    }
    EXPECT_EQ(rec.Sonota, QStringLiteral("P010=0"));
    {
        TDataSentakuPrintDlg dlg;
        dlg.setPrintRec(&rec);
        dlg.setPrepare(true);
        dlg.show();
        click(dlg.btnYousiYoko);
        click(dlg.btnCancel);
        EXPECT_NE(dlg.result(), int(mrOk));
        EXPECT_EQ(dlg.PrintResult(), vqprNone);
    }
    // The orientation clicked before Cancel is dropped, so the record still holds the value from
    // the second dialog.
    EXPECT_EQ(rec.Sonota, QStringLiteral("P010=0"));
}

TEST_F(DataSentakuPrintDlgTest, RealPdfOfTheList)
{
    EXPECT_EQ(DataListPrintFamily(QStringLiteral("ＭＳ ゴシック")), QStringLiteral("Noto Sans CJK JP"));
    EXPECT_EQ(DataListPrintFamily(QStringLiteral("ＭＳ 明朝")), QStringLiteral("Noto Serif CJK JP"));
    QTemporaryDir dir;
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        TPrDataList pr;
        pr.YousiHoukou = orientation;
        // The codes count from 1 and the display entries from 0: record 7 has code "0007" and is
        // reached through index 6. The 56 records are expected to fill two pages in either
        // orientation.
        for (int i = 1; i <= 56; ++i) {
            TDataSentakuRec e;
            e.Data.Rec = i;
            e.Data.DataCode = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            e.Data.DataListName = QStringLiteral("株式会社 山田商事 第%1号").arg(i);
            e.Data.Display_DataListName = e.Data.DataListName;
            e.Data.Nendo = 5;
            e.Data.Kikan = QStringLiteral("R06/04/01 ～ R07/03/31");
            e.Data.DataPath = QStringLiteral("C:\\ProgramData\\zembra\\DATA\\%1").arg(i, 4, 10, QLatin1Char('0'));
            pr.AllSentakuListRec << e;
            pr.SentakuListRec << TDataSentakuRecDisp{i - 1};
        }
        pr.AppData = QStringLiteral("C:\\ProgramData\\zembra");
        const QString file = dir.filePath(QStringLiteral("list%1.pdf").arg(orientation));
        // Stops the test on failure, since there would be no file to count pages in.
        ASSERT_TRUE(PrintDataListToPdf(pr, file));
        EXPECT_EQ(pdfPages(file), 2);
        const QByteArray shots = qgetenv("TV_SHOT_DIR");
        if (!shots.isEmpty())
            QFile::copy(file, QString::fromLocal8Bit(shots) + QStringLiteral("/datalist%1.pdf").arg(orientation));
    }
    // The print and preview of a job go into the test file when one is set.
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    // This setting lives outside the print job, so it is cleared again below; otherwise later
    // prints in the same process could still go to a folder that is deleted with dir.
    SetDataListPrintFileForTests(file);
    TPrDataList empty;
    // A job with no records must still produce a file.
    PrintDataListOut(empty, 0, nullptr);
    SetDataListPrintFileForTests(QString());
    EXPECT_TRUE(QFile::exists(file));
}
