#pragma once
// The modal password prompt the engine asks through (the access gates): the
// program installs the real input dialog at start, tests install a script.
#include <QList>
#include <QString>

#include <optional>

// Colour of the dialog's main caption.
enum class TInputCaptionColor { WindowText, Red };

// What the input dialog is set up with before it is shown (the properties
// the caller sets before Prepare).
struct TInputDlgRequest {
    int ProcType = 0; // 0 text, 1 password text, 2 combo, 3 amount, 4 dates
    QString WindowTitle;
    QString MainCaption;
    TInputCaptionColor MainCaptionColor = TInputCaptionColor::WindowText;
    QString InputText;
    int InputMaxLength = 0;
    bool InputImeOff = false;
    int InputType = 0; // character filter: 30 digits and letters
    bool InputCheck = false; // an empty input is refused (a password always is)
    QString InputHint;
    bool ScreenCenter = false;

    bool operator==(const TInputDlgRequest &) const = default;
};

// The modal input dialog as the gates use it. The program installs the real
// dialog; tests install a script.
class IPasswordPrompt {
public:
    virtual ~IPasswordPrompt() = default;
    // Shows the dialog modally; true when it was closed with OK, the typed
    // text then in AInputText. Any other close answers false.
    virtual bool execute(const TInputDlgRequest &ARequest, QString &AInputText) = 0;
};

// The prompt in use; null when none is installed (a password then cannot be
// asked for and the password gate refuses).
IPasswordPrompt *passwordPrompt();
// Installs a prompt (not owned); answers the one installed before.
IPasswordPrompt *setPasswordPrompt(IPasswordPrompt *APrompt);

class ScopedPasswordPrompt {
public:
    explicit ScopedPasswordPrompt(IPasswordPrompt *APrompt) : m_previous(setPasswordPrompt(APrompt)) {}
    ~ScopedPasswordPrompt() { setPasswordPrompt(m_previous); }
    ScopedPasswordPrompt(const ScopedPasswordPrompt &) = delete;
    ScopedPasswordPrompt &operator=(const ScopedPasswordPrompt &) = delete;

private:
    IPasswordPrompt *m_previous;
};

// A prompt that answers from a script and records every request: each
// scripted entry is a typed text (OK) or nullopt (Cancel); an exhausted
// script cancels.
class ScriptedPasswordPrompt : public IPasswordPrompt {
public:
    bool execute(const TInputDlgRequest &ARequest, QString &AInputText) override;

    void queueText(const QString &AText) { m_script.append(AText); }
    void queueCancel() { m_script.append(std::nullopt); }
    const QList<TInputDlgRequest> &requests() const { return m_requests; }

private:
    QList<std::optional<QString>> m_script;
    QList<TInputDlgRequest> m_requests;
};
