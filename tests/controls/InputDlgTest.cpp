// The input dialog shown modally and typed into through QTest: every kind,
// the character filters, forbidden words, paste with the input method off,
// the same dialog prepared and shown again; then the data-password gate on
// the real prompt.
#include "controls/InputDlg.h"
#include "controls/InputDlgLogic.h"
#include "controls/InputDlgPrompt.h"
#include "controls/TavrelEdit.h"
#include "controls/TavrelExDateEdit.h"
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"

#include "GuiTestApp.h"
#include "database/AccessGates.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Types text one character at a time as key events carrying the character,
// so full-width characters arrive as typed.
void typeKeys(QWidget *w, const QString &text)
{
    // ASCII letters and digits get their real key code, for example 'a' gives Key_A. Everything
    // else, such as '-', '.', a blank or the full-width '２', is sent as Key_unknown, so the
    // receiving control can recognise it only by the event's text.
    for (QChar c : text) {
        const bool ascii = c.unicode() < 0x80 && c.isLetterOrNumber();
        const Qt::Key key = ascii ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, w, key, QString(c), Qt::NoModifier);
    }
}

class InputDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApp();
        resetGlobals();
        // Messages are recorded instead of shown, which lets a test count them and read their
        // text. The previous sink is kept for TearDown.
        m_previous = setMessageSink(&sink);
    }
    void TearDown() override
    {
        setMessageSink(m_previous);
        // Objects waiting on deleteLater are destroyed here, within the test that made them and
        // before the globals are reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetGlobals();
    }

    // Shows the dialog modally and runs act on it once it shows; act must
    // end the dialog (OK that is taken, or Cancel).
    int runModal(TInputDlgBox &dlg, const std::function<void(TInputDlgBox &)> &act)
    {
        // The zero timer is queued before exec() blocks, so it fires inside the dialog's own event
        // loop. The captured references stay valid because exec() does not return until the dialog
        // has ended.
        QTimer::singleShot(0, &dlg, [&] {
            EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
            act(dlg);
            // A refused input leaves the dialog open, and exec() would then never return. Cancel
            // closes it, which is why refused cases report 2 and accepted ones 1.
            if (dlg.isVisible()) {
                QTest::mouseClick(dlg.btnCancel(), Qt::LeftButton);
            }
        });
        dlg.exec();
        return dlg.ModalResult();
    }

    RecordingMessageSink sink;
    IMessageSink *m_previous = nullptr;
};

// One row of the table: how the dialog is set up, what is typed and what must come out. Only one
// of inputText and box is checked, depending on accepted.
struct KindCase {
    const char *name;
    int procType;
    int inputType;
    bool inputCheck;
    QString kinsiWords;
    QString typed;
    bool accepted;    // OK closed the dialog
    QString inputText; // when accepted
    QString box;      // the information box when refused
};

TEST_F(InputDlgTest, KindsFiltersAndForbiddenWords)
{
    const QString kinsiMsg = QStringLiteral("その名前は使用できません。");
    const QString kinsi = QStringLiteral("CON\r\nPRN\r\n");
    // Filter 10 turns "-1a2.5b" into "-12.5", 20 keeps letters only, 30 also keeps ASCII digits
    // but drops the full-width one, and 40 drops the listed punctuation but keeps full-width text.
    // Forbidden words match despite surrounding blanks, yet "prn" passes because case counts. The
    // amount "12x34." loses its x, and the dot adds three zeros: 1,234,000.
    const KindCase cases[] = {
        {"text as typed", 0, 0, false, {}, QStringLiteral(" abc "), true, QStringLiteral(" abc "), {}},
        {"text may be empty", 0, 0, false, {}, {}, true, {}, {}},
        {"text required", 0, 0, true, {}, QStringLiteral("　 "), false, {}, InputDlgEmptyText},
        {"password empty", 1, 0, false, {}, {}, false, {}, InputDlgEmptyText},
        {"password", 1, 0, false, {}, QStringLiteral("pw1"), true, QStringLiteral("pw1"), {}},
        {"forbidden word with blanks", 0, 0, false, kinsi, QStringLiteral(" PRN　"), false, {}, kinsiMsg},
        {"forbidden word in other case", 0, 0, false, kinsi, QStringLiteral("prn"), true, QStringLiteral("prn"), {}},
        {"filter 10", 0, 10, false, {}, QStringLiteral("-1a2.5b"), true, QStringLiteral("-12.5"), {}},
        {"filter 20", 0, 20, false, {}, QStringLiteral("a1B-z"), true, QStringLiteral("aBz"), {}},
        {"filter 30", 0, 30, false, {}, QStringLiteral("a1_B２c"), true, QStringLiteral("a1Bc"), {}},
        {"filter 40", 0, 40, false, {}, QStringLiteral("a:b\\c\"*,/;<>?|全角"), true, QStringLiteral("abc全角"), {}},
        {"combo required", 2, 0, true, {}, QStringLiteral("　"), false, {}, InputDlgEmptyCombo},
        {"combo text", 2, 0, true, {}, QStringLiteral("東京"), true, QStringLiteral("東京"), {}},
        {"amount empty", 3, 0, false, {}, QString(), true, QStringLiteral("0"), {}},
        {"amount", 3, 0, false, {}, QStringLiteral("12x34."), true, QStringLiteral("1,234,000"), {}},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row expects an exact number of messages, so those of the row before must go.
        sink.clear();
        TInputDlgBox dlg;
        dlg.ProcType = c.procType;
        dlg.InputType = c.inputType;
        dlg.InputCheck = c.inputCheck;
        dlg.KinsiWordsMessage = kinsiMsg;
        dlg.SetKinsiWords(c.kinsiWords);
        dlg.WindowTitle = QStringLiteral("入力");
        // Called after the properties are set, because preparing carries them into the controls
        // before the dialog is shown.
        dlg.SetPrepare(true);
        bool stayed = false;
        const int r = runModal(dlg, [&](TInputDlgBox &d) {
            QWidget *field = d.txtInput();
            // The key events are sent straight to a widget, so for the combo they must go to its
            // inner line edit, although the combo itself holds the focus.
            if (c.procType == 2)
                field = d.cmbInput()->lineEdit();
            else if (c.procType == 3) {
                field = d.txtKingaku();
                // Typing has to start from an empty amount; left empty, it is returned as "0".
                d.txtKingaku()->clear();
            }
            EXPECT_EQ(d.focusWidget(), c.procType == 2 ? static_cast<QWidget *>(d.cmbInput()) : field);
            typeKeys(field, c.typed);
            QTest::mouseClick(d.btnOK(), Qt::LeftButton);
            // Read right after the click, before runModal cancels a dialog that is still open;
            // afterwards a refusal could not be told from a plain cancel.
            stayed = d.isVisible();
        });
        EXPECT_EQ(stayed, !c.accepted);
        EXPECT_EQ(r, c.accepted ? 1 : 2);
        if (c.accepted) {
            EXPECT_EQ(dlg.InputText, c.inputText);
            EXPECT_EQ(sink.count(), 0);
        } else {
            // Stops the test here if nothing was recorded, since last() needs an entry.
            ASSERT_EQ(sink.count(), 1);
            EXPECT_EQ(sink.last().text, c.box);
            EXPECT_EQ(sink.last().type, MsgType::Information);
        }
    }
}

// The dialog's own controls: Enter moves from the field to OK and Enter there
// takes the input; the amount counts its limit in digits (separators not
// counted), types "000" with the dot and flips the sign with "-".
TEST_F(InputDlgTest, OwnControlsMoveOnWithEnterAndKeepTheirRules)
{
    struct Case {
        const char *name;
        int procType;
        QString typed;
        QString inputText;
    };
    // Twelve digits are typed in the fourth row and the last is dropped, leaving 12,345,678,901,
    // so the separators do not use up the limit. "12." becomes 12,000, and a trailing "-" makes
    // 1234 negative.
    const Case cases[] = {
        {"text", iptText, QStringLiteral("abc"), QStringLiteral("abc")},
        {"password", iptPassword, QStringLiteral("pw"), QStringLiteral("pw")},
        {"combo", iptCombo, QStringLiteral("東京"), QStringLiteral("東京")},
        {"amount of eleven digits", iptKingaku, QStringLiteral("123456789012"), QStringLiteral("12,345,678,901")},
        {"amount with the dot key", iptKingaku, QStringLiteral("12."), QStringLiteral("12,000")},
        {"amount with its sign flipped", iptKingaku, QStringLiteral("1234-"), QStringLiteral("-1,234")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        TInputDlgBox dlg;
        dlg.ProcType = c.procType;
        dlg.SetPrepare(true);
        bool stayedAfterFirstEnter = false;
        QWidget *focusAfterFirstEnter = nullptr;
        const int r = runModal(dlg, [&](TInputDlgBox &d) {
            // Taken from the focus rather than from a named control, so the row also depends on
            // the dialog opening with the right field focused.
            QWidget *field = d.focusWidget();
            if (c.procType == iptKingaku)
                d.txtKingaku()->clear();
            QWidget *typeInto = c.procType == iptCombo ? static_cast<QWidget *>(d.cmbInput()->lineEdit()) : field;
            typeKeys(typeInto, c.typed);
            // The first Enter goes to the field and may only move the focus. The second goes to
            // whichever widget has the focus by then, which must be OK for the input to be taken.
            QTest::keyClick(field, Qt::Key_Return);
            stayedAfterFirstEnter = d.isVisible();
            focusAfterFirstEnter = d.focusWidget();
            QTest::keyClick(d.focusWidget(), Qt::Key_Return);
        });
        EXPECT_TRUE(stayedAfterFirstEnter);
        // The remembered pointer is only compared after the dialog has closed; the dialog object
        // still exists, so its button does too.
        EXPECT_EQ(focusAfterFirstEnter, dlg.btnOK());
        EXPECT_EQ(r, 1);
        EXPECT_EQ(dlg.InputText, c.inputText);
        EXPECT_EQ(sink.count(), 0);
    }
}

TEST_F(InputDlgTest, PasswordEchoAndPasteWithTheInputMethodOff)
{
    TInputDlgBox dlg;
    dlg.ProcType = iptPassword;
    dlg.InputImeOff = true;
    dlg.InputMaxLength = 8;
    dlg.SetPrepare(true);
    // The dialog is not shown yet, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the button would appear with the dialog.
    EXPECT_TRUE(dlg.btnFuseji()->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.txtInput()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dlg.txtInput()->testAttribute(Qt::WA_InputMethodEnabled));
    // The clipboard text stays for the second dialog below, so the same paste is tried with the
    // input method off and on.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    runModal(dlg, [](TInputDlgBox &d) {
        // Both standard paste shortcuts are tried, and the field must still be empty before typing
        // starts.
        QTest::keyClick(d.txtInput(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(d.txtInput(), Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(d.txtInput()->text(), QString());
        // Ten letters against a limit of eight: the last two are lost. The field is then full, so
        // the later mouse checks look for unchanged text.
        typeKeys(d.txtInput(), QStringLiteral("abcdefghij"));
        EXPECT_EQ(d.txtInput()->text(), QStringLiteral("abcdefgh"));
        // QLineEdit::setEchoMode enables input methods again on an editable field, so the
        // attribute is checked after each switch and not only after preparing.
        d.btnFuseji()->click();
        EXPECT_EQ(d.txtInput()->echoMode(), QLineEdit::Normal);
        // Showing the typed text leaves the input method off.
        EXPECT_FALSE(d.txtInput()->testAttribute(Qt::WA_InputMethodEnabled));
        d.btnFuseji()->click();
        EXPECT_EQ(d.txtInput()->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(d.txtInput()->testAttribute(Qt::WA_InputMethodEnabled));
        // Neither the right button nor the middle button pastes.
        QTest::mouseClick(d.txtInput(), Qt::RightButton);
        QTest::mouseClick(d.txtInput(), Qt::MiddleButton);
        EXPECT_EQ(d.txtInput()->text(), QStringLiteral("abcdefgh"));
        // The right click must not have opened a context menu either, as that would offer another
        // way to paste.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    });

    // With the input method on, the same paste goes through.
    TInputDlgBox open;
    // Left at the default kind without InputImeOff, so the paste is allowed and the button for
    // showing a password stays hidden.
    open.SetPrepare(true);
    runModal(open, [](TInputDlgBox &d) {
        QTest::keyClick(d.txtInput(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(d.txtInput()->text(), QStringLiteral("pasted"));
        EXPECT_FALSE(d.btnFuseji()->isVisible());
    });
}

TEST_F(InputDlgTest, ABadDateKeepsTheDialogOpen)
{
    TInputDlgBox dlg;
    dlg.ProcType = iptDates;
    // The hint has two parts split by a bar; the hint area is expected to show just the part after
    // it.
    dlg.InputHint = QStringLiteral("期間|集計する期間を入力します。");
    dlg.SetPrepare(true);
    EXPECT_TRUE(dlg.pnlDate()->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.pnlText()->isVisibleTo(&dlg));
    bool stayed = false;
    const int r = runModal(dlg, [&](TInputDlgBox &d) {
        // The focus sits on a part inside the date control, not on the control itself, hence the
        // ancestor test.
        EXPECT_TRUE(d.txtHizuke1()->isAncestorOf(d.focusWidget()));
        // The hint of the date edit follows its focused part.
        QApplication::setActiveWindow(&d);
        EXPECT_EQ(d.HintArea()->toPlainText(), QStringLiteral("集計する期間を入力します。"));
        // Year 6, month 2, day 30 cannot be a date in any calendar year, so the outcome does not
        // depend on how the short year is read.
        d.txtHizuke1()->edit(TExDatePart::Year)->setText(QStringLiteral("6"));
        d.txtHizuke1()->edit(TExDatePart::Month)->setText(QStringLiteral("2"));
        d.txtHizuke1()->edit(TExDatePart::Day)->setText(QStringLiteral("30"));
        QTest::mouseClick(d.btnOK(), Qt::LeftButton);
        stayed = d.isVisible();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(r, 2);
    // At least one message is required and only the last one's caption is fixed, so the exact
    // number is left open.
    ASSERT_GE(sink.count(), 1);
    EXPECT_EQ(sink.last().caption, QStringLiteral("日付時刻入力"));

    // Two empty dates are taken as 0.
    dlg.InputDate1 = TDateTime::fromDate(QDate(2024, 4, 1));
    // The dialog is prepared a second time after a refusal. The first date starts as a real one,
    // so a zero afterwards proves that OK wrote the emptied field back.
    dlg.SetPrepare(true);
    const int again = runModal(dlg, [](TInputDlgBox &d) {
        d.txtHizuke1()->SetEditEmpty();
        QTest::mouseClick(d.btnOK(), Qt::LeftButton);
    });
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(dlg.InputDate1.isZero());
    EXPECT_TRUE(dlg.InputDate2.isZero());
}

TEST_F(InputDlgTest, PreparedAndShownThreeTimesKeepsItsLists)
{
    TInputDlgBox dlg;
    // Lists and message are set once, outside the loop. Preparing again must neither lose them nor
    // add to them: a combo that appended its items would show four in the second cycle instead of
    // two.
    dlg.SetComboItems({QStringLiteral("東京"), QStringLiteral("大阪")});
    dlg.SetKinsiWords(QStringLiteral("NUL"));
    dlg.KinsiWordsMessage = QStringLiteral("使用できない名前です。");
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        sink.clear();
        // A refused forbidden word, then the combo with its items.
        dlg.ProcType = iptText;
        // The cycle before left the chosen combo text in InputText, which would otherwise be
        // offered in the text field ahead of the typed word.
        dlg.InputText.clear();
        dlg.SetPrepare(true);
        runModal(dlg, [](TInputDlgBox &d) {
            typeKeys(d.txtInput(), QStringLiteral("NUL"));
            QTest::mouseClick(d.btnOK(), Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
        });
        ASSERT_EQ(sink.count(), 1);
        EXPECT_EQ(sink.last().text, QStringLiteral("使用できない名前です。"));

        dlg.ProcType = iptCombo;
        // The second item is preset and the first is then chosen, so the returned text must come
        // from the user's choice and not from the preset.
        dlg.InputText = QStringLiteral("大阪");
        dlg.SetPrepare(true);
        const int r = runModal(dlg, [](TInputDlgBox &d) {
            EXPECT_EQ(d.cmbInput()->count(), 2);
            EXPECT_EQ(d.cmbInput()->currentText(), QStringLiteral("大阪"));
            d.cmbInput()->setCurrentIndex(0);
            QTest::mouseClick(d.btnOK(), Qt::LeftButton);
        });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(dlg.InputText, QStringLiteral("東京"));
    }
}

// ------------------------------------------------- data password end to end

// Acts on each show of an input dialog, in order.
class DialogScript : public QObject {
public:
    using Act = std::function<void(TInputDlgBox &)>;
    // A filter on the application sees the events of every object in this thread, so it catches
    // dialogs that the prompt creates later and the test has no pointer to.
    explicit DialogScript(QList<Act> acts) : m_acts(std::move(acts)) { qApp->installEventFilter(this); }
    ~DialogScript() override { qApp->removeEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *dlg = qobject_cast<TInputDlgBox *>(o);
        if (dlg && e->type() == QEvent::Show) {
            // The number is taken at the show itself and captured by value, so a later show cannot
            // change which act this one runs.
            const int n = shows++;
            // Acting is put off until the show event has been handled and the dialog's event loop
            // runs. A show beyond the script is rejected, so an unexpected dialog ends the attempt
            // instead of hanging the test.
            QTimer::singleShot(0, dlg, [this, dlg, n] {
                if (n < m_acts.size())
                    m_acts[n](*dlg);
                else
                    dlg->reject();
            });
        }
        // The filter only watches; the show event goes on to the dialog.
        return false;
    }

private:
    QList<Act> m_acts;
};

// What one show looked like before anything was typed. It has to be copied at that moment, because
// the same dialog is used again for the next attempt.
struct Seen {
    QString caption;
    QColor colour;
    QString field;
};

TEST_F(InputDlgTest, DataPasswordThroughTheRealDialog)
{
    // Builds an act that records the dialog, types the text and presses OK. The text is copied
    // into the act, but the list is held by pointer and must outlive the script.
    auto typeAndOk = [](const QString &text, QList<Seen> *seen) {
        return [text, seen](TInputDlgBox &d) {
            seen->append({d.lblMain()->text(), d.lblMain()->palette().color(QPalette::WindowText),
                          d.txtInput()->text()});
            EXPECT_EQ(d.focusWidget(), d.txtInput());
            typeKeys(d.txtInput(), text);
            QTest::mouseClick(d.btnOK(), Qt::LeftButton);
        };
    };
    auto cancel = [](QList<Seen> *seen) {
        return [seen](TInputDlgBox &d) {
            seen->append({d.lblMain()->text(), d.lblMain()->palette().color(QPalette::WindowText),
                          d.txtInput()->text()});
            QTest::mouseClick(d.btnCancel(), Qt::LeftButton);
        };
    };

    struct Case {
        const char *name;
        // A function rather than a ready list, because the acts need the address of the seen list,
        // which is created anew for each row.
        std::function<QList<DialogScript::Act>(QList<Seen> *)> script;
        bool expected;
        int shows;
    };
    // A third wrong entry ends the gate with false and no fourth dialog. In the last row "p-w_1 2"
    // reaches the field as "pw12", so it is right at the first show.
    const Case cases[] = {
        {"right at once", [&](QList<Seen> *s) { return QList<DialogScript::Act>{typeAndOk(QStringLiteral("pw12"), s)}; },
         true, 1},
        {"wrong then right",
         [&](QList<Seen> *s) {
             return QList<DialogScript::Act>{typeAndOk(QStringLiteral("bad"), s), typeAndOk(QStringLiteral("pw12"), s)};
         },
         true, 2},
        {"cancel on the second",
         [&](QList<Seen> *s) { return QList<DialogScript::Act>{typeAndOk(QStringLiteral("bad"), s), cancel(s)}; },
         false, 2},
        {"three wrong",
         [&](QList<Seen> *s) {
             return QList<DialogScript::Act>{typeAndOk(QStringLiteral("a"), s), typeAndOk(QStringLiteral("b"), s),
                                             typeAndOk(QStringLiteral("c"), s)};
         },
         false, 3},
        {"only digits and letters reach the field",
         [&](QList<Seen> *s) { return QList<DialogScript::Act>{typeAndOk(QStringLiteral("p-w_1 2"), s)}; }, true,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccInf.DataPassword = QStringLiteral("pw12");
        SeihinKbn = 0;
        TInputDlgPrompt prompt;
        // Declared after the prompt and therefore destroyed before it, so the registration does
        // not outlast the object it points to.
        ScopedPasswordPrompt scoped(&prompt);
        QList<Seen> seen;
        DialogScript script(c.script(&seen));
        // Blocks until the gate has decided, while the script answers each dialog from the event
        // loop. On return, all shows are counted and recorded.
        EXPECT_EQ(IsDataPassword(0), c.expected);
        EXPECT_EQ(script.shows, c.shows);
        ASSERT_EQ(seen.size(), c.shows);
        EXPECT_EQ(seen[0].caption, QStringLiteral("パスワードを入力して下さい。"));
        // From the second show on, the caption must have changed and turned red, and the wrong
        // entry must be gone from the field.
        for (int i = 1; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].caption, QStringLiteral("正しいパスワードを入力して下さい。"));
            EXPECT_EQ(seen[i].colour, QColor(Qt::red));
            EXPECT_TRUE(seen[i].field.isEmpty());
        }
        // One dialog for all attempts, set up as the gate asks.
        TInputDlgBox *dlg = prompt.Dialog();
        // The prompt still holds its dialog after the gate has returned, so the set-up can be read
        // from it here.
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("パスワードの確認"));
        EXPECT_EQ(dlg->txtInput()->maxLength(), 8);
        EXPECT_EQ(dlg->txtInput()->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(dlg->txtInput()->testAttribute(Qt::WA_InputMethodEnabled));
    }

    // At most eight characters reach the field.
    AccInf.DataPassword = QStringLiteral("abcd1234");
    TInputDlgPrompt prompt;
    ScopedPasswordPrompt scoped(&prompt);
    QList<Seen> seen;
    // Twelve characters are typed but only the first eight, "abcd1234", get in. They equal the
    // password, so the check succeeds only if the limit cuts the rest.
    DialogScript script({typeAndOk(QStringLiteral("abcd12345678"), &seen)});
    EXPECT_TRUE(IsDataPassword(0));
}

// The prompt keeps one dialog, so each request sets whether an empty input
// is refused: a password before does not make a later plain text required.
TEST_F(InputDlgTest, ThePromptTakesTheRequiredFlagFromEachRequest)
{
    TInputDlgPrompt prompt;
    auto okEmpty = [&](const TInputDlgRequest &r) {
        // A marker value: the plain request must replace it with the empty input, which shows that
        // the prompt wrote its result back.
        QString text = QStringLiteral("untouched");
        bool stayed = false;
        // The prompt opens the dialog inside execute(), so the queued call finds it as the active
        // modal widget. If OK was refused, Cancel lets execute() return.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TInputDlgBox *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            QTest::mouseClick(d->btnOK(), Qt::LeftButton);
            stayed = d->isVisible();
            if (stayed)
                QTest::mouseClick(d->btnCancel(), Qt::LeftButton);
        });
        const bool ok = prompt.execute(r, text);
        // Counts as accepted only if the first OK closed the dialog.
        return std::make_pair(ok && !stayed, text);
    };
    TInputDlgRequest password;
    password.ProcType = iptPassword;
    // InputCheck is not set here: a password refuses an empty input by its kind alone.
    EXPECT_FALSE(okEmpty(password).first);
    TInputDlgRequest plain;
    EXPECT_EQ(okEmpty(plain), std::make_pair(true, QString()));
    TInputDlgRequest required;
    required.InputCheck = true;
    EXPECT_FALSE(okEmpty(required).first);
    // One message each for the password and the required text; the plain request between them adds
    // none.
    ASSERT_EQ(sink.count(), 2);
    EXPECT_EQ(sink.last().text, InputDlgEmptyText);
}

TEST_F(InputDlgTest, TheProgramPromptIsInstalledAndRemoved)
{
    ScopedPasswordPrompt keep(nullptr);
    InstallInputDlgPasswordPrompt();
    // The cast gives null both when no prompt is installed and when it is of another type, so one
    // check covers the two.
    EXPECT_NE(dynamic_cast<TInputDlgPrompt *>(passwordPrompt()), nullptr);
    RemoveInputDlgPasswordPrompt();
    EXPECT_EQ(passwordPrompt(), nullptr);
}

} // namespace
