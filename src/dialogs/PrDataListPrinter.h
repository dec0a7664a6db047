#pragma once
// The data-list print through the print library: the list's commands written
// by a print-job component (TVellum64) into its print data file, which the
// preview window shows and the print-out driver prints or writes into a PDF
// file.
#include "datasets/PrDataList.h"

#include <QString>

class QWidget;
class TVellum64;

// The Noto face a print font name falls back to when its own face is missing.
QString DataListPrintFamily(const QString &AFontName);

// The list's commands as lines of the job's data file; BeginDoc starts the
// job (orientation and colours of the list), EndDoc closes it.
class TV64DataListCanvas : public IDataListCanvas {
public:
    explicit TV64DataListCanvas(TVellum64 &AJob) : m_job(AJob) {}
    void BeginDoc(int AOrientation, const TDataListPrintColors &AColors) override;
    void NewPage() override;
    void Text(int AX, int AY, const QString &AText, const QString &AFont, int ASize, TPrAlign AAlign, int AWidth) override;
    void Line(int AX1, int AY1, int AX2, int AY2, int APenWidth, int APenStyle, qint32 AColor) override;
    void EndDoc() override;

private:
    TVellum64 &m_job;
};

// The print job's settings of the list: title, data file in the temporary
// folder, A4, no margins, zoom 10, no form, printing permitted.
void PrepareDataListJob(TVellum64 &AJob);
// Writes the list's print data file through the job (EndDoc also after an
// error).
void WriteDataListJob(TPrDataList &AList, TVellum64 &AJob);

// Writes the job into a PDF file; false when it cannot be written.
bool PrintDataListToPdf(TPrDataList &AJob, const QString &AFileName);
// AMode 0 previews, any other value prints (after the print dialog).
void PrintDataListOut(TPrDataList &AJob, int AMode, QWidget *AParent);
// Tests: every preview or print goes into this PDF file instead (empty: off).
void SetDataListPrintFileForTests(const QString &AFileName);
