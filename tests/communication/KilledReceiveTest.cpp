// A cloud receive over a data set killed right before and right after each of
// its file steps in the data folder and the work folder, then a fresh
// program's look at the row, its start and the same receive again (once for
// each state the looks end in): the data
// set is whole at its name at every step, holding the old or the received
// company, its row shows it, and nothing of the killed receive is left. And the
// receive while another program writes into the data set: every row it
// committed is kept, or the receive refused and said why.
#include "CloudTransferFixture.h"
#include "CrashSteps.h"
#include "OtherWriter.h"
#include "database/DataSetHold.h"
#include "database/DatabaseServices.h"
#include "datasets/DataSentakuSeqFixture.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"

#include <QTemporaryDir>

#include <optional>

namespace {

// Set in a program of the cases below: the installation it works on, a copy
// of the first program's.
const char *KrcInstallation = "TV_KILLED_RECEIVE_INSTALLATION";
// Set in the programs of the writer cases: in the receive's (beside the
// installation), and the writer's data set in the writer's.
const char *KrcWithWriter = "TV_RECEIVE_WITH_WRITER";
const char *KrcWriter = "TV_RECEIVE_WRITER_DB";
const QString KrcFolder = QStringLiteral("X:\\DATA\\0012");
const QString KrcOldCompany = QStringLiteral("受信前商事");
const QString KrcNewCompany = QStringLiteral("受信済商事");

const QString KrcCompanySql = QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");

} // namespace

// The installation: a data set of the old company in row 12 as the selection
// window shows it, and the area's package of the new company.
class KilledReceiveTest : public CloudTransferTest {
protected:
    void SetUp() override
    {
        CloudTransferTest::SetUp();
        if (HasFatalFailure())
            return;
        m_core->Hooks.Agree = [](auto &&...) { return true; };
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1' WHERE REC=1").arg(KrcNewCompany));
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='送信時' WHERE AGROUP='t'"));
        AccInf.SHOUGOU = KrcNewCompany;
        ASSERT_NO_FATAL_FAILURE(uploadPackage());
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1' WHERE REC=1").arg(KrcOldCompany));
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
        ASSERT_NO_FATAL_FAILURE(SeqRefreshRowOf(*DM, AppType, KrcFolder));
        ASSERT_EQ(rowCompany(), QStringList{KrcOldCompany});
        // Copies are taken of closed files only.
        DM->IBDatabaseDEF.disconnect();
    }
    QStringList rowCompany() const
    {
        return def(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=12 AND GROUPID=1"));
    }
    // A copy of the installation in AFolder.
    QString installation(const QString &AFolder) const
    {
        EXPECT_TRUE(CopyFolderTree(m_root, AFolder)) << AFolder.toStdString();
        return AFolder;
    }
    static TCrashChild program(const QString &ATest, const QString &AInstallation, bool ACounted)
    {
        TCrashChild c{QStringLiteral("KilledReceiveProgram.") + ATest,
                      {},
                      {{QString::fromLatin1(KrcInstallation), AInstallation}}};
        if (ACounted) {
            c.Roots =
                QStringList{AInstallation + QStringLiteral("/DATA/0012"), AInstallation + QStringLiteral("/apptmp")};
            c.Watch = QStringList{AInstallation}; // its list too
        }
        return c;
    }
};

// A program of the cases: the installation the first one copied, with the
// fake member server holding the area's package.
class KilledReceiveProgram : public DataModuleTest {
protected:
    void SetUp() override
    {
        // The writer of a writer case needs nothing of the installation.
        if (qEnvironmentVariableIsSet(KrcWriter))
            return;
        m_program = IsCrashStepChild() || qEnvironmentVariableIsSet(KrcWithWriter);
        if (!m_program)
            GTEST_SKIP() << "runs as a program of KilledReceiveTest";
        ensureCoreApp();
        DataModuleTest::SetUp();
        m_root = qEnvironmentVariable(KrcInstallation);
        PathMap::setMapping(QStringLiteral("X:"), m_root);
        PathMap::setMapping(QStringLiteral("S:"), local("server"));
        SystemDef.IBPATHDEF = QStringLiteral("X:\\DATA");
        SystemDef.IBPATHDAT.clear();
        SystemDef.APPDATA = QStringLiteral("X:\\");
        SystemDef.TEMP = QStringLiteral("X:\\tmp");
        SystemDef.APPTEMP = QStringLiteral("X:\\apptmp");
        SystemDef.USER = QStringLiteral("X:\\user");
        SystemDef.OPLevel = 9;
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.SystemDBVerMinor = 0;
        SystemDef.SystemDBVerRev = 0;
        ASSERT_TRUE(DM->fnAccDefConnected());

        m_server.emplace();
        ASSERT_TRUE(m_server->start());
        const QString area = m_server->ftpRoot(Id) + QStringLiteral("/03");
        ASSERT_TRUE(QDir().mkpath(area));
        ASSERT_TRUE(QFile::copy(local("package.keep"), area + QStringLiteral("/cpacc.wen3")));
        tvtest::FakeArea a;
        a.DataName = Entry;
        a.Password = QStringLiteral("pw12");
        m_server->setArea(Serial, Id, 3, a);
        m_server->switches().ServerTime = StampTime;

        AccInf.WEB_HOLDER = Id;
        AccInf.PASWORD = QStringLiteral("pw12");
        AccInf.CLOUD_LINE = 3;
        AccInf.ENTTEXT = Entry;
        m_core = std::make_unique<TDataTusinCore>();
        m_core->Settings = FakeSettings(*m_server);
        m_core->Settings.StepPauseMs = 0;
        m_core->Sserial = Serial;
        m_core->MyNumberStore = &m_store;
        m_core->HIBPATHDAT = KrcFolder;
        m_core->HENTTEXT = Entry;
        m_core->SetIdentity(QStringLiteral("0025山田"), QStringLiteral("PC-01"));
        m_core->Hooks.Agree = [](auto &&...) { return true; };
        m_core->FProcType = 21;
        ASSERT_TRUE(m_core->fnServerInfo());
    }
    void TearDown() override
    {
        if (!m_program)
            return;
        m_core.reset();
        if (m_server)
            m_server->stop();
        DataModuleTest::TearDown();
    }
    QString db() const { return local("DATA/0012/tvacc2.fdb"); }
    QStringList rowCompany() const
    {
        return rows(local("DATA/tvaccdef2.fdb"),
                    QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=12 AND GROUPID=1"));
    }
    // The receive over the data set, answering done without a box.
    void receive()
    {
        m_sink.clear();
        EXPECT_FALSE(m_core->fnDataJyusin());
        for (const auto &e : m_sink.entries())
            ADD_FAILURE() << e.text.toStdString();
    }
    // A look at the row: the data set at its name holding AOne (or ATwo),
    // whole (AValidate: by the full validation, else it opens), not in work,
    // its row showing it, and nothing beside it.
    void lookAt(const QString &AOne, const QString &ATwo, bool AValidate)
    {
        ASSERT_NO_FATAL_FAILURE(SeqRefreshRowOf(*DM, AppType, KrcFolder));
        if (AValidate) {
            ASSERT_TRUE(SeqWholeDatabase(db()));
        }
        const QString company = rows(db(), KrcCompanySql).value(0);
        EXPECT_TRUE(company == AOne || company == ATwo) << company.toStdString();
        EXPECT_EQ(rowCompany(), QStringList{company});
        EXPECT_EQ(SeqTreeEntries(local("DATA/0012")), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        TDataInfomationRec info;
        TDataInfomation().ReadIniFile(KrcFolder, info);
        EXPECT_EQ(info.Status, vqdsNone);
    }

    bool m_program = false;
    std::optional<tvtest::FakeMemberServer> m_server;
    NoMyNumberStore m_store;
    std::unique_ptr<TDataTusinCore> m_core;
};

// The receive a case kills.
TEST_F(KilledReceiveProgram, Receive)
{
    receive();
}

// The programs of a writer case: the writer, or the receive stopping at the
// steps of its swap and answering whether it was done and its texts.
TEST_F(KilledReceiveProgram, ReceiveWithWriter)
{
    if (qEnvironmentVariableIsSet(KrcWriter)) {
        tvtest::RunOtherWriter(qEnvironmentVariable(KrcWriter));
        return;
    }
    m_sink.clear();
    TDataSetHold::SetStepHookForTests([](const char *AStep) { tvtest::OwStep(AStep); });
    // Restored into its stage, before the commit.
    m_core->RestoreFault = [] {
        tvtest::OwStep("restored");
        return true;
    };
    m_core->fnDataJyusin();
    TDataSetHold::SetStepHookForTests({});
    QStringList texts;
    for (const auto &e : m_sink.entries())
        texts << e.text;
    tvtest::OwSay(QStringLiteral("@answer %1 ").arg(int(texts.isEmpty())) + texts.join(QLatin1Char('|')));
}

// A fresh program after it: the look at the row, the start and (CrashJobAgain)
// the same receive again.
TEST_F(KilledReceiveProgram, LookStartAndReceiveAgain)
{
    ASSERT_NO_FATAL_FAILURE(lookAt(KrcOldCompany, KrcNewCompany, true));
    RemoveLeftWorkPlaces(SystemDef.APPTEMP); // as the program's start
    EXPECT_EQ(SeqTreeEntries(local("apptmp")), QStringList());
    TellCrashOutcome(rows(db(), KrcCompanySql).value(0));
    if (!CrashJobAgain())
        return;

    receive();
    // The receive validated what it put in place.
    ASSERT_NO_FATAL_FAILURE(lookAt(KrcNewCompany, KrcNewCompany, false));
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='t'")), QStringList{"送信時"});
    for (const char *work : {"apptmp", "tmp/ComR"})
        EXPECT_EQ(SeqTreeEntries(local(work)), QStringList()) << work;
}

TEST_F(KilledReceiveTest, TheDataSetIsWholeAtEveryStep)
{
    QTemporaryDir tmp(CrashPlacesBase() + QStringLiteral("/killed-receive-XXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    const QString reference = installation(tmp.filePath(QStringLiteral("ref")));
    const QList<TCrashStep> steps = CrashStepsOf(program(QStringLiteral("Receive"), reference, true));
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(steps.isEmpty());

    QStringList dirs;
    QList<TCrashChild> killed;
    for (const TCrashPoint &p : CrashPoints(steps)) {
        dirs << installation(tmp.filePath(p.Name()));
        killed << program(QStringLiteral("Receive"), dirs.constLast(), true).killedAt(p);
    }
    ASSERT_FALSE(HasFailure());
    const QList<TCrashRun> runs = RunCrashChildren(killed);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs.at(i).Child.pointText(steps).toStdString());
        ExpectKilledAt(runs.at(i), steps);
    }

    // The run to its end is looked at the same way.
    dirs << reference;
    QList<TCrashChild> next;
    for (const QString &dir : dirs)
        next << program(QStringLiteral("LookStartAndReceiveAgain"), dir, false);
    const QList<TCrashRun> after = RunCrashChildren(next);
    for (qsizetype i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i < runs.size() ? runs.at(i).Child.pointText(steps).toStdString()
                                     : std::string("the run to the end"));
        ExpectCrashChildPassed(after.at(i));
    }
    QStringList seen;
    const QList<TCrashChild> again = CrashJobsAgain(next, after, seen);
    EXPECT_EQ(seen, (QStringList{KrcOldCompany, KrcNewCompany})) << "the kills leave the old data set or the new";
    for (const TCrashRun &run : RunCrashChildren(again)) {
        SCOPED_TRACE("the receive again after a look that found " + CrashOutcomeOf(run).toStdString());
        ExpectCrashChildPassed(run);
        EXPECT_EQ(rows(run.Child.Env.first().second + QStringLiteral("/DATA/0012/tvacc2.fdb"), KrcCompanySql).value(0),
                  KrcNewCompany);
    }
}

// The receive over the data set while another program writes into it, on the
// engine as installed and on one set for several programs at once; the
// writer attaches before the receive, once it restored into its stage, at the
// hold's last look before the swap, once the old file is shut down for it, or
// once the receive is over; or it writes once and leaves meanwhile.
// (The received data set belongs to the program that sent it: the writer
// logs on as SYSDBA alone.)
TEST_F(KilledReceiveTest, EveryCommittedRowStaysOrTheReceiveSaysWhy)
{
    QTemporaryDir tmp(CrashPlacesBase() + QStringLiteral("/receive-writer-XXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    const tvtest::TClassicEngineRoot classicEngine;
    const QString &classic = classicEngine.root();
    ASSERT_FALSE(classic.isEmpty());
    QList<tvtest::TWriterCase> cases = tvtest::SwapWriterCases("restored", tvtest::TWriterVisit::Once);
    // The received data set is kept from another program until the receive
    // has read it again.
    cases += {"installed, once placed", false, "placed"};
    cases.removeIf([](const tvtest::TWriterCase &c) { return c.owner; });
    for (int i = 0; i < cases.size(); ++i) {
        const tvtest::TWriterCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString dir = installation(tmp.filePath(QStringLiteral("case%1").arg(i)));
        const QString db = dir + QStringLiteral("/DATA/0012/tvacc2.fdb");

        tvtest::TWriterRun run;
        ASSERT_NO_FATAL_FAILURE(
            tvtest::RunWriterCase(c, classic,
                                  {.test = QStringLiteral("KilledReceiveProgram.ReceiveWithWriter"),
                                   .job = "receive",
                                   .writerVariable = QString::fromLatin1(KrcWriter),
                                   .db = db,
                                   .jobEnv = {{QString::fromLatin1(KrcInstallation), dir},
                                              {QString::fromLatin1(KrcWithWriter), QStringLiteral("1")}}},
                                  &run));
        const QString &text = run.text;
        EXPECT_TRUE(SeqWholeDatabase(db));
        // With the engine as installed a program that gets the file first
        // keeps the receive from opening it, before the swap or after it (its
        // steps on the received data set): it answers that it could not
        // connect, with either data set in place.
        if (c.classic || run.done) {
            EXPECT_EQ(rows(db, KrcCompanySql).value(0), run.done ? KrcNewCompany : KrcOldCompany);
        }
        EXPECT_EQ(SeqTreeEntries(dir + QStringLiteral("/DATA/0012")), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        if (c.visit == tvtest::TWriterVisit::HeldAtStart) {
            // It had the data set when the receive began: refused then.
            EXPECT_FALSE(run.done);
            EXPECT_FALSE(text.isEmpty());
        } else if (c.visit == tvtest::TWriterVisit::Once) {
            // It came, wrote and went before the swap: the swap sees the write.
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(run.done);
            EXPECT_EQ(text, RestoreCameDuringText());
        } else if (QLatin1String(c.attachAt) == QLatin1String("placed")) {
            EXPECT_TRUE(run.done) << text.toStdString();
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        } else if (!*c.attachAt) {
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(run.done);
            EXPECT_FALSE(text.isEmpty());
        } else if (QLatin1String(c.attachAt) == QLatin1String("after")) {
            // Nobody came: the job's own attachments alone keep nothing out.
            EXPECT_TRUE(run.done) << text.toStdString();
        } else if (QLatin1String(c.attachAt) == QLatin1String("shut")) {
            // Shut down to everyone: kept out until the received data set is
            // in place, which it then writes into (with the engine as
            // installed, maybe before the receive's steps after the swap).
            EXPECT_FALSE(run.attached);
            EXPECT_TRUE(run.done || (!c.classic && !text.isEmpty())) << text.toStdString();
        } else if (c.classic) {
            // The other program was let in: its attachment keeps the received data set out.
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(run.done);
            EXPECT_EQ(text, RestoreCameDuringText());
        } else {
            // The embedded engine keeps the file to the receive's program
            // while it holds it; one that comes as the hold goes keeps it out.
            EXPECT_TRUE(run.done || !text.isEmpty()) << text.toStdString();
        }
    }
}
