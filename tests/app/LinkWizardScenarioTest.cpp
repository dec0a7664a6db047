// Scripted runs of the whole program on a demo installation: the choice of
// the data set on page 2 (a scripted selection dialog under the launcher's
// slot), the results of Finish with an export the test replaces, and every
// way out with what a calling program hears.
#include "CallerServer.h"
#include "DemoInstall.h"
#include "LinkFileChecks.h"
#include "app/DataHason.h"
#include "app/LinkWizard.h"
#include "app/LogonBox.h"
#include "app/MainForm.h"
#include "app/SeisyouMain.h"
#include "communication/CloudShareTusin.h"
#include "communication/TusinTestSupport.h"
#include "FbRows.h"
#include "controls/AnimeProgressDialog.h"
#include "controls/FocusMarks.h"
#include "controls/KikanPanel16.h"
#include "controls/MessageDlg2.h"
#include "controls/Wizard.h"
#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "export/DataExportError.h"
#include "foundation/EasyCipher.h"
#include "foundation/MessageSink.h"
#include "foundation/ScreenCursor.h"
#include "foundation/ShellHooks.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/InstanceLock.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using apptest::Caller;
using apptest::app;

// The status the data folder's information file records (1 free, 2 in use).
QString status(const QString &AFolder)
{
    QFile f(AFolder + QStringLiteral("/tvacc2.ini"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    QByteArray b = f.readAll();
    if (b.startsWith("\xff\xfe")) b.remove(0, 2);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
    const int at = text.indexOf(QStringLiteral("\nSTATUS="));
    return at < 0 ? QStringLiteral("?") : text.mid(at + 8, 1);
}

// A cloud transfer that answers from the test and records what it was asked.
struct FakeCloud : ICloudShareService {
    int receive = 0, send = 0;
    QStringList *trace = nullptr;
    int Receive(const QString &) override
    {
        if (trace) *trace << QStringLiteral("cloud receive");
        return receive;
    }
    int Send(const QString &) override
    {
        if (trace) *trace << QStringLiteral("cloud transfer");
        return send;
    }
    // The selection dialog's steps; the wizard never uses them.
    int ReceiveLatest(const QString &) override { return unused(); }
    int ReleaseArea(const QString &) override { return unused(); }
    int SendBack(const QString &) override { return unused(); }
    int unused()
    {
        if (trace) *trace << QStringLiteral("dialog cloud step");
        return 1;
    }
};

struct ScenarioTest : ::testing::Test {
    std::unique_ptr<apptest::DemoInstall> inst;
    RecordingMessageSink sink;
    IMessageSink *old = nullptr;
    // The selection dialog's script: each call takes the next folder (empty:
    // the dialog is cancelled); the calls are counted.
    QStringList choices;
    int dialogCalls = 0;
    std::function<void()> onDialog;
    // Where the log-on dialog showed, from the middle of the wizard.
    QPoint logonOffset{9999, 9999};

    void SetUp() override
    {
        app();
        inst = std::make_unique<apptest::DemoInstall>();
        ASSERT_TRUE(inst->ok) << inst->log.toStdString();
        old = setMessageSink(&sink);
    }
    void TearDown() override
    {
        setMessageSink(old);
        DestroyDataModule();
        inst.reset();
    }

    // A copy of the demo data set in data/NAME, changed by ASql.
    QString copyDataSet(const QString &AName, const QString &ASql = QString())
    {
        const QString folder = inst->data + QLatin1Char('/') + AName;
        QDir().mkpath(folder);
        QFile::copy(inst->dataSetFile(), folder + QStringLiteral("/tvacc2.fdb"));
        QFile::copy(inst->dataSet + QStringLiteral("/tvacc2.ini"), folder + QStringLiteral("/tvacc2.ini"));
        if (!ASql.isEmpty()) {
            EXPECT_TRUE(tvtest::TestDatabases::runIsql(folder + QStringLiteral("/tvacc2.fdb"), ASql + QStringLiteral(";\nCOMMIT;")).ok);
        }
        return folder;
    }

    void scriptDialog()
    {
        SyoriKidouProc = [this](const QString &AName, int AShow, const QString &AOptions) {
            EXPECT_EQ(AName, QStringLiteral("VaZizeViderov"));
            EXPECT_EQ(AShow, 1);
            EXPECT_EQ(AOptions, QStringLiteral("SyoriType=3\nJyokenSet=1\nDataVerMajor=17"));
            ++dialogCalls;
            if (onDialog) onDialog();
            const QString next = choices.isEmpty() ? QString() : choices.takeFirst();
            if (next.isEmpty()) return 2;
            SystemDef.IBPATHDAT = next;
            return 1;
        };
    }

    // Runs the program without a caller (or with AArgs), logs on as operator
    // 10 and hands page 1 to AAct.
    int run(const std::function<void(TSeisyouForm &)> &AAct, const QStringList &AArgs = {},
            TSeisyouRunHooks AHooks = {})
    {
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            if (auto *box = qobject_cast<TLogonBox *>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                if (auto *form = qobject_cast<TSeisyouForm *>(box->parentWidget()))
                    logonOffset = box->geometry().center() - form->geometry().center();
                QTest::keyClicks(box->txtOpCode, QStringLiteral("10"));
                QTest::keyClick(box->OKBtn, Qt::Key_Space);
            }
        });
        timer->start();
        AHooks.onPage1 = [&](TSeisyouForm &f) {
            scriptDialog();
            AAct(f);
        };
        return RunSeisyou(inst->program(), AArgs, AHooks);
    }

    static QStringList rows(TSeisyouForm &f)
    {
        QStringList out;
        for (int r = 0; r < f.listDataInfo->rowCount(); ++r) out << f.listDataInfo->item(r, 1)->text();
        return out;
    }

    static void next(TSeisyouForm &f) { QTest::keyClick(f.btnNext, Qt::Key_Space); }
    static QString pageOf(TSeisyouForm &f) { return f.Wizard()->currentWidget()->objectName(); }

    // Pages 2 to 5 with the demo data set (output in AOut when page 4 shows).
    void toLastPage(TSeisyouForm &f, const QString &AOut)
    {
        choices = {inst->dataSet};
        next(f);
        QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
        next(f);
        next(f);
        if (pageOf(f) == QLatin1String("page4")) {
            f.txtExpFilePath->setText(AOut);
            next(f);
        }
        EXPECT_EQ(pageOf(f), QStringLiteral("page5"));
    }

    bool saw(const QString &AText) const
    {
        for (const RecordingMessageSink::Entry &e : sink.entries())
            if (e.text == AText) return true;
        return false;
    }
};

// First click cancelled; a data set of 16.5.0 with OK (the dialog again) and
// Cancel; a second choice; the dialog cancelled with a data set chosen before.
TEST_F(ScenarioTest, ChoosingTheDataSet)
{
    const QString first = inst->dataSet;
    const QString old = copyDataSet(QStringLiteral("0002"),
                                    QStringLiteral("UPDATE ACCVERSION SET MAJOR = 16, MINOR1 = 5, MINOR2 = 0 WHERE REC = 1"));
    const QString second = copyDataSet(QStringLiteral("0003"));
    FakeCloud cloud;
    ICloudShareService *prev = setCloudShareService(&cloud);
    const int code = run([&](TSeisyouForm &f) {
        next(f);
        {
            SCOPED_TRACE("first click, dialog cancelled: nothing chosen, nothing released");
            choices = {QString()};
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            EXPECT_EQ(dialogCalls, 1);
            EXPECT_EQ(f.listDataInfo->rowCount(), 0);
            EXPECT_FALSE(f.Logic()->DataSentakuFlg());
            EXPECT_EQ(cloud.send, 0);
            // Next is refused while nothing is chosen.
            sink.clear();
            next(f);
            EXPECT_EQ(pageOf(f), QStringLiteral("page2"));
            ASSERT_EQ(sink.count(), 1);
            EXPECT_EQ(sink.last().text, WizardTexts::NotChosen);
        }
        {
            SCOPED_TRACE("16.5.0, Cancel: nothing chosen, status 1");
            sink.clear();
            dialogCalls = 0;
            choices = {old};
            sink.queueAnswer(mrCancel);
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            ASSERT_EQ(sink.count(), 1);
            const TMessage2InfoRec rec = *sink.last().record;
            EXPECT_EQ(rec.Title, QStringLiteral("確認"));
            EXPECT_EQ(rec.Caption[0].Text, QStringLiteral("このプログラムで処理できるデータバージョンに達していません。"));
            EXPECT_EQ(rec.Caption[1].Text, QStringLiteral("データバージョン:17.0.0以降のデータを選択して下さい。"));
            EXPECT_EQ(rec.Caption[2].Text, QStringLiteral("データ選択画面を開き、別のデータを選択しますか？"));
            EXPECT_EQ(dialogCalls, 1);
            EXPECT_EQ(f.listDataInfo->rowCount(), 0);
            EXPECT_EQ(status(old), QStringLiteral("1"));
        }
        {
            SCOPED_TRACE("16.5.0, OK: the dialog again, then 17.0.0 accepted");
            sink.clear();
            dialogCalls = 0;
            choices = {old, first};
            sink.queueAnswer(mrOk);
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            EXPECT_EQ(dialogCalls, 2);
            EXPECT_EQ(rows(f).size(), 4);
            EXPECT_EQ(status(old), QStringLiteral("1"));
            EXPECT_EQ(status(first), QStringLiteral("2")); // in use while open
            EXPECT_EQ(SystemDef.DataVersion, QStringLiteral("17.0.0"));
        }
        {
            SCOPED_TRACE("a second choice gives the first back before the dialog opens");
            dialogCalls = 0;
            QString firstWhileDialog;
            onDialog = [&] { firstWhileDialog = status(first); };
            choices = {second};
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            onDialog = nullptr;
            EXPECT_EQ(firstWhileDialog, QStringLiteral("1"));
            EXPECT_EQ(status(second), QStringLiteral("2"));
            EXPECT_EQ(f.Logic()->ZenkaiDataPath(), second);
        }
        {
            SCOPED_TRACE("the dialog cancelled: the previous data set again");
            choices = {QString()};
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            EXPECT_EQ(rows(f).size(), 4);
            EXPECT_EQ(SystemDef.IBPATHDAT, second);
            EXPECT_EQ(status(second), QStringLiteral("2"));
        }
        f.grab().save(QStringLiteral("/tmp/i21_page2_chosen.png"));
        f.close();
    });
    setCloudShareService(prev);
    EXPECT_EQ(code, 1);
    for (const QString &folder : {first, old, second}) EXPECT_EQ(status(folder), QStringLiteral("1")) << folder.toStdString();
}

// The data password asked three times, and a data set the operator may not use.
TEST_F(ScenarioTest, RefusedDataSets)
{
    TEasyEncodeInfo info;
    info.EncodeLength = 8;
    info.ValidLength = 8;
    info.SecretKey = EasyCipherDefaultKey();
    info.BasicText = QStringLiteral("abc123");
    ASSERT_TRUE(EasyEncode(info));
    const QString locked = copyDataSet(
        QStringLiteral("0002"),
        QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', 'データパスワードV2', "
                       "'文字', '%1') MATCHING (AGROUP, ACODE)")
            .arg(info.EncodeText));
    ScriptedPasswordPrompt prompt;
    ScopedPasswordPrompt scoped(&prompt);
    for (int i = 0; i < 3; ++i) prompt.queueText(QStringLiteral("wrong"));
    prompt.queueText(QStringLiteral("abc123"));
    const int code = run([&](TSeisyouForm &f) {
        next(f);
        {
            SCOPED_TRACE("three wrong passwords, then OK and the right one");
            choices = {locked, locked};
            sink.queueAnswer(mrOk);
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            ASSERT_GE(sink.count(), 1);
            EXPECT_EQ(sink.entries().first().record->Caption[0].Text,
                      QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。"));
            EXPECT_EQ(prompt.requests().size(), 4);
            EXPECT_EQ(rows(f).size(), 4);
        }
        {
            SCOPED_TRACE("an operator without a default facility");
            sink.clear();
            SystemDef.DataSeigenNasi = 0;
            SystemDef.OPAccount = false;
            SystemDef.OPLevel = 1;
            choices = {inst->dataSet};
            sink.queueAnswer(mrCancel);
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            ASSERT_GE(sink.count(), 1);
            EXPECT_EQ(sink.last().record->Caption[0].Text, QStringLiteral("このデータを扱う権限がありません。"));
            EXPECT_EQ(f.listDataInfo->rowCount(), 0);
            EXPECT_EQ(status(inst->dataSet), QStringLiteral("1"));
        }
        f.close();
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(status(locked), QStringLiteral("1"));
}

// A cloud-shared data set: without a transfer it is refused and left free
// (it used to stay "in use" after the first connection); with one it is
// received, and sent at close; a failing send skips the shared put-back.
TEST_F(ScenarioTest, CloudSharedDataSets)
{
    const QString cloudSet = copyDataSet(QStringLiteral("0002"), QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE = 1 WHERE REC = 1"));
    {
        // The program's own transfer, with no member server configured.
        SCOPED_TRACE("no member server");
        const int code = run([&](TSeisyouForm &f) {
            next(f);
            choices = {cloudSet, QString()};
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            EXPECT_EQ(dialogCalls, 2); // refused, the dialog opened again
            EXPECT_TRUE(saw(QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ")));
            EXPECT_EQ(f.listDataInfo->rowCount(), 0);
            // Not left in use.
            EXPECT_EQ(status(cloudSet), QStringLiteral("1"));
            f.close();
        });
        EXPECT_EQ(code, 1);
    }
    for (const int sendResult : {0, 1}) {
        SCOPED_TRACE(sendResult);
        sink.clear();
        dialogCalls = 0;
        QStringList trace;
        FakeCloud cloud;
        cloud.send = sendResult;
        cloud.trace = &trace;
        ICloudShareService *prev = setCloudShareService(&cloud);
        TSeisyouRunHooks hooks;
        hooks.onStep = [&](const QString &AStep) { trace << AStep; };
        Caller caller(3579);
        const int code = run(
            [&](TSeisyouForm &f) {
                next(f);
                choices = {cloudSet};
                QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
                EXPECT_EQ(rows(f).size(), 4);
                EXPECT_EQ(status(cloudSet), QStringLiteral("2"));
                next(f);
                EXPECT_EQ(pageOf(f), QStringLiteral("page3"));
                ::raise(SIGTERM); // handled as the close box once back in the loop
            },
            {QStringLiteral("3579,32769,5,") + inst->documents + QStringLiteral("/c.xml")}, hooks);
        setCloudShareService(prev);
        EXPECT_EQ(code, 1);
        QStringList expected{QStringLiteral("cloud receive"), QStringLiteral("cloud send"), QStringLiteral("cloud transfer"),
                             QStringLiteral("disconnect")};
        if (sendResult == 0) expected << QStringLiteral("put-back");
        expected << QStringLiteral("log-on row") << QStringLiteral("system database") << QStringLiteral("Seisyou.ini")
                 << QStringLiteral("hooks cleared");
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(caller.drain(4), (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"),
                                                QStringLiteral("ENABLE"), QStringLiteral("RESULT 32769 5 1")}));
        EXPECT_EQ(status(cloudSet), QStringLiteral("1"));
        EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
    }
}

// Finish with an export the test replaces, and a real period the maker refuses.
TEST_F(ScenarioTest, FinishResults)
{
    const QString out = inst->dir.path() + QStringLiteral("/f.xml");
    struct Case {
        const char *name;
        std::function<void()> write;
        int code;
        QStringList boxes; // in order, from the Finish on
        bool stays;
    };
    const Case cases[] = {
        {"written", [] {}, 0, {QStringLiteral("中間ファイルが作成されました。\r")}, false},
        {"stopped (16)", [] { throw EDataExportError(QStringLiteral("中止しました。"), QStringLiteral("集計"), 16); }, 1,
         {QStringLiteral("中止しました。\r集計\r")}, true},
        {"failed (256)", [] { throw EDataExportError(QStringLiteral("失敗しました。"), QStringLiteral("BASIC"), 256); }, 2,
         {QStringLiteral("失敗しました。\rBASIC\r"), QStringLiteral("中間ファイルの作成に失敗しました。\r")}, false},
        {"another error", [] { throw std::runtime_error("disk gone"); }, 2,
         {QStringLiteral("中間ファイルの作成に失敗しました。\rdisk gone")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        bool stayed = false;
        int types = 0;
        const int code = run([&](TSeisyouForm &f) {
            toLastPage(f, out);
            f.Logic()->WriteFile = [&](TSyohizeiDataExport &, const QString &APath) {
                EXPECT_EQ(APath, out);
                c.write();
            };
            sink.clear();
            next(f);
            stayed = f.isVisible();
            QStringList texts;
            for (const auto &e : sink.entries()) texts << e.text;
            EXPECT_EQ(texts, c.boxes);
            if (c.stays) {
                EXPECT_EQ(f.EndState(), 1);
                EXPECT_EQ(sink.entries().first().type, MsgType::Information);
                EXPECT_EQ(pageOf(f), QStringLiteral("page5"));
                sink.queueAnswer(mrYes);
                QTest::keyClick(f.btnCancel, Qt::Key_Space);
            }
            types = sink.count();
        });
        (void)types;
        EXPECT_EQ(stayed, c.stays);
        EXPECT_EQ(code, c.code);
    }
    {
        SCOPED_TRACE("old-rate imports in the real period");
        QFile::remove(out);
        ASSERT_TRUE(tvtest::TestDatabases::runIsql(
                        inst->dataSetFile(),
                        QStringLiteral("UPDATE SIWAKE SET OLDRATE = 2, RIT = 5 WHERE SWKREC = (SELECT MIN(SWKREC) FROM SIWAKE "
                                       "WHERE TAXCODE = 521 AND TAISHAKU = 1 AND DELFLG = 0);\nCOMMIT;"))
                        .ok);
        sink.clear();
        const int code = run([&](TSeisyouForm &f) {
            toLastPage(f, out);
            next(f);
        });
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(saw(QStringLiteral("指定した集計期間内に旧税率（3% 又は 5%）の課税貨物に係る仕訳が存在するため"
                                       "\r連動ファイルは作成できません。")));
        EXPECT_TRUE(saw(QStringLiteral("中間ファイルの作成に失敗しました。\r")));
        EXPECT_FALSE(QFile::exists(out));
    }
}

// The program's own boxes, shown as it shows them. A box's own zero-time
// single shot first runs whileOpen (once, from the first box), then notes
// whether that box is still open and answers いいえ if it is.
struct HeldKeyBoxes : IMessageSink {
    TMessageBox2Sink shown;
    QStringList texts;
    std::function<void()> whileOpen;
    bool stayedOpen = false;
    int show(const QString &AText, const QString &ACaption, MsgType AType, MsgButtons AButtons) override
    {
        texts << AText;
        QTimer::singleShot(0, qApp, [this] {
            const QPointer<QWidget> box = QApplication::activeModalWidget();
            if (whileOpen) {
                std::exchange(whileOpen, nullptr)();
                stayedOpen = box && box->isVisible();
            }
            if (auto *dialog = qobject_cast<QDialog *>(box.data()); dialog && dialog->isVisible())
                dialog->done(mrNo);
        });
        return shown.show(AText, ACaption, AType, AButtons);
    }
};

// Where the platform sends a key: the focus of the box on top, else of the wizard.
QWidget *keyReceiver(TSeisyouForm &AForm)
{
    QWidget *window = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &AForm;
    return window->focusWidget() ? window->focusWidget() : window;
}

// The keyboard alone: Escape on every page asks the cancel question (No
// keeps the page), Enter goes through the pages, presses "データ選択を開く"
// where it has the focus, and Finish writes the link file; on page 4 the old
// name is selected, so typing replaces it. A held key acts once: its repeats
// press no button, answer no box, turn no page and reach no field that took
// the focus after the first press; in the field that had the focus they type.
// The key is held as the platform sends it: the first press, repeats as pairs
// of release and press marked as repeats, each to where the keys go at that
// moment, and the last release.
TEST_F(ScenarioTest, KeyboardAlone)
{
    const QString out = inst->dir.path() + QStringLiteral("/k.xml");
    const auto press = [](TSeisyouForm &f, Qt::Key AKey) {
        QTest::keyClick(f.focusWidget() ? f.focusWidget() : static_cast<QWidget *>(&f), AKey);
    };
    QStringList pages;
    const int code = run([&](TSeisyouForm &f) {
        choices = {inst->dataSet};
        f.txtExpFilePath->setText(QStringLiteral("前回の連動.xml"));
        for (int step = 0; step < 8 && f.isVisible(); ++step) {
            const QString page = pageOf(f);
            SCOPED_TRACE(page.toStdString());
            pages << page;
            sink.queueAnswer(mrNo);
            const int before = sink.count();
            press(f, Qt::Key_Escape);
            ASSERT_EQ(sink.count(), before + 1);
            EXPECT_EQ(sink.last().text, WizardTexts::CancelQuestion);
            EXPECT_EQ(pageOf(f), page);
            if (page == QLatin1String("page2")) {
                EXPECT_EQ(f.focusWidget(), f.btnDataSentaku);
                press(f, Qt::Key_Return);
                EXPECT_EQ(rows(f).size(), 4);
            } else if (page == QLatin1String("page3")) {
                // Every month is drawn at its own width, "10 11 12" not squeezed together.
                const TxKikanPanel16 *panel = f.xKikanPanel3a;
                for (int i = 0; i < 16; ++i) {
                    const QString caption = panel->cellCaption(i);
                    if (!caption.isEmpty()) {
                        EXPECT_GE(panel->cellRect(i).width() - 2, panel->fontMetrics().horizontalAdvance(caption))
                            << caption.toStdString();
                    }
                }
            } else if (page == QLatin1String("page4")) {
                EXPECT_EQ(f.focusWidget(), f.txtExpFilePath);
                QTest::keyClicks(f.focusWidget(), out);
                EXPECT_EQ(f.txtExpFilePath->text(), out);
            }
            press(f, Qt::Key_Return);
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_LE(logonOffset.manhattanLength(), 6) << "the log-on dialog is centred on the wizard";
    EXPECT_EQ(pages, (QStringList{QStringLiteral("page1"), QStringLiteral("page2"), QStringLiteral("page3"),
                                  QStringLiteral("page4"), QStringLiteral("page5")}));
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_TRUE(saw(WizardTexts::Created));

    {
        SCOPED_TRACE("Escape answered Yes ends the wizard as cancelled");
        sink.clear();
        EXPECT_EQ(run([&](TSeisyouForm &f) {
                      press(f, Qt::Key_Return);
                      ASSERT_EQ(pageOf(f), QStringLiteral("page2"));
                      sink.queueAnswer(mrYes);
                      press(f, Qt::Key_Escape);
                  }),
                  1);
        EXPECT_TRUE(saw(WizardTexts::CancelQuestion));
    }
    {
        SCOPED_TRACE("held keys, in one walk through the pages");
        const QString old = QStringLiteral("前回の連動.xml");
        const auto cancel = [](TSeisyouForm &f) -> QWidget * { return f.btnCancel; };
        const auto next = [](TSeisyouForm &f) -> QWidget * { return f.btnNext; };
        const auto fileName = [](TSeisyouForm &f) -> QWidget * { return f.txtExpFilePath; };
        const struct Row {
            const char *name;
            const char *page; // where the key is held
            QWidget *(*on)(TSeisyouForm &);
            Qt::Key key;
            const char *text;
            const char *after; // the page afterwards
            bool asks;         // the first press asks to end; the question stays open while the key is held
            QString file;      // the file name afterwards
            bool marked;       // else the repeats come unmarked, each release and press at one time, as xcb
                               // delivers a pair whose press it read late
        } rows[] = {
            {"Enter on 次へ at page 2", "page2", next, Qt::Key_Return, "\r", "page3", false, old, true},
            {"Enter on ｷｬﾝｾﾙ", "page3", cancel, Qt::Key_Return, "\r", "page3", true, old, true},
            {"Escape on a page", "page3", next, Qt::Key_Escape, "\x1b", "page3", true, old, true},
            {"n on page 3's 次へ", "page3", next, Qt::Key_N, "n", "page4", false, old, true},
            {"a letter in the file name", "page4", fileName, Qt::Key_X, "x", "page4", false, QStringLiteral("xxxx"),
             true},
            {"the next letter there, unmarked", "page4", fileName, Qt::Key_Y, "y", "page4", false,
             QStringLiteral("xxxxyyyy"), false},
            {"Enter on 次へ at page 4, unmarked", "page4", next, Qt::Key_Return, "\r", "page5", false,
             QStringLiteral("xxxxyyyy"), false},
        };
        const auto linkFiles = [&] { return QDir(inst->documents).entryList({QStringLiteral("*.xml")}, QDir::Files); };
        ulong time = 1000; // of the platform's key events, in milliseconds
        HeldKeyBoxes boxes;
        const ScopedMessageSink scoped(&boxes);
        run([&](TSeisyouForm &f) {
            choices = {inst->dataSet};
            f.txtExpFilePath->setText(old);
            // Page 1 and the choice of the data set on page 2, by Enter alone.
            QTest::keyClick(keyReceiver(f), Qt::Key_Return);
            QTest::keyClick(keyReceiver(f), Qt::Key_Return);
            for (const Row &row : rows) {
                SCOPED_TRACE(row.name);
                ASSERT_TRUE(f.isVisible()) << "the wizard ended";
                while (pageOf(f) != QLatin1String(row.page) && f.isVisible())
                    QTest::keyClick(keyReceiver(f), Qt::Key_Return);
                ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
                row.on(f)->setFocus(Qt::TabFocusReason);
                ASSERT_EQ(f.focusWidget(), row.on(f));

                const QString text = QString::fromLatin1(row.text);
                boxes.stayedOpen = false;
                const auto send = [&](QEvent::Type AType, bool ARepeat) {
                    QKeyEvent key(AType, row.key, Qt::NoModifier, text, ARepeat);
                    key.setTimestamp(time);
                    QApplication::sendEvent(keyReceiver(f), &key);
                };
                boxes.whileOpen = [&] {
                    for (int i = 0; i < 3; ++i) {
                        time += 40;
                        send(QEvent::KeyRelease, row.marked);
                        send(QEvent::KeyPress, row.marked);
                    }
                    time += 30;
                    send(QEvent::KeyRelease, false);
                };
                time += 1000;
                send(QEvent::KeyPress, false);
                if (boxes.whileOpen) // no box came up on the first press
                    std::exchange(boxes.whileOpen, nullptr)();

                EXPECT_TRUE(f.isVisible()) << "the wizard ended";
                EXPECT_EQ(pageOf(f), QString::fromLatin1(row.after));
                EXPECT_EQ(boxes.texts, row.asks ? QStringList{WizardTexts::CancelQuestion} : QStringList{});
                EXPECT_EQ(boxes.stayedOpen, row.asks) << "the question stays open while the key is held";
                EXPECT_EQ(f.txtExpFilePath->text(), row.file);
                EXPECT_EQ(linkFiles(), QStringList{}) << "no link file";
                boxes.texts.clear();
            }
            f.close();
        });
    }
}

// Where the focus lands after each page change, by the keyboard alone: Enter
// on "＜戻る" or Alt+B goes back, Enter on Next goes on; either way the focus
// is on the page's first field ("データ選択を開く" while no data set is chosen,
// the file name on page 4) or else on Next, so that the next Enter goes on
// instead of asking to end. On the first arrival at page 2 the button shows
// its focus mark.
TEST_F(ScenarioTest, FocusAfterEveryPageChange)
{
    const QString out = inst->dir.path() + QStringLiteral("/focus.xml");
    enum Key { Enter, EnterOnBack, AltB, Tab };
    const auto next = [](TSeisyouForm &f) -> QWidget * { return f.btnNext; };
    const auto chooser = [](TSeisyouForm &f) -> QWidget * { return f.btnDataSentaku; };
    const auto fileName = [](TSeisyouForm &f) -> QWidget * { return f.txtExpFilePath; };
    const auto browse = [](TSeisyouForm &f) -> QWidget * { return f.BitBtn4a; };
    const struct Step {
        const char *name;
        Key key;
        const char *page;
        QWidget *(*focus)(TSeisyouForm &);
    } steps[] = {
        {"page 1, Enter", Enter, "page2", chooser},
        {"Enter on back from page 2", EnterOnBack, "page1", next},
        {"Enter on page 1 again", Enter, "page2", chooser},
        {"Enter chooses the data set", Enter, "page2", next},
        {"Enter on page 2", Enter, "page3", next},
        {"Enter on back from page 3", EnterOnBack, "page2", next},
        {"Enter on page 2 again", Enter, "page3", next},
        {"Enter on page 3", Enter, "page4", fileName},
        {"Tab to 参照", Tab, "page4", browse},
        {"Alt+B on 参照", AltB, "page3", next},
        {"Enter on page 3 again", Enter, "page4", fileName},
        {"Enter with the name typed", Enter, "page5", next},
        {"Enter on back from page 5", EnterOnBack, "page4", fileName},
        {"Enter on page 4 again", Enter, "page5", next},
    };
    bool marked = false;
    const auto walk = [&](TSeisyouForm &f) {
        choices = {inst->dataSet};
        f.txtExpFilePath->setText(out);
        for (const Step &s : steps) {
            SCOPED_TRACE(s.name);
            // The wizard is the active window again once the connecting window has gone.
            f.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
            QWidget *from = f.focusWidget();
            ASSERT_TRUE(from);
            switch (s.key) {
            case Enter: QTest::keyClick(from, Qt::Key_Return); break;
            case EnterOnBack:
                f.btnBack->setFocus(Qt::TabFocusReason);
                QTest::keyClick(f.btnBack, Qt::Key_Return);
                break;
            case AltB: // a mnemonic clicks the button a moment later
                QTest::keyClick(from, Qt::Key_B, Qt::AltModifier);
                EXPECT_TRUE(QTest::qWaitFor([&] { return pageOf(f) == QLatin1String(s.page); }, 2000));
                break;
            case Tab: QTest::keyClick(from, Qt::Key_Tab); break;
            }
            EXPECT_EQ(pageOf(f), QString::fromLatin1(s.page));
            QWidget *focus = f.focusWidget();
            EXPECT_EQ(focus, s.focus(f)) << (focus ? focus->objectName().toStdString() : "none");
            if (focus == f.txtExpFilePath) {
                EXPECT_EQ(f.txtExpFilePath->selectedText(), out) << "typing replaces the name";
            }
            if (&s == steps) {
                // The button drawn with the focus differs from the same button without it.
                ASSERT_TRUE(f.btnDataSentaku->hasFocus());
                const QImage withFocus = f.btnDataSentaku->grab().toImage();
                f.btnNext->setFocus();
                const QImage without = f.btnDataSentaku->grab().toImage();
                marked = withFocus != without;
                f.btnDataSentaku->setFocus();
            }
        }
        EXPECT_TRUE(sink.entries().isEmpty()) << "no question on the way";
        ASSERT_EQ(f.focusWidget(), f.btnNext);
        QTest::keyClick(f.btnNext, Qt::Key_Return);
    };
    const int code = run([&](TSeisyouForm &f) {
        walk(f);
        if (f.isVisible()) // a failed step leaves the wizard open
            f.close();
    });
    EXPECT_TRUE(marked) << "no focus mark on the first arrival at page 2";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(out));
}

// Opening the chosen data set: from the choice on the hourglass shows and the
// connecting window is up with the event loop running (the window stays
// painted); a page key typed meanwhile is not taken, so no page changes
// before page 2 is filled.
TEST_F(ScenarioTest, KeysWhileTheDataSetOpens)
{
    bool sawOpening = false;
    bool busyWhileOpening = false;
    QString pageWhileOpening;
    const int code = run([&](TSeisyouForm &f) {
        next(f);
        choices = {inst->dataSet};
        onDialog = [&] {
            // Runs once the choice is made, from the event loop of the open.
            QTimer::singleShot(0, &f, [&] {
                auto *modal = QApplication::activeModalWidget();
                sawOpening = modal && modal->windowTitle() == QStringLiteral("接続中");
                busyWhileOpening = ScreenCursor::isBusy();
                QTest::keyClick(f.windowHandle(), Qt::Key_N, Qt::AltModifier);
                QTest::keyClick(f.windowHandle(), Qt::Key_Return);
                pageWhileOpening = pageOf(f);
            });
        };
        QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
        EXPECT_EQ(pageOf(f), QStringLiteral("page2"));
        EXPECT_EQ(rows(f).size(), 4);
        EXPECT_FALSE(ScreenCursor::isBusy());
        f.close();
    });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(sawOpening) << "the connecting window runs its own event loop";
    EXPECT_TRUE(busyWhileOpening);
    EXPECT_EQ(pageWhileOpening, QStringLiteral("page2"));
}

// Every way out and what a caller hears.
TEST_F(ScenarioTest, WaysOut)
{
    const QString path = inst->documents + QStringLiteral("/w.xml");
    const QStringList args{QStringLiteral("1357,32769,5,") + path};
    const auto lines = [](int AEnd) {
        return QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"), QStringLiteral("ENABLE"),
                           QStringLiteral("RESULT 32769 5 %1").arg(AEnd)};
    };
    {
        SCOPED_TRACE("ｷｬﾝｾﾙ on page 1: No keeps the wizard, Yes ends it");
        Caller caller(1357);
        bool stillOpen = false;
        const int code = run(
            [&](TSeisyouForm &f) {
                EXPECT_EQ(f.btnCancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
                sink.queueAnswer(mrNo);
                QTest::keyClick(f.btnCancel, Qt::Key_Space);
                stillOpen = f.isVisible();
                EXPECT_EQ(sink.last().text, WizardTexts::CancelQuestion);
                EXPECT_EQ(sink.last().buttons, MsgButtons::YesNo);
                sink.queueAnswer(mrYes);
                QTest::keyClick(f.btnCancel, Qt::Key_Space);
            },
            args);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(caller.drain(4), lines(1));
    }
    {
        SCOPED_TRACE("close box");
        Caller caller(1357);
        EXPECT_EQ(run([](TSeisyouForm &f) { f.close(); }, args), 1);
        EXPECT_EQ(caller.drain(4), lines(1));
    }
    {
        SCOPED_TRACE("log-on cancelled");
        Caller caller(1357);
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            if (auto *box = qobject_cast<TLogonBox *>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                box->CancelBtn->click();
            }
        });
        timer->start();
        EXPECT_EQ(RunSeisyou(inst->program(), args), 2);
        EXPECT_EQ(caller.drain(4), lines(2));
    }
    {
        SCOPED_TRACE("written");
        Caller caller(1357);
        EXPECT_EQ(run([&](TSeisyouForm &f) { toLastPage(f, path); next(f); }, args), 0);
        EXPECT_EQ(caller.drain(4), lines(0));
        EXPECT_TRUE(QFile::exists(path));
    }
    {
        SCOPED_TRACE("export failure");
        Caller caller(1357);
        EXPECT_EQ(run(
                      [&](TSeisyouForm &f) {
                          toLastPage(f, path);
                          f.Logic()->WriteFile = [](TSyohizeiDataExport &, const QString &) {
                              throw EDataExportError(QStringLiteral("x"), QStringLiteral("y"), 256);
                          };
                          next(f);
                      },
                      args),
                  2);
        EXPECT_EQ(caller.drain(4), lines(2));
    }
    // The log-on row never outlives a run.
    EXPECT_EQ(tvtest::TestDatabases::queryValue(inst->systemDatabase(), QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")),
              QStringLiteral("0"));
}

// Page 3 and 4 as the operator meets them: the start on a total cell, Back
// and Next resetting the panel, the output-file refusals on Next.
TEST_F(ScenarioTest, PeriodAndOutputPages)
{
    const int code = run([&](TSeisyouForm &f) {
        choices = {inst->dataSet};
        next(f);
        QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
        next(f);
        ASSERT_EQ(pageOf(f), QStringLiteral("page3"));
        TxKikanPanel16 *panel = f.xKikanPanel3a;
        EXPECT_EQ(panel->Stno(), 0);
        EXPECT_EQ(panel->Edno(), 15);
        // Mouse on the first quarter cell: the start moves to month 3 at once.
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->cellRect(3).center());
        EXPECT_EQ(panel->Stno(), 2);
        // Set from code to a quarter: Next corrects it.
        panel->setStno(3);
        panel->setEdno(11);
        next(f);
        EXPECT_EQ(pageOf(f), QStringLiteral("page4"));
        QTest::keyClick(f.btnBack, Qt::Key_Space);
        EXPECT_EQ(panel->Stno(), 2);
        // Back to page 2 and Next: the panel is the data set's again.
        QTest::keyClick(f.btnBack, Qt::Key_Space);
        next(f);
        EXPECT_EQ(panel->Stno(), 0);
        EXPECT_EQ(panel->Edno(), 15);
        next(f);
        ASSERT_EQ(pageOf(f), QStringLiteral("page4"));
        f.txtExpFilePath->clear();
        sink.clear();
        next(f);
        EXPECT_EQ(pageOf(f), QStringLiteral("page4"));
        EXPECT_EQ(f.btnNext->text(), QStringLiteral("次へ(&N) >"));
        EXPECT_EQ(sink.last().text, WizardTexts::NoOutputFile);
        f.grab().save(QStringLiteral("/tmp/i21_page4_empty.png"));
        QTest::keyClicks(f.txtExpFilePath, QStringLiteral("/link.xml"));
        next(f);
        EXPECT_EQ(pageOf(f), QStringLiteral("page4"));
        EXPECT_TRUE(sink.last().text.startsWith(QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下")));
        // A bare name goes to Documents, and is remembered as typed.
        f.txtExpFilePath->setText(QStringLiteral("link.xml"));
        next(f);
        EXPECT_EQ(pageOf(f), QStringLiteral("page5"));
        EXPECT_TRUE(f.Memo5b->toPlainText().contains(QStringLiteral("【中間ファイル】\n ") + inst->documents
                                                     + QStringLiteral("/link.xml")));
        next(f);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(inst->documents + QStringLiteral("/link.xml")));
    // "Seisyou.ini" keeps the name as typed for the next run.
    bool found = false;
    QDirIterator it(inst->appdata, {QStringLiteral("Seisyou.ini")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        QByteArray b = f.readAll();
        if (b.startsWith("\xff\xfe")) b.remove(0, 2);
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2)
            + QString::fromUtf8(b);
        found = found || text.contains(QStringLiteral("=link.xml"));
    }
    EXPECT_TRUE(found);
}

// On every page each stop of the Tab walk shows its focus while it has it and
// not once the focus has gone on: the dotted rectangle on the buttons, on the
// period panel with the whole year chosen (across the chosen cells) and on the
// summary; the highlighted frame on the file name, which also has its caret.
TEST_F(ScenarioTest, EveryStopOfTheTabWalkShowsTheFocus)
{
    QStringList walked;
    const auto walk = [&](TSeisyouForm &f) {
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        for (const TabStop &s : WalkTabStops(&f, 12)) {
            QWidget *w = s.widget;
            const auto *button = qobject_cast<QPushButton *>(w);
            const QString name = pageOf(f) + QLatin1Char(' ') + (button ? button->text() : w->objectName());
            SCOPED_TRACE(name.toStdString());
            walked << name;
            ASSERT_TRUE(s.lostFocus);
            if (qobject_cast<QLineEdit *>(w)) {
                EXPECT_GT(blueFramePixels(s.focused), blueFramePixels(s.plain) + w->width());
                continue;
            }
            EXPECT_GE(focusMarkRun(s.focused), 12);
            EXPECT_LT(focusMarkRun(s.plain), 8);
            if (w == f.xKikanPanel3a) {
                EXPECT_GE(dottedRun(s.focused, qRgb(255, 255, 255)), w->width() / 2);
                EXPECT_GE(dottedRun(s.focused, qRgb(255, 255, 255), true), w->height() / 2);
            }
        }
    };
    const int code = run([&](TSeisyouForm &f) {
        choices = {inst->dataSet};
        f.txtExpFilePath->setText(inst->dir.path() + QStringLiteral("/marks.xml"));
        walk(f);
        next(f);
        walk(f);
        QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
        next(f);
        EXPECT_EQ(f.xKikanPanel3a->Edno() - f.xKikanPanel3a->Stno(), 15) << "the whole year";
        walk(f);
        // Enter in the panel goes on to Next, past the buttons before it.
        f.xKikanPanel3a->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.xKikanPanel3a, Qt::Key_Return);
        EXPECT_TRUE(f.btnNext->hasFocus());
        EXPECT_EQ(pageOf(f), QStringLiteral("page3"));
        next(f);
        walk(f);
        next(f);
        walk(f);
        EXPECT_EQ(pageOf(f), QStringLiteral("page5"));
        next(f);
    });
    EXPECT_EQ(code, 0);
    for (const char *stop : {"page2 データ選択を開く", "page3 xKikanPanel3a", "page4 Edit4a", "page4 参照",
                             "page5 Memo5b", "page5 < 戻る(&B)", "page5 完了(&F)", "page5 ｷｬﾝｾﾙ"})
        EXPECT_TRUE(walked.contains(QString::fromUtf8(stop))) << stop << " not among " << walked.join(u',').toStdString();
    // Tab takes the buttons in the order they stand, on every page (the walk
    // of a page is a ring that starts where the page put the focus).
    for (const char *page : {"page2", "page3", "page4", "page5"}) {
        const QString p = QString::fromLatin1(page) + QLatin1Char(' ');
        QStringList ring;
        for (const QString &stop : walked)
            if (stop.startsWith(p)) ring << stop.mid(p.size());
        const qsizetype back = ring.indexOf(QStringLiteral("< 戻る(&B)"));
        ASSERT_GE(back, 0) << page;
        const QString nextCap = p == QLatin1String("page5 ") ? QStringLiteral("完了(&F)") : QStringLiteral("次へ(&N) >");
        EXPECT_EQ(ring.value((back + 1) % ring.size()), nextCap) << ring.join(u',').toStdString();
        EXPECT_EQ(ring.value((back + 2) % ring.size()), QStringLiteral("ｷｬﾝｾﾙ")) << ring.join(u',').toStdString();
    }
}

} // namespace

namespace {

QString winPath(QString APath)
{
    return APath.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// The local working copy of a data set kept on a shared server folder, in a
// stand-alone installation: not taken and automation off is refused;
// automation on fetches it, opens it and puts it back at close; a share that
// is gone is named in the notice and leaves the local copy free.
TEST_F(ScenarioTest, SharedWorkingCopy)
{
    const QString server = inst->dir.path() + QStringLiteral("/server/0001");
    QDir().mkpath(server);
    ASSERT_TRUE(QFile::copy(inst->dataSetFile(), server + QStringLiteral("/tvacc2.fdb")));
    ASSERT_TRUE(QFile::copy(inst->dataSet + QStringLiteral("/tvacc2.ini"), server + QStringLiteral("/tvacc2.ini")));
    const auto shareRow = [&](int ALock) {
        ASSERT_TRUE(tvtest::TestDatabases::runIsql(
                        inst->systemDatabase(),
                        QStringLiteral("UPDATE DATALIST SET PASNAME = '%1', NETDRIVE = 1, KYOYULOCK = %2 WHERE REC = 1;\nCOMMIT;")
                            .arg(winPath(server))
                            .arg(ALock))
                        .ok);
    };
    const QString local = winPath(inst->dataSet);
    {
        SCOPED_TRACE("automation off, not taken");
        shareRow(0);
        const int code = run([&](TSeisyouForm &f) {
            SystemDef.KyoyuDataAutoCopy = 0;
            next(f);
            choices = {local, QString()};
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            EXPECT_EQ(dialogCalls, 2);
            EXPECT_TRUE(saw(QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。")));
            EXPECT_EQ(f.listDataInfo->rowCount(), 0);
            EXPECT_EQ(status(inst->dataSet), QStringLiteral("1"));
            f.close();
        });
        EXPECT_EQ(code, 1);
    }
    {
        SCOPED_TRACE("automation on: fetched, opened, put back at close");
        shareRow(0);
        sink.clear();
        dialogCalls = 0;
        QStringList trace;
        TSeisyouRunHooks hooks;
        hooks.onStep = [&](const QString &AStep) { trace << AStep; };
        QString lockWhileOpen;
        const int code = run(
            [&](TSeisyouForm &f) {
                SystemDef.KyoyuDataAutoCopy = 1;
                next(f);
                choices = {local};
                QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
                EXPECT_EQ(rows(f).size(), 4);
                // The program holds the system database: read it on its connection.
                fb::Transaction tr(DM->IBDatabaseDEF);
                tr.start();
                fb::Query q(tr);
                q.setSql(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC = 1"));
                q.open();
                lockWhileOpen = q.field(0).asString().trimmed();
                q.close();
                tr.commit();
                f.close();
            },
            {}, hooks);
        EXPECT_EQ(code, 1);
        QStringList boxes;
        for (const auto &e : sink.entries()) boxes << e.text;
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lockWhileOpen, QStringLiteral("1")); // taken by this computer
        EXPECT_TRUE(trace.contains(QStringLiteral("put-back"))) << trace.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(tvtest::TestDatabases::queryValue(inst->systemDatabase(),
                                                    QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC = 1")),
                  QStringLiteral("0")); // given back to the share
        EXPECT_EQ(status(inst->dataSet), QStringLiteral("1"));
    }
    {
        SCOPED_TRACE("the share is gone");
        shareRow(0);
        QDir(inst->dir.path() + QStringLiteral("/server")).removeRecursively();
        sink.clear();
        dialogCalls = 0;
        const int code = run([&](TSeisyouForm &f) {
            SystemDef.KyoyuDataAutoCopy = 1;
            next(f);
            choices = {local, QString()};
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            EXPECT_EQ(dialogCalls, 2);
            bool named = false;
            for (const auto &e : sink.entries())
                if (e.record && e.record->Caption[0].Text == WizardTexts::ShareServerGone)
                    named = e.record->Caption[1].Text == QStringLiteral("共有データパス: ") + winPath(server);
            EXPECT_TRUE(named);
            EXPECT_EQ(f.listDataInfo->rowCount(), 0);
            EXPECT_EQ(status(inst->dataSet), QStringLiteral("1"));
            f.close();
        });
        EXPECT_EQ(code, 1);
    }
}

// The automatic fetch's copy (choosing the data set) and the put-back's
// validation and copy (closing the wizard) run on a worker behind a progress
// window that keeps its caption, its line and a turning spinner: a zero-time
// timer fires while the copy runs, and the fetch and put-back come out as
// without it. A step that raises closes the window and says so, and the
// wizard goes on; a damaged data set is said to be damaged (the validation's
// box over the window) and then not put back (its box once the window is gone).
TEST_F(ScenarioTest, SharedCopyRunsBehindAWindowThatKeepsHandlingEvents)
{
    const QString server = inst->dir.path() + QStringLiteral("/server/0001");
    QDir().mkpath(server);
    ASSERT_TRUE(QFile::copy(inst->dataSetFile(), server + QStringLiteral("/tvacc2.fdb")));
    ASSERT_TRUE(QFile::copy(inst->dataSet + QStringLiteral("/tvacc2.ini"), server + QStringLiteral("/tvacc2.ini")));
    const QString local = winPath(inst->dataSet);
    const auto lockOfRow = [&] {
        return tvtest::TestDatabases::queryValue(inst->systemDatabase(),
                                                 QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC = 1"));
    };
    // Each case starts with the share free and the local copy not taken.
    QByteArray freeIni;
    {
        QFile f(inst->dataSet + QStringLiteral("/tvacc2.ini"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        freeIni = f.readAll();
    }
    const auto writeFreeIni = [&](const QString &AFolder) {
        QFile f(AFolder + QStringLiteral("/tvacc2.ini"));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(freeIni) == freeIni.size();
    };
    // What one copy saw; it outlives a timer that fires late.
    struct Seen {
        bool up = false;
        bool onWorker = false;
        std::atomic<bool> timerFired{false};
        bool firedDuringCopy = false;
        QString caption, line;
        bool spinning = false;
    };
    const auto progressShown = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<TxProgressForm *>(w)) return true;
        return false;
    };
    // Each box as it comes: on the screen thread, and whether the progress
    // window was up.
    struct BoxWatch : IMessageSink {
        IMessageSink &target;
        std::function<bool()> progressShown;
        QStringList offThread, overWindow;
        BoxWatch(IMessageSink &ATarget, std::function<bool()> AProgressShown)
            : target(ATarget), progressShown(std::move(AProgressShown)) {}
        void note(const QString &AText)
        {
            if (QThread::currentThread() != qApp->thread()) offThread << AText;
            if (progressShown()) overWindow << AText;
        }
        int show(const QString &AText, const QString &ACaption, MsgType AType, MsgButtons AButtons) override
        {
            note(AText);
            return target.show(AText, ACaption, AType, AButtons);
        }
        int showMessage2(TMessage2InfoRec &ARec) override
        {
            note(ARec.Caption[0].Text);
            return target.showMessage2(ARec);
        }
    } watch(sink, progressShown);
    const ScopedMessageSink watching(&watch);
    enum class Fault { None, FetchCopy, PutBackCopy, Validation, Damaged };
    const struct {
        const char *what;
        Fault fault;
    } cases[] = {
        {"both copies copy", Fault::None},
        {"the fetch's copy raises", Fault::FetchCopy},
        {"the put-back's copy raises", Fault::PutBackCopy},
        {"the put-back's validation raises", Fault::Validation},
        // Last: the data set stays marked damaged.
        {"the validation finds the data set damaged", Fault::Damaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tvtest::TestDatabases::runIsql(
                        inst->systemDatabase(),
                        QStringLiteral("UPDATE DATALIST SET PASNAME = '%1', NETDRIVE = 1, KYOYULOCK = 0 WHERE REC = 1;\n"
                                       "COMMIT;")
                            .arg(winPath(server)))
                        .ok);
        ASSERT_TRUE(writeFreeIni(server));
        ASSERT_TRUE(writeFreeIni(inst->dataSet));
        sink.clear();
        watch.offThread.clear();
        watch.overWindow.clear();
        dialogCalls = 0;
        std::vector<std::shared_ptr<Seen>> seen;
        // The copier looks at the screen from a zero-time timer, which fires
        // only while the screen thread runs its events, then copies or raises.
        const TDataSetFilesCopyProc previous = SetDataSetFilesCopyProc(
            [&seen, &server, fault = c.fault](const QString &AFrom, const QString &ATo) {
                auto s = std::make_shared<Seen>();
                s->up = !winPath(AFrom).startsWith(winPath(server));
                s->onWorker = QThread::currentThread() != qApp->thread();
                seen.push_back(s);
                QTimer::singleShot(0, qApp, [s] {
                    if (auto *form = qobject_cast<TxProgressForm *>(QApplication::activeModalWidget())) {
                        s->caption = form->windowTitle();
                        s->line = form->Label1()->text();
                        s->spinning = form->Animate1()->isActive() && form->Label1()->isVisible();
                    }
                    s->timerFired = true;
                });
                for (int i = 0; i < 500 && !s->timerFired; ++i) QThread::msleep(10);
                s->firedDuringCopy = s->timerFired;
                if (fault == (s->up ? Fault::PutBackCopy : Fault::FetchCopy)) throw std::runtime_error("コピー中の障害");
                return StandardCopyDataSetFiles(AFrom, ATo);
            });
        int validations = 0;
        bool validatedOnWorker = true;
        if (c.fault == Fault::Validation || c.fault == Fault::Damaged) {
            DataHason::SetValidator([&, fault = c.fault](const QString &, const QString &) {
                ++validations;
                validatedOnWorker = validatedOnWorker && QThread::currentThread() != qApp->thread();
                if (fault == Fault::Validation) throw std::runtime_error("検証中の障害");
                return 0;
            });
        }
        int rowsAfterChoice = -1;
        QString lockWhileOpen;
        bool windowAfterChoice = true, windowAfterClose = true;
        const int code = run([&](TSeisyouForm &f) {
            SystemDef.KyoyuDataAutoCopy = 1;
            next(f);
            choices = {local, QString()};
            QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
            windowAfterChoice = progressShown();
            rowsAfterChoice = int(rows(f).size());
            {
                // The program holds the system database: read it on its connection.
                fb::Transaction tr(DM->IBDatabaseDEF);
                tr.start();
                fb::Query q(tr);
                q.setSql(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC = 1"));
                q.open();
                lockWhileOpen = q.field(0).asString().trimmed();
                q.close();
                tr.commit();
            }
            f.close();
            windowAfterClose = progressShown();
        });
        SetDataSetFilesCopyProc(previous);
        DataHason::SetValidator({});
        EXPECT_EQ(code, 1);
        EXPECT_FALSE(windowAfterChoice);
        EXPECT_FALSE(windowAfterClose);
        // The fetch, and the put-back when the fetch went through and the
        // validation let it.
        const bool putBackCopied = c.fault == Fault::None || c.fault == Fault::PutBackCopy;
        ASSERT_EQ(seen.size(), putBackCopied ? 2u : 1u);
        for (const auto &s : seen) {
            SCOPED_TRACE(s->up ? "put-back" : "fetch");
            EXPECT_TRUE(s->onWorker);
            EXPECT_TRUE(s->firedDuringCopy);
            EXPECT_EQ(s->caption, s->up ? QStringLiteral("共有データ送信中") : QStringLiteral("共有データ受信中"));
            EXPECT_EQ(s->line, s->up ? QStringLiteral("共有データへ送信中…") : QStringLiteral("共有データから受信中…"));
            EXPECT_TRUE(s->spinning);
        }
        EXPECT_FALSE(seen.front()->up);
        if (c.fault == Fault::Validation || c.fault == Fault::Damaged) {
            EXPECT_EQ(validations, 1);
            EXPECT_TRUE(validatedOnWorker);
        }
        QStringList boxes;
        for (const auto &e : sink.entries()) boxes << (e.record ? e.record->Caption[0].Text : e.text);
        EXPECT_TRUE(watch.offThread.isEmpty()) << watch.offThread.join(QLatin1Char('|')).toStdString();
        switch (c.fault) {
        case Fault::None:
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(dialogCalls, 1);
            EXPECT_EQ(rowsAfterChoice, 4);
            EXPECT_EQ(lockWhileOpen, QStringLiteral("1")); // taken by this computer
            EXPECT_EQ(lockOfRow(), QStringLiteral("0"));   // given back to the share
            break;
        case Fault::FetchCopy:
            // Said once; the selection dialog opens again (and is cancelled).
            EXPECT_EQ(boxes, QStringList{QStringLiteral("コピー中の障害")});
            EXPECT_EQ(dialogCalls, 2);
            EXPECT_EQ(rowsAfterChoice, 0);
            EXPECT_EQ(lockWhileOpen, QStringLiteral("0"));
            break;
        case Fault::PutBackCopy:
        case Fault::Validation:
            EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.fault == Fault::Validation ? "検証中の障害" : "コピー中の障害")});
            EXPECT_EQ(rowsAfterChoice, 4);
            EXPECT_EQ(lockOfRow(), QStringLiteral("1")); // still taken: nothing went back
            break;
        case Fault::Damaged:
            EXPECT_EQ(boxes, (QStringList{DataHason::DamagedText, WizardTexts::BranchBroken}));
            EXPECT_EQ(rowsAfterChoice, 4);
            EXPECT_EQ(lockOfRow(), QStringLiteral("1"));
            break;
        }
        // Only the validation's own box shows over the window.
        EXPECT_EQ(watch.overWindow,
                  c.fault == Fault::Damaged ? QStringList{DataHason::DamagedText} : QStringList{});
        if (c.fault != Fault::Damaged) {
            EXPECT_EQ(status(inst->dataSet), QStringLiteral("1"));
        }
    }
}

} // namespace

// A cloud-shared data set over the member server: received when chosen
// (the local copy is behind the area), the link file written, sent back when
// the program closes; the area ends free with the new package.
TEST_F(ScenarioTest, CloudSharedDataSetOverTheMemberServer)
{
    tvtest::FakeMemberServer server;
    ASSERT_TRUE(server.start());
    const QString serial = QStringLiteral("S1234"), id = QStringLiteral("ID9");
    const QString entry = QStringLiteral("クラウド共有");
    const QString cloudSet = copyDataSet(
        QStringLiteral("0004"),
        QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE = 3, ENTTEXT = 'クラウド共有', WEB_HOLDER = 'ID9', PASWORD = 'pw12' "
                       "WHERE REC = 1;\nINSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '送信時')"));
    const QString db = cloudSet + QStringLiteral("/tvacc2.fdb");
    tvtest::FakeArea area;
    area.DataName = entry;
    area.Password = QStringLiteral("pw12");
    server.setArea(serial, id, 3, area);
    const QString remote = server.ftpRoot(id) + QStringLiteral("/03/cpacc.wen3");
    auto readRemote = [&] {
        QFile f(remote);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // In this process: the program's engine holds the file while it runs.
    auto sql = [&](const QString &AStatement) {
        fb::Database d;
        d.connect({db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        if (AStatement.startsWith(QLatin1String("SELECT")))
            return tvtest::selectRows(d, AStatement).value(0);
        tvtest::execSql(d, AStatement);
        return QString();
    };
    auto marker = [&] { return sql(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = 't'")); };

    TCloudShareTusin service;
    service.OnCoreMade = [&](TDataTusinCore &c) {
        c.Settings = FakeSettings(server);
        c.Settings.StepPauseMs = 0;
        c.Sserial = serial;
        c.ComputerName = QStringLiteral("PC-01");
    };
    ICloudShareService *prev = setCloudShareService(&service);
    const QString out = inst->documents + QStringLiteral("/cloud.xml");
    QByteArray first;
    QString markerWhileOpen, shareWhileOpen;
    const int code = run([&](TSeisyouForm &f) {
        // The area's package, then the local copy falls behind it.
        EXPECT_EQ(service.Core().Cloud_Sousin(cloudSet, QString(), 0), 0);
        first = readRemote();
        EXPECT_FALSE(first.isEmpty());
        sql(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_TIME = NULL WHERE REC = 1"));
        sql(QStringLiteral("UPDATE ACCREG SET ATEXT = '古い' WHERE AGROUP = 't'"));
        server.clearTrace();
        next(f);
        choices = {cloudSet};
        QTest::keyClick(f.btnDataSentaku, Qt::Key_Space);
        if (rows(f).size() != 4) {
            for (const auto &e : sink.entries())
                ADD_FAILURE() << "not opened: " << e.text.toStdString();
            f.close();
            return;
        }
        markerWhileOpen = marker();
        shareWhileOpen = server.area(serial, id, 3).Share;
        next(f);
        next(f);
        if (pageOf(f) == QLatin1String("page4")) {
            f.txtExpFilePath->setText(out);
            next(f);
        }
        EXPECT_EQ(pageOf(f), QStringLiteral("page5"));
        if (pageOf(f) == QLatin1String("page5"))
            next(f);
        else
            f.close();
    });
    setCloudShareService(prev);
    EXPECT_EQ(code, 0);
    for (const auto &e : sink.entries())
        if (e.text != QStringLiteral("中間ファイルが作成されました。\r"))
            ADD_FAILURE() << e.text.toStdString();
    EXPECT_EQ(markerWhileOpen, QStringLiteral("送信時")); // received over the local copy
    EXPECT_EQ(shareWhileOpen, QStringLiteral("2"));      // held while the wizard works on it
    EXPECT_TRUE(QFile::exists(out));
    const QStringList trace = server.trace();
    EXPECT_EQ(trace.filter(QStringLiteral("FTP RETR")).size(), 1) << trace.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(trace.filter(QStringLiteral("FTP STOR")).size(), 1);
    EXPECT_FALSE(trace.filter(QStringLiteral("Scode=1824")).isEmpty());
    EXPECT_EQ(server.area(serial, id, 3).Share, QStringLiteral("1"));
    EXPECT_FALSE(readRemote().isEmpty());
    EXPECT_NE(readRemote(), first);
    EXPECT_FALSE(QFile::exists(remote + QStringLiteral("bak")));
    EXPECT_EQ(status(cloudSet), QStringLiteral("1"));
}
