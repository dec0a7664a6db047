#pragma once
// The older message box: a title, a main caption in a colour, a scrollable
// block of lines, one or two buttons and an optional agreement box; for
// confirmations that need a long list or an explicit agreement.
// Kinds (ProcType): 0 OK and Cancel; 1 a single OK; 2 OK and Cancel with the
// agreement box, OK enabled only while it is checked; 3 the same with OK
// always enabled; any other value as 0. Escape closes (2), F12 presses OK
// (the dialog base's keys). Closing only hides the box.
#include "controls/DialogBase.h"

#include <QColor>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class TxCheckBox;
class TxPlButton;

enum class TMessageBoxPosition {
    OwnerCentre,
    ScreenCentre,
};

struct TMessageInfoRec {
    int MessageType = 0;
    TMessageBoxPosition WindowPosition = TMessageBoxPosition::OwnerCentre;
    QString WindowTitle;
    QString MainCaption;
    QColor MainCaptionColor = QColor(255, 0, 0);
    QStringList MessageCaption;
    QString AgreeCaption;
};

// Empty title and caption, red caption colour, no lines, no agreement caption,
// centred on the owner.
void InitMessageInfoRec(TMessageInfoRec &Rec);

class TMessageBox : public TBSDI {
    Q_OBJECT
public:
    // Which button takes the focus when the box shows.
    enum TBtnFocus {
        bfOK,
        bfCancel,
    };

    explicit TMessageBox(QWidget *parent = nullptr);

    void setProcType(int kind) { m_procType = kind; }
    void setWindowTitleText(const QString &title) { m_windowTitle = title; }
    void setMainCaption(const QString &caption) { m_mainCaption = caption; }
    void setMainCaptionColor(const QColor &colour) { m_mainCaptionColor = colour; }
    void setMessageCaption(const QStringList &lines) { m_lines = lines; }
    void setAgreeCaption(const QString &caption) { m_agreeCaption = caption; }
    bool AgreeCheck() const;
    void setAgreeCheck(bool on) { m_agreeCheck = on; }
    TBtnFocus BtnFocus() const { return m_btnFocus; }
    void setBtnFocus(TBtnFocus focus) { m_btnFocus = focus; }
    // True lays the box out for showing.
    void setPrepare(bool on);

    // Parts, for the screens' tests.
    TxPlButton *okButton() const { return m_ok; }
    TxPlButton *cancelButton() const { return m_cancel; }
    TxCheckBox *agreeBox() const { return m_agree; }
    QPlainTextEdit *messageArea() const { return m_memo; }
    QLabel *mainLabel() const { return m_main; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_procType = 0;
    QString m_windowTitle;
    QString m_mainCaption;
    QColor m_mainCaptionColor;
    QStringList m_lines;
    bool m_agreeShown = false;
    QString m_agreeCaption = QStringLiteral("同意する");
    bool m_agreeCheck = false;
    TBtnFocus m_btnFocus = bfCancel;
    QSize m_designSize;

    QWidget *m_client;
    QLabel *m_main;
    QPlainTextEdit *m_memo;
    TxCheckBox *m_agree;
    QWidget *m_bottom;
    TxPlButton *m_ok;
    TxPlButton *m_cancel;
};

// Shows the record modally and answers 1 (OK) or 2 (Cancel or closed). An
// empty AgreeCaption leaves the agreement box without a caption.
int ExecuteMessageBox(const TMessageInfoRec &Rec, QWidget *parent = nullptr);
