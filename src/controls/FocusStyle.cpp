#include "controls/FocusStyle.h"

#include "controls/ButtonKeys.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPushButton>
#include <QRect>
#include <QStyleOption>

TFocusStyle::TFocusStyle(const QString &ABaseKey) : QProxyStyle(ABaseKey) {}

void TFocusStyle::drawPrimitive(PrimitiveElement AElement, const QStyleOption *AOption, QPainter *APainter,
                                const QWidget *AWidget) const
{
    if (AElement == PE_FrameFocusRect) {
        // The base style draws it only after a key moved the focus, and then
        // faintly; here it is always the dotted rectangle.
        QColor background;
        if (const auto *focus = qstyleoption_cast<const QStyleOptionFocusRect *>(AOption))
            background = focus->backgroundColor;
        if (!background.isValid())
            background = AOption->palette.color(QPalette::Button);
        DrawFocusMark(*APainter, AOption->rect.adjusted(1, 1, -1, -1), background);
        return;
    }
    if (AElement == PE_PanelButtonCommand && qobject_cast<const QPushButton *>(AWidget)
        && (AOption->state & State_HasFocus)) {
        // The highlighted frame is left to the default button; the focus is
        // the dotted rectangle the label adds.
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(AOption)) {
            QStyleOptionButton plain = *button;
            plain.state &= ~(State_HasFocus | State_KeyboardFocusChange);
            QProxyStyle::drawPrimitive(AElement, &plain, APainter, AWidget);
            return;
        }
    }
    QProxyStyle::drawPrimitive(AElement, AOption, APainter, AWidget);
}

void TFocusStyle::drawComplexControl(ComplexControl AControl, const QStyleOptionComplex *AOption, QPainter *APainter,
                                     const QWidget *AWidget) const
{
    QProxyStyle::drawComplexControl(AControl, AOption, APainter, AWidget);
    // The base style gives a focused list-only combo box a coloured frame
    // alone; the dotted rectangle goes round its text.
    if (AControl == CC_ComboBox && (AOption->state & State_HasFocus)) {
        const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(AOption);
        if (combo && !combo->editable) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*combo);
            focus.rect = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, AWidget).adjusted(-2, 0, 0, 0);
            drawPrimitive(PE_FrameFocusRect, &focus, APainter, AWidget);
        }
    }
}

void TFocusStyle::drawControl(ControlElement AElement, const QStyleOption *AOption, QPainter *APainter,
                              const QWidget *AWidget) const
{
    const auto *button = AElement == CE_PushButton ? qstyleoption_cast<const QStyleOptionButton *>(AOption) : nullptr;
    if (!button) {
        QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
        return;
    }
    QStyleOptionButton shown = *button;
    // The default mark follows the focus among the push buttons rather than
    // the button's own flag.
    if (qobject_cast<const QPushButton *>(AWidget))
        shown.features.setFlag(QStyleOptionButton::DefaultButton, ShowsDefaultMark(AWidget));
    QProxyStyle::drawControl(AElement, &shown, APainter, AWidget);
    // The base style draws no focus rectangle on a push button.
    if (shown.state & State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(shown);
        focus.rect = subElementRect(SE_PushButtonFocusRect, &shown, AWidget);
        drawPrimitive(PE_FrameFocusRect, &focus, APainter, AWidget);
    }
}

void InstallFocusStyle()
{
    if (qobject_cast<TFocusStyle *>(QApplication::style()))
        return;
    // Over the style in use, so that a style asked for at start (-style) stays.
    QApplication::setStyle(new TFocusStyle(QApplication::style()->name())); // the application owns it
}

void DrawFocusMark(QPainter &APainter, const QRect &ARect, const QColor &ABackground)
{
    if (ARect.width() < 1 || ARect.height() < 1)
        return;
    // By brightness as the eye sees it: navy is dark though its blue is half on.
    const bool dark = ABackground.isValid() && qGray(ABackground.rgb()) < 128;
    const QColor dots = dark ? QColor(Qt::white) : QColor(Qt::black);
    // A checkerboard brush over one-pixel strips gives the dots of every side
    // and meets itself at the corners.
    const QBrush brush(dots, Qt::Dense4Pattern);
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing, false);
    APainter.fillRect(QRect(ARect.left(), ARect.top(), ARect.width(), 1), brush);
    APainter.fillRect(QRect(ARect.left(), ARect.bottom(), ARect.width(), 1), brush);
    APainter.fillRect(QRect(ARect.left(), ARect.top(), 1, ARect.height()), brush);
    APainter.fillRect(QRect(ARect.right(), ARect.top(), 1, ARect.height()), brush);
    APainter.restore();
}
