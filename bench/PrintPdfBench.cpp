// A 2,000-page data list job printed into one PDF file through the
// print-out driver, as "print into PDF" does: header block, the golden
// list's first page repeated.
//   build/bench/bench_printpdf [--benchmark_filter=...]
// Counters: seconds for the whole job, ms per page, the peak resident memory
// of the process (VmHWM) and the PDF's size.
#include "print/V64Def.h"
#include "printui/V64PrintOut.h"
#include "printui/V64QtPrinter.h"
#include "print/VdbPrint.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

// The golden list's header block and first page, the page repeated.
QString makeJob(const QString &dir, int pages)
{
    QFile golden(QStringLiteral(TV_BENCH_PRINT_GOLDEN));
    if (!golden.open(QIODevice::ReadOnly))
        return QString();
    QList<QByteArray> header;
    QList<QByteArray> page;
    for (const QByteArray &l : golden.readAll().split('\n')) {
        const QByteArray line = l.trimmed();
        if (line.startsWith("E;"))
            break;
        if (line.startsWith('*'))
            header << line;
        else if (!line.isEmpty())
            page << line;
    }
    const QString name = dir + QStringLiteral("/list.TMP");
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    for (const QByteArray &l : header)
        out.write(l + "\r\n");
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            out.write("E;\r\n");
        for (const QByteArray &l : page)
            out.write(l + "\r\n");
    }
    return name;
}

void BM_PrintDataListIntoPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const int pages = int(state.range(0));
    const QString job = makeJob(dir.path(), pages);
    if (job.isEmpty() || !V64StartUp()) {
        state.SkipWithError("the golden list cannot be read or the library cannot start");
        return;
    }
    SetV64PrintStartDelay(0);
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    for (auto _ : state) {
        TV64DEF rec = V64DefaultRecord();
        rec.DataFile = job;
        rec.ShowDLG = false;
        rec.PdfFileName = pdf;
        VdbPrint().SetPdfName(pdf);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = PrintOutJob(rec);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        VdbPrint().SetPdfName(QString());
        if (!ok) {
            state.SkipWithError("the job was not printed");
            return;
        }
        state.counters["seconds"] = s;
        state.counters["ms_per_page"] = s * 1000 / pages;
        state.counters["peak_rss_mb"] = peakResidentKb() / 1024.0;
        state.counters["pdf_mb"] = QFileInfo(pdf).size() / 1048576.0;
    }
}
BENCHMARK(BM_PrintDataListIntoPdf)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallV64QtPrinter();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
