// The tax-method settings dialog on a copy of the test data set, driven
// through its real widgets offscreen. PNG renders go to $TV_SHOT_DIR.
#include "controls/GuiTestApp.h"
#include "controls/KikanPanel12.h"
#include "controls/TavrelExDateEdit.h"
#include "controls/WindowUtils.h"
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPageControl.h"
#include "dialogs/TaxKazeiSetBox.h"
#include "foundation/ProcessLauncher.h"
#include "tax/TaxDataSetFixture.h"
#include "tax/TaxKazeiSetStore.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Fixture that owns one dialog at a time and reaches its widgets by object name. A test changes
// acc before it calls open(), because open() assigns acc to the global AccInf and passes it to the
// dialog. SystemDef and DataAccessKbn are globals too, so SetUp gives them fixed values and
// TearDown puts them back before the base class cleans up.
class TaxKazeiSetBoxTest : public TaxDataSetTest {
protected:
    static void SetUpTestSuite()
    {
        // Qt needs the application object before the first widget is constructed, so it comes
        // ahead of the data set's own suite set-up.
        ensureGuiApp();
        TaxDataSetTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        TaxDataSetTest::SetUp();
        // Taken after the base SetUp, so TearDown returns to the state the base class left and not
        // to the one before it.
        m_savedSystemDef = SystemDef;
        SystemDef.OPCODE = 10;
        SystemDef.OPSCODE.clear();
        DataAccessKbn = 0;
    }
    void TearDown() override
    {
        // The dialog was built on *DM, so it goes first, while the base class still has the data
        // set up.
        m_box.reset();
        // Objects given to deleteLater() wait for an event loop, and none is running here; without
        // this flush they would outlive the data set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SystemDef = m_savedSystemDef;
        DataAccessKbn = 0;
        TaxDataSetTest::TearDown();
    }

    // Opens the dialog as the operator sees it (not modal, kept by the test).
    TTaxKazeiSetBox &open(int dataAccessKbn = 0)
    {
        AccInf = acc;
        DataAccessKbn = dataAccessKbn;
        // The new dialog is constructed before the old one is destroyed, so a second open() in one
        // test has both alive for a moment. References and widget pointers from the earlier open()
        // are invalid afterwards.
        m_box = std::make_unique<TTaxKazeiSetBox>(*DM, acc, dataAccessKbn);
        // Tests read result(), Saved() and the record after OK or Cancel has closed the dialog, so
        // it has to outlive its closing; m_box is its owner.
        m_box->ManualFree = true;
        m_box->SetPrepare(true);
        m_box->show();
        // Handles the events that show() posted, so that layout and focus are settled before the
        // first check.
        QCoreApplication::processEvents();
        return *m_box;
    }

    // Finds a child by name and type: an object of that name which is not a T counts as not found.
    // A miss is recorded as a failure with the name and nullptr is returned, so names given to the
    // helpers below, which use the pointer at once, must exist in the dialog.
    template <class T>
    T *w(const char *name)
    {
        T *found = m_box->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char *name) { return w<QLineEdit>(name)->text(); }
    bool enabled(const char *name) { return w<QWidget>(name)->isEnabled(); }
    bool checked(const char *name) { return w<QAbstractButton>(name)->isChecked(); }

    // Sends the event straight to the widget, so its handler runs without a real focus change:
    // QApplication::focusWidget() stays as it was and the window need not be active. Tests that
    // depend on real focus call setFocus() instead.
    static void focusIn(QWidget *e)
    {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(e, &in);
    }
    static void focusOut(QWidget *e)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(e, &out);
    }
    // Types into an edit between entering and leaving it.
    void type(const char *name, const QString &typed)
    {
        auto *e = w<QLineEdit>(name);
        // Entering may rewrite the text, for example "1,234,567" to "1234567", so the selection is
        // made after it. The typed keys then replace whatever the handler left.
        focusIn(e);
        e->selectAll();
        // keyClicks() with an empty string sends nothing and would leave the old text; Backspace
        // on the selection empties the edit.
        if (typed.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, typed);
        // The formatting and limits that tests look for after typing, such as separators or the
        // cap of 100.0, are applied on leaving.
        focusOut(e);
    }
    // A zero date stands for an empty edit, and date() below turns an empty edit back into
    // TDateTime(), so both directions use the same convention.
    void setDate(const char *name, TDateTime d)
    {
        auto *e = w<TTavrelExDateEdit>(name);
        if (d.isZero())
            e->SetEditEmpty();
        else
            e->setDateTime(d);
    }
    TDateTime date(const char *name) { return w<TTavrelExDateEdit>(name)->DateTime().value_or(TDateTime()); }

    void pressOk() { QTest::mouseClick(w<QPushButton>("btnOK"), Qt::LeftButton); }

    static void shot(QWidget *wd, const char *name)
    {
        // Without the variable nothing is rendered, so an ordinary run leaves no files. With it, a
        // picture of the same name is overwritten by the next run.
        const QByteArray dir = qgetenv("TV_SHOT_DIR");
        if (!dir.isEmpty())
            wd->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
    }

    // Builds a new store on each call, so the values come from the data set and not from the
    // record that the open dialog holds.
    TTAXPAR stored() { return TTaxKazeiSetStore(*DM, acc, 0).KazeiSetRec(); }

    std::unique_ptr<TTaxKazeiSetBox> m_box;
    TSystemDef m_savedSystemDef;
};

} // namespace

TEST_F(TaxKazeiSetBoxTest, ADataSetWithoutSettingsShowsTheDefaults)
{
    // Has to be set before open(): it is what makes btnKani the checked method below, although the
    // data set holds no settings yet.
    acc.TAXKANNI = 1;
    TTaxKazeiSetBox &box = open();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("課税方式設定"));
    const QStringList tabs = {QStringLiteral("計算方式設定"), QStringLiteral("納税者・税務署処理欄"),
                              QStringLiteral("付記事項・参考事項"), QStringLiteral("金融機関・税理士")};
    ASSERT_EQ(box.PageControl()->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(box.PageControl()->tabText(i), tabs[i]);
    const char *rates[6] = {"txtMinasiRit1", "txtMinasiRit2", "txtMinasiRit3",
                            "txtMinasiRit4", "txtMinasiRit5", "txtMinasiRit6"};
    // The deemed rates fall by ten from class to class: i = 0 gives 90, i = 3 gives 60 and i = 5
    // gives 40.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text(rates[i]), QString::number(90 - 10 * i));
    EXPECT_TRUE(checked("btnKani"));            // the company's method
    EXPECT_TRUE(checked("btnUriageWarimodoshi")); // sales by allocation
    EXPECT_TRUE(checked("btnSiireTsumiage"));    // purchases by accumulation
    EXPECT_TRUE(checked("btnSinkoku1"));
    EXPECT_TRUE(checked("btnKikanTokurei1"));
    EXPECT_EQ(date("txtKikanFrom"), ymd(2024, 4, 1));
    EXPECT_EQ(date("txtKikanTo"), ymd(2025, 3, 31));
    auto *panel = w<TxKikanPanel12>("KikanPanel12");
    // Cells count months from the start of the business year, so with a year from April cell 0 is
    // April 2024 and cell 11 is March 2025, matching the two dates above.
    EXPECT_EQ(panel->Stno(), 0);
    EXPECT_EQ(panel->Edno(), 11);
    EXPECT_EQ(text("txtChukanNoufu"), QStringLiteral("0"));
    EXPECT_EQ(text("btnSanko3_Rit"), QStringLiteral("0.0"));
    // No branch management: no branch choice.
    EXPECT_TRUE(w<QWidget>("cmbSiten")->isHidden());
    // Focus on the period panel; its hint in the hint area.
    EXPECT_EQ(QApplication::focusWidget(), panel);
    EXPECT_TRUE(box.HintArea()->toPlainText().startsWith(QStringLiteral("集計期間を選択します。")));
    // Tab order of page 4: top to bottom, left to right.
    {
        QStringList order;
        QWidget *at = w<QWidget>("txtKinyu");
        // The focus chain is a ring that also holds containers and inner parts, so unnamed widgets
        // and those without tab focus are passed over. isHidden() is asked instead of isVisible(),
        // because page 4 is not the current page and its widgets are not visible yet. The guard
        // ends the walk after 500 steps if fewer than nine names turn up, and the comparison then
        // fails.
        for (int guard = 0; at && order.size() < 9 && guard < 500; ++guard, at = at->nextInFocusChain()) {
            if (!at->objectName().isEmpty() && (at->focusPolicy() & Qt::TabFocus) && !at->isHidden())
                order << at->objectName();
        }
        EXPECT_EQ(order, QStringList({"txtKinyu", "cmbKinyu", "txtKinyuMise", "cmbKinyuMise", "cmbYokin", "txtKouzaNo",
                                      "txtYubinkyoku", "txtChokinNo", "cboxKoukinKouza"}));
    }
    // The design size holds all four pages.
    EXPECT_LE(box.minimumSizeHint().width(), 964);
    EXPECT_LE(box.minimumSizeHint().height(), 652);
    for (int i = 0; i < 4; ++i) {
        box.PageControl()->setCurrentIndex(i);
        const char *names[4] = {"tax_kazei_page1", "tax_kazei_page2", "tax_kazei_page3", "tax_kazei_page4"};
        shot(&box, names[i]);
    }
}

TEST_F(TaxKazeiSetBoxTest, EnabledStatesFollowMethodAndDeduction)
{
    TTaxKazeiSetBox &box = open();
    // All eight combinations. general holds for btnGensoku, anbun also needs btnSanko2_1, and rit
    // needs btnSanko3_2 on top of both. The second row therefore enables the two ratio choices but
    // not the ratio edit, while the four btnKani rows have all three false.
    const struct {
        const char *method, *deduction, *ratio;
        bool general, anbun, rit;
    } cases[] = {
        {"btnGensoku", "btnSanko2_1", "btnSanko3_2", true, true, true},
        {"btnGensoku", "btnSanko2_1", "btnSanko3_1", true, true, false},
        {"btnGensoku", "btnSanko2_2", "btnSanko3_2", true, false, false},
        {"btnGensoku", "btnSanko2_2", "btnSanko3_1", true, false, false},
        {"btnKani", "btnSanko2_1", "btnSanko3_2", false, false, false},
        {"btnKani", "btnSanko2_1", "btnSanko3_1", false, false, false},
        {"btnKani", "btnSanko2_2", "btnSanko3_2", false, false, false},
        {"btnKani", "btnSanko2_2", "btnSanko3_1", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.deduction << " " << c.ratio);
        // The ratio and deduction first, the method last, as a user might.
        w<QAbstractButton>("btnGensoku")->click();
        // click() does nothing on a disabled button. After a btnKani row the deduction buttons are
        // disabled, so the general method has to be pressed before this. With btnSanko2_2 the
        // ratio buttons are disabled as well and the next click has no effect, which is why rit is
        // false in both of those rows.
        w<QAbstractButton>(c.deduction)->click();
        w<QAbstractButton>(c.ratio)->click();
        w<QAbstractButton>(c.method)->click();
        // These belong to the simplified method and are the exact opposite of the list that
        // follows.
        for (const char *n : {"txtMinasiRit1", "txtMinasiRit6", "cboxKanben", "cboxKaniFuhyoGokeiKeisan"})
            EXPECT_EQ(enabled(n), !c.general) << n;
        for (const char *n : {"btnSanko2_1", "btnSanko2_2", "lblKazeiUri95", "cboxKoujyoZeigakuChousei",
                              "txtKojoZeigaku1_D", "txtKojoZeigaku3_C", "btnSiireTsumiage", "btnSiireWarimodoshi",
                              "cboxTokureiKeisanUriage2", "cboxTokureiKeisanSiire1"})
            EXPECT_EQ(enabled(n), c.general) << n;
        EXPECT_EQ(enabled("btnSanko3_1"), c.anbun);
        EXPECT_EQ(enabled("btnSanko3_2"), c.anbun);
        EXPECT_EQ(enabled("btnSanko3_Rit"), c.rit);
        // The sales side does not depend on the method, so these three stay enabled in every row.
        EXPECT_TRUE(enabled("btnUriageTsumiage"));
        EXPECT_TRUE(enabled("btnUriageWarimodoshi"));
        EXPECT_TRUE(enabled("cboxTokureiKeisanUriage1"));
    }
    // The adjustment grids: one at a time.
    auto *old = w<QAbstractButton>("cboxKoujyoZeigakuChousei");
    // The last row left btnKani chosen, which disables cboxKoujyoZeigakuChousei; without going
    // back to the general method the click on it would be lost.
    w<QAbstractButton>("btnGensoku")->click();
    EXPECT_FALSE(w<QWidget>("pnlKoujyoZeigakuChousei2_1")->isHidden());
    EXPECT_TRUE(w<QWidget>("pnlKoujyoZeigakuChousei2_2")->isHidden());
    old->click();
    EXPECT_TRUE(w<QWidget>("pnlKoujyoZeigakuChousei2_1")->isHidden());
    EXPECT_FALSE(w<QWidget>("pnlKoujyoZeigakuChousei2_2")->isHidden());
    box.PageControl()->setCurrentIndex(0);
    shot(&box, "tax_kazei_page1_old_grid");
}

// A data set that may only be read: only the period and the branch change,
// OK checks and keeps the record without writing anything.
TEST_F(TaxKazeiSetBoxTest, AReadOnlyDataSetIsNeverWritten)
{
    // With branch management on, the branch box belongs to the controls that must stay usable in a
    // read-only data set.
    acc.SITEN_KANRI = 1;
    TTaxKazeiSetBox &box = open(1);
    for (const char *n : {"KikanPanel12", "txtKikanFrom", "txtKikanTo", "cmbSiten", "btnOK", "btnCancel"})
        EXPECT_TRUE(enabled(n)) << n;
    for (const char *n : {"btnGensoku", "btnKani", "txtMinasiRit1", "btnUriageTsumiage", "btnSiireTsumiage",
                          "txtChukanNoufu", "txtKojoZeigaku1_D", "btnSinkoku2", "btnKikanTokurei2", "btnSanko1_2",
                          "btnSanko2_2", "txtTeisyutuHizuke", "txtDaihyo", "cboxFukijiko1", "cbox2wariTokurei",
                          "txtKinyu", "txtZeirisi1"})
        EXPECT_FALSE(enabled(n)) << n;
    // An ordinary open puts the focus on the period panel; here it is on OK.
    EXPECT_EQ(QApplication::focusWidget(), w<QWidget>("btnOK"));
    shot(&box, "tax_kazei_readonly");

    auto *panel = w<TxKikanPanel12>("KikanPanel12");
    panel->setStno(3);
    panel->setEdno(5);
    // The cells were set by program and not by the mouse, so the release handler that turns them
    // into dates is called by hand. Cells 3 to 5 of a year from April are July to September, hence
    // 1 July to 30 September.
    box.KikanPanel12MouseUp();
    pressOk();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), int(mrOk));
    // The result is mrOk as for an ordinary save, so a caller can tell only from Saved() that
    // nothing was stored.
    EXPECT_FALSE(box.Saved());
    EXPECT_EQ(box.KazeiSetRec().KAISI, ymd(2024, 7, 1));
    EXPECT_EQ(box.KazeiSetRec().OWARI, ymd(2024, 9, 30));
    // Not even the default row may be created by loading. An ordinary open leaves one row behind,
    // as the checks test further down shows.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TAX_KAZEIHOUSIKI")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='消費税設定'")), QStringLiteral("0"));
}

TEST_F(TaxKazeiSetBoxTest, EditFilters)
{
    open();
    // The deemed rates accept keys only while the simplified method is chosen.
    w<QAbstractButton>("btnKani")->click();
    // Deemed rates: empty becomes 0, over 98 becomes 99, letters never enter.
    type("txtMinasiRit1", QString());
    EXPECT_EQ(text("txtMinasiRit1"), QStringLiteral("0"));
    // The letters drop out and the two nines remain, giving 99.
    type("txtMinasiRit2", QStringLiteral("a9b9"));
    EXPECT_EQ(text("txtMinasiRit2"), QStringLiteral("99"));
    type("txtMinasiRit3", QStringLiteral("75"));
    EXPECT_EQ(text("txtMinasiRit3"), QStringLiteral("75"));
    // Only two digits fit: the 3 is not taken, so the result is 12 and not the upper limit of 99.
    type("txtMinasiRit4", QStringLiteral("123"));
    EXPECT_EQ(text("txtMinasiRit4"), QStringLiteral("12"));

    // The equivalent ratio: one decimal, at most 100.0, only digits and ".".
    w<QAbstractButton>("btnGensoku")->click();
    w<QAbstractButton>("btnSanko3_2")->click();
    // Five characters make room for the whole of "100.5", so the next check meets the limit of
    // 100.0 and not the length of the edit.
    w<QLineEdit>("btnSanko3_Rit")->setMaxLength(5);
    type("btnSanko3_Rit", QStringLiteral("100.5"));
    EXPECT_EQ(text("btnSanko3_Rit"), QStringLiteral("100.0"));
    // Only one decimal is kept, so 12.34 becomes 12.3. In the next case "x" and "-" are refused,
    // and the remaining 7 gets its decimal on leaving.
    type("btnSanko3_Rit", QStringLiteral("12.34"));
    EXPECT_EQ(text("btnSanko3_Rit"), QStringLiteral("12.3"));
    type("btnSanko3_Rit", QStringLiteral("x-7"));
    EXPECT_EQ(text("btnSanko3_Rit"), QStringLiteral("7.0"));
    type("btnSanko3_Rit", QString());
    EXPECT_EQ(text("btnSanko3_Rit"), QStringLiteral("0.0"));

    // Amounts: separators on leaving, plain on entering, "▲" as minus.
    type("txtChukanNoufu", QStringLiteral("1234567"));
    EXPECT_EQ(text("txtChukanNoufu"), QStringLiteral("1,234,567"));
    auto *noufu = w<QLineEdit>("txtChukanNoufu");
    focusIn(noufu);
    EXPECT_EQ(noufu->text(), QStringLiteral("1234567"));
    focusOut(noufu);
    // This amount takes no minus: letter and hyphens are dropped and 1234 is left. txtKazeiUriage
    // below does accept a leading minus.
    type("txtChukanNoufuJyoto", QStringLiteral("12a-3-4"));
    EXPECT_EQ(text("txtChukanNoufuJyoto"), QStringLiteral("1,234"));
    type("txtKazeiUriage", QStringLiteral("-500"));
    EXPECT_EQ(text("txtKazeiUriage"), QStringLiteral("-500"));
    auto *kijun = w<QLineEdit>("txtKazeiUriage");
    // setText() goes past the key filter, so the edit can hold "▲" as a displayed value might.
    // Entering turns it into "-2500", and leaving adds the separator again.
    kijun->setText(QStringLiteral("▲2,500"));
    focusIn(kijun);
    EXPECT_EQ(kijun->text(), QStringLiteral("-2500"));
    focusOut(kijun);
    EXPECT_EQ(kijun->text(), QStringLiteral("-2,500"));
    type("txtMenzeiUriagegaku", QString());
    EXPECT_EQ(text("txtMenzeiUriagegaku"), QStringLiteral("0"));
    m_box->PageControl()->setCurrentIndex(2);
    shot(m_box.get(), "tax_kazei_page3_filters");

    // What the edits show is what OK stores.
    pressOk();
    // The deemed rates are stored as fractions, so "99" becomes 0.99 and "12" becomes 0.12. KAZE
    // is 0 because the general method was chosen after the rates were typed; the rates are kept
    // all the same.
    const TTAXPAR r = stored();
    EXPECT_EQ(r.NOUFU1, yen(1234567));
    EXPECT_EQ(r.NOUFU4, yen(1234));
    EXPECT_EQ(r.KIJUNURI, yen(-2500));
    EXPECT_EQ(r.SIR_RATE1, yen(0));
    EXPECT_EQ(r.SIR_RATE2, dec("0.99"));
    EXPECT_EQ(r.SIR_RATE3, dec("0.75"));
    EXPECT_EQ(r.SIR_RATE4, dec("0.12"));
    EXPECT_EQ(r.jWARIAI, yen(0));
    EXPECT_EQ(r.KAZE, 0);
}

// cboxTokureiKeisanUriage2 cannot stay ticked together with either of the other two: ticking one
// side clears the other. The general method must be in force, because the simplified one disables
// two of the three boxes.
TEST_F(TaxKazeiSetBoxTest, SpecialCalculationsStayExclusive)
{
    open();
    auto *u1 = w<QAbstractButton>("cboxTokureiKeisanUriage1");
    auto *u2 = w<QAbstractButton>("cboxTokureiKeisanUriage2");
    auto *s1 = w<QAbstractButton>("cboxTokureiKeisanSiire1");
    u1->click();
    EXPECT_TRUE(u1->isChecked());
    u2->click();
    EXPECT_TRUE(u2->isChecked());
    EXPECT_FALSE(u1->isChecked());
    s1->click();
    EXPECT_TRUE(s1->isChecked());
    EXPECT_FALSE(u2->isChecked());
    u2->click();
    EXPECT_FALSE(s1->isChecked());
    u1->click();
    EXPECT_TRUE(u1->isChecked());
    EXPECT_FALSE(u2->isChecked());
    u1->click(); // unticking changes nothing else
    EXPECT_FALSE(u1->isChecked());
    EXPECT_FALSE(u2->isChecked());
}

TEST_F(TaxKazeiSetBoxTest, ChecksRunInOrderWithTheirBoxes)
{
    TTaxKazeiSetBox &box = open();
    // Gives line i of the latest message box, or an empty string if there was no box or it carries
    // no record, so a missing box shows up as a failed comparison and not as a crash.
    const auto lastLine = [&](int i) {
        return m_sink.count() && m_sink.last().record ? m_sink.last().record->Caption[std::size_t(i)].Text : QString();
    };
    // 1: no start date
    setDate("txtKikanFrom", TDateTime());
    // Both dates are empty, yet only the start date is reported: the checks stop at the first
    // failure.
    setDate("txtKikanTo", TDateTime());
    // Starting from the last page shows that a failed check brings the page of its field to the
    // front, here from index 3 to 0.
    box.PageControl()->setCurrentIndex(3);
    pressOk();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(lastLine(0), QStringLiteral("集計期間（自）の値が適正ではありません。"));
    EXPECT_EQ(lastLine(1), QStringLiteral("正しい日付を入力して下さい。"));
    EXPECT_EQ(box.PageControl()->currentIndex(), 0);
    shot(&box, "tax_kazei_check1");
    // 2: no end date
    setDate("txtKikanFrom", ymd(2024, 4, 1));
    pressOk();
    EXPECT_EQ(lastLine(0), QStringLiteral("集計期間（至）の値が適正ではありません。"));
    // 3: sales accumulated with purchases allocated; the dates come reversed
    setDate("txtKikanFrom", ymd(2025, 3, 31));
    // The start is now later than the end. The two are exchanged before the methods are checked,
    // so the edits already show the right order when that check refuses the entry.
    setDate("txtKikanTo", ymd(2024, 4, 1));
    w<QAbstractButton>("btnUriageTsumiage")->click();
    w<QAbstractButton>("btnSiireWarimodoshi")->click();
    pressOk();
    EXPECT_EQ(lastLine(0), QStringLiteral("売上計算方式に積上方式を選択すると仕入計算方式に割戻方式は選択できません。"));
    EXPECT_EQ(QApplication::focusWidget(), w<QWidget>("btnSiireWarimodoshi"));
    EXPECT_EQ(date("txtKikanFrom"), ymd(2024, 4, 1)); // swapped silently
    EXPECT_EQ(date("txtKikanTo"), ymd(2025, 3, 31));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TAX_KAZEIHOUSIKI")), QStringLiteral("1")); // read, not saved
    // Opening has already stored the default. Accumulation is kept as 1, as UriageKeisan shows at
    // the end of the test, so a 0 here means the refused choice was not written.
    EXPECT_EQ(value(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='消費税設定' AND ACODE='売上計算方式'")),
              QStringLiteral("0"));
    // 4: a corporation without its trade name
    w<QAbstractButton>("btnSiireTsumiage")->click();
    w<QLineEdit>("txtYagou")->clear();
    // Counting from here proves that the missing name raises exactly one box and that the
    // successful OK below adds none.
    const int before = m_sink.count();
    pressOk();
    EXPECT_EQ(m_sink.count(), before + 1);
    EXPECT_EQ(lastLine(0), QStringLiteral("名称または屋号が登録されていません。"));
    EXPECT_EQ(lastLine(1), QStringLiteral("名称または屋号には、基本設定の会社名が代入されます。"));
    EXPECT_EQ(box.PageControl()->currentIndex(), 1);
    EXPECT_TRUE(box.isVisible());
    w<QLineEdit>("txtYagou")->setText(QStringLiteral("株式会社デモ商事"));
    pressOk();
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(box.Saved());
    EXPECT_EQ(m_sink.count(), before + 1);
    const TTAXPAR r = stored();
    EXPECT_EQ(r.KAISI, ymd(2024, 4, 1));
    EXPECT_EQ(r.OWARI, ymd(2025, 3, 31));
    EXPECT_EQ(r.UriageKeisan, 1);
    EXPECT_EQ(r.SiireKeisan, 1);
}

TEST_F(TaxKazeiSetBoxTest, AnIndividualWithoutRepresentativeIsAskedAndStaysOpen)
{
    // Data type 2 is an individual. The representative's name is then required, and cboxYagouPrint
    // and cboxFurikaeKeizoku become available.
    acc.DATATYPE = 2;
    acc.AO_SIMEI = QStringLiteral("山田太郎");
    acc.AO_KANA = QStringLiteral("ﾔﾏﾀﾞﾀﾛｳ");
    TTaxKazeiSetBox &box = open();
    EXPECT_FALSE(w<QWidget>("cboxYagouPrint")->isHidden());
    EXPECT_TRUE(enabled("cboxFurikaeKeizoku"));
    // No: the box, the name stays empty, the dialog stays open.
    w<QLineEdit>("txtDaihyo")->setText(QStringLiteral("\u3000"));
    // The edit holds a single full-width space, which counts as no name although the text is not
    // empty. The answer is queued before OK, because the box is raised and answered inside
    // pressOk().
    m_sink.queueAnswer(mrNo);
    pressOk();
    // Stops the test if no record came with the box, since the next lines dereference it.
    ASSERT_TRUE(m_sink.last().record);
    EXPECT_EQ(m_sink.last().record->Caption[0].Text, QStringLiteral("代表者氏名が入力されていません。"));
    EXPECT_EQ(m_sink.last().record->DlgButtons, MsgBtns(mbYes, mbNo));
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(text("txtDaihyo"), QStringLiteral("\u3000"));
    EXPECT_EQ(QApplication::focusWidget(), w<QWidget>("txtDaihyo"));
    // Yes: name and reading from the company, still open.
    m_sink.queueAnswer(mrYes);
    // Yes only fills in the two fields and does not save, so the operator sees the name first; it
    // takes another OK to store it.
    pressOk();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(text("txtDaihyo"), acc.AO_SIMEI);
    EXPECT_EQ(text("txtDaihyoKana"), acc.AO_KANA);
    EXPECT_EQ(box.PageControl()->currentIndex(), 1);
    shot(&box, "tax_kazei_page2_individual");
    // The second OK saves.
    pressOk();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(stored().Daihyou, acc.AO_SIMEI);
    EXPECT_EQ(stored().DaihyouKana, acc.AO_KANA);
}

TEST_F(TaxKazeiSetBoxTest, PanelCellsAndDatesWhenTheDataSetStartsLater)
{
    // Only the first day of the data moves. The business year still starts in April, so cell 0
    // stays April and the months before July can be chosen too.
    acc.KAISI = ymd(2024, 7, 1);
    TTaxKazeiSetBox &box = open();
    auto *panel = w<TxKikanPanel12>("KikanPanel12");
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(panel->cellEnabled(i)) << i;
    // With April as cell 0, cells 1 and 2 are May and June, giving 1 May to 30 June, and cells 10
    // and 11 are February and March of the next year. The second row has one cell as both start
    // and end.
    const struct {
        int st, ed;
        TDateTime from, to;
    } cases[] = {
        {1, 2, ymd(2024, 5, 1), ymd(2024, 6, 30)},
        {0, 0, ymd(2024, 4, 1), ymd(2024, 4, 30)},
        {10, 11, ymd(2025, 2, 1), ymd(2025, 3, 31)},
        {0, 11, ymd(2024, 4, 1), ymd(2025, 3, 31)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.st);
        // A drag from the first cell to the last, as the operator does it.
        // (a press well after the last release: no double click)
        QTest::mousePress(panel, Qt::LeftButton, {}, panel->cellRect(c.st).center(), 1000);
        QTest::mouseMove(panel, panel->cellRect(c.ed).center());
        QTest::mouseRelease(panel, Qt::LeftButton, {}, panel->cellRect(c.ed).center());
        // Checks the panel's own geometry first, so that a drag that hit the wrong cell can be
        // told from a wrong date; the width is printed to help with that.
        EXPECT_EQ(panel->cellAt(panel->cellRect(c.st).center()), c.st) << panel->width();
        EXPECT_EQ(panel->Stno(), c.st);
        EXPECT_EQ(panel->Edno(), c.ed);
        EXPECT_EQ(date("txtKikanFrom"), c.from);
        EXPECT_EQ(date("txtKikanTo"), c.to);
        // The chosen cells also limit the edits: the start date cannot go before the first month,
        // nor the end date past the last.
        EXPECT_EQ(w<TTavrelExDateEdit>("txtKikanFrom")->MinDate(), c.from);
        EXPECT_EQ(w<TTavrelExDateEdit>("txtKikanTo")->MaxDate(), c.to);
    }
    // Dates back to cells on the next show.
    pressOk();
    EXPECT_EQ(stored().KAISI, ymd(2024, 4, 1));
    EXPECT_EQ(stored().OWARI, ymd(2025, 3, 31));
    // Changes the stored row behind the closed dialog. KazeiSetRec() loads the record first, then
    // WorkRec() gives access to it for editing, and the update writes it.
    TTaxKazeiSetStore s(*DM, acc, 0);
    s.KazeiSetRec();
    s.WorkRec().KAISI = ymd(2024, 8, 1);
    s.WorkRec().OWARI = ymd(2024, 10, 31);
    ASSERT_TRUE(s.UpdateKazeiHousikiJyoho());
    // The same dialog object is shown again and must read the row anew: 1 August is cell 4 and 31
    // October is cell 6. Keeping its earlier record would leave 0 and 11.
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->Stno(), 4);
    EXPECT_EQ(panel->Edno(), 6);
}

// With btnKikanTokurei1 the caption stays old here even if the chosen months are April to June;
// with btnKikanTokurei2 the start of the chosen period decides. The label position and the tool
// tips change together with the caption.
TEST_F(TaxKazeiSetBoxTest, NinetyFivePercentCaptionByPeriod)
{
    // A corporation whose year starts before the revised rule.
    acc.KISHU = acc.KAISI = ymd(2012, 1, 1);
    acc.KIMATU = ymd(2012, 12, 31);
    TTaxKazeiSetBox &box = open();
    // The expected positions are given for 96 dpi and scaled to the screen. The new caption has
    // two lines, so its label starts ten units higher, at 96 instead of 106.
    const int ppi = box.screen() ? int(box.screen()->logicalDotsPerInch()) : 96;
    const QString oldCaption = QStringLiteral("課税売上割合が95%未満の場合の控除税額計算方法:");
    const QString newCaption = QStringLiteral("課税売上高が５億円超 又は\n課税売上割合が95%未満の場合の控除税額計算方法:");
    EXPECT_EQ(box.KazeiUri95Label()->text(), oldCaption);
    EXPECT_EQ(box.KazeiUri95Top(), ScaleDpi(106, ppi, 96));
    // By period: the months from April apply the rule, January to March do not.
    w<QAbstractButton>("btnKikanTokurei2")->click();
    EXPECT_EQ(box.KazeiUri95Label()->text(), oldCaption); // January to December
    auto *panel = w<TxKikanPanel12>("KikanPanel12");
    // This year starts in January, so cells 3 to 5 are April to June, not July to September as in
    // the tests above.
    panel->setStno(3);
    panel->setEdno(5);
    box.KikanPanel12MouseUp();
    EXPECT_EQ(box.KazeiUri95Label()->text(), newCaption);
    EXPECT_EQ(box.KazeiUri95Top(), ScaleDpi(96, ppi, 96));
    // The tool tip carries the caption on one line, with a space where the label has its line
    // break.
    EXPECT_TRUE(w<QWidget>("btnSanko2_1")->toolTip().contains(QStringLiteral("課税売上高が５億円超 又は 課税売上割合")));
    w<QAbstractButton>("btnKikanTokurei1")->click();
    EXPECT_EQ(box.KazeiUri95Label()->text(), oldCaption);
    EXPECT_FALSE(w<QWidget>("btnSanko2_2")->toolTip().contains(QStringLiteral("５億円")));

    // Leaving a period edit after typing dates applies the rule too.
    w<QAbstractButton>("btnKikanTokurei2")->click();
    panel->setStno(0);
    panel->setEdno(11);
    box.KikanPanel12MouseUp(); // back to January to December
    EXPECT_EQ(box.KazeiUri95Label()->text(), oldCaption);
    auto *from = w<TTavrelExDateEdit>("txtKikanFrom");
    // Puts the lower limit at the start of the year, so that 1 April is accepted whatever limit
    // the panel left.
    from->setMinDate(acc.KISHU);
    from->setDateTime(ymd(2012, 4, 1));
    // setFocus() delivers real focus events only in the active window, and the rule is applied by
    // the edit's leave handling.
    QApplication::setActiveWindow(&box);
    // The focus sits in a line edit inside the date edit, so that inner part gets it and then
    // loses it to OK.
    QWidget *part = from->findChild<QLineEdit *>();
    ASSERT_NE(part, nullptr);
    part->setFocus();
    w<QWidget>("btnOK")->setFocus();
    EXPECT_EQ(box.KazeiUri95Label()->text(), newCaption);
    box.PageControl()->setCurrentIndex(2);
    shot(&box, "tax_kazei_page3_95");
}

// Every field through show, collect, save and the stored row.
TEST_F(TaxKazeiSetBoxTest, FieldsGoThroughShowCollectAndSave)
{
    // A year in which the special calculations still apply.
    acc.KISHU = acc.KAISI = ymd(2020, 4, 1);
    acc.KIMATU = ymd(2021, 3, 31);
    acc.DATATYPE = 2;
    TTaxKazeiSetStore seed(*DM, acc, 0);
    // Loads the record before WorkRec() is edited, so fields not set below keep the values the
    // store gave them.
    seed.KazeiSetRec();
    TTAXPAR &s = seed.WorkRec();
    s.KAISI = ymd(2020, 5, 1);
    s.OWARI = ymd(2020, 12, 31);
    s.KAZE = 0;
    s.SIR_RATE1 = dec("0.85");
    s.SIR_RATE2 = dec("0.75");
    s.SIR_RATE3 = dec("0.65");
    s.SIR_RATE4 = dec("0.55");
    s.SIR_RATE5 = dec("0.45");
    s.SIR_RATE6 = dec("0.35");
    s.IsKanbenKeisanKbn = 1;
    // Each amount from here to KoujyoZeigakuChousei3_C is different, 1001 to 1017, so two fields
    // exchanged on their way through the dialog would be noticed.
    s.NOUFU1 = yen(1001);
    s.NOUFU4 = yen(1002);
    s.Adjust19a = yen(1003);
    s.Adjust19b = yen(1004);
    s.Adjust18c = yen(1005);
    s.Adjust20a = yen(1006);
    s.Adjust20b = yen(1007);
    s.Adjust19c = yen(1008);
    s.KoujyoZeigakuChousei1_D = yen(1009);
    s.KoujyoZeigakuChousei2_D = yen(1010);
    s.KoujyoZeigakuChousei3_D = yen(1011);
    s.KoujyoZeigakuChousei1_E = yen(1012);
    s.KoujyoZeigakuChousei2_E = yen(1013);
    s.KoujyoZeigakuChousei3_E = yen(1014);
    s.KoujyoZeigakuChousei3_A = yen(1015);
    s.KoujyoZeigakuChousei3_B = yen(1016);
    s.KoujyoZeigakuChousei3_C = yen(1017);
    s.KIJUNURI = yen(123456789);
    // Codes count from 0 and the buttons from 1: 2 here checks btnSinkoku3, and 1 on the next line
    // checks btnKikanTokurei2.
    s.SinkokusyoKbn = 2;
    s.KazeiKikanTokurei = 1;
    s.Teisyutubi = ymd(2025, 5, 30);
    s.Sinkokubi = ymd(2025, 5, 31);
    s.Sidoubi = ymd(2025, 6, 2);
    s.Zeimusyo = QStringLiteral("麹町");
    s.Daihyou = QStringLiteral("山田太郎");
    s.DaihyouKana = QStringLiteral("ﾔﾏﾀﾞﾀﾛｳ");
    s.KeiriTantou = QStringLiteral("経理花子");
    s.SeiriBangou = QStringLiteral("12345678");
    s.YagouPrintKbn = 0;
    s.FurikaeKouzaKeizoku = 1;
    s.Fuki_Kappu = 1;
    s.Fuki_Kouji = 1;
    s.TUMIAGE = true;
    s.KOUJ = 0;
    s.KOBE = 1;
    s.jWARIAI = dec("87.5");
    s.KaniFuhyoGokeiKeisanKbn = 1;
    s.TokureiKeisanUriage010 = 1;
    s.TokureiKeisanSiire010 = 1; // its box is hidden: cleared on save
    s.ZeigakuKoujyo2WariTokurei = 1;
    s.MenzeiUriagegaku = yen(7777);
    s.Ginko = QStringLiteral("みずほ");
    s.GinkoKbn = 2;
    s.GinkoMise = QStringLiteral("丸の内");
    s.GinkoMiseKbn = 1;
    s.YokinSyubetu = QStringLiteral("1");
    s.KouzaNo = QStringLiteral("1234567");
    s.Yubinkyoku = QStringLiteral("中央");
    // The two parts share one edit as "12345-87654321" and have to be split again on saving.
    s.ChokinNo1 = QStringLiteral("12345");
    s.ChokinNo2 = QStringLiteral("87654321");
    s.KoikinKouzaFurikomi = 1;
    s.Zeirisi1 = QStringLiteral("税理士法人デモ");
    s.Zeirisi2 = QStringLiteral("税理一郎");
    // The padding blanks belong to the value and must survive the dialog unchanged.
    s.Zeirisi_Tel = QStringLiteral("03   -1234-5678");
    s.Zeirisi_H30 = 1;
    s.Zeirisi_H33 = 1;
    s.UriageKeisan = 1;
    s.SiireKeisan = 1;
    ASSERT_TRUE(seed.UpdateKazeiHousikiJyoho());
    // Read back and not taken from the seed, so anything the store itself changes is the same on
    // both sides, and fields that were never seeded, such as SCODE, can be compared too.
    const TTAXPAR before = stored();

    TTaxKazeiSetBox &box = open();
    const struct {
        const char *control;
        const char *shown;
    } shownTexts[] = {
        {"txtMinasiRit1", "85"},         {"txtMinasiRit6", "35"},        {"txtChukanNoufu", "1,001"},
        {"txtKojoZeigaku3_C", "1,017"},  {"txtKazeiUriage", "123,456,789"}, {"btnSanko3_Rit", "87.5"},
        {"txtMenzeiUriagegaku", "7,777"}, {"txtZeimusyo", "麹町"},        {"txtSeiriNo", "12345678"},
        {"txtChokinNo", "12345-87654321"}, {"txtKinyu", "みずほ"},
    };
    for (const auto &c : shownTexts)
        EXPECT_EQ(text(c.control), QString::fromUtf8(c.shown)) << c.control;
    EXPECT_TRUE(checked("btnSinkoku3"));
    EXPECT_TRUE(checked("btnKikanTokurei2"));
    EXPECT_TRUE(checked("btnSanko1_2"));
    EXPECT_TRUE(checked("btnSanko3_2"));
    EXPECT_TRUE(checked("cboxTokureiKeisanUriage1"));
    EXPECT_TRUE(checked("cboxTokureiKeisanSiire1"));
    EXPECT_EQ(w<QComboBox>("cmbKinyu")->currentIndex(), 2);
    EXPECT_EQ(date("txtTeisyutuHizuke"), ymd(2025, 5, 30));
    box.PageControl()->setCurrentIndex(1);
    shot(&box, "tax_kazei_page2_filled");
    box.PageControl()->setCurrentIndex(3);
    shot(&box, "tax_kazei_page4_filled");

    // A copy, so collecting from the widgets into it leaves the dialog's own record alone and
    // stores nothing.
    TTAXPAR collected = box.KazeiSetRec();
    box.GetDispKazeiHousikiJyoho(collected);
    EXPECT_EQ(collected.TokureiKeisanUriage010, 1);
    pressOk();
    ASSERT_TRUE(box.Saved());
    const TTAXPAR after = stored();
// Compares one field and prints its name on failure. TokureiKeisanSiire010 is left out of the list
// because it is meant to change.
#define SAME(f) EXPECT_EQ(after.f, before.f) << #f
    SAME(KAISI); SAME(OWARI); SAME(KAZE); SAME(SIR_RATE1); SAME(SIR_RATE2); SAME(SIR_RATE3); SAME(SIR_RATE4);
    SAME(SIR_RATE5); SAME(SIR_RATE6); SAME(IsKanbenKeisanKbn); SAME(NOUFU1); SAME(NOUFU4); SAME(Adjust19a);
    SAME(Adjust19b); SAME(Adjust18c); SAME(Adjust20a); SAME(Adjust20b); SAME(Adjust19c);
    SAME(KoujyoZeigakuChousei1_D); SAME(KoujyoZeigakuChousei2_D); SAME(KoujyoZeigakuChousei3_D);
    SAME(KoujyoZeigakuChousei1_E); SAME(KoujyoZeigakuChousei2_E); SAME(KoujyoZeigakuChousei3_E);
    SAME(KoujyoZeigakuChousei3_A); SAME(KoujyoZeigakuChousei3_B); SAME(KoujyoZeigakuChousei3_C); SAME(KIJUNURI);
    SAME(SinkokusyoKbn); SAME(KazeiKikanTokurei); SAME(Teisyutubi); SAME(Sinkokubi); SAME(Sidoubi); SAME(Zeimusyo);
    SAME(Nouzeiti1); SAME(Nouzeiti2); SAME(NouzeitiTel); SAME(Yagou); SAME(YagouKana); SAME(Daihyou);
    SAME(DaihyouKana); SAME(KeiriTantou); SAME(SeiriBangou); SAME(YagouPrintKbn); SAME(FurikaeKouzaKeizoku);
    SAME(Fuki_Kappu); SAME(Fuki_Nobebarai); SAME(Fuki_Kouji); SAME(Fuki_Genkin); SAME(TUMIAGE); SAME(KOUJ);
    SAME(KOBE); SAME(jWARIAI); SAME(KaniFuhyoGokeiKeisanKbn); SAME(TokureiKeisanUriage010);
    SAME(TokureiKeisanUriage020); SAME(ZeigakuKoujyo2WariTokurei); SAME(MenzeiUriagegaku); SAME(Ginko);
    SAME(GinkoKbn); SAME(GinkoMise); SAME(GinkoMiseKbn); SAME(YokinSyubetu); SAME(KouzaNo); SAME(Yubinkyoku);
    SAME(ChokinNo1); SAME(ChokinNo2); SAME(KoikinKouzaFurikomi); SAME(Zeirisi1); SAME(Zeirisi2); SAME(Zeirisi_Tel);
    SAME(Zeirisi_H30); SAME(Zeirisi_H33); SAME(UriageKeisan); SAME(SiireKeisan); SAME(SCODE);
#undef SAME
    EXPECT_EQ(before.TokureiKeisanUriage010, 1);
    // The stored row did hold the 1 before the dialog opened, so the 0 after it comes from the
    // dialog's save and not from the store.
    EXPECT_EQ(before.TokureiKeisanSiire010, 1);
    EXPECT_EQ(after.TokureiKeisanSiire010, 0);
}

// Choosing btnKani disables cboxTokureiKeisanUriage2. A special calculation that was ticked when
// the dialog opened must then be saved as 0 and not carried along unseen.
TEST_F(TaxKazeiSetBoxTest, TheSimplifiedMethodClearsTheDisabledSpecialCalculation)
{
    acc.KISHU = acc.KAISI = ymd(2022, 4, 1);
    acc.KIMATU = ymd(2023, 3, 31);
    TTaxKazeiSetStore seed(*DM, acc, 0);
    seed.KazeiSetRec();
    seed.WorkRec().TokureiKeisanUriage020 = 1;
    ASSERT_TRUE(seed.UpdateKazeiHousikiJyoho());
    open();
    EXPECT_TRUE(checked("cboxTokureiKeisanUriage2"));
    w<QAbstractButton>("btnKani")->click();
    pressOk();
    EXPECT_EQ(stored().TokureiKeisanUriage020, 0);
    EXPECT_EQ(stored().KAZE, 1);
}

TEST_F(TaxKazeiSetBoxTest, StartedByNameThroughTheLauncher)
{
    AccInf = acc;
    EXPECT_GE(SyoriClassList().IndexOfName(TaxKazeiSetProcessName), 0);
    bool acted = false;
    // SyoriKidou() does not return until the dialog is closed, so the checks are queued beforehand
    // and run in the dialog's own event loop. acted proves that they ran, and the click on Cancel
    // at the end is what lets the call return.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<TTaxKazeiSetBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        acted = true;
        EXPECT_TRUE(box->Options().contains(QStringLiteral("FormStyle=2")));
        EXPECT_TRUE(box->Options().contains(QStringLiteral("Mode=1")));
        EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(box->isModal());
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    const int r = SyoriKidou(TaxKazeiSetProcessName, 1, QStringLiteral("Mode=1"));
    EXPECT_TRUE(acted);
    EXPECT_EQ(r, int(mrCancel));
    // Cancel saves nothing, but opening has already created the default row.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TAX_KAZEIHOUSIKI")), QStringLiteral("1"));
    // Clears objects left for deferred deletion before the next dialog is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Other form styles keep the window on top.
    TTaxKazeiSetBox box(*DM, acc, 0);
    // This dialog lives on the stack, so nothing else may delete it.
    box.ManualFree = true;
    box.SetOptions({QStringLiteral("FormStyle=3")});
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A value that is not a number is accepted and also takes the flag off again that style 3 had
    // set.
    box.SetOptions({QStringLiteral("FormStyle=x")});
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Enter on the focused Cancel presses it (the buttons are not auto-default,
// and the box has no default button); Enter in an amount moves on as before.
TEST_F(TaxKazeiSetBoxTest, EnterPressesTheFocusedButton)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Enter ? "keypad Enter" : "Return");
        // Qt marks keys of the number pad with this modifier, so Key_Enter is sent the way a
        // keyboard would send it.
        const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        TTaxKazeiSetBox &box = open();
        // Both keys are meant for real focus, which needs the active window.
        QApplication::setActiveWindow(&box);
        // Starts counting before the first Enter, so a press of OK caused by Enter in the amount
        // would be caught as well.
        QSignalSpy okClicks(w<QPushButton>("btnOK"), &QAbstractButton::clicked);
        auto *amount = w<QLineEdit>("txtChukanNoufu");
        amount->setFocus(Qt::TabFocusReason);
        QTest::keyClick(amount, key, mods);
        EXPECT_NE(QApplication::focusWidget(), amount) << "Enter moves on from the edit";
        EXPECT_TRUE(box.isVisible());

        auto *cancel = w<QPushButton>("btnCancel");
        QSignalSpy cancelClicks(cancel, &QAbstractButton::clicked);
        cancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cancel, key, mods);
        EXPECT_EQ(cancelClicks.count(), 1);
        EXPECT_EQ(okClicks.count(), 0);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), int(mrCancel));
    }
}
