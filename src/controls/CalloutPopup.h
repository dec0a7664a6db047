#pragma once
// A balloon that opens next to a control of a dialog and holds another
// control (say a search edit), without taking the focus: the window is a
// frameless tool-tip window shown without activation, so the keyboard focus
// and the active window stay where they were and typing goes on there.
//
// It closes on ClosePopup(), on a mouse press outside itself and its owner
// control, and when the owner's window hides.
#include <QPointer>
#include <QWidget>

class TxCalloutPopup : public QWidget {
    Q_OBJECT
public:
    // parent: the dialog it belongs to (for its lifetime); the callout is a
    // window of its own.
    explicit TxCalloutPopup(QWidget *parent = nullptr);
    ~TxCalloutPopup() override;

    // The control shown inside; the callout takes it over.
    void SetContent(QWidget *AContent);
    QWidget *Content() const { return m_content; }

    // Opens below AOwner (above when there is no room), its pointer at the
    // owner's centre.
    void Popup(QWidget *AOwner);
    void ClosePopup();
    bool IsPopup() const { return isVisible(); }
    QWidget *Owner() const { return m_owner; }
    // True when the balloon stands above its owner.
    bool PointsDown() const { return m_pointsDown; }

    static constexpr int PointerHeight = 10;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutContent();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_owner;
    bool m_pointsDown = false;
    int m_pointerX = 0;
};
