// A cloud receive over a data set killed right before and right after each of
// its file steps in the data folder and the work folder, then a fresh
// program's look at the row, its start and the same receive again (once for
// each state the looks end in): the data
// set is whole at its name at every step, holding the old or the received
// company, its row shows it, and nothing of the killed receive is left.
#include "CloudTransferFixture.h"
#include "CrashSteps.h"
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
        m_program = IsCrashStepChild();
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
