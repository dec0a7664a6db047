/*
 * Builds a date and time entry from two combo boxes and six small line edits with labels, laid out
 * by the current style. The value lives in m_value: showValue writes it to the parts and to
 * m_split, and checkOrReport reads the parts back, stores the result and shows it again. The
 * getters go through checkOrReport, so reading a value can show a message, move the focus and
 * rewrite the text. Keys and focus of the parts arrive in eventFilter, while onFocusChanged
 * notices when the focus leaves the control as a whole. After a change to the era list or the
 * layout the value has to be shown again.
 */
#include "controls/TavrelExDateEdit.h"

#include "foundation/GridStyles.h"
#include "foundation/MessageSink.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <qdrawutil.h>

#include <cmath>

namespace {

constexpr int EditCount = 6;

// Position of a part in m_edits, m_labels and LabelCaptions, which all share this order. The two
// combo parts and None have no line edit and give -1, which edit() and label() turn into a null
// pointer.
int editIndex(TExDatePart part)
{
    switch (part) {
    case TExDatePart::Year: return 0;
    case TExDatePart::Month: return 1;
    case TExDatePart::Day: return 2;
    case TExDatePart::Hour: return 3;
    case TExDatePart::Minute: return 4;
    case TExDatePart::Second: return 5;
    default: return -1;
    }
}

const char16_t *const LabelCaptions[EditCount] = {u"年", u"月", u"日", u"時", u"分", u"秒"};

void setPartColors(QWidget *w, const QColor &base, const QColor &text)
{
    QPalette pal = w->palette();
    // All three groups are set, so a part keeps the given colours when its window is inactive or
    // the part is disabled. Base and Text serve the line edits, Button and ButtonText the combos.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, base);
        pal.setColor(group, QPalette::Button, base);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::ButtonText, text);
    }
    w->setPalette(pal);
}

} // namespace

// ---------------------------------------------------------------- label

TTavrelExDateEditLabel::TTavrelExDateEditLabel(const QString &caption, QWidget *parent)
    : QWidget(parent), m_caption(caption), m_color(228, 228, 228)
{
}

void TTavrelExDateEditLabel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TTavrelExDateEditLabel::setLabelColor(const QColor &c)
{
    m_color = c;
    update();
}

void TTavrelExDateEditLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    // The panel is drawn without a fill, so it adds only the one-pixel frame over the background
    // painted before it.
    qDrawShadePanel(&p, rect(), palette(), false, 1);
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

// ---------------------------------------------------------------- edit

TTavrelExDateEdit::TTavrelExDateEdit(QWidget *parent)
    : QWidget(parent), m_value(ExDateEmptyValue()), m_focusedColor(Qt::white), m_disableFontColor(Qt::white),
      m_disableColor(WinColorToQColor(wincolor::GrayText)), m_labelColor(228, 228, 228),
      m_dialogCaption(QStringLiteral("日付時刻入力")), m_color(Qt::white)
{
    // The control takes no focus itself; layoutParts makes the first shown part its focus proxy.
    setFocusPolicy(Qt::NoFocus);
    // Parts in tab order: era, year, month, day, AM/PM, hour, minute, second.
    m_gengoCombo = new QComboBox(this);
    m_gengoCombo->setObjectName(QStringLiteral("GengoCombo"));
    for (int i = 0; i < EditCount; ++i) {
        // Qt's default tab order follows the order of creation, so the AM/PM combo has to be made
        // just before the hour edit.
        if (i == 3) {
            m_ampmCombo = new QComboBox(this);
            m_ampmCombo->setObjectName(QStringLiteral("AmpmCombo"));
            m_ampmCombo->addItems(AmpmListItems());
            m_ampmCombo->setCurrentIndex(-1);
        }
        m_edits[i] = new QLineEdit(this);
        m_edits[i]->setMaxLength(2);
        m_edits[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_labels[i] = new TTavrelExDateEditLabel(QString::fromUtf16(LabelCaptions[i]), this);
    }
    const QStringList names{"YearEdit", "MonthEdit", "DayEdit", "HourEdit", "MinuteEdit", "SecondEdit"};
    for (int i = 0; i < EditCount; ++i) {
        m_edits[i]->setObjectName(names[i]);
        m_edits[i]->installEventFilter(this);
        // textChanged also fires for text set by code, so OnChange is raised by showValue and
        // SetEditEmpty as well as by typing.
        connect(m_edits[i], &QLineEdit::textChanged, this, [this, i] { emit OnChange(m_edits[i]); });
    }
    for (QComboBox *c : {m_gengoCombo, m_ampmCombo}) {
        c->installEventFilter(this);
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { emit OnChange(c); });
        // activated comes only from a choice by the user, so OnClick stays silent when code
        // changes the index.
        connect(c, &QComboBox::activated, this, [this, c] { emit OnClick(c); });
    }
    connect(qApp, &QApplication::focusChanged, this, &TTavrelExDateEdit::onFocusChanged);
    // The era list is filled first, then the parts are placed, and SetEditEmpty comes last so that
    // the fields hidden by the style get their fixed values.
    selectGengoRange();
    layoutParts();
    SetEditEmpty();
}

// The parts are destroyed after this destructor and move the focus as they
// go; the slot must not run on a half-destroyed edit.
TTavrelExDateEdit::~TTavrelExDateEdit()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

QLineEdit *TTavrelExDateEdit::edit(TExDatePart part) const
{
    const int i = editIndex(part);
    return i >= 0 ? m_edits[i] : nullptr;
}

TTavrelExDateEditLabel *TTavrelExDateEdit::label(TExDatePart part) const
{
    const int i = editIndex(part);
    return i >= 0 ? m_labels[i] : nullptr;
}

QWidget *TTavrelExDateEdit::partWidget(TExDatePart part) const
{
    if (part == TExDatePart::Gengo)
        return m_gengoCombo;
    if (part == TExDatePart::Ampm)
        return m_ampmCombo;
    return edit(part);
}

QWidget *TTavrelExDateEdit::firstShownPart() const
{
    // A style that shows a year starts with the era combo or the year, and the others start with
    // AM/PM or the hour. The hour edit is the fallback, so the result is not null.
    const TExDateShown s = ExDateShownParts(m_style, m_editGengo, m_editAmpm);
    if (s.gengo)
        return m_gengoCombo;
    if (s.year)
        return m_edits[0];
    if (s.ampm)
        return m_ampmCombo;
    return m_edits[3];
}

QSize TTavrelExDateEdit::sizeHint() const
{
    return m_size;
}

// Collects the settings that the check and the display work by. They are gathered anew for each
// call, so a setting has to be changed only after text typed under the old one has been read.
TExDateSettings TTavrelExDateEdit::settings() const
{
    TExDateSettings s;
    s.style = m_style;
    s.gengo = m_gengo;
    s.editGengo = m_editGengo;
    s.editAmpm = m_editAmpm;
    s.yeardigit = m_yeardigit;
    s.canEmpty = m_canEmpty;
    s.minDate = m_minDate;
    s.maxDate = m_maxDate;
    s.offered = m_offered;
    return s;
}

TExDateTexts TTavrelExDateEdit::texts() const
{
    TExDateTexts t;
    // Without a selected era the text is passed as empty. AM/PM goes as an index instead, -1
    // meaning none.
    t.gengo = m_gengoCombo->currentIndex() >= 0 ? m_gengoCombo->currentText() : QString();
    t.ampmIndex = m_ampmCombo->currentIndex();
    t.year = m_edits[0]->text();
    t.month = m_edits[1]->text();
    t.day = m_edits[2]->text();
    t.hour = m_edits[3]->text();
    t.minute = m_edits[4]->text();
    t.second = m_edits[5]->text();
    return t;
}

// ---------------------------------------------------------------- eras

void TTavrelExDateEdit::SetGengoRec(const TGengoArray &table)
{
    // Handing over a table switches its use on. An empty table still leads to the built-in eras in
    // selectGengoRange.
    m_useWarekiTable = true;
    m_gengoRec = table;
    selectGengoRange();
}

void TTavrelExDateEdit::SetEraSetup(bool AEraInput, bool AEraDisplay, const TGengoArray &ATable,
                                    const QColor &ADisableColor, const QColor &ADisableFontColor)
{
    // setEditGengo has to come before setGengo, which falls back to rsSeireki while era input is
    // off. The table goes first so that the list is filled from the new eras.
    SetGengoRec(ATable);
    setEditGengo(AEraInput);
    setGengo(AEraDisplay ? rsWareki : rsSeireki);
    setDisableColor(ADisableColor);
    setDisableFontColor(ADisableFontColor);
}

void TTavrelExDateEdit::setUseWarekiTable(bool value)
{
    if (value == m_useWarekiTable)
        return;
    m_useWarekiTable = value;
    selectGengoRange();
}

void TTavrelExDateEdit::selectGengoRange()
{
    // Without an era table of its own the control offers the built-in eras.
    if (m_useWarekiTable && !m_gengoRec.isEmpty())
        m_offered = SelectGengoRange(m_gengoRec, m_minDate, m_maxDate);
    else
        m_offered = BuiltinGengoTable();
    fillGengoList();
}

void TTavrelExDateEdit::fillGengoList()
{
    // Filling an empty combo selects its first item, which would raise OnChange without the
    // blocker. The list is left with nothing selected, so a caller that holds a value has to show
    // it again.
    const QSignalBlocker block(m_gengoCombo);
    m_gengoCombo->clear();
    m_gengoCombo->addItems(GengoListItems(m_gengo, m_offered));
    m_gengoCombo->setCurrentIndex(-1);
}

// ---------------------------------------------------------------- layout

void TTavrelExDateEdit::layoutParts()
{
    // Places the parts of the current style from left to right and fixes the control to the
    // resulting size. Widths are measured from the font and the label captions, so a change of
    // either has to come back here. Parts the style does not show are hidden but keep their text,
    // which the check still reads.
    const QFontMetrics fm(font());
    m_singleHeight = 8 + fm.height();
    const int row = m_singleHeight;
    const TExDateShown s = ExDateShownParts(m_style, m_editGengo, m_editAmpm);
    const int comboW = fm.horizontalAdvance(QStringLiteral("0000")) + 26;
    const bool fourDigitYear = m_yeardigit == yddigit4 && m_gengo != rsWareki;
    const int yearW = fourDigitYear ? fm.horizontalAdvance(QStringLiteral("0000")) + 20
                                    : fm.horizontalAdvance(QStringLiteral("00")) + 16;
    const int fieldW = fm.horizontalAdvance(QStringLiteral("00")) + 16;
    // A lower limit cuts text that is already there: "2024" becomes "20" when the limit drops to
    // 2. Callers that change the year digits or the era display therefore call showValue
    // afterwards.
    m_edits[0]->setMaxLength(m_gengo == rsWareki || m_yeardigit == yddigit2 ? 2 : 4);

    int right = 0;
    // right keeps the furthest edge reached so far. It gives the end of the date half and later
    // the width of the whole control.
    auto place = [&](QWidget *w, int x, int y, int width) {
        w->setGeometry(x, y, width, row);
        w->show();
        right = std::max(right, x + width);
    };
    // A field followed by its label; answers where the next field starts.
    auto fieldWithLabel = [&](int i, int x, int y, int width) {
        place(m_edits[i], x, y, width);
        const int lw = fm.horizontalAdvance(m_labels[i]->caption()) + 14;
        int lx = x + width;
        if (i == 1 && m_style == desYearMonth)
            lx = x + width - 2;
        place(m_labels[i], lx, y, lw);
        // The next field starts 3 pixels inside the label, so neighbouring frames overlap.
        return lx + lw - 3;
    };
    for (int i = 0; i < EditCount; ++i) {
        m_edits[i]->hide();
        m_labels[i]->hide();
    }
    m_gengoCombo->hide();
    m_ampmCombo->hide();

    int height = row;
    int dateEnd = 0;
    if (s.year) {
        int x = 0;
        if (s.gengo) {
            place(m_gengoCombo, 0, 0, comboW);
            x = comboW - 2;
        }
        x = fieldWithLabel(0, x, 0, yearW);
        if (s.month)
            x = fieldWithLabel(1, x, 0, fieldW);
        if (s.day)
            x = fieldWithLabel(2, x, 0, fieldW);
        dateEnd = right;
    }
    if (s.hour) {
        int x = 0;
        int y = 0;
        if (s.year) {
            // A gap of 0 or more puts the time to the right of the date; a negative one puts it on
            // a second row. With a row of 24 and a gap of -4 the time starts at y 28 and the
            // height is 52.
            if (m_spaceWidth >= 0) {
                x = dateEnd + m_spaceWidth;
            } else {
                y = row - m_spaceWidth;
                height = 2 * row - m_spaceWidth;
            }
        }
        if (s.ampm) {
            place(m_ampmCombo, x, y, comboW);
            x += comboW - 2;
        }
        x = fieldWithLabel(3, x, y, fieldW);
        if (s.minute)
            x = fieldWithLabel(4, x, y, fieldW);
        if (s.second)
            fieldWithLabel(5, x, y, fieldW);
    }
    // Hidden fields that the value still needs.
    if (m_style == desYearMonth)
        m_edits[2]->setText(QStringLiteral("1"));
    if (m_style == desYear) {
        m_edits[1]->setText(QStringLiteral("1"));
        m_edits[2]->setText(QStringLiteral("1"));
    }
    m_size = QSize(right, height);
    setFixedSize(m_size);
    // The first part depends on the style and on the era and AM/PM switches, so the focus proxy is
    // renewed with each layout.
    setFocusProxy(firstShownPart());
    applyPartFocusPolicy(m_tabStop);
    applyColors();
}

void TTavrelExDateEdit::applyColors()
{
    const bool on = isEnabled();
    const QColor base = on ? m_color : m_disableColor;
    // Enabled parts take the text colour from the control's own palette, so only the disabled text
    // has a separate setting.
    const QColor text = on ? palette().color(QPalette::WindowText) : m_disableFontColor;
    setPartColors(m_gengoCombo, base, text);
    for (QLineEdit *e : m_edits)
        setPartColors(e, base, text);
    for (TTavrelExDateEditLabel *l : m_labels)
        l->setLabelColor(m_labelColor);
}

bool TTavrelExDateEdit::event(QEvent *event)
{
    // Each part carries the control's hint, so a hint area that follows the
    // focused widget shows it.
    if (event->type() == QEvent::ToolTipChange) {
        m_gengoCombo->setToolTip(toolTip());
        m_ampmCombo->setToolTip(toolTip());
        for (QLineEdit *e : m_edits)
            e->setToolTip(toolTip());
    }
    return QWidget::event(event);
}

void TTavrelExDateEdit::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        applyColors();
    else if (event->type() == QEvent::FontChange)
        layoutParts();
}

void TTavrelExDateEdit::applyPartFocusPolicy(bool tabStops)
{
    // StrongFocus lets Tab reach the parts, ClickFocus only the mouse. With m_tabStop off, Tab
    // passes the control by, but once the focus is inside the parts become tab stops until it
    // leaves.
    const Qt::FocusPolicy policy = tabStops ? Qt::StrongFocus : Qt::ClickFocus;
    m_gengoCombo->setFocusPolicy(policy);
    m_ampmCombo->setFocusPolicy(policy);
    for (QLineEdit *e : m_edits)
        e->setFocusPolicy(policy);
}

// ---------------------------------------------------------------- settings

void TTavrelExDateEdit::setMinDate(TDateTime value)
{
    if (value == m_minDate)
        return;
    m_minDate = value;
    const TDateTime keep = m_value;
    // The range may offer other eras, and refilling the list clears the selection. setDateTime
    // then shows the stored value again, held to the new bound; text typed but not yet checked
    // gives way to it.
    selectGengoRange();
    setDateTime(keep);
}

void TTavrelExDateEdit::setMaxDate(TDateTime value)
{
    if (value == m_maxDate)
        return;
    m_maxDate = value;
    const TDateTime keep = m_value;
    selectGengoRange();
    setDateTime(keep);
}

void TTavrelExDateEdit::setEditStyle(TTavrelExDateEditStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    // A new style starts empty: the old value is dropped, not converted. SetEditEmpty runs after
    // the layout and sets the fixed month and day of a style that hides them.
    layoutParts();
    SetEditEmpty();
}

void TTavrelExDateEdit::setEditGengo(bool value)
{
    if (value == m_editGengo)
        return;
    m_editGengo = value;
    // Era display needs the era combo, so switching the combo off also returns to rsSeireki. The
    // list is refilled because its items depend on m_gengo.
    if (!value && m_gengo != rsSeireki) {
        m_gengo = rsSeireki;
        fillGengoList();
    }
    layoutParts();
    showValue();
}

void TTavrelExDateEdit::setEditAmpm(bool value)
{
    if (value == m_editAmpm)
        return;
    m_editAmpm = value;
    layoutParts();
    showValue();
}

// Switches between era and western years without losing what was typed. Returns false, with the
// setting unchanged, when the typed text does not pass the check.
bool TTavrelExDateEdit::setGengo(TTavrelExRekiSet value)
{
    if (!m_editGengo)
        value = rsSeireki;
    if (value == m_gengo)
        return true;
    // Read what was typed under the old setting first (nothing typed: nothing to read).
    const TExDateTexts t = texts();
    const bool typed = !(t.year.trimmed().isEmpty() && t.month.trimmed().isEmpty() && t.day.trimmed().isEmpty()
                         && t.hour.trimmed().isEmpty() && t.minute.trimmed().isEmpty()
                         && t.second.trimmed().isEmpty());
    // The check has to run before m_gengo changes, because settings() passes m_gengo on: a 6 typed
    // as an era year would otherwise be read under the western setting. When all six edits are
    // blank the check is skipped.
    if (typed && !checkOrReport())
        return false;
    m_gengo = value;
    fillGengoList();
    layoutParts();
    showValue();
    return true;
}

void TTavrelExDateEdit::setYeardigit(TTavrelExYeardigitSet value)
{
    if (value == m_yeardigit)
        return;
    m_yeardigit = value;
    // The layout may cut the year text to the new limit, so the year is written again from
    // m_value.
    layoutParts();
    showValue();
}

void TTavrelExDateEdit::setSpaceWidth(int value)
{
    if (value == m_spaceWidth)
        return;
    m_spaceWidth = value;
    layoutParts();
}

void TTavrelExDateEdit::setLabelColor(const QColor &c)
{
    if (c == m_labelColor)
        return;
    m_labelColor = c;
    applyColors();
}

void TTavrelExDateEdit::setLabelCaption(TExDatePart part, const QString &caption)
{
    // Era and AM/PM have no label, so a caption for them is ignored. A new caption changes the
    // label's width and shifts the fields after it, which needs a new layout.
    if (TTavrelExDateEditLabel *l = label(part); l && l->caption() != caption) {
        l->setCaption(caption);
        layoutParts();
    }
}

void TTavrelExDateEdit::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    applyColors();
}

void TTavrelExDateEdit::setDisableColor(const QColor &c)
{
    if (c == m_disableColor)
        return;
    m_disableColor = c;
    applyColors();
}

void TTavrelExDateEdit::setDisableFontColor(const QColor &c)
{
    if (c == m_disableFontColor)
        return;
    m_disableFontColor = c;
    applyColors();
}

void TTavrelExDateEdit::setTabStop(bool value)
{
    if (value == m_tabStop)
        return;
    m_tabStop = value;
    // While the focus is inside, the parts stay tab stops even if value is false; onFocusChanged
    // applies the setting on leaving.
    applyPartFocusPolicy(value || m_focused);
}

// ---------------------------------------------------------------- value

void TTavrelExDateEdit::SetEditEmpty()
{
    // Clears the value, the split and the parts together, so that no half of an old value is left.
    // The combos are cleared silently, but the edits are not blocked and each one that held text
    // raises OnChange.
    m_split = TExDateShow();
    {
        const QSignalBlocker b1(m_gengoCombo);
        const QSignalBlocker b2(m_ampmCombo);
        m_gengoCombo->setCurrentIndex(-1);
        m_ampmCombo->setCurrentIndex(-1);
    }
    m_value = ExDateEmptyValue();
    for (QLineEdit *e : m_edits)
        e->clear();
    // The hidden day, and for a year the hidden month too, stay at 1 because texts() passes them
    // to the check with the rest.
    if (m_style == desYearMonth)
        m_edits[2]->setText(QStringLiteral("1"));
    if (m_style == desYear) {
        m_edits[1]->setText(QStringLiteral("1"));
        m_edits[2]->setText(QStringLiteral("1"));
    }
    m_isEmpty = true;
}

// Writes m_value to the parts and keeps the same split in m_split for the getters. The date and
// the time half are written only when ExDateShowValue asks for them, and a half left out keeps its
// old text. To replace a value, SetEditEmpty therefore has to run first.
void TTavrelExDateEdit::showValue()
{
    const TExDateShow v = ExDateShowValue(m_value, settings());
    if (v.showDate) {
        m_isEmpty = false;
        m_gengoCombo->setCurrentIndex(v.gengoIndex);
        m_edits[0]->setText(v.texts.year);
        m_edits[1]->setText(v.texts.month);
        m_edits[2]->setText(v.texts.day);
        m_split.showDate = true;
        m_split.gengoName = v.gengoName;
        m_split.gengoYear = v.gengoYear;
        m_split.year = v.year;
        m_split.month = v.month;
        m_split.day = v.day;
        m_split.texts.gengo = v.texts.gengo;
        m_split.texts.year = v.texts.year;
        m_split.texts.month = v.texts.month;
        m_split.texts.day = v.texts.day;
    }
    if (v.showTime) {
        m_isEmpty = false;
        // Without an AM/PM index the combo keeps its selection, while m_split below still takes
        // the -1.
        if (v.ampmIndex >= 0)
            m_ampmCombo->setCurrentIndex(v.ampmIndex);
        m_edits[3]->setText(v.texts.hour);
        m_edits[4]->setText(v.texts.minute);
        m_edits[5]->setText(v.texts.second);
        m_split.showTime = true;
        m_split.hour = v.hour;
        m_split.minute = v.minute;
        m_split.second = v.second;
        m_split.ampmIndex = v.ampmIndex;
        m_split.texts.hour = v.texts.hour;
        m_split.texts.minute = v.texts.minute;
        m_split.texts.second = v.texts.second;
    }
}

// Sets the value from code. Returns false, with value and parts unchanged, for a number that is
// not finite or a positive one whose date is invalid or past year 9999. A value that is 0 or less
// after clamping empties the control.
bool TTavrelExDateEdit::setDateTime(TDateTime value)
{
    m_errors.clear();
    const double raw = value.value();
    const bool finite = std::isfinite(raw);
    // toDate is called only for a finite number; the empty date stands in otherwise, and the test
    // below rejects the number itself.
    const QDate date = finite ? value.toDate() : QDate();
    if (!finite || (raw > 0 && (!date.isValid() || date.year() > 9999))) {
        m_errors = {derSetDateTimeError};
        inputError(TExDatePart::None, exdatemsg::setBad());
        return false;
    }
    const TExDateShown s = ExDateShownParts(m_style, m_editGengo, m_editAmpm);
    double v = raw;
    // The half the style does not show is cut off before clamping: 45000.75 becomes 45000 in a
    // date style and 0.75, which is 18:00, in a time style.
    if (s.year && !s.hour)
        v = std::trunc(raw);
    else if (!s.year && s.hour)
        v = std::abs(raw - std::trunc(raw));
    const TDateTime clamped = ExDateClamp(TDateTime(v), m_minDate, m_maxDate);
    if (clamped.value() > 0) {
        // SetEditEmpty also resets m_value, so the new value can be stored only after it.
        SetEditEmpty();
        m_value = clamped;
        showValue();
    } else {
        SetEditEmpty();
    }
    return true;
}

// Reads the parts, stores the value and shows it again in its regular form. Returns false after
// reporting an error, with m_value and the typed text left as they were. Input that counts as
// emptied clears everything and is still a success.
bool TTavrelExDateEdit::checkOrReport()
{
    m_errors.clear();
    // With era input off a leftover era must not reach the check, so the combo is cleared first,
    // without raising OnChange.
    if (!m_editGengo) {
        const QSignalBlocker block(m_gengoCombo);
        m_gengoCombo->setCurrentIndex(-1);
    }
    const TExDateCheck r = ExDateCheckInput(texts(), settings());
    m_isEmpty = r.isEmpty;
    if (!r.ok) {
        m_errors = r.errors;
        inputError(r.focus, r.message);
        return false;
    }
    if (r.emptied) {
        SetEditEmpty();
        return true;
    }
    m_value = r.value;
    // Showing the value again also refills m_split, which the split getters read right after this
    // call.
    showValue();
    return true;
}

bool TTavrelExDateEdit::CheckInput()
{
    return checkOrReport();
}

void TTavrelExDateEdit::inputError(TExDatePart part, const QString &message)
{
    if (m_displayError)
        ShowMessageBox(message, MsgType::Information, MsgButtons::Ok, m_dialogCaption);
    // The focus goes to the part in error, or to the first shown part when none is named, once
    // ShowMessageBox has returned. It moves even when messages are switched off, but not while the
    // control is disabled or hidden.
    QWidget *target = part == TExDatePart::None ? firstShownPart() : partWidget(part);
    if (target && isEnabled() && isVisible())
        target->setFocus(Qt::OtherFocusReason);
}

// No value means the input failed the check, while 0 means the control is empty; callers have to
// tell the two apart.
std::optional<TDateTime> TTavrelExDateEdit::DateTime()
{
    if (!checkOrReport())
        return std::nullopt;
    return m_value.value() > 0 ? m_value : TDateTime(0);
}

// The expression is evaluated after the check, so it sees the split of the text as it now stands.
// Each getter runs the whole check again, and a row of calls on bad input reports the error each
// time.
#define TV_SPLIT_GETTER(Type, Name, expr)                                                                              \
    std::optional<Type> TTavrelExDateEdit::Name()                                                                      \
    {                                                                                                                  \
        if (!checkOrReport())                                                                                          \
            return std::nullopt;                                                                                       \
        return expr;                                                                                                   \
    }
// Month, day and time strings are the texts as shown, while the year strings are built from the
// split numbers and are empty without a date. The index test in AmpmStr keeps -1 from reaching
// at().
TV_SPLIT_GETTER(int, GengoYear, m_split.gengoYear)
TV_SPLIT_GETTER(int, Year, m_split.year)
TV_SPLIT_GETTER(int, Month, m_split.month)
TV_SPLIT_GETTER(int, Day, m_split.day)
TV_SPLIT_GETTER(int, Hour, m_split.hour)
TV_SPLIT_GETTER(int, Minute, m_split.minute)
TV_SPLIT_GETTER(int, Second, m_split.second)
TV_SPLIT_GETTER(QString, GengoStr, m_split.gengoName)
TV_SPLIT_GETTER(QString, GengoYearStr, m_split.showDate ? QString::number(m_split.gengoYear) : QString())
TV_SPLIT_GETTER(QString, YearStr, m_split.showDate ? QString::number(m_split.year) : QString())
TV_SPLIT_GETTER(QString, MonthStr, m_split.texts.month)
TV_SPLIT_GETTER(QString, DayStr, m_split.texts.day)
TV_SPLIT_GETTER(QString, AmpmStr, m_split.ampmIndex >= 0 ? AmpmListItems().at(m_split.ampmIndex) : QString())
TV_SPLIT_GETTER(QString, HourStr, m_split.texts.hour)
TV_SPLIT_GETTER(QString, MinuteStr, m_split.texts.minute)
TV_SPLIT_GETTER(QString, SecondStr, m_split.texts.second)
#undef TV_SPLIT_GETTER

// ---------------------------------------------------------------- keys and focus

bool TTavrelExDateEdit::partKeyDown(QObject *part, QKeyEvent *event)
{
    emit OnKeyDown(part, event->key(), event->modifiers());
    auto *combo = qobject_cast<QComboBox *>(part);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (combo && combo->view()->isVisible())
            combo->hidePopup();
        if (m_enterNext) {
            const bool back = event->modifiers() & Qt::ShiftModifier;
            // The Tab is sent to the part itself and so passes through eventFilter again, raising
            // OnKeyDown a second time, now for Tab or Backtab. It carries no text, so partKeyPress
            // lets it through and the part moves the focus. Shift with Enter goes backwards.
            QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                          back ? Qt::ShiftModifier : Qt::NoModifier);
            QCoreApplication::sendEvent(part, &tab);
        }
        // Enter is used up even without m_enterNext, so it does not travel on to the dialog.
        return true;
    case Qt::Key_Down:
        // Down opens a closed list only with m_dropDownKey; otherwise the combo handles the key
        // and steps through its items.
        if (combo && m_dropDownKey && !combo->view()->isVisible()) {
            combo->showPopup();
            return true;
        }
        return false;
    case Qt::Key_Delete:
        if (combo) {
            const bool had = !combo->currentText().isEmpty();
            // The blocker silences the combo's own signal, and OnChange is raised by hand instead,
            // once and only if an era or AM/PM text was there.
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(-1);
            if (had)
                emit OnChange(combo);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TTavrelExDateEdit::partKeyPress(QObject *part, QKeyEvent *event)
{
    const QString text = event->text();
    // Arrows and function keys carry no text, so they pass without raising OnKeyPress.
    if (text.isEmpty())
        return false;
    emit OnKeyPress(part, text);
    const QChar ch = text.at(0);
    if (ch == u'\b' || ch == QChar(0x1B))
        return false;
    if (ch.unicode() < 0x20)
        return false; // control keys (Tab) go their usual way
    // Only the ASCII digits reach a line edit; full-width digits are dropped as well. A combo gets
    // no printable character at all, so typing does not search its list.
    if (qobject_cast<QLineEdit *>(part) && ch >= u'0' && ch <= u'9')
        return false;
    return true; // every other character is dropped
}

bool TTavrelExDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(event);
        // OnKeyDown comes before OnKeyPress, and a key used up by the first step does not raise
        // the second.
        if (partKeyDown(watched, ke))
            return true;
        if (partKeyPress(watched, ke))
            return true;
        break;
    }
    case QEvent::FocusIn: {
        auto *w = qobject_cast<QWidget *>(watched);
        // The first part to get the focus marks the whole control as entered and opens the parts
        // to Tab. Moves between parts find m_focused already set.
        if (!m_focused) {
            m_focused = true;
            if (!m_tabStop)
                applyPartFocusPolicy(true);
        }
        const QColor text = palette().color(QPalette::WindowText);
        setPartColors(w, m_focusedColor, text);
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // After the focus event the line edit would adjust the selection itself.
            QMetaObject::invokeMethod(
                e, [this, e] { m_autoSelect ? e->selectAll() : e->setCursorPosition(0); }, Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::FocusOut: {
        auto *w = qobject_cast<QWidget *>(watched);
        // The part leaving the focus gets the normal colours back, or the disabled ones if it lost
        // the focus by being disabled.
        setPartColors(w, isEnabled() ? m_color : m_disableColor,
                      isEnabled() ? palette().color(QPalette::WindowText) : m_disableFontColor);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Runs for each focus change in the application and goes on only when the focus was on a part and
// is now outside. Moves between the parts end at the first test.
void TTavrelExDateEdit::onFocusChanged(QWidget *old, QWidget *now)
{
    const bool wasInside = old && isAncestorOf(old);
    const bool isInside = now && isAncestorOf(now);
    if (!wasInside || isInside || !m_focused)
        return;
    // Only a move to another control of the same window leaves the control; the
    // window losing activation or closing does not.
    if (!now || now->window() != window())
        return;
    // A drop-down list of a part keeps the focus inside.
    if (now && (now == m_gengoCombo->view() || now == m_ampmCombo->view()))
        return;
    // The state is reset before the check because checkOrReport may put the focus back on a part
    // in error. The FocusIn that follows then finds m_focused false and enters the control anew,
    // tab stops included.
    m_focused = false;
    applyPartFocusPolicy(m_tabStop);
    if (m_exitCheck)
        checkOrReport();
}
