/*
 * Gives the dialog base's grid styles their built-in colours and then lays the operator's colours
 * over them. The constructor runs Reset, so a TBSDIStyles object is usable at once;
 * ApplySysDefToBSDIStyles comes afterwards, because a later Reset puts the built-in colours back.
 * Styles() is the single list behind both the search by name and the font change.
 */
#include "controls/DialogSizeTable.h"

#include "foundation/SystemDefRec.h"

namespace {

// A style that carries a font must have a font colour: with none given it gets WindowText. So
// cxStyleTitle ends up with WindowText, cxStyleTitleEnd keeps its HighlightText, and
// cxStyleMeisaiOdd, without a font, stays at None.
TGridStyle style(const char *name, qint32 color, qint32 text, bool font = false, qint32 fontColor = wincolor::None)
{
    TGridStyle s = MakeGridStyle(name, color, text, font, fontColor);
    if (font && fontColor == wincolor::None)
        s.FontColor = wincolor::WindowText;
    return s;
}

} // namespace

TBSDIStyles::TBSDIStyles()
{
    Reset();
}

void TBSDIStyles::Reset()
{
    using namespace wincolor;
    cxStyleTitle = style("cxStyleTitle", 0xFBDDB9, WindowText, true);
    cxStyleTitleTop = style("cxStyleTitleTop", White, WindowText, true);
    cxStyleTitleEnd = style("cxStyleTitleEnd", Light3D, WindowText, true, HighlightText);
    cxStyleMeisai = style("cxStyleMeisai", White, WindowText, true);
    cxStyleMeisaiOdd = style("cxStyleMeisaiOdd", White, WindowText);
    cxStyleMeisaiEven = style("cxStyleMeisaiEven", InfoBk, WindowText);
    cxStyleGokei = style("cxStyleGokei", 0xD1ECFE, WindowText);
    cxStyleSelect = style("cxStyleSelect", 0x0080FF, White);
    cxStyleLine = style("cxStyleLine", WindowFrame, WindowFrame);
    cxStyleHason = style("cxStyleHason", Red, WindowText);
    cxStyleKinsi = style("cxStyleKinsi", White, GrayText);
    cxStyleKinsiCell = style("cxStyleKinsiCell", Light3D, WindowText);
    cxStyleInactive = style("cxStyleInactive", GradientInactiveCaption, WindowText);
    cxStyleTouka = style("cxStyleTouka", Green, WindowText);
    cxStyleTitleRow = style("cxStyleTitleRow", 0xFFFBF7, WindowText);
    cxStyleKinsiFrame = style("cxStyleKinsiFrame", GrayText, WindowText);
    cxStyleHighlight = style("cxStyleHighlight", Highlight, White);
    // The two previous-year styles have no background of their own until ApplySysDefToBSDIStyles
    // sets one.
    cxStyleMeisaiZenki = style("cxStyleMeisaiZenki", None, WindowText);
    cxStyleMeisaiZZenki = style("cxStyleMeisaiZZenki", None, WindowText);
}

// The pointers lead to this object's own members, so they must not outlive it. A new style has to
// be added here as well, or Find and SetFont will miss it.
QList<TGridStyle *> TBSDIStyles::Styles()
{
    return {&cxStyleTitle,     &cxStyleTitleTop,   &cxStyleTitleEnd,    &cxStyleMeisai,       &cxStyleMeisaiOdd,
            &cxStyleMeisaiEven, &cxStyleGokei,      &cxStyleSelect,      &cxStyleLine,         &cxStyleHason,
            &cxStyleKinsi,     &cxStyleKinsiCell,  &cxStyleInactive,    &cxStyleTouka,        &cxStyleTitleRow,
            &cxStyleKinsiFrame, &cxStyleHighlight, &cxStyleMeisaiZenki, &cxStyleMeisaiZZenki};
}

TGridStyle *TBSDIStyles::Find(const QString &AName)
{
    return FindGridStyle(Styles(), AName);
}

// Marks the font as assigned on every style, including those that Reset created without one.
void TBSDIStyles::SetFont(const TStyleFont &AFont)
{
    for (TGridStyle *s : Styles()) {
        s->FontAssigned = true;
        s->Font = AFont;
    }
}

// Replaces background colours only; text colours and fonts stay as they were. The last three
// assignments do not depend on the operator's settings.
void ApplySysDefToBSDIStyles(const TSystemDef &ASystemDef, TBSDIStyles &AStyles)
{
    AStyles.cxStyleTitle.Color = ASystemDef.ColHeaderColor;
    AStyles.cxStyleTitleTop.Color = ASystemDef.ColHeaderGradColor1;
    AStyles.cxStyleTitleEnd.Color = ASystemDef.ColHeaderGradColor2;
    AStyles.cxStyleTitleRow.Color = ASystemDef.RowHeaderColor;
    AStyles.cxStyleMeisai.Color = ASystemDef.ClientColor;
    AStyles.cxStyleMeisaiOdd.Color = ASystemDef.ClientColor1;
    AStyles.cxStyleMeisaiEven.Color = ASystemDef.ClientColor2;
    AStyles.cxStyleGokei.Color = ASystemDef.TotalColor;
    AStyles.cxStyleSelect.Color = ASystemDef.ActiveColor;
    AStyles.cxStyleInactive.Color = wincolor::GradientInactiveCaption;
    AStyles.cxStyleMeisaiZenki.Color = 0xFFF0E1;
    AStyles.cxStyleMeisaiZZenki.Color = 0xD3EDD9;
}
