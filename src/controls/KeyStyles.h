#pragma once
// The keyboard habit every own control shares: Enter and the arrow keys move
// the focus to the next (Enter, Right, Down) or previous (Left, Up) control of
// the window, as the operators know it from the accounting product.
//
// One event filter serves all controls. It sees a key before the control does,
// asks the control (through IKeyStyleHost) whether its state lets the key move
// the focus (caret at the start, list closed, ...), and then has the control
// move the focus like Tab does and consumes the key.
#include <QFlags>
#include <QObject>

class QKeyEvent;
class QWidget;

enum TKeyStyle {
    ksEnter = 0x01,
    ksLeft = 0x02,
    ksUp = 0x04,
    ksRight = 0x08,
    ksDown = 0x10,
};
Q_DECLARE_FLAGS(TKeyStyles, TKeyStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TKeyStyles)

// The styles a new control starts with.
inline constexpr TKeyStyles DefaultKeyStyles = TKeyStyles(ksEnter | ksUp);

enum class TKeyMove {
    None,
    Next,
    Previous,
};

// The key style a key stands for: Enter (main or keypad) whatever the
// modifiers, an arrow key only with no Shift, Ctrl or Alt held. 0 for any
// other key.
TKeyStyle KeyStyleOfKey(int key, Qt::KeyboardModifiers modifiers);
// Where a key style moves the focus: Next for Enter, Right, Down; Previous for
// Left, Up.
TKeyMove KeyStyleDirection(TKeyStyle style);

// What a control offers the filter.
class IKeyStyleHost {
public:
    virtual ~IKeyStyleHost() = default;
    virtual TKeyStyles keyStyles() const = 0;
    // Whether a key of this style may move the focus in the control's present
    // state (checked before the control has seen the key).
    virtual bool keyStyleMayMove(TKeyStyle style) const
    {
        Q_UNUSED(style);
        return true;
    }
    // Moves the focus to the next or previous control of the window (the
    // control calls its own focusNextPrevChild, which goes to the window).
    virtual void keyStyleMove(bool next) = 0;
    // Called after the move, with the key's style.
    virtual void keyStyleMoved(TKeyStyle style) { Q_UNUSED(style); }
};

// What a key does on a host: the move it makes (None: the control handles the
// key as usual).
TKeyMove KeyStyleMoveFor(const IKeyStyleHost &host, int key, Qt::KeyboardModifiers modifiers);

// The shared filter. Installed on a control that implements IKeyStyleHost.
class TKeyStyleFilter final : public QObject {
public:
    static TKeyStyleFilter *instance();
    // Installs the filter on the control (which must implement IKeyStyleHost).
    static void attach(QWidget *control);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TKeyStyleFilter() = default;
};
