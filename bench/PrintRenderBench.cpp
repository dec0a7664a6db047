// Every page of a 2,000-page data list job drawn into an A4 image at 254 dpi,
// one page after another through one open file, as the print-out does.
//   build/bench/bench_printrender
// Counters: ms per page and the resident memory growth from the first to the
// last page (flat memory means nothing piles up per page).
#include "print/V64Renderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <unistd.h>

namespace {

long residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The golden list's first page, repeated.
QString makeJob(const QString &dir, int pages)
{
    QFile golden(QStringLiteral(TV_BENCH_PRINT_GOLDEN));
    if (!golden.open(QIODevice::ReadOnly))
        return QString();
    QList<QByteArray> page;
    for (const QByteArray &l : golden.readAll().split('\n')) {
        const QByteArray line = l.trimmed();
        if (line.startsWith("E;"))
            break;
        if (!line.startsWith('*') && !line.isEmpty())
            page << line;
    }
    const QString name = dir + QStringLiteral("/list.TMP");
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            out.write("E;\r\n");
        for (const QByteArray &l : page)
            out.write(l + "\r\n");
    }
    return name;
}

void BM_RenderDataListJob(benchmark::State &state)
{
    QTemporaryDir dir;
    const int pages = int(state.range(0));
    const QString job = makeJob(dir.path(), pages);
    if (job.isEmpty()) {
        state.SkipWithError("the golden list cannot be read");
        return;
    }
    QImage image(2100, 2970, QImage::Format_RGB32);
    for (auto _ : state) {
        TV64TextFile f;
        f.Open(job, false);
        long firstKb = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int p = 1; p <= pages; ++p) {
            image.fill(Qt::white);
            QPainter painter(&image);
            TV64PainterCanvas canvas(painter, false);
            V64Render().RenderPageIndex = p;
            OutputPage(QStringLiteral("DAT"), f, canvas, 254, 1, 1, 10, false, 0, 0, 0);
            if (p == 10)
                firstKb = residentKb();
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["ms_per_page"] = ms / pages;
        state.counters["rss_growth_kb"] = double(residentKb() - firstKb);
    }
}
BENCHMARK(BM_RenderDataListJob)->Arg(100)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
