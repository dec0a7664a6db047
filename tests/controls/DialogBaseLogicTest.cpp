/*
 * Checks the calculations behind the dialogs without creating a window: each function gets plain
 * numbers, rectangles or texts and returns a result that is compared with a table row. The
 * placement tests go from choosing a position for the form to fitting the window manager's frame
 * into the free area. Further tables cover keys, font zoom, text input, messages and period
 * panels. No state is shared between the tests, so they can run in any order, and failed table
 * rows are identified by a name or by their input values.
 */
#include "controls/DialogBaseLogic.h"
#include "controls/KikanPanelTarget.h"

#include <gtest/gtest.h>

#include <QSize>

namespace {

// Work area 0,0 1920x1040 on a 1920x1080 screen; a 400x300 dialog.
TShowPlaceInput placeInput()
{
    // The work area is 40 pixels lower than the screen, so a result shows which of the two was
    // used: centring takes the screen's height, the clamp at the edges takes the work area's.
    TShowPlaceInput in;
    in.WorkArea = QRect(0, 0, 1920, 1040);
    in.Screen = QRect(0, 0, 1920, 1080);
    in.Form = QRect(100, 80, 400, 300);
    in.MainForm = QRect(200, 100, 1000, 700);
    in.FlameHeight = 4;
    in.TittleHeight = 20;
    in.MenuBarHeight = 18;
    in.ControlBarHeight = 30;
    return in;
}

// An empty result means that the form stays where it is. That happens after preparation when the
// designed place lies inside the work area; a left or top of 0 counts as not placed and leads to
// the screen centre.
TEST(DialogPlacement, PlacesByKindMainFormAndEdges)
{
    // Comes to (760, 390). With the work area's height of 1040 the y value would be 370.
    const QPoint centre((1920 - 400) / 2, (1080 - 300) / 2);
    struct Case {
        const char *name;
        bool firstTime;
        QPoint designed;
        TsdiDaialogShowPlace place;
        bool mainShown;
        QRect main;
        bool dialogBorder;
        std::optional<QPoint> expected;
    };
    // A 400x300 dialog centred on this form lands at (500, 300). Centred in its client area it
    // lands at (314, 277), after the frame, title, menu and control bar heights and the client
    // offsets are added. A main form at 1700,900 would give a dialog ending at 2100,1200, so it is
    // pulled back to (1520, 740).
    const QRect main(200, 100, 1000, 700);
    const Case cases[] = {
        {"inside the work area after preparation: kept", false, {100, 80}, dsScreenCenter, true, main, true, std::nullopt},
        {"designed left 0: screen centre", false, {0, 80}, dsScreenCenter, true, main, true, centre},
        {"designed top 0: screen centre", false, {100, 0}, dsScreenCenter, true, main, true, centre},
        {"beyond the right edge: screen centre", false, {1920, 80}, dsScreenCenter, true, main, true, centre},
        {"first time, screen centre", true, {100, 80}, dsScreenCenter, true, main, true, centre},
        {"first time, free: screen centre", true, {100, 80}, dsFree, false, main, true, centre},
        {"owner centre on the main form", true, {100, 80}, dsOwnerCenter, true, main, true,
         QPoint(200 + (1000 - 400) / 2, 100 + (700 - 300) / 2)},
        {"owner centre without main form", true, {100, 80}, dsOwnerCenter, false, main, true, centre},
        {"centre in the main client area", true, {100, 80}, dsCenter, true, main, true,
         QPoint(200 + 4 + 10 + (600 - 400) / 2, 100 + 4 + 20 + 18 + 30 + 5 + (500 - 300) / 2)},
        {"centre without main form", true, {100, 80}, dsCenter, false, main, true, centre},
        {"owner centre clamped at the right and bottom edge", true, {100, 80}, dsOwnerCenter, true,
         QRect(1700, 900, 400, 300), true, QPoint(1920 - 400, 1040 - 300)},
        {"owner centre clamped at the left and top edge", true, {100, 80}, dsOwnerCenter, true,
         QRect(-500, -400, 200, 100), true, QPoint(0, 0)},
    };
    for (const Case &c : cases) {
        TShowPlaceInput in = placeInput();
        in.FirstTimeFlg = c.firstTime;
        // Moves the rectangle and keeps its size of 400x300, on which the centring depends.
        in.Form.moveTopLeft(c.designed);
        in.Place = c.place;
        in.MainShowing = c.mainShown;
        in.MainForm = c.main;
        in.DialogBorder = c.dialogBorder;
        // Offsets and size of the main form's client area. They are set for each row but matter
        // for dsCenter with a main form showing.
        in.ALeft = 10;
        in.ATop = 5;
        in.AWidth = 600;
        in.AHeight = 500;
        EXPECT_EQ(CalcDaialogShowPlace(in), c.expected) << c.name;
    }
}

TEST(DialogPlacement, SizeableFormLargerThanWorkAreaMayStartAboveZero)
{
    // Only a dialog border is pushed back to 0 after the clamp at the far edge.
    TShowPlaceInput in = placeInput();
    // Larger than the work area in both directions, so no position fits. The clamp at the far edge
    // gives 1920 - 2000 = -80 and 1040 - 1100 = -60, and the border then decides whether these
    // negative values stand.
    in.Form = QRect(0, 0, 2000, 1100);
    in.Place = dsOwnerCenter;
    in.MainShowing = true;
    in.MainForm = QRect(0, 0, 1000, 700);
    in.DialogBorder = false;
    EXPECT_EQ(CalcDaialogShowPlace(in), QPoint(1920 - 2000, 1040 - 1100));
    in.DialogBorder = true;
    EXPECT_EQ(CalcDaialogShowPlace(in), QPoint(0, 0));
}

// A 982x495 window under a window manager's frame of 1, 20 (title bar), 1
// and 5 pixels, on a 1600x1000 screen, and where its frame is still unknown.
TEST(DialogPlacement, FrameGoesOnTheScreensFreeArea)
{
    // With its frame the window takes 1 + 982 + 1 = 984 by 20 + 495 + 5 = 520 pixels. The frame is
    // what must fit; the result is the client corner, which lies 1 to the right of and 20 below
    // the frame's corner.
    const QSize client(982, 495);
    const QMargins frame(1, 20, 1, 5);
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        const char *name;
        QPoint framePlace;
        QMargins frame;
        QRect area;
        QPoint expected; // the window's own top-left corner
    };
    // For the row past both edges the frame moves back to 1600 - 984 = 616 and 1000 - 520 = 480,
    // so the client stands at (617, 500). When the area is too small, the top-left corner wins and
    // the right and bottom parts run over, which keeps the title bar reachable.
    const Case cases[] = {
        {"inside: the frame at its place", {480, 240}, frame, screen, {481, 260}},
        {"at the top-left corner: the title bar below the screen's top", {0, 0}, frame, screen, {1, 20}},
        {"above and left of the screen: moved in", {-30, -20}, frame, screen, {1, 20}},
        {"past the right and bottom edges: moved back", {1000, 900}, frame, screen,
         {1600 - 984 + 1, 1000 - 520 + 20}},
        {"a panel at the top: below it", {300, 10}, frame, QRect(0, 30, 1600, 970), {301, 50}},
        {"larger than the area: its title bar at the area's top-left", {-100, -100}, frame, QRect(0, 0, 900, 400),
         {1, 20}},
        {"a second screen on the right", {1500, 100}, frame, QRect(1600, 0, 1280, 1024), {1601, 120}},
        {"no frame known: the window is the frame", {0, 0}, QMargins(), screen, {0, 0}},
        {"no frame known, past the bottom", {100, 700}, QMargins(), screen, {100, 1000 - 495}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitFrameInArea(c.framePlace, client, c.frame, c.area), c.expected) << c.name;
}

// What the platform measures while the window manager still builds the frame
// (the window not yet inside it, or not yet at its place there) is no frame.
TEST(DialogPlacement, OnlyAFinishedFrameCounts)
{
    // The accepted rows have at least 1 pixel on all four sides, and equal sides without a higher
    // title bar are enough. The rejected rows have a left side of 0 or less, even where right and
    // bottom look plausible, as in 0, 0, 2, 25.
    const struct {
        QMargins frame;
        bool finished;
    } cases[] = {
        {QMargins(1, 20, 1, 5), true},   {QMargins(4, 24, 4, 4), true},   {QMargins(1, 1, 1, 1), true},
        {QMargins(2, 2, 2, 2), true},    {QMargins(), false},             {QMargins(0, 0, -981, -493), false},
        {QMargins(0, 0, 2, 25), false},  {QMargins(-1, 20, 1, 5), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsFinishedFrame(c.frame), c.finished)
            << c.frame.left() << "," << c.frame.top() << "," << c.frame.right() << "," << c.frame.bottom();
}

// Escape closes a dialog border and leaves a sizeable form open. F12 presses OK on a dialog,
// provided the button is enabled, and closes a sizeable form. Shift or Ctrl blocks the action in
// the rows that use them.
TEST(DialogKeys, EscapeAndF12ByBorderButtonAndModifiers)
{
    using A = TBSDIKeyAction;
    using S = TOkButtonState;
    const auto D = TBSDIBorder::Dialog;
    const auto Z = TBSDIBorder::Sizeable;
    struct Case {
        TBSDIBorder border;
        int key;
        Qt::KeyboardModifiers mods;
        S ok;
        bool focusMove;
        A expected;
    };
    // FocusClickOk differs from ClickOk by moving the focus to the button before the click. The
    // keypad modifier is ignored, since it tells where a key sits and is not a key the user holds
    // down.
    const Case cases[] = {
        {D, Qt::Key_Escape, Qt::NoModifier, S::Enabled, true, A::Close},
        {Z, Qt::Key_Escape, Qt::NoModifier, S::Enabled, true, A::None},
        {D, Qt::Key_Escape, Qt::ControlModifier, S::Enabled, true, A::None},
        {D, Qt::Key_F12, Qt::NoModifier, S::Enabled, true, A::FocusClickOk},
        {D, Qt::Key_F12, Qt::NoModifier, S::Enabled, false, A::ClickOk},
        {D, Qt::Key_F12, Qt::NoModifier, S::Disabled, true, A::None},
        {D, Qt::Key_F12, Qt::NoModifier, S::Hidden, true, A::None},
        {D, Qt::Key_F12, Qt::NoModifier, S::Missing, true, A::None},
        {D, Qt::Key_F12, Qt::ShiftModifier, S::Enabled, true, A::None},
        {Z, Qt::Key_F12, Qt::NoModifier, S::Missing, true, A::Close},
        {Z, Qt::Key_F12, Qt::ShiftModifier, S::Enabled, true, A::None},
        {D, Qt::Key_F12, Qt::KeypadModifier, S::Enabled, false, A::ClickOk},
        {D, Qt::Key_Return, Qt::NoModifier, S::Enabled, true, A::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DialogKeyUpAction(c.border, c.key, c.mods, c.ok, c.focusMove), c.expected)
            << "border " << int(c.border) << " key " << std::hex << c.key << " mods " << int(c.mods) << " ok "
            << int(c.ok);
}

TEST(DialogZoom, OperatorFontAgainstDefaultFont)
{
    struct Case {
        const char *name;
        int nowPt, defPt, ppi;
        int p, scale, zoomDpi;
        double raito;
    };
    const Case cases[] = {
        {"equal fonts", 10, 10, 96, 96, 100, 96, 1.0},
        {"12 pt against 10 pt", 12, 10, 96, 96, 120, 115, 1.2},
        {"9 pt against 10 pt", 9, 10, 96, 96, 90, 86, 0.9},
        {"default not 10 pt: P 96 at 120 dpi", 11, 11, 120, 96, 100, 96, 1.0},
        {"10 pt default at 120 dpi keeps the screen's", 10, 10, 120, 120, 100, 120, 1.0},
    };
    for (const Case &c : cases) {
        const TZoomResult z = CalcFormZoom(c.nowPt, c.defPt, c.ppi);
        EXPECT_EQ(z.P, c.p) << c.name;
        EXPECT_EQ(z.Scale, c.scale) << c.name;
        EXPECT_EQ(z.ZoomDpi, c.zoomDpi) << c.name;
        // Compared with a small tolerance, because values such as 1.2 have no exact binary form.
        EXPECT_DOUBLE_EQ(z.ZoomRaito, c.raito) << c.name;
    }
    // Heights 16 and 13 pixels: 1.23 is cut to one decimal, to two for a grid
    // rescaled before the first show.
    EXPECT_DOUBLE_EQ(CalcFormZoom(12, 10, 96, 16, 13).ZoomRaito, 1.2);
    // 16 / 13 is 1.2307..., so two decimals remain here where the form's ratio keeps one.
    EXPECT_DOUBLE_EQ(CalcZoomRaito2(16, 13), 1.23);
}

// The minimum is 60 percent of the given size: 1005 * 0.6 = 603 and 620 * 0.6 = 372. If the border
// is not sizeable or the form does not remember its size, the result is 0,0, which Qt takes as no
// minimum.
TEST(DialogZoom, MinimumSizeOnlyForSizeableRememberingForms)
{
    EXPECT_EQ(CalcMinimumFormSize(TBSDIBorder::Sizeable, true, QSize(1005, 620)), QSize(603, 372));
    EXPECT_EQ(CalcMinimumFormSize(TBSDIBorder::Sizeable, false, QSize(1005, 620)), QSize(0, 0));
    EXPECT_EQ(CalcMinimumFormSize(TBSDIBorder::Dialog, true, QSize(1005, 620)), QSize(0, 0));
}

TEST(DialogZoom, MedicalLabelRewrite)
{
    // The longer term must be replaced before the shorter one it contains. Replacing 支店 first
    // would leave 本・施設 here.
    EXPECT_EQ(MedicalLabelText(QStringLiteral("本・支店")), QStringLiteral("施設"));
    EXPECT_EQ(MedicalLabelText(QStringLiteral("支店コード")), QStringLiteral("施設コード"));
    // Both terms in one text: each occurrence is replaced, and the particle between them stays.
    EXPECT_EQ(MedicalLabelText(QStringLiteral("本・支店と支店")), QStringLiteral("施設と施設"));
    EXPECT_EQ(MedicalLabelText(QStringLiteral("部門")), QStringLiteral("部門"));
}

// Returns the key itself when it may be typed and a null character when it is to be dropped. Mode
// 1 takes digits, 2 also a minus, 3 a minus and one decimal point, 4 a slash but no minus; modes 0
// and 9 let everything tested here through.
TEST(DialogInputHelpers, KeyRestrictByMode)
{
    struct Case {
        int mode;
        QChar key;
        // The text already in the edit. It decides about a second decimal point: in mode 3 the
        // point passes after "15" and is dropped after "1.5".
        const char *buff;
        bool passes;
    };
    // Characters 8 and 13 are Backspace and Return. A digit filter has to let them through, or the
    // user could neither correct nor confirm the input.
    const Case cases[] = {
        {1, QLatin1Char('5'), "", true},   {1, QChar(8), "", true},           {1, QChar(13), "", true},
        {1, QLatin1Char('-'), "", false},  {1, QLatin1Char('a'), "", false},  {2, QLatin1Char('-'), "", true},
        {2, QLatin1Char('.'), "", false},  {3, QLatin1Char('.'), "15", true}, {3, QLatin1Char('.'), "1.5", false},
        {3, QLatin1Char('-'), "1.5", true}, {3, QLatin1Char('/'), "", false}, {4, QLatin1Char('/'), "", true},
        {4, QLatin1Char('-'), "", false},  {0, QLatin1Char('x'), "", true},   {9, QLatin1Char('.'), "1.5", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fnKeyRestrict(c.mode, c.key, QString::fromLatin1(c.buff)), c.passes ? c.key : QChar(0))
            << "mode " << c.mode << " key " << int(c.key.unicode()) << " buff " << c.buff;
}

TEST(DialogInputHelpers, FinNoMapsPeriodCodes)
{
    // From 10 to 47 the result is the code minus 10, so 47 gives 37, and 99 is mapped separately
    // to 38. The other codes give 0, the same as code 10, so a caller cannot tell an unknown code
    // from the first period by the result.
    const std::pair<int, int> cases[] = {{10, 0}, {11, 1}, {30, 20}, {47, 37}, {48, 0}, {98, 0}, {99, 38}, {-1, 0}};
    for (const auto &[code, no] : cases)
        EXPECT_EQ(fnGetFinNo(code), no) << code;
}

TEST(DialogInputHelpers, CaretInsertReplacesOnlyTheSelection)
{
    struct Case {
        const char *name;
        QString text;
        // A selStart of -1 means that nothing is selected, and the text goes in at cursor. A
        // maxLength of 0 means no limit.
        int cursor, selStart, selLength, maxLength;
        QString add;
        QString expected;
    };
    // The cut applies to the joined text: "abcd" plus "XYZ" with a maximum of 5 leaves "abcdX". An
    // empty edit is the exception, taking all of "long text" despite a maximum of 3. Trimming
    // removes the full-width blank too, so an addition made of blanks changes nothing.
    const Case cases[] = {
        // Equal text outside the selection stays: "12312" with the first "12"
        // selected is "9312", not "939".
        {"selection replaced once", QStringLiteral("12312"), 2, 0, 2, 10, QStringLiteral("9"), QStringLiteral("9312")},
        {"second run selected", QStringLiteral("12312"), 5, 3, 2, 10, QStringLiteral("9"), QStringLiteral("1239")},
        {"insert at the caret", QStringLiteral("abcd"), 2, -1, 0, 10, QStringLiteral("XY"), QStringLiteral("abXYcd")},
        {"cut to the maximum", QStringLiteral("abcd"), 4, -1, 0, 5, QStringLiteral("XYZ"), QStringLiteral("abcdX")},
        {"no maximum: nothing cut", QStringLiteral("abcd"), 4, -1, 0, 0, QStringLiteral("XYZ"),
         QStringLiteral("abcdXYZ")},
        {"blanks trimmed", QStringLiteral("ab"), 0, -1, 0, 10, QStringLiteral("　 "), QStringLiteral("ab")},
        {"empty edit takes the text", QString(), 0, -1, 0, 3, QStringLiteral("long text"),
         QStringLiteral("long text")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CaretPosAddTextTo(c.text, c.cursor, c.selStart, c.selLength, c.maxLength, c.add), c.expected)
            << c.name;
}

// The kind selects the sentence. Kinds 0 and 6 put the date in front, kind 3 speaks of a single
// entry and leaves the date out, and kind 7 has no message, which callers see as an empty text.
TEST(DialogInputHelpers, AuditMessagesByProcessKind)
{
    const QString d = QStringLiteral("R 06/03/31");
    EXPECT_EQ(KansaZumiMessage(0, d), d + QStringLiteral("以前の日付は監査処理が終了しているため、入力が禁止されています。"));
    EXPECT_EQ(KansaZumiMessage(3, d), QStringLiteral("この仕訳は監査処理が終了しているため、削除取消は禁止されています。"));
    EXPECT_EQ(KansaZumiMessage(6, d), d + QStringLiteral("以前の日付は監査処理が終了しているため、作成が禁止されています。"));
    EXPECT_TRUE(KansaZumiMessage(7, d).isEmpty());
}

// With 12 cells a first month of 4 starts at index 3. With 16 cells there is one more cell after
// each three months, so month 4 starts at 4, month 7 at 8 and month 12 at 14. If move is off, the
// end equals the start; acctime 1 starts at cell 0 whatever the first month.
TEST(DialogPeriodPanels, CellsFromAccTimeAndFirstMonth)
{
    struct Case {
        int cells, acctime, kaisino;
        bool move;
        TKikanPanelSetup expected;
    };
    // The defaults describe the usual result, cells set and nothing switched off, so a row spells
    // out just what differs.
    auto s = [](int st, int ed, bool kessanOff = false, bool disable = false, bool set = true) {
        TKikanPanelSetup r;
        r.Stno = st;
        r.Edno = ed;
        r.SetKessanOff = kessanOff;
        r.Disable = disable;
        r.SetCells = set;
        return r;
    };
    // Month 13 selects the full range 0 to 15, as month 1 does. With 4 cells the panel is disabled
    // at cell 0 for acctime 1, and for acctime 0 its cells are left as they are.
    const Case cases[] = {
        {16, 1, 4, true, s(0, 2, true)},   {16, 1, 4, false, s(0, 0, true)}, {16, 0, 1, true, s(0, 15)},
        {16, 0, 4, true, s(4, 15)},        {16, 0, 7, false, s(8, 8)},       {16, 0, 12, true, s(14, 15)},
        {16, 0, 13, true, s(0, 15)},       {12, 1, 4, true, s(0, 2)},        {12, 0, 4, true, s(3, 11)},
        {12, 0, 10, false, s(9, 9)},       {4, 1, 4, true, s(0, 0, false, true)},
        {4, 0, 4, true, s(0, 0, false, false, false)},
    };
    for (const Case &c : cases) {
        const TKikanPanelSetup r = KikanPanelSetup(c.cells, c.acctime, c.kaisino, c.move);
        EXPECT_EQ(r.SetCells, c.expected.SetCells) << c.cells << "/" << c.acctime << "/" << c.kaisino;
        // If no cells are to be set, start and end carry no meaning and are not compared.
        if (r.SetCells) {
            EXPECT_EQ(r.Stno, c.expected.Stno) << c.cells << "/" << c.acctime << "/" << c.kaisino;
            EXPECT_EQ(r.Edno, c.expected.Edno) << c.cells << "/" << c.acctime << "/" << c.kaisino;
        }
        EXPECT_EQ(r.SetKessanOff, c.expected.SetKessanOff) << c.cells << "/" << c.acctime;
        EXPECT_EQ(r.Disable, c.expected.Disable) << c.cells << "/" << c.acctime;
    }
}

} // namespace
