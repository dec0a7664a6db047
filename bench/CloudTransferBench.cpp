// What a cloud-shared data set costs to send and to receive: a generated data
// set (fiscal year 2024) is sent into area 3 of the in-process member server
// (stamp, backup, package, upload, completion) and received back under
// another computer name (stamp, download, unpack, restore, replace).
//
// One line per data-set size (journal lines) reports:
//   send_ms, receive_ms  the two operations, end to end
//   send_MiB, recv_MiB   growth of the peak resident size during each
//                        (aimed at: below 100 MiB, every stage streams)
//   recv_download_MiB, recv_unpack_MiB, recv_restore_MiB
//                        the same for the receive's stages (the restore runs
//                        in the embedded database engine, with its page cache
//                        and index sorts in this process)
//   recv_resident_MiB    still held once the receive is over
//   package_MB           size of the uploaded package
// The receive is checked: the marker row written before the send is back.
#include "BenchData.h"
#include "CloudTransferFixture.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

namespace {

// The cloud fixture of the tests, run by hand, with the generated data set
// in place of the small one.
class CloudRoundTrip : public CloudTransferTest {
public:
    void TestBody() override {}

    bool prepare(const QString &AGenerated)
    {
        bench::useProgramEngine();
        SetUp();
        if (HasFailure())
            return false;
        DM->fnAccDatDisConnected();
        QFile::remove(m_dat);
        if (!QFile::copy(QDir(AGenerated).filePath(QStringLiteral("tvacc2.fdb")), m_dat))
            return false;
        QFile(m_dat).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The generated data set carries the area settings of the fixture.
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE = 3, ENTTEXT = '一覧の名前', WEB_HOLDER = 'ID9', "
                                   "PASWORD = 'pw12', CLOUD_TIME = NULL WHERE REC = 1"));
        exec(m_dat, QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='t'"));
        exec(m_dat, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '送った')"));
        exec(m_dat, QStringLiteral("DELETE FROM OPLICENSE WHERE OPCODE=10012"));
        exec(m_dat, QStringLiteral("DELETE FROM OPDEFSISETU WHERE OPCODE=10012"));
        exec(m_dat, QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10012, '00')"));
        exec(m_dat, QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10012, '00')"));
        AccInf.NENDO = bench::FiscalYear;
        m_core->FProcType = 20;
        // The completion runs at a later server time than the start stamp.
        m_core->Hooks.StepLine = [this](int n, const QString &, TTusinStepState s) {
            if (n == 4 && s == TTusinStepState::Running)
                m_server.switches().ServerTime = QStringLiteral("2026/12/14 09:30:00");
        };
        return !HasFailure();
    }
    // fnDataSousin and fnDataJyusin answer False when done.
    bool send() { return !m_core->fnDataSousin() && m_sink.count() == 0; }
    bool receive()
    {
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='後で変更' WHERE AGROUP='t'"));
        m_core->FProcType = 21;
        m_core->SetIdentity(QStringLiteral("0030佐藤"), QStringLiteral("PC-02"));
        // The peak growth over the receive's start in each stage: download,
        // copy, unpack, restore.
        m_stage = 0;
        bench::resetPeakRss();
        m_stageBase = bench::peakRssMiB();
        m_core->Hooks.StepLine = [this](int n, const QString &, TTusinStepState s) {
            if (s == TTusinStepState::Running && n != m_stage) {
                closeStage();
                m_stage = n;
            }
        };
        // The package's company record comes from the fixture's AccInf, not
        // from the generated data set: the receive's check is agreed.
        m_core->Hooks.Agree = [](auto &&...) { return true; };
        if (!m_core->fnServerInfo()) {
            m_why = QStringLiteral("no area information");
            return false;
        }
        const bool failed = m_core->fnDataJyusin();
        closeStage();
        if (failed || m_sink.count() != 0)
            return false;
        m_why = QStringLiteral("marker after the receive: ") + marker();
        return marker() == QStringLiteral("送った");
    }
    qint64 packageBytes() { return QFileInfo(remote()).size(); }
    QString firstMessage() { return m_sink.count() ? m_sink.last().text : m_why; }
    void closeStage()
    {
        if (m_stage >= 1 && m_stage <= 4)
            m_stageMiB[m_stage - 1] = bench::peakRssMiB() - m_stageBase;
        bench::resetPeakRss();
    }
    QString m_why;
    int m_stage = 0;
    double m_stageBase = 0; // resident size at the start of the receive
    double m_stageMiB[4] = {};
    void finish() { TearDown(); }
};

void BM_CloudSendReceive(benchmark::State &state)
{
    const QString generated = bench::dataSetFolder(int(state.range(0)));
    for (auto _ : state) {
        CloudRoundTrip run;
        if (!run.prepare(generated)) {
            state.SkipWithError("set-up failed");
            return;
        }
        bench::resetPeakRss();
        double base = bench::peakRssMiB();
        QElapsedTimer t;
        t.start();
        const bool sent = run.send();
        const qint64 sendMs = t.elapsed();
        state.counters["send_ms"] = double(sendMs);
        state.counters["send_MiB"] = bench::peakRssMiB() - base;
        state.counters["package_MB"] = double(run.packageBytes()) / 1e6;
        if (!sent) {
            static std::string why;
            why = ("send failed: " + run.firstMessage()).toStdString();
            state.SkipWithError(why.c_str());
            run.finish();
            return;
        }
        bench::resetPeakRss();
        base = bench::peakRssMiB();
        t.restart();
        const bool received = run.receive();
        const qint64 receiveMs = t.elapsed();
        state.counters["receive_ms"] = double(receiveMs);
        // The stages reset the peak: the receive's growth is the largest.
        double kept = 0;
        for (int i = 0; i < 4; ++i)
            kept = std::max(kept, run.m_stageMiB[i]);
        state.counters["recv_MiB"] = kept;
        state.counters["recv_download_MiB"] = run.m_stageMiB[0];
        state.counters["recv_unpack_MiB"] = run.m_stageMiB[2];
        state.counters["recv_restore_MiB"] = run.m_stageMiB[3];
        state.counters["recv_resident_MiB"] = bench::peakRssMiB() - base; // still held after the receive
        state.SetIterationTime(double(sendMs + receiveMs) / 1000.0);
        if (!received) {
            static std::string why;
            why = ("receive failed: " + run.firstMessage()).toStdString();
            state.SkipWithError(why.c_str());
        }
        run.finish();
    }
}

// Smaller sizes by --benchmark_filter=BM_CloudSendReceive/20000.
BENCHMARK(BM_CloudSendReceive)
    ->Arg(20000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
