#pragma once
// The password prompt of the access gates on the real input dialog: one
// TInputDlgBox, made on first use and kept for the prompt's life, is set up
// from each request, prepared and shown modally; the attempts of one check
// re-prepare and re-show the same dialog.
#include "foundation/PasswordPrompt.h"

#include <QPointer>

class QWidget;
class TInputDlgBox;

class TInputDlgPrompt : public IPasswordPrompt {
public:
    // AParent: the window the dialog belongs to (may be null).
    explicit TInputDlgPrompt(QWidget *AParent = nullptr);
    ~TInputDlgPrompt() override;
    TInputDlgPrompt(const TInputDlgPrompt &) = delete;
    TInputDlgPrompt &operator=(const TInputDlgPrompt &) = delete;

    bool execute(const TInputDlgRequest &ARequest, QString &AInputText) override;

    // The dialog; null before the first request.
    TInputDlgBox *Dialog() const { return m_dialog; }

private:
    QWidget *m_parent;
    QPointer<TInputDlgBox> m_dialog;
};

// The program's prompt: installed at start (next to the message sink) and
// removed at the end.
void InstallInputDlgPasswordPrompt();
void RemoveInputDlgPasswordPrompt();
