// The margin dialog and its number edit, driven through the real widgets.
#include "PrintTestSupport.h"

#include "printui/V64Margin.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// FilterNumberKey answers with a null QChar for a refused key. In these rows a minus passes only
// if the text is empty or wholly selected, since it has to come first. A zero after a lone "0" or
// "-" is refused, which keeps out "00" and "-0", while "1" may grow to "10". Backspace and return
// pass although they are no digits.
TEST(V64Margin, FilterNumberKeyTable)
{
    const QChar bs(0x08);
    const struct {
        const char *text;
        QChar key;
        bool all;
        bool passes;
    } cases[] = {
        {"12", u'3', false, true},  {"12", u'a', false, false}, {"12", u'.', false, false},
        {"12", bs, false, true},    {"12", u'-', false, false}, {"12", u'-', true, true},
        {"", u'-', true, true},     {"-", u'-', false, false},  {"0", u'0', false, false},
        {"-", u'0', false, false},  {"1", u'0', false, true},   {"-1", u'0', false, true},
        {"0", u'0', true, true},    {"0", u'5', false, true},   {"12", u'x', true, false},
        {"12", u'\r', false, true},
    };
    for (const auto &tc : cases)
        EXPECT_EQ(!FilterNumberKey(QString::fromUtf8(tc.text), tc.key, tc.all).isNull(), tc.passes)
            << tc.text << " + " << QString(tc.key).toStdString() << (tc.all ? " (all selected)" : "");
}

class MarginDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        printTestApp();
        d = std::make_unique<Tfmyohaku>();
        d->show();
        // Qt gives keyboard focus only to a widget in the active window, and the tests below need
        // focus both for typing and for the clamping when an edit is left.
        QApplication::setActiveWindow(d.get());
    }
    // Focus into the edit (everything selected) and type.
    static void typeInto(TEditV64 *e, const QString &keys)
    {
        e->setFocus();
        // With the whole text selected the first key replaces it, so a leading minus is accepted
        // even if the edit already holds a number.
        e->selectAll();
        QTest::keyClicks(e, keys);
    }
    std::unique_ptr<Tfmyohaku> d;
};

TEST_F(MarginDialog, TypingFollowsTheKeyRule)
{
    typeInto(d->ED_TOP, QStringLiteral("12"));
    EXPECT_EQ(d->ED_TOP->text(), QStringLiteral("12"));
    QTest::keyClick(d->ED_TOP, Qt::Key_Minus);
    EXPECT_EQ(d->ED_TOP->text(), QStringLiteral("12"));
    d->ED_TOP->selectAll();
    QTest::keyClick(d->ED_TOP, Qt::Key_Minus);
    EXPECT_EQ(d->ED_TOP->text(), QStringLiteral("-"));
    QTest::keyClicks(d->ED_TOP, QStringLiteral("0"));
    EXPECT_EQ(d->ED_TOP->text(), QStringLiteral("-"));
    // Starting from "-", the 1 gives "-1", the a is dropped, and the 0 is now allowed because a
    // digit precedes it.
    QTest::keyClicks(d->ED_TOP, QStringLiteral("1a0"));
    EXPECT_EQ(d->ED_TOP->text(), QStringLiteral("-10"));
    typeInto(d->ED_LEFT, QStringLiteral("00"));
    EXPECT_EQ(d->ED_LEFT->text(), QStringLiteral("0"));
}

// The top margin is held to 100 and the two corrections to 50 either way, judged when focus leaves
// the edit. A lone "-" is no number yet stays as typed.
TEST_F(MarginDialog, LeavingAnEditClampsIt)
{
    const struct {
        TEditV64 *Tfmyohaku::*edit;
        const char *typed;
        const char *shown;
    } cases[] = {
        {&Tfmyohaku::ED_TOP, "999", "100"}, {&Tfmyohaku::ED_LEFT, "-99", "-99"},
        {&Tfmyohaku::ED_ROW, "999", "50"},  {&Tfmyohaku::ED_COL, "-60", "-50"},
        {&Tfmyohaku::ED_TOP, "-", "-"},
    };
    for (const auto &tc : cases) {
        TEditV64 *e = (*d).*tc.edit;
        typeInto(e, QString::fromUtf8(tc.typed));
        d->OkButton->setFocus(); // leaves the edit
        EXPECT_EQ(e->text(), QString::fromUtf8(tc.shown)) << tc.typed;
    }
    EXPECT_EQ(d->LEFTMargin(), -99);
    EXPECT_EQ(d->TOPMargin(), 0); // "-" reads as 0
}

// A correction is a number around 1000 of which the edit shows the difference: 980 reads as 980 -
// 1000 = -20, and an edit of 0 gives 1000 back. The setter keeps what it was given, so 1100 is
// still returned although the edit shows 0; only OK takes over what the edits show.
TEST_F(MarginDialog, OkTakesTheNumbersAndCorrectionsAroundAThousand)
{
    d->SetTATEHOSEI(1100); // outside 950 .. 1050: shown as 0
    d->SetYOKOHOSEI(0);
    EXPECT_EQ(d->ED_ROW->text(), QStringLiteral("0"));
    EXPECT_EQ(d->ED_COL->text(), QStringLiteral("0"));
    EXPECT_EQ(d->TATEHOSEI(), 1100);
    d->SetTATEHOSEI(980);
    EXPECT_EQ(d->ED_ROW->text(), QStringLiteral("-20"));
    d->ED_ROW->setText(QStringLiteral("0"));
    typeInto(d->ED_TOP, QStringLiteral("15"));
    QSignalSpy finished(d.get(), &QDialog::finished);
    QTest::mouseClick(d->OkButton, Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->TATEHOSEI(), 1000);
    EXPECT_EQ(d->YOKOHOSEI(), 1000);
    EXPECT_EQ(d->TOPMargin(), 15);
}

TEST_F(MarginDialog, SettersLeaveAnEqualValueAlone)
{
    // Typed in an earlier showing closed without OK and without leaving the edit.
    d->ED_TOP->setText(QStringLiteral("12"));
    // The stored margin is still 0, as setText alone does not store the 12, so this call finds
    // nothing to change. A differing value such as 30 rewrites the text.
    d->SetTOPMargin(0);
    EXPECT_EQ(d->ED_TOP->text(), QStringLiteral("12"));
    d->SetTOPMargin(30);
    EXPECT_EQ(d->ED_TOP->text(), QStringLiteral("30"));
    d->SetLEFTMargin(-40);
    EXPECT_EQ(d->ED_LEFT->text(), QStringLiteral("-40"));
    // The up-down buttons step from what the edit shows, within the range.
    d->ED_LEFT->setText(QStringLiteral("95"));
    d->UD_LEFT->UpButton()->click();
    EXPECT_EQ(d->ED_LEFT->text(), QStringLiteral("100"));
    d->UD_ROW->DownButton()->click();
    EXPECT_EQ(d->ED_ROW->text(), QStringLiteral("-1"));
}

TEST_F(MarginDialog, PasteIsBlockedAndEnterMovesOn)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("55"));
    typeInto(d->ED_TOP, QStringLiteral("7"));
    QTest::keyClick(d->ED_TOP, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(d->ED_TOP->text(), QStringLiteral("7"));
    EXPECT_TRUE(d->ED_TOP->hasFocus());
    QSignalSpy finished(d.get(), &QDialog::finished);
    // Return inside a QDialog would normally press the default button; here it moves focus from
    // edit to edit, and the spy must stay at 0.
    QTest::keyClick(d->ED_TOP, Qt::Key_Return);
    EXPECT_TRUE(d->ED_LEFT->hasFocus());
    QTest::keyClick(d->ED_LEFT, Qt::Key_Return);
    EXPECT_TRUE(d->ED_ROW->hasFocus());
    QTest::keyClick(d->ED_ROW, Qt::Key_Up);
    EXPECT_TRUE(d->ED_LEFT->hasFocus());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(d->isVisible());
}

TEST_F(MarginDialog, Looks)
{
    d->SetTOPMargin(20);
    d->SetLEFTMargin(-10);
    d->SetTATEHOSEI(1005);
    if (qEnvironmentVariableIsSet("TV_SAVE_PREVIEW")) {
        d->grab().save(QString::fromLocal8Bit(qgetenv("TV_SAVE_PREVIEW")) + QStringLiteral("_margin.png"));
        d->ShowSpacing(false);
        d->grab().save(QString::fromLocal8Bit(qgetenv("TV_SAVE_PREVIEW")) + QStringLiteral("_margin_small.png"));
        d->ShowSpacing(true);
    }
    // Every edit and label lies inside the dialog.
    for (QWidget *w : d->findChildren<QWidget *>())
        if (w->isVisible() && w->parentWidget() == d.get()) {
            // geometry() is relative to the parent, so only direct children can be compared with
            // the dialog's own rectangle.
            EXPECT_TRUE(d->rect().contains(w->geometry())) << w->metaObject()->className();
        }
    EXPECT_EQ(d->size(), QSize(235, 286));
}

} // namespace
