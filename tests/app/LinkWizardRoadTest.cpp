// The road end to end on a demo installation made by the script scripts/run
// uses: the built program started as a user starts it, and the five pages
// walked with keys in-process, without and with a calling program.
#include "CallerServer.h"
#include "DemoInstall.h"
#include "LinkExportDriver.h"
#include "LinkFileChecks.h"
#include "app/LogonBox.h"
#include "app/MainForm.h"
#include "app/SeisyouMain.h"
#include "controls/KikanPanel16.h"
#include "controls/Wizard.h"
#include "database/DataModule.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DataSentakuModel.h"
#include "foundation/MessageSink.h"
#include "platform/os/InstanceLock.h"
#include "support/QtPrinters.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

namespace {

using apptest::Caller;
using apptest::app;

using namespace tvtest::linkfile;

// Acts on the first modal window of type T once it is up.
template <class T>
void whenModal(std::function<void(T &)> AAct)
{
    // Polls every 10 ms because the moment the window opens is not known. Arm it before the key or
    // call that opens the window: a modal window holds that call in its own event loop, and the
    // timer fires from there. Windows of another type are passed over and the polling goes on.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, AAct] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before acting, since AAct may run an event loop of its own, in which a live
            // timer would act on the window a second time.
            timer->stop();
            timer->deleteLater();
            AAct(*w);
        }
    });
    timer->start();
}

void logOnAsOperator10()
{
    whenModal<TLogonBox>([](TLogonBox &box) {
        QTest::keyClicks(box.txtOpCode, QStringLiteral("10"));
        QTest::keyClick(box.OKBtn, Qt::Key_Space);
    });
}

QString fileText(const QString &APath)
{
    QFile f(APath);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

QByteArray withoutFunctionId(QByteArray ABytes)
{
    // Latin-1 turns every byte into one character and back, so multi-byte text passes through
    // unchanged. An element such as <FUNCTIONID>12</FUNCTIONID> is cut out whole, which lets files
    // from two separate exports be compared on the rest.
    return QString::fromLatin1(ABytes)
        .replace(QRegularExpression(QStringLiteral("<FUNCTIONID>[0-9]*</FUNCTIONID>")), QString())
        .toLatin1();
}

// What walk() notes on its way, kept outside the form so that the tests can check it after
// RunSeisyou has returned.
struct Walk {
    QList<QStringList> rows;
    QString summary;
    // The first and last cell of the period panel, -1 until page 3 has been read. driverFile takes
    // the same two numbers.
    int start = -1, end = -1;
    QStringList pages;
};

// Pages 1 to 5 with keys: Next, "データ選択を開く" and Enter on the demo row
// of the real selection dialog, Next, the data set's whole year, Next, (the
// output path on page 4), Next, Finish.
void walk(TSeisyouForm &AForm, const QString &AOutput, Walk &AWalk)
{
    AWalk.pages = AForm.PageNames();
    QTest::keyClick(AForm.btnNext, Qt::Key_Space);
    EXPECT_EQ(AForm.Wizard()->currentWidget()->objectName(), QStringLiteral("page2"));
    // Armed before the Space on the next line, because that key click returns only when the dialog
    // has closed. The rows of the chosen data set can therefore be read straight after it.
    whenModal<TDataSentakuBox>([](TDataSentakuBox &box) { QTest::keyClick(box.cxGrid1(), Qt::Key_Return); });
    QTest::keyClick(AForm.btnDataSentaku, Qt::Key_Space);
    for (int r = 0; r < AForm.listDataInfo->rowCount(); ++r)
        AWalk.rows << QStringList{AForm.listDataInfo->item(r, 0)->text(), AForm.listDataInfo->item(r, 1)->text()};
    AForm.grab().save(QStringLiteral("/tmp/i21_walk_page2.png"));
    QTest::keyClick(AForm.btnNext, Qt::Key_Space);
    EXPECT_EQ(AForm.Wizard()->currentWidget()->objectName(), QStringLiteral("page3"));
    AWalk.start = AForm.xKikanPanel3a->Stno();
    AWalk.end = AForm.xKikanPanel3a->Edno();
    AForm.grab().save(QStringLiteral("/tmp/i21_walk_page3.png"));
    QTest::keyClick(AForm.btnNext, Qt::Key_Space);
    // Page 4 exists only in a run without a calling program. With one, Next on page 3 leads
    // directly to page 5 and AOutput stays unused.
    if (AForm.Wizard()->currentWidget()->objectName() == QLatin1String("page4")) {
        // The field may already hold a name, and selecting it makes the typed path replace it
        // instead of adding to it.
        AForm.txtExpFilePath->selectAll();
        QTest::keyClicks(AForm.txtExpFilePath, AOutput);
        AForm.grab().save(QStringLiteral("/tmp/i21_walk_page4.png"));
        QTest::keyClick(AForm.btnNext, Qt::Key_Space);
    }
    EXPECT_EQ(AForm.Wizard()->currentWidget()->objectName(), QStringLiteral("page5"));
    EXPECT_EQ(AForm.btnNext->text(), QStringLiteral("完了(&F)"));
    // Read before the last key, because that key is the Finish and a successful one ends the
    // wizard.
    AWalk.summary = AForm.Memo5b->toPlainText();
    AForm.grab().save(QStringLiteral("/tmp/i21_walk_page5.png"));
    QTest::keyClick(AForm.btnNext, Qt::Key_Space);
}

struct RoadTest : ::testing::Test {
    RecordingMessageSink sink;
    IMessageSink *old = nullptr;
    void SetUp() override
    {
        app();
        old = setMessageSink(&sink);
    }
    void TearDown() override
    {
        // The sink is a member of this fixture, so the previous one is put back before the fixture
        // is destroyed and no pointer to it remains.
        setMessageSink(old);
        DestroyDataModule();
    }

    // The file the command-line driver writes for the same data set and cells.
    QByteArray driverFile(const apptest::DemoInstall &AInst, int AStart, int AEnd)
    {
        // Opens the data set in a session of its own, so call it after the wizard's run has given
        // the data set back.
        const QString out = AInst.dir.path() + QStringLiteral("/driver.xml");
        linkexport::TLinkExportSession session(AInst.program());
        QString error;
        EXPECT_TRUE(session.Open(AInst.dataSet, &error)) << error.toStdString();
        const linkexport::TLinkExportOutcome r = session.Export(out, AStart, AEnd);
        EXPECT_TRUE(r.written) << r.message.toStdString();
        session.Close();
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    void expectGivenBack(const apptest::DemoInstall &AInst)
    {
        // The data set is no longer in use and the log-on row is gone.
        const QString ini = fileText(AInst.dataSet + QStringLiteral("/tvacc2.ini"));
        QString status;
        {
            QFile f(AInst.dataSet + QStringLiteral("/tvacc2.ini"));
            f.open(QIODevice::ReadOnly);
            // The information file is UTF-16 with an optional two-byte mark. The mark is dropped
            // and the remaining bytes are halved to get the length: 162 bytes with a mark leave
            // 160, which are 80 characters.
            QByteArray b = f.readAll();
            if (b.startsWith("\xff\xfe")) b.remove(0, 2);
            status = QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
        }
        // Status 1 is free and 2 is in use. The line end belongs to the search, so that a value
        // such as 10 would not pass for 1.
        EXPECT_TRUE(status.contains(QStringLiteral("STATUS=1\r\n"))) << status.left(80).toStdString();
        EXPECT_EQ(tvtest::TestDatabases::queryValue(AInst.systemDatabase(),
                                                    QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")),
                  QStringLiteral("0"));
    }
};

// 1. The program as the README starts it: the log-on shows on the demo
// installation; a caller hears DISABLE, and SIGTERM before the log-on is
// answered ends the run as a cancelled log-on (2).
TEST_F(RoadTest, TheBuiltProgramStartsOnTheDemoAndEndsOnSigterm)
{
    apptest::DemoInstall inst;
    ASSERT_TRUE(inst.ok) << inst.log.toStdString();
    // The connection settings hold the database password: the group's alone,
    // whatever the installer's umask.
    {
        const QString root = QFileInfo(inst.data).absolutePath();
        struct stat settings {}, folder {};
        ASSERT_EQ(::stat(QFile::encodeName(root + QStringLiteral("/tvzaimu.ini")).constData(), &settings), 0);
        ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &folder), 0);
        // The mask removes the file type and keeps the permission and special bits, so 0660 means
        // reading and writing for owner and group and nothing else.
        EXPECT_EQ(int(settings.st_mode & 07777), 0660) << std::oct << settings.st_mode;
        EXPECT_EQ(settings.st_gid, folder.st_gid);
        EXPECT_EQ(QDir(root).entryList({QStringLiteral("~*")}, QDir::Files | QDir::Hidden), QStringList());
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(TV_SEISYOU_PROGRAM), inst.program()));
    QFile(inst.program()).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Has to listen before the program starts, because a link that finds nobody listening gives up
    // at once and DISABLE would be lost.
    Caller caller(4321);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The settings are parsed here instead of being run by a shell. A line like export
    // TV_RUNTIME_DIR='/x/run' gives the name TV_RUNTIME_DIR and the value /x/run, and lines of
    // another form are skipped.
    for (const QString &line : fileText(inst.folder + QStringLiteral("/demo.env")).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^export ([A-Z_]+)='(.*)'$")).match(line);
        if (m.hasMatch()) env.insert(m.captured(1), m.captured(2));
    }
    // These changes follow the loop so that they win over what demo.env sets.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TV_RUNTIME_DIR"), inst.runtime);
    env.remove(QStringLiteral("TV_REGISTRY"));
    env.remove(QStringLiteral("TV_PROGRAM_DIR"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The first number is the handle the Caller above listens under. 32769 and 5 come back
    // unchanged in the RESULT line, and the path says where the link file would go.
    p.start(inst.program(), {QStringLiteral("4321,32769,5,") + inst.documents + QStringLiteral("/x.xml")});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_EQ(caller.drain(1, 15000), QStringList{QStringLiteral("DISABLE")});
    // The log-on is up once the program reads its settings: give it a moment.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(p.state(), QProcess::Running) << p.readAll().toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2) << p.readAll().toStdString();
    // The DISABLE drained above is expected again, since drain returns the lines from the
    // beginning. The last number of RESULT equals the exit code.
    EXPECT_EQ(caller.drain(4), (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"),
                                            QStringLiteral("ENABLE"), QStringLiteral("RESULT 32769 5 2")}));
}

// The demo's environment keeps the program's locks inside the installation,
// and a second data set listed by scripts/demo-db shows in the selection
// dialog under a code and name of its own and opens.
TEST_F(RoadTest, ASecondDemoDataSetShowsInTheSelection)
{
    apptest::DemoInstall inst;
    ASSERT_TRUE(inst.ok) << inst.log.toStdString();
    const QString env = fileText(inst.folder + QStringLiteral("/demo.env"));
    EXPECT_TRUE(env.contains(QStringLiteral("export TV_RUNTIME_DIR='") + inst.folder + QStringLiteral("/run'\n")))
        << env.toStdString();
    // In Qt's permission flags 0x0070 covers the group and 0x0007 all others, so an empty result
    // means that neither has any access to the lock folder.
    EXPECT_EQ(QFileInfo(inst.folder + QStringLiteral("/run")).permissions() & 0x0077, QFileDevice::Permissions());

    const QString second = inst.data + QStringLiteral("/0002");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    for (int round = 0; round < 2; ++round) { // listed again: the same slot
        p.start(QStringLiteral("bash"), {QStringLiteral(TV_REPO_DIR "/scripts/demo-db"), QStringLiteral("--list"),
                                         inst.folder, second, QStringLiteral("200"), QStringLiteral("2025"),
                                         QStringLiteral("2")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAll());
        ASSERT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("slot 2: ")) && out.contains(QStringLiteral("2025-04-01..2026-03-31")))
            << out.toStdString();
    }
    // The listing ran twice, so a count of 2 shows that the second round reused slot 2. Slots with
    // an empty path are not counted.
    EXPECT_EQ(tvtest::TestDatabases::queryValue(
                  inst.systemDatabase(), QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE GROUPID = 10000 AND PASNAME <> ''")),
              QStringLiteral("2"));
    const auto listed = [&](int rec) {
        return tvtest::TestDatabases::queryValue(
            inst.systemDatabase(),
            QStringLiteral("SELECT DATACODE || ' ' || ENTTEXT || ' ' || SHOUGOU FROM DATALIST WHERE GROUPID = 10000 AND REC = %1")
                .arg(rec));
    };
    EXPECT_EQ(listed(1), QStringLiteral("0001 デモ商事 2024年度 株式会社デモ商事"));
    EXPECT_EQ(listed(2), QStringLiteral("0002 生成データ（仕訳200行） 2025年度 生成データ（仕訳200行）"));

    logOnAsOperator10();
    int rows = 0;
    QList<QStringList> chosen;
    TSeisyouRunHooks hooks;
    hooks.onPage1 = [&](TSeisyouForm &f) {
        QTest::keyClick(f.btnNext, Qt::Key_Space);
        // The lambda may refer to the locals outside it because the Space below does not return
        // before the dialog is closed.
        whenModal<TDataSentakuBox>([&](TDataSentakuBox &box) {
            rows = box.model()->rowCount();
            box.cxGrid1()->setFocus();
            // Down moves from the first row to the second, so Return takes the generated data set
            // and not the demo one.
            QTest::keyClick(box.cxGrid1(), Qt::Key_Down);
            QTest::keyClick(box.cxGrid1(), Qt::Key_Return);
        });
        QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
        for (int r = 0; r < f.listDataInfo->rowCount(); ++r)
            chosen << QStringList{f.listDataInfo->item(r, 0)->text(), f.listDataInfo->item(r, 1)->text()};
        // Queued before the click, as the cancel button asks its question at once and waits for
        // the answer.
        sink.queueAnswer(mrYes);
        QTest::keyClick(f.btnCancel, Qt::Key_Space);
    };
    RunSeisyou(inst.program(), {}, hooks);
    EXPECT_EQ(rows, 2);
    // Stops the test here if rows are missing, because the checks below index into the list.
    ASSERT_EQ(chosen.size(), 4);
    EXPECT_EQ(chosen[1], (QStringList{QStringLiteral("会社名"), QStringLiteral("生成データ（仕訳200行）")}));
    EXPECT_EQ(chosen[3], (QStringList{QStringLiteral("会計期間"), QStringLiteral("2025/04/01 ～ 2026/03/31")}));
}

// 2. The five pages without a caller: the file is a sound link file, the same
// as the command-line driver writes for the period, and everything is given
// back.
TEST_F(RoadTest, TheFivePagesWriteTheLinkFile)
{
    apptest::DemoInstall inst;
    ASSERT_TRUE(inst.ok) << inst.log.toStdString();
    const QString out = inst.dir.path() + QStringLiteral("/out/SY35_demo.xml");
    QDir().mkpath(inst.dir.path() + QStringLiteral("/out"));
    logOnAsOperator10();
    Walk w;
    TSeisyouRunHooks hooks;
    hooks.onPage1 = [&](TSeisyouForm &f) { walk(f, out, w); };
    const int code = RunSeisyou(inst.program(), {}, hooks);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(w.pages, (QStringList{QStringLiteral("page1"), QStringLiteral("page2"), QStringLiteral("page3"),
                                    QStringLiteral("page4"), QStringLiteral("page5")}));
    ASSERT_EQ(w.rows.size(), 4);
    EXPECT_EQ(w.rows[0], (QStringList{QStringLiteral("データ区分"), QStringLiteral("法人")}));
    EXPECT_EQ(w.rows[1][0], QStringLiteral("会社名"));
    EXPECT_EQ(w.rows[3], (QStringList{QStringLiteral("会計期間"), QStringLiteral("2024/04/01 ～ 2025/03/31")}));
    EXPECT_TRUE(w.summary.contains(QStringLiteral(" 会計期間      : 2024年 4月 1日 ～ 2025年 3月31日")))
        << w.summary.toStdString();
    EXPECT_TRUE(w.summary.contains(QStringLiteral("【中間ファイル】\n ") + out)) << w.summary.toStdString();
    ASSERT_TRUE(sink.count() >= 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("中間ファイルが作成されました。\r"));

    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Doc doc = readLinkFile(bytes);
    ASSERT_TRUE(doc);
    const xmlNode *basic = child(xmlDocGetRootElement(doc.get()), QStringLiteral("BASIC"));
    // Index 1 is the second leaf of BASIC, and the date is the first day of the demo's period,
    // 2024/04/01. With too few leaves value() returns an empty pair, which fails the comparison
    // without reading past the end.
    EXPECT_EQ(leavesOf(basic).value(1), (QPair<QString, QString>{QStringLiteral("JIGYOUNENDOFROM"), QStringLiteral("20240401")}));
    // Comes before driverFile, whose session opens and closes the same data set and could hide
    // what the wizard's run left behind.
    expectGivenBack(inst);
    // The driver gets the cells read on page 3, so both files cover the same period.
    EXPECT_EQ(withoutFunctionId(bytes), withoutFunctionId(driverFile(inst, w.start, w.end)));
}

// 3. The same walk for a calling program: no output page, no success box,
// the file at the caller's path, the caller hears the outcome.
TEST_F(RoadTest, ACallerGetsTheFileAndTheResult)
{
    apptest::DemoInstall inst;
    ASSERT_TRUE(inst.ok) << inst.log.toStdString();
    const QString out = inst.dir.path() + QStringLiteral("/caller.xml");
    Caller caller(2468);
    logOnAsOperator10();
    Walk w;
    TSeisyouRunHooks hooks;
    // The empty path is never typed, as this run has no page 4. The output path comes from the
    // argument below.
    hooks.onPage1 = [&](TSeisyouForm &f) { walk(f, QString(), w); };
    const int code = RunSeisyou(inst.program(), {QStringLiteral("2468,32769,5,") + out}, hooks);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(w.pages, (QStringList{QStringLiteral("page1"), QStringLiteral("page2"), QStringLiteral("page3"),
                                    QStringLiteral("page5")}));
    EXPECT_FALSE(w.summary.contains(QStringLiteral("【中間ファイル】")));
    // Looks through all recorded boxes and not just the last, so a success box followed by another
    // one would still be noticed.
    for (const RecordingMessageSink::Entry &e : sink.entries())
        EXPECT_NE(e.text, QStringLiteral("中間ファイルが作成されました。\r"));
    EXPECT_EQ(caller.drain(4), (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"),
                                            QStringLiteral("ENABLE"), QStringLiteral("RESULT 32769 5 0")}));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(readLinkFile(bytes));
    expectGivenBack(inst);
    EXPECT_EQ(withoutFunctionId(bytes), withoutFunctionId(driverFile(inst, w.start, w.end)));
}

} // namespace
