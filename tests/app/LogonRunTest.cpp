// Whole runs up to and just past the log-on: what start-up installs, and the
// way out when the operator's settings cannot be read after the log-on.
#include "AppTestSupport.h"
#include "app/LogonBox.h"
#include "LogonDriver.h"
#include "app/MainForm.h"
#include "app/SeisyouMain.h"
#include "app/StartupServices.h"
#include "dialogs/DbUpdateBox.h"
#include "controls/InputDlg.h"
#include "controls/InputDlgPrompt.h"
#include "controls/MessageDlg2.h"
#include "controls/StandardMessageBox.h"
#include "controls/ImeStartEnd.h"
#include "controls/xControls.h"
#include "database/AccessGates.h"
#include "database/DataModule.h"
#include "database/MyNumberIOStore.h"
#include "datasets/DataSentakuLogic.h"
#include "platform/os/IniFile.h"
#include "platform/os/InstanceLock.h"

#include <QLineEdit>
#include <QPushButton>
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"

#include <QLocalServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using tvtest::TestDatabases;

// Answers the log-on box once it is up.
void logOnAs10()
{
    // Only registers the answer, so it has to be called before RunSeisyou, which brings the box up
    // and does not return until the run is over.
    onLogon([](TLogonBox &box) {
        QTest::keyClicks(box.txtOpCode, QStringLiteral("10"));
        box.OKBtn->click();
    });
}

// The list message handler is read by swapping: setting an empty one hands back the current one,
// which is put back at once. Whether it was set is noted before the move, which leaves the
// variable unspecified.
bool listBoxInstalled()
{
    TListMessageProc current = SetListMessageProc({});
    const bool installed = bool(current);
    SetListMessageProc(std::move(current));
    return installed;
}

// Gives each test its own installation and system database, with a recording sink in place of
// message boxes, so a message cannot hold up the run.
struct LogonRunFixture : ::testing::Test {
    apptest::Installation inst;
    RecordingMessageSink sink;
    IMessageSink *old = nullptr;
    QString db;
    void SetUp() override
    {
        old = setMessageSink(&sink);
        db = inst.systemDatabase();
        // The test databases grant nobody but their owner.
        apptest::writeUtf16(inst.bin + QStringLiteral("/AppInfo.ini"),
                            apptest::appInfoText(QStringLiteral("[Database]\nUser=SYSDBA\n")));
    }
    void TearDown() override
    {
        // The sink in use is held as a plain pointer, so it must be replaced before the fixture's
        // own sink is destroyed.
        setMessageSink(old);
        DestroyDataModule();
    }
};

TEST_F(LogonRunFixture, StartupInstallsTheServicesAndShutDownRemovesThem)
{
    // Both slots have to start empty. A leftover from an earlier test would make the checks after
    // the run meaningless.
    ASSERT_EQ(passwordPrompt(), nullptr);
    ASSERT_EQ(myNumberStore(), nullptr);
    // The expectations inside the hook count only if page 1 is reached; this flag makes a run that
    // ends earlier fail.
    bool checked = false;
    logOnAs10();
    TSeisyouRunHooks hooks;
    hooks.onPage1 = [&](TSeisyouForm &form) {
        checked = true;
        EXPECT_NE(dynamic_cast<TInputDlgPrompt *>(passwordPrompt()), nullptr);
        EXPECT_NE(dynamic_cast<TMyNumberIOStore *>(myNumberStore()), nullptr);
        EXPECT_TRUE(listBoxInstalled());
        // The test's own message sink was kept.
        EXPECT_EQ(messageSink(), &sink);
        form.close();
    };
    EXPECT_EQ(RunSeisyou(inst.program(), {}, hooks), 1); // the close box counts as cancelled
    EXPECT_TRUE(checked);
    EXPECT_EQ(passwordPrompt(), nullptr);
    EXPECT_EQ(myNumberStore(), nullptr);
    EXPECT_FALSE(listBoxInstalled());
    EXPECT_EQ(messageSink(), &sink);
}

TEST_F(LogonRunFixture, ServicesGoInWhereNoneIsAndOnlyOwnOnesComeOut)
{
    CreateDataModule();
    // Empties the sink slot so that the guard has one to fill, while the prompt slot below is
    // taken beforehand. One scope thus covers both cases.
    setMessageSink(nullptr);
    TInputDlgPrompt ownPrompt;
    setPasswordPrompt(&ownPrompt);
    {
        // The guard takes the data module by reference, hence CreateDataModule first. Its
        // destructor at the closing brace does the removal checked below.
        const TStartupServicesGuard services(*DM);
        EXPECT_NE(dynamic_cast<TMessageBox2Sink *>(messageSink()), nullptr);
        EXPECT_NE(dynamic_cast<TStandardFolderChooser *>(folderChooser()), nullptr);
        EXPECT_TRUE(IMEStartEndHookInstalled());
        EXPECT_EQ(passwordPrompt(), &ownPrompt); // someone else's stays
        EXPECT_NE(dynamic_cast<TMyNumberIOStore *>(myNumberStore()), nullptr);
        EXPECT_TRUE(listBoxInstalled());
        // Setting a gate returns the previous one, so null is swapped in to look at it. It must go
        // back, or the null check after the scope would pass even if the guard removed nothing.
        IDbUpdateGate *gate = SetDbUpdateGate(nullptr);
        EXPECT_NE(dynamic_cast<TDbUpdateGateCheck *>(gate), nullptr);
        SetDbUpdateGate(gate);
    }
    EXPECT_EQ(SetDbUpdateGate(nullptr), nullptr);
    // The cast gives null for an empty slot as well as for another type, so this shows only that
    // the guard's sink is gone.
    EXPECT_EQ(dynamic_cast<TMessageBox2Sink *>(messageSink()), nullptr);
    EXPECT_EQ(dynamic_cast<TStandardFolderChooser *>(folderChooser()), nullptr);
    EXPECT_FALSE(IMEStartEndHookInstalled());
    EXPECT_EQ(passwordPrompt(), &ownPrompt);
    EXPECT_EQ(myNumberStore(), nullptr);
    EXPECT_FALSE(listBoxInstalled());
    // The prompt is a local object; the slot must let go of it before it is destroyed.
    setPasswordPrompt(nullptr);
    setMessageSink(&sink);
}

// The log-on itself succeeds. The settings row is deleted and a trigger raises an exception on
// every insert into SYSDEF, so it cannot be made again. SET TERM is needed because the trigger
// body contains a semicolon.
TEST_F(LogonRunFixture, FailingSettingsAfterLogOnDeleteTheLogOnRowAndEnd)
{
    // The operator's settings row cannot be made: reading them fails.
    ASSERT_TRUE(TestDatabases::runIsql(db, QStringLiteral(
        "DELETE FROM SYSDEF WHERE OPCODE=100000010;\n"
        "CREATE EXCEPTION E_NOSYSDEF 'no settings';\n"
        "SET TERM ^;\nCREATE TRIGGER T_NOSYSDEF FOR SYSDEF BEFORE INSERT AS BEGIN EXCEPTION E_NOSYSDEF; END^\n"
        "SET TERM ;^\nCOMMIT;\n")).ok);
    bool page1 = false;
    onLogon([&](TLogonBox &box) {
        QTest::keyClicks(box.txtOpCode, QStringLiteral("10"));
        box.OKBtn->click();
    });
    TSeisyouRunHooks hooks;
    // Not expected to run. If the wizard does show, closing it lets the test fail on the flag
    // instead of waiting for good.
    hooks.onPage1 = [&](TSeisyouForm &form) {
        page1 = true;
        form.close();
    };
    sink.clear();
    // 2 sets this end apart from the 1 that a wizard closed by its close box returns.
    EXPECT_EQ(RunSeisyou(inst.program(), {}, hooks), 2);
    EXPECT_FALSE(page1);
    ASSERT_GE(sink.count(), 1);
    EXPECT_TRUE(sink.last().text.startsWith(QStringLiteral("システム情報の取得に失敗しました。"))) << sink.last().text.toStdString();
    // The row written at log-on must be gone, or the operator would still be listed as logged on.
    EXPECT_EQ(TestDatabases::queryValue(db, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), QStringLiteral("0"));
}

TEST_F(LogonRunFixture, PagesAndOutputPathFollowTheArgument)
{
    // The output path the last run remembered.
    {
        QDir().mkpath(inst.root + QStringLiteral("/ini"));
        TIniFile ini(inst.root + QStringLiteral("/ini/Seisyou.ini"));
        ini.writeString(QStringLiteral("SYOUHIZEI"), QStringLiteral("EXPORTFILE"), QStringLiteral("C:\\old\\kept.xml"));
    }
    const QString given = inst.documents + QStringLiteral("/given.xml");
    const QStringList all{QStringLiteral("page1"), QStringLiteral("page2"), QStringLiteral("page3"),
                          QStringLiteral("page4"), QStringLiteral("page5")};
    const QStringList noOutputPage{QStringLiteral("page1"), QStringLiteral("page2"), QStringLiteral("page3"),
                                   QStringLiteral("page5")};
    // The argument's fields are separated by commas: the first is the caller (0 for none), the
    // third the function id, the fourth the output path. So "0,1,0" has no path and gets kept.xml,
    // while "0,1,1,x.xml" keeps x.xml although kept.xml is remembered.
    const struct {
        QString arg;
        QStringList pages;
        QString path;
    } cases[] = {
        // Function id 0: a missing path is taken from the remembered settings ...
        {QStringLiteral("0,1,0"), all, QStringLiteral("C:\\old\\kept.xml")},
        // ... and a path the caller gave stays.
        {QStringLiteral("0,1,0,") + given, all, given},
        // No caller: the output page stays, preset with the argument's path.
        {QStringLiteral("0,1,1,x.xml"), all, QStringLiteral("x.xml")},
        // A caller: no output page, its path is used as given.
        {QStringLiteral("4321,32769,5,") + given, noOutputPage, given},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arg.toStdString());
        QLocalServer caller; // the link is fire and forget; the caller only has to exist
        // A socket file left by a run that crashed would make listen fail on Unix.
        QLocalServer::removeServer(TCallerLink::socketPath(4321));
        ASSERT_TRUE(caller.listen(TCallerLink::socketPath(4321)));
        // Each case is a whole program start, so the data module of the case before must not carry
        // over.
        DestroyDataModule();
        logOnAs10();
        QStringList pages;
        QString path;
        TSeisyouRunHooks hooks;
        hooks.onPage1 = [&](TSeisyouForm &form) {
            // Copied out while the form is up, since the comparison comes after the run. If page 1
            // never shows, both stay empty and the case fails.
            pages = form.PageNames();
            path = form.txtExpFilePath->text();
            form.close();
        };
        sink.clear();
        RunSeisyou(inst.program(), {c.arg}, hooks);
        EXPECT_EQ(sink.count(), 0) << (sink.count() ? sink.last().text.toStdString() : std::string());
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(path, c.path);
    }
}

} // namespace
