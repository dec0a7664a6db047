/*
 * Shows a modal message of up to fifteen lines with an icon, up to three buttons, link lines and
 * an optional agreement row, and answers with the pressed button's result. Plain text first
 * becomes a record in SimpleMessageRecord; ShowMessageBox2 then gives the record to a box.
 * setMessageRec lays the record out, and setPrepare applies the preset, lays out again and adds
 * the agreement row, so it comes last before exec. Layout, links and the clipboard copy all read
 * m_rec, the record as shown.
 */
#include "controls/MessageDlg2.h"

#include "controls/ButtonKeys.h"
#include "controls/WindowUtils.h"
#include "controls/xControls.h"
#include "foundation/HtmlHelp.h"
#include "foundation/ScreenThread.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>

namespace {

// Tops of the fifteen lines at 96 dpi.
constexpr int LineTops[Message2LineCount] = {24, 48, 72, 96, 120, 144, 168, 192, 216, 240, 264, 288, 320, 344, 368};
constexpr int LineLeft = 80;
constexpr int BaseWidth = 500;
constexpr int AgreeHeight = 32;
constexpr int Dlg2BottomHeight = 38;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

// Red is in the low byte: 0x0000FF gives pure red and 0xFF0000 pure blue. The top byte is ignored.
QColor winColor(quint32 c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The pair is replaced first; otherwise "\r\n" would become two line breaks. A single record line
// may hold several rows this way.
QString shownText(const QString &line)
{
    QString s = line;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace

TMessageBox2::TMessageBox2(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("警告"));
    setFont(QApplication::font("QMessageBox"));

    m_client = new QWidget(this);
    m_icon = new QLabel(m_client);
    for (int i = 0; i < Message2LineCount; ++i) {
        auto *label = new QLabel(m_client);
        label->setTextFormat(Qt::PlainText);
        // The number tells eventFilter which line of the record was clicked.
        label->setProperty("line", i);
        label->installEventFilter(this);
        m_labels[size_t(i)] = label;
    }
    m_agreePanel = new QWidget(this);
    m_agree = new TxCheckBox(QStringLiteral("同意する"), m_agreePanel);
    m_agree->setKeyStyles(ksEnter);
    // Only type 1 ties the first button to the agreement; with another type the tick is merely
    // reported through AgreeCheck.
    connect(m_agree, &QCheckBox::toggled, this, [this](bool on) {
        if (m_agreeType == 1)
            m_buttons[0]->setEnabled(on);
    });
    m_bottom = new QWidget(this);
    for (int i = 0; i < 3; ++i) {
        // Enter presses the focused button, else the default one.
        auto *b = new QPushButton(m_bottom);
        b->setAutoDefault(true);
        b->hide();
        // The result is read when the button is clicked, so layoutBox can give the same button
        // another meaning without connecting it again.
        connect(b, &QPushButton::clicked, this, [this, b] { done(b->property("result").toInt()); });
        m_buttons[size_t(i)] = b;
    }
}

void TMessageBox2::setAgreeCheck(bool on)
{
    m_agreeCheck = on;
    m_agree->setChecked(on);
}

// Answers from the check box itself, because m_agreeCheck holds the starting state and does not
// follow the user's clicks.
bool TMessageBox2::AgreeCheck() const
{
    return m_agree->isChecked();
}

// The agreement values are only stored here; the row itself is shown and placed by setPrepare.
void TMessageBox2::setMessageRec(const TMessage2InfoRec &rec)
{
    m_rec = ShownMessage2(rec);
    m_agreeType = rec.Agree;
    m_agreeCaption = rec.AgreeCaption;
    m_agreeCheck = rec.AgreeCheck;
    layoutBox();
}

// Works on the record already set, so setProcType and setMessageRec belong before it. The
// agreement row survives only when both the kind and the record's message type are 0 and its
// caption is not blank.
void TMessageBox2::setPrepare(bool on)
{
    if (!on)
        return;
    SetPresetMessage(m_procType, m_rec);
    // setMessageRec below overwrites these three from the record, so the present values are put
    // aside first.
    const int agreeType = m_agreeType;
    const QString agreeCaption = m_agreeCaption;
    const bool agreeCheck = m_agreeCheck;
    setMessageRec(m_rec);
    if (m_procType != 0 || m_rec.MessageType != 0) {
        // A preset shows no agreement box.
        m_agreeType = 0;
    } else {
        m_agreeType = agreeType;
        m_agreeCaption = agreeCaption;
        m_agreeCheck = agreeCheck;
    }
    if (m_agreeCaption.trimmed().isEmpty())
        m_agreeType = 0;
    m_agreePanel->hide();
    // The agreement row goes between the text and the buttons. With a client area 300 high the box
    // is 338 high without it and 370 with it, the buttons moving down by 32.
    int height = m_client->height() + Dlg2BottomHeight;
    if (m_agreeType != 0) {
        m_agreePanel->show();
        m_agree->setText(m_agreeCaption);
        m_agree->setChecked(m_agreeCheck);
        // This has to follow the layout, which enables all the buttons again. The toggled signal
        // alone is not enough, as setChecked sends none when the state is unchanged.
        if (m_agreeType == 1)
            m_buttons[0]->setEnabled(m_agreeCheck);
        height += AgreeHeight;
    }
    const int w = m_client->width();
    m_agreePanel->setGeometry(0, m_client->height(), w, AgreeHeight);
    m_agree->setGeometry(82, 3, qMax(375, w - 100), 17 + 6);
    m_bottom->setGeometry(0, height - Dlg2BottomHeight, w, Dlg2BottomHeight);
    setFixedSize(w, height);
    setResult(0);
    m_prepared = true;
}

// Runs in a fixed order: the lines are measured first for the width, then stacked for the height,
// and the buttons are placed last because they need both. It can run again on the same box, so it
// resets whatever an earlier record may have left on the labels and buttons.
void TMessageBox2::layoutBox()
{
    const int ppi = logicalDpiY();
    auto scaled = [ppi](int v) { return ScaleDpi(v, ppi, 96); };
    setWindowTitle(m_rec.Title);

    // Icon.
    const int iconSize = scaled(41);
    m_icon->setGeometry(scaled(24), scaled(16), iconSize, iconSize);
    // SP_CustomBase stands for "no icon" here; mtCustom leaves it and gets an empty pixmap.
    QStyle::StandardPixmap sp = QStyle::SP_CustomBase;
    switch (m_rec.DlgType) {
    case mtWarning: sp = QStyle::SP_MessageBoxWarning; break;
    case mtError: sp = QStyle::SP_MessageBoxCritical; break;
    case mtInformation: sp = QStyle::SP_MessageBoxInformation; break;
    case mtConfirmation: sp = QStyle::SP_MessageBoxQuestion; break;
    case mtCustom: break;
    }
    m_icon->setPixmap(sp == QStyle::SP_CustomBase ? QPixmap() : style()->standardIcon(sp).pixmap(iconSize, iconSize));

    // The box grows with its longest line up to the screen, then lines wrap.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1920;
    // The widest a line may be before it wraps. On a screen 1920 wide at 96 dpi this is 1920 - 30
    // - 80 - 16 = 1794; on a very narrow screen it stays at 100 or more.
    const int maxLabelWidth = qMax(scaled(100), screenWidth - scaled(30) - scaled(LineLeft) - 16);

    int width = scaled(BaseWidth);
    int lastUsed = -1;
    for (int i = 0; i < Message2LineCount; ++i) {
        QLabel *label = m_labels[size_t(i)];
        const TMessage2CaptionRec &line = m_rec.Caption[size_t(i)];
        label->setText(shownText(line.Text));
        label->setCursor(Qt::ArrowCursor);
        QFont f = font();
        QPalette pal = palette();
        // Wrapping is switched off before measuring, so that sizeHint gives the natural width of
        // the line even if an earlier layout had wrapped it.
        label->setWordWrap(false);
        if (!line.LinkURL.isEmpty()) {
            f.setUnderline(true);
            pal.setColor(QPalette::WindowText, Qt::blue);
            label->setCursor(Qt::PointingHandCursor);
        } else {
            pal.setColor(QPalette::WindowText, winColor(line.Color));
        }
        label->setFont(f);
        label->setPalette(pal);
        if (line.Text.isEmpty())
            continue;
        lastUsed = i;
        QSize hint = label->sizeHint();
        if (hint.width() > maxLabelWidth) {
            label->setWordWrap(true);
            hint = QSize(maxLabelWidth, label->heightForWidth(maxLabelWidth));
        }
        label->resize(hint);
        width = qMax(width, scaled(LineLeft) + hint.width());
    }
    // The right margin is added later to get the client width, so it is left out here to keep the
    // whole within the screen.
    width = qMin(width, screenWidth - scaled(30));

    // Lines keep their rows; a line that takes several rows pushes the rest down.
    int extra = 0;
    // A label is charged only for the height beyond one row: with rows of 18, a label 54 high
    // moves the following lines down by 36. Empty lines are hidden but keep their place, so a
    // blank line in the text stays visible as a gap.
    const int oneRow = QFontMetrics(font()).height();
    // The icon sets the least height. At 96 dpi it ends at 56, which gives 72; a single one-row
    // line at 24 needs only 24 + 36 = 60, while a second one at 48 raises the bottom to 84.
    int bottom = m_icon->geometry().bottom() + scaled(16);
    for (int i = 0; i < Message2LineCount; ++i) {
        QLabel *label = m_labels[size_t(i)];
        const bool used = !m_rec.Caption[size_t(i)].Text.isEmpty();
        label->setVisible(used);
        if (!used)
            continue;
        const int top = scaled(LineTops[i]) + extra;
        label->move(scaled(LineLeft), top);
        extra += qMax(0, label->height() - oneRow);
        bottom = qMax(bottom, top + label->height() - oneRow + scaled(36));
    }
    Q_UNUSED(lastUsed);
    const int clientWidth = width + scaled(30);
    m_client->setGeometry(0, 0, clientWidth, bottom);

    // Buttons.
    for (QPushButton *b : m_buttons) {
        // Hidden and enabled first, because the new record may use fewer buttons and setPrepare
        // may have disabled the first one.
        b->hide();
        b->setEnabled(true);
    }
    // Position i in this list is also the index into m_buttons and the record's own captions, so
    // it must hold no more than three kinds.
    const QList<TMsgDlgBtn> kinds = ShownMsgDlgButtons(m_rec.DlgButtons);
    QList<int> widths;
    for (int i = 0; i < kinds.size(); ++i) {
        QPushButton *b = m_buttons[size_t(i)];
        QString caption = MsgDlgButtonCaption(kinds[i]);
        int w = scaled(ButtonWidth);
        if (!m_rec.DlgButtonCaption[size_t(i)].isEmpty()) {
            caption = m_rec.DlgButtonCaption[size_t(i)];
            // A caption from the record can widen its button but does not make it narrower than
            // the standard width.
            w = qMax(w, GetTextPixelWidth(caption, font(), 1.3));
        }
        b->setText(caption);
        b->setProperty("result", MsgDlgButtonResult(kinds[i]));
        b->resize(w, scaled(ButtonHeight));
        b->show();
        widths << w;
    }
    // The button the caller gives the focus is the box's default button.
    const int defaultIndex = Message2DefaultButton(m_rec.DlgButtonFocusIdx, int(kinds.size()));
    // The flag is set on all three, so a default left from an earlier layout is cleared. An index
    // outside 0 to 2 leaves no default button.
    for (int i = 0; i < 3; ++i)
        m_buttons[size_t(i)]->setDefault(i == defaultIndex);
    const QList<int> lefts = Message2ButtonLefts(clientWidth, widths, scaled(10));
    for (int i = 0; i < lefts.size(); ++i)
        m_buttons[size_t(i)]->move(lefts[i], scaled(3));
    m_bottom->setGeometry(0, bottom, clientWidth, Dlg2BottomHeight);
    setFixedSize(clientWidth, bottom + Dlg2BottomHeight);
}

// With type 1 the agreement is what the user must deal with first, so it takes the focus before
// any button. Otherwise the chosen button gets it, unless that button is hidden or disabled.
void TMessageBox2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_agreeType == 1 && m_agreePanel->isVisible()) {
        m_agree->setFocus(Qt::OtherFocusReason);
        return;
    }
    QPushButton *b = m_buttons[size_t(qMax(0, Message2DefaultButton(m_rec.DlgButtonFocusIdx, 3)))];
    if (!b->isHidden() && b->isEnabled())
        b->setFocus(Qt::OtherFocusReason);
}

// Ctrl+C is tested before the button letters, so it copies the message and leaves the box open.
// Keys not handled here go on to QDialog, which presses the default button on Enter.
void TMessageBox2::keyPressEvent(QKeyEvent *event)
{
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_C) {
        QGuiApplication::clipboard()->setText(Message2ClipboardText(m_rec));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        done(mrCancel);
        return;
    }
    // The box has no edit field: a button's letter answers without Alt.
    if (PressButtonMnemonic(this, event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing by the title bar comes through here and gives mrCancel like Escape, where QDialog would
// give 0.
void TMessageBox2::reject()
{
    done(mrCancel);
}

// The box stays open after a link is followed. The purple of a visited link lasts until the next
// layout, which colours links blue again.
void TMessageBox2::openLink(int line)
{
    const QString url = m_rec.Caption[size_t(line)].LinkURL;
    if (url.isEmpty())
        return;
    urlOpener()->openUrl(QUrl(url));
    QLabel *label = m_labels[size_t(line)];
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 0, 128));
    label->setPalette(pal);
}

// Serves the text labels, the widgets the constructor put this filter on. A left click on any of
// them ends here, and openLink returns at once for a line without a link.
bool TMessageBox2::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant line = watched->property("line");
        if (line.isValid() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            openLink(line.toInt());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The record's message type doubles as the preset kind. The state of the agreement box is written
// back into Rec whichever button closed the box, so the caller has to look at the result as well.
int ShowMessageBox2(TMessage2InfoRec &Rec, QWidget *parent)
{
    TMessageBox2 box(parent ? parent : QApplication::activeWindow());
    box.setProcType(Rec.MessageType);
    box.setMessageRec(Rec);
    box.setPrepare(true);
    const int result = box.exec();
    Rec.AgreeCheck = box.AgreeCheck();
    return result;
}

// The type's initial record is made first, and the buttons, title and text are then written over
// it. An empty caption is replaced by the application's display name.
TMessage2InfoRec SimpleMessageRecord(const QString &text, const QString &caption, MsgType type, MsgButtons buttons)
{
    TMessage2InfoRec rec;
    switch (type) {
    case MsgType::Warning: InitMessage2InfoRec(0, rec); break;
    case MsgType::Error: InitMessage2InfoRec(1, rec); break;
    case MsgType::Information: InitMessage2InfoRec(2, rec); break;
    case MsgType::Confirmation: InitMessage2InfoRec(3, rec); break;
    case MsgType::Plain: InitMessage2InfoRec(4, rec); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: rec.DlgButtons = MsgBtn(mbOK); break;
    case MsgButtons::OkCancel: rec.DlgButtons = MsgBtns(mbOK, mbCancel); break;
    case MsgButtons::YesNo: rec.DlgButtons = MsgBtns(mbYes, mbNo); break;
    case MsgButtons::YesNoCancel: rec.DlgButtons = MsgBtns(mbYes, mbNo, mbCancel); break;
    case MsgButtons::Yes: rec.DlgButtons = MsgBtn(mbYes); break;
    }
    rec.Title = caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
    QString normalized = text;
    // All line ends are brought to a single "\r" before splitting, the pair first, so that
    // "a\r\nb" gives two lines and not three.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    normalized.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const QStringList lines = normalized.split(QLatin1Char('\r'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i < Message2LineCount - 1) {
            rec.Caption[size_t(i)].Text = lines[i];
        } else {
            // The last line takes all the remaining text. With twenty lines, fourteen get a place
            // of their own and the fifteenth holds the other six, which shownText turns into rows
            // and layoutBox makes room for.
            rec.Caption[Message2LineCount - 1].Text = lines.mid(i).join(QLatin1Char('\r'));
            break;
        }
    }
    return rec;
}

// The record is local, so only the pressed button's result reaches the caller.
int TMessageBox2Sink::show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons)
{
    TMessage2InfoRec rec = SimpleMessageRecord(text, caption, type, buttons);
    return showMessage2(rec);
}

int TMessageBox2Sink::showMessage2(TMessage2InfoRec &rec)
{
    // Checked before the box is built, since Qt widgets may be used only on the GUI thread.
    RequireScreenThread("a message box");
    return ShowMessageBox2(rec);
}
