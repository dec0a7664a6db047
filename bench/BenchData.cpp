/*
 * Generates the benchmarks' data sets into a folder on disk and reads or restarts the process's
 * peak memory through procfs. A request for a data set goes first to a map kept for the process,
 * then to a marker file in the cache folder, and only when both miss is the set generated.
 */
#include "BenchData.h"

#include "TestDatabases.h"

#include "platform/fb/EmbeddedEnv.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>

namespace bench {

void useProgramEngine()
{
    // The root is set first, so the tests' environment keeps it.
    static QTemporaryDir dir;
    // The folder is static, so the engine root stays on disk until the process ends.
    if (dir.isValid())
        fb::useEngineRoot(dir.filePath(QStringLiteral("root")));
    tvtest::TestDatabases::useEmbeddedEnvironment();
}

QString dataSetFolder(int lines)
{
    static QMap<int, QString> ready;
    if (ready.contains(lines))
        return ready.value(lines);
    const QString dir = QDir(QStringLiteral(TV_BENCH_CACHE_DIR)).filePath(QStringLiteral("lines-%1").arg(lines));
    // The name carries the arguments: 20000 lines give "made-20000-2024-3" inside "lines-20000",
    // so another seed misses the marker and generates the set again.
    const QString marker = QDir(dir).filePath(QStringLiteral("made-%1-%2-%3").arg(lines).arg(FiscalYear).arg(Seed));
    if (!tvtest::TestDatabases::madeAfterSchema(marker) || !QFile::exists(QDir(dir).filePath(QStringLiteral("tvacc2.fdb")))) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        std::fprintf(stderr, "generating %d journal lines into %s ...\n", lines, qPrintable(dir));
        tvtest::TestDatabases::createDemoDataSet(QDir(dir), lines, FiscalYear, Seed);
        // The empty marker is created last, so a generation that was cut short leaves none and is
        // done again.
        QFile m(marker);
        m.open(QIODevice::WriteOnly);
    }
    ready.insert(lines, dir);
    return dir;
}

double peakRssMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // A line "VmHWM:   204800 kB" loses its six-character label and its unit, and 204800 KiB
        // come out as 200 MiB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void resetPeakRss()
{
    // On Linux, writing 5 here sets VmHWM back to the current resident size; if the file can't be
    // opened, the old peak stays.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace bench
