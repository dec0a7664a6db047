/*
 * Runs a dialog's life from the check before showing to the saving of its size at closing.
 * RunShowDisplay checks and places the dialog, showEvent runs FormShow once to record, zoom and
 * resize the widgets, and done() stores size and history. While the window opens, m_framePlace
 * holds the wanted frame position and keepFramePlace enforces it until the operator acts or the
 * window hides. An application-wide event filter supplies key preview, hint control and
 * right-click rules. Database work goes through store(), which may be null, so its users test it
 * first.
 */
#include "controls/DialogBase.h"

#include "controls/ButtonKeys.h"
#include "controls/ImeStartEnd.h"
#include "controls/KikanPanelTarget.h"
#include "controls/WindowUtils.h"
#include "foundation/AccountingPeriod.h"
#include "foundation/EraCalendar.h"
#include "foundation/FormDataStore.h"
#include "foundation/GlobalRecords.h"
#include "foundation/HtmlHelp.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/ScreenCursor.h"
#include "foundation/ShellHooks.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

namespace {

// A QPointer turns null when the form is destroyed, so ApplicationMainForm never hands out a
// dangling pointer; its callers have to handle null.
QPointer<QWidget> g_mainForm;

const QString kNl = QStringLiteral("\n");

} // namespace

void SetApplicationMainForm(QWidget *AForm)
{
    g_mainForm = AForm;
}

QWidget *ApplicationMainForm()
{
    return g_mainForm.data();
}

// Works out which cells of a period panel start selected, without touching a widget. A positive
// AACCTIME starts at cell 0; otherwise the start follows AKAISINO. AKikanMove widens the end
// beyond a single cell, and InitKikanControls applies the result.
TKikanPanelSetup KikanPanelSetup(int APanelCells, int AACCTIME, int AKAISINO, bool AKikanMove)
{
    TKikanPanelSetup s;
    if (AACCTIME > 0) {
        s.Stno = 0;
        // The 4-cell panel is pinned to its first cell and disabled; larger panels stay usable and
        // span cells 0 to 2 when the range may move.
        if (APanelCells == 4) {
            s.Edno = 0;
            s.Disable = true;
        } else {
            s.Edno = AKikanMove ? 2 : 0;
            s.SetKessanOff = APanelCells == 16;
        }
        return s;
    }
    switch (APanelCells) {
    case 16:
        s.Stno = MonthNoToKikanIdx(AKAISINO);
        s.Edno = AKikanMove ? 15 : s.Stno;
        break;
    // AKAISINO counts from 1 and cells from 0: 4 gives start cell 3, and the end is 11 with
    // AKikanMove or 3 without.
    case 12:
        s.Stno = AKAISINO - 1;
        s.Edno = AKikanMove ? 11 : AKAISINO - 1;
        break;
    default:
        // Other panels keep the cells they already have, because the caller skips setStno and
        // setEdno.
        s.SetCells = false;
        break;
    }
    return s;
}

// ------------------------------------------------------------------ creation

TBSDI::TBSDI(QWidget *AParent, TBSDIBorder ABorder) : QDialog(AParent), m_border(ABorder)
{
    const bool sizeable = ABorder == TBSDIBorder::Sizeable;
    if (!sizeable)
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    ShowHint = SystemDef.ShowHint != 0;
    // A sizeable border switches on the whole set of behaviours: history rows, modal opening
    // beside other work, remembered size, account re-read and zoom flag. A fixed dialog starts
    // with all of them off.
    HistAdd = MultiShow = FormSize = AccDefRead = Zoom = sizeable;
    GridReSize = SystemDef.GridRsiz == 1;
    m_size.Scale = 100;
    if (SystemDef.NowFont) {
        m_size.Font = *SystemDef.NowFont;
        m_size.HasFont = true;
    }
    // Without a store m_gamenKeyValue and m_trDat stay null; the screen-value and history methods
    // test for that and do nothing.
    if (IFormDataStore *d = store()) {
        m_gamenKeyValue = d->NewScreenValueStore();
        m_trDat = std::make_unique<fb::Transaction>(d->DataDatabase());
    }
    MojiBunkatu.setDelimiter(QLatin1Char(','));
    InitKikanControls();
    AddIMEStartEndNotify(this, &TBSDI::ImeStartEndNotify);
    // Installed on the application, so the filter sees events of every window; eventFilter has to
    // compare window() with this before acting on one.
    qApp->installEventFilter(this);
    // After the key preview: a release whose press went to another window
    // is stopped before the preview sees it.
    InstallButtonKeys();
    connect(qApp, &QApplication::focusChanged, this, &TBSDI::onFocusChanged);
}

// Destroying child widgets can move the focus, and the signal would then reach an object whose
// TBSDI part is already gone. The destructor therefore calls this before anything else.
void TBSDI::StopFocusTracking()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

TBSDI::~TBSDI()
{
    StopFocusTracking();
    qApp->removeEventFilter(this);
    RemoveIMEStartEndNotify(this, &TBSDI::ImeStartEndNotify);
    FreeControlSize();
    // Work still uncommitted in the dialog's own transaction is dropped here, while m_trDat still
    // exists.
    if (m_trDat && m_trDat->inTransaction())
        fb::rollbackQuietly(*m_trDat);
}

IFormDataStore *TBSDI::store() const
{
    return formDataStore();
}

void TBSDI::ImeStartEndNotify(QObject *, bool AStart)
{
    ImeOnFlg = AStart;
}

// Focus leaving the application or going to another window changes nothing. A move inside the
// dialog clears ImeOnFlg, since the input it tracked belonged to the previous field, and shows the
// new widget's hint if a HintObject is set.
void TBSDI::onFocusChanged(QWidget *, QWidget *ANew)
{
    if (!ANew || ANew->window() != this)
        return;
    ImeOnFlg = false;
    if (HintObject)
        SetHint(ANew, HintObject);
}

void TBSDI::SetParentHandle(QWidget *AValue)
{
    m_parentHandle = AValue;
    if (AValue) {
        // The flags are passed on because setParent without them would turn the dialog into an
        // embedded child widget. A null AValue is recorded only and leaves the Qt parent as it is.
        setParent(AValue, windowFlags());
        ParentTitle = AValue->window()->windowTitle();
    }
}

int TBSDI::ShowHtmlHelp()
{
    return OpenHtmlHelp(HelpFile);
}

// Reads the values that GamenValueHozon stored. Both use the object name, or the class name when
// that is empty, as the key, so renaming the object in between loses the connection.
void TBSDI::ZenkaiGamenValueFukugen()
{
    if (m_gamenKeyValue)
        GamenValue = m_gamenKeyValue->ValueFukugen(objectName().isEmpty() ? QString::fromLatin1(metaObject()->className())
                                                                           : objectName());
}

void TBSDI::GamenValueHozon()
{
    if (m_gamenKeyValue)
        m_gamenKeyValue->ValueHozon(
            objectName().isEmpty() ? QString::fromLatin1(metaObject()->className()) : objectName(), GamenValue);
}

// Acts only on children that exist at the time of the call and implement the target interfaces;
// panels are found by their object names. A missing panel is skipped, as the dynamic_cast of a
// null pointer is null too.
void TBSDI::InitKikanControls()
{
    const struct {
        const char *name;
        int cells;
    } panels[] = {{"KikanPanel16", 16}, {"KikanPanel12", 12}, {"KikanPanel4", 4}, {"KikanPanel2", 4}};
    for (const auto &p : panels) {
        QWidget *w = findChild<QWidget *>(QString::fromLatin1(p.name));
        auto *panel = dynamic_cast<IKikanPanelTarget *>(w);
        if (!panel)
            continue;
        // The accounting period goes in before the cells, which are positions within it.
        panel->SetKikan(AccInf.SIME, AccInf.KISHU, AccInf.KIMATU, AccInf.KAISI);
        const TKikanPanelSetup s = KikanPanelSetup(p.cells, SystemDef.ACCTIME, AccInf.KAISINO, panel->KikanMove());
        if (s.SetKessanOff)
            panel->setKessan(false);
        if (s.SetCells) {
            panel->setStno(s.Stno);
            panel->setEdno(s.Edno);
            // Only the 16-cell panel, and only when its start came from KAISINO, is remembered in
            // KikanPanelStno.
            if (p.cells == 16 && SystemDef.ACCTIME <= 0)
                KikanPanelStno = s.Stno;
        }
        if (s.Disable)
            w->setEnabled(false);
    }
    const bool era = SystemDef.NengoSwitch != 0;
    for (QWidget *w : findChildren<QWidget *>()) {
        if (auto *edit = dynamic_cast<IEraDateEditTarget *>(w))
            edit->SetEraSetup(era, era, GengoTable, WinColorToQColor(wincolor::GrayText), Qt::white);
    }
}

// ------------------------------------------------------------- show protocol

void TBSDI::closeLater()
{
    // Closing is put off so that fnShowDisplayCheck can still return its -1 to the caller. The
    // timer below has the dialog as its context, so it does not fire once the dialog is destroyed.
    if (IFormDataStore *d = store()) {
        d->StartFormClose(this);
        return;
    }
    // No data module to arm its close timer: the same deferred close here.
    QTimer::singleShot(100, this, [this] { close(); });
}

// Decides whether the dialog may open: 1 means go on, -1 means refused with the close already
// arranged, so the caller must not show it. A cancelled creation is refused silently, the other
// two cases with a message.
int TBSDI::fnShowDisplayCheck(TIShowType AShowType)
{
    ScreenCursor::setShape(Qt::ArrowCursor);
    if (CreateCancelFlg) {
        closeLater();
        return -1;
    }
    if (!InitFlg) {
        ShowMessageBox(InitFailedMessage(windowTitle()), MsgType::Error);
        closeLater();
        return -1;
    }
    // Applies only to modal dialogs without MultiShow, and only where a menu host is installed; a
    // positive answer means other work is open.
    if (AShowType == istShowModal && !MultiShow && MenuHostProc && MenuHostProc(10, QString()) > 0) {
        ShowMessageBox(QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。"),
                       MsgType::Error);
        closeLater();
        return -1;
    }
    return 1;
}

// Returns -1 when refused, the exec() result for a modal dialog and 1 for a modeless one. APrepare
// runs only on the modal path, after the checks, so it never runs for a refused dialog.
int TBSDI::RunShowDisplay(TIShowType AShowType, const std::function<void()> &APrepare)
{
    const int r = fnShowDisplayCheck(AShowType);
    if (r != 1)
        return r;
    int result = 1;
    if (AShowType == istShowModal) {
        // Comes before the placing, so that a size changed by APrepare counts when the dialog is
        // centred.
        if (APrepare)
            APrepare();
        FirstTimeFlg = false;
        SetDaialogShowPlace(0, 0, 0, 0, dsScreenCenter);
        // The first show zooms and restores the remembered size: a dialog that
        // grows past the screen's edge then is centred again.
        m_centreAfterFirstShow = !ShoweEventExecFlg;
        result = exec();
    } else {
        show();
    }
    ScreenCursor::setShape(Qt::ArrowCursor);
    return result;
}

void TBSDI::SetDaialogShowPlace(int ALeft, int ATop, int AWidth, int AHeight, TsdiDaialogShowPlace AShowPlace)
{
    // Gathers screen, main form and system metrics into one input and leaves the rule to
    // CalcDaialogShowPlace. When that gives no position, or there is no screen, the current place
    // stays.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins frame = frameMarginsOrGuess();
    TShowPlaceInput in;
    in.FirstTimeFlg = FirstTimeFlg;
    in.DialogBorder = m_border == TBSDIBorder::Dialog;
    in.WorkArea = screen->availableGeometry();
    in.Screen = screen->geometry();
    // The place and size of the window with its frame, as the rules take them.
    in.Form = QRect(m_framePlace.value_or(pos()), size().grownBy(frame));
    QWidget *main = ApplicationMainForm();
    // A hidden or missing main form is left out, so the rule does not place the dialog against a
    // window nobody sees.
    in.MainShowing = main && main->isVisible();
    if (in.MainShowing)
        in.MainForm = main->frameGeometry();
    in.FlameHeight = SystemDef.FlameHeight;
    in.TittleHeight = SystemDef.TittleHeight;
    in.MenuBarHeight = SystemDef.MenuBarHeight;
    in.ControlBarHeight = SystemDef.ControlBarHeight;
    in.ALeft = ALeft;
    in.ATop = ATop;
    in.AWidth = AWidth;
    in.AHeight = AHeight;
    in.Place = AShowPlace;
    if (const auto p = CalcDaialogShowPlace(in))
        placeFrame(*p);
}

// Records the wanted top-left corner of the frame, not of the client area, and starts a new
// opening phase. A visible window is moved at once; a hidden one gets there through showEvent.
void TBSDI::placeFrame(const QPoint &AFrameTopLeft)
{
    m_framePlace = AFrameTopLeft;
    m_openingActive = false;
    if (isVisible()) {
        keepFramePlace();
    } else {
        // Placed at the show, by the window itself: a move now would make the
        // platform take every later place as the frame's, with a frame it
        // may not know right (and Qt would centre the dialog over its parent).
        setAttribute(Qt::WA_Moved);
    }
}

void TBSDI::placeAsFirstShow()
{
    const bool firstTime = FirstTimeFlg;
    // The placing rule reads FirstTimeFlg, so it is raised for this one call and then put back to
    // what the caller had.
    FirstTimeFlg = true;
    SetDaialogShowPlace(0, 0, 0, 0, dsScreenCenter);
    FirstTimeFlg = firstTime;
}

// Tries the dialog's own frame first, then that of another visible window, and finally zero
// margins. AKnown becomes true only for the dialog's own finished frame; PutFormSize relies on
// that to tell a measured frame from a guess.
QMargins TBSDI::frameMarginsOrGuess(bool *AKnown) const
{
    if (AKnown)
        *AKnown = false;
    if (const QWindow *w = windowHandle()) {
        const QMargins m = w->frameMargins();
        if (IsFinishedFrame(m)) {
            if (AKnown)
                *AKnown = true;
            return m;
        }
    }
    // Not framed yet: the window manager frames the program's windows alike.
    QList<QWidget *> others{ApplicationMainForm(), parentWidget() ? parentWidget()->window() : nullptr,
                            QApplication::activeWindow()};
    others += QApplication::topLevelWidgets();
    for (const QWidget *o : std::as_const(others)) {
        if (!o || o == this || !o->isVisible() || !o->windowHandle())
            continue;
        const QMargins m = o->windowHandle()->frameMargins();
        if (IsFinishedFrame(m))
            return m;
    }
    return QMargins();
}

// Puts the window back to m_framePlace, fitted into the free area of its screen. It does nothing
// outside the opening phase, while m_fitting is set, or when the window is minimized, maximized or
// full screen, where a remembered place has no meaning.
void TBSDI::keepFramePlace()
{
    if (!m_framePlace || m_fitting || !isVisible())
        return;
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QMargins frame = frameMarginsOrGuess();
    const QRect wanted(*m_framePlace, size().grownBy(frame));
    // The screen is chosen by the centre of the wanted frame, so a dialog overlapping two screens
    // belongs to the one holding its middle. A centre outside every screen falls back to the
    // current one.
    QScreen *screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect now(geometry().topLeft() - QPoint(frame.left(), frame.top()), size().grownBy(frame));
    // Until the first activation the recorded place wins; afterwards a window lying wholly in the
    // free area is accepted where it is.
    if (m_openingActive && area.contains(now)) {
        // Moved on the free area once up: that is its place now.
        m_framePlace = now.topLeft();
        return;
    }
    const QPoint client = FitFrameInArea(*m_framePlace, size(), frame, area);
    // Back from client to frame coordinates: client (108,131) with a frame of 8 at the left and 31
    // on top gives (100,100). A place that had to be fitted is remembered in its fitted form.
    m_framePlace = client - QPoint(frame.left(), frame.top());
    if (client != geometry().topLeft()) {
        // setGeometry sends move and resize events that lead back here through event(); the flag
        // stops that recursion. It is used instead of move() because it takes client coordinates.
        m_fitting = true;
        setGeometry(QRect(client, size()));
        m_fitting = false;
    }
}

// With m_framePlace empty, keepFramePlace returns at once and later moves are left alone.
void TBSDI::endOpening()
{
    m_framePlace.reset();
    m_openingActive = false;
}

// Copies the tooltip of the focused widget into the hint widget. An empty hint returns early, so
// the previous text stays visible.
void TBSDI::SetHint(QWidget *AActiveObject, QWidget *AHintObject)
{
    if (!AActiveObject || !AHintObject)
        return;
    QString hint = AActiveObject->toolTip();
    // A cell editor or viewport of a grid shows the grid's hint.
    if (hint.isEmpty()) {
        for (QWidget *p = AActiveObject->parentWidget(); p && p != this; p = p->parentWidget()) {
            if (qobject_cast<QAbstractItemView *>(p)) {
                hint = p->toolTip();
                break;
            }
        }
    }
    if (hint.isEmpty())
        return;
    // Only the part after the first bar is shown: Save|Stores the record gives Stores the record.
    // Without a bar the whole text is used.
    const int bar = hint.indexOf(QLatin1Char('|'));
    const QString text = bar >= 0 ? hint.mid(bar + 1) : hint;
    if (auto *label = qobject_cast<QLabel *>(AHintObject))
        label->setText(text);
    else if (auto *edit = qobject_cast<QPlainTextEdit *>(AHintObject))
        edit->setPlainText(text);
    else if (auto *te = qobject_cast<QTextEdit *>(AHintObject))
        te->setPlainText(text);
    else if (auto *le = qobject_cast<QLineEdit *>(AHintObject))
        le->setText(text);
}

// ------------------------------------------------------------------- show

void TBSDI::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!ShoweEventExecFlg) {
        // The first show's resizing only settles the size; the place follows.
        m_fitting = true;
        // Runs once per dialog object, since FormShow sets ShoweEventExecFlg; later shows keep the
        // sizes and zoom already applied.
        FormShow();
        m_fitting = false;
    }
    // Placed now with the frame as far as it is known, and kept there while
    // the window manager frames and shows the window.
    if (!m_framePlace)
        m_framePlace = pos();
    keepFramePlace();
    // What the click or key that opened the dialog left queued goes nowhere.
    FlushInputMessages(this);
    // Reset at every show, so a state kept from an earlier dialog is not taken for this one's.
    SystemDef.ZenkaiMenuWinState = Qt::WindowNoState;
    if (MenuHostProc) {
        // A positive answer means other work is open, and the menu is then left as it is.
        if (MenuMin && MenuHostProc(10, QString()) > 0)
            MenuMin = false;
        if (MenuMin) {
            // The menu's state is stored before request 4 goes out, so the stored value is the one
            // from before that request.
            SystemDef.ZenkaiMenuWinState = Qt::WindowState(MenuHostProc(11, QStringLiteral("CorvaneMenu")));
            MenuHostProc(4, QString());
        }
    }
    ScreenCursor::setShape(Qt::ArrowCursor);
}

void TBSDI::FormShow()
{
    IFormDataStore *d = store();
    // History and account data need an open connection; without one the dialog still opens, only
    // without those steps.
    const bool dataOpen = d && d->DataDatabase().isConnected();
    if (HistAdd && dataOpen)
        PutProcRirekiInfo(0);
    if (AccDefRead && dataOpen)
        d->ReadAccInfo();
    // The order is fixed: SetFSizeParUIControl records the unzoomed sizes and tests AccInf, so it
    // follows ReadAccInfo; InitFormProperty scales from that record and sets ZoomDpi; GetFormSize
    // uses ZoomDpi for a default size. Recording after the zoom would store enlarged values as the
    // base.
    SetFSizeParUIControl();
    InitFormProperty();
    GetFormSize();
    // From here on done() will store the size and the closing history row; a dialog refused before
    // its first show writes neither.
    ShoweEventExecFlg = true;
    onFirstShow();
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect frame(m_framePlace.value_or(pos()), size().grownBy(frameMarginsOrGuess()));
    if (m_centreAfterFirstShow && screen && !screen->availableGeometry().contains(frame)) {
        // Grown past the screen's edge: placed as on a first show, since the
        // place before the growth is no choice of the operator's to keep.
        m_centreAfterFirstShow = false;
        placeAsFirstShow();
    }
    m_centreAfterFirstShow = false;
}

// ---------------------------------------------------------------- closing

void TBSDI::done(int r)
{
    // The closing work runs once even if done() is entered again, for example from within onClose.
    if (!m_closeDone) {
        m_closeDone = true;
        ScreenCursor::setShape(Qt::WaitCursor);
        if (FormSize && !CreateCancelFlg && ShoweEventExecFlg)
            PutFormSize();
        if (HistAdd && ShoweEventExecFlg && store() && store()->DataDatabase().isConnected())
            PutProcRirekiInfo(1);
        // An exception in onClose is reported and goes no further, so the dialog still closes
        // below.
        try {
            onClose();
        } catch (const std::exception &e) {
            ReportError(e, QString::fromLatin1(metaObject()->className()) + QStringLiteral(".FormClose"), QString());
        }
        ScreenCursor::setShape(Qt::ArrowCursor);
    }
    QDialog::done(r);
    // A dialog with ManualFree belongs to its creator and may be shown again, so its closing guard
    // is reset instead of the object being freed.
    if (!ManualFree)
        deleteLater();
    else
        m_closeDone = false;
}

void TBSDI::closeEvent(QCloseEvent *e)
{
    // Read first because the base handler hides the window. That handler goes through reject(),
    // and so through done(), only for a visible dialog; a hidden one needs its own deleteLater.
    const bool wasVisible = isVisible();
    QDialog::closeEvent(e);
    // A refused dialog that was never shown is freed all the same.
    if (!wasVisible && e->isAccepted() && !ManualFree)
        deleteLater();
}

// ------------------------------------------------------------------- keys

void TBSDI::keyPressEvent(QKeyEvent *e)
{
    // Escape acts when released (and only on a dialog border), never here.
    if (e->key() == Qt::Key_Escape) {
        // Accepted so that QDialog does not reject on the press; handleKeyUp decides when the key
        // is released.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Turns a key release into closing or an OK click, as DialogKeyUpAction decides from border, key,
// modifiers and the button's state. True tells eventFilter to swallow the event.
bool TBSDI::handleKeyUp(QKeyEvent *e)
{
    if (e->isAutoRepeat())
        return false;
    TOkButtonState ok = TOkButtonState::Missing;
    if (Child_OKButton)
        ok = !Child_OKButton->isVisible() ? TOkButtonState::Hidden
             : !Child_OKButton->isEnabled() ? TOkButtonState::Disabled
                                           : TOkButtonState::Enabled;
    const TBSDIKeyAction action =
        DialogKeyUpAction(m_border, e->key(), e->modifiers(), ok, Child_OKButton_FocusMove);
    const bool plain =
        (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    switch (action) {
    case TBSDIKeyAction::None:
        // Seen again while the release climbs to the parents: same answer.
        if (plain)
            FLastKey = e->key();
        return false;
    case TBSDIKeyAction::Close:
        FLastKey = e->key();
        e->accept();
        close();
        return true;
    case TBSDIKeyAction::FocusClickOk:
        // The focus moves first, so the field being edited gets its focus-out handling before the
        // click acts on its value.
        Child_OKButton->setFocus(Qt::ShortcutFocusReason);
        [[fallthrough]];
    case TBSDIKeyAction::ClickOk:
        FLastKey = 0;
        e->accept();
        Child_OKButton->click();
        return true;
    }
    return false;
}

void TBSDI::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::ActivationChange) {
        // Losing activation sets the flag; coming back does not clear it here.
        if (!isActiveWindow())
            DeactivateFlg = true;
    }
    QDialog::changeEvent(e);
}

bool TBSDI::event(QEvent *e)
{
    // Only a layout request is looked at afterwards: others (a deferred
    // delete) may leave the dialog gone.
    const QEvent::Type type = e->type();
    const bool layoutRequest = type == QEvent::LayoutRequest;
    // A hidden dialog is no longer opening; its next show starts with a place of its own.
    if (type == QEvent::Hide)
        endOpening();
    const bool done = QDialog::event(e);
    // What the window manager reports while it frames and shows the window
    // (the frame may be known by now); a window it put with its frame off the
    // free area goes back to its place.
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate)
        keepFramePlace();
    // Set after keepFramePlace, so the first activation still enforces the recorded place and only
    // later moves count as accepted.
    if (type == QEvent::WindowActivate && m_framePlace)
        m_openingActive = true;
    if (!layoutRequest)
        return done;
    // The layout has just placed the widgets. A window smaller than its
    // layout needs at this width (a word-wrapped text grew) gets the room,
    // as far as its screen's free height (frame included) allows; the
    // layout's own minimum leaves out what wrapping adds, so it would squeeze
    // every row instead. Before the first show Qt sizes the window.
    QLayout *lay = layout();
    if (isVisible() && lay && lay->hasHeightForWidth()) {
        // The needed height is limited by maximumHeight() and then by the screen: with 1040 free
        // and 39 taken by the frame, at most 1001.
        int needed = std::min(lay->totalMinimumHeightForWidth(width()), maximumHeight());
        if (const QScreen *s = screen())
            needed = std::min(needed, s->availableGeometry().height() - (frameGeometry().height() - height()));
        // Only grows. Once the height suffices the next layout request changes nothing, so this
        // does not loop.
        if (needed > height())
            resize(width(), needed);
    }
    return done;
}

bool TBSDI::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // A repeated key press does not count, because it can come from a key still held down since
    // before the dialog opened.
    if (m_framePlace && (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::KeyPress)) {
        // The operator's first own step in the window ends its opening: what
        // moves it from then on is the operator's.
        auto *w = qobject_cast<QWidget *>(AWatched);
        if (w && w->window() == this
            && !(AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(AEvent)->isAutoRepeat()))
            endOpening();
    }
    switch (AEvent->type()) {
    // Expose events go to the QWindow, not to the widget, hence the comparison with
    // windowHandle().
    case QEvent::Expose:
        // Shown by the window manager: framed by now if it frames at all.
        if (m_framePlace && AWatched == windowHandle())
            keepFramePlace();
        break;
    case QEvent::KeyRelease: {
        // Key preview: the dialog sees every released key of its widgets.
        auto *w = qobject_cast<QWidget *>(AWatched);
        if (w && w->window() == this && handleKeyUp(static_cast<QKeyEvent *>(AEvent)))
            return true;
        break;
    }
    case QEvent::ToolTip: {
        // Hints show only when the operator wants them.
        auto *w = qobject_cast<QWidget *>(AWatched);
        if (!ShowHint && w && w->window() == this)
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu: {
        auto *w = qobject_cast<QWidget *>(AWatched);
        if (!w || w->window() != this)
            break;
        // A context menu request counts as a right click even when it comes from the keyboard.
        bool right = AEvent->type() == QEvent::ContextMenu;
        if (!right) {
            auto *me = static_cast<QMouseEvent *>(AEvent);
            right = me->button() == Qt::RightButton;
        }
        if (!right)
            break;
        // With right clicks disabled, press, release, double click and menu request are all
        // swallowed for every widget of the dialog.
        if (!MouseRButtonEnable)
            return true;
        // Right clicks reach edits and memos, but no context menu opens.
        if (AEvent->type() == QEvent::ContextMenu
            && (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)
                || qobject_cast<QPlainTextEdit *>(w->parentWidget()) || qobject_cast<QTextEdit *>(w->parentWidget())))
            return true;
        break;
    }
    default: break;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

// ------------------------------------------------------ remembered size

namespace {

// Key of the remembered-size row. Reading, saving and resetting all use it, so a changed object
// name or class name starts a new row.
QString formName(const QObject *o)
{
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

// A dialog's remembered-size row: its place and size, also as the defaults.
void insertFormSizeRow(fb::Query &q, const QString &AName, const QRect &AGeometry)
{
    // The statement names no columns, so the order of the values has to match the table. It runs
    // in the caller's transaction, which the caller commits.
    q.setSql(QStringLiteral("INSERT INTO FORMRSIZE") + kNl
             + QStringLiteral("VALUES(:OPCODE ,:FNAME,:TOP,:LEFT,:HEIGHT,:WIDTH,:DEFHEIGHT,:DEFWIDTH)"));
    q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
    q.paramByName(QStringLiteral("FNAME")).setString(AName);
    q.paramByName(QStringLiteral("TOP")).setInt(AGeometry.top());
    q.paramByName(QStringLiteral("LEFT")).setInt(AGeometry.left());
    q.paramByName(QStringLiteral("HEIGHT")).setInt(AGeometry.height());
    q.paramByName(QStringLiteral("WIDTH")).setInt(AGeometry.width());
    q.paramByName(QStringLiteral("DEFHEIGHT")).setInt(AGeometry.height());
    q.paramByName(QStringLiteral("DEFWIDTH")).setInt(AGeometry.width());
    q.execute();
}

} // namespace

// Loads the size stored for this operator and dialog, or creates the row with a default size on
// first use. PutFormSize only updates, so it depends on this row. Errors are reported and the
// dialog keeps its current size.
void TBSDI::GetFormSize()
{
    if (!FormSize)
        return;
    IFormDataStore *d = store();
    if (!d || !d->DefDatabase().isConnected())
        return;
    try {
        fb::OwnTransaction own(d->DefTransaction());
        try {
            fb::Query q(d->DefDatabase(), d->DefTransaction());
            q.setSql(QStringLiteral("SELECT FMTOP,FMLEFT,FMHEIGHT,FMWIDTH FROM FORMRSIZE") + kNl
                     + QStringLiteral("WHERE FMNAME=:FMNAME AND OPCODE=:OPCODE"));
            q.paramByName(QStringLiteral("FMNAME")).setString(formName(this));
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.open();
            QRect g;
            bool insert = false;
            if (!q.eof()) {
                g = QRect(q.fieldByName(QStringLiteral("FMLEFT")).asInt(), q.fieldByName(QStringLiteral("FMTOP")).asInt(),
                          q.fieldByName(QStringLiteral("FMWIDTH")).asInt(),
                          q.fieldByName(QStringLiteral("FMHEIGHT")).asInt());
            } else {
                // ZoomDpi is set by InitFormProperty; 96 stands in until then.
                const int dpi = ZoomDpi > 0 ? ZoomDpi : 96;
                g = QRect(0, 0, AdjustFrameSize(ScaleDpi(1002, dpi, 96), 0),
                          AdjustFrameSize(ScaleDpi(642, dpi, 96), 0));
                insert = true;
            }
            // The query is closed before insertFormSizeRow gives the same object a new statement.
            q.close();
            if (insert)
                insertFormSizeRow(q, formName(this), g);
            own.commit();
            // The stored size is the client size, as PutFormSize saves size(), while the stored
            // place is that of the frame.
            resize(g.size());
            // The remembered place is the frame's; a new row's 0,0 is none.
            if (insert)
                placeAsFirstShow();
            else
                placeFrame(g.topLeft());
        } catch (...) {
            own.rollback();
            throw;
        }
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TBSDI.GetFormSize"), QString(), true);
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TBSDI.GetFormSize"), QString());
    }
}

void TBSDI::PutFormSize()
{
    if (!FormSize)
        return;
    // The widget record is dropped here even when no connection is available and nothing can be
    // saved.
    FreeControlSize();
    IFormDataStore *d = store();
    if (!d || !d->DefDatabase().isConnected())
        return;
    int top = 0, left = 0, height = 0, width = 0;
    QWidget *main = ApplicationMainForm();
    if (isMaximized()) {
        // A maximized dialog stores 0,0 and a size derived from the main form, or from the screen
        // without one. With a main form of 1280 x 960, ControlBarHeight 40 and FlameHeight 8 this
        // gives 1272 x 912, so the next opening is large but not maximized.
        const QSize client = main ? main->size()
                                  : (screen() ? screen()->availableGeometry().size() : size());
        height = client.height() - SystemDef.ControlBarHeight - SystemDef.FlameHeight;
        width = client.width() - SystemDef.FlameHeight;
    } else {
        // Closed before the window manager framed it: the place it was given.
        bool framed = false;
        frameMarginsOrGuess(&framed);
        const QPoint place = m_framePlace && !framed ? *m_framePlace : pos();
        // Negative coordinates are raised to 0. A coordinate larger than the main form's size also
        // becomes 0: left 1500 with a main form 1280 wide is stored as 0.
        top = std::max(0, place.y());
        left = std::max(0, place.x());
        width = size().width();
        height = size().height();
        if (main) {
            if (top > main->height())
                top = 0;
            if (left > main->width())
                left = 0;
        }
    }
    try {
        fb::OwnTransaction own(d->DefTransaction());
        try {
            fb::Query q(d->DefDatabase(), d->DefTransaction());
            q.setSql(QStringLiteral("UPDATE FORMRSIZE SET FMTOP=:FMTOP,FMLEFT=:FMLEFT,FMHEIGHT=:FMHEIGHT,FMWIDTH=:FMWIDTH")
                     + kNl + QStringLiteral("WHERE OPCODE=:OPCODE AND FMNAME=:FMNAME"));
            q.paramByName(QStringLiteral("FMTOP")).setInt(top);
            q.paramByName(QStringLiteral("FMLEFT")).setInt(left);
            q.paramByName(QStringLiteral("FMHEIGHT")).setInt(height);
            q.paramByName(QStringLiteral("FMWIDTH")).setInt(width);
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.paramByName(QStringLiteral("FMNAME")).setString(formName(this));
            q.execute();
            own.commit();
        } catch (...) {
            own.rollback();
            throw;
        }
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TBSDI.PutFormSize"), QString(), true);
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TBSDI.PutFormSize"), QString());
    }
}

// Makes sure a size row exists. The place arguments are ignored and the row gets 0,0; a width or
// height of 0 means the current one. Without AReSet an existing row stays untouched.
void TBSDI::SetInitFormSize(int, int, int AWidth, int AHeight, bool AReSet)
{
    IFormDataStore *d = store();
    if (!d)
        return;
    const int width = AWidth == 0 ? this->width() : AWidth;
    const int height = AHeight == 0 ? this->height() : AHeight;
    try {
        fb::OwnTransaction own(d->DefTransaction());
        try {
            fb::Query q(d->DefDatabase(), d->DefTransaction());
            bool insert = true;
            if (AReSet) {
                // The key allows one row per operator and dialog: a reset
                // replaces it within the same transaction.
                q.setSql(QStringLiteral("DELETE FROM FORMRSIZE") + kNl
                         + QStringLiteral("WHERE FMNAME=:FMNAME AND OPCODE=:OPCODE"));
                q.paramByName(QStringLiteral("FMNAME")).setString(formName(this));
                q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
                q.execute();
            } else {
                q.setSql(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM FORMRSIZE") + kNl
                         + QStringLiteral("WHERE FMNAME=:FMNAME AND OPCODE=:OPCODE"));
                q.paramByName(QStringLiteral("FMNAME")).setString(formName(this));
                q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
                q.open();
                insert = q.fieldByName(QStringLiteral("RECCNT")).asInt64() == 0;
                q.close();
            }
            if (insert)
                insertFormSizeRow(q, formName(this), QRect(0, 0, width, height));
            own.commit();
        } catch (...) {
            own.rollback();
            throw;
        }
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TBSDI.InitFormSize"), QString(), true);
    }
}

// ------------------------------------------------------------ job history

void TBSDI::PutProcRirekiInfo(int AState)
{
    // AState 0 at opening hands the abnormal-end text to the procedure and then adds a row with
    // the current time; 1 at closing only hands over the normal-end text. Both calls pass the
    // window title as the job name, so the title should stay the same in between.
    if (!m_trDat)
        return;
    try {
        fb::OwnTransaction own(*m_trDat);
        try {
            fb::Query q(*m_trDat);
            q.setSql(QStringLiteral("EXECUTE PROCEDURE OPINF_DELETE(:OPCODE,:JOBNAME,:STATE)"));
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.paramByName(QStringLiteral("JOBNAME")).setString(windowTitle());
            q.paramByName(QStringLiteral("STATE"))
                .setString(AState == 0 ? QStringLiteral("エラー終了") : QStringLiteral("正常終了"));
            q.execute();
            // The same transaction covers both statements: if the insert fails, the procedure's
            // changes are rolled back too.
            if (AState == 0) {
                q.setSql(QStringLiteral("INSERT INTO OPINF(OPCODE,JOBNAME,PCNAME,OPENTIME)") + kNl
                         + QStringLiteral("VALUES(:OPCODE,:JOBNAME,:PCNAME,:OPENTIME)"));
                q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
                q.paramByName(QStringLiteral("JOBNAME")).setString(windowTitle());
                q.paramByName(QStringLiteral("PCNAME")).setString(SystemDef.PCNAME);
                q.paramByName(QStringLiteral("OPENTIME")).setDateTime(QDateTime::currentDateTime());
                q.execute();
            }
            own.commit();
        } catch (...) {
            own.rollback();
            throw;
        }
    } catch (const fb::Error &e) {
        // Logged and ends here: the dialog stays usable.
        IBErrorProc(e, QStringLiteral("TBSDI.PutProcRirekiInfo"), QString(), true);
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TBSDI.PutProcRirekiInfo"), QString());
    }
}

// -------------------------------------------------------- size and zoom

namespace {

bool isGridLike(QWidget *w)
{
    return qobject_cast<QTableView *>(w) || qobject_cast<QTreeView *>(w) || qobject_cast<QTabWidget *>(w);
}

// Stores the present sizes of a table, tree or tab widget for later zooming. Column lists are
// cleared first, so recording again replaces the old widths instead of adding to them.
void recordGrid(QWidget *w, TGridSizeInfo &g)
{
    if (auto *tv = qobject_cast<QTableView *>(w)) {
        g.RowHeight = tv->verticalHeader()->defaultSectionSize();
        g.HeaderHeight = tv->horizontalHeader()->height();
        g.ColWidth.clear();
        for (int c = 0; c < tv->horizontalHeader()->count(); ++c)
            g.ColWidth.append(tv->columnWidth(c));
    } else if (auto *tr = qobject_cast<QTreeView *>(w)) {
        g.ColWidth.clear();
        for (int c = 0; c < tr->header()->count(); ++c)
            g.ColWidth.append(tr->columnWidth(c));
    } else if (auto *tab = qobject_cast<QTabWidget *>(w)) {
        g.RowHeight = tab->tabBar()->height();
        g.TabWidth = tab->count() > 0 ? tab->tabBar()->tabRect(0).width() : 0;
    }
}

} // namespace

// The pointer leads into m_size.Table, so it holds only until the table grows or is cleared; null
// means the widget is not recorded.
const TControlSize *TBSDI::ControlSize(const QWidget *AWidget) const
{
    for (const TControlSize &c : m_size.Table)
        if (c.Widget == AWidget)
            return &c;
    return nullptr;
}

void TBSDI::SetFSizeParUIControl()
{
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    m_size.ResizeFlg = 1;
    // A changed number of widgets discards the whole record. With the same number, entries are
    // matched by widget pointer and refreshed.
    if (m_size.ComponentCount != widgets.size())
        m_size.Table.clear();
    m_size.ComponentCount = int(widgets.size());
    // Zero marks an unset base size: only the first call stores it, and later calls keep that
    // reference.
    if (m_size.BaseWidth == 0)
        m_size.BaseWidth = width();
    if (m_size.BaseHeight == 0)
        m_size.BaseHeight = height();
    const QSize minimum = CalcMinimumFormSize(m_border, FormSize, QSize(width(), height()));
    m_size.MinWidth = minimum.width();
    m_size.MinHeight = minimum.height();
    m_size.MaxWidth = m_size.MaxHeight = 0;
    if (m_border == TBSDIBorder::Sizeable && FormSize)
        setMinimumSize(minimum);
    m_size.FontHeight = QFontInfo(font()).pixelSize();

    const bool medical = AccInf.ZaimuDataType == vqztJorvaKesh;
    for (QWidget *w : widgets) {
        TControlSize *entry = nullptr;
        for (TControlSize &c : m_size.Table)
            if (c.Widget == w)
                entry = &c;
        if (!entry) {
            m_size.Table.append(TControlSize{});
            // Taken after the append, since adding to the list may move its elements.
            entry = &m_size.Table.last();
            entry->Widget = w;
        }
        entry->Geometry = w->geometry();
        entry->Tag = w->property("Tag").toInt();
        if (isGridLike(w)) {
            entry->HasGrid = true;
            recordGrid(w, entry->Grid);
        }
        if (medical) {
            if (auto *label = qobject_cast<QLabel *>(w))
                label->setText(MedicalLabelText(label->text()));
        }
    }
}

void TBSDI::InitFormProperty()
{
    // Repainting is held back until all sizes and fonts are set, so the steps do not show one by
    // one.
    setUpdatesEnabled(false);
    const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const int ppi = scr ? qRound(scr->logicalDotsPerInchY()) : 96;
    const QFont now = SystemDef.NowFont ? *SystemDef.NowFont : font();
    // Without a default font both sizes are equal, so the current font serves as its own
    // reference.
    const QFont def = SystemDef.DefaultFont ? *SystemDef.DefaultFont : now;
    // pointSize() is -1 for a font set in pixels; 10 is used then.
    auto pt = [](const QFont &f) { return f.pointSize() > 0 ? f.pointSize() : 10; };
    auto px = [ppi](const QFont &f) {
        return f.pixelSize() > 0 ? f.pixelSize() : FontPixelHeight(f.pointSize() > 0 ? f.pointSize() : 10, ppi);
    };
    const TZoomResult z = CalcFormZoom(pt(now), pt(def), ppi, px(now), px(def));
    ZoomDpi = z.ZoomDpi;
    ZoomRaito = z.ZoomRaito;
    m_size.InitScale = m_size.Scale = z.Scale;

    for (TControlSize &c : m_size.Table) {
        if (!c.HasGrid || !c.Widget)
            continue;
        if (auto *tv = qobject_cast<QTableView *>(c.Widget.data())) {
            if (c.Grid.RowHeight > 0)
                tv->verticalHeader()->setDefaultSectionSize(int(std::trunc(c.Grid.RowHeight * ZoomRaito)));
            // Table columns are scaled from the recorded widths, tree columns below from their
            // present ones. Both limits are needed because columns may have been added or removed
            // since the recording.
            for (int i = 0; i < c.Grid.ColWidth.size() && i < tv->horizontalHeader()->count(); ++i)
                tv->setColumnWidth(i, ScaleDpi(c.Grid.ColWidth[i], ZoomDpi, 96));
        } else if (auto *tr = qobject_cast<QTreeView *>(c.Widget.data())) {
            for (int i = 0; i < tr->header()->count(); ++i)
                tr->setColumnWidth(i, int(std::trunc(tr->columnWidth(i) * ZoomRaito)));
        }
    }
    if (SystemDef.NowFont) {
        setFont(*SystemDef.NowFont);
        Styles.SetFont(StyleFontFromQFont(*SystemDef.NowFont));
    }
    ApplySysDefToBSDIStyles(SystemDef, Styles);
    setUpdatesEnabled(true);
}

// Refreshes grids already in the record; it adds no entries, and widgets destroyed since then are
// skipped.
void TBSDI::ResetFSizeParGridUIControl()
{
    for (TControlSize &c : m_size.Table)
        if (c.Widget && isGridLike(c.Widget)) {
            c.HasGrid = true;
            recordGrid(c.Widget, c.Grid);
        }
}

void TBSDI::ResetSizeGridUIControl(QWidget *ASender, int ADefValueChange)
{
    // Recorded before the scaling below, so the record holds the widths as they were: a column of
    // 100 at ratio 1.25 is shown at 125 and recorded as 100.
    ResetFSizeParGridUIControl();
    // Zero means InitFormProperty has not set a ratio yet, so it is worked out here from the pixel
    // sizes of the two fonts.
    if (ZoomRaito == 0) {
        const QFont now = SystemDef.NowFont ? *SystemDef.NowFont : font();
        const QFont def = SystemDef.DefaultFont ? *SystemDef.DefaultFont : now;
        ZoomRaito = CalcZoomRaito2(QFontInfo(now).pixelSize(), QFontInfo(def).pixelSize());
    }
    if (auto *tv = qobject_cast<QTableView *>(ASender)) {
        // Row height is scaled only on request; column widths are scaled on every call.
        if (ADefValueChange == 1)
            tv->verticalHeader()->setDefaultSectionSize(
                int(std::trunc(tv->verticalHeader()->defaultSectionSize() * ZoomRaito)));
        for (int i = 0; i < tv->horizontalHeader()->count(); ++i)
            tv->setColumnWidth(i, int(std::trunc(tv->columnWidth(i) * ZoomRaito)));
    } else if (auto *tr = qobject_cast<QTreeView *>(ASender)) {
        for (int i = 0; i < tr->header()->count(); ++i)
            tr->setColumnWidth(i, int(std::trunc(tr->columnWidth(i) * ZoomRaito)));
    }
}

// Clearing the table invalidates pointers obtained from ControlSize. The base size and scale stay,
// so a later SetFSizeParUIControl rebuilds only the widget entries.
void TBSDI::FreeControlSize()
{
    m_size.Table.clear();
    m_size.ComponentCount = 0;
}
