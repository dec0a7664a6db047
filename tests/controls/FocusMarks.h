#pragma once
// Finding the dotted focus rectangle in a grabbed control.
#include "controls/ButtonKeys.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

// The longest stretch of one row (or column) of ARect in which every other
// pixel has the colour ADot and the ones between do not: the dotted line of a
// focus rectangle. A solid line or anti-aliased text makes only short ones.
inline int dottedRun(const QImage &AImage, QRgb ADot, bool AColumns, const QRect &ARect)
{
    const QRect r = ARect & AImage.rect();
    const int lines = AColumns ? r.width() : r.height();
    const int length = AColumns ? r.height() : r.width();
    int best = 0;
    for (int l = 0; l < lines; ++l) {
        int run = 0;
        bool wantDot = true;
        for (int i = 0; i < length; ++i) {
            const QPoint at = AColumns ? QPoint(r.left() + l, r.top() + i) : QPoint(r.left() + i, r.top() + l);
            const bool dot = (AImage.pixel(at) | 0xff000000) == (ADot | 0xff000000);
            if (dot == wantDot) {
                ++run;
                wantDot = !wantDot;
            } else {
                run = dot ? 1 : 0;
                wantDot = !dot;
            }
            best = std::max(best, run);
        }
    }
    return best;
}

inline int dottedRun(const QImage &AImage, QRgb ADot, bool AColumns = false)
{
    return dottedRun(AImage, ADot, AColumns, AImage.rect());
}

// The longest dotted line across the image, black dots or white ones.
inline int focusMarkRun(const QImage &AImage)
{
    return std::max(dottedRun(AImage, qRgb(0, 0, 0)), dottedRun(AImage, qRgb(255, 255, 255)));
}

// Pixels of the outer two-pixel ring in the highlight's blue (a frame in the
// palette's grey has none).
inline int blueFramePixels(const QImage &AImage)
{
    int n = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) {
            const bool ring = x < 2 || y < 2 || x >= AImage.width() - 2 || y >= AImage.height() - 2;
            const QColor c(AImage.pixel(x, y));
            n += ring && c.blue() > c.red() + 40 && c.saturation() > 80;
        }
    return n;
}

// Checks that AButton carries the default mark, or not, both by the rule the
// style draws from and in its grab; returns the grab.
inline QImage ExpectDefaultMark(QAbstractButton *AButton, bool AMarked)
{
    EXPECT_EQ(ShowsDefaultMark(AButton), AMarked);
    const QImage image = AButton->grab().toImage();
    if (AMarked)
        EXPECT_GT(blueFramePixels(image), image.width());
    else
        EXPECT_EQ(blueFramePixels(image), 0);
    return image;
}

// Puts the focus (by AFocus) in AEdit and then on each of AButtons: only the
// focused button carries the default mark, ADefault while the focus is in the
// edit. AAlso(button, its grab, the control with the focus) checks more.
inline void ExpectDefaultMarkFollowsFocus(
    QWidget *AEdit, const QList<QAbstractButton *> &AButtons, QAbstractButton *ADefault,
    const std::function<void(QWidget *)> &AFocus,
    const std::function<void(QAbstractButton *, const QImage &, QWidget *)> &AAlso = {})
{
    QList<QWidget *> stops{AEdit};
    for (QAbstractButton *b : AButtons)
        stops << b;
    for (QWidget *stop : stops) {
        auto *button = stop == AEdit ? nullptr : static_cast<QAbstractButton *>(stop);
        SCOPED_TRACE(button ? "focus on button " + std::to_string(AButtons.indexOf(button)) : "focus in the edit");
        AFocus(stop);
        if (::testing::Test::HasFatalFailure())
            return;
        QAbstractButton *marked = button ? button : ADefault;
        for (QAbstractButton *b : AButtons) {
            SCOPED_TRACE("button " + std::to_string(AButtons.indexOf(b)));
            const QImage image = ExpectDefaultMark(b, b == marked);
            if (AAlso)
                AAlso(b, image, stop);
        }
    }
}

// One stop of a window's Tab walk: the control grabbed with the focus, and
// again once the focus has gone on to the next stop.
struct TabStop {
    QWidget *widget = nullptr;
    QImage focused;
    QImage plain;
    bool lostFocus = false; // the focus did go on
};

// The ring of stops Tab walks from the focus of AWindow, at most AMost; the
// focus is back on the first stop at the end.
inline QList<TabStop> WalkTabStops(QWidget *AWindow, int AMost)
{
    QList<TabStop> stops;
    const auto walked = [&stops](const QWidget *w) {
        return std::any_of(stops.cbegin(), stops.cend(), [w](const TabStop &s) { return s.widget == w; });
    };
    for (int i = 0; i < AMost; ++i) {
        QWidget *w = AWindow->focusWidget();
        if (!w || walked(w))
            break;
        stops.append({w, w->grab().toImage(), QImage(), false});
        QTest::keyClick(w, Qt::Key_Tab);
    }
    for (qsizetype i = 0; i < stops.size(); ++i) {
        stops[(i + 1) % stops.size()].widget->setFocus(Qt::TabFocusReason);
        stops[i].lostFocus = !stops[i].widget->hasFocus();
        stops[i].plain = stops[i].widget->grab().toImage();
    }
    if (!stops.isEmpty())
        stops.first().widget->setFocus(Qt::TabFocusReason);
    return stops;
}
