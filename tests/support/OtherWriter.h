#pragma once
// Another program writing into a data set while a job of this program replaces
// it: a second program that, once told, writes a row every 50 ms (each with a
// sequence value it takes first) and says what it committed; the job itself
// run in a program of its own that stops at its steps for the first one to
// let the writer in there; and the engine root of programs set for several
// programs at once (ServerMode Classic), which both then run on.
#include "FbRows.h"
#include "SecondProgram.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <poll.h>
#include <unistd.h>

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
// committed.
inline void RunOtherWriter(const QString &ADb)
{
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
                db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
            if (!told)
                OwSay(QStringLiteral("@attached"));
            told = true;
            fb::Transaction tr(db);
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
    void start(const QString &ATest, const QString &AVariable, const QString &ADb, const QString &ARoot)
    {
        m_child.setProcessChannelMode(QProcess::SeparateChannels);
        auto env = EngineEnv(ARoot);
        env.append({AVariable, ADb});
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

} // namespace tvtest
