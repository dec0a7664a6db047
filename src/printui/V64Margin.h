#pragma once
// The preview's margin dialog: top and left shift of the print (0.1 mm,
// -100 .. 100) and, when the printer's paper is the job's, the line and
// character spacing corrections (per mille, 950 .. 1050, edited as -50 .. 50),
// with the print library's number edit TEditV64.
#include "controls/xEdit.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QGroupBox;
class QPushButton;
class QToolButton;

// The key rule of the dialog's number edits, judged against the edit's text
// before the key; allSelected: the whole text is selected (also when it is
// empty). Answers the key or a null character when it is dropped. Enter is
// left to the edit.
QChar FilterNumberKey(const QString &text, QChar key, bool allSelected);

// The print library's edit: the own edit's key styles, caret on entry, paste
// guard and kana reading, with Long and Curr that leave the text alone when
// 0 is written, and a key filter.
class TEditV64 : public TxEdit {
    Q_OBJECT
public:
    explicit TEditV64(QWidget *parent = nullptr);
    // Text alignment: Qt::AlignLeft, AlignRight or AlignHCenter.
    Qt::Alignment Alignment() const { return alignment(); }
    void SetAlignment(Qt::Alignment a) { setAlignment(a); }
    // A three-dimensional border (single) or none.
    bool KeyEdit3D() const { return hasFrame(); }
    void SetKeyEdit3D(bool on) { setFrame(on); }
    // The text as a whole number (0 when it is none); writing 0 leaves the text.
    int Long() const;
    void SetLong(int value);
    // The text as an amount (0 when it is none); writing 0 leaves the text.
    Currency Curr() const;
    void SetCurr(Currency value);
    // Consulted for every typed character: a null answer drops it.
    std::function<QChar(const QString &text, QChar key, bool allSelected)> KeyFilter;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Up and down buttons that step a number shown in their buddy edit.
class TV64UpDown : public QWidget {
    Q_OBJECT
public:
    TV64UpDown(TEditV64 *buddy, int min, int max, int step, QWidget *parent);
    int Position() const { return m_position; }
    // Shows the value in the buddy.
    void SetPosition(int value);
    QToolButton *UpButton() const { return m_up; }
    QToolButton *DownButton() const { return m_down; }

private:
    void stepBy(int steps);
    TEditV64 *m_buddy;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_min;
    int m_max;
    int m_step;
    int m_position = 0;
};

class Tfmyohaku : public QDialog {
    Q_OBJECT
public:
    explicit Tfmyohaku(QWidget *parent = nullptr);

    int TOPMargin() const { return m_top; }
    void SetTOPMargin(int value);
    int LEFTMargin() const { return m_left; }
    void SetLEFTMargin(int value);
    int TATEHOSEI() const { return m_vratio; }
    void SetTATEHOSEI(int value);
    int YOKOHOSEI() const { return m_hratio; }
    void SetYOKOHOSEI(int value);
    // The spacing group and the dialog's height (320 with it, 220 without,
    // title bar included).
    void ShowSpacing(bool visible);
    bool SpacingVisible() const;

    TEditV64 *ED_TOP;
    TEditV64 *ED_LEFT;
    TEditV64 *ED_ROW;
    TEditV64 *ED_COL;
    TV64UpDown *UD_TOP;
    TV64UpDown *UD_LEFT;
    TV64UpDown *UD_ROW;
    TV64UpDown *UD_COL;
    QPushButton *OkButton;
    QGroupBox *GroupBox3;

    // The rule of leaving an edit: clamped to its limits, margins stored.
    void EditExit(TEditV64 *edit);
    // OK: the four numbers taken, the corrections as 1000 plus the number.
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_top = 0;
    int m_left = 0;
    int m_vratio = 0;
    int m_hratio = 0;
};
