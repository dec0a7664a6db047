/*
 * Shows a print job page by page in a window and lets the operator zoom, page, change margins or
 * printer settings, and print. CreatePreview checks the job, copies it into the global V64Def and
 * the shared V64Render state, and prepares the printer; the first show then loads the form and
 * lays out the page, and ShowPreview returns the code left in FCloseBool. Buttons change the
 * shared state and then call FormResize or repaint the page box, whose paint event runs paintPage.
 * Printing uses the same globals, so the print handlers save what they need and put it back
 * afterwards.
 */
#include "printui/V64Preview.h"

#include "foundation/MessageSink.h"
#include "print/PrintFonts.h"
#include "print/V64ErrorLog.h"
#include "printui/V64Margin.h"
#include "print/V64Output.h"
#include "printui/V64PrintOut.h"
#include "printui/V64QtPrinter.h"
#include "print/V64Renderer.h"
#include "print/VdbPrint.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

// The printable area of the sheet; its paint runs the renderer.
class TV64PageBox : public QWidget {
public:
    explicit TV64PageBox(TImageDispForm *form, QWidget *parent) : QWidget(parent), m_form(form)
    {
        // Tells Qt not to clear the background first, so paintEvent has to cover the whole
        // rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Filled before paintPage, which may return without drawing; the page is then plain white.
        p.fillRect(rect(), Qt::white);
        m_form->paintPage(p);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // The press point is kept in box coordinates as the anchor of the drag.
        m_form->m_fpx = e->position().toPoint().x();
        m_form->m_fpy = e->position().toPoint().y();
        if (e->buttons() == Qt::LeftButton)
            setCursor(Qt::SizeAllCursor);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Only the left button alone drags; a second button held with it stops the panning.
        if (e->buttons() != Qt::LeftButton)
            return;
        QScrollBar *h = m_form->ScrollBox->horizontalScrollBar();
        QScrollBar *v = m_form->ScrollBox->verticalScrollBar();
        const QPoint pos = e->position().toPoint();
        // The box moves with the scrolling, so the anchor need not be updated. Pressed at x 100
        // and moved to 80, the bar goes up by 20, the box shifts left by 20 and the pointer is
        // over x 100 again.
        h->setValue(qMax(0, h->value() + m_form->m_fpx - pos.x()));
        v->setValue(qMax(0, v->value() + m_form->m_fpy - pos.y()));
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        m_form->m_fpx = 0;
        m_form->m_fpy = 0;
        unsetCursor();
    }

private:
    TImageDispForm *m_form;
};

namespace {

// Not owned: a replacement set here must live as long as previews may use it.
IV64PreviewDialogs *g_dialogs = nullptr;

class QtPreviewDialogs : public IV64PreviewDialogs {
public:
    std::optional<QString> PageJump(QWidget *parent, const QString &caption, const QString &prompt,
                                    const QString &defaultText) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
        // Cancel is told apart from an empty answer: no value against an empty string.
        if (!ok)
            return std::nullopt;
        return text;
    }
    void PrinterSetup(QWidget *parent) override
    {
        QPageSetupDialog dlg(&VdbPrinter(), parent);
        // The settings are read back only after the dialog is accepted; a cancelled one leaves
        // them alone.
        if (dlg.exec() == QDialog::Accepted)
            VdbPrint().ReadFromPrinter();
    }
    int ExecMargin(Tfmyohaku &dialog) override { return dialog.exec(); }
};

IV64PreviewDialogs &dialogs()
{
    static QtPreviewDialogs qt;
    // Looked up at each use, so setting a null pointer brings the Qt dialogs back at once.
    return g_dialogs ? *g_dialogs : qt;
}

QString missing(const QString &name) { return QStringLiteral("<") + name + QStringLiteral("> が見つかりません。"); }

void logError(const QString &context, const std::exception &e)
{
    // Both values go in by one arg call, so a percent sign followed by a digit in the first is not
    // taken for a place marker.
    WriteErrorLog(QStringLiteral("%1:%2").arg(context, QString::fromUtf8(e.what())));
}

QToolButton *toolButton(QWidget *parent, const QString &text, const QString &hint, int width = 26)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(width, 26);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Copies field by field and not the whole record. V_RATIO, H_RATIO and CurrentPage are among the
// fields left out, so the preview uses what V64Def already holds for them. A new field that the
// preview needs from a caller's own record has to be added here.
void copyForPreview(const TV64DEF &from, TV64DEF &to)
{
    to.FormFile = from.FormFile;
    to.DataFile = from.DataFile;
    to.Title = from.Title;
    to.DocTitlet = from.DocTitlet;
    to.PRINTERNUM = from.PRINTERNUM;
    to.PaperSize = from.PaperSize;
    to.OutPutPaper = from.OutPutPaper;
    to.PaperName = from.PaperName;
    to.Orientation = from.Orientation;
    to.TMARGIN = from.TMARGIN;
    to.LMARGIN = from.LMARGIN;
    to.ELMARGIN = from.ELMARGIN;
    to.THOSEI = from.THOSEI;
    to.LHOSEI = from.LHOSEI;
    to.FORM_THOSEI = from.FORM_THOSEI;
    to.FORM_LHOSEI = from.FORM_LHOSEI;
    to.NETCOLOR1 = from.NETCOLOR1;
    to.NETCOLOR2 = from.NETCOLOR2;
    to.UserColor1 = from.UserColor1;
    to.UserColor2 = from.UserColor2;
    to.FORMPRINT = from.FORMPRINT;
    to.ShowDLG = from.ShowDLG;
    to.Zoom = from.Zoom;
    to.ModeSw = from.ModeSw;
    to.PaperLength = from.PaperLength;
    to.PaperWidth = from.PaperWidth;
    to.Scale = from.Scale;
    to.Copies = from.Copies;
    to.PrintQuality = from.PrintQuality;
    to.Color = from.Color;
    to.Duplex = from.Duplex;
    to.Collate = from.Collate;
    to.Permit = from.Permit;
    to.YResolution = from.YResolution;
}

class TV64ScreenOutput : public IV64Output {
public:
    int RunPreview(TV64DEF &rec) override { return ShowPreview(rec); }
    bool RunPrintOut(TV64DEF &rec) override { return PrintOutJob(rec); }
};

} // namespace

void SetV64PreviewDialogs(IV64PreviewDialogs *d)
{
    g_dialogs = d;
}

void InstallV64Screens()
{
    // Static because its address is handed over and has to stay valid after this function returns.
    static TV64ScreenOutput output;
    InstallV64QtPrinter();
    SetV64Output(&output);
}

// ---- the window ----

TImageDispForm::TImageDispForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImageDispForm"));
    setWindowTitle(QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFont(QFont(V64FontFamily(QStringLiteral("ＭＳ 明朝"))));

    auto *bar = new QWidget(this);
    bar->setFixedHeight(30);
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(2, 2, 2, 2);
    bl->setSpacing(0);
    CloseButton = toolButton(bar, QStringLiteral("閉"), QStringLiteral("プレビューを中止する。"));
    PrintButton = toolButton(bar, QStringLiteral("印"), QStringLiteral("印刷"));
    PrintSetupButton = toolButton(bar, QStringLiteral("設"), QStringLiteral("ﾌﾟﾘﾝﾀ設定"));
    SB_MARGIN = toolButton(bar, QStringLiteral("余"), QStringLiteral("上余白・左余白を設定します"));
    ZoomJustButton = toolButton(bar, QStringLiteral("全"), QStringLiteral("全体を表示する"));
    SpeedButton3 = toolButton(bar, QStringLiteral("等"), QStringLiteral("１００％表示"));
    ZoomInButton = toolButton(bar, QStringLiteral("拡"), QStringLiteral("拡大"));
    ZoomOutButton = toolButton(bar, QStringLiteral("縮"), QStringLiteral("縮小"));
    DispZoom = new QLabel(QStringLiteral("100%"), bar);
    DispZoom->setFixedSize(50, 26);
    DispZoom->setAlignment(Qt::AlignCenter);
    DispZoom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PgJump = toolButton(bar, QStringLiteral("Jmp"), QStringLiteral("ﾍﾟｰｼﾞ指定"), 34);
    PgJump->setStyleSheet(QStringLiteral("color: red"));
    TopPage = toolButton(bar, QStringLiteral("|◀"), QStringLiteral("先頭ﾍﾟｰｼﾞ"));
    PrevPage = toolButton(bar, QStringLiteral("◀"), QStringLiteral("前ﾍﾟｰｼﾞ"));
    NextPage = toolButton(bar, QStringLiteral("▶"), QStringLiteral("次ﾍﾟｰｼﾞ"));
    LastPage = toolButton(bar, QStringLiteral("▶|"), QStringLiteral("最終ﾍﾟｰｼﾞ"));
    CurrentPage = toolButton(bar, QStringLiteral("頁"), QStringLiteral("現在のページを印刷"));
    WherePage = new QLabel(bar);
    WherePage->setFixedSize(90, 26);
    WherePage->setAlignment(Qt::AlignCenter);
    WherePage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PrevPaper = toolButton(bar, QStringLiteral("前の帳票"), QStringLiteral("前の帳票"), 80);
    NextPaper = toolButton(bar, QStringLiteral("次の帳票"), QStringLiteral("次の帳票"), 80);
    for (QWidget *w : std::initializer_list<QWidget *>{CloseButton, PrintButton, PrintSetupButton, SB_MARGIN,
                                                       ZoomJustButton, SpeedButton3, ZoomInButton, ZoomOutButton,
                                                       DispZoom, PgJump, TopPage, PrevPage, NextPage, LastPage,
                                                       CurrentPage, WherePage})
        bl->addWidget(w);
    createSavedPreviewButtons(bar);
    bl->addSpacing(20);
    bl->addWidget(PrevPaper);
    bl->addSpacing(2);
    bl->addWidget(NextPaper);
    bl->addStretch();

    ScrollBox = new QScrollArea(this);
    // FormResize sizes the sheet itself; with resizing on, the scroll area would fit the sheet to
    // the window and undo the zoom.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Created without a parent, since setWidget below makes the scroll area its owner. The paper
    // frame lies on the sheet and the page box on the paper, so they scroll together.
    auto *sheet = new QWidget;
    PaperPanel = new QFrame(sheet);
    static_cast<QFrame *>(PaperPanel)->setFrameStyle(QFrame::Box | QFrame::Plain);
    static_cast<QFrame *>(PaperPanel)->setLineWidth(2);
    PaperPanel->setAutoFillBackground(true);
    QPalette pal = PaperPanel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    PaperPanel->setPalette(pal);
    ImagePaintBox = new TV64PageBox(this, PaperPanel);
    ScrollBox->setWidget(sheet);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(bar);
    l->addWidget(ScrollBox, 1);

    connect(CloseButton, &QToolButton::clicked, this, &TImageDispForm::CloseButtonClick);
    connect(PrintButton, &QToolButton::clicked, this, &TImageDispForm::PrintButtonClick);
    connect(PrintSetupButton, &QToolButton::clicked, this, &TImageDispForm::PrintSetupButtonClick);
    connect(SB_MARGIN, &QToolButton::clicked, this, &TImageDispForm::SB_MARGINClick);
    connect(ZoomJustButton, &QToolButton::clicked, this, &TImageDispForm::ZoomJustButtonClick);
    connect(SpeedButton3, &QToolButton::clicked, this, &TImageDispForm::SpeedButton3Click);
    connect(ZoomInButton, &QToolButton::clicked, this, &TImageDispForm::ZoomInButtonClick);
    connect(ZoomOutButton, &QToolButton::clicked, this, &TImageDispForm::ZoomOutButtonClick);
    connect(PgJump, &QToolButton::clicked, this, &TImageDispForm::PgJumpClick);
    // The page buttons take no focus: their keys page from anywhere in the
    // window, as the buttons do (a disabled button's key does nothing).
    const auto pageKey = [this](Qt::Key key, QToolButton *button) {
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    };
    pageKey(Qt::Key_Home, TopPage);
    pageKey(Qt::Key_PageUp, PrevPage);
    pageKey(Qt::Key_PageDown, NextPage);
    pageKey(Qt::Key_End, LastPage);
    connect(TopPage, &QToolButton::clicked, this, &TImageDispForm::Top_PageClick);
    connect(PrevPage, &QToolButton::clicked, this, &TImageDispForm::DispPrev);
    connect(NextPage, &QToolButton::clicked, this, &TImageDispForm::DispNext);
    connect(LastPage, &QToolButton::clicked, this, &TImageDispForm::Bottom_PageClick);
    connect(CurrentPage, &QToolButton::clicked, this, &TImageDispForm::CurrentPageClick);
    connect(PrevPaper, &QToolButton::clicked, this, &TImageDispForm::PrevPaperClick);
    connect(NextPaper, &QToolButton::clicked, this, &TImageDispForm::NextPaperClick);
    resize(900, 700);
}

TImageDispForm::~TImageDispForm() = default;

int TImageDispForm::ppi() const
{
    return logicalDpiX();
}

QSize TImageDispForm::PaperMm() const
{
    int w = 0;
    int h = 0;
    // The size comes back through w and h, in millimetres.
    GetPaperMillimetres(VdbPrint().GetPaperSize(), w, h);
    // Orientation 1 lies on its side: 210 x 297 becomes 297 x 210. From PaperMode 2 on the size is
    // used as it comes.
    if (V64Render().PaperMode < 2 && VdbPrint().Orientation() == 1)
        std::swap(w, h);
    return QSize(w, h);
}

void TImageDispForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The set-up runs once, at the first show, and not in the constructor: CreatePreview sets the
    // buttons, paper and orientation after construction and the set-up reads them. FormShow goes
    // first because it fills the pixel factors and loads the form's fields.
    if (!m_setUp) {
        m_setUp = true;
        FormShow();
        FormCreate();
    }
}

void TImageDispForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Before the set-up there is no page to lay out, so earlier size events are ignored.
    if (m_setUp)
        FormResize();
}

void TImageDispForm::closeEvent(QCloseEvent *event)
{
    // The close box keeps the code of the set-up.
    QDialog::closeEvent(event);
}

void TImageDispForm::FormShow()
{
    // Pixels per tenth of a millimetre, an inch being 254 tenths: 96 pixels per inch give about
    // 0.378.
    FXPixel = FYPixel = ppi() / 254.0;
    const QString form = V64Render().ShownFormFile;
    try {
        if (!form.trimmed().isEmpty())
            ReadFormVersion(form);
        HensuuYomikomi(form, 0, 0);
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.FormShow"), e);
    }
}

// Tries the zoom steps, in tenths, from 200% down to 50% and answers the largest at which the
// whole paper fits with 15 pixels to spare across and 10 down. A 210 x 297 mm sheet at 96 pixels
// per inch in a viewport of 1900 x 1000 gives 8: step 9 needs 1010 + 10 pixels of height, step 8
// only 898 + 10. The answer is 0 when even 50% is too large, and callers then keep their zoom.
int TImageDispForm::fitZoom() const
{
    const QSize mm = PaperMm();
    const QSize room = ScrollBox->viewport()->size();
    for (int z = 20; z >= 5; --z) {
        const int w = V64Round(ppi() * mm.width() / 25.4 * z / 10);
        const int h = V64Round(ppi() * mm.height() / 25.4 * z / 10);
        if (room.width() >= w + 15 && room.height() >= h + 10)
            return z;
    }
    return 0;
}

void TImageDispForm::FormCreate()
{
    TV64RenderState &st = V64Render();
    try {
        // The code returned if the window is closed by its close box: 0 when the report buttons
        // are offered, 1 when they are not. isVisibleTo asks for the button's own setting, whether
        // or not the window is on screen yet.
        FCloseBool = PrevPaper->isVisibleTo(this) ? 0 : 1;
        st.ZoomStep = V64Def.Zoom;
        DispZoom->setText(QStringLiteral("%1%").arg(st.ZoomStep * 10));
        PreparePages();
        // The page is laid out at the job's zoom first; if the whole sheet fits at some step, that
        // step replaces it and the layout is done again.
        FormResize();
        WherePage->setText(QStringLiteral("%1/%2").arg(st.ShownPage).arg(st.TotalPages));
        if (const int z = fitZoom()) {
            st.ZoomStep = z;
            DispZoom->setText(QStringLiteral("%1%").arg(st.ZoomStep * 10));
            FormResize();
        }
        // Owned by this window and reused for each opening of the margin dialog. It does not exist
        // before the first show, which SB_MARGINClick relies on.
        FYOHAKU = new Tfmyohaku(this);
        // One entry per page, in page order, as ApplyPageOrientation looks them up.
        OrientationList =
            PageOrientations(st.ShownDataFile, V64Def.Orientation).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ApplyPageOrientation();
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.FormCreate"), e);
    }
}

void TImageDispForm::FormResize()
{
    TV64RenderState &st = V64Render();
    try {
        // Back to the top left corner before the geometry changes, so each new layout, zooming
        // included, starts from there.
        ScrollBox->horizontalScrollBar()->setValue(0);
        ScrollBox->verticalScrollBar()->setValue(0);
        TVDBPrint &vdb = VdbPrint();
        vdb.ResetUserPaperSize();
        const QSize mm = PaperMm();
        const QSize printable = vdb.PrintableMm();
        const double z = st.ZoomStep / 10.0;
        int pw = 0;
        int ph = 0;
        if (st.PaperMode < 2) {
            // Millimetres to screen pixels at the current zoom: 210 mm at 96 pixels per inch and
            // 100% are 794 pixels.
            pw = V64Round(ppi() * mm.width() / 25.4 * z);
            ph = V64Round(ppi() * mm.height() / 25.4 * z);
        } else {
            // From PaperMode 2 on the sheet is built from the printable area, with 10 mm added in
            // each direction and the same 2 pixels that the page box gets.
            pw = V64Round((printable.width() + 10) / 25.4 * ppi() * z) + 2;
            ph = V64Round((printable.height() + 10) / 25.4 * ppi() * z) + 2;
        }
        // Centres the paper but never starts it left of 15. A viewport of 1009 and a paper of 794
        // give (1009 - 15 - 794) / 2 = 100.
        const int left = qMax(15, V64Round((ScrollBox->viewport()->width() - 15 - pw) / 2.0));
        const int top = 10;
        PaperPanel->setGeometry(left, top, pw, ph);
        const int bw = V64Round(printable.width() / 25.4 * ppi() * z) + 2;
        const int bh = V64Round(printable.height() / 25.4 * ppi() * z) + 2;
        // Centred on the paper, so the unprintable border is taken as equal on opposite sides.
        ImagePaintBox->setGeometry(V64Round((pw - bw) / 2.0), V64Round((ph - bh) / 2.0), bw, bh);
        // Room beyond the paper: 14 pixels at the right, 22 at the bottom.
        ScrollBox->widget()->resize(left + pw + 14, top + ph + 22);
        // The border on one side, rounded to whole millimetres and then turned into tenths, the
        // unit of the margins. The page box starts that far inside the paper, so the border is
        // taken off the margins: with 210 mm of paper, 200 mm printable and a left margin of 0, hx
        // is 50 and LeftOffset is -50.
        const int hx = V64Round((mm.width() - printable.width()) / 2.0) * 10;
        const int hy = V64Round((mm.height() - printable.height()) / 2.0) * 10;
        st.LeftOffset = V64Def.LMARGIN - hx;
        st.TopOffset = V64Def.TMARGIN - hy;
        st.EvenLeftShift = V64Def.ELMARGIN;
        // Needed even when the box keeps its size, since a new margin changes only the offsets and
        // Qt would not repaint for that.
        ImagePaintBox->update();
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.FormResize"), e);
    }
}

void TImageDispForm::paintPage(QPainter &painter)
{
    TV64RenderState &st = V64Render();
    // A paint that arrives while another is still running is skipped, for example one caused by a
    // message box opened below. Once the data file has been found missing, nothing is drawn any
    // more in this window.
    if (st.DrawingBusy || m_dataMissing)
        return;
    st.DrawingBusy = true;
    TV64TextFile form;
    TV64TextFile data;
    try {
        if (BeforePaintHook)
            BeforePaintHook();
        const QString formName = st.ShownFormFile;
        bool hasForm = false;
        if (!formName.trimmed().isEmpty()) {
            if (QFileInfo(formName).isFile()) {
                // A form file that cannot be opened leaves hasForm false, and the data is drawn
                // without it.
                hasForm = form.Open(formName, true);
            } else if (!m_formMissingShown) {
                // A form file gone since the preview opened: said once, the pages drawn without it.
                m_formMissingShown = true;
                ShowMessageBox(missing(formName), MsgType::Error);
            }
        }
        const QString dataName = st.ShownDataFile;
        if (dataName.isEmpty() || !QFileInfo(dataName).isFile()) {
            // One box; the preview then stays blank without asking again.
            m_dataMissing = true;
            ShowMessageBox(dataName.isEmpty() ? QStringLiteral("印刷ファイルの指定がありません。")
                                              : QStringLiteral("\"") + dataName + QStringLiteral("\"が見つかりません。"),
                           MsgType::Error);
            // This return passes by the reset at the end, so the flag has to be cleared here as
            // well.
            st.DrawingBusy = false;
            return;
        }
        // Ends in the handler below, which writes to the error log and shows no box, since a paint
        // may come again at any time.
        if (!data.Open(dataName, true))
            throw std::runtime_error("the data file cannot be opened");
        TV64PainterCanvas c(painter, false);
        // Draws the frame of the printable area, then sets the pen back so that the page does not
        // start with the frame's pen.
        c.Brush = {0xFFFFFF, 0};
        c.Pen = {0xFF0000, 0, 2, false};
        c.Rectangle(0, 0, ImagePaintBox->width() - 1, ImagePaintBox->height() - 1);
        c.Pen = {0, 0, 0, false};
        const bool even = st.ShownPage % 2 == 0;
        int formIndex = 0;
        if (hasForm) {
            // The form pages cycle within those whose fields are loaded.
            const int n = qBound(1, CountPages(formName, false), V64FormPages);
            formIndex = (st.ShownPage - 1) % n;
            // The form is drawn before the data, so the data lies on top of it.
            if (SkipToPage(form, st.ShownPage, true))
                OutputPage(QStringLiteral("FOM"), form, c, ppi(), FXPixel, FYPixel, st.ZoomStep, even, 0, 0, 0);
        }
        data.Reset();
        // The data gets formIndex so that it is laid out by the fields of the form page belonging
        // to this page.
        if (SkipToPage(data, st.ShownPage, false))
            OutputPage(QStringLiteral("DAT"), data, c, ppi(), FXPixel, FYPixel, st.ZoomStep, even, formIndex, 0, 0);
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.ImageBoxPaint"), e);
    }
    form.Close();
    data.Close();
    // Cleared in every outcome: a failed paint must not leave the preview blank.
    st.DrawingBusy = false;
}

void TImageDispForm::zoomDisp()
{
    // ZoomStep counts tenths, so 8 shows as 80%. The caller has already changed it.
    DispZoom->setText(QStringLiteral("%1%").arg(V64Render().ZoomStep * 10));
    FormResize();
    ImagePaintBox->update();
}

// Callers set ShownPage first. The orientation is applied before the repaint because it can change
// the size and place of the page box.
void TImageDispForm::showPage()
{
    TV64RenderState &st = V64Render();
    st.RenderPageIndex = st.ShownPage;
    ApplyPageOrientation();
    WherePage->setText(QStringLiteral("%1/%2").arg(st.ShownPage).arg(st.TotalPages));
    ImagePaintBox->update();
}

void TImageDispForm::ZoomInButtonClick()
{
    // 20 and 5 are the limits that fitZoom and CreatePreview use too, 200% and 50%.
    if (V64Render().ZoomStep < 20) {
        ++V64Render().ZoomStep;
        zoomDisp();
    }
}

void TImageDispForm::ZoomOutButtonClick()
{
    if (V64Render().ZoomStep > 5) {
        --V64Render().ZoomStep;
        zoomDisp();
    }
}

void TImageDispForm::SpeedButton3Click()
{
    if (V64Render().ZoomStep != 10) {
        V64Render().ZoomStep = 10;
        zoomDisp();
    }
}

void TImageDispForm::ZoomJustButtonClick()
{
    // 0 means that no step fits; the zoom then stays as it is.
    if (const int z = fitZoom()) {
        V64Render().ZoomStep = z;
        zoomDisp();
    }
}

void TImageDispForm::Top_PageClick()
{
    V64Render().ShownPage = 1;
    showPage();
}

void TImageDispForm::Bottom_PageClick()
{
    V64Render().ShownPage = V64Render().TotalPages;
    showPage();
}

void TImageDispForm::DispPrev()
{
    TV64RenderState &st = V64Render();
    if (st.TotalPages > 1 && st.ShownPage > 1) {
        --st.ShownPage;
        showPage();
    }
    // Written again even when the first page is already shown and nothing moved.
    WherePage->setText(QStringLiteral("%1/%2").arg(st.ShownPage).arg(st.TotalPages));
}

void TImageDispForm::DispNext()
{
    TV64RenderState &st = V64Render();
    if (st.TotalPages > 1 && st.ShownPage < st.TotalPages) {
        ++st.ShownPage;
        showPage();
    }
    WherePage->setText(QStringLiteral("%1/%2").arg(st.ShownPage).arg(st.TotalPages));
}

void TImageDispForm::PgJumpClick()
{
    TV64RenderState &st = V64Render();
    try {
        const std::optional<QString> answer = dialogs().PageJump(
            this, QStringLiteral("ページ指定"), QStringLiteral("表示したいページ番号を入力してください"), QStringLiteral("1"));
        bool ok = false;
        // A cancelled dialog and a text that is no number both count as page 1. A number outside 1
        // to TotalPages leaves the shown page alone.
        int n = answer.value_or(QStringLiteral("1")).trimmed().toInt(&ok);
        if (!ok)
            n = 1;
        if (n >= 1 && n <= st.TotalPages) {
            st.ShownPage = n;
            st.RenderPageIndex = n;
            WherePage->setText(QStringLiteral("%1/%2").arg(st.ShownPage).arg(st.TotalPages));
        }
        ApplyPageOrientation();
        ImagePaintBox->update();
        // The input dialog was in front, so the preview is raised again.
        bringToFront();
    } catch (const std::exception &e) {
        logError(QStringLiteral("ImageDispForm.PgJumpClick"), e);
    }
}

void TImageDispForm::ApplyPageOrientation()
{
    const TV64RenderState &st = V64Render();
    // Pages count from 1 and the list from 0: page 3 reads entry 2. A page without an entry keeps
    // the orientation in force.
    if (st.ShownPage < 1 || OrientationList.size() < st.ShownPage)
        return;
    const int o = StrToIntDef(OrientationList.at(st.ShownPage - 1), V64Def.Orientation);
    // Laid out anew only on a real change, because FormResize also scrolls back to the corner.
    if (o != VdbPrint().Orientation()) {
        VdbPrint().SetOrientation(o);
        FormResize();
    }
}

void TImageDispForm::PrintButtonClick()
{
    if (!V64Def.Permit)
        return;
    TV64RenderState &st = V64Render();
    TVDBPrint &vdb = VdbPrint();
    // The print job runs on the same V64Def, render state and printer as the preview. Everything
    // that must survive it is copied first and written back after the handler below, so a failed
    // print is followed by the same restoring as a good one.
    const QString keptForm = V64Def.FormFile;
    const QString keptData = V64Def.DataFile;
    const int keptOrientation = vdb.Orientation();
    const int keptPage = st.ShownPage;
    const bool keptDlg = V64Def.ShowDLG;
    const QString shownForm = st.ShownFormFile;
    const QString shownData = st.ShownDataFile;
    const int total = st.TotalPages;
    try {
        // Prints the files on screen, whatever V64Def names at the moment, with the print dialog
        // on and at 100%.
        V64Def.FormFile = shownForm;
        V64Def.DataFile = shownData;
        V64Def.ShowDLG = true;
        V64Def.Zoom = 10;
        // The job goes to the printer selected now, which need not be the one the preview was
        // opened with.
        V64Def.PRINTERNUM = vdb.PrinterIndex();
        SetPaperRatios();
        PrintOutJob(V64Def);
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.印刷"), e);
    }
    st.ShownFormFile = shownForm;
    st.ShownDataFile = shownData;
    st.TotalPages = total;
    st.ShownPage = keptPage;
    st.RenderPageIndex = keptPage;
    WherePage->setText(QStringLiteral("%1/%2").arg(st.ShownPage).arg(st.TotalPages));
    V64Def.FormFile = keptForm;
    V64Def.DataFile = keptData;
    V64Def.ShowDLG = keptDlg;
    // The orientation goes back before the layout, since PaperMm reads it there.
    vdb.SetOrientation(keptOrientation);
    SetPaperRatios();
    FormResize();
}

void TImageDispForm::CurrentPageClick()
{
    if (!V64Def.Permit)
        return;
    TV64RenderState &st = V64Render();
    TVDBPrint &vdb = VdbPrint();
    const QString keptForm = V64Def.FormFile;
    const QString keptData = V64Def.DataFile;
    const QString shownForm = st.ShownFormFile;
    const QString shownData = st.ShownDataFile;
    try {
        V64Def.FormFile = shownForm;
        V64Def.DataFile = shownData;
        V64Def.Zoom = 10;
        V64Def.PRINTERNUM = vdb.PrinterIndex();
        SetPaperRatios();
        // Prints the one page shown, in the orientation it is shown in. ShowDLG stays as the job
        // set it, unlike in PrintButtonClick.
        PrintCurrentPage(V64Def, st.ShownPage, vdb.Orientation());
        st.RenderPageIndex = st.ShownPage;
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.現在のページ"), e);
    }
    // Put back after success and failure alike, as the next paint opens the files named here.
    st.ShownFormFile = shownForm;
    st.ShownDataFile = shownData;
    V64Def.FormFile = keptForm;
    V64Def.DataFile = keptData;
    SetPaperRatios();
    FormResize();
}

void TImageDispForm::PrintSetupButtonClick()
{
    try {
        dialogs().PrinterSetup(this);
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.ﾌﾟﾘﾝﾀ設定"), e);
    }
    // Done whatever the dialog's outcome, since paper, orientation and printable area may all be
    // different now and the layout is derived from them.
    SetPaperRatios();
    FormResize();
}

void TImageDispForm::SB_MARGINClick()
{
    TVDBPrint &vdb = VdbPrint();
    try {
        FYOHAKU->SetTOPMargin(V64Def.TMARGIN);
        FYOHAKU->SetLEFTMargin(V64Def.LMARGIN);
        // The spacing corrections belong to the job's own paper. When the printer is set to
        // another size, the group is hidden and V_RATIO and H_RATIO are neither shown nor changed.
        const bool same = vdb.GetPaperSize() == V64Def.PaperSize;
        FYOHAKU->ShowSpacing(same);
        if (same) {
            FYOHAKU->SetTATEHOSEI(V64Def.V_RATIO);
            FYOHAKU->SetYOKOHOSEI(V64Def.H_RATIO);
        }
        // Only an accepted dialog changes the job. The lines after the handler run after a cancel
        // too and then lay out the page with the old values.
        if (dialogs().ExecMargin(*FYOHAKU) == QDialog::Accepted) {
            V64Def.TMARGIN = FYOHAKU->TOPMargin();
            V64Def.LMARGIN = FYOHAKU->LEFTMargin();
            if (vdb.GetPaperSize() == V64Def.PaperSize) {
                // 0 stands for a correction that was never set and is stored as 1000, no
                // correction. It can come back when an ExecMargin replacement accepts without
                // Button1Click, which itself adds 1000.
                V64Def.V_RATIO = FYOHAKU->TATEHOSEI() == 0 ? 1000 : FYOHAKU->TATEHOSEI();
                V64Def.H_RATIO = FYOHAKU->YOKOHOSEI() == 0 ? 1000 : FYOHAKU->YOKOHOSEI();
            }
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.余白設定"), e);
    }
    bringToFront();
    SetPaperRatios();
    FormResize();
    ImagePaintBox->update();
}

void TImageDispForm::CloseButtonClick()
{
    // The code has to be set before done ends the dialog: 0 for closing, -1 for the previous
    // report, 1 for the next. ShowPreview hands it to its caller.
    FCloseBool = 0;
    done(QDialog::Accepted);
}

void TImageDispForm::PrevPaperClick()
{
    FCloseBool = -1;
    done(QDialog::Accepted);
}

void TImageDispForm::NextPaperClick()
{
    FCloseBool = 1;
    done(QDialog::Accepted);
}

void TImageDispForm::bringToFront()
{
    // A window that is not on screen is left alone.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

// ---- the driver ----

std::unique_ptr<TImageDispForm> CreatePreview(TV64DEF &rec)
{
    // A null result means that no preview can be shown. ShowPreview then answers 0, the same code
    // as the close button.
    if (!V64Ready())
        return nullptr;
    TV64RenderState &st = V64Render();
    std::unique_ptr<TImageDispForm> form;
    try {
        st.ShownFormFile = rec.FormFile;
        st.ShownDataFile = rec.DataFile;
        // The caller may pass V64Def itself, and then there is nothing to copy. From here on
        // V64Def is the working record; rec is still read for the printer number, the report
        // buttons and SetDevMode.
        if (&rec != &V64Def)
            copyForPreview(rec, V64Def);
        st.RenderPageIndex = 1;
        st.WorkVRatio = 0;
        st.WorkHRatio = 0;
        // Both files are checked before a window is built. The data file must exist, while the
        // form may be left out: an empty name passes and only a named but absent file is refused.
        if (!QFileInfo(st.ShownDataFile).isFile()) {
            ShowMessageBox(missing(st.ShownDataFile), MsgType::Error);
            return nullptr;
        }
        if (!st.ShownFormFile.trimmed().isEmpty() && !QFileInfo(st.ShownFormFile).isFile()) {
            ShowMessageBox(missing(st.ShownFormFile), MsgType::Error);
            return nullptr;
        }
        TVDBPrint &vdb = VdbPrint();
        // Selected before the paper is looked up and set below, so that those calls work on the
        // job's printer.
        vdb.SetPrinterIndex(rec.PRINTERNUM);
        // Values out of range are replaced, not clamped: 120 copies become 1, and a zoom step of
        // 25 becomes 10, which is 100%.
        if (V64Def.Copies < 1 || V64Def.Copies > 99)
            V64Def.Copies = 1;
        if (V64Def.Zoom < 5 || V64Def.Zoom > 20)
            V64Def.Zoom = 10;
        // A paper size of 0 means that none was given, so it is found from the name and
        // dimensions.
        if (V64Def.PaperSize == 0)
            V64Def.PaperSize = vdb.GetPaperNumber(V64Def.PaperName, V64Def.PaperLength, V64Def.PaperWidth, 9);
        form = std::make_unique<TImageDispForm>(QApplication::activeWindow());
        form->setWindowTitle(V64Def.Title.left(64));
        // Both report buttons appear as soon as one is usable; the other is then shown disabled.
        // Their visibility also decides the starting close code in FormCreate.
        const bool reports = rec.PrevPaperButton || rec.NextPaperButton;
        form->PrevPaper->setVisible(reports);
        form->NextPaper->setVisible(reports);
        form->PrevPaper->setEnabled(rec.PrevPaperButton);
        form->NextPaper->setEnabled(rec.NextPaperButton);
        // The print handlers test Permit again, so a call that does not come through a button
        // prints nothing either.
        if (!V64Def.Permit) {
            form->PrintButton->setEnabled(false);
            form->PrintSetupButton->setEnabled(false);
            form->CurrentPage->setEnabled(false);
        }
        form->CurrentPage->setVisible(V64Def.CurrentPage);
        // An output paper other than the job's own takes precedence. The size then differs from
        // V64Def.PaperSize, and SB_MARGINClick hides the spacing corrections.
        vdb.SetPaperSize(V64Def.OutPutPaper != 0 ? V64Def.OutPutPaper : V64Def.PaperSize);
        vdb.SetOrientation(V64Def.Orientation);
        vdb.SetDevMode(rec);
        // Comes after paper and orientation are set, in the same order as in the handlers that
        // change the printer later.
        SetPaperRatios();
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.開始"), e);
        // A form already built is destroyed here by its unique_ptr.
        return nullptr;
    }
    return form;
}

int ShowPreview(TV64DEF &rec)
{
    std::unique_ptr<TImageDispForm> form = CreatePreview(rec);
    if (!form)
        return 0;
    try {
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
        // Runs the window modally; the first show inside exec does the set-up, so its layout
        // starts from the shared state that CreatePreview left.
        form->exec();
    } catch (const std::exception &e) {
        logError(QStringLiteral("PREVIEW.開始"), e);
    }
    // Read while the form still exists. It holds the code of the button that ended the window or,
    // after the close box, the one FormCreate chose.
    return form->FCloseBool;
}
