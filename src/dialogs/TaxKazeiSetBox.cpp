/*
 * Builds and runs the dialog in which the operator sets how consumption tax is computed, on four
 * tab pages of options, names, dates and amounts. The constructor creates the store, builds the
 * widgets and sets their limits; each real showing then loads the work record from the store and
 * copies it into the widgets. Choices on the pages run handlers that recompute enabled states,
 * captions and the allowed period. OK checks the input, copies the widgets back into the same work
 * record and asks the store to write it, unless the data set is read-only. The page order, the
 * radio meanings and the combo box indexes are shared by the display and read-back methods and
 * must change together.
 */
#include "dialogs/TaxKazeiSetBox.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/KikanPanel12.h"
#include "controls/TavrelExDateEdit.h"
#include "controls/WindowUtils.h"
#include "controls/xControls.h"
#include "controls/xDateEdit.h"
#include "controls/xEdit.h"
#include "controls/xPageControl.h"
#include "database/DataModule.h"
#include "database/SitenList.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/NumKeyFilter.h"
#include "foundation/Rounding.h"
#include "foundation/ScreenCursor.h"
#include "foundation/TextUtils.h"
#include "tax/TaxArithmetic.h"
#include "tax/TaxKazeiSetRules.h"
#include "tax/TaxKazeiSetStore.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

// Registration runs during static initialisation, before any dialog exists. RegisterTaxKazeiSetBox
// keeps its result in a function-local static, so an explicit call from elsewhere does not
// register the class a second time.
const bool g_taxKazeiSetRegistered = RegisterTaxKazeiSetBox();

// The light orange of the group headings (red 255, green 198, blue 140).
const QColor HeadingColor(255, 198, 140);

// The literals in this source are UTF-8, so they are decoded as such and do not depend on the
// system's code page.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The number shown for a fraction rate: rate × 100, "#0".
QString rateText(Currency fraction)
{
    // The record holds rates as fractions: 0.9 times 100 gives 90 and the text "90".
    // GetDispKazeiHousikiJyoho does the reverse when it reads the field.
    return QString::number(KingakuHasuuSyori(1, fraction * 100).truncUnits());
}

// Hints keep "\r\n" as written; a widget shows "\n".
QString hintText(const QString &hint)
{
    // The pair has to be replaced before the single carriage return; in the other order "\r\n"
    // would turn into two line feeds and every break would show an empty line.
    QString h = hint;
    h.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    h.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return h;
}

QString plainHint(const QString &what)
{
    // A hint has two parts divided by a bar. For a plain hint both parts are the same sentence, so
    // plainHint("X") gives "Xを設定します。|Xを設定します。".
    return what + q("を設定します。|") + what + q("を設定します。");
}

QDate dateOf(TDateTime d)
{
    return d.toDate();
}

// The text a masked field keeps: its literals, and a blank for every place
// not filled (Qt's text() would drop them and shift the places after them).
QString maskText(const QLineEdit *e)
{
    // displayText() shows the mask with "_" in the places not filled. A telephone field holding
    // 03, 1234 and 5678 shows "03___-1234-5678" and is kept as "03   -1234-5678", so each group
    // stays at its fixed position when the text is loaded again.
    QString t = e->displayText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

} // namespace

// The local static is initialised once, on the first call; later calls return that first result.
bool RegisterTaxKazeiSetBox()
{
    static const bool done = RegisterSyoriClass<TTaxKazeiSetBox>(TaxKazeiSetProcessName);
    return done;
}

// The short form takes the program-wide data module, account record and access kind. DM is
// dereferenced here, so it must be set before the dialog is created this way.
TTaxKazeiSetBox::TTaxKazeiSetBox(QWidget *AParent) : TTaxKazeiSetBox(*DM, AccInf, DataAccessKbn, AParent) {}

TTaxKazeiSetBox::TTaxKazeiSetBox(TDM &ADM, const TACCINF &AAccInf, int ADataAccessKbn, QWidget *AParent)
    : TBSDI(AParent, TBSDIBorder::Dialog), m_dm(ADM), m_accInf(AAccInf)
{
    (void)g_taxKazeiSetRegistered;
    setObjectName(QStringLiteral("TTaxKazeiSetBox"));
    setWindowTitle(q("課税方式設定"));
    // The order of the next steps matters: FormCreate sets limits, lists and states on widgets
    // that build() creates, and both count on the store and the account record being in place.
    m_store = std::make_unique<TTaxKazeiSetStore>(ADM, AAccInf, ADataAccessKbn);
    build();
    FormCreate();
}

// The child widgets are deleted later, by the QWidget base destructor, when the members of this
// class are already gone. Focus handling therefore has to stop here, while the object is still
// whole.
TTaxKazeiSetBox::~TTaxKazeiSetBox()
{
    StopFocusTracking();
}

// Gives the store's own work record, so the reference lives no longer than the dialog. After OK it
// holds what the widgets showed, even when a read-only data set kept it from being written.
const TTAXPAR &TTaxKazeiSetBox::KazeiSetRec() const
{
    return m_store->WorkRec();
}

bool TTaxKazeiSetBox::IsReadOnlyDataSet() const
{
    return m_store->isReadOnlyDataSet();
}

// ------------------------------------------------------------------ build

namespace {

// Each heading is also appended to the caller's list in creation order. buildPage4 relies on that
// order when it takes the last entry right after making a group.
QLabel *heading(QWidget *parent, const char *text, QList<QLabel *> &all)
{
    auto *l = new QLabel(QString(QChar(0x3000)) + q(text), parent);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, HeadingColor);
    l->setPalette(p);
    l->setContentsMargins(4, 2, 4, 2);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    all << l;
    return l;
}

// A group: its heading on top, the body below.
QWidget *group(QWidget *parent, const char *title, QList<QLabel *> &all, QLayout *body)
{
    // The body layout goes onto an inner widget, and Qt then reparents the widgets in that layout
    // to it. Fields may therefore be created with the page as parent, and disabling or hiding the
    // returned group reaches them all. The body must not yet belong to another widget.
    auto *g = new QFrame(parent);
    g->setFrameShape(QFrame::StyledPanel);
    auto *v = new QVBoxLayout(g);
    v->setContentsMargins(0, 0, 0, 6);
    v->setSpacing(4);
    v->addWidget(heading(g, title, all));
    auto *inner = new QWidget(g);
    inner->setLayout(body);
    body->setContentsMargins(8, 2, 8, 2);
    v->addWidget(inner);
    v->addStretch(1);
    return g;
}

// Returns its argument with its own type, so that a widget can be created, named and stored in one
// expression.
template <class T>
T *named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

TxEdit *textEdit(QWidget *parent, const char *name, int maxLength, bool japanese = true)
{
    auto *e = named(new TxEdit(parent), name);
    e->setMaxLength(maxLength);
    e->setImeMode(japanese ? imHira : imDisable);
    e->setKillPaste(false);
    return e;
}

// Appending to the list is what makes a field an amount field: FormCreate installs the event
// filter on the listed edits, and eventFilter formats and restricts just those. An amount edit
// created in another way would get neither.
TxEdit *amountEdit(QWidget *parent, const char *name, QList<TxEdit *> &all)
{
    auto *e = named(new TxEdit(parent), name);
    e->setMaxLength(11);
    e->setImeMode(imDisable);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setMinimumWidth(96);
    e->setMaximumWidth(140);
    all << e;
    return e;
}

// The date may be left empty. Readers of these edits therefore take DateTime() with a zero
// TDateTime as the fallback instead of expecting a value.
TTavrelExDateEdit *eraDateEdit(QWidget *parent, const char *name)
{
    auto *e = named(new TTavrelExDateEdit(parent), name);
    e->setEditStyle(desYearMonthDay);
    e->setYeardigit(yddigit4);
    e->setEditGengo(true);
    e->setGengo(rsWareki);
    e->SetGengoRec(GengoTable);
    e->setCanEmpty(true);
    return e;
}

// A QButtonGroup is exclusive by default, so checking one radio unchecks its neighbour. Both
// buttons then emit toggled, and handlers connected to that signal run twice for one change; they
// must give the same result each time.
TxRadioButton *radio(QWidget *parent, const char *name, const char *text, QButtonGroup *g)
{
    auto *b = named(new TxRadioButton(q(text), parent), name);
    g->addButton(b);
    return b;
}

// The trailing stretch takes the spare width, which keeps the widgets at the left at their own
// size instead of spreading them over the row.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets, bool stretch = true)
{
    auto *h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : widgets)
        h->addWidget(w);
    if (stretch)
        h->addStretch(1);
    return h;
}

} // namespace

// The order of addTab fixes the page numbers 0 to 3. onShowing, applyReadOnly,
// DispKazeiHousikiJyoho and the page given by the input check all use these numbers, so a moved or
// inserted tab means changing each of them.
void TTaxKazeiSetBox::build()
{
    auto *v = new QVBoxLayout(this);
    xPageControl1 = named(new TxPageControl(this), "xPageControl1");
    xPageControl1->addTab(buildPage1(), q("計算方式設定"));
    xPageControl1->addTab(buildPage2(), q("納税者・税務署処理欄"));
    xPageControl1->addTab(buildPage3(), q("付記事項・参考事項"));
    xPageControl1->addTab(buildPage4(), q("金融機関・税理士"));
    for (int i = 0; i < xPageControl1->count(); ++i)
        m_pages << xPageControl1->widget(i);
    v->addWidget(xPageControl1, 1);

    auto *bottom = new QHBoxLayout;
    m_hintArea = named(new QPlainTextEdit(this), "HintArea");
    m_hintArea->setReadOnly(true);
    // The hint area and the F1 button take no focus, so clicking either leaves the focus, and with
    // it the current hint, on the field being edited.
    m_hintArea->setFocusPolicy(Qt::NoFocus);
    m_hintArea->setFixedHeight(56);
    bottom->addWidget(m_hintArea, 1);
    btnOK = named(new QPushButton(q("OK"), this), "btnOK");
    btnCancel = named(new QPushButton(q("キャンセル"), this), "btnCancel");
    F1 = named(new QPushButton(q("F1:ヘルプ"), this), "F1");
    F1->setFocusPolicy(Qt::NoFocus);
    for (QPushButton *b : {btnOK, btnCancel, F1}) {
        // An auto-default button would be pressed by Enter while another control has the focus,
        // which here could save or discard the settings in the middle of input.
        b->setAutoDefault(false);
        b->setMinimumWidth(96);
        bottom->addWidget(b, 0, Qt::AlignBottom);
    }
    v->addLayout(bottom);

    // Both buttons end in the overridden done(), where mrOk leads to the check and the save and
    // mrCancel goes straight to closing.
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(F1, &QPushButton::clicked, this, [this] {
        // A label of just "F1:" means that the key has no function at the moment, and the click is
        // then ignored.
        if (F1->text() != QStringLiteral("F1:"))
            ShowHtmlHelp();
    });
    // A change of tab need not move the focus, so the hint is refreshed here for whichever widget
    // holds it. The connection is made after the tabs are added, since the first addTab already
    // emits currentChanged.
    connect(xPageControl1, &QTabWidget::currentChanged, this, [this] {
        if (QWidget *w = QApplication::focusWidget())
            SetHint(w, m_hintArea);
    });
    // This signal reports every focus change in the application, not just in this dialog, so
    // onFocusChanged has to pick out the widgets it cares about.
    connect(qApp, &QApplication::focusChanged, this, &TTaxKazeiSetBox::onFocusChanged);
    resize(964, 652);
}

QWidget *TTaxKazeiSetBox::buildPage1()
{
    // The page is created without a parent; addTab in build() takes it over.
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    // --- basic settings: the period and branch part, then the method part
    auto *basic = new QVBoxLayout;
    auto *kikan = new QGridLayout;
    KikanPanel12 = named(new TxKikanPanel12(page), "KikanPanel12");
    KikanPanel12->setBackColor(QColor(0, 0, 128));
    KikanPanel12->setFontColor(Qt::white);
    KikanPanel12->setKbdMouse(false);
    txtKikanFrom = eraDateEdit(page, "txtKikanFrom");
    txtKikanTo = eraDateEdit(page, "txtKikanTo");
    txtKikanStart = named(new TxDateEdit(page), "txtKikanStart");
    txtKikanEnd = named(new TxDateEdit(page), "txtKikanEnd");
    txtKikanStart->setLimitChack(true);
    txtKikanEnd->setLimitChack(true);
    // The two plain date edits stay hidden and carry the same period as the era date edits. The
    // period that goes into the record is read from txtKikanFrom and txtKikanTo.
    txtKikanStart->hide();
    txtKikanEnd->hide();
    lblSiten = new QLabel(q("支店選択:"), page);
    cmbSiten = named(new TxComboBox(page), "cmbSiten");
    cmbSiten->setMaxVisibleItems(10);
    cmbSiten->setDropDownWidth(250);
    cmbSiten->setKeyLen(4);
    cmbSiten->setKeyTerm(QStringLiteral(":"));
    cmbSiten->setMinimumWidth(220);
    kikan->addWidget(new QLabel(q("集計選択:"), page), 0, 0);
    kikan->addWidget(KikanPanel12, 0, 1, 1, 5);
    kikan->addWidget(new QLabel(q("自:"), page), 1, 0, Qt::AlignRight);
    kikan->addWidget(txtKikanFrom, 1, 1);
    kikan->addWidget(new QLabel(q("至:"), page), 1, 2, Qt::AlignRight);
    kikan->addWidget(txtKikanTo, 1, 3);
    kikan->addWidget(lblSiten, 1, 4, Qt::AlignRight);
    kikan->addWidget(cmbSiten, 1, 5);
    kikan->setColumnStretch(6, 1);
    basic->addLayout(kikan);

    pnlHousiki = new QWidget(page);
    auto *h = new QGridLayout(pnlHousiki);
    h->setContentsMargins(0, 0, 0, 0);
    auto *kazeiGroup = new QButtonGroup(this);
    btnKani = radio(pnlHousiki, "btnKani", "簡易課税", kazeiGroup);
    btnGensoku = radio(pnlHousiki, "btnGensoku", "原則課税", kazeiGroup);
    btnGensoku->setChecked(true);
    h->addWidget(new QLabel(q("課税区分:"), pnlHousiki), 0, 0);
    h->addLayout(row({btnKani, btnGensoku}), 0, 1);
    lblMinasi = new QLabel(q("みなし仕入率:"), pnlHousiki);
    auto *minasi = new QHBoxLayout;
    static const char *const minasiNames[6] = {"txtMinasiRit1", "txtMinasiRit2", "txtMinasiRit3",
                                               "txtMinasiRit4", "txtMinasiRit5", "txtMinasiRit6"};
    for (int i = 0; i < 6; ++i) {
        txtMinasiRit[i] = textEdit(pnlHousiki, minasiNames[i], 2, false);
        txtMinasiRit[i]->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtMinasiRit[i]));
        txtMinasiRit[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        txtMinasiRit[i]->setFixedWidth(36);
        // The starting rates fall by ten from field to field: 90, 80, 70, 60, 50 and 40 for the
        // six kinds. The hints in SetControlHint name the same figures as the usual values.
        txtMinasiRit[i]->setText(QString::number(90 - 10 * i));
        lblMinasiPct[i] = new QLabel(q("％"), pnlHousiki);
        minasi->addWidget(txtMinasiRit[i]);
        minasi->addWidget(lblMinasiPct[i]);
    }
    minasi->addStretch(1);
    h->addWidget(lblMinasi, 1, 0);
    h->addLayout(minasi, 1, 1);
    lblKanben = new QLabel(q("控除対象仕入税額の計算:"), pnlHousiki);
    cboxKanben = named(new TxCheckBox(q("簡便法を使用する"), pnlHousiki), "cboxKanben");
    h->addWidget(lblKanben, 2, 0);
    h->addWidget(cboxKanben, 2, 1);
    auto *uriage = new QButtonGroup(this);
    btnUriageTsumiage = radio(pnlHousiki, "btnUriageTsumiage", "積上方式", uriage);
    btnUriageWarimodoshi = radio(pnlHousiki, "btnUriageWarimodoshi", "割戻方式", uriage);
    btnUriageWarimodoshi->setChecked(true);
    h->addWidget(new QLabel(q("売上計算方式:"), pnlHousiki), 3, 0);
    h->addLayout(row({btnUriageTsumiage, btnUriageWarimodoshi}), 3, 1);
    auto *siire = new QButtonGroup(this);
    lblSiireKeisan = new QLabel(q("仕入計算方式:"), pnlHousiki);
    grpSiireKeisan = new QWidget(pnlHousiki);
    btnSiireTsumiage = radio(grpSiireKeisan, "btnSiireTsumiage", "積上方式", siire);
    btnSiireWarimodoshi = radio(grpSiireKeisan, "btnSiireWarimodoshi", "割戻方式", siire);
    btnSiireWarimodoshi->setChecked(true);
    grpSiireKeisan->setLayout(row({btnSiireTsumiage, btnSiireWarimodoshi}));
    grpSiireKeisan->layout()->setContentsMargins(0, 0, 0, 0);
    h->addWidget(lblSiireKeisan, 4, 0);
    h->addWidget(grpSiireKeisan, 4, 1);
    h->setColumnStretch(1, 1);
    basic->addWidget(pnlHousiki);
    grid->addWidget(group(page, "基本設定", m_headings, basic), 0, 0, 2, 1);

    // --- interim payments and the adjustment grids
    grpChukan = new QWidget(page);
    auto *c = new QGridLayout;
    txtChukanNoufu = amountEdit(page, "txtChukanNoufu", m_kingakuEdits);
    txtChukanNoufuJyoto = amountEdit(page, "txtChukanNoufuJyoto", m_kingakuEdits);
    txtKazeiUriage = amountEdit(page, "txtKazeiUriage", m_kingakuEdits);
    lblKoujyoZeigakuChousei = new QLabel(q("付表２の控除税額の調整:"), page);
    cboxKoujyoZeigakuChousei = named(new TxCheckBox(q("旧税率分"), page), "cboxKoujyoZeigakuChousei");
    c->addWidget(new QLabel(q("中間納付額:"), page), 0, 0);
    c->addWidget(txtChukanNoufu, 0, 1);
    c->addWidget(new QLabel(q("中間納付譲渡割額:"), page), 1, 0);
    c->addWidget(txtChukanNoufuJyoto, 1, 1);
    c->addWidget(lblKoujyoZeigakuChousei, 2, 0);
    c->addWidget(cboxKoujyoZeigakuChousei, 2, 1);

    pnlKoujyoZeigakuChousei2_1 = named(new QWidget(page), "pnlKoujyoZeigakuChousei2_1");
    {
        auto *g = new QGridLayout(pnlKoujyoZeigakuChousei2_1);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(new QLabel(q("6.24%適用分(D)"), pnlKoujyoZeigakuChousei2_1), 0, 1, Qt::AlignCenter);
        g->addWidget(new QLabel(q("7.8%適用分(E)"), pnlKoujyoZeigakuChousei2_1), 0, 2, Qt::AlignCenter);
        const char *rows[3] = {"(23)", "(24)", "(25)"};
        // The tables hold addresses of the member pointers, so the loop both creates an edit and
        // stores it in its member. Rows are the form lines (23) to (25), and the D and E arrays
        // are the two rate columns.
        TxEdit **d[3] = {&txtKojoZeigaku1_D, &txtKojoZeigaku2_D, &txtKojoZeigaku3_D};
        TxEdit **e[3] = {&txtKojoZeigaku1_E, &txtKojoZeigaku2_E, &txtKojoZeigaku3_E};
        const char *dn[3] = {"txtKojoZeigaku1_D", "txtKojoZeigaku2_D", "txtKojoZeigaku3_D"};
        const char *en[3] = {"txtKojoZeigaku1_E", "txtKojoZeigaku2_E", "txtKojoZeigaku3_E"};
        for (int r = 0; r < 3; ++r) {
            g->addWidget(new QLabel(q(rows[r]), pnlKoujyoZeigakuChousei2_1), r + 1, 0);
            *d[r] = amountEdit(pnlKoujyoZeigakuChousei2_1, dn[r], m_kingakuEdits);
            *e[r] = amountEdit(pnlKoujyoZeigakuChousei2_1, en[r], m_kingakuEdits);
            g->addWidget(*d[r], r + 1, 1);
            g->addWidget(*e[r], r + 1, 2);
        }
    }
    pnlKoujyoZeigakuChousei2_2 = named(new QWidget(page), "pnlKoujyoZeigakuChousei2_2");
    {
        auto *g = new QGridLayout(pnlKoujyoZeigakuChousei2_2);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(new QLabel(q("3%適用分(A)"), pnlKoujyoZeigakuChousei2_2), 0, 1, Qt::AlignCenter);
        g->addWidget(new QLabel(q("4%適用分(B)"), pnlKoujyoZeigakuChousei2_2), 0, 2, Qt::AlignCenter);
        g->addWidget(new QLabel(q("6.3%適用分(C)"), pnlKoujyoZeigakuChousei2_2), 0, 3, Qt::AlignCenter);
        const char *rows[3] = {"(23)", "(24)", "(25)"};
        // The member names do not follow the grid positions. Line (23) holds txtKojoZeigaku1, 2
        // and 18c, line (24) holds 3, 4 and 19c, and line (25) holds 3_A, 3_B and 3_C, for the
        // columns 3%, 4% and 6.3%. Names and cells must keep the same order in both tables.
        TxEdit **cells[3][3] = {{&txtKojoZeigaku1, &txtKojoZeigaku2, &txtKojoZeigaku18c},
                                {&txtKojoZeigaku3, &txtKojoZeigaku4, &txtKojoZeigaku19c},
                                {&txtKojoZeigaku3_A, &txtKojoZeigaku3_B, &txtKojoZeigaku3_C}};
        const char *names[3][3] = {{"txtKojoZeigaku1", "txtKojoZeigaku2", "txtKojoZeigaku18c"},
                                   {"txtKojoZeigaku3", "txtKojoZeigaku4", "txtKojoZeigaku19c"},
                                   {"txtKojoZeigaku3_A", "txtKojoZeigaku3_B", "txtKojoZeigaku3_C"}};
        for (int r = 0; r < 3; ++r) {
            g->addWidget(new QLabel(q(rows[r]), pnlKoujyoZeigakuChousei2_2), r + 1, 0);
            for (int k = 0; k < 3; ++k) {
                *cells[r][k] = amountEdit(pnlKoujyoZeigakuChousei2_2, names[r][k], m_kingakuEdits);
                g->addWidget(*cells[r][k], r + 1, k + 1);
            }
        }
    }
    // The two adjustment panels have a grid row each. cboxKoujyoZeigakuChouseiClick shows one and
    // hides the other, and the row of the hidden panel takes no space.
    c->addWidget(pnlKoujyoZeigakuChousei2_1, 3, 0, 1, 2);
    c->addWidget(pnlKoujyoZeigakuChousei2_2, 4, 0, 1, 2);
    c->addWidget(new QLabel(q("基準期間の課税売上高:"), page), 5, 0);
    c->addWidget(txtKazeiUriage, 5, 1);
    c->setRowStretch(6, 1);
    grpChukan = group(page, "中間納付額等", m_headings, c);
    grid->addWidget(grpChukan, 0, 1);

    // --- return kind and the shortened period
    auto *s = new QGridLayout;
    auto *sinkoku = new QButtonGroup(this);
    btnSinkoku1 = radio(page, "btnSinkoku1", "確定", sinkoku);
    btnSinkoku2 = radio(page, "btnSinkoku2", "中間", sinkoku);
    btnSinkoku3 = radio(page, "btnSinkoku3", "修正", sinkoku);
    btnSinkoku1->setChecked(true);
    s->addLayout(row({btnSinkoku1, btnSinkoku2, btnSinkoku3}), 0, 0, 1, 2);
    auto *tokurei = new QButtonGroup(this);
    btnKikanTokurei2 = radio(page, "btnKikanTokurei2", "適用する", tokurei);
    btnKikanTokurei1 = radio(page, "btnKikanTokurei1", "適用しない", tokurei);
    btnKikanTokurei1->setChecked(true);
    s->addWidget(new QLabel(q("課税期間の短縮特例の適用:"), page), 1, 0);
    s->addLayout(row({btnKikanTokurei2, btnKikanTokurei1}), 1, 1);
    grpSinkoku = group(page, "申告区分", m_headings, s);
    grid->addWidget(grpSinkoku, 1, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setRowStretch(2, 1);

    // These connections come after the initial setChecked calls on purpose. The handler chain ends
    // in btnSanko3_1Click, which touches widgets of the third page, and buildPage3 has not run yet
    // at this point.
    for (TxRadioButton *b : {btnKani, btnGensoku, btnUriageTsumiage, btnUriageWarimodoshi, btnSiireTsumiage,
                             btnSiireWarimodoshi})
        connect(b, &QAbstractButton::toggled, this, [this] { btnGensokuClick(); });
    for (TxRadioButton *b : {btnKikanTokurei1, btnKikanTokurei2})
        connect(b, &QAbstractButton::clicked, this, [this] { SetKazeiUri95Caption(); });
    connect(KikanPanel12, &TxKikanPanelBase::OnMouseUp, this, [this] { KikanPanel12MouseUp(); });
    connect(cboxKoujyoZeigakuChousei, &QAbstractButton::toggled, this, [this] { cboxKoujyoZeigakuChouseiClick(); });
    return page;
}

QWidget *TTaxKazeiSetBox::buildPage2()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *g = new QGridLayout;
    txtTeisyutuHizuke = eraDateEdit(page, "txtTeisyutuHizuke");
    txtNouzeichi1 = textEdit(page, "txtNouzeichi1", 40);
    txtNouzeichi2 = textEdit(page, "txtNouzeichi2", 40);
    txtTel = named(new TxMaskEdit(page), "txtTel");
    txtTel->setEditMask(QStringLiteral("!99999-9999-9999;1;_"));
    txtYagou = textEdit(page, "txtYagou", 40);
    txtYagouKana = textEdit(page, "txtYagouKana", 30);
    txtYagouKana->setImeMode(imSKata);
    // These five fields only show what the record holds. The operator changes them in the basic
    // settings, as the hint of the address fields says, but their text is still copied back into
    // the record on OK.
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{txtNouzeichi1, txtNouzeichi2, txtTel, txtYagou, txtYagouKana})
        e->setReadOnly(true);
    cboxYagouPrint = named(new TxCheckBox(q("代表者氏名と同一でも印刷する"), page), "cboxYagouPrint");
    txtDaihyo = textEdit(page, "txtDaihyo", 16);
    txtDaihyo->setKanaSw(true);
    txtDaihyoKana = textEdit(page, "txtDaihyoKana", 16);
    txtDaihyoKana->setImeMode(imSKata);
    txtKeiriTanto = textEdit(page, "txtKeiriTanto", 16);
    txtZeimusyo = textEdit(page, "txtZeimusyo", 16);
    lblFurikaeKeizoku = new QLabel(q("振替継続の希望:"), page);
    cboxFurikaeKeizoku = named(new TxCheckBox(q("転居前の振替口座を継続希望される方"), page), "cboxFurikaeKeizoku");
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{txtNouzeichi1, txtNouzeichi2, txtYagou})
        e->setMinimumWidth(420);
    int r = 0;
    // The row counter is captured by reference and moves on after the field is placed, so label
    // and field share one row and the next call starts on the following one.
    const auto add = [&](const char *label, QLayout *l) {
        g->addWidget(new QLabel(q(label), page), r, 0);
        g->addLayout(l, r++, 1);
    };
    add("提出年月日:", row({txtTeisyutuHizuke}));
    add("納税地:", row({txtNouzeichi1}));
    add("", row({txtNouzeichi2}));
    add("電話番号:", row({txtTel}));
    add("名称または屋号:", row({txtYagou}));
    add("名称または屋号ｶﾅ:", row({txtYagouKana, cboxYagouPrint}));
    add("代表者氏名:", row({txtDaihyo}));
    add("代表者氏名ｶﾅ:", row({txtDaihyoKana}));
    add("経理担当者名:", row({txtKeiriTanto}));
    add("税務署名:", row({txtZeimusyo}));
    g->addWidget(lblFurikaeKeizoku, r, 0);
    g->addWidget(cboxFurikaeKeizoku, r++, 1);
    g->setColumnStretch(1, 1);
    v->addWidget(group(page, "納税者", m_headings, g));

    auto *z = new QGridLayout;
    txtSeiriNo = textEdit(page, "txtSeiriNo", 8, false);
    txtSinkokuHizuke = eraDateEdit(page, "txtSinkokuHizuke");
    txtSidouHizuke = eraDateEdit(page, "txtSidouHizuke");
    z->addWidget(new QLabel(q("整理番号:"), page), 0, 0);
    z->addLayout(row({txtSeiriNo}), 0, 1);
    z->addWidget(new QLabel(q("申告年月日:"), page), 1, 0);
    z->addLayout(row({txtSinkokuHizuke}), 1, 1);
    z->addWidget(new QLabel(q("指導年月日:"), page), 2, 0);
    z->addLayout(row({txtSidouHizuke}), 2, 1);
    z->setColumnStretch(1, 1);
    v->addWidget(group(page, "税務署処理欄", m_headings, z));

    // The taxable period of the form is never shown nor taken.
    auto *k = new QHBoxLayout;
    for (const char *name : {"txtKazei1YY", "txtKazei1MM", "txtKazei1DD", "txtKazei2YY", "txtKazei2MM", "txtKazei2DD"}) {
        TxEdit *e = textEdit(page, name, 2, false);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        m_kazeiKikanEdits << e;
        k->addWidget(e);
    }
    QWidget *hidden = group(page, "課税期間 ※非表示", m_headings, k);
    hidden->hide();
    v->addWidget(hidden);
    v->addStretch(1);
    // editingFinished comes on Enter as well as on leaving the field, so the reading may be filled
    // in while the focus is still on the name.
    connect(txtDaihyo, &QLineEdit::editingFinished, this, [this] { txtDaihyoExit(); });
    return page;
}

QWidget *TTaxKazeiSetBox::buildPage3()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);

    auto *f = new QGridLayout;
    // Index 0 to 3 stands for instalment, deferred payment, construction progress and cash basis.
    // Display and read-back use the same indexes for Fuki_Kappu, Fuki_Nobebarai, Fuki_Kouji and
    // Fuki_Genkin. On the page index 3 lands in row 1, column 1.
    const char *fuki[4] = {"割賦基準の適用", "延払基準等の適用", "工事進行基準の適用", "現金主義会計の適用"};
    const char *fukiNames[4] = {"cboxFukijiko1", "cboxFukijiko2", "cboxFukijiko3", "cboxFukijiko4"};
    for (int i = 0; i < 4; ++i) {
        cboxFukijiko[i] = named(new TxCheckBox(q(fuki[i]), page), fukiNames[i]);
        f->addWidget(cboxFukijiko[i], i / 2, i % 2);
    }
    f->setColumnStretch(2, 1);
    v->addWidget(group(page, "付記事項", m_headings, f));

    auto *t = new QGridLayout;
    cboxTokureiKeisanUriage1 = named(new TxCheckBox(q("軽減売上割合（10営業日）"), page), "cboxTokureiKeisanUriage1");
    cboxTokureiKeisanUriage2 = named(new TxCheckBox(q("小売等軽減仕入割合"), page), "cboxTokureiKeisanUriage2");
    lblTokureiSiire = new QLabel(q("仕入税額の計算特例"), page);
    cboxTokureiKeisanSiire1 = named(new TxCheckBox(q("小売等軽減売上割合"), page), "cboxTokureiKeisanSiire1");
    t->addWidget(new QLabel(q("売上税額の計算特例"), page), 0, 0);
    t->addWidget(cboxTokureiKeisanUriage1, 0, 1);
    t->addWidget(cboxTokureiKeisanUriage2, 0, 2);
    t->addWidget(lblTokureiSiire, 1, 0);
    t->addWidget(cboxTokureiKeisanSiire1, 1, 1);
    pnlTokurei = group(page, "改正法附則による税額の特例計算", m_headings, t);
    // Hiding the panel does not set the hidden flag of the check boxes inside it.
    // GetDispKazeiHousikiJyoho tests each box's own flag, so a checked box still counts while its
    // panel is hidden.
    pnlTokurei->hide();
    v->addWidget(pnlTokurei);

    grpSanko = new QWidget(page);
    auto *s = new QGridLayout;
    auto *sanko1 = new QButtonGroup(this);
    // In these pairs the button ending in _2 is the special choice and the one ending in _1 the
    // default. The read-back looks at the _2 button alone, so exactly one of each pair has to be
    // checked from the start.
    btnSanko1_2 = radio(page, "btnSanko1_2", "適用する", sanko1);
    btnSanko1_1 = radio(page, "btnSanko1_1", "適用しない", sanko1);
    btnSanko1_1->setChecked(true);
    auto *l1 = new QLabel(q("課税標準額に対する消費税額の計算の特例の適用:"), page);
    s->addWidget(l1, 0, 0);
    s->addLayout(row({btnSanko1_2, btnSanko1_1}), 0, 1);
    lblKazeiUri95 = named(new QLabel(page), "lblKazeiUri95");
    grpKazeiUri95 = new QWidget(page);
    auto *sanko2 = new QButtonGroup(this);
    btnSanko2_2 = radio(grpKazeiUri95, "btnSanko2_2", "一括比例配分方式", sanko2);
    btnSanko2_1 = radio(grpKazeiUri95, "btnSanko2_1", "個別対応方式", sanko2);
    btnSanko2_1->setChecked(true);
    grpKazeiUri95->setLayout(row({btnSanko2_2, btnSanko2_1}));
    grpKazeiUri95->layout()->setContentsMargins(0, 0, 0, 0);
    s->addWidget(lblKazeiUri95, 1, 0);
    s->addWidget(grpKazeiUri95, 1, 1);
    lblAnbun = new QLabel(q("個別対応方式選択時の按分割合:"), page);
    grpAnbun = new QWidget(page);
    auto *sanko3 = new QButtonGroup(this);
    btnSanko3_2 = radio(grpAnbun, "btnSanko3_2", "準ずる割合", sanko3);
    btnSanko3_1 = radio(grpAnbun, "btnSanko3_1", "課税売上割合", sanko3);
    btnSanko3_1->setChecked(true);
    btnSanko3_Rit = textEdit(page, "btnSanko3_Rit", 5, false);
    btnSanko3_Rit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnSanko3_Rit->setFixedWidth(64);
    lblSanko3Pct = new QLabel(q("％"), page);
    grpAnbun->setLayout(row({btnSanko3_2, btnSanko3_Rit, lblSanko3Pct, btnSanko3_1}));
    grpAnbun->layout()->setContentsMargins(0, 0, 0, 0);
    s->addWidget(lblAnbun, 2, 0);
    s->addWidget(grpAnbun, 2, 1);
    lblKaniFuhyo1 = new QLabel(q("付表4の⑦～⑨、付表5のⅠ-④、Ⅱ-⑤、Ⅲ-(3)の合計欄の"), page);
    lblKaniFuhyo2 = new QLabel(q("計算方法:"), page);
    grpKaniFuhyo = new QWidget(page);
    cboxKaniFuhyoGokeiKeisan =
        named(new TxCheckBox(q("常に合計欄の金額を計算式に当てはめて計算する"), grpKaniFuhyo), "cboxKaniFuhyoGokeiKeisan");
    grpKaniFuhyo->setLayout(row({cboxKaniFuhyoGokeiKeisan}));
    grpKaniFuhyo->layout()->setContentsMargins(0, 0, 0, 0);
    s->addWidget(lblKaniFuhyo1, 3, 0, 1, 2);
    s->addWidget(lblKaniFuhyo2, 4, 0);
    s->addWidget(grpKaniFuhyo, 4, 1);
    s->setColumnStretch(1, 1);
    grpSanko = group(page, "参考事項", m_headings, s);
    v->addWidget(grpSanko);

    auto *w = new QHBoxLayout;
    cbox2wariTokurei = named(new TxCheckBox(q("２割特例の適用"), page), "cbox2wariTokurei");
    w->addWidget(cbox2wariTokurei);
    w->addStretch(1);
    v->addWidget(group(page, "税額控除に係る経過措置の適用　（２割特例）", m_headings, w));

    auto *m = new QHBoxLayout;
    txtMenzeiUriagegaku = amountEdit(page, "txtMenzeiUriagegaku", m_kingakuEdits);
    m->addWidget(new QLabel(q("売上金額:"), page));
    m->addWidget(txtMenzeiUriagegaku);
    m->addStretch(1);
    v->addWidget(group(page, "免税事業者である期間の売上金額", m_headings, m));
    v->addStretch(1);

    // toggled also fires when the display code calls setChecked, so loading a record updates the
    // enabled states as a click by the operator does.
    for (TxRadioButton *b : {btnSanko2_1, btnSanko2_2})
        connect(b, &QAbstractButton::toggled, this, [this] { btnSanko2_1Click(); });
    for (TxRadioButton *b : {btnSanko3_1, btnSanko3_2})
        connect(b, &QAbstractButton::toggled, this, [this] { btnSanko3_1Click(); });
    // clicked is used here, unlike toggled above, because the rule about which boxes may stand
    // together applies to the operator's own click. Loading a record sets the boxes as stored,
    // without one clearing another.
    for (TxCheckBox *b : {cboxTokureiKeisanUriage1, cboxTokureiKeisanUriage2, cboxTokureiKeisanSiire1})
        connect(b, &QAbstractButton::clicked, this, [this, b] { cboxTokureiKeisanUriage1Click(b); });
    return page;
}

QWidget *TTaxKazeiSetBox::buildPage4()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *k = new QGridLayout;
    txtKinyu = textEdit(page, "txtKinyu", 12);
    cmbKinyu = named(new TxComboBox(page), "cmbKinyu");
    // The record stores the position in this list, not the word. 銀行 is 0 and 漁協 is 4, so
    // reordering or inserting entries would change what saved records mean. The same holds for the
    // lists of branch kinds and deposit kinds below.
    cmbKinyu->addItems({q("銀行"), q("金庫"), q("組合"), q("農協"), q("漁協")});
    txtKinyuMise = textEdit(page, "txtKinyuMise", 12);
    cmbKinyuMise = named(new TxComboBox(page), "cmbKinyuMise");
    cmbKinyuMise->addItems({q("本店"), q("支店"), q("出張所"), q("本所"), q("支所")});
    cmbYokin = named(new TxComboBox(page), "cmbYokin");
    cmbYokin->addItems({q("普通"), q("当座")});
    txtKouzaNo = textEdit(page, "txtKouzaNo", 10, false);
    txtYubinkyoku = textEdit(page, "txtYubinkyoku", 20);
    txtChokinNo = named(new TxMaskEdit(page), "txtChokinNo");
    txtChokinNo->setEditMask(QStringLiteral("!99999-99999999;1;_"));
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{txtKinyu, txtKinyuMise, txtYubinkyoku})
        e->setMinimumWidth(240);
    k->addWidget(new QLabel(q("金融機関名:"), page), 0, 0);
    k->addLayout(row({txtKinyu, cmbKinyu}), 0, 1);
    k->addWidget(new QLabel(q("店名:"), page), 1, 0);
    k->addLayout(row({txtKinyuMise, cmbKinyuMise}), 1, 1);
    k->addWidget(new QLabel(q("預金種別:"), page), 2, 0);
    k->addLayout(row({cmbYokin}), 2, 1);
    k->addWidget(new QLabel(q("口座番号:"), page), 3, 0);
    k->addLayout(row({txtKouzaNo}), 3, 1);
    k->addWidget(new QLabel(q("郵便局名:"), page), 4, 0);
    k->addLayout(row({txtYubinkyoku}), 4, 1);
    k->addWidget(new QLabel(q("貯金記号番号:"), page), 5, 0);
    k->addLayout(row({txtChokinNo}), 5, 1);
    k->setColumnStretch(1, 1);
    v->addWidget(group(page, "還付を受けようとする金融機関等", m_headings, k));

    auto *p = new QHBoxLayout;
    cboxKoukinKouza = named(new TxCheckBox(q("公金受取口座への振込みを希望される方"), page), "cboxKoukinKouza");
    p->addWidget(cboxKoukinKouza);
    p->addStretch(1);
    QWidget *koukin = group(page, "公金受取口座の利用", m_headings, p);
    // group() has just appended its heading, so the last entry is the label of this group. Another
    // group created in between would make FormCreate grey the wrong heading.
    lblKoukinKouza = m_headings.last();
    v->addWidget(koukin);

    auto *z = new QGridLayout;
    txtZeirisi1 = textEdit(page, "txtZeirisi1", 30);
    txtZeirisi2 = textEdit(page, "txtZeirisi2", 16);
    txtZeirisi1->setMinimumWidth(360);
    txtZeirisiTel = named(new TxMaskEdit(page), "txtZeirisiTel");
    txtZeirisiTel->setEditMask(QStringLiteral("!99999-9999-9999;1;_"));
    cboxZeirisiho30 = named(new TxCheckBox(q("税理士法 第30条 の書面提出有り"), page), "cboxZeirisiho30");
    cboxZeirisiho33_2 = named(new TxCheckBox(q("税理士法 第33条の2 の書面提出有り"), page), "cboxZeirisiho33_2");
    z->addWidget(new QLabel(q("税理士名:"), page), 0, 0);
    z->addLayout(row({txtZeirisi1}), 0, 1);
    z->addLayout(row({txtZeirisi2}), 1, 1);
    z->addWidget(new QLabel(q("電話番号:"), page), 2, 0);
    z->addLayout(row({txtZeirisiTel}), 2, 1);
    z->addLayout(row({cboxZeirisiho30, cboxZeirisiho33_2}), 3, 1);
    z->setColumnStretch(1, 1);
    v->addWidget(group(page, "税理士名等", m_headings, z));
    v->addStretch(1);
    return page;
}

// ------------------------------------------------------------- creation

void TTaxKazeiSetBox::FormCreate()
{
    // Runs once, from the constructor, after the widgets exist and before any record is loaded. It
    // sets the limits and states that hold for the whole life of the dialog; values from the
    // record come later, in onShowing.
    MenuMin = MultiShow = FormSize = Zoom = false;
    HintObject = m_hintArea;
    HelpFile = QStringLiteral("syouhi01.html");
    Child_OKButton = btnOK;
    FPrepare = false;
    FSCODE = SystemDef.OPSCODE;
    FBalanceType = 2;

    InitKikanControls();
    SetSitenList();
    xPageControl1->setCurrentIndex(0);

    // All twelve months may be chosen, whatever month the data set starts in.
    if (m_accInf.KAISI != m_accInf.KISHU)
        KikanPanel12->SetKikan(m_accInf.KISHU, m_accInf.KIMATU, m_accInf.KISHU, m_accInf.SIME);
    // Dates can be entered only between the start and the end of the accounting year. The era
    // selector may be absent, hence the test, and where it exists it is disabled.
    for (TTavrelExDateEdit *e : {txtKikanFrom, txtKikanTo}) {
        e->setMinDate(m_accInf.KISHU);
        e->setMaxDate(m_accInf.KIMATU);
        if (e->GengoCombo())
            e->GengoCombo()->setEnabled(false);
    }
    for (TxDateEdit *e : {txtKikanStart, txtKikanEnd}) {
        e->setD_Kisyu(dateOf(m_accInf.KISHU));
        e->setD_Kimatu(dateOf(m_accInf.KIMATU));
    }
    // The initial setChecked calls ran before the signals were connected, so the enabled states
    // are worked out once by hand.
    btnGensokuClick();

    // With the box unchecked this hides the panel of the old rates. Without the call both panels
    // would show until the first toggle.
    cboxKoujyoZeigakuChouseiClick();
    for (TTavrelExDateEdit *e : {txtTeisyutuHizuke, txtSinkokuHizuke, txtSidouHizuke}) {
        e->setExitCheck(false);
        e->setDisplayError(false);
    }
    // Unlike the panel around it, this box is hidden itself. While it stays so, the read-back
    // stores 0 for it whatever its check mark says.
    cboxTokureiKeisanSiire1->hide();
    lblTokureiSiire->hide();

    // DATATYPE 2 marks a sole proprietor. The transfer account and public-money account options
    // are offered in that case alone, and GetDispKazeiHousikiJyoho writes 0 for both otherwise.
    const bool kojin = m_accInf.DATATYPE == 2;
    lblFurikaeKeizoku->setEnabled(kojin);
    cboxFurikaeKeizoku->setEnabled(kojin);
    cboxKoukinKouza->setEnabled(kojin);
    QPalette pal = lblKoukinKouza->palette();
    // The heading label itself stays enabled, so its text colour is set by hand to match the state
    // of the check box under it.
    pal.setColor(QPalette::WindowText, kojin ? palette().color(QPalette::WindowText) : QColor(Qt::gray));
    lblKoukinKouza->setPalette(pal);

    // The edit filters.
    for (TxEdit *e : m_kingakuEdits)
        e->installEventFilter(this);
    for (TxEdit *e : txtMinasiRit)
        e->installEventFilter(this);
    btnSanko3_Rit->installEventFilter(this);
    SetKazeiUri95Caption();
    InitFlg = true;
}

// Loads the corporation and its branches into the combo box. It runs at creation and again from
// SetPrepare, so the list is read anew for each prepared showing. A failed read is swallowed here,
// and the dialog can still open.
void TTaxKazeiSetBox::SetSitenList()
{
    try {
        FOpSitenList = std::make_unique<TSitenList>(m_dm);
        if (fb::Transaction *tr = IBTransactionDAT())
            FOpSitenList->SetTransaction(*tr);
        FOpSitenList->SetReadType(TVqSitenListSet{vqslHoujin, vqslSiten});
        FOpSitenList->Execute(SystemDef.OPCODE);
    } catch (const std::exception &) {
        // The list reported its failure; the choice stays empty.
    }
    cmbSiten->clear();
    if (FOpSitenList)
        cmbSiten->addItems(FOpSitenList->ItemTexts());
    // An entry is selected even when branch management is off and the combo box is hidden, because
    // the read-back takes the branch code from the current entry, visible or not.
    selectSiten(FSCODE, 2);
    const bool kanri = m_accInf.SITEN_KANRI == 1;
    lblSiten->setVisible(kanri);
    cmbSiten->setVisible(kanri);
}

// Selects the entry for a branch code and type. A code that is not in the list, such as that of a
// branch no longer there, falls back to the program's current branch with type 2 and replaces
// FSCODE. FBalanceType is then taken from the entry really selected, so it can differ from the
// type passed in.
void TTaxKazeiSetBox::selectSiten(const QString &ACode, int ABLType)
{
    if (!FOpSitenList)
        return;
    int i = FOpSitenList->GetListIndex(ACode, ABLType);
    if (i < 0) {
        FSCODE = SystemDef.OPSCODE;
        i = FOpSitenList->GetListIndex(FSCODE, 2);
    }
    cmbSiten->setItemIndex(i);
    FBalanceType = FOpSitenList->ItemGetterBLType(cmbSiten->currentIndex());
}

// ShowDisplay passes this as the preparation step, so the branch list and the hints are renewed
// before the dialog appears. The record itself is loaded later, by the show event.
void TTaxKazeiSetBox::SetPrepare(bool AValue)
{
    FPrepare = AValue;
    SetSitenList();
    SetControlHint();
    FirstTimeFlg = false;
}

void TTaxKazeiSetBox::SetControlHint()
{
    // The shared text stops in the middle of a sentence, at "期間は、". Each check box of the special
    // calculations adds its own period to complete it.
    const QString tokurei = q("特例計算の使用の有無を設定します。|チェックを入れると「消費税申告書修正」画面の[F6:特例計算]より情報の登録が可能になります。\r\n"
                              "「消費税申告書」画面では特例計算の結果は反映されません。必ず「消費税申告書修正」画面をご利用ください。\r\n"
                              "特例計算を適用することができる期間は、");
    const QString sanko1 = q("課税標準額に対する消費税額の計算の特例の適用状況を選択します。|課税標準額に対する消費税額の計算の特例（旧規則第22条第1項の規定）を適用している場合は適用するを選択します。\r\n"
                             "計算の特例を適用することができる期間は令和5年9月30日以前の日が属する集計期間となります。");
    const QString nouzeichi = q("変更する場合は「初期設定－基本設定」の「名称・期間」ﾀﾌﾞを開きます。|消費税申告書に印字する納税地を表示しています。\r\n"
                                "変更する場合は「初期設定－基本設定」の「名称・期間」ﾀﾌﾞを開きます。");
    // Pairs each widget with its hint in the "short|long" form. The table reads the member
    // pointers, so it can run only after build(). A new field needs a line here to get a hint.
    const struct {
        QWidget *w;
        QString hint;
    } hints[] = {
        {KikanPanel12, q("集計期間を選択します。|集計期間を選択します。\r\n複数月を選択する場合はﾄﾞﾗｯｸﾞします。")},
        {txtKikanFrom, plainHint(q("集計期間の開始日"))},
        {txtKikanTo, plainHint(q("集計期間の終了日"))},
        {cmbSiten, plainHint(q("集計する支店"))},
        {btnGensoku, plainHint(q("課税区分（原則課税）"))},
        {btnKani, plainHint(q("課税区分（簡易課税）"))},
        {cboxKanben, plainHint(q("控除対象仕入税額の計算方法"))},
        {txtChukanNoufu, plainHint(q("中間納付額"))},
        {txtChukanNoufuJyoto, plainHint(q("中間納付譲渡割額"))},
        {cboxKoujyoZeigakuChousei, q("付表２の控除税額の調整欄を切り替えます。|チェックを入れると旧税率分の控除税額の調整欄を表示します。")},
        {txtKazeiUriage, plainHint(q("基準期間の課税売上高"))},
        {btnKikanTokurei1, plainHint(q("課税期間の短縮特例の適用"))},
        {btnKikanTokurei2, plainHint(q("課税期間の短縮特例の適用"))},
        {btnSanko1_1, sanko1},
        {btnSanko1_2, sanko1},
        {btnSanko3_1, plainHint(q("個別対応方式選択時の按分割合"))},
        {btnSanko3_2, plainHint(q("個別対応方式選択時の按分割合"))},
        {btnSanko3_Rit, plainHint(q("準ずる割合"))},
        {cboxKaniFuhyoGokeiKeisan, plainHint(q("簡易課税の付表の合計欄の計算方法"))},
        {txtTeisyutuHizuke, plainHint(q("申告書の提出年月日"))},
        {txtZeimusyo, plainHint(q("税務署名"))},
        {txtNouzeichi1, nouzeichi},
        {txtNouzeichi2, nouzeichi},
        {txtTel, plainHint(q("納税地の電話番号"))},
        {txtYagou, plainHint(q("名称または屋号"))},
        {txtYagouKana, plainHint(q("名称または屋号のカナ"))},
        {cboxYagouPrint, plainHint(q("屋号の印刷"))},
        {txtDaihyo, plainHint(q("代表者氏名"))},
        {txtDaihyoKana, plainHint(q("代表者氏名のカナ"))},
        {txtKeiriTanto, plainHint(q("経理担当者名"))},
        {txtSeiriNo, plainHint(q("整理番号"))},
        {txtSinkokuHizuke, plainHint(q("申告年月日"))},
        {txtSidouHizuke, plainHint(q("指導年月日"))},
        {cboxFukijiko[0], plainHint(q("割賦基準の適用"))},
        {cboxFukijiko[1], plainHint(q("延払基準等の適用"))},
        {cboxFukijiko[2], plainHint(q("工事進行基準の適用"))},
        {cboxFukijiko[3], plainHint(q("現金主義会計の適用"))},
        {cboxTokureiKeisanUriage1, tokurei + q("令和元年10月1日から令和5年9月30日までの４年間となります。")},
        {cboxTokureiKeisanUriage2, tokurei + q("令和元年10月1日から令和5年9月30日までの４年間となります。")},
        {cboxTokureiKeisanSiire1, tokurei + q("令和元年10月1日から令和2年9月30日までの１年間となります。")},
        {btnSinkoku1, plainHint(q("申告区分（確定）"))},
        {btnSinkoku2, plainHint(q("申告区分（中間）"))},
        {btnSinkoku3, plainHint(q("申告区分（修正）"))},
        {txtKinyu, plainHint(q("還付を受ける金融機関名"))},
        {cmbKinyu, plainHint(q("金融機関の種類"))},
        {txtKinyuMise, plainHint(q("金融機関の店名"))},
        {cmbKinyuMise, plainHint(q("店の種類"))},
        {cmbYokin, plainHint(q("預金種別"))},
        {txtKouzaNo, plainHint(q("口座番号"))},
        {txtYubinkyoku, plainHint(q("郵便局名"))},
        {txtChokinNo, plainHint(q("貯金記号番号"))},
        {txtZeirisi1, plainHint(q("税理士事務所名"))},
        {txtZeirisi2, plainHint(q("税理士名"))},
        {txtZeirisiTel, plainHint(q("税理士の電話番号"))},
        {cboxZeirisiho30, plainHint(q("税理士法第30条の書面提出の有無"))},
        {cboxZeirisiho33_2, plainHint(q("税理士法第33条の2の書面提出の有無"))},
        {cboxFurikaeKeizoku, plainHint(q("振替継続の希望"))},
        {cboxKoukinKouza, plainHint(q("公金受取口座の利用"))},
        {btnUriageTsumiage, plainHint(q("売上に対する消費税額の計算方式（積上計算）"))},
        {btnUriageWarimodoshi, plainHint(q("売上に対する消費税額の計算方式（割戻計算）"))},
        {btnSiireTsumiage, q("仕入に対する消費税額の計算方式を設定します。|仕入に対する消費税額の計算方式を積上計算（原則）で設定します。\r\n"
                             "適格請求書等（インボイス）に記載された消費税額を積み上げた金額を消費税額とする方法です。")},
        {btnSiireWarimodoshi, plainHint(q("仕入に対する消費税額の計算方式（割戻計算）"))},
        {cbox2wariTokurei, q("２割特例を適用する場合にﾁｪｯｸします。|２割特例を適用する場合にﾁｪｯｸします。\r\n"
                             "特例計算を適用することができる期間は令和5年10月1日から令和8年9月30日までの日が属する集計期間となります。")},
        {txtMenzeiUriagegaku, plainHint(q("免税事業者である期間の売上金額"))},
        {btnOK, q("以上の設定で、消費税申告書及び消費税内訳書を集計します。|以上の設定で、消費税申告書及び消費税内訳書を集計します。")},
        {btnCancel, q("設定を取り止めます。|設定を取り止めます。")},
    };
    for (const auto &h : hints)
        h.w->setToolTip(hintText(h.hint));
    static const char *const kind[6] = {"１", "２", "３", "４", "５", "６"};
    // %1 is the full-width number of the business kind and %2 its usual rate. For i = 1 the hint
    // speaks of kind ２ and the rate 80.
    for (int i = 0; i < 6; ++i)
        txtMinasiRit[i]->setToolTip(hintText(q("第%1種事業のみなし仕入率を設定します。|第%1種事業のみなし仕入率を設定します。\r\n通常は「%2」を設定します。")
                                                 .arg(q(kind[i]))
                                                 .arg(90 - 10 * i)));
    // Each text names the form line and rate column where the edit stands in its grid, not the
    // number in the member name: txtKojoZeigaku3 is line (24) at 3%.
    const struct {
        TxEdit *e;
        const char *what;
    } adjust[] = {
        {txtKojoZeigaku1_D, "(23)6.24%適用分"}, {txtKojoZeigaku2_D, "(24)6.24%適用分"},
        {txtKojoZeigaku3_D, "(25)6.24%適用分"}, {txtKojoZeigaku1_E, "(23)7.8%適用分"},
        {txtKojoZeigaku2_E, "(24)7.8%適用分"},  {txtKojoZeigaku3_E, "(25)7.8%適用分"},
        {txtKojoZeigaku1, "(23)3%適用分"},       {txtKojoZeigaku2, "(23)4%適用分"},
        {txtKojoZeigaku18c, "(23)6.3%適用分"},   {txtKojoZeigaku3, "(24)3%適用分"},
        {txtKojoZeigaku4, "(24)4%適用分"},       {txtKojoZeigaku19c, "(24)6.3%適用分"},
        {txtKojoZeigaku3_A, "(25)3%適用分"},     {txtKojoZeigaku3_B, "(25)4%適用分"},
        {txtKojoZeigaku3_C, "(25)6.3%適用分"},
    };
    for (const auto &a : adjust)
        a.e->setToolTip(hintText(plainHint(q("付表２の控除税額の調整額") + q(a.what))));
    for (TxEdit *e : m_kazeiKikanEdits)
        e->setToolTip(QString());
    // The two buttons of the allocation method are missing from the table because their hints
    // depend on the period. This call sets them.
    SetKazeiUri95Caption();
}

// --------------------------------------------------------------- options

void TTaxKazeiSetBox::SetOptions(const QStringList &AOptions)
{
    // Options are lines of the form "name=value". The name is compared without regard to case or
    // outer blanks, and when FormStyle occurs more than once the last line wins. "FormStyle = 3"
    // keeps the window on top; "FormStyle=abc" counts as 0. Changing a window flag hides a visible
    // Qt window, so options belong before the showing.
    FOptions = AOptions;
    int style = 0; // missing: an MDI child, here a normal window
    for (const QString &line : AOptions) {
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(QStringLiteral("FormStyle"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            style = line.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
            if (!ok)
                style = 0;
        }
    }
    // 0, 1 and 2 (MDI child, MDI parent, normal) are normal windows here.
    setWindowFlag(Qt::WindowStaysOnTopHint, style < 0 || style > 2);
}

// RunShowDisplay gets the preparation as a callback and decides when to run it. The arrow cursor
// is set again once it returns.
int TTaxKazeiSetBox::ShowDisplay(TIShowType AShowType)
{
    const int r = RunShowDisplay(AShowType, [this] { SetPrepare(true); });
    ScreenCursor::setShape(Qt::ArrowCursor);
    return r;
}

// ------------------------------------------------------------ showing

void TTaxKazeiSetBox::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Reloading the record then would throw away what the operator has typed, so only a
    // showing by the program counts.
    TBSDI::showEvent(e);
    if (!e->spontaneous())
        onShowing();
}

// On the first page the groups are disabled one by one, so the period and the branch can still be
// chosen for a data set that may only be read. The pages from index 1 are disabled whole. Nothing
// here enables them again.
void TTaxKazeiSetBox::applyReadOnly()
{
    if (!IsReadOnlyDataSet())
        return;
    pnlHousiki->setEnabled(false);
    grpChukan->setEnabled(false);
    grpSinkoku->setEnabled(false);
    grpSanko->setEnabled(false);
    for (int i = 1; i < m_pages.size(); ++i)
        m_pages[i]->setEnabled(false);
}

void TTaxKazeiSetBox::onShowing()
{
    applyReadOnly();
    try {
        m_store->KazeiSetRec();
    } catch (const std::exception &) {
        // Logged by the store; a dialog without its settings must not stay.
        QTimer::singleShot(0, this, [this] { TBSDI::done(mrCancel); });
        // The display step is skipped because the record was not loaded. The zero timer closes the
        // dialog after the show event has finished, and the base done() is called directly, past
        // the save logic of this class.
        return;
    }
    DispKazeiHousikiJyoho(-1);
    // The first field of the current page gets the focus. In a read-only data set most fields are
    // disabled, so OK takes it instead.
    QWidget *focus = btnOK;
    if (!IsReadOnlyDataSet()) {
        switch (xPageControl1->currentIndex()) {
        case 0: focus = KikanPanel12; break;
        case 1: focus = txtTeisyutuHizuke; break;
        case 2: focus = cboxFukijiko[0]; break;
        case 3: focus = txtKinyu; break;
        default: break;
        }
    }
    focus->setFocus();
}

// -------------------------------------------------------------- display

void TTaxKazeiSetBox::DispKazeiHousikiJyoho(int APage)
{
    const TTAXPAR &r = m_store->WorkRec();
    const auto setDate = [](TTavrelExDateEdit *e, TDateTime d) {
        if (!d.isZero())
            e->setDateTime(d);
    };
    if (APage == -1 || APage == 0) {
        // A click on the month panel narrows these limits to the chosen months. They are opened to
        // the whole year first, since the stored period may lie outside the months chosen last.
        for (TTavrelExDateEdit *e : {txtKikanFrom, txtKikanTo}) {
            e->setMinDate(m_accInf.KISHU);
            e->setMaxDate(m_accInf.KIMATU);
        }
        KikanPanel12->setStno(TaxKazeiDateCell(m_accInf, r.KAISI));
        KikanPanel12->setEdno(TaxKazeiDateCell(m_accInf, r.OWARI));
        txtKikanFrom->setDateTime(r.KAISI);
        txtKikanTo->setDateTime(r.OWARI);
        txtKikanStart->setD_ZDate(dateOf(r.KAISI));
        txtKikanEnd->setD_ZDate(dateOf(r.OWARI));
        SetKazeiUri95Caption();
        FSCODE = r.SCODE;
        // A blank branch code is looked up with type 0, a filled one with type 2. selectSiten then
        // replaces this with the type of the entry it selects.
        FBalanceType = FSCODE.trimmed().isEmpty() ? 0 : 2;
        selectSiten(FSCODE, FBalanceType);
        if (r.KAZE == 0)
            btnGensoku->setChecked(true);
        else if (r.KAZE == 1)
            btnKani->setChecked(true);
        if (r.UriageKeisan == 0)
            btnUriageWarimodoshi->setChecked(true);
        else if (r.UriageKeisan == 1)
            btnUriageTsumiage->setChecked(true);
        if (r.SiireKeisan == 0)
            btnSiireWarimodoshi->setChecked(true);
        else if (r.SiireKeisan == 1)
            btnSiireTsumiage->setChecked(true);
        const Currency rates[6] = {r.SIR_RATE1, r.SIR_RATE2, r.SIR_RATE3, r.SIR_RATE4, r.SIR_RATE5, r.SIR_RATE6};
        for (int i = 0; i < 6; ++i)
            txtMinasiRit[i]->setText(rateText(rates[i]));
        cboxKanben->setChecked(r.IsKanbenKeisanKbn == 1);
        // Ties each amount edit to its record field. The names cross over: line (23) of the
        // old-rate grid is Adjust19a, Adjust19b and Adjust18c, and line (24) is Adjust20a,
        // Adjust20b and Adjust19c. The same pairs stand in GetDispKazeiHousikiJyoho, and a change
        // on one side alone would move amounts between lines on saving.
        const struct {
            TxEdit *e;
            Currency v;
        } amounts[] = {
            {txtChukanNoufu, r.NOUFU1},          {txtChukanNoufuJyoto, r.NOUFU4},
            {txtKojoZeigaku1, r.Adjust19a},      {txtKojoZeigaku2, r.Adjust19b},
            {txtKojoZeigaku18c, r.Adjust18c},    {txtKojoZeigaku3, r.Adjust20a},
            {txtKojoZeigaku4, r.Adjust20b},      {txtKojoZeigaku19c, r.Adjust19c},
            {txtKojoZeigaku1_D, r.KoujyoZeigakuChousei1_D}, {txtKojoZeigaku2_D, r.KoujyoZeigakuChousei2_D},
            {txtKojoZeigaku3_D, r.KoujyoZeigakuChousei3_D}, {txtKojoZeigaku1_E, r.KoujyoZeigakuChousei1_E},
            {txtKojoZeigaku2_E, r.KoujyoZeigakuChousei2_E}, {txtKojoZeigaku3_E, r.KoujyoZeigakuChousei3_E},
            {txtKojoZeigaku3_A, r.KoujyoZeigakuChousei3_A}, {txtKojoZeigaku3_B, r.KoujyoZeigakuChousei3_B},
            {txtKojoZeigaku3_C, r.KoujyoZeigakuChousei3_C}, {txtKazeiUriage, r.KIJUNURI},
        };
        for (const auto &a : amounts)
            a.e->setText(KingakuText(a.v));
        // 0 is a final return, 1 an interim one and 2 an amended one. Any other stored value is
        // shown as final.
        switch (r.SinkokusyoKbn) {
        case 1: btnSinkoku2->setChecked(true); break;
        case 2: btnSinkoku3->setChecked(true); break;
        default: btnSinkoku1->setChecked(true); break;
        }
        (r.KazeiKikanTokurei == 1 ? btnKikanTokurei2 : btnKikanTokurei1)->setChecked(true);
        // setChecked emits nothing when a button already has the wanted state, so the enabled
        // states are recomputed here whether or not a choice changed.
        btnGensokuClick();
    }
    if (APage == -1 || APage == 1) {
        setDate(txtTeisyutuHizuke, r.Teisyutubi);
        setDate(txtSinkokuHizuke, r.Sinkokubi);
        setDate(txtSidouHizuke, r.Sidoubi);
        txtZeimusyo->setText(r.Zeimusyo);
        txtNouzeichi1->setText(r.Nouzeiti1);
        txtNouzeichi2->setText(r.Nouzeiti2);
        txtTel->setText(r.NouzeitiTel);
        txtYagou->setText(r.Yagou);
        txtYagouKana->setText(r.YagouKana);
        txtDaihyo->setText(r.Daihyou);
        txtDaihyoKana->setText(r.DaihyouKana);
        txtKeiriTanto->setText(r.KeiriTantou);
        // Whether the box is hidden also matters on saving: for other data types it is hidden, and
        // YagouPrintKbn is then written as 1.
        cboxYagouPrint->setVisible(m_accInf.DATATYPE == 2);
        cboxYagouPrint->setChecked(r.YagouPrintKbn == 1);
        cboxFurikaeKeizoku->setChecked(r.FurikaeKouzaKeizoku == 1);
        txtSeiriNo->setText(r.SeiriBangou);
    }
    if (APage == -1 || APage == 2) {
        const int fuki[4] = {r.Fuki_Kappu, r.Fuki_Nobebarai, r.Fuki_Kouji, r.Fuki_Genkin};
        for (int i = 0; i < 4; ++i)
            cboxFukijiko[i]->setChecked(fuki[i] == 1);
        (r.TUMIAGE ? btnSanko1_2 : btnSanko1_1)->setChecked(true);
        (r.KOUJ == 1 ? btnSanko2_2 : btnSanko2_1)->setChecked(true);
        (r.KOBE == 1 ? btnSanko3_2 : btnSanko3_1)->setChecked(true);
        btnSanko3_Rit->setText(RitText(r.jWARIAI));
        cboxKaniFuhyoGokeiKeisan->setChecked(r.KaniFuhyoGokeiKeisanKbn == 1);
        cboxTokureiKeisanUriage1->setChecked(r.TokureiKeisanUriage010 == 1);
        cboxTokureiKeisanUriage2->setChecked(r.TokureiKeisanUriage020 == 1);
        cboxTokureiKeisanSiire1->setChecked(r.TokureiKeisanSiire010 == 1);
        cbox2wariTokurei->setChecked(r.ZeigakuKoujyo2WariTokurei == 1);
        txtMenzeiUriagegaku->setText(KingakuText(r.MenzeiUriagegaku));
    }
    if (APage == -1 || APage == 3) {
        txtKinyu->setText(r.Ginko);
        cmbKinyu->setItemIndex(r.GinkoKbn);
        txtKinyuMise->setText(r.GinkoMise);
        cmbKinyuMise->setItemIndex(r.GinkoMiseKbn);
        // The deposit kind is stored as text. toInt() gives 0 for blank or non-numeric text, which
        // selects the first entry, 普通.
        cmbYokin->setItemIndex(r.YokinSyubetu.toInt());
        txtKouzaNo->setText(r.KouzaNo);
        txtYubinkyoku->setText(r.Yubinkyoku);
        txtChokinNo->setText(ChokinNoText(r.ChokinNo1, r.ChokinNo2));
        cboxKoukinKouza->setChecked(r.KoikinKouzaFurikomi == 1);
        txtZeirisi1->setText(r.Zeirisi1);
        txtZeirisi2->setText(r.Zeirisi2);
        txtZeirisiTel->setText(r.Zeirisi_Tel);
        cboxZeirisiho30->setChecked(r.Zeirisi_H30 == 1);
        cboxZeirisiho33_2->setChecked(r.Zeirisi_H33 == 1);
    }
}

// Copies the widgets into the record and is the counterpart of DispKazeiHousikiJyoho for all pages
// at once. Fields of the record that have no line here keep the values they were loaded with.
void TTaxKazeiSetBox::GetDispKazeiHousikiJyoho(TTAXPAR &ARec)
{
    const auto date = [](TTavrelExDateEdit *e) { return e->DateTime().value_or(TDateTime()); };
    const auto amount = [](TxEdit *e) { return KingakuOfText(e->text()); };
    const auto flag = [](QAbstractButton *b) { return b->isChecked() ? 1 : 0; };

    ARec.KAISI = date(txtKikanFrom);
    ARec.OWARI = date(txtKikanTo);
    // Without a list or a selected entry the branch code already in the record stays, so a failed
    // list read does not blank it.
    if (FOpSitenList && cmbSiten->currentIndex() >= 0)
        ARec.SCODE = FOpSitenList->ItemGetterCode(cmbSiten->currentIndex());
    ARec.KAZE = btnKani->isChecked() ? 1 : 0;
    Currency *rates[6] = {&ARec.SIR_RATE1, &ARec.SIR_RATE2, &ARec.SIR_RATE3,
                          &ARec.SIR_RATE4, &ARec.SIR_RATE5, &ARec.SIR_RATE6};
    // The fields show percent and the record keeps fractions. Dividing the raw scaled integer by
    // 100 makes 0.8 of 80 without going through floating point.
    for (int i = 0; i < 6; ++i)
        *rates[i] = Currency::fromRaw(KingakuOfText(txtMinasiRit[i]->text()).raw() / 100);
    ARec.IsKanbenKeisanKbn = flag(cboxKanben);
    ARec.NOUFU1 = amount(txtChukanNoufu);
    ARec.NOUFU4 = amount(txtChukanNoufuJyoto);
    ARec.Adjust19a = amount(txtKojoZeigaku1);
    ARec.Adjust19b = amount(txtKojoZeigaku2);
    ARec.Adjust18c = amount(txtKojoZeigaku18c);
    ARec.Adjust20a = amount(txtKojoZeigaku3);
    ARec.Adjust20b = amount(txtKojoZeigaku4);
    ARec.Adjust19c = amount(txtKojoZeigaku19c);
    ARec.KIJUNURI = amount(txtKazeiUriage);

    ARec.TUMIAGE = btnSanko1_2->isChecked();
    ARec.KOUJ = flag(btnSanko2_2);
    ARec.KOBE = flag(btnSanko3_2);
    ARec.jWARIAI = RitOfText(btnSanko3_Rit->text());
    ARec.KaniFuhyoGokeiKeisanKbn = flag(cboxKaniFuhyoGokeiKeisan);

    ARec.Teisyutubi = date(txtTeisyutuHizuke);
    ARec.Sinkokubi = date(txtSinkokuHizuke);
    ARec.Sidoubi = date(txtSidouHizuke);
    ARec.Zeimusyo = txtZeimusyo->text();
    ARec.Nouzeiti1 = txtNouzeichi1->text();
    ARec.Nouzeiti2 = txtNouzeichi2->text();
    ARec.NouzeitiTel = maskText(txtTel);
    ARec.Yagou = txtYagou->text();
    ARec.YagouKana = txtYagouKana->text();
    ARec.Daihyou = txtDaihyo->text();
    ARec.DaihyouKana = txtDaihyoKana->text();
    ARec.KeiriTantou = txtKeiriTanto->text();
    ARec.SeiriBangou = txtSeiriNo->text();

    ARec.Fuki_Kappu = flag(cboxFukijiko[0]);
    ARec.Fuki_Nobebarai = flag(cboxFukijiko[1]);
    ARec.Fuki_Kouji = flag(cboxFukijiko[2]);
    ARec.Fuki_Genkin = flag(cboxFukijiko[3]);
    if (btnSinkoku1->isChecked())
        ARec.SinkokusyoKbn = 0;
    else if (btnSinkoku2->isChecked())
        ARec.SinkokusyoKbn = 1;
    else if (btnSinkoku3->isChecked())
        ARec.SinkokusyoKbn = 2;

    ARec.Ginko = txtKinyu->text();
    ARec.GinkoKbn = cmbKinyu->currentIndex();
    ARec.GinkoMise = txtKinyuMise->text();
    ARec.GinkoMiseKbn = cmbKinyuMise->currentIndex();
    ARec.YokinSyubetu = QString::number(cmbYokin->currentIndex());
    ARec.KouzaNo = txtKouzaNo->text();
    ARec.Yubinkyoku = txtYubinkyoku->text();
    // Takes the masked text with its blanks, because the number is split into the two parts that
    // ChokinNoText joined for display.
    SplitChokinNo(maskText(txtChokinNo), ARec.ChokinNo1, ARec.ChokinNo2);
    ARec.Zeirisi1 = txtZeirisi1->text();
    ARec.Zeirisi2 = txtZeirisi2->text();
    ARec.Zeirisi_Tel = maskText(txtZeirisiTel);
    ARec.Zeirisi_H30 = flag(cboxZeirisiho30);
    ARec.Zeirisi_H33 = flag(cboxZeirisiho33_2);

    ARec.KazeiKikanTokurei = flag(btnKikanTokurei2);
    // The result is 0 only when the box is shown and unchecked. isHidden() looks at the box's own
    // flag; isVisible() would also be false whenever another tab is in front, and the choice would
    // then be lost.
    ARec.YagouPrintKbn = (!cboxYagouPrint->isHidden() && !cboxYagouPrint->isChecked()) ? 0 : 1;

    ARec.KoujyoZeigakuChousei1_D = amount(txtKojoZeigaku1_D);
    ARec.KoujyoZeigakuChousei2_D = amount(txtKojoZeigaku2_D);
    ARec.KoujyoZeigakuChousei3_D = amount(txtKojoZeigaku3_D);
    ARec.KoujyoZeigakuChousei1_E = amount(txtKojoZeigaku1_E);
    ARec.KoujyoZeigakuChousei2_E = amount(txtKojoZeigaku2_E);
    ARec.KoujyoZeigakuChousei3_E = amount(txtKojoZeigaku3_E);
    ARec.KoujyoZeigakuChousei3_A = amount(txtKojoZeigaku3_A);
    ARec.KoujyoZeigakuChousei3_B = amount(txtKojoZeigaku3_B);
    ARec.KoujyoZeigakuChousei3_C = amount(txtKojoZeigaku3_C);

    // A special calculation counts only from a check box that is itself
    // shown (its panel may be hidden) and enabled.
    ARec.TokureiKesanHaneiKbn = 0;
    ARec.TokureiKeisanUriage010 = ARec.TokureiKeisanUriage020 = ARec.TokureiKeisanSiire010 = 0;
    ARec.TokureiKeisanUriageHizuke[0] = ARec.TokureiKeisanUriageHizuke[1] = TDateTime();
    ARec.TokureiKeisanSiireHizuke[0] = ARec.TokureiKeisanSiireHizuke[1] = TDateTime();
    // Own flags only: a box disabled by its page or by the progress window
    // that covers the dialog while it saves still counts.
    const auto counted = [](TxCheckBox *b) {
        // WA_ForceDisabled is set when setEnabled(false) was called on the box itself. So a
        // checked cboxTokureiKeisanUriage2 that btnSanko3_1Click has disabled is stored as 0,
        // without its check mark being removed.
        return !b->isHidden() && !b->testAttribute(Qt::WA_ForceDisabled) && b->isChecked() ? 1 : 0;
    };
    ARec.TokureiKeisanUriage010 = counted(cboxTokureiKeisanUriage1);
    ARec.TokureiKeisanUriage020 = counted(cboxTokureiKeisanUriage2);
    ARec.TokureiKeisanSiire010 = counted(cboxTokureiKeisanSiire1);

    const bool kojin = m_accInf.DATATYPE == 2;
    ARec.FurikaeKouzaKeizoku = kojin ? flag(cboxFurikaeKeizoku) : 0;
    ARec.KoikinKouzaFurikomi = kojin ? flag(cboxKoukinKouza) : 0;

    ARec.UriageKeisan = flag(btnUriageTsumiage);
    ARec.SiireKeisan = flag(btnSiireTsumiage);
    // No widget stands behind this value; 1 is written on each read-back, whatever was loaded.
    ARec.KubunkisaiSeikyusyoKeisanKbn = 1;
    ARec.ZeigakuKoujyo2WariTokurei = flag(cbox2wariTokurei);
    ARec.MenzeiUriagegaku = amount(txtMenzeiUriagegaku);
}

// -------------------------------------------------------- enabled states

void TTaxKazeiSetBox::btnGensokuClick()
{
    // The ratio choices follow the deduction method too, so the whole chain
    // runs: the enabled states depend on the three choices alone.
    btnSanko2_1Click();
}

void TTaxKazeiSetBox::btnSanko2_1Click()
{
    btnSanko3_1Click();
}

// End of the handler chain and the one place where the states are applied. TaxKazeiEnables gets
// the taxation kind, the allocation method and the ratio choice, and its answer is set on every
// dependent control. As nothing depends on the earlier state, it may run at any time and as often
// as needed.
void TTaxKazeiSetBox::btnSanko3_1Click()
{
    if (!btnGensoku)
        return;
    const TTaxKazeiEnables e =
        TaxKazeiEnables(btnGensoku->isChecked(), btnSanko2_1->isChecked(), btnSanko3_2->isChecked());
    for (QWidget *w : {static_cast<QWidget *>(lblKazeiUri95), grpKazeiUri95})
        w->setEnabled(e.kazeiUri95);
    for (QWidget *w : {static_cast<QWidget *>(lblAnbun), grpAnbun, static_cast<QWidget *>(btnSanko3_1),
                       static_cast<QWidget *>(btnSanko3_2)})
        w->setEnabled(e.anbun);
    btnSanko3_Rit->setEnabled(e.junzuruRit);
    lblSanko3Pct->setEnabled(e.junzuruRit);
    // Both adjustment panels get the same state, including the hidden one, so switching between
    // them later needs no new calculation.
    for (QWidget *w : {static_cast<QWidget *>(lblKoujyoZeigakuChousei), static_cast<QWidget *>(cboxKoujyoZeigakuChousei),
                       pnlKoujyoZeigakuChousei2_1, pnlKoujyoZeigakuChousei2_2})
        w->setEnabled(e.koujyoChousei);
    for (QWidget *w : {static_cast<QWidget *>(lblSiireKeisan), grpSiireKeisan})
        w->setEnabled(e.siireMethod);
    // These explicit calls also affect saving: the read-back counts a special calculation only if
    // its box was not disabled this way.
    cboxTokureiKeisanUriage2->setEnabled(e.tokureiUriage2);
    lblTokureiSiire->setEnabled(e.tokureiSiire);
    cboxTokureiKeisanSiire1->setEnabled(e.tokureiSiire);
    lblMinasi->setEnabled(e.minasi);
    for (int i = 0; i < 6; ++i) {
        txtMinasiRit[i]->setEnabled(e.minasi);
        lblMinasiPct[i]->setEnabled(e.minasi);
    }
    lblKanben->setEnabled(e.kanben);
    cboxKanben->setEnabled(e.kanben);
    for (QWidget *w : {static_cast<QWidget *>(lblKaniFuhyo1), static_cast<QWidget *>(lblKaniFuhyo2), grpKaniFuhyo})
        w->setEnabled(e.kaniFuhyoGokei);
    cboxKaniFuhyoGokeiKeisan->setEnabled(e.kaniFuhyoGokei);
}

void TTaxKazeiSetBox::cboxKoujyoZeigakuChouseiClick()
{
    const bool old = cboxKoujyoZeigakuChousei->isChecked();
    pnlKoujyoZeigakuChousei2_2->setVisible(old);
    pnlKoujyoZeigakuChousei2_1->setVisible(!old);
}

// Keeps the special calculations from clashing. cboxTokureiKeisanUriage2 excludes both others,
// while cboxTokureiKeisanUriage1 and cboxTokureiKeisanSiire1 may stand together. Unchecking a box
// frees nothing else, so the method returns early.
void TTaxKazeiSetBox::cboxTokureiKeisanUriage1Click(TxCheckBox *ASender)
{
    const QSignalBlocker b1(cboxTokureiKeisanUriage1);
    const QSignalBlocker b2(cboxTokureiKeisanUriage2);
    const QSignalBlocker b3(cboxTokureiKeisanSiire1);
    if (!ASender->isChecked())
        return;
    if (ASender == cboxTokureiKeisanUriage1) {
        cboxTokureiKeisanUriage2->setChecked(false);
    } else if (ASender == cboxTokureiKeisanUriage2) {
        cboxTokureiKeisanUriage1->setChecked(false);
        cboxTokureiKeisanSiire1->setChecked(false);
    } else if (ASender == cboxTokureiKeisanSiire1) {
        cboxTokureiKeisanUriage2->setChecked(false);
    }
}

// --------------------------------------------------------- the period

void TTaxKazeiSetBox::KikanPanel12MouseUp()
{
    // The order is open, set, narrow. With April chosen the limits are 1 to 30 April; if June is
    // chosen next, its dates would lie outside them unless the limits first go back to the whole
    // year. Afterwards the operator can adjust the days only inside the chosen months.
    for (TTavrelExDateEdit *e : {txtKikanFrom, txtKikanTo}) {
        e->setMinDate(m_accInf.KISHU);
        e->setMaxDate(m_accInf.KIMATU);
    }
    for (TxDateEdit *e : {txtKikanStart, txtKikanEnd}) {
        e->setD_Kisyu(dateOf(m_accInf.KISHU));
        e->setD_Kimatu(dateOf(m_accInf.KIMATU));
    }
    const TDateTime start = TaxKazeiCellStart(m_accInf, KikanPanel12->Stno());
    const TDateTime end = TaxKazeiCellEnd(m_accInf, KikanPanel12->Edno());
    txtKikanStart->setD_ZDate(dateOf(start));
    txtKikanEnd->setD_ZDate(dateOf(end));
    txtKikanFrom->setDateTime(start);
    txtKikanTo->setDateTime(end);
    for (TTavrelExDateEdit *e : {txtKikanFrom, txtKikanTo}) {
        e->setMinDate(start);
        e->setMaxDate(end);
    }
    for (TxDateEdit *e : {txtKikanStart, txtKikanEnd}) {
        e->setD_Kisyu(dateOf(start));
        e->setD_Kimatu(dateOf(end));
    }
    SetKazeiUri95Caption();
}

void TTaxKazeiSetBox::SetKazeiUri95Caption()
{
    // Read without reporting: an unfinished date simply counts as none yet.
    const auto quiet = [](TTavrelExDateEdit *e) {
        // The error display is switched off just for this read and then put back to what it was,
        // so that a half-typed date brings no message while the caption is refreshed.
        const bool shown = e->DisplayError();
        e->setDisplayError(false);
        const TDateTime d = e->DateTime().value_or(TDateTime());
        e->setDisplayError(shown);
        return d;
    };
    const bool rule =
        IsKazeiUri95Rule(m_accInf, btnKikanTokurei2->isChecked() ? 1 : 0, quiet(txtKikanFrom), quiet(txtKikanTo));
    // The caption and both hints change with the rule, which depends on the shortened-period
    // choice and the two dates. Code that changes one of these has to lead here, as the month
    // panel and leaving a date field do.
    const TKazeiUri95Caption c = KazeiUri95Caption(rule);
    QString label = c.label;
    label.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lblKazeiUri95->setText(label);
    const int ppi = screen() ? int(screen()->logicalDotsPerInch()) : 96;
    m_kazeiUri95Top = ScaleDpi(c.top, ppi, 96);
    btnSanko2_1->setToolTip(hintText(c.hintKobetu));
    btnSanko2_2->setToolTip(hintText(c.hintIkkatu));
}

// ------------------------------------------------------------ edit filters

bool TTaxKazeiSetBox::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    auto *edit = qobject_cast<TxEdit *>(AWatched);
    if (edit) {
        // The kind of field is found by membership: the amount list, the six rate edits or the
        // single ratio edit. The exit formatting and the key filter below depend on it.
        const bool kingaku = m_kingakuEdits.contains(edit);
        const bool minasi = std::find(std::begin(txtMinasiRit), std::end(txtMinasiRit), edit) != std::end(txtMinasiRit);
        const bool rit = edit == btnSanko3_Rit;
        switch (AEvent->type()) {
        case QEvent::FocusIn:
            if (kingaku) {
                // An amount has one form for editing and another for display: it is converted on
                // entry and converted back on exit.
                edit->setText(KingakuEnterText(edit->text()));
                // A mouse click places the cursor after the focus event and would undo a selection
                // made right away. The zero timer selects the text once the click has been
                // handled, and with the edit as context it does nothing if the edit is gone.
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
            }
            break;
        case QEvent::FocusOut:
            if (kingaku)
                edit->setText(KingakuExitText(edit->text()));
            else if (minasi)
                edit->setText(MinasiRitExitText(edit->text()));
            else if (rit)
                edit->setText(JunzuruRitExitText(edit->text()));
            break;
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(AEvent);
            const QString t = k->text();
            // Only single printable characters are checked. Backspace, Tab and the Ctrl
            // combinations carry no text or a code below 0x20 and pass, as does Enter. The six
            // rate fields are missing here because their validator already admits digits alone.
            if ((kingaku || rit) && t.size() == 1 && k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter
                && t.at(0).unicode() >= 0x20) {
                // When the whole text is selected, the typed character replaces it, so the filter
                // has to judge the character as the first one and not against the old text.
                const bool all = edit->hasSelectedText() && edit->selectedText() == edit->text();
                // A null character means that the key is not allowed. Returning true then ends the
                // event, and the edit does not see it.
                const QChar passed = kingaku ? NumKeyFilterEx(edit->text(), t.at(0), 3, all) : NumKeyFilter(t.at(0), 2);
                if (passed.isNull())
                    return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return TBSDI::eventFilter(AWatched, AEvent);
}

// Fills in the reading of the representative's name from what was collected while the name was
// typed. A reading already present is kept, so one entered by hand is not overwritten; a field of
// blanks counts as empty. Only the last 16 characters fit: of a 20-character reading the
// characters 5 to 20 are taken.
void TTaxKazeiSetBox::txtDaihyoExit()
{
    if (!TrimZenHan(txtDaihyoKana->text()).isEmpty())
        return;
    const QString kana = txtDaihyo->kana();
    if (kana.isEmpty())
        return;
    txtDaihyoKana->setText(kana.right(16).trimmed());
}

void TTaxKazeiSetBox::onFocusChanged(QWidget *AOld, QWidget *ANew)
{
    // Leaving an era date edit of the period (its parts are child widgets).
    for (TTavrelExDateEdit *e : {txtKikanFrom, txtKikanTo}) {
        // Moving from the year part to the month part stays inside the same edit and does not
        // count as leaving. Moving to the other date edit does, and so does a null new widget, as
        // when the window loses the focus.
        if (AOld && (AOld == e || e->isAncestorOf(AOld)) && !(ANew && (ANew == e || e->isAncestorOf(ANew))))
            SetKazeiUri95Caption();
    }
}

// ------------------------------------------------------------ the checks

int TTaxKazeiSetBox::showBox(int AKind, const QStringList &ALines, bool AYesNo)
{
    // The message record is set up afresh for the given kind before the lines go in. Lines beyond
    // the number of captions are dropped. The buttons are replaced only for a yes/no question, and
    // the pressed button is returned.
    InitMessage2InfoRec(AKind, MessageInfoRec);
    for (int i = 0; i < ALines.size() && i < int(MessageInfoRec.Caption.size()); ++i)
        MessageInfoRec.Caption[std::size_t(i)].Text = ALines[i];
    if (AYesNo)
        MessageInfoRec.DlgButtons = MsgBtns(mbYes, mbNo);
    return ExecuteMessageBox2(MessageInfoRec);
}

// Collects the values the rules need, lets TaxKazeiInputCheck decide and only reports the result.
// True means that saving may go on. On a fault it shows the message, brings up the page concerned
// and sets the focus.
bool TTaxKazeiSetBox::fnInputCheck()
{
    const auto quiet = [](TTavrelExDateEdit *e) { return e->DateTime().value_or(TDateTime()); };
    TTaxKazeiCheckInput in;
    in.from = quiet(txtKikanFrom);
    in.to = quiet(txtKikanTo);
    in.gensoku = btnGensoku->isChecked();
    in.uriageTsumiage = btnUriageTsumiage->isChecked();
    in.siireWarimodoshi = btnSiireWarimodoshi->isChecked();
    in.dataType = m_accInf.DATATYPE;
    in.yagou = txtYagou->text();
    in.daihyo = txtDaihyo->text();
    const TTaxKazeiCheckResult r = TaxKazeiInputCheck(in);
    // With 30 June as start and 1 April as end the fields become 1 April and 30 June. This is
    // written back even when another fault was found, and it does not stop the save by itself.
    if (r.swapped) {
        // Put in order silently; the ranges open to the whole year first.
        for (TTavrelExDateEdit *e : {txtKikanFrom, txtKikanTo}) {
            e->setMinDate(m_accInf.KISHU);
            e->setMaxDate(m_accInf.KIMATU);
        }
        txtKikanFrom->setDateTime(r.from);
        txtKikanTo->setDateTime(r.to);
    }
    if (r.fault == TTaxKazeiFault::None)
        return true;

    const int answer = showBox(r.boxKind, r.lines, r.fault == TTaxKazeiFault::Daihyo);
    QWidget *focus = nullptr;
    switch (r.fault) {
    case TTaxKazeiFault::KikanFrom: focus = txtKikanFrom; break;
    case TTaxKazeiFault::KikanTo: focus = txtKikanTo; break;
    case TTaxKazeiFault::KeisanHousiki: focus = btnSiireWarimodoshi; break;
    case TTaxKazeiFault::Yagou: focus = txtYagou; break;
    case TTaxKazeiFault::Daihyo:
        // Yes copies the name and its reading from the account record into the fields. The method
        // still returns false, so the operator sees the result and has to press OK again.
        if (answer == mrYes) {
            txtDaihyo->setText(m_accInf.AO_SIMEI);
            txtDaihyoKana->setText(m_accInf.AO_KANA);
        }
        focus = txtDaihyo;
        break;
    case TTaxKazeiFault::None: break;
    }
    // The page must be in front before the focus is set, since a widget on a hidden tab cannot
    // take it.
    xPageControl1->setCurrentIndex(r.page);
    if (focus)
        focus->setFocus();
    return false;
}

// -------------------------------------------------------------- closing

bool TTaxKazeiSetBox::saveOnOk()
{
    // False leaves the dialog open for correction; nothing has been copied into the record by
    // then.
    if (!fnInputCheck())
        return false;
    TxAnimeProgressDialog progress(this);
    progress.SetCaption(q("課税方式情報の保存"));
    progress.SetInfoLabel(q("課税方式情報を書き込んでいます…"));
    progress.SetAviFile(QDir(SystemDef.EXEPATH).filePath(QStringLiteral("progress.avi")));
    progress.Execute(this);
    // The widgets are written straight into the store's work record, which is what
    // UpdateKazeiHousikiJyoho saves. From here on the loaded values are replaced, whether or not
    // the write succeeds.
    GetDispKazeiHousikiJyoho(m_store->WorkRec());
    // A data set that may only be read keeps the record for the caller.
    m_saved = !IsReadOnlyDataSet() && m_store->UpdateKazeiHousikiJyoho();
    ForceForegroundWindow(this);
    progress.Hide();
    FlushInputMessages(this);
    // True means that the dialog may close, not that the data was written. The result of the write
    // is in m_saved, which is false for a read-only data set or when the store reports no success.
    return true;
}

void TTaxKazeiSetBox::done(int r)
{
    if (r == mrOk) {
        // Cleared before the attempt, so that an exception on the way leaves it false although the
        // dialog closes.
        m_saved = false;
        bool close = false;
        try {
            close = saveOnOk();
        } catch (const std::exception &) {
            // The store reported the failure; the dialog closes as after a save.
            close = true;
        }
        // The base done() has not been called yet, so the dialog simply stays open with the focus
        // where the check put it.
        if (!close)
            return;
    }
    TBSDI::done(r);
}
