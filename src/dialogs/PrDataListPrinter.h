#pragma once
// The data-list print on Qt's print support: the canvas of the list print
// drawn with QPainter on a printer or a PDF, the preview in
// QPrintPreviewDialog and the print through the print dialog. "ＭＳ 明朝" and
// "ＭＳ ゴシック" are drawn in Noto Serif CJK JP and Noto Sans CJK JP.
#include "datasets/PrDataList.h"

#include <QFont>
#include <QString>

class QPagedPaintDevice;
class QPainter;
class QWidget;

// The face a print font name is drawn in.
QString DataListPrintFamily(const QString &AFontName);

class TPainterDataListCanvas : public IDataListCanvas {
public:
    // Draws onto ADevice, which must stay alive until EndDoc.
    explicit TPainterDataListCanvas(QPagedPaintDevice &ADevice);
    ~TPainterDataListCanvas() override;
    void BeginDoc(int AOrientation, const TDataListPrintColors &AColors) override;
    void NewPage() override;
    void Text(int AX, int AY, const QString &AText, const QString &AFont, int ASize, TPrAlign AAlign, int AWidth) override;
    void Line(int AX1, int AY1, int AX2, int AY2, int APenWidth, int APenStyle, qint32 AColor) override;
    void EndDoc() override;

private:
    QColor color(qint32 ABgr) const;
    QPagedPaintDevice &m_device;
    QPainter *m_painter = nullptr;
    bool m_mono = false;
};

// Writes the job into a PDF file; false when it cannot be written.
bool PrintDataListToPdf(TPrDataList &AJob, const QString &AFileName);
// AMode 0 previews, any other value prints (after the print dialog).
void PrintDataListOut(TPrDataList &AJob, int AMode, QWidget *AParent);
// Tests: every preview or print goes into this PDF file instead (empty: off).
void SetDataListPrintFileForTests(const QString &AFileName);
