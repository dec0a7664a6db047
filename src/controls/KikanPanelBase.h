#pragma once
// What the period panels share: a row of cells painted by the panel itself, a
// start and an end cell chosen with the mouse (press and drag) or the keyboard
// (Left/Right, Shift to extend), and the report of a finished choice through
// OnMouseUp. The derived panels decide what the cells hold (SetKikan) and how
// Stno/Edno are set from code.
//
// Colours follow one rule (paintCells): inside Stno..Edno BackColor/FontColor,
// outside the button face (or the closed-month colours for the first
// KakuteiMNo cells); a disabled panel shows DisabelColor inside, grey text.
#include "controls/KikanPanelTarget.h"
#include "platform/rtl/DateTime.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainter;

// The dialog base sets every panel up from the open data set through
// IKikanPanelTarget.
class TxKikanPanelBase : public QWidget, public IKikanPanelTarget {
    Q_OBJECT
public:
    // Per-cell state, exposed for owners and tests.
    QString cellCaption(int i) const;
    bool cellEnabled(int i) const;
    bool cellVisible(int i) const;
    QColor cellBackColor(int i) const;
    QColor cellFontColor(int i) const;
    // The cell's rectangle in panel coordinates.
    QRect cellRect(int i) const;
    int cellCount() const { return int(m_cells.size()); }
    // Cell index at a panel point, -1 when none.
    int cellAt(const QPoint &pos) const;

    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor &c);
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c);
    QColor DisabelColor() const { return m_disabelColor; }
    void setDisabelColor(const QColor &c);

    int Stno() const override { return m_stno; }
    virtual void setStno(int value) = 0;
    int Edno() const { return m_edno; }
    virtual void setEdno(int value) = 0;
    bool KikanMove() const override { return m_kikanMove; }
    // Only the sixteen-cell panel has a settlement cell.
    void setKessan(bool) override {}
    virtual void setKikanMove(bool value);
    bool KbdMouse() const { return m_kbdMouse; }
    void setKbdMouse(bool value) { m_kbdMouse = value; }
    // Where Enter sends the focus; without one, on to the next control.
    void setEnterFocus(QWidget *AWidget) { m_enterFocus = AWidget; }

    // First and last cell that may be chosen.
    int firstSelectable() const { return m_stMonth; }
    int lastSelectable() const { return m_kikan; }
    // Anchor and moving end of the choice being made (keyboard and mouse).
    int anchorStart() const { return m_mousStartNo; }
    int anchorLast() const { return m_mousLastNo; }

    TDateTime Kishu() const { return m_kishu; }
    TDateTime Kimatu() const { return m_kimatu; }
    TDateTime Kaisi() const { return m_kaisi; }
    int Sime() const { return m_sime; }

    // Background of the panel around the cells (grey while it has the focus).
    QColor panelColor() const { return m_panelColor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A mouse button went down on a cell (point relative to the cell).
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint point);
    // The left button was released on a cell, or a keyboard choice ended (Enter,
    // or leaving the panel after arrow keys; then the point is (0, 0)).
    void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint point);
    void OnDblClick();

protected:
    TxKikanPanelBase(int cellCount, int width, QWidget *parent);

    struct Cell {
        QString caption;
        bool enabled = true;
        bool visible = true;
        QColor back;
        QColor font;
    };

    // Recolours every cell by Stno..Edno.
    void paintCells();
    // Recolours every cell by the range between two anchors (either order).
    void paintRange(int a, int b);
    void layoutCells();
    // Cells that share the width (the shown ones).
    virtual int layoutCount() const { return cellCount(); }
    void setCellPlain(int i); // button face, window text
    void setAnchors(int start, int last)
    {
        m_mousStartNo = start;
        m_mousLastNo = last;
    }
    // Sets the chosen cells from code in an order that keeps them (see the .cpp).
    void setChoice(int st, int ed);
    // Plain Left or Right (no Shift extension).
    virtual void moveStart(bool right);
    // Closed-month marks: the first KakuteiMNo cells outside the choice get their
    // own colours. Published by the twelve- and sixteen-cell panels only.
    bool KakuteiMode() const { return m_kakuteiMode; }
    void setKakuteiMode(bool value);
    int KakuteiMNo() const { return m_kakuteiMNo; }
    void setKakuteiMNo(int value);
    QColor KakuteiBackColor() const { return m_kakuteiBackColor; }
    void setKakuteiBackColor(const QColor &c);
    QColor KakuteiFontColor() const { return m_kakuteiFontColor; }
    void setKakuteiFontColor(const QColor &c);
    bool m_kakuteiMode = false;
    int m_kakuteiMNo = 0;
    QColor m_kakuteiBackColor;
    QColor m_kakuteiFontColor;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // Moves the focus to the next (true) or previous control of the window.
    void moveFocus(bool next);
    void emitKeyboardMouseUp();

    QList<Cell> m_cells;
    QList<QRect> m_cellRects; // painted bounds
    QList<QRect> m_hitRects;  // drag hit rectangles
    bool m_flag = false;      // a drag is under way
    int m_pressedCell = -1;
    int m_mousStartNo = 0;
    int m_mousLastNo = 0;
    QColor m_disabelColor;
    TDateTime m_kishu, m_kimatu, m_kaisi;
    int m_sime = 99;
    int m_stno = 0;
    int m_edno = 0;
    int m_stMonth = 0;
    int m_kikan = 0;
    QColor m_backColor;
    QColor m_fontColor;
    bool m_kikanMove = true;
    bool m_kbdMouse = false;
    QColor m_panelColor;
    int m_hintWidth;
    bool m_snapping = false;

private:
    void cellColours(int i, bool inside, QColor &back, QColor &font) const;
    void paintFocusMark(QPainter &p) const;
    // The cells last painted as chosen; the focus mark goes round them.
    int m_markLo = 0;
    int m_markHi = -1;
    QPointer<QWidget> m_enterFocus;
};

// Standard colours of the panels.
namespace kikancolor {
QColor navy();
QColor white();
QColor silver();
QColor gray();
QColor btnFace();
QColor windowText();
QColor kakuteiOrange();
} // namespace kikancolor
