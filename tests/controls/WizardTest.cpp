// The wizard frame driven through its two buttons: captions per page, the
// back button on the first page, finishing on the last, a vetoed step,
// header lists shorter than the pages, and where the focus goes after a step.
#include "controls/Wizard.h"

#include "GuiTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Drives TxWizard as a user would, by mouse, key or button click, and compares page index,
// captions, button visibility, signals and focus with what each step should leave. WizardTest
// builds a five-page wizard and records its signals in lists that the tests read after clicking.
// The single-page and focus tests build their own wizards, since they need other pages and
// buttons. Steps build on each other within a test, so their order matters.
const QString Next = QStringLiteral("次へ(&N) >");
const QString Fin = QStringLiteral("完了(&F)");
const QString Back = QStringLiteral("< 戻る(&B)");

class WizardTest : public ::testing::Test {
protected:
    // The window is shown last because isVisible() is false for a child of an unshown window,
    // which would make the checks on the back button meaningless.
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running with the widget pointers still
        // null.
        ASSERT_TRUE(guiTestApp());
        window = std::make_unique<QWidget>();
        wizard = new TxWizard(window.get());
        for (int i = 0; i < 5; ++i)
            wizard->addWidget(new QLabel(QStringLiteral("page %1").arg(i + 1)));
        next = new QPushButton(window.get());
        back = new QPushButton(window.get());
        // The placeholder text shows that the wizard fills the label itself: the first test
        // expects page 0's caption before any click.
        header = new QLabel(QStringLiteral("before"), window.get());
        info = new QLabel(QStringLiteral("before"), window.get());
        // Two headers and four information lines for five pages.
        wizard->SetHeaderCaption({QStringLiteral("説明"), QStringLiteral("データ選択")});
        wizard->SetInfoCaption({QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3"), QStringLiteral("i4")});
        wizard->SetNextButton(next);
        wizard->SetBackButton(back);
        wizard->SetLblHeader(header);
        wizard->SetLblInfo(info);
        window->show();

        // The handler runs directly inside the emission, so what it writes to allow is there when
        // the wizard goes on.
        QObject::connect(wizard, &TxWizard::nextClicking, [this](QObject *s, bool finalState, bool &allow) {
            clicking.append({s, finalState});
            if (vetoOnPage == wizard->currentIndex())
                allow = false;
        });
        QObject::connect(wizard, &TxWizard::nextClicked,
                         [this](QObject *s, bool finalState) { clicked.append({s, finalState}); });
        QObject::connect(wizard, &TxWizard::backClicked, [this](QObject *s) { backs.append(s); });
    }

    void clickNext() { QTest::mouseClick(next, Qt::LeftButton); }
    void clickBack() { QTest::mouseClick(back, Qt::LeftButton); }

    std::unique_ptr<QWidget> window;
    // These raw pointers are children of window, which deletes them; they must not be deleted
    // separately.
    TxWizard *wizard = nullptr;
    QPushButton *next = nullptr;
    QPushButton *back = nullptr;
    QLabel *header = nullptr;
    QLabel *info = nullptr;
    // Index of the page whose Next is refused; -1 matches no page, so nothing is vetoed by
    // default.
    int vetoOnPage = -1;
    // Each entry pairs the button passed by the signal with its final flag, in order of emission.
    QList<QPair<QObject *, bool>> clicking;
    QList<QPair<QObject *, bool>> clicked;
    QList<QObject *> backs;
};

TEST_F(WizardTest, NextWalksThePagesWithTheirCaptionsAndFinishesOnTheLast)
{
    EXPECT_EQ(wizard->currentIndex(), 0);
    EXPECT_EQ(next->text(), Next);
    EXPECT_EQ(back->text(), Back);
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(header->text(), QStringLiteral("説明"));
    EXPECT_EQ(info->text(), QStringLiteral("i1"));

    // Expected state after one more click on Next, so each row starts from the page the previous
    // row reached.
    struct Step {
        int page;
        QString nextCaption;
        bool backShown;
        QString header, info;
    };
    // Pages beyond the header list keep the last header shown.
    const Step steps[] = {
        {1, Next, true, QStringLiteral("データ選択"), QStringLiteral("i2")},
        {2, Next, true, QStringLiteral("データ選択"), QStringLiteral("i3")},
        {3, Next, true, QStringLiteral("データ選択"), QStringLiteral("i4")},
        {4, Fin, true, QStringLiteral("データ選択"), QStringLiteral("i4")},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.page);
        clickNext();
        EXPECT_EQ(wizard->currentIndex(), s.page);
        EXPECT_EQ(next->text(), s.nextCaption);
        EXPECT_EQ(back->isVisible(), s.backShown);
        EXPECT_EQ(header->text(), s.header);
        EXPECT_EQ(info->text(), s.info);
        // Stops the test here, as last() must not be called on an empty list.
        ASSERT_FALSE(clicked.isEmpty());
        // The flag tells whether the click finished the wizard, not whether it reached the last
        // page: the click from index 3 to 4 still reports false although the caption is then the
        // finish one.
        EXPECT_EQ(clicked.last(), qMakePair(static_cast<QObject *>(next), false));
    }
    // Next on the last page finishes and stays.
    clickNext();
    EXPECT_EQ(wizard->currentIndex(), 4);
    EXPECT_EQ(next->text(), Fin);
    // Four steps from index 0 to 4 plus the finishing click make five.
    EXPECT_EQ(clicked.size(), 5);
    EXPECT_EQ(clicked.last(), qMakePair(static_cast<QObject *>(next), true));
    // Clicking is always asked with FinalState false.
    EXPECT_EQ(clicking.size(), 5);
    for (const auto &c : clicking)
        EXPECT_FALSE(c.second);
}

TEST_F(WizardTest, BackReturnsToTheFirstPageAndHidesItself)
{
    clickNext();
    ASSERT_EQ(wizard->currentIndex(), 1);
    ASSERT_TRUE(back->isVisible());
    clickBack();
    EXPECT_EQ(wizard->currentIndex(), 0);
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(next->text(), Next);
    EXPECT_EQ(header->text(), QStringLiteral("説明"));
    EXPECT_EQ(info->text(), QStringLiteral("i1"));
    // Only clickBack adds an entry here; the earlier clickNext reports through the other two
    // lists.
    ASSERT_EQ(backs.size(), 1);
    EXPECT_EQ(backs.first(), back);

    // From the last page back to the fourth: the finish caption goes.
    for (int i = 0; i < 4; ++i)
        clickNext();
    ASSERT_EQ(next->text(), Fin);
    clickBack();
    EXPECT_EQ(wizard->currentIndex(), 3);
    EXPECT_EQ(next->text(), Next);
    EXPECT_TRUE(back->isVisible());
}

TEST_F(WizardTest, AVetoKeepsThePageAndSignalsNothing)
{
    clickNext();
    // Set only after page 1 is reached; the veto applies to the page being left, not to the one
    // being entered.
    vetoOnPage = 1;
    clickNext();
    EXPECT_EQ(wizard->currentIndex(), 1);
    // The refused click still asks, so the question is counted twice, while the completed signal
    // stays at the one from the first click.
    EXPECT_EQ(clicking.size(), 2);
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(header->text(), QStringLiteral("データ選択"));
    EXPECT_EQ(info->text(), QStringLiteral("i2"));
    // Lifting the veto lets the same click succeed, so a refusal leaves no lasting block.
    vetoOnPage = -1;
    clickNext();
    EXPECT_EQ(wizard->currentIndex(), 2);
    EXPECT_EQ(clicked.size(), 2);
}

TEST_F(WizardTest, ASinglePageFinishesAtOnce)
{
    TxWizard single;
    single.addWidget(new QLabel(QStringLiteral("only")));
    QPushButton n, b;
    single.SetNextButton(&n);
    single.SetBackButton(&b);
    EXPECT_EQ(n.text(), Fin);
    QList<bool> finals;
    QObject::connect(&single, &TxWizard::nextClicked, [&](QObject *, bool f) { finals.append(f); });
    n.click();
    b.click();
    // One entry, and it is true: the sole page is also the last, and the click on back adds
    // nothing to the list.
    EXPECT_EQ(finals, QList<bool>{true});
    EXPECT_EQ(single.currentIndex(), 0);
    EXPECT_TRUE(b.isHidden());

    // A button handed over later no longer drives this wizard.
    QPushButton other;
    single.SetNextButton(&other);
    n.click();
    EXPECT_EQ(finals.size(), 1);
    other.click();
    EXPECT_EQ(finals.size(), 2);
}

// After a step by the keyboard the focus is on the new page's first field, or
// on Next when the page names none or its field is hidden; never left where
// Qt puts it when the back button hides (the next control in the chain).
TEST(WizardFocusTest, EveryStepPutsTheFocusOnThePagesFirstFieldElseNext)
{
    ASSERT_TRUE(guiTestApp());
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    // Created without a parent; adding it to the layout makes window its owner.
    auto *wizard = new TxWizard;
    layout->addWidget(wizard);
    QList<QLineEdit *> fields;
    for (int i = 0; i < 4; ++i) {
        auto *page = new QWidget;
        auto *field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("field%1").arg(i + 1));
        fields << field;
        wizard->addWidget(page);
    }
    // Hidden explicitly, so it stays hidden even when its page is shown.
    fields[2]->hide();
    auto *back = new QPushButton;
    auto *next = new QPushButton;
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    for (QPushButton *b : {back, next, cancel}) {
        layout->addWidget(b);
        // The names serve only the failure message, which prints the widget that really has the
        // focus.
        b->setObjectName(b == back ? QStringLiteral("back") : b == next ? QStringLiteral("next") : QStringLiteral("cancel"));
    }
    wizard->SetNextButton(next);
    wizard->SetBackButton(back);
    // Pages 2 and 3 name their field (the third one hidden), 1 and 4 none.
    wizard->SetFirstField([&](QWidget *APage) -> QWidget * {
        const int index = wizard->indexOf(APage);
        return index == 1 || index == 2 ? fields[index] : nullptr;
    });
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() is reliable only while the window is active, so the test waits
    // for that before any step.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The rows form one walk through indexes 0, 1, 0, 1, 2, 3, 2, 1; moving or dropping a row
    // changes where the following ones start.
    const struct Step {
        const char *name;
        QPushButton *press; // pressed with Space while it has the focus
        int page;
        QWidget *focus;
    } steps[] = {
        {"next to a page with a field", next, 1, fields[1]},
        {"back to the first page, back hides", back, 0, next},
        {"next again", next, 1, fields[1]},
        {"next to a page whose field is hidden", next, 2, next},
        {"next to a page without a field", next, 3, next},
        {"back", back, 2, next},
        {"back to a page with a field", back, 1, fields[1]},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Starts each step from the pressed button, whatever the previous step left focused.
        s.press->setFocus();
        QTest::keyClick(s.press, Qt::Key_Space);
        EXPECT_EQ(wizard->currentIndex(), s.page);
        EXPECT_EQ(QApplication::focusWidget(), s.focus)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        EXPECT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange)) << "the focus mark shows";
    }

    SCOPED_TRACE("a vetoed step leaves the focus alone");
    // Connected only after the walk, since it refuses every later step.
    QObject::connect(wizard, &TxWizard::nextClicking, [](QObject *, bool, bool &AAllow) { AAllow = false; });
    cancel->setFocus();
    // Called directly because pressing Next by key would first need the focus there, and the check
    // is that it stays on cancel.
    wizard->NextStep();
    // Index 1 is where the last row of the walk ended.
    EXPECT_EQ(wizard->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), cancel);
}

} // namespace
