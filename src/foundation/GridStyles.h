#pragma once
// The shared look of the data grids: the named cell styles (style repository)
// and the named editor items (editor repository) that grid columns refer to,
// with the three validation handlers of the date, amount and ratio editors.
//
// Both repositories are plain data here; the grid delegates draw and edit
// with them. The operator's settings and the open data set adjust them at run
// time (ApplySysDefToGridStyles, SetEditRepoCodeLengths, SetGengoComboItems).
//
// Colours are kept as the database and the settings keep them: Windows colour
// integers, 0x00BBGGRR, or a system colour (0xFF000000 | colour index).
// WinColorToQColor / QColorToWinColor are the one place that converts.
#include "foundation/AccInfRec.h"
#include "foundation/EraCalendar.h"
#include "foundation/SystemDefRec.h"
#include "platform/rtl/Currency.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QFont;

// ------------------------------------------------------------------ colours

namespace wincolor {
constexpr qint32 system(int index)
{
    return qint32(0xFF000000u | quint32(index & 0xFF));
}
inline constexpr qint32 None = 0x1FFFFFFF; // no colour assigned
inline constexpr qint32 Black = 0x000000;
inline constexpr qint32 White = 0xFFFFFF;
inline constexpr qint32 Red = 0x0000FF;
inline constexpr qint32 Green = 0x008000;
// System colours by their colour index.
inline constexpr qint32 InactiveCaption = system(3);
inline constexpr qint32 Window = system(5);
inline constexpr qint32 WindowFrame = system(6);
inline constexpr qint32 WindowText = system(8);
inline constexpr qint32 Highlight = system(13);
inline constexpr qint32 HighlightText = system(14);
inline constexpr qint32 BtnFace = system(15);
inline constexpr qint32 GrayText = system(17);
inline constexpr qint32 Light3D = system(22);
inline constexpr qint32 InfoBk = system(24);
inline constexpr qint32 GradientInactiveCaption = system(28);
} // namespace wincolor

// True for a system colour (high byte 0xFF).
bool IsWinSystemColor(qint32 winColor);
// A Windows colour as a QColor: 0x00BBGGRR as red, green, blue; a system
// colour as its standard value; None (and anything else that is no colour)
// as an invalid QColor.
QColor WinColorToQColor(qint32 winColor);
// A QColor as 0x00BBGGRR; an invalid colour gives None.
qint32 QColorToWinColor(const QColor &color);

// ------------------------------------------------------------------- styles

// The font of a style, as the style keeps it: a name, a size in points or,
// when Size is 0, a character height in pixels (negative, as fonts of this
// kind are written), and the two style bits.
struct TStyleFont {
    QString Name;
    int Size = 0;
    int Height = 0;
    bool Bold = false;
    bool Italic = false;
    int CharSet = 1; // default character set

    bool operator==(const TStyleFont &) const = default;
};

TStyleFont StyleFontFromQFont(const QFont &font);
QFont StyleFontToQFont(const TStyleFont &font);

struct TGridStyle {
    QString Name;
    qint32 Color = wincolor::None;     // background
    qint32 TextColor = wincolor::None; // text colour
    bool FontAssigned = false;
    TStyleFont Font;
    qint32 FontColor = wincolor::None; // colour of an assigned font

    bool operator==(const TGridStyle &) const = default;
};

// A design-time style: colours, and with font the design font in fontColor.
TGridStyle MakeGridStyle(const char *name, qint32 color, qint32 textColor, bool font, qint32 fontColor);
// The style of that name (exact spelling) among styles; null when none.
TGridStyle *FindGridStyle(const QList<TGridStyle *> &styles, const QString &name);

class TGridStyleRepository {
public:
    TGridStyleRepository();

    // The design-time styles.
    void Reset();
    // Every style, in the order declared below.
    QList<TGridStyle *> Styles();
    // The style of that name (exact spelling); null when there is none.
    TGridStyle *Find(const QString &name);
    // Every style takes the font (the text colour is not touched).
    void SetFont(const TStyleFont &font);

    TGridStyle cxStyleTitle;
    TGridStyle cxStyleTitleTop;
    TGridStyle cxStyleTitleEnd;
    TGridStyle cxStyleMeisai;
    TGridStyle cxStyleMeisaiOdd;
    TGridStyle cxStyleMeisaiEven;
    TGridStyle cxStyleGokei;
    TGridStyle cxStyleSelect;
    TGridStyle cxStyleLine;
    TGridStyle cxStyleHason;
    TGridStyle cxStyleKinsi;
    TGridStyle cxStyleKinsiCell;
    TGridStyle cxStyleInactive;
    TGridStyle cxStyleTouka;
    TGridStyle cxStyleTitleRow;
    TGridStyle cxStyleKinsiFrame;
};

// ------------------------------------------------------------- editor items

enum class TEditItemKind { Currency, Text, Mask, FixedList, CheckBox, Label, ImageCombo };
enum class TEditAlign { Default, Left, Center, Right };
enum class TEditImeMode { Off, Hiragana };

struct TEditRepoItem;

// A validation handler: the display value (changeable), the error text and
// the error flag as the editor set them (both changeable).
using TEditValidateHandler = void (*)(const TEditRepoItem *Sender, QVariant &DisplayValue, QString &ErrorText,
                                      bool &Error);

struct TImageComboEntry {
    QVariant Value;
    int ImageIndex = 0;

    bool operator==(const TImageComboEntry &) const = default;
};

struct TEditRepoItem {
    QString Name;
    TEditItemKind Kind = TEditItemKind::Text;
    TEditAlign Align = TEditAlign::Default;
    bool AlignWhileEditing = false;
    bool VCenter = false;
    bool EndEllipsis = false;
    TEditImeMode ImeMode = TEditImeMode::Off;
    int MaxLength = 0; // 0: no limit
    bool AllowEmpty = false;
    bool ReadOnly = false;
    // Currency editors.
    QString DisplayFormat;
    bool DisplayFormatWhileEditing = false;
    int DecimalPlaces = -1; // -1: the editor's default
    std::optional<Currency> MinValue;
    std::optional<Currency> MaxValue;
    bool Nullable = true;
    QString NullText;
    // Mask editors.
    QString EditMask;
    bool AutoSelect = true;
    // Fixed lists.
    QStringList Items;
    // Check boxes.
    bool Glyph = true;
    // Image combos.
    QString ImageList;
    QList<TImageComboEntry> Images;
    // Runs when the editor validates its display value; may be null.
    TEditValidateHandler OnValidate = nullptr;
};

class TEditRepository {
public:
    TEditRepository();

    // The design-time items.
    void Reset();
    const QList<TEditRepoItem> &Items() const { return m_items; }
    // The item of that name; null when there is none.
    TEditRepoItem *Find(const QString &name);
    const TEditRepoItem *Find(const QString &name) const;
    // The item of that name; std::out_of_range when there is none.
    TEditRepoItem &Item(const QString &name);

private:
    QList<TEditRepoItem> m_items;
};

// The data module's two repositories.
extern TGridStyleRepository cxStyleRepository1;
extern TEditRepository cxEditRepository1;
// Both back to their design-time state.
void ResetGridRepositories();

// The handlers of the 11-digit amount, the ratio with a floor and the date masks.
void cxEditRepo_Curr_Kingaku11PropertiesValidate(const TEditRepoItem *Sender, QVariant &DisplayValue,
                                                  QString &ErrorText, bool &Error);
void cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate(const TEditRepoItem *Sender, QVariant &DisplayValue,
                                                      QString &ErrorText, bool &Error);
void cxEditRepo_Text_Hizuke6PropertiesValidate(const TEditRepoItem *Sender, QVariant &DisplayValue,
                                                QString &ErrorText, bool &Error);

// ------------------------------------------------------ run-time adjustments

// After the operator's settings are read: every style takes the operator's
// font (when one is set) and the title, detail, total, selection and inactive
// styles take the operator's colours.
void ApplySysDefToGridStyles(const TSystemDef &ASystemDef, TGridStyleRepository &ARepo = cxStyleRepository1);

// After a data set is read: the code items take their lengths from the data
// set's code digits (partner edition) or the standard lengths.
void SetEditRepoCodeLengths(const TACCINF &AAccInf, int AMervaDataFlg, TEditRepository &ARepo = cxEditRepository1);

// The era item lists the era signs, newest first.
void SetGengoComboItems(const TGengoArray &ATable, TEditRepository &ARepo = cxEditRepository1);
