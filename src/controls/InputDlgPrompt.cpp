/*
 * Asks for a password through a modal dialog that is created on the first request and reused
 * afterwards. Each execute call copies the request into it, runs it and hands the typed text back
 * when the modal result is 1. The install and remove functions own the program-wide instance and
 * register or withdraw it as the current prompt.
 */
#include "controls/InputDlgPrompt.h"

#include "controls/InputDlg.h"
#include "foundation/ScreenThread.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <memory>

namespace {

std::unique_ptr<TInputDlgPrompt> g_programPrompt;

} // namespace

TInputDlgPrompt::TInputDlgPrompt(QWidget *AParent) : m_parent(AParent) {}

TInputDlgPrompt::~TInputDlgPrompt()
{
    // Null if the parent widget has already deleted the dialog; deleting null does nothing.
    delete m_dialog.data();
}

bool TInputDlgPrompt::execute(const TInputDlgRequest &ARequest, QString &AInputText)
{
    RequireScreenThread("the password dialog");
    if (!m_dialog)
        m_dialog = new TInputDlgBox(m_parent);
    TInputDlgBox &dlg = *m_dialog;
    dlg.ProcType = ARequest.ProcType;
    dlg.WindowTitle = ARequest.WindowTitle;
    dlg.MainCaption = ARequest.MainCaption;
    dlg.MainCaptionColor = ARequest.MainCaptionColor == TInputCaptionColor::Red
                               ? QColor(Qt::red)
                               : dlg.palette().color(QPalette::WindowText);
    dlg.InputText = ARequest.InputText;
    dlg.InputMaxLength = ARequest.InputMaxLength;
    dlg.InputImeOff = ARequest.InputImeOff;
    dlg.InputType = ARequest.InputType;
    dlg.InputCheck = ARequest.InputCheck;
    dlg.InputHint = ARequest.InputHint;
    dlg.SetPrepare(true);
    if (ARequest.ScreenCenter) {
        const QScreen *screen = m_parent && m_parent->screen() ? m_parent->screen() : QGuiApplication::primaryScreen();
        if (screen)
            dlg.move(screen->availableGeometry().center() - QPoint(dlg.width() / 2, dlg.height() / 2));
    }
    dlg.exec();
    // exec runs its own event loop, in which the dialog can be destroyed along with its parent, so
    // the guarded pointer is read again instead of dlg.
    if (!m_dialog || m_dialog->ModalResult() != 1)
        return false;
    AInputText = m_dialog->InputText;
    return true;
}

void InstallInputDlgPasswordPrompt()
{
    if (!g_programPrompt)
        g_programPrompt = std::make_unique<TInputDlgPrompt>();
    setPasswordPrompt(g_programPrompt.get());
}

void RemoveInputDlgPasswordPrompt()
{
    // Withdrawn before the reset, so the registration never points at a destroyed prompt; a
    // different registered prompt stays.
    if (passwordPrompt() == g_programPrompt.get())
        setPasswordPrompt(nullptr);
    g_programPrompt.reset();
}
