// Whole runs of the program's entry routine on a temporary installation,
// with a caller listening on the link.
#include "CallerServer.h"
#include "AppTestSupport.h"
#include "app/LogonBox.h"
#include "LogonDriver.h"
#include "app/MainForm.h"
#include "app/SeisyouMain.h"
#include "app/Startup.h"
#include "controls/Wizard.h"
#include "database/DataModule.h"
#include "platform/os/InstanceLock.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using apptest::Caller;

// What the caller receives, in order, when a run gets past the locks and then ends early. RESULT
// repeats the second and third field of the argument, here 32769 and 5, followed by the exit code
// 2 that RunSeisyou returns.
const QStringList kEarlyExit{QStringLiteral("DISABLE"), QStringLiteral("RAISE"), QStringLiteral("ENABLE"),
                             QStringLiteral("RESULT 32769 5 2")};

// Collects the message boxes of a run in sink. The previous sink is put back in TearDown because
// sink is a member and goes away with the fixture; a global pointer to it must not stay behind.
struct RunFixture : ::testing::Test {
    RecordingMessageSink sink;
    IMessageSink *old = nullptr;
    void SetUp() override { old = setMessageSink(&sink); }
    void TearDown() override
    {
        setMessageSink(old);
        DestroyDataModule();
    }
};

// Each case spoils one precondition of the run and expects the matching box first, exit code 2 and
// the full four-message answer. The argument itself is well formed in all of them.
TEST_F(RunFixture, EarlyExitsAnswerTheCallerInOrder)
{
    struct Case {
        const char *name;
        // Called after the out folder exists and before the run starts, so it can remove or
        // overwrite what the installation set up. The two path cases need no change and pass an
        // empty function.
        std::function<void(apptest::Installation &)> prepare;
        QString path;
        QString text; // start of the box
        bool disabled; // DISABLE is sent (the locks passed)
    };
    const QString okPath = QStringLiteral("OUT/a.xml");
    const Case cases[] = {
        {"AppInfo.ini missing", [](apptest::Installation &i) { QFile::remove(i.bin + QStringLiteral("/AppInfo.ini")); },
         okPath, QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。"), true},
        {"product 16.5.0",
         [](apptest::Installation &i) {
             // WriteOnly truncates, so these three lines replace the whole file and 16.5.0 is the
             // only version left in it.
             QFile reg(i.appdata + QStringLiteral("/registry.ini"));
             reg.open(QIODevice::WriteOnly);
             reg.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17]\r\nVersion=sz:16.5.0\r\nProduct=sz:X\r\n");
         },
         okPath, QStringLiteral("このアプリケーションはインストールされている「タヴレル財務」のバージョンに対応していません。"), true},
        {"output folder missing", [](apptest::Installation &) {}, QStringLiteral("NOWHERE/a.xml"),
         QStringLiteral("連動ファイルの出力先が正しくありません。"), true},
        {"output is a folder", [](apptest::Installation &) {}, QStringLiteral("OUT"),
         QStringLiteral("連動ファイルの出力先が正しくありません。"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new installation for each case keeps a file removed by one case from affecting the
        // next.
        apptest::Installation inst;
        QDir().mkpath(inst.documents + QStringLiteral("/out"));
        QString path = c.path;
        // OUT and NOWHERE are placeholders, since the documents folder is known only once the
        // installation exists. "OUT/a.xml" becomes a file in the folder made above, plain "OUT"
        // becomes that folder itself, and "NOWHERE/a.xml" points into "none", which is not created
        // here.
        path.replace(QStringLiteral("OUT"), inst.documents + QStringLiteral("/out"));
        path.replace(QStringLiteral("NOWHERE"), inst.documents + QStringLiteral("/none"));
        c.prepare(inst);
        // Has to exist before the run, and its number must equal the first field of the argument,
        // or the answers would not reach it.
        Caller caller(1234);
        sink.clear();
        const int code = RunSeisyou(inst.program(), {QStringLiteral("1234,32769,5,") + path});
        EXPECT_EQ(code, 2);
        // Further boxes may follow the first one, so only a minimum is required; the assertion
        // also guards first() against an empty list.
        ASSERT_GE(sink.count(), 1);
        EXPECT_TRUE(sink.entries().first().text.startsWith(c.text)) << sink.entries().first().text.toStdString();
        EXPECT_EQ(caller.drain(4), kEarlyExit);
        EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO"))); // released on the way out
    }
}

// A held lock stops the run at once, whichever of the three names it is. The caller still gets its
// window raised and enabled and the result, so it is not left waiting.
TEST_F(RunFixture, LocksRefuseBeforeAnythingIsReadButStillAnswer)
{
    for (const char *lockName : {"SEISYOU_RENDO", "CORVANE000", "CORVANE2_TOOLS"}) {
        SCOPED_TRACE(lockName);
        apptest::Installation inst;
        // With this file gone, a run that got past the lock would complain about the missing file;
        // the single box checked below therefore proves that the lock comes first.
        QFile::remove(inst.bin + QStringLiteral("/AppInfo.ini")); // never reached
        TNamedLock other(QString::fromLatin1(lockName));
        ASSERT_TRUE(other.tryAcquire());
        Caller caller(77);
        sink.clear();
        EXPECT_EQ(RunSeisyou(inst.program(), {QStringLiteral("77,32769,5,x.xml")}), 2);
        ASSERT_EQ(sink.count(), 1);
        // The program's own lock means a second copy of itself and has its own wording; the other
        // two names share the message about not running at the same time.
        if (QString::fromLatin1(lockName) == QLatin1String("SEISYOU_RENDO"))
            EXPECT_EQ(sink.last().text, QStringLiteral("アプリケーションは既に起動しています。"));
        else
            EXPECT_TRUE(sink.last().text.contains(QStringLiteral("同時に起動することは出来ません。")));
        EXPECT_EQ(sink.last().type, MsgType::Information);
        // Three messages, not four: DISABLE is sent only after the locks have been passed.
        EXPECT_EQ(caller.drain(3), (QStringList{QStringLiteral("RAISE"), QStringLiteral("ENABLE"),
                                                QStringLiteral("RESULT 32769 5 2")}));
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                    std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                                 [](QWidget *w) { return w->isVisible(); }));
    }
}

// When the argument is refused, no answer goes out, even if its first field could be read:
// "1234,-1,5,x" names the listening caller and still leaves it without a message.
TEST_F(RunFixture, RefusedArgumentsAnswerNobody)
{
    const struct {
        QStringList args;
        QString first;
        // Surplus arguments end with one box. A bad field gives two, first the one naming the
        // field and then the general start-up failure.
        int boxes;
    } cases[] = {
        {{QStringLiteral("1234,32769,5,C:\\a"), QStringLiteral("b.xml")},
         QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。"), 1},
        {{QStringLiteral("-5,32769,5,x.xml")}, StartupFieldMessage(1), 2},
        {{QStringLiteral("1234,-1,5,x")}, StartupFieldMessage(2), 2},
    };
    for (const auto &c : cases) {
        apptest::Installation inst;
        Caller caller(1234);
        sink.clear();
        EXPECT_EQ(RunSeisyou(inst.program(), c.args), 2);
        ASSERT_EQ(sink.count(), c.boxes);
        EXPECT_EQ(sink.entries().first().text, c.first);
        if (c.boxes == 2) {
            EXPECT_EQ(sink.last().text, QStringLiteral("アプリケーションの初期化に失敗しました。\r星匠連動コンポーネントを終了します。"));
        }
        EXPECT_TRUE(caller.drain(1).isEmpty());
    }
}

// Notes the application name each time a box shows.
struct TitleRecordingSink : RecordingMessageSink {
    QStringList names;
    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override
    {
        // Read at the moment the box shows, because the name is back to its former value once the
        // run has returned.
        names << QCoreApplication::applicationName();
        return RecordingMessageSink::show(text, caption, type, buttons);
    }
};

// The program's name titles its boxes for the run only: the application name
// is process-wide and also names the temporary folders made after the run (a
// later run in the same process had its folders under the Japanese name).
TEST_F(RunFixture, TheProgramNameTitlesTheBoxesOnlyDuringTheRun)
{
    apptest::app();
    const std::string title = "連動ﾃﾞｰﾀの作成";
    const std::string before = QCoreApplication::applicationName().toStdString();
    ASSERT_EQ(before, "test_app");
    {
        SCOPED_TRACE("refused arguments, before the shut-down");
        apptest::Installation inst;
        TitleRecordingSink titles;
        // Declared after titles and therefore destroyed before it, so it never refers to a sink
        // that is already gone.
        ScopedMessageSink scoped(&titles);
        EXPECT_EQ(RunSeisyou(inst.program(), {QStringLiteral("1234,32769,5,C:\\a"), QStringLiteral("b.xml")}), 2);
        ASSERT_EQ(titles.names.size(), 1);
        EXPECT_EQ(titles.names.first().toStdString(), title);
        EXPECT_EQ(QCoreApplication::applicationName().toStdString(), before);
    }
    {
        SCOPED_TRACE("log-on cancelled, through the shut-down");
        apptest::Installation inst;
        inst.systemDatabase();
        apptest::writeUtf16(inst.bin + QStringLiteral("/AppInfo.ini"),
                            apptest::appInfoText(QStringLiteral("[Database]\nUser=SYSDBA\n")));
        std::string during;
        // Set up before the run, since RunSeisyou does not return until the log-on box has been
        // answered. The name is sampled inside the handler and compared afterwards.
        onLogon([&during](TLogonBox &box) {
            during = QCoreApplication::applicationName().toStdString();
            box.CancelBtn->click();
        });
        EXPECT_EQ(RunSeisyou(inst.program(), {}), 2);
        EXPECT_EQ(during, title);
        EXPECT_EQ(QCoreApplication::applicationName().toStdString(), before);
    }
}

// The server listens, but nothing here accepts a connection or reads from it. The run must give up
// on such a caller and still return its normal exit code.
TEST_F(RunFixture, ACallerThatNeverReadsDoesNotHoldTheRun)
{
    apptest::Installation inst;
    // Clears a socket left by a crashed process, which could otherwise make listen() fail.
    QLocalServer::removeServer(TCallerLink::socketPath(55));
    QLocalServer deaf;
    ASSERT_TRUE(deaf.listen(TCallerLink::socketPath(55)));
    deaf.setMaxPendingConnections(0);
    // Ends the run early, so the time measured below is mainly that of answering the caller.
    QFile::remove(inst.bin + QStringLiteral("/AppInfo.ini"));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(RunSeisyou(inst.program(), {QStringLiteral("55,1,1,x.xml")}), 2);
    EXPECT_LT(t.elapsed(), 5000);
}

// Answers the log-on box once it is up.
TEST_F(RunFixture, LogOnLeadsToPageOneAndCancelEndsTheRun)
{
    apptest::Installation inst;
    inst.systemDatabase();
    // The test databases grant nobody but their owner.
    apptest::writeUtf16(inst.bin + QStringLiteral("/AppInfo.ini"),
                        apptest::appInfoText(QStringLiteral("[Database]\nUser=SYSDBA\n")));
    // Cancelled log-on: exit code 2, the caller hears it.
    {
        // Lives only in this block; the second run below is started without an argument and has
        // nobody to answer.
        Caller caller(99);
        onLogon([](TLogonBox &box) { box.CancelBtn->click(); });
        EXPECT_EQ(RunSeisyou(inst.program(), {QStringLiteral("99,32769,5,") + inst.documents + QStringLiteral("/a.xml")}), 2);
        EXPECT_EQ(caller.drain(4), (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"),
                                                QStringLiteral("ENABLE"), QStringLiteral("RESULT 32769 5 2")}));
        // The missing connection settings file was written with defaults.
        EXPECT_TRUE(QFile::exists(inst.appIni()));
    }
    // Without a caller: operator 10 (no password) logs on and page 1 shows.
    QStringList pages;
    QString memo;
    // No page has index -1, so the check for 0 below fails if the page 1 hook is never called.
    int shownIndex = -1;
    onLogon([](TLogonBox &box) {
        QTest::keyClicks(box.txtOpCode, QStringLiteral("10"));
        box.OKBtn->click();
    });
    TSeisyouRunHooks hooks;
    // Runs while the form is alive. What the checks need is copied out here because the form
    // cannot be relied on after RunSeisyou returns, and the closing call comes last because it is
    // what lets the run end.
    hooks.onPage1 = [&](TSeisyouForm &form) {
        pages = form.PageNames();
        memo = form.Memo1->toPlainText();
        shownIndex = form.Wizard()->currentIndex();
        EXPECT_EQ(SystemDef.OPCODE, 100000010);
        form.grab().save(QStringLiteral("/tmp/i20_page1.png"));
        form.close();
    };
    // Exit code 1 separates closing the wizard from cancelling the log-on, which gave 2 above.
    EXPECT_EQ(RunSeisyou(inst.program(), {}, hooks), 1); // the close box counts as cancelled
    EXPECT_EQ(pages, (QStringList{QStringLiteral("page1"), QStringLiteral("page2"), QStringLiteral("page3"),
                                  QStringLiteral("page4"), QStringLiteral("page5")}));
    EXPECT_EQ(shownIndex, 0);
    EXPECT_TRUE(memo.endsWith(QStringLiteral("へデータを連動させるための中間ファイルを作成します。")));
    // The log-on row is gone again.
    EXPECT_EQ(tvtest::TestDatabases::queryValue(inst.data + QStringLiteral("/tvaccdef2.fdb"),
                                                QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")),
              QStringLiteral("0"));
}

} // namespace
