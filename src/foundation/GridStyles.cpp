/*
 * Builds two tables that grid columns look up by name, cell styles and editor items, and converts
 * Windows colour integers to and from QColor. Each repository fills itself with the design values
 * through Reset when constructed. The functions at the end then overwrite single fields from the
 * operator's settings, the data set's code lengths and the era table, so they have to run again
 * after a Reset. The small builders in the unnamed namespace set only the fields that matter for
 * their kind of editor and leave the rest at the struct's defaults. The validation handlers are
 * plain functions that the items point to.
 */
#include "foundation/GridStyles.h"

#include "foundation/TextUtils.h"

#include <QFont>

#include <array>
#include <stdexcept>

TGridStyleRepository cxStyleRepository1;
TEditRepository cxEditRepository1;

namespace {

// Standard values of the system colours by colour index (the platform's
// default scheme), as 0x00BBGGRR. The grids must look the same wherever the
// program runs, so no desktop theme is consulted.
constexpr std::array<quint32, 31> SystemColorValues = {
    0xC8C8C8, // 0 scroll bar
    0x000000, // 1 desktop
    0xD1B499, // 2 active caption
    0xDBCDBF, // 3 inactive caption
    0xF0F0F0, // 4 menu
    0xFFFFFF, // 5 window
    0x646464, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0x000000, // 9 caption text
    0xB4B4B4, // 10 active border
    0xFCF7F4, // 11 inactive border
    0xABABAB, // 12 application workspace
    0xD77800, // 13 highlight
    0xFFFFFF, // 14 highlight text
    0xF0F0F0, // 15 button face
    0xA0A0A0, // 16 button shadow
    0x6D6D6D, // 17 grey text
    0x000000, // 18 button text
    0x000000, // 19 inactive caption text
    0xFFFFFF, // 20 button highlight
    0x696969, // 21 3-D dark shadow
    0xE3E3E3, // 22 3-D light
    0x000000, // 23 info text
    0xE1FFFF, // 24 info background
    0x000000, // 25 (unused)
    0xCC6600, // 26 hot light
    0xEAD1B9, // 27 gradient of the active caption
    0xF2E4D7, // 28 gradient of the inactive caption
    0xD77800, // 29 menu highlight
    0xF0F0F0, // 30 menu bar
};

QColor bgrToQColor(quint32 bgr)
{
    // The lowest byte is red, the reverse of the usual RGB notation: 0xFBDDB9 gives red 0xB9,
    // green 0xDD and blue 0xFB.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

const TStyleFont &designFont()
{
    // Size 0 makes the height count: -12 becomes a 12-pixel font in StyleFontToQFont.
    static const TStyleFont font{QStringLiteral("Segoe UI"), 0, -12, false, false, 1};
    return font;
}

// Shortens the table in Reset. With font false, fontColor is ignored and the style's FontColor
// stays None.
TGridStyle style(const char *name, qint32 color, qint32 textColor, bool font = false,
                 qint32 fontColor = wincolor::WindowText)
{
    return MakeGridStyle(name, color, textColor, font, fontColor);
}

// The range applies on both sides of zero, so 99999999 allows -99999999 to 99999999. The item is
// never nullable; nullText only decides whether "0" is given as its null text.
TEditRepoItem currencyItem(const char *name, const QString &format, int maxLength, qint64 range, bool nullText)
{
    TEditRepoItem i;
    i.Name = QString::fromLatin1(name);
    i.Kind = TEditItemKind::Currency;
    i.Align = TEditAlign::Right;
    i.AlignWhileEditing = true;
    i.DisplayFormat = format;
    i.MaxLength = maxLength;
    i.MinValue = Currency::fromUnits(-range);
    i.MaxValue = Currency::fromUnits(range);
    i.Nullable = false;
    if (nullText)
        i.NullText = QStringLiteral("0");
    return i;
}

// The upper limit is always 100. Without floor, MinValue stays unset, so the item itself sets no
// lower limit and negative ratios remain possible.
TEditRepoItem ratioItem(const char *name, int decimals, const QString &format, bool floor)
{
    TEditRepoItem i;
    i.Name = QString::fromLatin1(name);
    i.Kind = TEditItemKind::Currency;
    i.Align = TEditAlign::Right;
    i.AlignWhileEditing = true;
    i.DecimalPlaces = decimals;
    i.DisplayFormat = format;
    i.DisplayFormatWhileEditing = true;
    i.MaxValue = Currency::fromUnits(100);
    if (floor)
        i.MinValue = Currency::fromUnits(0);
    return i;
}

TEditRepoItem textItem(const char *name, TEditAlign align, int maxLength, bool allowEmpty = false,
                       TEditImeMode ime = TEditImeMode::Off)
{
    TEditRepoItem i;
    i.Name = QString::fromLatin1(name);
    i.Kind = TEditItemKind::Text;
    i.Align = align;
    i.MaxLength = maxLength;
    i.AllowEmpty = allowEmpty;
    i.ImeMode = ime;
    return i;
}

TEditRepoItem maskItem(const char *name, TEditAlign align, const QString &mask, bool autoSelect = true,
                       TEditValidateHandler handler = nullptr)
{
    TEditRepoItem i;
    i.Name = QString::fromLatin1(name);
    i.Kind = TEditItemKind::Mask;
    i.Align = align;
    i.EditMask = mask;
    i.AutoSelect = autoSelect;
    i.OnValidate = handler;
    return i;
}

TEditRepoItem checkItem(const char *name, bool glyph, bool readOnly)
{
    TEditRepoItem i;
    i.Name = QString::fromLatin1(name);
    i.Kind = TEditItemKind::CheckBox;
    i.Align = TEditAlign::Center;
    i.Glyph = glyph;
    i.ReadOnly = readOnly;
    return i;
}

TEditRepoItem labelItem(const char *name, TEditAlign align)
{
    TEditRepoItem i;
    i.Name = QString::fromLatin1(name);
    i.Kind = TEditItemKind::Label;
    i.Align = align;
    i.VCenter = true;
    i.EndEllipsis = true;
    return i;
}

// Each entry pairs a cell value with an index into the named image list; the list is held by name
// only.
TEditRepoItem imageItem(const char *name, const char *imageList, QList<TImageComboEntry> images)
{
    TEditRepoItem i;
    i.Name = QString::fromLatin1(name);
    i.Kind = TEditItemKind::ImageCombo;
    i.ImageList = QString::fromLatin1(imageList);
    i.Images = std::move(images);
    return i;
}

// Keeps the order of the table, so the position of a sign in the list equals the position of its
// era in the table.
QStringList eraSigns(const TGengoArray &table)
{
    QStringList signs;
    for (const TGengoRec &era : table)
        signs << era.Sign;
    return signs;
}

// vqkcLen4 leaves the switch to share the last return with values outside the enumeration, so an
// unexpected mode gives 4 digits, the same as the standard length.
int codeLengthDigits(TVqKamokuCodeLen mode)
{
    switch (mode) {
    case vqkcLen2:
        return 2;
    case vqkcLen3:
        return 3;
    case vqkcLen4:
        break;
    }
    return 4;
}

// Works like codeLengthDigits, but an unexpected mode falls back to 3 digits, the shortest length
// here.
int kobetuGenkaDigits(TVqKobetuGenkaCodeLen mode)
{
    switch (mode) {
    case vqkbLen4:
        return 4;
    case vqkbLen5:
        return 5;
    case vqkbLen6:
        return 6;
    case vqkbLen3:
        break;
    }
    return 3;
}

} // namespace

// ------------------------------------------------------------------ colours

bool IsWinSystemColor(qint32 winColor)
{
    // Compared as unsigned because system colours are negative as qint32. InfoBk, for example, is
    // 0xFF000018: high byte 0xFF, colour index 24.
    return (quint32(winColor) & 0xFF000000u) == 0xFF000000u;
}

QColor WinColorToQColor(qint32 winColor)
{
    const quint32 value = quint32(winColor);
    if (IsWinSystemColor(winColor)) {
        // Only the low byte is used as the index. The table has 31 entries, so indexes 31 to 255
        // give an invalid colour instead of reading past its end.
        const quint32 index = value & 0xFFu;
        if (index < SystemColorValues.size())
            return bgrToQColor(SystemColorValues[index]);
        return QColor();
    }
    // System colours have already returned above, so what is left with a nonzero high byte is a
    // marker such as None, 0x1FFFFFFF.
    if (value > 0xFFFFFFu)
        return QColor(); // None, the default colour and other markers
    return bgrToQColor(value);
}

qint32 QColorToWinColor(const QColor &color)
{
    if (!color.isValid())
        return wincolor::None;
    // Alpha is dropped. A system colour does not survive the round trip: InfoBk becomes the plain
    // value 0xE1FFFF and no longer counts as a system colour.
    const QColor rgb = color.toRgb();
    return qint32(quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16));
}

// ------------------------------------------------------------------- fonts

TStyleFont StyleFontFromQFont(const QFont &font)
{
    TStyleFont f;
    f.Name = font.family();
    // QFont reports -1 for whichever unit was not used to set its size, so just one of the two
    // fields is filled. A pixel size of 12 is kept as Height -12 with Size 0.
    if (font.pointSize() > 0) {
        f.Size = font.pointSize();
    } else if (font.pixelSize() > 0) {
        f.Height = -font.pixelSize();
    }
    f.Bold = font.bold();
    f.Italic = font.italic();
    return f;
}

QFont StyleFontToQFont(const TStyleFont &font)
{
    QFont f;
    f.setFamily(font.Name);
    // A point size wins over a height. With both at 0 the new QFont keeps its default size.
    // CharSet has no counterpart here and is not carried over.
    if (font.Size > 0)
        f.setPointSize(font.Size);
    else if (font.Height != 0)
        f.setPixelSize(qAbs(font.Height));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}

// ------------------------------------------------------------------- styles

TGridStyle MakeGridStyle(const char *name, qint32 color, qint32 textColor, bool font, qint32 fontColor)
{
    TGridStyle s;
    s.Name = QString::fromLatin1(name);
    s.Color = color;
    s.TextColor = textColor;
    // Without a font, FontAssigned stays false, and SetFont later uses that to choose a font
    // colour.
    if (font) {
        s.FontAssigned = true;
        s.Font = designFont();
        s.FontColor = fontColor;
    }
    return s;
}

TGridStyle *FindGridStyle(const QList<TGridStyle *> &styles, const QString &name)
{
    // Returns the caller's own pointer, so changes made through it reach the style itself. With
    // duplicate names the first one wins.
    for (TGridStyle *s : styles) {
        if (s->Name == name)
            return s;
    }
    return nullptr;
}

TGridStyleRepository::TGridStyleRepository()
{
    Reset();
}

// Assigns to the existing members, so pointers from Styles or Find stay valid and show the design
// values afterwards. The hexadecimal literals are in 0x00BBGGRR order.
void TGridStyleRepository::Reset()
{
    using namespace wincolor;
    cxStyleTitle = style("cxStyleTitle", 0xFBDDB9, WindowText, true);
    cxStyleTitleTop = style("cxStyleTitleTop", White, WindowText, true);
    // TextColor is None because the colour comes with the font: HighlightText is stored as
    // FontColor, and SetFont keeps it.
    cxStyleTitleEnd = style("cxStyleTitleEnd", Light3D, None, true, HighlightText);
    cxStyleMeisai = style("cxStyleMeisai", White, None, true);
    cxStyleMeisaiOdd = style("cxStyleMeisaiOdd", White, Black);
    cxStyleMeisaiEven = style("cxStyleMeisaiEven", InfoBk, Black);
    cxStyleGokei = style("cxStyleGokei", 0xD1ECFE, Black);
    cxStyleSelect = style("cxStyleSelect", 0x0080FF, White);
    cxStyleLine = style("cxStyleLine", WindowFrame, WindowFrame);
    cxStyleHason = style("cxStyleHason", Red, Black);
    cxStyleKinsi = style("cxStyleKinsi", None, GrayText);
    cxStyleKinsiCell = style("cxStyleKinsiCell", Light3D, None);
    cxStyleInactive = style("cxStyleInactive", GradientInactiveCaption, None);
    cxStyleTouka = style("cxStyleTouka", Green, None);
    cxStyleTitleRow = style("cxStyleTitleRow", 0xFFFBF7, None);
    cxStyleKinsiFrame = style("cxStyleKinsiFrame", GrayText, None);
}

// The pointers refer to this repository's members and must not outlive it. Find and SetFont both
// work from this list, so a new style has to be added here as well as in Reset, or neither will
// reach it.
QList<TGridStyle *> TGridStyleRepository::Styles()
{
    return {&cxStyleTitle,    &cxStyleTitleTop, &cxStyleTitleEnd,   &cxStyleMeisai,
            &cxStyleMeisaiOdd, &cxStyleMeisaiEven, &cxStyleGokei,    &cxStyleSelect,
            &cxStyleLine,     &cxStyleHason,    &cxStyleKinsi,      &cxStyleKinsiCell,
            &cxStyleInactive, &cxStyleTouka,    &cxStyleTitleRow,   &cxStyleKinsiFrame};
}

TGridStyle *TGridStyleRepository::Find(const QString &name)
{
    return FindGridStyle(Styles(), name);
}

void TGridStyleRepository::SetFont(const TStyleFont &font)
{
    for (TGridStyle *s : Styles()) {
        s->Font = font;
        // Must be tested before FontAssigned is set below. A style that already had a font keeps
        // its font colour, such as HighlightText on cxStyleTitleEnd; one that gets its first font
        // takes WindowText in place of None.
        if (!s->FontAssigned)
            s->FontColor = wincolor::WindowText;
        s->FontAssigned = true;
    }
}

// ------------------------------------------------------------- editor items

TEditRepository::TEditRepository()
{
    Reset();
}

// Replaces the whole list, so pointers and references obtained from Find or Item must not be used
// afterwards. Lengths and era signs set at run time are lost as well.
void TEditRepository::Reset()
{
    const QString yen = QStringLiteral("#,##0;-#,##0");
    QList<TEditRepoItem> items;

    // The only amount item with a handler, so the lone minus sign is let through here and not by
    // the shorter amount editors.
    TEditRepoItem kingaku11 = currencyItem("cxEditRepo_Curr_Kingaku11", yen, 11, 99999999999LL, true);
    kingaku11.OnValidate = &cxEditRepo_Curr_Kingaku11PropertiesValidate;
    items << kingaku11;
    items << currencyItem("cxEditRepo_Curr_Kingaku10", yen, 10, 9999999999LL, false);
    items << currencyItem("cxEditRepo_Curr_Kingaku9", yen, 9, 999999999LL, true);
    items << currencyItem("cxEditRepo_Curr_Kingaku8", yen, 8, 99999999LL, true);
    items << currencyItem("cxEditRepo_Curr_KingakuNonZero", QStringLiteral("#,###;-#,###"), 10, 9999999999LL, false);
    {
        // Built by hand because a read-only amount needs no length, range or null text; those
        // fields stay at their defaults.
        TEditRepoItem ro;
        ro.Name = QStringLiteral("cxEditRepo_Curr_KingakuRO");
        ro.Kind = TEditItemKind::Currency;
        ro.Align = TEditAlign::Right;
        ro.AlignWhileEditing = true;
        ro.DisplayFormat = yen;
        ro.ReadOnly = true;
        items << ro;
    }
    // Four ratios that differ in decimals and lower limit: P1 and P2 have none, while P1_Plus and
    // P3 start at 0. Only P1_Plus also has a handler that corrects the text itself.
    items << ratioItem("cxEditRepo_Curr_WariaiP1", 1, QStringLiteral("0.0;-0.0"), false);
    TEditRepoItem plus = ratioItem("cxEditRepo_Curr_WariaiP1_Plus", 1, QStringLiteral("0.0;-0.0"), true);
    plus.OnValidate = &cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate;
    items << plus;
    items << ratioItem("cxEditRepo_Curr_WariaiP2", 2, QStringLiteral("0.00;-0.00"), false);
    items << ratioItem("cxEditRepo_Curr_WariaiP3", 3, QStringLiteral("0.000;-0.000"), true);

    items << textItem("cxEditRepo_Text_KCODE", TEditAlign::Center, 4);
    items << textItem("cxEditRepo_Text_HCODE", TEditAlign::Center, 4);
    items << textItem("cxEditRepo_Text_BCODE", TEditAlign::Center, 4);
    items << textItem("cxEditRepo_Text_SCODE", TEditAlign::Center, 2);
    items << textItem("cxEditRepo_Text_TCODE", TEditAlign::Center, 3, true);
    items << textItem("cxEditRepo_Text_Syohyo", TEditAlign::Right, 6);
    items << textItem("cxEditRepo_Text_Name", TEditAlign::Default, 28, false, TEditImeMode::Hiragana);
    items << textItem("cxEditRepo_Text_Tekiyo", TEditAlign::Default, 50, true, TEditImeMode::Hiragana);
    items << textItem("cxEditRepo_Text_Torihikisaki", TEditAlign::Default, 40, true, TEditImeMode::Hiragana);

    // One handler serves the three Hizuke masks because it splits the text at slashes and so copes
    // with one, two or three parts. The MMDD, Seireki and Wareki masks have no handler.
    const TEditValidateHandler dateHandler = &cxEditRepo_Text_Hizuke6PropertiesValidate;
    items << maskItem("cxEditRepo_Text_MMDD", TEditAlign::Default, QStringLiteral("!99/00;1;_"));
    items << maskItem("cxEditRepo_Text_Hizuke6", TEditAlign::Center, QStringLiteral("!99/99/00;1; "), false, dateHandler);
    items << maskItem("cxEditRepo_Text_Hizuke4", TEditAlign::Center, QStringLiteral("!99/00;1; "), false, dateHandler);
    items << maskItem("cxEditRepo_Text_Hizuke2", TEditAlign::Center, QStringLiteral("!00;1; "), true, dateHandler);
    items << maskItem("cxEditRepo_Text_Seireki", TEditAlign::Right, QStringLiteral("!0000;1; "));
    items << maskItem("cxEditRepo_Text_Wareki", TEditAlign::Right, QStringLiteral("!00;1; "));

    {
        TEditRepoItem combo;
        combo.Name = QStringLiteral("cxEditRepo_Combo_KamokuTaisyaku");
        combo.Kind = TEditItemKind::FixedList;
        combo.Align = TEditAlign::Center;
        combo.Items = {QStringLiteral("（未選択）"), QStringLiteral("借＋"), QStringLiteral("借－"), QStringLiteral("貸＋"),
                       QStringLiteral("貸－")};
        items << combo;
        TEditRepoItem gengo;
        gengo.Name = QStringLiteral("cxEditRepo_Combo_Gengo");
        gengo.Kind = TEditItemKind::FixedList;
        // A starting value from the built-in eras; SetGengoComboItems replaces it when another
        // table applies.
        gengo.Items = eraSigns(BuiltinGengoTable());
        items << gengo;
    }

    items << checkItem("cxEditRepo_Check", true, false);
    items << checkItem("cxEditRepo_Check_Gray", true, true);
    items << checkItem("cxEditRepo_Check_noImg", false, false);
    items << labelItem("cxEditRepo_Label_Center", TEditAlign::Center);
    items << labelItem("cxEditRepo_Label_Left", TEditAlign::Left);
    items << labelItem("cxEditRepo_Label_Right", TEditAlign::Right);

    // The pairs are value, then image index. This one is reversed compared with those after it:
    // value 0 shows image 1 and value 1 shows image 0.
    items << imageItem("cxEditRepo_Image_Kyouyu", "ImageList3216", {{0, 1}, {1, 0}});
    items << imageItem("cxEditRepo_Image_Lock", "ImageList3216", {{0, 0}, {1, 2}});
    items << imageItem("cxEditRepo_Image_CloudShare", "ImageList3216", {{0, 0}, {1, 3}});
    items << imageItem("cxEditRepo_Image_Memo", "ImageList1616", {{0, 0}, {1, 4}});
    items << imageItem("cxEditRepo_Image_MemoJimusyo", "ImageList1616", {{0, 0}, {1, 5}});
    items << imageItem("cxEditRepo_Image_Chosei", "ImageList1616", {{0, 0}, {1, 6}});
    items << imageItem("cxEditRepo_Image_Syouhyou", "ImageList1616", {{0, 0}, {1, 7}});
    items << imageItem("cxEditRepo_Image_Fusen", "ImageList1616", {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    // Both values map to image 0, so the picture does not tell them apart.
    items << imageItem("cxEditRepo_Image_Boolean_noDisplay", "ImageList1616", {{false, 0}, {true, 0}});
    // The next two items are mirror images: here -1, 0 and 1 show images 0, 1 and 2, while in
    // Hyouka2 -1 shows image 2 and 1 shows image 0.
    items << imageItem("cxEditRepo_Image_Hyouka", "ImageListHyouka", {{-1, 0}, {0, 1}, {1, 2}});
    items << imageItem("cxEditRepo_Image_Hyouka2", "ImageListHyouka", {{1, 0}, {0, 1}, {-1, 2}});

    // Assigned only once the list is complete, so an exception while building leaves the previous
    // items in place.
    m_items = items;
}

TEditRepoItem *TEditRepository::Find(const QString &name)
{
    // Looping over the non-const list detaches it from any copy that shares its data, so the
    // pointer refers to this repository's own item. It holds until the list is replaced or
    // detached again.
    for (TEditRepoItem &item : m_items) {
        if (item.Name == name)
            return &item;
    }
    return nullptr;
}

const TEditRepoItem *TEditRepository::Find(const QString &name) const
{
    for (const TEditRepoItem &item : m_items) {
        if (item.Name == name)
            return &item;
    }
    return nullptr;
}

TEditRepoItem &TEditRepository::Item(const QString &name)
{
    // For names the code relies on: a misspelt or removed item is reported with its name instead
    // of ending in a null pointer.
    if (TEditRepoItem *item = Find(name))
        return *item;
    throw std::out_of_range("no editor item " + name.toStdString());
}

// Operator colours, code lengths and era signs are gone after this until the run-time adjustments
// are applied again. Pointers to styles stay valid; pointers to editor items do not.
void ResetGridRepositories()
{
    cxStyleRepository1.Reset();
    cxEditRepository1.Reset();
}

// ------------------------------------------------------------------ handlers

void cxEditRepo_Curr_Kingaku11PropertiesValidate(const TEditRepoItem *, QVariant &DisplayValue, QString &ErrorText,
                                                  bool &Error)
{
    // A lone minus sign is the start of a negative amount, not a mistake.
    if (DisplayValue.toString() == QStringLiteral("-")) {
        // The text stays as typed and only the error is withdrawn. For any other text the editor's
        // own verdict stands.
        ErrorText.clear();
        Error = false;
    }
}

void cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate(const TEditRepoItem *, QVariant &DisplayValue,
                                                      QString &ErrorText, bool &Error)
{
    // Corrects the entry instead of rejecting it: "150" becomes "100", while "-5" and text that
    // does not parse become "0". An entry from 0 to 100, both ends included, returns early with
    // its text and the editor's error state untouched.
    const std::optional<Currency> value = Currency::parse(DisplayValue.toString().trimmed());
    if (value && *value > Currency::fromUnits(100)) {
        DisplayValue = QStringLiteral("100");
    } else if (!value || *value < Currency::fromUnits(0)) {
        DisplayValue = QStringLiteral("0");
    } else {
        return;
    }
    // Reached only after the text was replaced by a limit, which is valid, so the error raised for
    // the old text no longer applies.
    ErrorText.clear();
    Error = false;
}

void cxEditRepo_Text_Hizuke6PropertiesValidate(const TEditRepoItem *, QVariant &DisplayValue, QString &ErrorText,
                                                bool &Error)
{
    const QString text = DisplayValue.toString();
    if (text.isEmpty())
        return;
    // Each part gets its leading zero: " 1/ 2/ 3" becomes "01/02/03".
    QString result;
    // Putting "00" in front and keeping the last two characters pads each part: "1" becomes "001"
    // and then "01". A part that trims to nothing becomes "00".
    for (const QString &part : text.split(QLatin1Char('/')))
        result += (QStringLiteral("00") + TrimText(part)).right(2) + QLatin1Char('/');
    // The loop leaves a slash after the last part; cutting to the original length removes it, so
    // "01/02/03/" with 9 characters returns to 8. This relies on parts two characters wide, as the
    // masks lay them out.
    result.truncate(text.size());
    // Text that already has its zeros is not touched, and an error the editor found in it remains.
    if (result != text) {
        DisplayValue = result;
        ErrorText.clear();
        Error = false;
    }
}

// ------------------------------------------------------ run-time adjustments

void ApplySysDefToGridStyles(const TSystemDef &ASystemDef, TGridStyleRepository &ARepo)
{
    // With no font set, the styles keep the font they have, which may come from an earlier call,
    // since nothing is reset here. Calling SetFont does not disturb the colours, because it
    // changes only the font fields.
    if (ASystemDef.NowFont)
        ARepo.SetFont(StyleFontFromQFont(*ASystemDef.NowFont));
    // Only backgrounds follow the settings; TextColor and FontColor keep their values.
    ARepo.cxStyleTitle.Color = ASystemDef.ColHeaderColor;
    ARepo.cxStyleTitleTop.Color = ASystemDef.ColHeaderGradColor1;
    ARepo.cxStyleTitleEnd.Color = ASystemDef.ColHeaderGradColor2;
    ARepo.cxStyleTitleRow.Color = ASystemDef.RowHeaderColor;
    ARepo.cxStyleMeisai.Color = ASystemDef.ClientColor;
    ARepo.cxStyleMeisaiOdd.Color = ASystemDef.ClientColor1;
    ARepo.cxStyleMeisaiEven.Color = ASystemDef.ClientColor2;
    ARepo.cxStyleGokei.Color = ASystemDef.TotalColor;
    ARepo.cxStyleSelect.Color = ASystemDef.ActiveColor;
    // A fixed colour, not a setting: it puts the design value back in case the style was changed.
    ARepo.cxStyleInactive.Color = wincolor::GradientInactiveCaption;
}

void SetEditRepoCodeLengths(const TACCINF &AAccInf, int AMervaDataFlg, TEditRepository &ARepo)
{
    // All five items are looked up before any is changed, so a missing one throws while the
    // lengths are still as they were. The references stay good because nothing below replaces the
    // list.
    TEditRepoItem &scode = ARepo.Item(QStringLiteral("cxEditRepo_Text_SCODE"));
    TEditRepoItem &bcode = ARepo.Item(QStringLiteral("cxEditRepo_Text_BCODE"));
    TEditRepoItem &kcode = ARepo.Item(QStringLiteral("cxEditRepo_Text_KCODE"));
    TEditRepoItem &hcode = ARepo.Item(QStringLiteral("cxEditRepo_Text_HCODE"));
    TEditRepoItem &syohyo = ARepo.Item(QStringLiteral("cxEditRepo_Text_Syohyo"));
    // The standard lengths are set first on every call, so those of a previously opened data set
    // do not linger. SCODE keeps 2 in every case.
    scode.MaxLength = 2;
    bcode.MaxLength = 4;
    kcode.MaxLength = 4;
    hcode.MaxLength = 4;
    syohyo.MaxLength = 6;
    // With mark 1 or 2 the data set decides: vqkcLen3 as KCodeLenMode makes KCODE 3 long. Syohyo
    // follows only when KobetuGenka_Use is 1, where vqkbLen4 gives 4; otherwise it stays at 6.
    if (AMervaDataFlg == 1 || AMervaDataFlg == 2) {
        kcode.MaxLength = codeLengthDigits(AAccInf.KCodeLenMode);
        hcode.MaxLength = codeLengthDigits(AAccInf.HCodeLenMode);
        bcode.MaxLength = codeLengthDigits(AAccInf.BCodeLenMode);
        if (AAccInf.KobetuGenka_Use == 1)
            syohyo.MaxLength = kobetuGenkaDigits(AAccInf.KobetuGenkaLenMode);
    }
}

void SetGengoComboItems(const TGengoArray &ATable, TEditRepository &ARepo)
{
    // Replaces the whole list in the order of the table, and throws if the item is missing.
    ARepo.Item(QStringLiteral("cxEditRepo_Combo_Gengo")).Items = eraSigns(ATable);
}
