/*
 * Edits four report colours, held as Windows colour numbers, in two layers: the panel colours are
 * the working copy and the FLineColor and FNetColor fields are what the caller reads. A pick
 * changes a panel only, and OK copies the panels to the fields. Call setPrepare(true) after the
 * mode and the colours are set and before showing, since it paints the panels and loads the custom
 * colours. Closing stores those custom colours again.
 */
#include "printui/PrnColorSetBox.h"

#include "controls/xPlButton.h"
#include "database/DataModule.h"
#include "database/SysDefSettings.h"
#include "foundation/GlobalRecords.h"
#include "foundation/GridStyles.h"
#include "foundation/MessageSink.h"

#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString kCustomColorKey = QStringLiteral("Pallet_CustomColor");
// Tied to the letters A to P in CustomColorText and CustomColorsFromText, and to the slots of
// QColorDialog.
constexpr int kCustomColorCount = 16;

TPrnColorPicker g_picker;

// QColorDialog answers a cancel with an invalid colour; it becomes nullopt here, so callers see
// one form of cancel for both pickers.
std::optional<QColor> pick(QWidget *parent, const QColor &start)
{
    if (g_picker)
        return g_picker(parent, start);
    const QColor c = QColorDialog::getColor(start, parent);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

// A label that answers a click like a link.
class TLinkLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A plain function in place of a signal, so this local class needs no Q_OBJECT. It may be
    // empty.
    std::function<void()> onClick;

protected:
    // Fires on a left release inside the label; dragging out before letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QLabel::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
            onClick();
    }
};

} // namespace

// Writes sixteen lines whatever the list holds: missing or invalid entries become white, and
// entries past the sixteenth are ignored.
QString CustomColorText(const QList<QColor> &colors)
{
    QString text;
    for (int i = 0; i < kCustomColorCount; ++i) {
        const QColor c = colors.value(i, Qt::white);
        const qint32 win = QColorToWinColor(c.isValid() ? c : QColor(Qt::white));
        // The mask keeps the number within six digits, and only the digits are upper-cased, not
        // the word Color. Pure red in the first slot gives "ColorA=0000FF".
        text += QStringLiteral("Color%1=%2\r")
                    .arg(QChar(u'A' + i))
                    .arg(QStringLiteral("%1").arg(win & 0xFFFFFF, 6, 16, QChar(u'0')).toUpper());
    }
    return text;
}

// Returns sixteen entries even for an empty text, which callers that index the list rely on. When
// a letter occurs twice, the later line wins.
QList<QColor> CustomColorsFromText(const QString &text)
{
    QList<QColor> colors(kCustomColorCount, QColor(Qt::white));
    static const QRegularExpression line(QStringLiteral("^\\s*Color([A-Pa-p])\\s*=\\s*([0-9A-Fa-f]{1,6})\\s*$"));
    for (const QString &l : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch())
            continue;
        // "C" gives 2. The pattern lets only A to P through, so the index stays within 0 to 15,
        // and six hex digits always fit toUInt.
        const int index = m.captured(1).toUpper().at(0).unicode() - u'A';
        colors[index] = WinColorToQColor(qint32(m.captured(2).toUInt(nullptr, 16)));
    }
    return colors;
}

void SetPrnColorPicker(TPrnColorPicker picker)
{
    g_picker = std::move(picker);
}

TPrnColorSetBox::TPrnColorSetBox(TDM *ADM, QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog), m_dm(ADM)
{
    setObjectName(QStringLiteral("PrnColorSetBox"));
    setWindowTitle(QStringLiteral("帳票色の選択"));
    ManualFree = true;

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // The position in these arrays is the index used throughout: 0 LineColor1, 1 LineColor2, 2
    // NetColor1, 3 NetColor2. Changing the order here means changing the setters, InitDisplay and
    // btnOKClick too.
    const QString labels[4] = {QStringLiteral("枠線:"), QStringLiteral("縦横線:"), QStringLiteral("見出し行:"),
                               QStringLiteral("合計行:")};
    const char *panelNames[4] = {"pnlLineColor1", "pnlLineColor2", "pnlNetColor1", "pnlNetColor2"};
    const char *buttonNames[4] = {"btnLineColor1", "btnLineColor2", "btnNetColor1", "btnNetColor2"};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(labels[i], this);
        auto *panel = new QFrame(this);
        panel->setObjectName(QString::fromLatin1(panelNames[i]));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setFixedSize(105, 20);
        panel->setAutoFillBackground(true);
        FPanelColor[std::size_t(i)] = panel;
        auto *button = new TxPlButton(this);
        button->setObjectName(QString::fromLatin1(buttonNames[i]));
        button->CaptionA().setCaption(QStringLiteral("変更"));
        button->setFixedSize(60, 24);
        btnChange[std::size_t(i)] = button;
        label->setBuddy(button);
        grid->addWidget(label, i, 0, Qt::AlignRight);
        grid->addWidget(panel, i, 1);
        grid->addWidget(button, i, 2);
        connect(button, &TxPlButton::clicked, this, [this, i] { btnLineColor1Click(i); });
    }
    auto *link = new TLinkLabel(QStringLiteral("環境設定の色に戻す"), this);
    link->setCursor(Qt::PointingHandCursor);
    link->onClick = [this] { lblKankyoColorClick(); };
    lblKankyoColor = link;
    grid->addWidget(lblKankyoColor, 4, 1, 1, 2, Qt::AlignLeft);

    btnOK = new TxPlButton(this);
    btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    btnOK->setFixedSize(88, 28);
    btnCancel = new TxPlButton(this);
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    btnCancel->setFixedSize(88, 28);
    btnCancel->setModalResult(mrCancel);
    connect(btnOK, &TxPlButton::clicked, this, &TPrnColorSetBox::btnOKClick);
    connect(btnCancel, &TxPlButton::clicked, this, [this] { done(mrCancel); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 14, 16, 12);
    lay->addLayout(grid);
    lay->addStretch();
    lay->addLayout(buttons);
    setMinimumSize(333, 231);

    Child_OKButton = btnOK;
    // Starts from the environment colours, so a caller that sets none still gets sensible ones.
    // The panels show them once setPrepare(true) has run.
    FLineColor1 = SystemDef.LineColor1;
    FLineColor2 = SystemDef.LineColor2;
    FNetColor1 = SystemDef.NetColor1;
    FNetColor2 = SystemDef.NetColor2;
    for (int i = 0; i < 4; ++i)
        btnChange[std::size_t(i)]->setProperty("Tag", i);
    InitFlg = true;
}

TPrnColorSetBox::~TPrnColorSetBox() = default;

// Keeps the number beside the painted palette, so OK hands back that number and not one converted
// from a QColor.
void TPrnColorSetBox::setPanel(int AIndex, int AColor)
{
    m_panelColor[std::size_t(AIndex)] = AColor;
    QFrame *panel = FPanelColor[std::size_t(AIndex)];
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, WinColorToQColor(AColor));
    panel->setPalette(pal);
}

// Like the other three setters, it changes the accepted colour and the panel together, so the two
// layers agree before the user picks anything.
void TPrnColorSetBox::setLineColor1(int AValue)
{
    FLineColor1 = AValue;
    setPanel(0, AValue);
}

void TPrnColorSetBox::setLineColor2(int AValue)
{
    FLineColor2 = AValue;
    setPanel(1, AValue);
}

void TPrnColorSetBox::setNetColor1(int AValue)
{
    FNetColor1 = AValue;
    setPanel(2, AValue);
}

void TPrnColorSetBox::setNetColor2(int AValue)
{
    FNetColor2 = AValue;
    setPanel(3, AValue);
}

// With false only the flag changes: nothing is loaded, and onClose then stores nothing.
void TPrnColorSetBox::setPrepare(bool AValue)
{
    FPrepare = AValue;
    if (!FPrepare)
        return;
    InitDisplay();
    FirstTimeFlg = false;
}

void TPrnColorSetBox::InitDisplay()
{
    setPanel(0, FLineColor1);
    setPanel(1, FLineColor2);
    setPanel(2, FNetColor1);
    setPanel(3, FNetColor2);
    QFont f = lblKankyoColor->font();
    f.setUnderline(true);
    lblKankyoColor->setFont(f);
    // Blue again on each preparation, because a confirmed reset turns the link purple.
    lblKankyoColor->setStyleSheet(QStringLiteral("color: blue;"));
    // The way back is offered in mode 1 only, so setProcType has to come before setPrepare.
    lblKankyoColor->setVisible(FProcType == 1);
    // Nothing stored: sixteen white colours.
    const QString stored = m_dm ? ZenkaiKeyValue(*m_dm, SystemDef.OPCODE, kCustomColorKey) : QString();
    m_customColors = CustomColorsFromText(stored);
}

void TPrnColorSetBox::onFirstShow()
{
    btnOK->setFocus();
}

// Needs a prepared dialog: the read-back below assigns to sixteen entries of m_customColors, which
// InitDisplay creates.
void TPrnColorSetBox::btnLineColor1Click(int ATag)
{
    if (ATag < 0 || ATag > 3)
        return;
    // The picker's custom colours are process-wide: this operator's go in
    // before every showing and are taken back afterwards, whatever the answer.
    for (int i = 0; i < kCustomColorCount; ++i)
        QColorDialog::setCustomColor(i, m_customColors.value(i, Qt::white));
    // Starts from the colour the panel shows, which may be an earlier pick not yet accepted with
    // OK.
    const std::optional<QColor> chosen = pick(this, WinColorToQColor(m_panelColor[std::size_t(ATag)]));
    for (int i = 0; i < kCustomColorCount; ++i)
        m_customColors[i] = QColorDialog::customColor(i);
    // A cancelled pick leaves the panel as it was. A new colour reaches the fields only through
    // btnOKClick.
    if (chosen && chosen->isValid())
        setPanel(ATag, QColorToWinColor(*chosen));
}

// Anything but Yes changes nothing. After Yes the fields change along with the panels, before OK
// is pressed, so a caller should take the colours only on mrOk, as TPrintDlgBox does.
void TPrnColorSetBox::lblKankyoColorClick()
{
    if (ShowMessageBox(QStringLiteral("帳票の色を環境設定の色に戻します。\r\nよろしいですか？"), MsgType::Confirmation,
                       MsgButtons::YesNo)
        != mrYes)
        return;
    lblKankyoColor->setStyleSheet(QStringLiteral("color: purple;"));
    FLineColor1 = SystemDef.LineColor1;
    FLineColor2 = SystemDef.LineColor2;
    FNetColor1 = SystemDef.NetColor1;
    FNetColor2 = SystemDef.NetColor2;
    setPanel(0, FLineColor1);
    setPanel(1, FLineColor2);
    setPanel(2, FNetColor1);
    setPanel(3, FNetColor2);
}

void TPrnColorSetBox::btnOKClick()
{
    FLineColor1 = m_panelColor[0];
    FLineColor2 = m_panelColor[1];
    FNetColor1 = m_panelColor[2];
    FNetColor2 = m_panelColor[3];
    // Mode 0 changes SystemDef for the whole process. It is filled before fnPutSysdef, which is
    // handed only the data module; without one the change stays in memory.
    if (FProcType == 0) {
        SystemDef.LineColor1 = FLineColor1;
        SystemDef.LineColor2 = FLineColor2;
        SystemDef.NetColor1 = FNetColor1;
        SystemDef.NetColor2 = FNetColor2;
        if (m_dm)
            fnPutSysdef(*m_dm);
    }
    done(mrOk);
}

// The FPrepare test protects the stored colours: before preparation the list is empty, and
// CustomColorText would turn it into sixteen whites.
void TPrnColorSetBox::onClose()
{
    // Kept whatever closed the dialog.
    if (m_dm && FPrepare)
        KeyValueHozon(*m_dm, SystemDef.OPCODE, kCustomColorKey, CustomColorText(m_customColors));
}
