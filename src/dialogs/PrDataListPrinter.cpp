/*
 * Turns a data list into print-library calls and then into a preview, a print-out or a PDF file.
 * Both output functions keep one order: get the output driver ready, set the job up, let the list
 * draw itself through the canvas, then show or print the job. The canvas holds nothing but a
 * reference to the job, so the job must outlive it. An exception during the layout ends the run
 * before anything is shown or printed.
 */
#include "dialogs/PrDataListPrinter.h"

#include "foundation/MessageSink.h"
#include "foundation/GlobalRecords.h"
#include "foundation/WorkPlace.h"
#include "print/V64Def.h"
#include "print/V64Output.h"
#include "printui/V64Preview.h"
#include "print/Vellum64.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

QString g_testFile;

QString alignText(TPrAlign AAlign)
{
    switch (AAlign) {
    case TPrAlign::Center: return QStringLiteral("CENTER");
    case TPrAlign::Right: return QStringLiteral("RIGHT");
    case TPrAlign::Left: break;
    }
    return QStringLiteral("LEFT");
}

// The job goes to the preview and the print-out driver; a program that has
// not plugged them in yet (tests) gets them here.
bool outputReady()
{
    if (!V64Output())
        InstallV64Screens();
    return V64StartUp();
}

} // namespace

QString DataListPrintFamily(const QString &AFontName)
{
    // The Noto face each print font name falls back to.
    return AFontName.contains(QStringLiteral("ゴシック")) ? QStringLiteral("Noto Sans CJK JP")
                                                          : QStringLiteral("Noto Serif CJK JP");
}

void TV64DataListCanvas::BeginDoc(int AOrientation, const TDataListPrintColors &AColors)
{
    m_job.SetOrientation(AOrientation);
    m_job.SetUserColor1(AColors.UserColor1);
    m_job.SetUserColor2(AColors.UserColor2);
    m_job.SetNetColor1(AColors.NetColor1);
    m_job.SetNetColor2(AColors.NetColor2);
    // The seven OCR colours are passed on for a Mono list; for other lists the job keeps the
    // values it already has.
    if (AColors.Mono) {
        m_job.SetOcrGreen(AColors.Green);
        m_job.SetOcrBlue(AColors.Blue);
        m_job.SetOcrBrown(AColors.Brown);
        m_job.SetOcrPink(AColors.Pink);
        m_job.SetOcrOrange(AColors.Orange);
        m_job.SetOcrViolet(AColors.Violet);
        m_job.SetOcrPurple(AColors.Purple);
    }
    m_job.BeginDoc(true);
    m_job.DataHeader();
}

void TV64DataListCanvas::NewPage()
{
    m_job.Ejectpage();
}

void TV64DataListCanvas::Text(int AX, int AY, const QString &AText, const QString &AFont, int ASize, TPrAlign AAlign,
                              int AWidth)
{
    if (AWidth > 0) // condensed into its width when wider
        m_job.Text2(AX, AY, AText, AFont, ASize, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                    alignText(AAlign), AWidth, false, true);
    else
        m_job.NText(AX, AY, AText, AFont, ASize, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                    alignText(AAlign), 0);
}

void TV64DataListCanvas::Line(int AX1, int AY1, int AX2, int AY2, int APenWidth, int APenStyle, qint32 AColor)
{
    // Zero goes over as a plain "0". Other colours become a dollar sign and six upper-case hex
    // digits, with the top byte masked off: 255 gives "$0000FF".
    const QString color = AColor == 0 ? QStringLiteral("0")
                                      : QStringLiteral("$%1").arg(quint32(AColor) & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    m_job.Line(AX1, AY1, AX2, AY2, APenWidth, APenStyle, color, false);
}

void TV64DataListCanvas::EndDoc()
{
    m_job.EndDoc();
}

void PrepareDataListJob(TVellum64 &AJob)
{
    AJob.SetTitle(QStringLiteral("印刷プレビュー"));
    const QString temp = LocalTempFolder();
    // Without a temporary folder the name stays empty, so no path is built relative to the current
    // folder.
    AJob.SetDataFile(temp.isEmpty() ? QString() : QDir(temp).filePath(QStringLiteral("データリスト.TMP")));
    AJob.SetFormFile(QString());
    AJob.SetPaperSize(9);
    AJob.SetTopMargin(0);
    AJob.SetLeftMargin(0);
    AJob.SetZoom(10);
    AJob.SetPrintFom(false);
    AJob.SetModeSw(false);
    AJob.SetPermit(true);
}

void WriteDataListJob(TPrDataList &AList, TVellum64 &AJob)
{
    TV64DataListCanvas canvas(AJob);
    AList.Layout(canvas);
}

void SetDataListPrintFileForTests(const QString &AFileName) { g_testFile = AFileName; }

bool PrintDataListToPdf(TPrDataList &AJob, const QString &AFileName)
{
    if (!outputReady())
        return false;
    TVellum64 job;
    PrepareDataListJob(job);
    job.SetPrnDlg(false);
    try {
        WriteDataListJob(AJob, job);
    } catch (const std::exception &) {
        return false;
    }
    // The PDF name is set after the layout has succeeded, so a failed layout returns before the
    // target file is asked for.
    job.SetPdfFileName(AFileName);
    // A successful print call is not enough: the file must also exist afterwards for the result to
    // be true.
    return job.PrintOut() && QFileInfo(AFileName).isFile();
}

void PrintDataListOut(TPrDataList &AJob, int AMode, QWidget *)
{
    // Tested before the mode and before the driver check, so preview and print both end in the
    // file. The result is dropped here and no message appears.
    if (!g_testFile.isEmpty()) {
        PrintDataListToPdf(AJob, g_testFile);
        return;
    }
    if (!outputReady())
        return;
    TVellum64 job;
    PrepareDataListJob(job);
    try {
        WriteDataListJob(AJob, job);
    } catch (const std::exception &e) {
        ShowMessageBox(QStringLiteral("印刷に失敗しました。\r") + QString::fromUtf8(e.what()), MsgType::Error);
        return;
    }
    if (AMode == 0)
        job.Preview();
    else
        job.PrintOut();
}
