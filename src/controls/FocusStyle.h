#pragma once
// The program's style: the platform's own, with a focus mark a Windows user
// knows. The control with the focus shows a dotted rectangle inside it, drawn
// whether the focus came by the keyboard, the mouse or the program. The
// highlighted frame of a push button is the default mark alone: on the push
// button with the focus, else on the window's default button
// (ShowsDefaultMark of ButtonKeys.h).
#include <QProxyStyle>

class QColor;
class QPainter;
class QRect;

class TFocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style of that key (empty: the platform's default style).
    explicit TFocusStyle(const QString &ABaseKey = QString());

    void drawPrimitive(PrimitiveElement AElement, const QStyleOption *AOption, QPainter *APainter,
                       const QWidget *AWidget = nullptr) const override;
    void drawControl(ControlElement AElement, const QStyleOption *AOption, QPainter *APainter,
                     const QWidget *AWidget = nullptr) const override;
    void drawComplexControl(ComplexControl AControl, const QStyleOptionComplex *AOption, QPainter *APainter,
                            const QWidget *AWidget = nullptr) const override;
};

// Makes TFocusStyle the application's style (once; later calls keep it).
void InstallFocusStyle();

// The dotted focus rectangle on the edge of ARect: every other pixel, black
// over a light background and white over a dark one.
void DrawFocusMark(QPainter &APainter, const QRect &ARect, const QColor &ABackground);
