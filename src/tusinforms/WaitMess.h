#pragma once
// The progress windows of a send or a receive: one check line per step, a
// turning spinner, a bar for the running step and a Cancel button.
// TfmWaitMess has the four step lines of a transfer (and a fifth, hidden
// one); TfmWaitMess2 the single line of the authentication check.
//
// The window is the core's progress interface: Attach() fills the hooks the
// core calls (StepLine, Progress, ProgressLine, HideProgress). Cancel sets a
// flag that the next Progress call answers with false, which ends the running
// transfer as a failure without a message of its own. The core runs on the
// screen thread, so a click is taken while the core lets the event loop run.
#include "communication/DataTusinCore.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TxSpinner;

class TWaitMessBase : public QDialog {
    Q_OBJECT
public:
    // ALines step lines; the window is owned by AOwner (the calling form).
    TWaitMessBase(const QStringList &ALines, QWidget *AOwner);

    // Step line ALine, counted from 1; nullptr outside the lines.
    QCheckBox *CheckBox(int ALine) const;
    int LineCount() const { return int(m_lines.size()); }
    TxSpinner *Animate1() const { return m_spinner; }
    QProgressBar *Bar() const { return m_bar; }
    QLabel *StatusLabel() const { return m_status; }
    QPushButton *CancelButton() const { return m_cancel; }

    // Shows a step: running lines are ticked, blue and focused and reset the
    // bar to a busy one; waiting lines are black; finished ones grey.
    void SetStep(int ALine, const QString &AText, TTusinStepState AState);
    // Bar of the running step; false once Cancel was pressed.
    bool SetProgress(qint64 ADone, qint64 ATotal);
    void SetStatusText(const QString &AText);
    bool Cancelled() const { return m_cancelled; }
    // Fills the core's progress hooks with this window (the window must
    // outlive the core's use of them, or the hooks be cleared first).
    void Attach(TDataTusinHooks &AHooks);
    // The animation file of other systems; the spinner is painted instead.
    QString AviFile;

    void reject() override;

protected:
    void closeEvent(QCloseEvent *AEvent) override;

private:
    void requestCancel();

    QList<QCheckBox *> m_lines;
    TxSpinner *m_spinner;
    QProgressBar *m_bar;
    QLabel *m_status;
    QPushButton *m_cancel;
    bool m_cancelled = false;
};

// The four-step progress window of a send or a receive.
class TfmWaitMess : public TWaitMessBase {
    Q_OBJECT
public:
    explicit TfmWaitMess(QWidget *AOwner = nullptr);
    // The fifth line, hidden unless a caller shows it.
    QCheckBox *CheckBox5() const { return CheckBox(5); }
};

// The one-step window of the cloud-share authentication check.
class TfmWaitMess2 : public TWaitMessBase {
    Q_OBJECT
public:
    explicit TfmWaitMess2(QWidget *AOwner = nullptr);
};
