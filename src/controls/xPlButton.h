#pragma once
// The push button of every dialog: paints its own face (a vertical gradation
// or a plain colour), an optional image, up to two caption lines with their
// own alignment and one of five frame styles, and behaves like a push button
// (click, Enter, Escape for a Cancel button, modal result of its dialog, the
// default mark).
// Most buttons have HasFocus off: they never take the keyboard focus.
#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>

class TxPlButton;

enum TxPlButtonStyle {
    bsNormal,
    bsFlat,
    bsFlatNoFrame,
    bsRoundRect,
    bsRoundRectNoFrame,
};

enum TxPlBtnFrameType {
    bffFlat,
    bffEtched,
    bffBump,
};

enum TxPlBtnAlignment {
    taCenter,
    taLeft,
    taRight,
    taEven,
};

// One caption line; every setter repaints the button.
class TxPlBtnCaption {
public:
    explicit TxPlBtnCaption(TxPlButton *button) : m_button(button) {}
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    TxPlBtnAlignment Alignment() const { return m_alignment; }
    void setAlignment(TxPlBtnAlignment alignment);
    int Left() const { return m_left; }
    void setLeft(int left);
    int Right() const { return m_right; }
    void setRight(int right);
    // Copies the four values and repaints.
    void assign(const TxPlBtnCaption &other);

private:
    void changed();
    TxPlButton *m_button;
    QString m_caption;
    TxPlBtnAlignment m_alignment = taCenter;
    int m_left = 0;
    int m_right = 0;
};

// The image part.
class TxPlBtnImage {
public:
    explicit TxPlBtnImage(TxPlButton *button) : m_button(button) {}
    QPixmap Picture() const { return m_picture; }
    void setPicture(const QPixmap &picture);
    int Left() const { return m_left; }
    void setLeft(int left); // switches HorzCenter off
    int Top() const { return m_top; }
    void setTop(int top); // switches VertCenter off
    bool Visible() const { return m_visible; }
    void setVisible(bool on);
    bool TransParent() const { return m_transparent; }
    void setTransParent(bool on);
    bool VertCenter() const { return m_vertCenter; }
    void setVertCenter(bool on);
    bool HorzCenter() const { return m_horzCenter; }
    void setHorzCenter(bool on);
    // Copies the picture and the six settings, without repainting.
    void assign(const TxPlBtnImage &other);

private:
    friend class TxPlButton;
    void changed();
    TxPlButton *m_button;
    QPixmap m_picture;
    int m_left = 10;
    int m_top = 0;
    bool m_visible = true;
    bool m_transparent = false;
    bool m_vertCenter = true;
    bool m_horzCenter = false;
};

class TxPlButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TxPlButton(QWidget *parent = nullptr);
    ~TxPlButton() override;

    TxPlButtonStyle ButtonStyle() const { return m_style; }
    void setButtonStyle(TxPlButtonStyle style);
    // Escape in the window clicks the button (with HasFocus).
    bool Cancel() const { return m_cancel; }
    void setCancel(bool on);
    // The window's default button: it carries the default mark while the
    // focus is on no other push button (ShowsDefaultMark of ButtonKeys.h).
    bool Default() const { return m_default; }
    void setDefault(bool on);
    bool Gradation() const { return m_gradation; }
    void setGradation(bool on);
    QColor GradBeginColor() const { return m_gradBegin; }
    void setGradBeginColor(const QColor &c);
    QColor GradEndColor() const { return m_gradEnd; }
    void setGradEndColor(const QColor &c);
    // The face colour without gradation.
    QColor Color() const { return m_color; }
    void setColor(const QColor &c);
    // False: the button never takes the focus (Qt::NoFocus), shows no focus
    // mark, ignores Enter and Escape, does not shift while pressed and shows a
    // disabled caption grey instead of embossed.
    bool HasFocus() const { return m_hasFocus; }
    void setHasFocus(bool on);
    // Non-zero: a click ends the enclosing dialog with this result (unless a
    // click handler sets the dialog's result to something else first).
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }

    TxPlBtnImage &Image() { return m_image; }
    TxPlBtnCaption &CaptionA() { return m_captionA; }
    TxPlBtnCaption &CaptionB() { return m_captionB; }
    int CaptionLineSpace() const { return m_lineSpace; }
    void setCaptionLineSpace(int space);
    // Top of the first line when not centred (written by the paint when centred).
    int CaptionTop() const { return m_captionTop; }
    void setCaptionTop(int top); // switches CaptionVertCenter off
    bool CaptionVertCenter() const { return m_captionVertCenter; }
    void setCaptionVertCenter(bool on);
    TxPlBtnFrameType FlatFrameType() const { return m_frameType; }
    void setFlatFrameType(TxPlBtnFrameType type);
    int RoundDiameter() const { return m_roundDiameter; }
    void setRoundDiameter(int diameter);

    // Pressed look (left button held on the button).
    bool isPressed() const { return isDown(); }

    QSize sizeHint() const override { return {75, 26}; }

signals:
    void mouseEntered();
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateRegion();
    void watchWindow();
    void endDialog();
    void paintCaptions(QPainter &p);

    TxPlButtonStyle m_style = bsNormal;
    bool m_cancel = false;
    bool m_default = false;
    bool m_gradation = true;
    QColor m_gradBegin = QColor(255, 255, 255);
    QColor m_gradEnd = QColor(192, 192, 192);
    QColor m_color;
    bool m_hasFocus = true;
    int m_modalResult = 0;
    TxPlBtnImage m_image;
    TxPlBtnCaption m_captionA;
    TxPlBtnCaption m_captionB;
    int m_lineSpace = 4;
    int m_captionTop = 0;
    bool m_captionVertCenter = true;
    TxPlBtnFrameType m_frameType = bffFlat;
    int m_roundDiameter = 10;
    QPointer<QWidget> m_watchedWindow;
};

// Colour of face line y of a gradation of the given height: per channel
// begin + y * (end - begin) div (height - 1); a height of 1 gives begin.
QColor PlButtonGradationColor(const QColor &begin, const QColor &end, int y, int height);
// Left edges of the characters of an evenly spread caption: the gap after
// each character is (W - T) div (n - 1) for the available width W and the
// text width T, the remainder spread one pixel at a time over the first gaps.
QList<int> PlButtonEvenPositions(const QList<int> &charWidths, int left, int right);
