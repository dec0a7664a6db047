// The reports' print dialog and its colour dialog on a copy of the system
// database: the remembered row per operator and report, the switches of the
// other settings, the first page, the result by button, the colour dialog's
// two modes and the operator's custom colours.
#include "DialogTestFixture.h"

#include "controls/xControls.h"
#include "controls/xPlButton.h"
#include "foundation/GridStyles.h"
#include "printui/PrintDlgBox.h"
#include "printui/PrnColorSetBox.h"

#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Four values that all differ, so a wrong colour in a check shows which field it came from. Each
// has three equal bytes and so reads the same in RGB and in BGR order.
constexpr int EnvLine1 = 0x111111, EnvLine2 = 0x222222, EnvNet1 = 0x333333, EnvNet2 = 0x444444;

// The tests reach the system database by two ways: the dialogs through DM, the helpers here
// directly through m_def. A test sets up a row, opens a dialog over a record, presses something
// and compares the record and the row with what is expected.
class PrintDlgBoxTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        // The environment's colours have to stand before record() is called, since a fresh record
        // takes its colours from them.
        SystemDef.LineColor1 = EnvLine1;
        SystemDef.LineColor2 = EnvLine2;
        SystemDef.NetColor1 = EnvNet1;
        SystemDef.NetColor2 = EnvNet2;
    }
    void TearDown() override
    {
        // Both hooks outlive a test, and some of the functions given to them hold references to a
        // test's local variables. Left in place, they would be called in a later test with those
        // variables gone.
        TPrintDlgBox::SetColorSetBoxExec({});
        SetPrnColorPicker({});
        DialogDbTest::TearDown();
    }
    // The rows of the operator's STYLECOLOR: name|l1|l2|l3|l4|l5|n1|n2|sstr.
    QStringList styleRows()
    {
        // DM's connection is closed for the direct read and opened again afterwards. A test that
        // wants it closed has to disconnect after calling this or addRow().
        DM->IBDatabaseDEF.disconnect();
        const QStringList r = rows(m_def, QStringLiteral("SELECT STYLENAME, LINECOLOR1, LINECOLOR2, LINECOLOR3, "
                                                         "LINECOLOR4, LINECOLOR5, NETCOLOR1, NETCOLOR2, SSTR "
                                                         "FROM STYLECOLOR WHERE OPCODE=10012 ORDER BY STYLENAME"));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns a list.
        EXPECT_TRUE(DM->fnAccDefConnected());
        return r;
    }
    // Columns not named in the statement get the table's own value, -1 for the colours: the
    // database failure test reads such a row back untouched as 255|-1|-1|-1|-1|-1|-1. The texts
    // are put between quotes as they are, so name and sstr must not contain an apostrophe.
    void addRow(const QString &name, int l1, int n2, const QString &sstr, int opCode = 10012)
    {
        DM->IBDatabaseDEF.disconnect();
        exec(m_def, QStringLiteral("INSERT INTO STYLECOLOR (OPCODE, STYLENAME, LINECOLOR1, NETCOLOR2, SSTR) "
                                   "VALUES (%1, '%2', %3, %4, '%5')")
                        .arg(opCode)
                        .arg(name)
                        .arg(l1)
                        .arg(n2)
                        .arg(sstr));
        // A failure here leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(DM->fnAccDefConnected());
    }
    // A dialog over rec as a report opens it.
    std::unique_ptr<TPrintDlgBox> dialog(TDefaultPrintRec &rec, bool colorArea = true, bool bothArea = true,
                                         bool userColorUse = true)
    {
        auto dlg = std::make_unique<TPrintDlgBox>(DM);
        // The dialog keeps the address and reads and fills the record through it until it closes.
        // The tests therefore declare the record before the dialog, so that it is destroyed after
        // it.
        dlg->setDefaultPrintRec(&rec);
        dlg->setWindowTitleText(QStringLiteral("残高試算表の印刷"));
        dlg->setMainCaption(QStringLiteral("残高試算表を印刷します。"));
        dlg->setUserColorUse(userColorUse);
        dlg->setColorArea(colorArea);
        dlg->setStartPageArea(true);
        dlg->setBothArea(bothArea);
        dlg->setPreviewButton(true);
        dlg->setCopyButton(true);
        dlg->SetOKButtonToF12();
        // Comes after the switches above, so that the areas, the use of the user's colours and the
        // record are known when the dialog prepares itself.
        dlg->setPrepare(true);
        dlg->show();
        return dlg;
    }
    // The default name leads to the row 020-DATASENTAKULIST: the dialog puts 020- before the name
    // and makes it upper case.
    TDefaultPrintRec record(const QString &name = QStringLiteral("DataSentakuList"))
    {
        TDefaultPrintRec rec;
        InitDefRecord(rec);
        rec.PrintName = name;
        return rec;
    }
};

TEST_F(PrintDlgBoxTest, RememberedSwitchesComeBackOnlyWithTheirAreas)
{
    // In the row's text C010 is the colour switch and C020 the double-sided one; 1 means on.
    addRow(QStringLiteral("020-DATASENTAKULIST"), 0xFF, -1, QStringLiteral("C010=1\r\nC020=1"));
    // The same name for another operator with opposite values. A lookup that ignored the operator
    // could bring 0xEE and no colour printing.
    addRow(QStringLiteral("020-DATASENTAKULIST"), 0xEE, 0xEE, QStringLiteral("C010=0"), 10013);
    // A hidden area turns its own switch off whatever the row says, but the row's line colour 0xFF
    // still comes through: that depends on userColorUse alone. With userColorUse off the row is
    // not used at all, and line1 stays at the environment's value although both areas are shown.
    const struct {
        const char *what;
        bool colorArea, bothArea, userColorUse;
        bool colour, both;
        int line1;
    } cases[] = {
        {"both areas shown", true, true, true, true, true, 0xFF},
        {"colour area hidden", false, true, true, false, true, 0xFF},
        {"both areas hidden", false, false, true, false, false, 0xFF},
        {"not remembered", true, true, false, false, false, EnvLine1},
    };
    for (const auto &c : cases) {
        TDefaultPrintRec rec = record();
        auto dlg = dialog(rec, c.colorArea, c.bothArea, c.userColorUse);
        EXPECT_EQ(dlg->btnColor->isChecked(), c.colour) << c.what;
        EXPECT_EQ(dlg->btnMono->isChecked(), !c.colour) << c.what;
        EXPECT_EQ(dlg->chkBoth->isChecked(), c.both) << c.what;
        EXPECT_EQ(rec.ColorKbn, c.colour ? 1 : 0) << c.what;
        EXPECT_EQ(rec.Both, c.both) << c.what;
        EXPECT_EQ(rec.LineColor1, c.line1) << c.what;
        EXPECT_EQ(rec.LineColor2, EnvLine2) << c.what; // -1: the environment's
        EXPECT_EQ(rec.NetColor2, EnvNet2) << c.what;
        EXPECT_EQ(dlg->txtStartPage->text(), QStringLiteral("1")) << c.what;
        EXPECT_EQ(dlg->grpColor->isVisible(), c.colorArea) << c.what;
        EXPECT_EQ(dlg->btnColorSelect->isVisible(), c.colorArea) << c.what;
        EXPECT_EQ(dlg->chkBoth->isVisible(), c.bothArea) << c.what;
        EXPECT_EQ(dlg->PrintResult(), vqprNone) << c.what;
        if (c.userColorUse) {
            EXPECT_EQ(dlg->RecordID(), QStringLiteral("020-DATASENTAKULIST")) << c.what;
        }
        // The cases share one row, so C020=1 must still be in it after the first case is
        // cancelled: the second case expects the double-sided switch on.
        dlg->btnCancelClick();
    }
}

TEST_F(PrintDlgBoxTest, ButtonsFillTheRecordAndTheRow)
{
    // Only a page of 1 or more is taken over: "7" gives 7, while "0", "abc" and an empty field
    // give 1. In sonota a switch that is on adds its entry with CR LF, and one that is off adds
    // nothing, so the last case ends with an empty text.
    const struct {
        const char *what;
        QString startPage;
        bool colour, both;
        int button; // 0 OK, 1 preview, 2 copy
        int startPageOut;
        TVqPrintModalResult result;
        QString sonota;
    } cases[] = {
        {"print in colour", QStringLiteral("7"), true, false, 0, 7, vqprPrint, QStringLiteral("C010=1\r\n")},
        {"preview, double-sided", QStringLiteral("0"), false, true, 1, 1, vqprPreview, QStringLiteral("C020=1\r\n")},
        {"copy with both", QStringLiteral("abc"), true, true, 2, 1, vqprCopy,
         QStringLiteral("C010=1\r\nC020=1\r\n")},
        {"empty page", QString(), false, false, 0, 1, vqprPrint, QString()},
    };
    // From the second case on, the dialog opens with the row that the case before it wrote. Each
    // case therefore sets the page and both switches itself, and the single expected row shows
    // that it is updated and not added again.
    for (const auto &c : cases) {
        TDefaultPrintRec rec = record();
        // Differs from the environment's colour, so it is the one colour stored as a number,
        // 43520; the others are stored as -1.
        rec.LineColor2 = 0x00AA00; // the report's own colour
        auto dlg = dialog(rec);
        dlg->txtStartPage->setText(c.startPage);
        (c.colour ? static_cast<QAbstractButton *>(dlg->btnColor) : dlg->btnMono)->setChecked(true);
        dlg->chkBoth->setChecked(c.both);
        TxPlButton *buttons[] = {dlg->btnOK, dlg->btnPreview, dlg->btnCopy};
        QTest::mouseClick(buttons[c.button], Qt::LeftButton);
        EXPECT_FALSE(dlg->isVisible()) << c.what;
        // All three buttons close with mrOk; only PrintResult() tells printing, preview and copy
        // apart.
        EXPECT_EQ(dlg->result(), int(mrOk)) << c.what;
        EXPECT_EQ(dlg->PrintResult(), c.result) << c.what;
        EXPECT_EQ(rec.StartPage, c.startPageOut) << c.what;
        EXPECT_EQ(rec.ColorKbn, c.colour ? 1 : 0) << c.what;
        EXPECT_EQ(rec.Both, c.both) << c.what;
        EXPECT_EQ(rec.Sonota, c.sonota) << c.what;
        // Colours equal to the environment's are kept as -1.
        EXPECT_EQ(styleRows(), QStringList{QStringLiteral("020-DATASENTAKULIST|-1|%1|-1|-1|-1|-1|-1|%2")
                                               .arg(0x00AA00)
                                               .arg(c.sonota.trimmed())})
            << c.what;
    }
}

TEST_F(PrintDlgBoxTest, CancelStillWritesTheRow)
{
    addRow(QStringLiteral("020-DATASENTAKULIST"), 0xFF, -1, QStringLiteral("C010=1"));
    TDefaultPrintRec rec = record();
    auto dlg = dialog(rec);
    // Switching to mono below means something only if the row has turned colour on first.
    ASSERT_TRUE(dlg->btnColor->isChecked());
    // Changed on the screen only. Cancel does not take the switches into the record, so C010=1 is
    // still in the row afterwards.
    dlg->btnMono->setChecked(true);
    QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_NE(dlg->result(), int(mrOk));
    EXPECT_EQ(dlg->PrintResult(), vqprNone);
    // The record as it was restored: the switch stays, the colour too.
    EXPECT_EQ(styleRows(), QStringList{QStringLiteral("020-DATASENTAKULIST|255|-1|-1|-1|-1|-1|-1|C010=1")});
}

TEST_F(PrintDlgBoxTest, NamesAlikeInTheirFirst36CharactersShareARow)
{
    // The row's name is at most 40 characters here: 020- and 36 of the report's name. The tails
    // One and Two fall away, and both reports get the same RecordID().
    const QString base = QStringLiteral("a").repeated(36);
    for (const QString &tail : {QStringLiteral("One"), QStringLiteral("Two")}) {
        TDefaultPrintRec rec = record(base + tail);
        auto dlg = dialog(rec);
        // One leaves the switch off and Two, coming last, turns it on. The one row left at the end
        // must therefore hold C020=1, the later report's choice.
        dlg->chkBoth->setChecked(tail == QLatin1String("Two"));
        dlg->btnOKClick(dlg->btnOK);
        EXPECT_EQ(dlg->RecordID(), QStringLiteral("020-") + base.toUpper());
    }
    EXPECT_EQ(styleRows(), QStringList{QStringLiteral("020-%1|-1|-1|-1|-1|-1|-1|-1|C020=1").arg(base.toUpper())});
    // Without remembering, or without a name, nothing is written.
    for (const auto &[name, remember] : {std::pair{QStringLiteral("Other"), false}, std::pair{QString(), true}}) {
        TDefaultPrintRec rec = record(name);
        auto dlg = dialog(rec, true, true, remember);
        dlg->btnOKClick(dlg->btnOK);
    }
    // Still the shared row alone: neither a row for Other nor one for the empty name was added.
    EXPECT_EQ(styleRows().size(), 1);
}

TEST_F(PrintDlgBoxTest, DatabaseFailuresAreReportedAndTheDialogGoesOn)
{
    addRow(QStringLiteral("020-DATASENTAKULIST"), 0xFF, -1, QStringLiteral("C010=1"));
    // Has to follow addRow(), which leaves the connection open. The messages are cleared next, so
    // that those counted below come from the dialog.
    DM->IBDatabaseDEF.disconnect();
    m_sink.clear();
    TDefaultPrintRec rec = record();
    auto dlg = dialog(rec);
    // Fatal, because first() must not be called on an empty list. The same holds for last()
    // further down.
    ASSERT_GE(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.entries().first().text.startsWith(QStringLiteral("ユーザー別帳票色情報の取得に失敗しました。")));
    // The record's own values stay.
    EXPECT_EQ(rec.LineColor1, EnvLine1);
    EXPECT_FALSE(dlg->btnColor->isChecked());
    m_sink.clear();
    // The database is still closed. The failed update is reported, but the result is vqprPrint all
    // the same, so the report can be printed.
    dlg->btnOKClick(dlg->btnOK);
    EXPECT_EQ(dlg->PrintResult(), vqprPrint);
    ASSERT_GE(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("ユーザー別帳票色情報の更新に失敗しました。")));
    ASSERT_TRUE(DM->fnAccDefConnected());
    EXPECT_EQ(styleRows(), QStringList{QStringLiteral("020-DATASENTAKULIST|255|-1|-1|-1|-1|-1|-1|C010=1")});
}

// A report's own dialog that hides the areas and adds its switch, as the
// data-list print dialog does.
class HiddenAreasDlg : public TPrintDlgBox {
public:
    using TPrintDlgBox::TPrintDlgBox;
    // The record's text as it stands right after the base's InitDisplay(), kept because saving
    // overwrites it later.
    QString seenSonota;

protected:
    void SetPrepare(bool AValue) override
    {
        // Set before the base's SetPrepare(), which then works with these values, whatever the
        // caller had chosen.
        FColorArea = FStartPageArea = FBothArea = false;
        FUserColorUse = true;
        TPrintDlgBox::SetPrepare(AValue);
    }
    void InitDisplay() override
    {
        // The base goes first: it brings the row's text into the record, where the descendant can
        // read its own entry.
        TPrintDlgBox::InitDisplay();
        seenSonota = FpDefaultPrintRec->Sonota;
    }
    void GamenValueProc(const QString &AMode) override
    {
        // The descendant's text is set after the base has run, so it is the one that remains in
        // the record and goes into the row.
        TPrintDlgBox::GamenValueProc(AMode);
        if (AMode.toUpper() == QLatin1String("HOZON"))
            FpDefaultPrintRec->Sonota = QStringLiteral("P010=0");
    }
};

TEST_F(PrintDlgBoxTest, ADescendantThatHidesAreasGetsItsSwitches)
{
    // P010 is not one of the base's switches. The base has to hand it on unread, and P010=0 must
    // replace it when OK is pressed.
    addRow(QStringLiteral("020-DATASENTAKULIST"), -1, -1, QStringLiteral("P010=1"));
    TDefaultPrintRec rec = record();
    HiddenAreasDlg dlg(DM);
    dlg.setDefaultPrintRec(&rec);
    dlg.setPrepare(true);
    dlg.show();
    EXPECT_EQ(dlg.seenSonota, QStringLiteral("P010=1"));
    EXPECT_FALSE(dlg.grpColor->isVisible());
    EXPECT_FALSE(dlg.txtStartPage->isVisible());
    dlg.btnOKClick(dlg.btnOK);
    EXPECT_EQ(styleRows(), QStringList{QStringLiteral("020-DATASENTAKULIST|-1|-1|-1|-1|-1|-1|-1|P010=0")});
}

TEST_F(PrintDlgBoxTest, ColourButtonHandsBackAndStoresAtOnce)
{
    TDefaultPrintRec rec = record();
    auto dlg = dialog(rec);
    shot(dlg.get(), "PrintDlgBox");
    // Neither of the two modes, so the check after the click also shows that the function was
    // called.
    int mode = -1;
    // Called in place of running the colour dialog, so the box can be worked from code and its
    // result handed back without a modal loop.
    TPrintDlgBox::SetColorSetBoxExec([&](TPrnColorSetBox &box) {
        // isVisibleTo() tells whether the label would show if the box were shown; isVisible()
        // would be false as long as the box itself is not on the screen.
        mode = box.lblKankyoColor->isVisibleTo(&box) ? 1 : 0;
        EXPECT_EQ(box.PanelColor(0), EnvLine1);
        SetPrnColorPicker([](QWidget *, const QColor &) { return std::optional<QColor>(QColor(0, 0, 255)); });
        // Panel 3 is NetColor2, as 0 is LineColor1 and 1 is LineColor2.
        box.btnLineColor1Click(3);
        box.btnOKClick();
        return box.result();
    });
    // The colour dialog also stores the operator's custom colours in STYLECOLOR, under a name
    // without 020-. The rows are filtered below so that only the report's own is compared.
    dlg->btnColorSelectClick();
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(rec.NetColor2, 0xFF0000); // blue as 0x00BBGGRR
    EXPECT_EQ(rec.LineColor1, EnvLine1);
    // Written before the dialog closes; mode 1 leaves the environment alone.
    EXPECT_EQ(styleRows().filter(QStringLiteral("020-")),
              QStringList{QStringLiteral("020-DATASENTAKULIST|-1|-1|-1|-1|-1|-1|%1|").arg(0xFF0000)});
    EXPECT_EQ(SystemDef.NetColor2, EnvNet2);
    // Cancel hands back nothing.
    TPrintDlgBox::SetColorSetBoxExec([&](TPrnColorSetBox &box) {
        // The picker set by the first function is still in force, so panel 0 does turn blue;
        // cancelling the box is what keeps that from the record.
        box.btnLineColor1Click(0);
        box.done(mrCancel);
        return box.result();
    });
    dlg->btnColorSelectClick();
    EXPECT_EQ(rec.LineColor1, EnvLine1);
    dlg->btnCancelClick();
}

TEST(PrnColorSetText, CustomColoursAsStored)
{
    // One colour for each letter from ColorA to ColorP. The bytes are written as blue, green, red:
    // red becomes 0000FF and 0x12, 0x34, 0x56 becomes 563412.
    QList<QColor> colors(16, QColor(Qt::white));
    colors[0] = QColor(255, 0, 0);
    colors[15] = QColor(0x12, 0x34, 0x56);
    const QString text = CustomColorText(colors);
    EXPECT_TRUE(text.startsWith(QStringLiteral("ColorA=0000FF\rColorB=FFFFFF\r")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("ColorP=563412\r")));
    // Every entry ends with CR, the last one too.
    EXPECT_EQ(text.count(u'\r'), 16);
    const struct {
        const char *what;
        QString text;
    } reads[] = {
        {"CR", text},
        {"LF", QString(text).replace(u'\r', u'\n')},
        {"CR LF", QString(text).replace(QStringLiteral("\r"), QStringLiteral("\r\n"))},
    };
    for (const auto &r : reads)
        EXPECT_EQ(CustomColorsFromText(r.text), colors) << r.what;
    EXPECT_EQ(CustomColorsFromText(QString()), QList<QColor>(16, QColor(Qt::white)));
    // A value that is no hex number and a line without an entry are passed over, and reading goes
    // on behind them. The letter and not the position decides the place, so ColorB lands at index
    // 1; the short FF counts as 0000FF, which is red.
    EXPECT_EQ(CustomColorsFromText(QStringLiteral("ColorC=zz\rjunk\rColorB=FF")).at(1), QColor(255, 0, 0));
}

TEST_F(PrintDlgBoxTest, CustomColoursAreKeptPerOperatorAlsoAfterCancel)
{
    QList<QColor> seen;
    // Stands in for the system's colour dialog: it notes the 16 custom colours it finds, changes
    // the third, and returns no colour, as when the user cancels.
    SetPrnColorPicker([&](QWidget *, const QColor &) {
        seen.clear();
        for (int i = 0; i < 16; ++i)
            seen << QColorDialog::customColor(i);
        QColorDialog::setCustomColor(2, QColor(0, 128, 0));
        return std::optional<QColor>();
    });
    {
        TPrnColorSetBox box(DM);
        box.setPrepare(true);
        box.show();
        box.btnLineColor1Click(0);
        // The operator has no stored custom colours yet, so all 16 are white.
        EXPECT_EQ(seen, QList<QColor>(16, QColor(Qt::white)));
        QTest::mouseClick(box.btnCancel, Qt::LeftButton);
        EXPECT_FALSE(box.isVisible());
    }
    // Another user of the process-wide colours in between.
    QColorDialog::setCustomColor(2, QColor(Qt::black));
    {
        TPrnColorSetBox box(DM);
        box.setPrepare(true);
        box.btnLineColor1Click(1);
        // The green comes back although black was set in between: the box puts the operator's
        // stored colours in place before it calls the picker. It was stored although both the
        // picker and the first box were cancelled.
        EXPECT_EQ(seen.value(2), QColor(0, 128, 0));
        EXPECT_EQ(box.PanelColor(1), EnvLine2); // cancelled: the panel stays
        box.done(mrCancel);
    }
    DM->IBDatabaseDEF.disconnect();
    const QStringList stored =
        rows(m_def, QStringLiteral("SELECT SSTR FROM STYLECOLOR WHERE OPCODE=10012 AND STYLENAME='Pallet_CustomColor'"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().contains(QStringLiteral("ColorC=008000\r")));
}

TEST_F(PrintDlgBoxTest, ColourDialogModes)
{
    DM->IBDatabaseDEF.disconnect();
    // Gives the operator a row in SYSDEF, the table in which the environment's colours are kept
    // and from which they are read below.
    exec(m_def, QStringLiteral("INSERT INTO SYSDEF (OPCODE) VALUES (10012)"));
    ASSERT_TRUE(DM->fnAccDefConnected());
    SetPrnColorPicker([](QWidget *, const QColor &) { return std::optional<QColor>(QColor(0, 0, 255)); });
    {
        // Mode 0: the chosen colours become the environment's.
        TPrnColorSetBox box(DM);
        box.setProcType(0);
        box.setPrepare(true);
        box.show();
        EXPECT_FALSE(box.lblKankyoColor->isVisible());
        box.btnLineColor1Click(0);
        EXPECT_EQ(box.LineColor1(), EnvLine1); // only OK takes the panels
        box.btnOKClick();
        EXPECT_EQ(box.result(), int(mrOk));
        // OK in mode 0 changes the running program's settings as well as the table; the colours
        // that were not touched keep their values.
        EXPECT_EQ(SystemDef.LineColor1, 0xFF0000);
        EXPECT_EQ(SystemDef.NetColor2, EnvNet2);
    }
    DM->IBDatabaseDEF.disconnect();
    // Here the colours are stored as plain numbers, LineColor2 as 2236962, and not as -1 as in a
    // report's row.
    EXPECT_EQ(rows(m_def, QStringLiteral("SELECT PLINECOLOR1, PLINECOLOR2 FROM SYSDEF WHERE OPCODE=10012")),
              QStringList{QStringLiteral("%1|%2").arg(0xFF0000).arg(EnvLine2)});
    ASSERT_TRUE(DM->fnAccDefConnected());
    {
        // Mode 1: back to the environment's colours after a change; No keeps the change.
        TPrnColorSetBox box(DM);
        box.setProcType(1);
        // Given before setPrepare() and unlike any of the environment's colours, so the return to
        // those can be seen.
        box.setLineColor1(0x010101);
        box.setNetColor1(0x020202);
        box.setPrepare(true);
        box.show();
        shot(&box, "PrnColorSetBox");
        EXPECT_TRUE(box.lblKankyoColor->isVisible());
        box.btnLineColor1Click(1);
        // The answer must be waiting before the click, because the question is asked and answered
        // within the call.
        m_sink.queueAnswer(mrNo);
        box.lblKankyoColorClick();
        EXPECT_EQ(box.PanelColor(1), 0xFF0000);
        m_sink.queueAnswer(mrYes);
        box.lblKankyoColorClick();
        EXPECT_EQ(m_sink.last().text, QStringLiteral("帳票の色を環境設定の色に戻します。\r\nよろしいですか？"));
        // Yes only sets the panels back. The box stays open, and its colours change when OK takes
        // them over.
        EXPECT_TRUE(box.isVisible());
        box.btnOKClick();
        // Compared with SystemDef and not with the constants above, since the mode 0 part has made
        // LineColor1 blue. The outer parentheses keep the macro from splitting the lists at their
        // commas.
        EXPECT_EQ((QList<int>{box.LineColor1(), box.LineColor2(), box.NetColor1(), box.NetColor2()}),
                  (QList<int>{SystemDef.LineColor1, SystemDef.LineColor2, SystemDef.NetColor1, SystemDef.NetColor2}));
    }
    DM->IBDatabaseDEF.disconnect();
    // The same row as before: OK in mode 1 hands the colours to the caller and leaves SYSDEF
    // alone.
    EXPECT_EQ(rows(m_def, QStringLiteral("SELECT PLINECOLOR1, PLINECOLOR2 FROM SYSDEF WHERE OPCODE=10012")),
              QStringList{QStringLiteral("%1|%2").arg(0xFF0000).arg(EnvLine2)});
}

} // namespace
