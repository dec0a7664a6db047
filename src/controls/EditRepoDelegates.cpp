/*
 * Formats, paints, edits and checks grid cells according to a TEditRepoItem. TEditRepoDelegate
 * only passes Qt's calls on to the free functions, which can also be used without it. An edit runs
 * from CreateEditItemEditor through SetEditItemEditorData to EditItemEditorValue, which has
 * EditItemValidate check the text before the delegate writes to the model. Check boxes never get
 * an editor and are switched directly by EditItemCheckBoxEvent. A null item means plain text.
 */
#include "controls/EditRepoDelegates.h"

#include "controls/EditMask.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdlib>

namespace {

// The item's own alignment comes first, then the right edge for amounts, then the caller's
// fallback, which is returned whole with its own vertical part.
Qt::Alignment alignOf(const TEditRepoItem &item, Qt::Alignment fallback)
{
    Qt::Alignment v = Qt::AlignVCenter;
    switch (item.Align) {
    case TEditAlign::Left: return v | Qt::AlignLeft;
    case TEditAlign::Center: return v | Qt::AlignHCenter;
    case TEditAlign::Right: return v | Qt::AlignRight;
    case TEditAlign::Default: break;
    }
    if (item.Kind == TEditItemKind::Currency)
        return v | Qt::AlignRight;
    return fallback;
}

// nullopt means there is no amount to work with. Anything that is not already a Currency is read
// through its text with the grouping commas taken out, so "1,234" is parsed as "1234".
std::optional<Currency> currencyOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>();
    QString s = v.toString().trimmed();
    s.remove(QLatin1Char(','));
    return Currency::parse(s);
}

// Whole-number grouping of a digit string: "1234567" -> "1,234,567".
QString grouped(const QString &digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes in wherever the digits left are a multiple of three: with seven digits
        // before i = 1 (6 left) and i = 4 (3 left). The test for i > 0 keeps "123" from starting
        // with one. A sign would be counted as a digit, so callers add it afterwards.
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

// A new QPixmap has undefined contents, so it must be filled before anything is drawn on it.
QPixmap blank(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    return p;
}

// The pictures are our own drawings; only their order is fixed.
QList<QPixmap> makeList3216()
{
    // The position in this list is the image index used by the cells, so a new picture belongs at
    // the end.
    QList<QPixmap> list;
    {   // 0: a single person (data used on its own)
        QPixmap p = blank(32, 16);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setBrush(QColor(0x60, 0x80, 0xA0));
        g.setPen(Qt::NoPen);
        g.drawEllipse(QRectF(13, 1, 6, 6));
        g.drawRoundedRect(QRectF(10, 8, 12, 7), 3, 3);
        list << p;
    }
    {   // 1: two people (shared data)
        QPixmap p = blank(32, 16);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0x20, 0x70, 0xC0));
        g.drawEllipse(QRectF(7, 1, 6, 6));
        g.drawRoundedRect(QRectF(4, 8, 12, 7), 3, 3);
        g.setBrush(QColor(0x20, 0xA0, 0x60));
        g.drawEllipse(QRectF(19, 1, 6, 6));
        g.drawRoundedRect(QRectF(16, 8, 12, 7), 3, 3);
        list << p;
    }
    {   // 2: a padlock (locked)
        QPixmap p = blank(32, 16);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(0x80, 0x60, 0x00), 2));
        g.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree; this is the upper half of the oval. It
        // ends at y = 6, just where the body drawn next begins.
        g.drawArc(QRectF(12, 1, 8, 10), 0, 180 * 16);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0xE0, 0xA0, 0x00));
        g.drawRoundedRect(QRectF(10, 6, 12, 9), 2, 2);
        list << p;
    }
    {   // 3: a cloud (cloud-shared)
        QPixmap p = blank(32, 16);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0x40, 0x90, 0xE0));
        g.drawEllipse(QRectF(8, 5, 9, 9));
        g.drawEllipse(QRectF(13, 2, 10, 10));
        g.drawEllipse(QRectF(18, 6, 8, 8));
        // Fills the gaps between the circles and gives the cloud a flat base at y = 14, the lower
        // edge of the two outer circles.
        g.drawRect(QRectF(12, 9, 10, 5));
        list << p;
    }
    return list;
}

QPixmap note(const QColor &c)
{
    QPixmap p = blank(16, 16);
    QPainter g(&p);
    g.setPen(c.darker(140));
    g.setBrush(c);
    QPainterPath path;
    // The outline leaves out the lower right corner, from (14, 10) to (10, 14), like a folded
    // note.
    path.moveTo(2, 2);
    path.lineTo(14, 2);
    path.lineTo(14, 10);
    path.lineTo(10, 14);
    path.lineTo(2, 14);
    path.closeSubpath();
    g.drawPath(path);
    return p;
}

QPixmap letter(const QString &text, const QColor &back)
{
    QPixmap p = blank(16, 16);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(back.darker(150));
    g.setBrush(back);
    g.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    QFont f = g.font();
    // Set in pixels, not points, so the letter fits the 16-pixel picture at any screen resolution.
    f.setPixelSize(11);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    return p;
}

QList<QPixmap> makeList1616()
{
    // 0..3 sticky-note colours, then memo, office memo, adjustment, voucher.
    return {note(QColor(0xFF, 0xE8, 0x40)), note(QColor(0x70, 0xB0, 0xFF)), note(QColor(0x70, 0xD0, 0x70)),
            note(QColor(0xFF, 0x90, 0xB0)), letter(QStringLiteral("M"), QColor(0x40, 0x80, 0xC0)),
            letter(QStringLiteral("J"), QColor(0x80, 0x50, 0xB0)), letter(QStringLiteral("A"), QColor(0xD0, 0x70, 0x20)),
            letter(QStringLiteral("V"), QColor(0x30, 0x90, 0x60))};
}

QList<QPixmap> makeListHyouka()
{
    // Evaluation marks: worse, even, better.
    QList<QPixmap> list;
    // The order of the marks is their image index: 0 down, 1 flat, 2 up.
    const struct {
        QColor colour;
        int arrow; // -1 down, 0 flat, 1 up
    } marks[] = {{QColor(0xD0, 0x30, 0x30), -1}, {QColor(0x80, 0x80, 0x80), 0}, {QColor(0x20, 0x90, 0x40), 1}};
    for (const auto &m : marks) {
        QPixmap p = blank(96, 16);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(m.colour);
        QPolygonF arrow;
        if (m.arrow > 0)
            arrow << QPointF(48, 1) << QPointF(56, 9) << QPointF(51, 9) << QPointF(51, 15) << QPointF(45, 15)
                  << QPointF(45, 9) << QPointF(40, 9);
        else if (m.arrow < 0)
            arrow << QPointF(48, 15) << QPointF(56, 7) << QPointF(51, 7) << QPointF(51, 1) << QPointF(45, 1)
                  << QPointF(45, 7) << QPointF(40, 7);
        else
            arrow << QPointF(58, 8) << QPointF(50, 2) << QPointF(50, 6) << QPointF(38, 6) << QPointF(38, 10)
                  << QPointF(50, 10) << QPointF(50, 14);
        g.drawPolygon(arrow);
        list << p;
    }
    return list;
}

// Strings are compared by hand because QVariant::toBool takes nearly any non-empty string as true,
// "no" included. Here only "TRUE" in any case and "1" count as checked.
bool checked(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || v.toString() == QLatin1String("1");
    return v.toBool();
}

} // namespace

const TEditRepoItem *FindEditRepoItem(const QString &AName)
{
    return AName.isEmpty() ? nullptr : cxEditRepository1.Find(AName);
}

// A null item counts as editable here, although TEditRepoDelegate opens no editor for one. Check
// boxes are refused because they are switched in place, without an editor.
bool EditItemIsEditable(const TEditRepoItem *AItem)
{
    if (!AItem)
        return true;
    if (AItem->ReadOnly)
        return false;
    return AItem->Kind != TEditItemKind::Label && AItem->Kind != TEditItemKind::ImageCombo
           && AItem->Kind != TEditItemKind::CheckBox;
}

// Writes an amount by the part of the format before the first ';'. With "#,##0.0" and 1234.56: one
// decimal, scale 1000, raw 12345600, mag 12346, unit 10, hence "1,234.6". The amount's raw value
// counts ten-thousandths, so a format must not ask for more than four decimals.
QString FormatCurrencyDisplay(const QString &AFormat, Currency AValue)
{
    const QString positive = AFormat.section(QLatin1Char(';'), 0, 0);
    const int dot = int(positive.indexOf(QLatin1Char('.')));
    const int decimals = dot < 0 ? 0 : int(positive.size()) - dot - 1;
    const bool grouping = positive.contains(QLatin1Char(','));
    const QString intPart = dot < 0 ? positive : positive.left(dot);
    // Decides whether an amount that rounds to zero is shown: "#,##0" gives "0", "#,###" gives an
    // empty text.
    const bool zeroShown = intPart.endsWith(QLatin1Char('0')) || decimals > 0;

    // Rounded half away from zero to the shown decimals, on the exact value.
    qint64 scale = 1;
    for (int i = decimals; i < 4; ++i)
        scale *= 10;
    const qint64 raw = AValue.raw();
    // Rounding works on the magnitude, so both signs behave alike: -0.5 without decimals has raw
    // -5000, (5000 + 5000) / 10000 is 1, and the text is "-1".
    const qint64 mag = (std::llabs(raw) + scale / 2) / scale; // units of 10^-decimals
    if (mag == 0 && !zeroShown)
        return QString();
    qint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    QString whole = QString::number(mag / unit);
    if (grouping)
        whole = grouped(whole);
    QString text = whole;
    // The remainder is padded with zeros to the full width: 1.05 in "0.00" leaves 5, which must
    // read "05".
    if (decimals > 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(mag % unit, decimals, 10, QLatin1Char('0'));
    // The sign depends on the rounded amount too, so -0.4 without decimals reads "0" and not "-0".
    return (raw < 0 && mag != 0) ? QLatin1Char('-') + text : text;
}

QString EditItemDisplayText(const TEditRepoItem *AItem, const QVariant &AValue)
{
    // Without an item only a Currency is formatted; everything else shows its plain text.
    if (!AItem) {
        if (AValue.metaType() == QMetaType::fromType<Currency>())
            return FormatCurrencyDisplay(QStringLiteral("#,##0"), AValue.value<Currency>());
        return AValue.toString();
    }
    switch (AItem->Kind) {
    case TEditItemKind::Currency: {
        const auto c = currencyOf(AValue);
        if (!c)
            return AItem->Nullable ? QString() : AItem->NullText;
        return FormatCurrencyDisplay(AItem->DisplayFormat.isEmpty() ? QStringLiteral("#,##0") : AItem->DisplayFormat, *c);
    }
    case TEditItemKind::FixedList: {
        bool ok = false;
        const int i = AValue.toInt(&ok);
        // Only a non-string value is taken as an index into Items. The string "1" is shown as it
        // stands, and so is a number outside the list.
        if (ok && AValue.metaType().id() != QMetaType::QString && i >= 0 && i < AItem->Items.size())
            return AItem->Items[i];
        return AValue.toString();
    }
    // These kinds are drawn as pictures by PaintEditItemValue and have no text.
    case TEditItemKind::CheckBox:
    case TEditItemKind::ImageCombo: return QString();
    case TEditItemKind::Text:
    case TEditItemKind::Mask:
    case TEditItemKind::Label: break;
    }
    return AValue.toString();
}

// The first matching entry wins; -1 means no picture. As soon as either side is a bool both are
// compared as bools, otherwise as whole numbers. An unset value matches nothing, though it would
// convert to false or 0.
int EditItemImageIndex(const TEditRepoItem &AItem, const QVariant &AValue)
{
    for (const TImageComboEntry &e : AItem.Images) {
        if (e.Value.metaType().id() == QMetaType::Bool || AValue.metaType().id() == QMetaType::Bool) {
            if (e.Value.toBool() == AValue.toBool() && AValue.isValid())
                return e.ImageIndex;
        } else if (AValue.isValid() && e.Value.toLongLong() == AValue.toLongLong()) {
            return e.ImageIndex;
        }
    }
    return -1;
}

// Each list is drawn on first use and then kept, so no pixmap is made before the application
// object exists unless a caller asks for one that early. An unknown name gives the shared empty
// list and is not stored. Adding another list can move the stored ones, so use the returned
// reference before asking for a different name.
const QList<QPixmap> &GridImageList(const QString &AName)
{
    static QHash<QString, QList<QPixmap>> lists;
    static const QList<QPixmap> none;
    if (!lists.contains(AName)) {
        if (AName == QLatin1String("ImageList3216"))
            lists.insert(AName, makeList3216());
        else if (AName == QLatin1String("ImageList1616"))
            lists.insert(AName, makeList1616());
        else if (AName == QLatin1String("ImageListHyouka"))
            lists.insert(AName, makeListHyouka());
        else
            return none;
    }
    return lists[AName];
}

void PaintEditItemValue(QPainter *APainter, const QRect &ARect, const TEditRepoItem *AItem, const QVariant &AValue,
                        Qt::Alignment AAlignment, const QColor &ATextColor, const QFont &AFont)
{
    APainter->save();
    if (AItem && AItem->Kind == TEditItemKind::ImageCombo) {
        const int i = EditItemImageIndex(*AItem, AValue);
        const QList<QPixmap> &list = GridImageList(AItem->ImageList);
        // An index of -1 or beyond the list leaves the cell without a picture.
        if (i >= 0 && i < list.size()) {
            const QPixmap &p = list[i];
            // Centred in the cell: a picture 32 wide in a cell 100 wide starts 34 pixels from its
            // left edge.
            APainter->drawPixmap(ARect.left() + (ARect.width() - p.width()) / 2,
                                 ARect.top() + (ARect.height() - p.height()) / 2, p);
        }
    } else if (AItem && AItem->Kind == TEditItemKind::CheckBox) {
        QStyleOptionButton opt;
        const int size = 13;
        opt.rect = QRect(ARect.left() + (ARect.width() - size) / 2, ARect.top() + (ARect.height() - size) / 2, size, size);
        opt.state = (checked(AValue) ? QStyle::State_On : QStyle::State_Off)
                    | (AItem->ReadOnly ? QStyle::State_None : QStyle::State_Enabled);
        // An unchecked box is drawn only if the item has Glyph set; otherwise the cell stays empty
        // until it is checked.
        if (AItem->Glyph || checked(AValue))
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, APainter);
    } else {
        const Qt::Alignment align = AItem ? alignOf(*AItem, AAlignment) : AAlignment;
        // The same narrowed rectangle sets both the place of the text and the width at which it is
        // cut with an ellipsis.
        const QRect r = ARect.adjusted(2, 1, -2, -1);
        APainter->setPen(ATextColor);
        APainter->setFont(AFont);
        APainter->drawText(r, int(align),
                           QFontMetrics(AFont).elidedText(EditItemDisplayText(AItem, AValue), Qt::ElideRight, r.width()));
    }
    APainter->restore();
}

// Turns entered text into the value to store, or nullopt when it is refused. The built-in amount
// checks run first, then the item's OnValidate; text and error flag are read again after the
// handler, so it has the last word. The error text goes to the handler only, not to the caller.
std::optional<QVariant> EditItemValidate(const TEditRepoItem &AItem, const QString &ADisplayText)
{
    QVariant display = ADisplayText;
    QString errorText;
    bool error = false;
    if (AItem.Kind == TEditItemKind::Currency) {
        const auto c = currencyOf(display);
        // Empty input is no error for an amount; further down it becomes zero.
        if (!c && !ADisplayText.trimmed().isEmpty()) {
            error = true;
            errorText = QStringLiteral("invalid amount");
        } else if (c && ((AItem.MinValue && *c < *AItem.MinValue) || (AItem.MaxValue && *c > *AItem.MaxValue))) {
            error = true;
            errorText = QStringLiteral("out of range");
        }
    }
    if (AItem.OnValidate)
        AItem.OnValidate(&AItem, display, errorText, error);
    if (error)
        return std::nullopt;
    if (AItem.Kind == TEditItemKind::Currency) {
        const QString s = display.toString().trimmed();
        if (s.isEmpty() || s == QLatin1String("-"))
            return QVariant::fromValue(Currency()); // a lone sign keeps no amount
        // Parsed afresh, since the handler may have replaced the text that was checked above.
        const auto c = currencyOf(s);
        return c ? QVariant::fromValue(*c) : QVariant();
    }
    return display.toString();
}

// Returns null for the kinds that are not edited through a widget, so callers must check. The
// editor belongs to AParent.
QWidget *CreateEditItemEditor(const TEditRepoItem &AItem, QWidget *AParent)
{
    switch (AItem.Kind) {
    case TEditItemKind::Currency:
    case TEditItemKind::Text:
    case TEditItemKind::Mask: {
        auto *e = new QLineEdit(AParent);
        e->setFrame(false);
        e->setAlignment(alignOf(AItem, Qt::AlignLeft | Qt::AlignVCenter));
        // An amount may be one character longer than MaxLength: 9 allows 10. A MaxLength of 0 sets
        // no limit.
        if (AItem.MaxLength > 0)
            e->setMaxLength(AItem.Kind == TEditItemKind::Currency ? AItem.MaxLength + 1 : AItem.MaxLength);
        e->setReadOnly(AItem.ReadOnly);
        if (AItem.Kind == TEditItemKind::Mask)
            e->setInputMask(ConvertEditMask(AItem.EditMask).inputMask);
        if (AItem.ImeMode == TEditImeMode::Off)
            e->setAttribute(Qt::WA_InputMethodEnabled, false);
        return e;
    }
    case TEditItemKind::FixedList: {
        auto *c = new QComboBox(AParent);
        c->addItems(AItem.Items);
        c->setAttribute(Qt::WA_InputMethodEnabled, false);
        return c;
    }
    case TEditItemKind::CheckBox:
    case TEditItemKind::Label:
    case TEditItemKind::ImageCombo: break;
    }
    return nullptr;
}

// Fills an editor made by CreateEditItemEditor; a widget of another type is left alone.
void SetEditItemEditorData(const TEditRepoItem &AItem, QWidget *AEditor, const QVariant &AValue)
{
    if (auto *e = qobject_cast<QLineEdit *>(AEditor)) {
        if (AItem.Kind == TEditItemKind::Currency) {
            const auto c = currencyOf(AValue);
            // While editing an amount shows no grouping, a ratio its format.
            e->setText(!c ? QString()
                          : FormatCurrencyDisplay(AItem.DisplayFormatWhileEditing ? AItem.DisplayFormat
                                                                                  : QStringLiteral("0"),
                                                  *c));
        } else {
            e->setText(AValue.toString());
        }
        // With everything selected, the first key typed replaces the old value.
        e->selectAll();
    } else if (auto *c = qobject_cast<QComboBox *>(AEditor)) {
        bool ok = false;
        const int i = AValue.toInt(&ok);
        // Follows the rule of EditItemDisplayText: a number is an index, a string is looked up
        // among the entries. A string not found gives -1, an empty selection, which
        // EditItemEditorValue then reports as nothing to store.
        c->setCurrentIndex(ok && AValue.metaType().id() != QMetaType::QString ? i
                                                                              : int(AItem.Items.indexOf(AValue.toString())));
    }
}

// nullopt means that the model must keep its value, be it because the input was refused, nothing
// is selected or the widget is unknown.
std::optional<QVariant> EditItemEditorValue(const TEditRepoItem &AItem, QWidget *AEditor)
{
    if (auto *e = qobject_cast<QLineEdit *>(AEditor)) {
        // A masked text as shown, unfilled places as blanks: the date
        // handler pads each part to two digits within that length.
        if (AItem.Kind == TEditItemKind::Mask)
            return EditItemValidate(AItem, EditMaskStoredText(AItem.EditMask, e->displayText()));
        return EditItemValidate(AItem, e->text());
    }
    // A list stores the index of the entry, not its text, which is the form EditItemDisplayText
    // turns back into the entry.
    if (auto *c = qobject_cast<QComboBox *>(AEditor))
        return c->currentIndex() < 0 ? std::nullopt : std::optional<QVariant>(c->currentIndex());
    return std::nullopt;
}

// Switches a check box cell on release of the left button or on the space bar. A true result tells
// the view that the event is used up.
bool EditItemCheckBoxEvent(const TEditRepoItem &AItem, QEvent *AEvent, QAbstractItemModel *AModel,
                           const QModelIndex &AIndex)
{
    // The type is tested before each cast, because the cast is valid only for an event of that
    // type.
    const bool click = AEvent->type() == QEvent::MouseButtonRelease
                       && static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton;
    const bool space = AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_Space;
    if (!click && !space)
        return AEvent->type() == QEvent::MouseButtonDblClick; // no editor opens
    // The event still counts as handled, but the value stays.
    if (AItem.ReadOnly)
        return true;
    // The result is the model's own answer, so a model that refuses the change leaves the event
    // unhandled.
    return AModel->setData(AIndex, !checked(AIndex.data(Qt::EditRole)), Qt::EditRole);
}

// ---------------------------------------------------------------- delegate

TEditRepoDelegate::TEditRepoDelegate(const TEditRepoItem *AItem, QObject *AParent)
    : QStyledItemDelegate(AParent), m_item(AItem)
{
}

void TEditRepoDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const
{
    QStyleOptionViewItem opt(AOption);
    initStyleOption(&opt, AIndex);
    // With the text removed the style draws only the cell's background, selection and focus;
    // otherwise the text would appear a second time under the one painted below.
    opt.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, APainter, opt.widget);
    const bool selected = AOption.state & QStyle::State_Selected;
    const QColor text = AOption.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    PaintEditItemValue(APainter, AOption.rect, m_item, AIndex.data(Qt::EditRole), Qt::AlignLeft | Qt::AlignVCenter, text,
                       AOption.font);
}

// The view's locale is ignored on purpose of the item's format, which alone decides grouping and
// decimals. Qt also calls this when it measures a cell, so the size hint fits the formatted text.
QString TEditRepoDelegate::displayText(const QVariant &AValue, const QLocale &) const
{
    return EditItemDisplayText(m_item, AValue);
}

// The null test comes first because EditItemIsEditable answers true for a null item, and the call
// below needs a real one.
QWidget *TEditRepoDelegate::createEditor(QWidget *AParent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    if (!m_item || !EditItemIsEditable(m_item))
        return nullptr;
    return CreateEditItemEditor(*m_item, AParent);
}

void TEditRepoDelegate::setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const
{
    if (m_item)
        SetEditItemEditorData(*m_item, AEditor, AIndex.data(Qt::EditRole));
}

// A refused input writes nothing, so the cell falls back to its old value without a message from
// here.
void TEditRepoDelegate::setModelData(QWidget *AEditor, QAbstractItemModel *AModel, const QModelIndex &AIndex) const
{
    if (!m_item)
        return;
    if (const auto v = EditItemEditorValue(*m_item, AEditor))
        AModel->setData(AIndex, *v, Qt::EditRole);
}

// Check box cells never reach the base class, whose own check handling works on Qt::CheckStateRole
// and not on the edit value used here.
bool TEditRepoDelegate::editorEvent(QEvent *AEvent, QAbstractItemModel *AModel, const QStyleOptionViewItem &AOption,
                                    const QModelIndex &AIndex)
{
    if (m_item && m_item->Kind == TEditItemKind::CheckBox)
        return EditItemCheckBoxEvent(*m_item, AEvent, AModel, AIndex);
    return QStyledItemDelegate::editorEvent(AEvent, AModel, AOption, AIndex);
}
