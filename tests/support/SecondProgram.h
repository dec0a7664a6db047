#pragma once
// A second program of a two-program case: this test program run again for one
// of its tests, which waits on its input where the first orders the steps.
#include "platform/fb/Database.h"
#include "platform/os/ChildProcess.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>
#include <utility>

// Starts the test ATest (a gtest name) with AEnv added to the environment.
// Started as the program starts its children: an inherited database file
// would keep this program's own data set locked against its shutdown.
inline void StartSecondProgram(QProcess &AChild, const QString &ATest, const QList<std::pair<QString, QString>> &AEnv)
{
    tieToProgram(AChild);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : AEnv)
        env.insert(name, value);
    AChild.setProcessEnvironment(env);
    AChild.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                 {QStringLiteral("--gtest_filter=") + ATest});
}

// Reads its output until it holds AMark (what it prints once it reached its
// step); fails when it ends or stays silent for two minutes first. AOut: what
// was read before, which the new output is added to.
inline void WaitForSecondProgram(QProcess &AChild, const QString &AMark, QString *AOut = nullptr)
{
    QString read;
    QString &out = AOut ? *AOut : read;
    while (!out.contains(AMark) && AChild.waitForReadyRead(120000))
        out += QString::fromUtf8(AChild.readAllStandardOutput());
    ASSERT_TRUE(out.contains(AMark)) << out.toStdString();
}

// Closes its input, waits for its end and checks that its test passed
// (AEarlier: what was read of its output before).
inline void ExpectSecondProgramPassed(QProcess &AChild, const QString &AEarlier = QString())
{
    AChild.closeWriteChannel();
    // One that answered without waiting may have ended already.
    ASSERT_TRUE(AChild.state() == QProcess::NotRunning || AChild.waitForFinished(600000));
    const QString out = AEarlier + QString::fromUtf8(AChild.readAll());
    EXPECT_EQ(AChild.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(AChild.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << out.toStdString();
}

// A fixture over TBase whose case "SecondProgram" runs only as a second
// program (its variable set); asked alone it skips before TBase's
// set-up, which it does not need.
template <class TBase>
class TSecondProgramFixture : public TBase {
protected:
    virtual const char *secondProgramVariable() const = 0;
    void SetUp() override
    {
        m_unasked = qEnvironmentVariableIsEmpty(secondProgramVariable())
                    && ::testing::UnitTest::GetInstance()->current_test_info()->name() == std::string("SecondProgram");
        if (m_unasked)
            GTEST_SKIP() << "runs as the second program of a two-program case";
        TBase::SetUp();
    }
    void TearDown() override
    {
        if (!m_unasked)
            TBase::TearDown();
    }

private:
    bool m_unasked = false;
};

// The body of a second program that keeps ADataBase open (an attachment of
// its own) from "@attached" on until its input ends.
inline void KeepDatabaseOpenUntilInputEnds(const QString &ADataBase)
{
    fb::Database other;
    other.connect({ADataBase, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    std::printf("@attached\n");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) {
    }
}
