// What a start of the program costs up to the log-on dialog on the screen:
// the caller's argument, the locks, "AppInfo.ini", the export object and the
// version check, the folders, the connection settings file, the data module,
// the main form and the log-on dialog, on an installation laid out as
// scripts/run lays out its demo (system database from the test template).
// The dialog is cancelled as soon as it shows; the way out is not measured.
//
//   startup_ms   mean time from the entry routine's call to the dialog's show
//                (a start as the operator sees it: no data module, globals
//                as at process start)
//   cold_ms      the first start of the process (libraries, engine, the
//                connection settings file written)
//   under_500ms  1 when both stay under half a second
#include "AppTestSupport.h"

#include "app/LogonBox.h"
#include "app/SeisyouMain.h"
#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Notes when a log-on dialog shows and cancels it once the show is done.
class LogonShown : public QObject {
public:
    qint64 shownNs = -1;
    QElapsedTimer clock;

    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::Show && shownNs < 0) {
            if (auto *box = qobject_cast<TLogonBox *>(AWatched)) {
                shownNs = clock.nsecsElapsed();
                QTimer::singleShot(0, box, &QDialog::reject);
            }
        }
        return false;
    }
};

// One start up to the shown log-on; nanoseconds, or -1 when it never showed.
qint64 startOnce(const apptest::Installation &AInst, RecordingMessageSink &ASink)
{
    DestroyDataModule();
    resetGlobals();
    ASink.clear();
    LogonShown probe;
    qApp->installEventFilter(&probe);
    probe.clock.start();
    RunSeisyou(AInst.program(), {});
    qApp->removeEventFilter(&probe);
    return probe.shownNs;
}

void BM_StartToLogon(benchmark::State &state)
{
    apptest::Installation inst;
    inst.systemDatabase();
    RecordingMessageSink sink;
    const ScopedMessageSink scoped(&sink);
    const qint64 cold = startOnce(inst, sink);
    if (cold < 0 || sink.count() > 0) {
        state.SkipWithError(sink.count() ? qPrintable(sink.last().text) : "the log-on never showed");
        return;
    }
    double totalMs = 0;
    for (auto _ : state) {
        const qint64 ns = startOnce(inst, sink);
        if (ns < 0) {
            state.SkipWithError("the log-on never showed");
            return;
        }
        state.SetIterationTime(double(ns) / 1e9);
        totalMs += double(ns) / 1e6;
    }
    const double meanMs = totalMs / double(state.iterations());
    const double coldMs = double(cold) / 1e6;
    state.counters["startup_ms"] = meanMs;
    state.counters["cold_ms"] = coldMs;
    state.counters["under_500ms"] = meanMs < 500 && coldMs < 500 ? 1 : 0;
    DestroyDataModule();
}

BENCHMARK(BM_StartToLogon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    apptest::app();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
