// A 2,000-page data list job printed into one PDF file through the
// print-out driver, as "print into PDF" does: header block, the golden
// list's first page repeated.
//   build/bench/bench_printpdf [--benchmark_filter=...]
// Counters: seconds for the whole job, ms per page, the peak resident memory
// of the process (VmHWM) and the PDF's size.
//
// BM_PrintPdfAgainstPlainLoop runs the job and its peer in turn in the same
// process (peer, job, peer, job, ...): the peer is a plain QPainter loop into
// a QPdfWriter that draws the same page (its texts in the same faces and
// sizes, its lines) with the page's commands parsed and its fonts and pens
// made once; as a loop over pages of changing data does, it places a centred
// or right-aligned text by its measured width on every page. It reports the
// medians of wall and CPU seconds of both, their ratios, the median of the
// rounds' own wall ratios and the load average of the machine while it ran.
#include "print/V64Def.h"
#include "BenchClock.h"
#include "printui/V64PrintOut.h"
#include "printui/V64QtPrinter.h"
#include "print/VdbPrint.h"

#include "print/PrintFonts.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::cpuSeconds;
using bench::loadAverage;
using bench::minorFaults;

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

// The golden list's first page as the plain loop draws it: texts and lines
// in device pixels, fonts made once.
struct PlainPage {
    struct Text {
        QPoint at;
        QString text;
        int font = 0;
        int align = 0; // 0 left, 1 centred, 2 right of at
    };
    struct Line {
        QLine line;
        int pen = 0;
    };
    std::vector<QFont> fonts;
    std::vector<QPen> pens;
    std::vector<Text> texts;
    std::vector<Line> lines;
};

PlainPage plainPage(int dpi)
{
    PlainPage page;
    QFile golden(QStringLiteral(TV_BENCH_PRINT_GOLDEN));
    if (!golden.open(QIODevice::ReadOnly))
        return page;
    const auto px = [dpi](int tenthsMm) { return int(tenthsMm * double(dpi) / 254.0 + 0.5); };
    QHash<QString, int> fontIndex;
    QHash<QString, int> penIndex;
    for (const QByteArray &l : golden.readAll().split('\n')) {
        const QString line = QString::fromUtf8(l.trimmed());
        if (line.startsWith(QLatin1String("E;")))
            break;
        const QStringList f = line.split(u';');
        if (f.value(0) == QLatin1String("TEXT")) {
            const QString key = f.value(4) + u'/' + f.value(5);
            auto it = fontIndex.constFind(key);
            if (it == fontIndex.constEnd()) {
                QFont font(V64FontFamily(f.value(4)));
                font.setPixelSize(qMax(1, f.value(5).toInt() * dpi / 72));
                font.setHintingPreference(QFont::PreferNoHinting);
                page.fonts.push_back(font);
                it = fontIndex.insert(key, int(page.fonts.size()) - 1);
            }
            const QFontMetrics fm(page.fonts.at(*it));
            const int align = f.value(9) == QLatin1String("CENTER") ? 1 : f.value(9) == QLatin1String("RIGHT") ? 2 : 0;
            page.texts.push_back(
                {QPoint(px(f.value(1).toInt()), px(f.value(2).toInt()) + fm.ascent()), f.value(3), *it, align});
        } else if (f.value(0) == QLatin1String("LINE")) {
            const QString key = f.value(5) + u'/' + f.value(6);
            auto it = penIndex.constFind(key);
            if (it == penIndex.constEnd()) {
                QPen pen(Qt::black);
                pen.setWidth(f.value(5).toInt());
                pen.setStyle(f.value(6).toInt() == 2 ? Qt::DotLine : Qt::SolidLine);
                page.pens.push_back(pen);
                it = penIndex.insert(key, int(page.pens.size()) - 1);
            }
            page.lines.push_back({QLine(px(f.value(1).toInt()), px(f.value(2).toInt()), px(f.value(3).toInt()),
                                        px(f.value(4).toInt())),
                                  *it});
        }
    }
    return page;
}

// The peer: the page drawn `pages` times into one PDF; false when the writer fails.
bool plainLoop(const QString &pdf, int pages, int dpi)
{
    const PlainPage page = plainPage(dpi);
    if (page.texts.empty())
        return false;
    QPdfWriter writer(pdf);
    writer.setResolution(dpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p;
    if (!p.begin(&writer))
        return false;
    for (int n = 0; n < pages; ++n) {
        if (n > 0 && !writer.newPage())
            return false;
        for (const PlainPage::Line &l : page.lines) {
            p.setPen(page.pens.at(size_t(l.pen)));
            p.drawLine(l.line);
        }
        p.setPen(Qt::black);
        for (const PlainPage::Text &t : page.texts) {
            p.setFont(page.fonts.at(size_t(t.font)));
            QPoint at = t.at;
            if (t.align != 0) {
                const int w = p.fontMetrics().horizontalAdvance(t.text);
                at.rx() -= t.align == 1 ? w / 2 : w;
            }
            p.drawText(at, t.text);
        }
    }
    return p.end();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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

void BM_PrintPdfAgainstPlainLoop(benchmark::State &state)
{
    QTemporaryDir dir;
    const int pages = int(state.range(0));
    const int rounds = int(state.range(1));
    const QString job = makeJob(dir.path(), pages);
    if (job.isEmpty() || !V64StartUp()) {
        state.SkipWithError("the golden list cannot be read or the library cannot start");
        return;
    }
    SetV64PrintStartDelay(0);
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    const QString plainPdf = dir.filePath(QStringLiteral("plain.pdf"));
    std::vector<double> jobWall, jobCpu, plainWall, plainCpu;
    double loadSum = 0;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            loadSum += loadAverage();
            auto start = std::chrono::steady_clock::now();
            double cpu = cpuSeconds();
            long faults = minorFaults();
            // The device's resolution: the peer draws at the same one.
            const int dpi = VdbPrinter().resolution();
            if (!plainLoop(plainPdf, pages, dpi)) {
                state.SkipWithError("the plain loop failed");
                return;
            }
            plainCpu.push_back(cpuSeconds() - cpu);
            plainWall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            const long plainFaults = minorFaults() - faults;

            TV64DEF rec = V64DefaultRecord();
            rec.DataFile = job;
            rec.ShowDLG = false;
            rec.PdfFileName = pdf;
            VdbPrint().SetPdfName(pdf);
            start = std::chrono::steady_clock::now();
            cpu = cpuSeconds();
            faults = minorFaults();
            const bool ok = PrintOutJob(rec);
            faults = minorFaults() - faults;
            jobCpu.push_back(cpuSeconds() - cpu);
            jobWall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            VdbPrint().SetPdfName(QString());
            // Each round's figures: on a loaded machine one round can be far off.
            std::fprintf(stderr, "round %d: plain %.2f s (%.2f CPU s, %ld faults), job %.2f s (%.2f CPU s, %ld faults)\n", r,
                         plainWall.back(), plainCpu.back(), plainFaults, jobWall.back(), jobCpu.back(), faults);
            if (!ok) {
                state.SkipWithError("the job was not printed");
                return;
            }
        }
    }
    const double jw = median(jobWall), jc = median(jobCpu), pw = median(plainWall), pc = median(plainCpu);
    state.counters["job_s"] = jw;
    state.counters["job_cpu_s"] = jc;
    state.counters["plain_s"] = pw;
    state.counters["plain_cpu_s"] = pc;
    state.counters["ratio_wall"] = pw > 0 ? jw / pw : 0;
    state.counters["ratio_cpu"] = pc > 0 ? jc / pc : 0;
    // The median of each round's own ratio: when the machine's speed drifts
    // between rounds, a job and the peer run next to it are compared.
    std::vector<double> paired;
    for (size_t i = 0; i < jobWall.size(); ++i)
        if (plainWall[i] > 0)
            paired.push_back(jobWall[i] / plainWall[i]);
    state.counters["ratio_wall_paired"] = median(paired);
    state.counters["load_1min"] = loadSum / double(jobWall.size());
    state.counters["peak_rss_mb"] = peakResidentKb() / 1024.0;
    state.counters["pdf_mb"] = QFileInfo(pdf).size() / 1048576.0;
    state.counters["plain_pdf_mb"] = QFileInfo(plainPdf).size() / 1048576.0;
}
// 2,000 pages, five rounds of each.
BENCHMARK(BM_PrintPdfAgainstPlainLoop)->Args({2000, 5})->Iterations(1)->Unit(benchmark::kSecond);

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
