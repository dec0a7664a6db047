// The data-set copy onto a data set that another program uses, on the engine
// as installed and on one set for several programs at once: the other
// program attached before the copy, holding a transaction across it, or
// writing once and leaving while the copy runs. Every row it committed is in
// the destination afterwards, and the copy refused and said so.
#include "DataModuleFixture.h"
#include "OtherWriter.h"

#include "database/DataInfomation.h"
#include "database/DataSetHold.h"
#include "database/LiveCopy.h"
#include "foundation/FileReplace.h"


namespace {

// Set in the second programs: the first program's folder (the copy's), the
// data set of the other program's and what it does there.
const char *CdRoot = "TV_COPYDEST_ROOT";
const char *CdVisitor = "TV_COPYDEST_DB";
const char *CdMode = "TV_COPYDEST_MODE";

const QString CdBefore = QStringLiteral("コピーの前から他のプログラムがデータに接続していたため、コピーは"
                                        "行いませんでした。\rコピー先のデータは変更されていません。");
const QString CdDuring = QStringLiteral("コピー中に他のプログラムがデータに接続したため、コピーは"
                                        "行いませんでした。\rコピー先のデータは変更されていません。");

void cdSay(const char *ALine)
{
    tvtest::OwSay(QString::fromLatin1(ALine));
}

bool cdWait()
{
    char line[16];
    return std::fgets(line, sizeof line, stdin) != nullptr;
}

// The other program: once told, writes a row in a transaction of its own;
// "leave" commits and detaches at once, "hold" keeps the transaction open
// until told again. Says "@open" once its row is written and "@row" once it
// is committed.
void runVisitor(const QString &ADb, const QString &AMode)
{
    if (!cdWait())
        return;
    fb::Database db;
    db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    {
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('visit', :K, '文字', 'x')"));
        q.paramByName(QStringLiteral("K")).setString(AMode);
        q.execute();
        cdSay("@open");
        if (AMode == QLatin1String("leave") || cdWait()) {
            try {
                tr.commit();
                cdSay("@row");
            } catch (const fb::Error &e) {
                tvtest::OwSay(QStringLiteral("@lost ") + e.message());
            }
        }
    }
    db.disconnect();
    while (cdWait()) {
    }
}

} // namespace

class DataSetCopyOtherProgramTest : public TSecondProgramFixture<DataModuleTest> {
protected:
    const char *secondProgramVariable() const override
    {
        return qEnvironmentVariableIsEmpty(CdVisitor) ? CdRoot : CdVisitor;
    }
};

// The second programs: the other program, or the copy of the first program's
// "src" onto its "dst", stopping once it copies and at the hold's steps,
// answering its result and texts.
TEST_F(DataSetCopyOtherProgramTest, SecondProgram)
{
    if (!qEnvironmentVariableIsEmpty(CdVisitor)) {
        runVisitor(qEnvironmentVariable(CdVisitor), qEnvironmentVariable(CdMode));
        return;
    }
    PathMap::setMapping(QStringLiteral("W:"), qEnvironmentVariable(CdRoot));
    bool copying = false;
    const TFileReplaceHookForTests hook([&](TFileReplaceStep AStep, const QString &) {
        if (AStep == TFileReplaceStep::Written && !copying) {
            copying = true;
            tvtest::OwStep("copying");
        }
        return 0;
    });
    // The database itself is taken by the engine's backup: copying from its read on.
    SetLiveCopyStepHookForTests([&](const char *) {
        if (!copying) {
            copying = true;
            tvtest::OwStep("copying");
        }
    });
    TDataSetHold::SetStepHookForTests([](const char *AStep) { tvtest::OwStep(AStep); });
    const bool copied = CopyDataSetFiles(QStringLiteral("W:\\src"), QStringLiteral("W:\\dst"));
    TDataSetHold::SetStepHookForTests({});
    SetLiveCopyStepHookForTests({});
    QStringList texts;
    for (const auto &m : m_sink.entries())
        texts << m.text;
    tvtest::OwSay(QStringLiteral("@answer %1 ").arg(int(copied)) + texts.join(QLatin1Char('|')));
}

TEST_F(DataSetCopyOtherProgramTest, EveryCommittedRowStaysOrTheCopySaysWhy)
{
    const tvtest::TClassicEngineRoot classicEngine;
    ASSERT_FALSE(classicEngine.root().isEmpty());
    struct Case {
        const char *name;
        bool classic;
        const char *mode; // what the other program does
        bool before;      // it is let in before the copy, else once the copy copies
    };
    const Case cases[] = {
        {"installed, attached before", false, "hold", true},
        {"installed, a transaction across the copy", false, "hold", false},
        {"installed, wrote and left meanwhile", false, "leave", false},
        {"classic, attached before", true, "hold", true},
        {"classic, a transaction across the copy", true, "hold", false},
        {"classic, wrote and left meanwhile", true, "leave", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString engineRoot = c.classic ? classicEngine.root() : QString();
        const QString root = local(QStringLiteral("case%1").arg(++n));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("src")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("dst")));
        const QString src = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(root + QStringLiteral("/src")));
        const QString dst = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(root + QStringLiteral("/dst")));
        exec(src, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('copy', 'src', '文字', 'x')"));

        QProcess visitor;
        visitor.setProcessChannelMode(QProcess::SeparateChannels);
        auto env = tvtest::EngineEnv(engineRoot);
        env.append({{QString::fromLatin1(CdVisitor), dst}, {QString::fromLatin1(CdMode), QString::fromLatin1(c.mode)}});
        StartSecondProgram(visitor, QStringLiteral("DataSetCopyOtherProgramTest.SecondProgram"), env);
        ASSERT_TRUE(visitor.waitForStarted());
        QString seen;
        const QString written = QString::fromLatin1(QLatin1String(c.mode) == QLatin1String("leave") ? "@row" : "@open");
        auto letIn = [&] {
            visitor.write("go\n");
            visitor.waitForBytesWritten();
            WaitForSecondProgram(visitor, written, &seen);
        };
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(letIn());
        }

        QProcess job;
        job.setProcessChannelMode(QProcess::SeparateChannels);
        auto jobEnv = tvtest::EngineEnv(engineRoot);
        jobEnv.append({QString::fromLatin1(CdRoot), root});
        StartSecondProgram(job, QStringLiteral("DataSetCopyOtherProgramTest.SecondProgram"), jobEnv);
        bool let = c.before;
        const QString answer = tvtest::RunJobProgram(job, [&](const QString &AStep) {
            if (!let && AStep == QLatin1String("copying")) {
                let = true;
                letIn();
            }
        });
        EXPECT_TRUE(let);
        // The one holding its transaction commits once the copy is over.
        if (!seen.contains(QStringLiteral("@row"))) {
            visitor.write("commit\n");
            visitor.waitForBytesWritten();
            WaitForSecondProgram(visitor, QStringLiteral("@row"), &seen);
        }
        ExpectSecondProgramPassed(visitor, seen);

        const bool copied = answer.startsWith(QLatin1String("1 "));
        const QString text = answer.mid(2);
        EXPECT_FALSE(copied);
        EXPECT_EQ(text, c.before ? CdBefore : CdDuring);
        EXPECT_EQ(BringKilledShutdownsOnline(root + QStringLiteral("/dst")), QStringList());
        EXPECT_EQ(rows(dst, QStringLiteral("SELECT ACODE FROM ACCREG WHERE AGROUP IN ('visit', 'copy') ORDER BY ACODE")),
                  QStringList{QString::fromLatin1(c.mode)})
            << answer.toStdString();
        EXPECT_EQ(EngineValidate(TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}, dst),
                  TValidateVerdict::Sound);
        EXPECT_EQ(QDir(root + QStringLiteral("/dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("tvacc2.fdb")});
    }
}
