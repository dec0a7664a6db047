#pragma once
// The small waiting window of a long step: a caption, a turning spinner, one
// information line and an optional Cancel button.
//
// Two ways to use it. Ordinary: Execute() shows the window without blocking
// and disables the calling window; the caller works, updates InfoLabel,
// polls Cancel() and finally calls Hide(). Modal: with OnShow set (or through
// ExecuteUntilFinished), Execute() shows the window modally and starts the
// work from a zero-time single shot inside the modal loop; the window closes
// when the work is over and an exception of the work is raised again by
// Execute() with its own type.
//
// The spinner is painted; the animation kinds and files of other systems are
// accepted and ignored. Everything here runs on the screen thread except
// CancelRequested(), which a worker may poll.
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

enum TxLabelPosition { xlpRight, xlpBottom };

// Kinds of system animation; kept for callers that set one, shown as the
// same spinner.
enum class TxCommonAVI {
    aviNone,
    aviFindFolder,
    aviFindFile,
    aviFindComputer,
    aviCopyFiles,
    aviCopyFile,
    aviRecycleFile,
    aviEmptyRecycle,
    aviDeleteFile,
};

// The turning spinner: twelve spokes, the bright one moving on every step.
class TxSpinner : public QWidget {
    Q_OBJECT
public:
    explicit TxSpinner(QWidget *parent = nullptr);
    void setActive(bool active);
    bool isActive() const;
    // Moves the bright spoke on by one (the timer does this while active).
    void step();
    int stepIndex() const { return m_step; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};

// The window itself, built in code. It closes only when its owner ends it:
// Escape and the window's close request count as a Cancel click while the
// Cancel button is shown and are ignored otherwise.
class TxProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TxProgressForm(QWidget *parent = nullptr);

    TxSpinner *Animate1() const { return m_animate; }
    QLabel *Label1() const { return m_label; }
    QLabel *ProgressLabel() const { return m_progress; }
    QPushButton *CancelButton() const { return m_cancel; }

    // Ends the modal loop (or hides) although the user cannot.
    void finish();
    void reject() override;

signals:
    void cancelRequested();
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TxSpinner *m_animate;
    QLabel *m_label;
    QLabel *m_progress;
    QPushButton *m_cancel;
    bool m_mayClose = false;
};

class TxAnimeProgressDialog : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *sender)>;

    explicit TxAnimeProgressDialog(QObject *owner = nullptr);
    // Enables the calling window again and frees the window, so a dialog on
    // the stack leaves its caller enabled on every path.
    ~TxAnimeProgressDialog() override;

    // Shows the window over ASender's window (see the class comment). In the
    // modal mode an exception of OnShow is raised again here.
    void Execute(QWidget *ASender = nullptr);
    // Modal like OnShow, but the work may end later than AStart returns: the
    // window stays until Finish() is called; Execute then returns or raises
    // the error given to Finish. An exception of AStart itself finishes at
    // once with that error.
    void ExecuteUntilFinished(QWidget *ASender, const std::function<void()> &AStart);
    void Finish(std::exception_ptr AError = nullptr);
    // Enables the calling window, ends Showing and frees the window.
    void Hide();
    // Starts or stops the spinner when the window exists; repaints it.
    void AnimationActive(bool AValue);
    // Cancel := false and the spinner turns again.
    void CancelClear();

    QWidget *Handle() const { return m_form; }
    TxProgressForm *Form() const { return m_form; }
    QWidget *ParentHandle() const { return m_parentHandle; }
    void SetParentHandle(QWidget *AValue) { m_parentHandle = AValue; }

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &AValue);
    QString InfoLabel() const { return m_infoLabel; }
    // Before Execute only stored; while shown the line changes at once.
    void SetInfoLabel(const QString &AValue);
    // A second, smaller line under the information line (empty: hidden); the
    // progress of a worker goes here.
    void SetProgressText(const QString &AValue);
    QString ProgressText() const { return m_progressText; }
    TxLabelPosition LabelPosition() const { return m_labelPosition; }
    void SetLabelPosition(TxLabelPosition AValue);
    TxCommonAVI CommonAVI() const { return m_commonAVI; }
    void SetCommonAVI(TxCommonAVI AValue) { m_commonAVI = AValue; }
    QString AviFile() const { return m_aviFile; }
    void SetAviFile(const QString &AValue) { m_aviFile = AValue; }
    bool Showing() const { return m_showing; }
    bool Cancel() const { return m_cancel.load(); }
    // The Cancel flag for a worker thread; stays valid while this object lives.
    const std::atomic<bool> &CancelRequested() const { return m_cancel; }
    bool CancelBtnShow() const { return m_cancelBtnShow; }
    // Takes effect at the next Execute.
    void SetCancelBtnShow(bool AValue) { m_cancelBtnShow = AValue; }
    bool AnimeActive() const;
    void SetAnimeActive(bool AValue) { AnimationActive(AValue); }

    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

    // The fixed layout of the window (client coordinates).
    static constexpr int ClientWidth = 380;
    static constexpr int ClientHeight = 100;
    static QRect AnimateRect() { return QRect(20, 16, 32, 32); }
    static QRect CancelRect() { return QRect(152, 67, 76, 23); }
    static constexpr int LabelLeftRight = 60;
    static constexpr int LabelTopRight = 24;
    static constexpr int LabelTopBottom = 52;
    static constexpr int LabelWidth = 300;

private:
    void prepareForm(QWidget *parentForm);
    void layoutForm();
    void place();
    void runModal(const std::function<void()> &start);

    QPointer<TxProgressForm> m_form;
    QPointer<QWidget> m_parentHandle;
    QPointer<QWidget> m_parentForm;
    QPointer<QWidget> m_disabledParent;
    QString m_caption;
    QString m_infoLabel;
    QString m_progressText;
    TxLabelPosition m_labelPosition = xlpRight;
    TxCommonAVI m_commonAVI = TxCommonAVI::aviNone;
    QString m_aviFile;
    bool m_showing = false;
    std::atomic<bool> m_cancel{false};
    bool m_cancelBtnShow = true;
    std::exception_ptr m_exception;
    bool m_modal = false;
};
