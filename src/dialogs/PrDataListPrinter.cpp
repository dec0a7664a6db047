#include "dialogs/PrDataListPrinter.h"

#include "foundation/MessageSink.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

QString g_testFile;

// 0.1 mm in points.
constexpr double UnitsPerPoint = 254.0 / 72.0;

QPageLayout a4(int AOrientation)
{
    return QPageLayout(QPageSize(QPageSize::A4), AOrientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

} // namespace

QString DataListPrintFamily(const QString &AFontName)
{
    return AFontName.contains(QStringLiteral("ゴシック")) ? QStringLiteral("Noto Sans CJK JP")
                                                          : QStringLiteral("Noto Serif CJK JP");
}

TPainterDataListCanvas::TPainterDataListCanvas(QPagedPaintDevice &ADevice) : m_device(ADevice) {}

TPainterDataListCanvas::~TPainterDataListCanvas()
{
    if (m_painter) {
        m_painter->end();
        delete m_painter;
    }
}

void TPainterDataListCanvas::BeginDoc(int AOrientation, const TDataListPrintColors &AColors)
{
    m_mono = AColors.Mono;
    m_device.setPageLayout(a4(AOrientation));
    m_painter = new QPainter;
    if (!m_painter->begin(&m_device))
        throw std::runtime_error("the print device cannot be opened");
    // Logical units of 0.1 mm from the paper's top left.
    const double scale = m_device.logicalDpiX() / 254.0;
    m_painter->scale(scale, m_device.logicalDpiY() / 254.0);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

void TPainterDataListCanvas::NewPage()
{
    m_device.newPage();
}

QColor TPainterDataListCanvas::color(qint32 ABgr) const
{
    const QColor c(ABgr & 0xFF, (ABgr >> 8) & 0xFF, (ABgr >> 16) & 0xFF);
    if (!m_mono)
        return c;
    const int g = qGray(c.rgb());
    return QColor(g, g, g);
}

void TPainterDataListCanvas::Text(int AX, int AY, const QString &AText, const QString &AFont, int ASize, TPrAlign AAlign,
                                  int AWidth)
{
    if (!m_painter || AText.isEmpty())
        return;
    QFont f(DataListPrintFamily(AFont));
    f.setPixelSize(qMax(1, qRound(ASize * UnitsPerPoint)));
    m_painter->setFont(f);
    m_painter->setPen(Qt::black);
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(AText);
    m_painter->save();
    int x = AX;
    if (AAlign == TPrAlign::Right)
        x = AX - w;
    else if (AAlign == TPrAlign::Center)
        x = AX - w / 2;
    m_painter->translate(x, AY);
    // A text wider than its box is condensed into it.
    if (AWidth > 0 && w > AWidth)
        m_painter->scale(double(AWidth) / w, 1.0);
    m_painter->drawText(0, fm.ascent(), AText);
    m_painter->restore();
}

void TPainterDataListCanvas::Line(int AX1, int AY1, int AX2, int AY2, int APenWidth, int APenStyle, qint32 AColor)
{
    if (!m_painter)
        return;
    QPen pen(color(AColor));
    pen.setWidthF(APenWidth <= 0 ? 1.0 : APenWidth);
    pen.setStyle(APenStyle == 2 ? Qt::DotLine : Qt::SolidLine);
    m_painter->setPen(pen);
    m_painter->drawLine(AX1, AY1, AX2, AY2);
}

void TPainterDataListCanvas::EndDoc()
{
    if (!m_painter)
        return;
    m_painter->end();
    delete m_painter;
    m_painter = nullptr;
}

bool PrintDataListToPdf(TPrDataList &AJob, const QString &AFileName)
{
    QPdfWriter pdf(AFileName);
    pdf.setResolution(254);
    pdf.setTitle(QStringLiteral("データリスト"));
    try {
        TPainterDataListCanvas canvas(pdf);
        AJob.Layout(canvas);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

void SetDataListPrintFileForTests(const QString &AFileName) { g_testFile = AFileName; }

void PrintDataListOut(TPrDataList &AJob, int AMode, QWidget *AParent)
{
    if (!g_testFile.isEmpty()) {
        PrintDataListToPdf(AJob, g_testFile);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("データリスト"));
    printer.setPageLayout(a4(AJob.YousiHoukou));
    if (AJob.DefaultPrintRec.ColorKbn == 0)
        printer.setColorMode(QPrinter::GrayScale);
    auto draw = [&AJob](QPrinter *p) {
        try {
            TPainterDataListCanvas canvas(*p);
            AJob.Layout(canvas);
        } catch (const std::exception &e) {
            ShowMessageBox(QStringLiteral("印刷に失敗しました。\r") + QString::fromUtf8(e.what()), MsgType::Error);
        }
    };
    if (AMode == 0) {
        QPrintPreviewDialog preview(&printer, AParent);
        preview.setWindowTitle(QStringLiteral("印刷プレビュー"));
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, draw);
        preview.exec();
        return;
    }
    QPrintDialog dlg(&printer, AParent);
    if (dlg.exec() == QDialog::Accepted)
        draw(&printer);
}
