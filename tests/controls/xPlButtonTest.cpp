// The panel button: face, caption placement, focus rules, keys and modal result.
#include "controls/xPlButton.h"

#include "GuiTestApp.h"

#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Paints the button into an image without needing it on screen. One fixed pixel format lets
// colours and whole images be compared exactly.
QImage grabOf(TxPlButton &b)
{
    return b.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Bounding box of the pixels of one exact colour.
QRect pixelsOf(const QImage &img, const QColor &colour)
{
    // Starts as a null rectangle, which uniting ignores, and stays empty if the colour does not
    // occur. Callers use isEmpty() as "not painted".
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Without antialiasing every painted pixel of a character has the exact text colour. Blended edges
// would slip past pixelsOf and shrink the box.
QFont crispFont()
{
    QFont f;
    f.setPixelSize(12);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

TEST(PlButtonTest, GradationLinesReadFromTheImage)
{
    ASSERT_NE(guiTestApp(), nullptr);
    TxPlButton b;
    b.setButtonStyle(bsFlatNoFrame);
    EXPECT_EQ(b.size(), QSize(75, 26));
    const QImage img = grabOf(b);
    EXPECT_EQ(img.pixelColor(37, 0), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(37, 25), QColor(192, 192, 192));
    // 255 + 13 * (192 - 255) div 25 = 255 - 32
    EXPECT_EQ(img.pixelColor(37, 13), QColor(223, 223, 223));
    // Compares the painted face with the colour function line by line, at x = 5 instead of the
    // middle.
    for (int y = 0; y < 26; ++y)
        EXPECT_EQ(img.pixelColor(5, y), PlButtonGradationColor(Qt::white, QColor(192, 192, 192), y, 26)) << y;
    img.save(QStringLiteral("/tmp/plbutton_face.png"));

    // Height 1: the begin colour; height 0: nothing to paint.
    TxPlButton thin;
    thin.setButtonStyle(bsFlatNoFrame);
    thin.setGradBeginColor(QColor(10, 20, 30));
    thin.setGradEndColor(QColor(200, 100, 0));
    thin.resize(20, 1);
    EXPECT_EQ(grabOf(thin).pixelColor(10, 0), QColor(10, 20, 30));
    // With a single line the divisor, lines minus one, would be 0, so this height is a case of its
    // own.
    EXPECT_EQ(PlButtonGradationColor(QColor(10, 20, 30), QColor(200, 100, 0), 0, 1), QColor(10, 20, 30));
    thin.resize(20, 0);
    EXPECT_TRUE(thin.grab().isNull());
    // Channels separately, each truncated toward zero.
    EXPECT_EQ(PlButtonGradationColor(QColor(10, 200, 0), QColor(20, 100, 255), 1, 3), QColor(15, 150, 127));
}

// The function takes the character widths and the left and right edge and returns where each
// character starts. The last one ends at the right edge: 63 + 10 = 73, and 80 + 30 = 110 even when
// the characters overlap.
TEST(PlButtonTest, EvenSpreading)
{
    // 71 available, 40 of text: gaps of 10, the one spare pixel on the first gap.
    EXPECT_EQ(PlButtonEvenPositions({10, 10, 10, 10}, 2, 73), (QList<int>{2, 23, 43, 63}));
    // Too little room: -10 over 3 gaps is -3 each and one more off the first.
    EXPECT_EQ(PlButtonEvenPositions({30, 30, 30, 30}, 0, 110), (QList<int>{0, 26, 53, 80}));
    // 50 available, 24 of text: 26 over two gaps is 13 each with nothing spare.
    EXPECT_EQ(PlButtonEvenPositions({8, 8, 8}, 10, 60), (QList<int>{10, 31, 52}));

    // One character spread evenly is drawn centred.
    ASSERT_NE(guiTestApp(), nullptr);
    // Same font and caption, and only one gets taEven, so equal images mean equal placement.
    TxPlButton even, centred;
    for (TxPlButton *b : {&even, &centred})
        b->setFont(crispFont());
    even.CaptionA().setCaption(QStringLiteral("済"));
    even.CaptionA().setAlignment(taEven);
    centred.CaptionA().setCaption(QStringLiteral("済"));
    EXPECT_EQ(grabOf(even), grabOf(centred));
    TxPlButton spread;
    spread.setFont(crispFont());
    spread.CaptionA().setCaption(QStringLiteral("取消"));
    spread.CaptionA().setAlignment(taEven);
    // A plain white face without gradation or frame leaves the caption as the one thing painted in
    // the text colour, so the box below measures the caption.
    spread.setGradation(false);
    spread.setColor(Qt::white);
    spread.setButtonStyle(bsFlatNoFrame);
    const QRect ink = pixelsOf(grabOf(spread), spread.palette().color(QPalette::Active, QPalette::ButtonText));
    EXPECT_LE(ink.left(), 4) << "first character at the left margin";
    EXPECT_GE(ink.right(), 70) << "last character at the right margin";
}

// Compares the caption's box before and while the button is down. It moves one pixel right and
// down with HasFocus and stays put without.
TEST(PlButtonTest, PressShiftOnlyWithHasFocus)
{
    ASSERT_NE(guiTestApp(), nullptr);
    for (bool hasFocus : {true, false}) {
        TxPlButton b;
        b.setFont(crispFont());
        b.setButtonStyle(bsFlatNoFrame);
        b.setGradation(false);
        b.setColor(Qt::white);
        b.setHasFocus(hasFocus);
        b.CaptionA().setCaption(QStringLiteral("OK"));
        const QColor ink = b.palette().color(QPalette::Active, QPalette::ButtonText);
        const QRect up = pixelsOf(grabOf(b), ink);
        b.setDown(true);
        const QRect down = pixelsOf(grabOf(b), ink);
        // If no ink were found, both boxes would be empty and the case without a shift would pass
        // for the wrong reason.
        ASSERT_FALSE(up.isEmpty());
        EXPECT_EQ(down.topLeft() - up.topLeft(), hasFocus ? QPoint(1, 1) : QPoint(0, 0)) << hasFocus;
    }
}

// With HasFocus a disabled caption is drawn twice, in the dark colour and in the light one a pixel
// further right and down. Without it the caption appears once, in the disabled text colour.
TEST(PlButtonTest, DisabledCaptionEmbossedOrGrey)
{
    ASSERT_NE(guiTestApp(), nullptr);
    for (bool hasFocus : {true, false}) {
        TxPlButton b;
        b.setFont(crispFont());
        b.setButtonStyle(bsFlatNoFrame);
        b.setGradation(false);
        b.setColor(QColor(0, 0, 128));
        b.setHasFocus(hasFocus);
        b.CaptionA().setCaption(QStringLiteral("中止"));
        b.setEnabled(false);
        // Fixed colours on a dark blue face, so the three inks differ from each other and from the
        // background whatever palette the system supplies.
        QPalette pal = b.palette();
        pal.setColor(QPalette::Light, Qt::white);
        pal.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
        pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xa0, 0xa0, 0xa0));
        b.setPalette(pal);
        const QColor light = pal.color(QPalette::Light);
        const QColor dark = pal.color(QPalette::Dark);
        const QColor grey = pal.color(QPalette::Disabled, QPalette::ButtonText);
        // If shadow and grey were the same colour, the check could not tell the two ways of
        // drawing apart.
        ASSERT_NE(dark, grey);
        const QImage img = grabOf(b);
        img.save(hasFocus ? QStringLiteral("/tmp/plbutton_disabled_emboss.png")
                          : QStringLiteral("/tmp/plbutton_disabled_grey.png"));
        const QRect shadowInk = pixelsOf(img, dark);
        const QRect lightInk = pixelsOf(img, light);
        const QRect greyInk = pixelsOf(img, grey);
        if (hasFocus) {
            ASSERT_FALSE(shadowInk.isEmpty());
            ASSERT_FALSE(lightInk.isEmpty());
            // Measured at the lower right, where the light copy sticks out; at the upper left the
            // dark one can cover it.
            EXPECT_EQ(lightInk.bottomRight() - shadowInk.bottomRight(), QPoint(1, 1));
        } else {
            EXPECT_FALSE(greyInk.isEmpty());
            EXPECT_TRUE(shadowInk.isEmpty());
            EXPECT_TRUE(lightInk.isEmpty());
        }
    }
}

// Each button type goes through two rounds in one dialog: a mouse click, then Escape pressed in
// the edit. The click works in both, but the button takes the focus and answers Escape only with
// HasFocus.
TEST(PlButtonTest, HasFocusOffNeverTakesFocusAndIgnoresEnterAndEscape)
{
    ASSERT_NE(guiTestApp(), nullptr);
    for (bool hasFocus : {true, false}) {
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *edit = new QLineEdit;
        auto *cancel = new TxPlButton;
        cancel->CaptionA().setCaption(QStringLiteral("ｷｬﾝｾﾙ"));
        cancel->setCancel(true);
        cancel->setModalResult(2);
        cancel->setHasFocus(hasFocus);
        layout->addWidget(edit);
        layout->addWidget(cancel);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        edit->setFocus();
        QSignalSpy clicked(cancel, &QAbstractButton::clicked);

        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_EQ(cancel->hasFocus(), hasFocus);
        EXPECT_EQ(clicked.count(), 1) << "a mouse click always clicks";
        // Lets pending events run before result and visibility are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.result(), 2);
        EXPECT_FALSE(dialog.isVisible());

        // Clears the 2 from the first round, so a 2 after Escape must come from a new click.
        dialog.setResult(0);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Escape is sent to the edit, so the button reacts as the dialog's cancel button and not
        // because it has the focus.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
        QCoreApplication::processEvents();
        // With HasFocus the button takes Escape; without it the dialog's own
        // Escape handling rejects.
        EXPECT_EQ(clicked.count(), hasFocus ? 2 : 1) << hasFocus;
        EXPECT_EQ(dialog.result(), hasFocus ? 2 : int(QDialog::Rejected)) << hasFocus;
    }
}

TEST(PlButtonTest, ModalResultEndsTheDialogUnlessTheHandlerTakesItBack)
{
    ASSERT_NE(guiTestApp(), nullptr);
    QDialog dialog;
    auto *b = new TxPlButton(&dialog);
    b->setModalResult(6);
    // Captured by reference: changing it later switches the handler over without connecting again.
    bool refuse = true;
    QObject::connect(b, &QAbstractButton::clicked, &dialog, [&] {
        if (refuse)
            dialog.setResult(0);
    });
    dialog.show();
    // The handler sets the result to 0 and the dialog stays open, so the button's modal result may
    // end the dialog only after the clicked handlers have had their say.
    b->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    refuse = false;
    // The second click comes by Return, which shows that the key leads to the same ending as
    // click().
    QTest::keyClick(b, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 6);
}

// The mask gives the window its shape: the corner is cut away while the middle of the 75 by 26
// button belongs to it.
TEST(PlButtonTest, RoundedStylesSetAMask)
{
    ASSERT_NE(guiTestApp(), nullptr);
    TxPlButton b;
    b.CaptionA().setCaption(QStringLiteral("丸"));
    b.setButtonStyle(bsRoundRect);
    b.show();
    EXPECT_FALSE(b.mask().isEmpty());
    EXPECT_FALSE(b.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(b.mask().contains(QPoint(37, 13)));
    // The point checked next lies beyond the old width of 75, so it is inside only if the mask was
    // built again for the new size.
    b.resize(120, 40);
    EXPECT_TRUE(b.mask().contains(QPoint(110, 20)));
    b.grab().save(QStringLiteral("/tmp/plbutton_round.png"));
    // An empty region means no mask, so going back to a square style must remove the old shape.
    b.setButtonStyle(bsNormal);
    EXPECT_TRUE(b.mask().isEmpty());
}

} // namespace
