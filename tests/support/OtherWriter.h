#pragma once
// Another program writing into a data set while a job of this program replaces
// it: a second program that, once told, writes a row every 50 ms (each with a
// sequence value it takes first) and says what it committed; the job itself
// run in a program of its own that stops at its steps for the first one to
// let the writer in there; and the engine root of programs set for several
// programs at once (ServerMode Classic), which both then run on. A case runs
// the job with the writer let in at one place and checks the writer's rows.
#include "FbRows.h"
#include "SecondProgram.h"

#include "database/DataSetHold.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Services.h"
#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace tvtest {

// ADir made an engine root with the running program's settings and
// ServerMode = AMode; empty when it cannot be made.
inline QString SeveralProgramsEngineRoot(const QString &ADir, const QString &AMode)
{
    const QString current = qEnvironmentVariable("FIREBIRD");
    const QDir from(current);
    QDir root(ADir);
    if (current.isEmpty() || !QFileInfo(from.filePath(QStringLiteral("firebird.conf"))).isFile()
        || !root.mkpath(QStringLiteral(".")))
        return QString();
    for (const QString &name : from.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (name != QLatin1String("firebird.conf") && !QFile::link(from.filePath(name), root.filePath(name)))
            return QString();
    QFile conf(root.filePath(QStringLiteral("firebird.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return QString();
    conf.write("include " + QFile::encodeName(from.filePath(QStringLiteral("firebird.conf"))) + "\nServerMode = "
               + AMode.toLatin1() + '\n');
    return root.absolutePath();
}

// An engine root set for ServerMode Classic for as long as it lives; root()
// is empty when it could not be made.
class TClassicEngineRoot {
public:
    TClassicEngineRoot()
        : m_root(SeveralProgramsEngineRoot(m_dir.filePath(QStringLiteral("root")), QStringLiteral("Classic")))
    {
    }
    const QString &root() const { return m_root; }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// The user the data sets of an installation belong to, as whom its programs
// log on: a shutdown for one lets the owner in as it lets SYSDBA in.
inline const QString WriterOwner = QStringLiteral("TAVREL");

// Where a case lets the writer in, on the engine as installed or on one set
// for several programs at once: before the job (""), at ADuring (a step the
// job says of its own), inside the hold's last look ("looking"), after it
// before the shutdown ("looked"), once the old file is shut down for the
// swap ("shut"), or once the job is over ("after"); as SYSDBA or as the data
// set's owner (GiveDataSetTo first).
// How the writer comes: it stays and writes every 50 ms from attachAt on;
// it comes at attachAt, writes one row and leaves (Once); or it has the file
// open before the job and at attachAt (or once the job is over, when the job
// never gets there) writes one row and leaves (HeldAtStart).
enum class TWriterVisit { Stays, Once, HeldAtStart };
struct TWriterCase {
    const char *name;
    bool classic;
    const char *attachAt;
    bool owner = false;
    TWriterVisit visit = TWriterVisit::Stays;
};
// TV_CRASHSTEPS=all: every case of every road (as the crash tables run every
// place).
inline bool WriterEveryCase()
{
    return qEnvironmentVariable("TV_CRASHSTEPS") == QLatin1String("all");
}

// Every road: each engine once its old file is shut down, and one that is
// gone again before the swap (AGone, GoneWriterCases). AOwnerPair (a few
// roads): the owner beside SYSDBA there and at the last look. Under
// WriterEveryCase(): every engine, user and step of the swap.
// ADuring null: the job has no step of its own to let the writer in at.
// The visits of another program that is gone again before the swap, on a
// road whose own step ADuring (null: the job's start, "started") lets it in:
// one that comes, writes once and leaves meanwhile (Once), and one that has
// the file at the job's start and writes once and leaves meanwhile
// (HeldAtStart). By default the one AVisit on the engine as installed; under
// WriterEveryCase() both on both engines.
inline QList<TWriterCase> GoneWriterCases(const char *ADuring, TWriterVisit AVisit)
{
    const char *during = ADuring ? ADuring : "started";
    const QList<TWriterCase> all{
        {"installed, writes once during", false, during, false, TWriterVisit::Once},
        {"installed, held at the start, gone during", false, during, false, TWriterVisit::HeldAtStart},
        {"classic, writes once during", true, during, false, TWriterVisit::Once},
        {"classic, held at the start, gone during", true, during, false, TWriterVisit::HeldAtStart}};
    if (WriterEveryCase())
        return all;
    return {all[AVisit == TWriterVisit::Once ? 0 : 1]};
}

inline QList<TWriterCase> WriterCases(const char *ADuring, bool AOwnerPair = false,
                                      TWriterVisit AGone = TWriterVisit::HeldAtStart)
{
    QList<TWriterCase> cases{{"installed, before", false, ""},  {"installed, at the swap", false, "looked"},
                             {"classic, before", true, ""},     {"classic, during", true, ADuring},
                             {"classic, at the swap", true, "looked"}, {"classic, after", true, "after"},
                             {"installed, shut down", false, "shut"},  {"classic, shut down", true, "shut"}};
    if (!ADuring)
        cases.removeAt(3);
    if (AOwnerPair || WriterEveryCase())
        cases += {{"installed, shut down, as the owner", false, "shut", true},
                  {"classic, shut down, as the owner", true, "shut", true},
                  {"classic, at the swap, as the owner", true, "looked", true}};
    if (WriterEveryCase())
        cases += {{"installed, at the last look", false, "looking"},
                  {"installed, at the last look, as the owner", false, "looking", true},
                  {"installed, at the swap, as the owner", false, "looked", true},
                  {"classic, at the last look", true, "looking"},
                  {"classic, at the last look, as the owner", true, "looking", true}};
    return cases + GoneWriterCases(ADuring, AGone);
}

// The cases of a road beside the first ones (the rebuild in place, the update,
// the paste onto a data set), kept short: the swap alone, another program let
// in just before the shutdown and once the old file is shut down, and one
// that is gone again before the swap (AGone); under WriterEveryCase() all of
// WriterCases.
inline QList<TWriterCase> SwapWriterCases(const char *ADuring, TWriterVisit AGone = TWriterVisit::HeldAtStart)
{
    if (WriterEveryCase())
        return WriterCases(ADuring);
    return QList<TWriterCase>{{"classic, at the swap", true, "looked"},
                              {"installed, shut down", false, "shut"},
                              {"classic, shut down", true, "shut"}}
           + GoneWriterCases(ADuring, AGone);
}

// Lets every user write the writer's rows into ADb (the table and sequence it
// writes): the file a job puts in place may belong to another user.
inline void OpenToWriters(const QString &ADb)
{
    fb::Database db;
    db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    execSql(db, QStringLiteral("GRANT ALL ON ACCREG TO PUBLIC"));
    execSql(db, QStringLiteral("GRANT USAGE ON SEQUENCE SIWAKE_REC_GEN TO PUBLIC"));
    db.disconnect();
}

// ADb made the data set of AUser (restored as that user) and open to writers.
inline void GiveDataSetTo(const QString &ADb, const QString &AUser)
{
    const QString backup = ADb + QStringLiteral(".owner.fbk");
    const QString fresh = ADb + QStringLiteral(".owner.fdb");
    {
        fb::Services services;
        services.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
        services.backup(ADb, backup);
        services.detach();
    }
    {
        fb::Services services;
        services.attach(QStringLiteral("service_mgr"), AUser, QStringLiteral("masterkey"));
        services.restore(backup, fresh);
        services.detach();
    }
    ASSERT_TRUE(QFile::remove(backup));
    ASSERT_TRUE(QFile::remove(ADb));
    ASSERT_TRUE(QFile::rename(fresh, ADb));
    OpenToWriters(ADb);
    fb::Database db;
    db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    ASSERT_EQ(selectRows(db, QStringLiteral("SELECT MON$OWNER FROM MON$DATABASE")), QStringList{AUser});
    db.disconnect();
}

// The environment of a second program on the engine root ARoot (empty: the
// first one's), sharing the first one's lock tables.
inline QList<std::pair<QString, QString>> EngineEnv(const QString &ARoot)
{
    QList<std::pair<QString, QString>> env{{QStringLiteral("TV_TEST_SHARED_ENGINE"), QStringLiteral("1")}};
    if (!ARoot.isEmpty())
        env.append({QStringLiteral("FIREBIRD"), ARoot});
    return env;
}

inline void OwSay(const QString &ALine)
{
    std::printf("%s\n", ALine.toUtf8().constData());
    std::fflush(stdout);
}

// The writer, in the second program: waits for a line, then writes a row into
// ADb every 50 ms until its input ends, through one attachment that it makes
// again when it fails. It says "@attached" or "@refused" after its first try,
// "@seq N" for each sequence value it was handed and "@row N" for each row
// committed. It logs on as the user OwUserVariable names, else as SYSDBA.
inline const char *const OwUserVariable = "TV_OTHER_WRITER_USER";
// Set to "once" or "held" (TWriterVisit): the writer of one row.
inline const char *const OwVisitVariable = "TV_OTHER_WRITER_VISIT";

// One row of the writer through ADb (AUser's attachment): its sequence value
// taken first, said, then the row committed and said.
inline void OwWriteRow(fb::Database &ADb)
{
    fb::Transaction tr(ADb);
    tr.start();
    qint64 seq = 0;
    {
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT NEXT VALUE FOR SIWAKE_REC_GEN AS N FROM RDB$DATABASE"));
        q.open();
        seq = q.fieldByName(QStringLiteral("N")).asInt64();
        q.close();
    }
    OwSay(QStringLiteral("@seq %1").arg(seq));
    fb::Query q(tr);
    q.setSql(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('written', :K, '文字', 'x')"));
    q.paramByName(QStringLiteral("K")).setString(QString::number(seq));
    q.execute();
    tr.commit();
    OwSay(QStringLiteral("@row %1").arg(seq));
}

// The writer of one row: "once" attaches when told, writes its row and
// leaves ("@left"), trying again every 50 ms while it is kept out; "held"
// attaches when told and stays without writing until told again, then does
// the same. Then it waits for its input to end.
inline void RunVisitingWriter(const QString &ADb, const QString &AUser, bool AHeld)
{
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return;
    fb::Database db;
    bool told = false;
    bool open = true; // the input
    if (AHeld) {
        try {
            db.connect({ADb, AUser, QStringLiteral("masterkey")});
            OwSay(QStringLiteral("@attached"));
        } catch (const fb::Error &) {
            OwSay(QStringLiteral("@refused"));
        }
        told = true;
        open = std::fgets(line, sizeof line, stdin) != nullptr;
    }
    while (open) {
        try {
            if (!db.isConnected())
                db.connect({ADb, AUser, QStringLiteral("masterkey")});
            if (!told)
                OwSay(QStringLiteral("@attached"));
            told = true;
            OwWriteRow(db);
            db.disconnect();
            OwSay(QStringLiteral("@left"));
            break;
        } catch (const fb::Error &) {
            if (!told)
                OwSay(QStringLiteral("@refused"));
            told = true;
            db.disconnect();
        }
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 50) > 0 && !std::fgets(line, sizeof line, stdin))
            open = false;
    }
    db.disconnect();
    while (open && std::fgets(line, sizeof line, stdin)) {
    }
}

inline void RunOtherWriter(const QString &ADb)
{
    const QString user = qEnvironmentVariable(OwUserVariable, QStringLiteral("SYSDBA"));
    const QString visit = qEnvironmentVariable(OwVisitVariable);
    if (!visit.isEmpty()) {
        RunVisitingWriter(ADb, user, visit == QLatin1String("held"));
        return;
    }
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return;
    fb::Database db;
    bool told = false;
    for (;;) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 50) > 0) {
            if (!std::fgets(line, sizeof line, stdin))
                break;
        }
        try {
            if (!db.isConnected())
                db.connect({ADb, user, QStringLiteral("masterkey")});
            if (!told)
                OwSay(QStringLiteral("@attached"));
            told = true;
            OwWriteRow(db);
        } catch (const fb::Error &) {
            if (!told)
                OwSay(QStringLiteral("@refused"));
            told = true;
            db.disconnect();
        }
    }
    db.disconnect();
}

// The writer as the first program sees it.
class TOtherWriter {
public:
    void start(const QString &ATest, const QString &AVariable, const QString &ADb, const QString &ARoot,
               const QString &AUser = QString(), TWriterVisit AVisit = TWriterVisit::Stays)
    {
        m_child.setProcessChannelMode(QProcess::SeparateChannels);
        auto env = EngineEnv(ARoot);
        env.append({AVariable, ADb});
        if (!AUser.isEmpty())
            env.append({QString::fromLatin1(OwUserVariable), AUser});
        if (AVisit != TWriterVisit::Stays)
            env.append({QString::fromLatin1(OwVisitVariable),
                        AVisit == TWriterVisit::Once ? QStringLiteral("once") : QStringLiteral("held")});
        StartSecondProgram(m_child, ATest, env);
        ASSERT_TRUE(m_child.waitForStarted());
    }
    // Lets it write; returns once it tried to attach.
    void attach()
    {
        m_child.write("go\n");
        m_child.waitForBytesWritten();
        while (!m_out.contains(QStringLiteral("@attached")) && !m_out.contains(QStringLiteral("@refused"))
               && m_child.waitForReadyRead(120000))
            m_out += QString::fromUtf8(m_child.readAllStandardOutput());
        ASSERT_TRUE(m_out.contains(QStringLiteral("@attached")) || m_out.contains(QStringLiteral("@refused")))
            << m_out.toStdString();
    }
    bool attached() const { return m_out.contains(QStringLiteral("@attached")); }
    // A writer of one row told to write it (once it attached, or now for
    // one that has the file open): returns once it wrote and left, or once
    // it was kept out (it goes on trying meanwhile), or after AWaitMs when
    // its write waits for the job.
    void writeAndLeave(bool AAttachFirst, int AWaitMs = 10000)
    {
        if (AAttachFirst) {
            attach();
            if (!attached())
                return;
        } else {
            m_child.write("write\n");
            m_child.waitForBytesWritten();
        }
        QDeadlineTimer deadline(AWaitMs);
        while (!m_out.contains(QStringLiteral("@left")) && !deadline.hasExpired()
               && m_child.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            m_out += QString::fromUtf8(m_child.readAllStandardOutput());
    }
    // Waits until it committed a row: one kept out while the job held the
    // data set gets in only once the job is over, and a stop right then would
    // leave nothing to check.
    void waitForRow()
    {
        while (!m_out.contains(QStringLiteral("@row ")) && m_child.waitForReadyRead(60000))
            m_out += QString::fromUtf8(m_child.readAllStandardOutput());
    }
    // Ends it: the keys of the rows it committed and the highest sequence
    // value it was handed (0: none).
    void stop(QStringList *ARows, qint64 *AHighestSeq)
    {
        m_child.closeWriteChannel();
        ASSERT_TRUE(m_child.state() == QProcess::NotRunning || m_child.waitForFinished(120000));
        const QString all = m_out + QString::fromUtf8(m_child.readAllStandardOutput());
        EXPECT_EQ(m_child.exitCode(), 0) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("[  PASSED  ] 1 test."))) << all.toStdString();
        *AHighestSeq = 0;
        for (const QString &l : all.split(QLatin1Char('\n'))) {
            if (l.startsWith(QLatin1String("@row ")))
                ARows->append(l.mid(5).trimmed());
            else if (l.startsWith(QLatin1String("@seq ")))
                *AHighestSeq = qMax(*AHighestSeq, l.mid(5).trimmed().toLongLong());
        }
    }

private:
    QProcess m_child;
    QString m_out;
};

// In the job's program: says that it reached AStep and waits for the first
// program's word to go on.
inline void OwStep(const char *AStep)
{
    OwSay(QStringLiteral("@step ") + QString::fromLatin1(AStep));
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        ADD_FAILURE() << "the first program went away at " << AStep;
}

// The first program's side of a job's program: answers each of its steps
// (AOnStep runs first) until it says "@answer "; returns what follows.
inline QString RunJobProgram(QProcess &AJob, const std::function<void(const QString &)> &AOnStep)
{
    QString out;
    for (;;) {
        const qsizetype nl = out.indexOf(QLatin1Char('\n'));
        if (nl < 0) {
            if (!AJob.waitForReadyRead(120000))
                break;
            out += QString::fromUtf8(AJob.readAllStandardOutput());
            continue;
        }
        const QString line = out.left(nl);
        out.remove(0, nl + 1);
        if (line.startsWith(QLatin1String("@step "))) {
            AOnStep(line.mid(6).trimmed());
            AJob.write("go\n");
            AJob.waitForBytesWritten();
        } else if (line.startsWith(QLatin1String("@answer "))) {
            const QString answer = line.mid(8);
            ExpectSecondProgramPassed(AJob, out);
            return answer;
        }
    }
    ADD_FAILURE() << "the job's program gave no answer: " << out.toStdString();
    return QString();
}

// A job's program run with the writer let in at a chosen place.
struct TWriterJob {
    QString test;                              // the gtest name of both second programs
    const char *job;                           // what the job is, for failure texts
    QString writerVariable;                    // the variable that makes the second program the writer
    QString db;                                // the data set the writer writes into
    QString engineRoot = {};                   // empty: the engine as installed
    QList<std::pair<QString, QString>> jobEnv; // what the job's program is told besides the engine
    const char *attachAt = "";                 // "" before the job, "after" once it is over, else its step
    QString user = {};                         // the writer's; empty: SYSDBA
    TWriterVisit visit = TWriterVisit::Stays;  // how the writer comes
};

// What came of it.
struct TWriterRun {
    QString answer;        // the job's whole answer, for failure texts
    bool done = false;     // the job said it succeeded
    QString text;          // the job's texts, after its result
    bool attached = false; // the writer got its attachment
    QStringList committed; // keys of the rows the writer committed
    qint64 highestSeq = 0; // the highest sequence value it was handed
};

// Runs AJob with the writer beside it, letting the writer in at AJob.attachAt.
inline void RunJobWithWriter(const TWriterJob &AJob, TWriterRun *ARun)
{
    const bool heldAtStart = AJob.visit == TWriterVisit::HeldAtStart;
    const bool before = !*AJob.attachAt || heldAtStart;
    TOtherWriter writer;
    ASSERT_NO_FATAL_FAILURE(
        writer.start(AJob.test, AJob.writerVariable, AJob.db, AJob.engineRoot, AJob.user, AJob.visit));
    if (before) {
        ASSERT_NO_FATAL_FAILURE(writer.attach());
        if (heldAtStart) {
            ASSERT_TRUE(writer.attached());
        }
    }
    QProcess job;
    job.setProcessChannelMode(QProcess::SeparateChannels);
    auto env = EngineEnv(AJob.engineRoot);
    env.append(AJob.jobEnv);
    StartSecondProgram(job, AJob.test, env);
    bool let = before && !heldAtStart;
    // The writer of one row writes at the job's step: one that had the file
    // at the start and is still waiting writes once the job is over.
    const auto visit = [&] {
        if (AJob.visit == TWriterVisit::Stays)
            writer.attach();
        else
            writer.writeAndLeave(AJob.visit == TWriterVisit::Once);
    };
    ARun->answer = RunJobProgram(job, [&](const QString &AStep) {
        if (!let && AStep == QLatin1String(AJob.attachAt)) {
            let = true;
            visit();
        }
    });
    if (!let && (QLatin1String(AJob.attachAt) == QLatin1String("after") || heldAtStart)) {
        let = true;
        visit();
    }
    EXPECT_TRUE(let) << "the " << AJob.job << " never reached " << AJob.attachAt;
    if (let)
        writer.waitForRow();
    ASSERT_NO_FATAL_FAILURE(writer.stop(&ARun->committed, &ARun->highestSeq));
    ARun->attached = writer.attached();
    ARun->done = ARun->answer.startsWith(QLatin1String("1 "));
    ARun->text = ARun->answer.mid(2);
}

// Another program writing large transactions, in the second program: once
// told, one transaction after another of ABatchRows rows (AGROUP 'bulk',
// ACODE "<batch>-<row>", 1,500 characters that do not compress) into ADb
// until its input ends, saying "@batch N" once batch N is committed.
inline void RunBulkWriter(const QString &ADb, int ABatchRows = 300)
{
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return;
    fb::Database db;
    db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    QRandomGenerator random(7);
    for (int batch = 1;; ++batch) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 0) > 0 && !std::fgets(line, sizeof line, stdin))
            break;
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('bulk', :K, '文字', :T)"));
        for (int i = 0; i < ABatchRows; ++i) {
            QByteArray bytes(750, Qt::Uninitialized);
            for (char &b : bytes)
                b = char(random.bounded(256));
            q.paramByName(QStringLiteral("K")).setString(QStringLiteral("%1-%2").arg(batch).arg(i));
            q.paramByName(QStringLiteral("T")).setString(QString::fromLatin1(bytes.toHex()));
            q.execute();
        }
        q.close();
        tr.commit();
        OwSay(QStringLiteral("@batch %1").arg(batch));
    }
    db.disconnect();
}

// The bulk writer as the first program sees it.
class TBulkWriter {
public:
    void start(const QString &ATest, const QString &AVariable, const QString &ADb, const QString &ARoot)
    {
        m_child.setProcessChannelMode(QProcess::SeparateChannels);
        auto env = EngineEnv(ARoot);
        env.append({AVariable, ADb});
        StartSecondProgram(m_child, ATest, env);
        ASSERT_TRUE(m_child.waitForStarted());
    }
    // Lets it write; returns once its first batch is committed.
    void go()
    {
        m_child.write("go\n");
        m_child.waitForBytesWritten();
        next();
    }
    // The last batch it said it committed (0: none).
    int last() const
    {
        int n = 0;
        for (const QString &l : m_out.split(QLatin1Char('\n')))
            if (l.startsWith(QLatin1String("@batch ")))
                n = qMax(n, l.mid(7).trimmed().toInt());
        return n;
    }
    // Waits until it committed a batch after the last one seen.
    void next()
    {
        const int seen = last();
        while (last() <= seen && m_child.waitForReadyRead(120000))
            m_out += QString::fromUtf8(m_child.readAllStandardOutput());
        ASSERT_GT(last(), seen) << m_out.toStdString();
    }
    // Ends it; the last batch it committed.
    int stop()
    {
        m_child.closeWriteChannel();
        EXPECT_TRUE(m_child.state() == QProcess::NotRunning || m_child.waitForFinished(120000));
        m_out += QString::fromUtf8(m_child.readAllStandardOutput());
        EXPECT_EQ(m_child.exitCode(), 0) << m_out.toStdString();
        EXPECT_TRUE(m_out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << m_out.toStdString();
        return last();
    }

private:
    QProcess m_child;
    QString m_out;
};

// A copy of a database another program wrote into while the engine had it
// locked for the copy holds what a crash at the lock's moment would have left
// of it: the full validation finds no error, and at most warnings about the
// hints the engine keeps up as it goes (a pointer page's "full" bit of a data
// page the writer had just filled). ALines: the validation's output.
inline bool WholeCopyOfAWrittenDatabase(const QString &ACopy, QStringList *ALines = nullptr)
{
    QStringList lines;
    const TValidateVerdict verdict =
        EngineValidate(TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}, ACopy, &lines);
    if (ALines)
        *ALines = lines;
    if (verdict == TValidateVerdict::Sound)
        return true;
    if (verdict != TValidateVerdict::Damaged || lines.isEmpty())
        return false;
    for (const QString &line : std::as_const(lines)) {
        const QString l = line.trimmed();
        if (!l.isEmpty() && l != QLatin1String("Summary of validation errors")
            && !(l.startsWith(QLatin1String("Number of pointer page warnings"))
                 || l.startsWith(QLatin1String("Number of data page warnings"))))
            return false;
    }
    return true;
}

// A copy of a database the bulk writer wrote into holds one moment of it:
// whole batches 1 to some k (k at least ABefore, the last one committed
// before the copy began), each of its ARows rows, and no other.
inline void ExpectOneMomentOfTheBatches(const QString &ACopy, int ABefore, int ARows = 300)
{
    fb::Database db;
    db.connect({ACopy, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    QMap<int, int> rows;
    for (const QString &key : selectRows(db, QStringLiteral("SELECT ACODE FROM ACCREG WHERE AGROUP='bulk'")))
        ++rows[key.section(QLatin1Char('-'), 0, 0).toInt()];
    db.disconnect();
    const int k = rows.isEmpty() ? 0 : rows.lastKey();
    EXPECT_GE(k, ABefore) << "a batch committed before the copy is missing";
    for (int b = 1; b <= k; ++b)
        EXPECT_EQ(rows.value(b), ARows) << "batch " << b;
    EXPECT_EQ(rows.size(), k);
}

// The program's next look, after a job that refused: one whose other program
// attached just as the old file was shut down for the swap (taking the one
// attachment that lets in) cannot bring it back online itself and leaves it
// to the look with its mark.
inline void LookAfterRefusal(const QString &ADb, const TWriterRun &ARun)
{
    if (!ARun.done) {
        EXPECT_EQ(BringKilledShutdownsOnline(QFileInfo(ADb).absolutePath()), QStringList());
    }
}

// Every row the writer committed is in ADb and its sequence goes on past
// every value the writer was handed.
inline void ExpectWriterRowsKept(const QString &ADb, const TWriterRun &ARun)
{
    fb::Database db;
    db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    const QStringList in = selectRows(db, QStringLiteral("SELECT ACODE FROM ACCREG WHERE AGROUP='written'"));
    for (const QString &key : ARun.committed)
        EXPECT_TRUE(in.contains(key)) << key.toStdString()
                                      << " committed, not in the data set: " << ARun.answer.toStdString();
    EXPECT_FALSE(ARun.committed.isEmpty()) << "the writer committed no row: " << ARun.answer.toStdString();
    const qint64 next =
        selectRows(db, QStringLiteral("SELECT NEXT VALUE FOR SIWAKE_REC_GEN FROM RDB$DATABASE")).value(0).toLongLong();
    EXPECT_GT(next, ARun.highestSeq) << "a sequence value handed out again";
    db.disconnect();
}

// Runs AJob as ACase says (its engine, user and place to let the writer in;
// the data set given to its owner first where the writer logs on as the
// owner), then takes the look that follows a refusal and checks that every
// row the writer committed stayed.
inline void RunWriterCase(const TWriterCase &ACase, const QString &AClassicRoot, TWriterJob AJob, TWriterRun *ARun)
{
    if (ACase.owner) {
        ASSERT_NO_FATAL_FAILURE(GiveDataSetTo(AJob.db, WriterOwner));
        AJob.user = WriterOwner;
    }
    AJob.engineRoot = ACase.classic ? AClassicRoot : QString();
    AJob.attachAt = ACase.attachAt;
    AJob.visit = ACase.visit;
    ASSERT_NO_FATAL_FAILURE(RunJobWithWriter(AJob, ARun));
    LookAfterRefusal(AJob.db, *ARun);
    ExpectWriterRowsKept(AJob.db, *ARun);
}

} // namespace tvtest
