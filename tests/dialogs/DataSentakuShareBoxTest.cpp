// The selection dialog's shared data, lock column, detail, cloud share,
// migration and print, driven through its buttons over a stand-alone (or
// client/server) system database, a shared-server drive S: and temp folders.
#include "DialogTestFixture.h"
#include "SecondProgram.h"
#include "TestDatabases.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/TavrelEdit.h"
#include "controls/xControls.h"
#include "controls/xPlButton.h"
#include "database/DataInfomation.h"
#include "database/LiveCopy.h"
#include "datasets/CloudShareIO.h"
#include "datasets/DataSentakuShareServices.h"
#include "dialogs/DataMochidashiBox.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DataSentakuModel.h"
#include "dialogs/DataSentakuPrintDlg.h"
#include "dialogs/DataSentakuShareHooks.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "dialogs/PrDataListPrinter.h"
#include "foundation/AccEnums.h"
#include "foundation/AppInfo.h"
#include "foundation/MessageSink.h"
#include "foundation/ProcessLauncher.h"
#include "foundation/ShellHooks.h"
#include "platform/os/RegistryStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// Stands in for the two list message procedures for as long as it lives. Questions and plain
// notices go into the one list asked, in call order, so a count such as asked.size() covers both;
// questions get the value of answer.
struct ShareListAnswers {
    QList<TListMessage> asked;
    bool answer = true;
    TListAskProc previous;
    TListMessageProc previousShow;
    ShareListAnswers()
    {
        // Both lambdas hold this, so the object has to stay where it was built until its
        // destructor has put the earlier procedures back.
        previous = SetListAskProc([this](const TListMessage &m) {
            asked << m;
            return answer;
        });
        previousShow = SetListMessageProc([this](const TListMessage &m) { asked << m; });
    }
    ~ShareListAnswers()
    {
        SetListAskProc(previous);
        SetListMessageProc(previousShow);
    }
};

// Plays the area chooser with fixed results. The three out values are written even when answer is
// false, so a cancel case also shows that the caller ignores them.
struct ScriptedChooser : IKyoyuAreaChooser {
    QString drive = QStringLiteral("S"), path, name;
    QString givenDrive;
    int calls = 0;
    bool answer = true;
    bool Choose(QWidget *, QString &ADrive, QString &ADataPath, QString &ADataName) override
    {
        ++calls;
        // ADrive carries the proposed drive in and the chosen one out, so it is recorded before
        // the next line overwrites it.
        givenDrive = ADrive;
        ADrive = drive;
        ADataPath = path;
        ADataName = name;
        return answer;
    }
};

// Scripted cloud share: calls logs what was asked in order, and the lists are used up from the
// front, one entry per call. An empty list yields 0 or false, which the tests use as success for a
// result and as switched off for a line.
struct ShareFakeCloud : IDataSentakuCloud {
    QList<int> setResults;   // per CloudSet call
    QList<int> lines;
    QList<bool> karas;
    QList<int> sendResults;  // per CloudSend call
    QStringList calls;
    int CloudSet(QWidget *, const QString &AFolder, int &ACloudLine, bool &AKara) override
    {
        calls << QStringLiteral("set ") + AFolder;
        ACloudLine = lines.isEmpty() ? 0 : lines.takeFirst();
        AKara = karas.isEmpty() ? false : karas.takeFirst();
        // The result is taken before the line is stored, because a settings form that reports
        // failure must leave the data set as it was.
        const int r = setResults.isEmpty() ? 0 : setResults.takeFirst();
        // The settings form keeps the line in the data set.
        if (r == 0)
            TCloudShareIO().UpdateCloudShareLine(SystemDef.SERVERNAME, AFolder, qMax(0, ACloudLine));
        return r;
    }
    int CloudSend(QWidget *, const QString &AFolder) override
    {
        calls << QStringLiteral("send ") + AFolder;
        return sendResults.isEmpty() ? 0 : sendResults.takeFirst();
    }
};

// Runs the modal dialog that comes up next.
template <class T>
void onModal(const std::function<void(T &)> &act)
{
    // Must be called before the action that opens the dialog: that action blocks in the dialog's
    // own event loop, and this zero-time timer fires inside it. The callback is copied into the
    // timer, so a temporary lambda can be passed. When another dialog is up instead, it is
    // rejected after the failure is noted, since otherwise the blocked action would not return.
    QTimer::singleShot(0, [act] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "no modal dialog";
            if (QWidget *other = QApplication::activeModalWidget())
                qobject_cast<QDialog *>(other)->reject();
            return;
        }
        act(*w);
    });
}

} // namespace

class DataSentakuShareBoxTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        AppType = vqatSA;
        SystemDef.APPDATA = QStringLiteral("X:\\");
        SystemDef.APPTEMP = QStringLiteral("X:\\temp");
        SystemDef.INI = QStringLiteral("X:\\ini");
        SystemDef.USER = QStringLiteral("X:\\user");
        SystemDef.ROOT = QStringLiteral("X:\\root");
        for (const char *d : {"temp", "ini", "user", "root"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(d)));
        SystemDef.IBPATHDAT.clear();
        // The operator's level; the cloud share test builds its JOBCONTROL2 level number from the
        // same 9.
        SystemDef.OPLevel = 9;
        SystemDef.KyoyuDataAutoCopy = 0;
        SystemDef.ZenkaiDrive.clear();
        SystemDef.DataHasonCheck = 0;
        dataSet(1, "A-01", "山田商事");
        listRow(1, 2, QStringLiteral("X:\\DATA\\0002"), QString());
    }
    // Takes back the hooks the tests set. The chooser, the cloud and the converter callback refer
    // to objects local to a test body, which are gone by now, so the pointers may not outlive this
    // call. AppType returns to stand-alone for the tests that switch to client/server.
    void TearDown() override
    {
        DataHasonCheckProc = nullptr;
        SystemDef.DataHasonCheck = 0;
        SetKyoyuAreaChooser(nullptr);
        SetDataSentakuCloud(nullptr);
        SetConverterRunForTests({});
        AppType = vqatSA;
        DialogDbTest::TearDown();
    }

    // Makes a complete data set: a folder with a copied database, a DATALIST row and the stored
    // information. The record number gives the folder name padded to four digits, so rec 1 becomes
    // DATA/0001 on disk and X:\DATA\0001 in the row. The database is copied first because
    // writeInfo reads from it. A failed assertion leaves this helper but does not end the calling
    // test.
    void dataSet(int rec, const char *code, const char *name, DataListTest::Values more = {})
    {
        const QString sub = QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir(m_root).mkpath(sub));
        copyDb("tvacc2", sub.toLatin1().constData());
        const QString path = QStringLiteral("X:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0'));
        QList<std::pair<const char *, QVariant>> all{{"GROUPID", 1}, {"REC", rec}, {"PASNAME", path},
                                                    {"ENTTEXT", QString::fromUtf8(name)}, {"SHOUGOU", QString::fromUtf8(name)},
                                                    {"VER_MAJOR", 17}, {"VER_TEXT", QStringLiteral("17.0.0")},
                                                    {"DATACODE", QString::fromUtf8(code)}, {"NENDO", 3}};
        for (const auto &v : more)
            all.append(v);
        insertList(m_def, "DATALIST", all);
        writeInfo(path, QString::fromUtf8(code), QString::fromUtf8(name));
    }
    // Stamps code, name and merge kind on a data set that already exists. It starts from the
    // record read out of the data set, so fields not set here keep the values found there, and
    // then writes the information and the status section separately.
    void writeInfo(const QString &path, const QString &code, const QString &name, std::uint8_t gassan = 0)
    {
        TDataInfomation w;
        TDataInfomationRec info;
        ASSERT_EQ(w.GetDataInfoRec(path, info), 1);
        info.Status = vqdsNone;
        info.Code = code;
        info.DataListName = name;
        info.GassanDataKbn = gassan;
        w.WriteIniFile(path, DataIniSectionInfo, info);
        w.WriteIniFile(path, DataIniSectionStatus, info);
    }
    // A data set in the shared area S:\zovizavidiv2\<folder>.
    QString sharedArea(const char *folder, const char *name, std::uint8_t gassan = 0)
    {
        // A folder may name a branch below a merged data set: "sv0002/001" is created as
        // server/zovizavidiv2/sv0002/001 and returned as S:\zovizavidiv2\sv0002\001, which is the
        // form the list rows store.
        const QString sub = QStringLiteral("server/zovizavidiv2/") + QString::fromLatin1(folder);
        EXPECT_TRUE(QDir(m_root).mkpath(sub));
        copyDb("tvacc2", sub.toLatin1().constData());
        const QString path = QStringLiteral("S:\\zovizavidiv2\\") + QString(QString::fromLatin1(folder)).replace(QLatin1Char('/'), QLatin1Char('\\'));
        writeInfo(path, QStringLiteral("K1"), QString::fromUtf8(name), gassan);
        return path;
    }
    // Reads the information file next to the data, not the DATALIST row, so a test can compare the
    // two stores independently.
    TDataInfomationRec info(const QString &path) const
    {
        TDataInfomation r;
        TDataInfomationRec rec;
        r.ReadIniFile(path, rec);
        return rec;
    }

    // Opens the selection dialog as the program does and runs act inside its event loop. The timer
    // is armed first because the launch blocks until the dialog closes. A failed assertion inside
    // act returns from act alone; the box is then still closed here, so the test ends instead of
    // waiting. Checks placed after run see what is stored once the dialog is gone.
    void run(const std::function<void(TDataSentakuBox &)> &act)
    {
        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<TDataSentakuBox *>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no selection dialog";
                return;
            }
            acted = true;
            act(*box);
            if (box->isVisible())
                box->done(mrCancel);
        });
        SyoriKidou(DataSentakuProcessName, 1, QStringLiteral("SyoriType=0"));
        // Catches a launch that returns without having shown the dialog; the checks in act would
        // otherwise be skipped silently.
        EXPECT_TRUE(acted);
    }
    // Finds a row by its local working folder, ignoring case, and gives -1 if there is none. A
    // merged entry and its branches are told apart by the branch flag. Tests look the row up again
    // after an action rather than keep the number, since the list may have been rebuilt meanwhile.
    static int rowOfFolder(TDataSentakuBox &box, const QString &folder, bool branch = false)
    {
        for (int r = 0; r < box.model()->rowCount(); ++r)
            if (box.model()->row(r).Branch == branch && box.GetLocalDataPath(r).compare(folder, Qt::CaseInsensitive) == 0)
                return r;
        return -1;
    }
    // Reads the edit role, so the tests compare the column's value and not its display.
    static QVariant cell(TDataSentakuBox &box, int row, int col)
    {
        return box.model()->data(box.model()->index(row, col), Qt::EditRole);
    }
    // Puts a row in the state the buttons act on. The keys are refreshed last, when the row
    // already has the focus, so that enabled states and function key texts can be checked right
    // after this call.
    static void focus(TDataSentakuBox &box, int row)
    {
        box.FocusRow(row);
        box.cxGrid1()->setFocus();
        box.UpdateFunctionKeys();
    }
};

// Follows one shared data set through fetch and put-back and checks that the list column, the
// status stored with the shared data and KYOYULOCK in DATALIST change together: 0 and vqksNone,
// then 1 and vqksExec, then back.
TEST_F(DataSentakuShareBoxTest, FetchAndPutBackOfASharedDataSet)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString shared = sharedArea("sv0001", "共有会社");
    // The row's path is the shared folder on S:, and NETDRIVE marks it as shared. Its working
    // folder follows from the record number instead: record 3 works in X:\DATA\0003, which is why
    // the row is looked up under that name below.
    listRow(1, 3, shared, QStringLiteral("共有会社"), {{"NETDRIVE", 1}, {"VER_MAJOR", 17}, {"NENDO", 3}});
    run([&](TDataSentakuBox &box) {
        int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003"));
        ASSERT_GE(row, 0);
        focus(box, row);
        EXPECT_EQ(cell(box, row, dscol::Kyoyu).toInt(), 0); // stored on the server: the icon
        ASSERT_TRUE(box.btnKyoyuDataDown()->isEnabled());
        QTest::mouseClick(box.btnKyoyuDataDown(), Qt::LeftButton);
        EXPECT_EQ(sink.entries().first().text, QStringLiteral("共有データの取得を行います。よろしいですか？"));
        row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003"));
        EXPECT_EQ(cell(box, row, dscol::Kyoyu).toInt(), 1);
        // The working copy appears with the fetch; nothing in this test created DATA/0003
        // beforehand.
        EXPECT_TRUE(QFileInfo(local("DATA/0003/tvacc2.fdb")).isFile());
        EXPECT_EQ(info(shared).KyoyuStatus, vqksExec);
        EXPECT_EQ(def(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{"1"});

        focus(box, row);
        // Without the clear, first() below would still return the question of the fetch.
        sink.clear();
        ASSERT_TRUE(box.btnKyoyuDataUp()->isEnabled());
        QTest::mouseClick(box.btnKyoyuDataUp(), Qt::LeftButton);
        EXPECT_EQ(sink.entries().first().text, QStringLiteral("共有データの保管を行います。よろしいですか？"));
        row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003"));
        EXPECT_EQ(cell(box, row, dscol::Kyoyu).toInt(), 0);
        EXPECT_EQ(info(shared).KyoyuStatus, vqksNone);
        EXPECT_EQ(def(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{"0"});
        shot(&box, "DataSentaku_shared");
    });
}

// 共有取得 and 共有保管 by keys alone: Tab from the list reaches the one the
// list's row offers, over the buttons between, and Enter or Space on it acts
// on that row.
TEST_F(DataSentakuShareBoxTest, TabFromTheListReachesTheShareButtonsAndTheyActOnTheListsRow)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString shared = sharedArea("sv0001", "共有会社");
    listRow(1, 3, shared, QStringLiteral("共有会社"), {{"NETDRIVE", 1}, {"VER_MAJOR", 17}, {"NENDO", 3}});
    const QString folder = QStringLiteral("X:\\DATA\\0003");
    run([&](TDataSentakuBox &box) {
        // The keys as a user's: the window active, so its focus moves are seen.
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        // Tab until the focus is on ATarget, never leaving the buttons over the list.
        auto tabTo = [&](QPushButton *ATarget) {
            // Eight key presses bound the search, so a focus chain that does not contain the
            // target ends in false instead of a loop. If the target already has the focus, no key
            // is sent and the answer is true.
            for (int i = 0; i < 8 && box.focusWidget() != ATarget; ++i) {
                if (!box.focusWidget())
                    return false;
                // The key goes to whichever widget has the focus at that moment, so each step
                // follows the real tab order.
                QTest::keyClick(box.focusWidget(), Qt::Key_Tab);
                auto *b = qobject_cast<QPushButton *>(box.focusWidget());
                // The buttons over the list share one parent; landing on any widget with a
                // different parent means that Tab has left the row of buttons.
                if (!b || b->parentWidget() != box.btnKyoyuDataDown()->parentWidget())
                    return false;
            }
            return box.focusWidget() == ATarget;
        };
        int row = rowOfFolder(box, folder);
        ASSERT_GE(row, 0);
        focus(box, row);
        ASSERT_TRUE(tabTo(box.btnKyoyuDataDown()));
        EXPECT_TRUE(box.btnKyoyuDataDown()->isEnabled());
        EXPECT_FALSE(box.btnKyoyuDataUp()->isEnabled());
        QTest::keyClick(box.btnKyoyuDataDown(), Qt::Key_Return);
        ASSERT_GE(sink.count(), 1);
        EXPECT_EQ(sink.entries().first().text, QStringLiteral("共有データの取得を行います。よろしいですか？"));
        row = rowOfFolder(box, folder);
        EXPECT_EQ(cell(box, row, dscol::Kyoyu).toInt(), 1);
        EXPECT_EQ(info(shared).KyoyuStatus, vqksExec);

        // Fetched: Tab passes the buttons between and reaches 共有保管, which
        // Space presses.
        sink.clear();
        // Puts the focus back on the list, so that the second walk starts there too and not on the
        // button just pressed.
        focus(box, row);
        ASSERT_TRUE(tabTo(box.btnKyoyuDataUp()));
        EXPECT_TRUE(box.btnKyoyuDataUp()->isEnabled());
        EXPECT_FALSE(box.btnKyoyuDataDown()->isEnabled());
        QTest::keyClick(box.btnKyoyuDataUp(), Qt::Key_Space);
        ASSERT_GE(sink.count(), 1);
        EXPECT_EQ(sink.entries().first().text, QStringLiteral("共有データの保管を行います。よろしいですか？"));
        EXPECT_EQ(cell(box, rowOfFolder(box, folder), dscol::Kyoyu).toInt(), 0);
        EXPECT_EQ(info(shared).KyoyuStatus, vqksNone);

        // A row without a shared data set offers neither, also by Tab.
        focus(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0001")));
        QTest::keyClick(box.cxGrid1(), Qt::Key_Tab);
        EXPECT_FALSE(box.btnKyoyuDataDown()->isEnabled());
        EXPECT_FALSE(box.btnKyoyuDataUp()->isEnabled());
    });
}

// The copy of a fetch and of a put-back runs on a worker behind its progress
// window: the window is up with its caption, its line and a turning spinner,
// no box over it, and an event of the screen thread is handled while the copy
// runs; a copy that raises closes the window and says so, the row as it was.
TEST_F(DataSentakuShareBoxTest, TheShareCopyRunsBehindAWindowThatKeepsHandlingEvents)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString shared = sharedArea("sv0001", "共有会社");
    listRow(1, 3, shared, QStringLiteral("共有会社"), {{"NETDRIVE", 1}, {"VER_MAJOR", 17}, {"NENDO", 3}});
    // A merged one, whose branch is the second copy.
    const QString merged = sharedArea("sv0002", "合算会社", GassanMerged);
    sharedArea("sv0002/001", "01 支店", GassanBranch);
    listRow(1, 4, merged, QStringLiteral("合算会社"),
            {{"NETDRIVE", 1}, {"VER_MAJOR", 17}, {"GASSAN", 1}, {"NENDO", 3}});
    // What one run of the copier saw. The worker writes the first two fields, the screen thread
    // the rest; the test reads them after the click has returned.
    struct Seen {
        int copies = 0;
        // Starts true and is combined by AND over the copies, so one copy on the screen thread is
        // enough to turn it false for the whole run.
        bool onWorker = true;
        // Atomic because the worker polls it while the screen thread sets it.
        std::atomic<bool> timerFired{false};
        QString caption, line;
        bool spinning = false;
        // Starts true so that a run in which the timer does not fire fails the check for no box,
        // instead of passing unseen.
        bool boxShown = true;
    };
    // The copier: looks at the screen from a zero-time timer, which fires
    // only while the screen thread runs its events, then copies, or raises at
    // copy ARaiseAt. What it saw outlives a timer that fires late.
    auto copier = [](const std::shared_ptr<Seen> &ASeen, int ARaiseAt) {
        // The timer callback holds its own share of ASeen, and ARaiseAt counts from 1: copies is
        // raised before it is compared, so 0 matches no copy.
        return [ASeen, ARaiseAt](const QString &AFrom, const QString &ATo) {
            ++ASeen->copies;
            ASeen->onWorker = ASeen->onWorker && QThread::currentThread() != qApp->thread();
            // Reset per copy, because a merged data set is copied in several steps and each of
            // them has to wait for its own look at the screen.
            ASeen->timerFired = false;
            // Passing qApp as the context makes the callback run on the screen thread, although
            // the timer is started from the worker.
            QTimer::singleShot(0, qApp, [ASeen] {
                if (auto *form = qobject_cast<TxProgressForm *>(QApplication::activeModalWidget())) {
                    ASeen->caption = form->windowTitle();
                    ASeen->line = form->Label1()->text();
                    ASeen->spinning = form->Animate1()->isActive() && form->Label1()->isVisible();
                }
                ASeen->boxShown = false;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && qobject_cast<QMessageBox *>(w))
                        ASeen->boxShown = true;
                // Set last: as soon as the worker sees it, the copy goes on and the progress
                // window may close, so the screen must have been read completely by then.
                ASeen->timerFired = true;
            });
            // Waits at most 500 times 10 ms, about 5 seconds. If the screen thread is blocked by
            // the copy, the loop runs out, timerFired stays false and the test fails instead of
            // hanging.
            for (int i = 0; i < 500 && !ASeen->timerFired; ++i)
                QThread::msleep(10);
            // Raised only after the look at the screen, so the failing runs check the window as
            // well.
            if (ASeen->copies == ARaiseAt)
                throw std::runtime_error("コピー中の障害");
            // Makes the real copy, so the runs without a failure leave real files for the runs
            // after them.
            return StandardCopyDataSetFiles(AFrom, ATo);
        };
    };
    const QString fetchCaption = QStringLiteral("共有データ受信中");
    const QString fetchLine = QStringLiteral("共有データから受信中…");
    // The order of the runs matters, as each starts from what the one before left. Record 3 goes
    // 0, 1, 1, 0: a failed fetch leaves it on the server, a fetch takes it, a failed put-back
    // keeps it, a put-back returns it. Record 4 ends at 1 although its second copy raises, because
    // the entry's own copy has been made by then.
    const struct {
        const char *what;
        int rec;
        bool up;
        int raiseAt; // the copy that raises, 0: none
        int copies;
        int fetchedAfter;
    } runs[] = {
        {"fetch, the copy raises", 3, false, 1, 1, 0},
        {"fetch", 3, false, 0, 1, 1},
        {"put back, the copy raises", 3, true, 1, 1, 1},
        {"put back", 3, true, 0, 1, 0},
        {"merged fetch, the branch's copy raises", 4, false, 2, 2, 1},
    };
    run([&](TDataSentakuBox &box) {
        for (const auto &r : runs) {
            SCOPED_TRACE(r.what);
            const QString folder = QStringLiteral("X:\\DATA\\%1").arg(r.rec, 4, 10, QLatin1Char('0'));
            const auto seenNow = std::make_shared<Seen>();
            const Seen &seen = *seenNow;
            // The earlier copier is put back right after the click, before the checks, so that no
            // failing check can leave the scripted one in place for the next run.
            const TDataSetFilesCopyProc previous = SetDataSetFilesCopyProc(copier(seenNow, r.raiseAt));
            focus(box, rowOfFolder(box, folder));
            sink.clear();
            QTest::mouseClick(r.up ? box.btnKyoyuDataUp() : box.btnKyoyuDataDown(), Qt::LeftButton);
            SetDataSetFilesCopyProc(previous);
            EXPECT_EQ(seen.copies, r.copies);
            EXPECT_TRUE(seen.onWorker);
            EXPECT_TRUE(seen.timerFired);
            EXPECT_EQ(seen.caption, r.up ? QStringLiteral("共有データ送信中") : fetchCaption);
            EXPECT_EQ(seen.line, r.up ? QStringLiteral("共有データへ送信中…") : fetchLine);
            EXPECT_TRUE(seen.spinning);
            EXPECT_FALSE(seen.boxShown);
            // The window is gone, the dialog takes input again.
            EXPECT_EQ(QApplication::activeModalWidget(), &box);
            // The active modal widget alone would not show a progress window that is still visible
            // without being modal, so the top-level widgets are searched too.
            for (QWidget *w : QApplication::topLevelWidgets())
                EXPECT_FALSE(w->isVisible() && qobject_cast<TxProgressForm *>(w));
            EXPECT_TRUE(box.isEnabled());
            if (r.raiseAt > 0) {
                // At least two entries: the question before the copy and the text of the exception
                // after it.
                ASSERT_GE(sink.count(), 2);
                EXPECT_EQ(sink.last().text, QStringLiteral("コピー中の障害"));
            }
            // The row as shown is the row as stored.
            const int fetched = cell(box, rowOfFolder(box, folder), dscol::Kyoyu).toInt();
            EXPECT_EQ(fetched, r.fetchedAfter);
            EXPECT_EQ(def(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=%1").arg(r.rec)),
                      QStringList{QString::number(r.fetchedAfter)});
        }

        // An area chosen for an empty row: the window, hidden while the
        // chooser is open, comes back also when the copy raises.
        ScriptedChooser chooser;
        // The third shared data set belongs to no list row yet; the chooser hands its path to the
        // empty row 2.
        chooser.path = sharedArea("sv0003", "共有会社３");
        chooser.name = QStringLiteral("共有会社３");
        SetKyoyuAreaChooser(&chooser);
        const auto seenNow = std::make_shared<Seen>();
        const TDataSetFilesCopyProc previous = SetDataSetFilesCopyProc(copier(seenNow, 1));
        // Row 2 has no data, so the same button that fetched record 3 opens the chooser first and
        // copies afterwards.
        focus(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0002")));
        sink.clear();
        QTest::mouseClick(box.btnKyoyuDataDown(), Qt::LeftButton);
        SetDataSetFilesCopyProc(previous);
        SetKyoyuAreaChooser(nullptr);
        EXPECT_EQ(chooser.calls, 1);
        EXPECT_EQ(seenNow->copies, 1);
        EXPECT_TRUE(seenNow->onWorker);
        EXPECT_TRUE(seenNow->timerFired);
        EXPECT_EQ(seenNow->caption, fetchCaption);
        ASSERT_GE(sink.count(), 1);
        EXPECT_EQ(sink.last().text, QStringLiteral("コピー中の障害"));
        // Visible and enabled are checked separately: the dialog must come back from being hidden
        // for the chooser and also from being blocked during the copy.
        EXPECT_TRUE(box.isVisible());
        EXPECT_TRUE(box.isEnabled());
    });
    // Record 3 was put back by the fourth run, and neither the merged one nor the chosen area
    // touches its shared folder afterwards.
    EXPECT_EQ(info(shared).KyoyuStatus, vqksNone);
}

// The second program of the case below: keeps a data set open until its input ends.
constexpr char ShareHolderVariable[] = "TV_SHARE_HOLDER_DB";
// Uses no fixture, so the second process does not build a test environment of its own. In an
// ordinary run the variable is not set and the case skips itself; the test below starts it by name
// with the database path in that variable.
TEST(DataSentakuShareHeldSource, SecondProgram)
{
    const QString db = qEnvironmentVariable(ShareHolderVariable);
    if (db.isEmpty())
        GTEST_SKIP() << "runs as the second program of a two-program case";
    tvtest::TestDatabases::useEmbeddedEnvironment();
    KeepDatabaseOpenUntilInputEnds(db);
}

// Another program keeps the copy's source open (the engine as installed keeps
// the file to it): the fetch and the put-back say so in a box with the
// engine's words, as a paste does; the row and both data sets stay as they
// were.
TEST_F(DataSentakuShareBoxTest, ACopyWhoseSourceAnotherProgramHoldsSaysTheEnginesWords)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString shared = sharedArea("sv0001", "共有会社");
    listRow(1, 3, shared, QStringLiteral("共有会社"), {{"NETDRIVE", 1}, {"VER_MAJOR", 17}, {"NENDO", 3}});
    const QString folder = QStringLiteral("X:\\DATA\\0003");
    // The same two databases as files on disk, for the second program and for direct queries; the
    // dialog reaches them through S: and X:.
    const QString sharedDb = local("server/zovizavidiv2/sv0001/tvacc2.fdb");
    const QString workDb = local("DATA/0003/tvacc2.fdb");
    // What the engine says when it copies AFrom while the other program has it.
    auto engineWords = [&](const QString &AFrom) {
        // The expected words are obtained by really failing a copy of the same file, not written
        // down here, so the check holds whatever wording the engine uses. This works only while
        // the other program has the file open.
        QString words;
        const QString probe = local("probe.fdb");
        EXPECT_EQ(CopyLiveDataBase(TEngineTarget{QString(), SystemDef.IBUSER, SystemDef.PASWORD}, AFrom, probe, &words),
                  TLiveCopyResult::Failed);
        // Whatever the failed copy may have left at the target is removed, so the second use of
        // the probe starts clear.
        QFile::remove(probe);
        EXPECT_FALSE(words.isEmpty());
        // Nothing was locked: no mark is left for a look to end.
        EXPECT_FALSE(QFileInfo::exists(CopyBackupMarkOf(AFrom)));
        return words;
    };
    const QString failed =
        QStringLiteral("データのコピーに失敗しました。\rコピー先のデータは変更されていません。\r[詳細]\r");
    run([&](TDataSentakuBox &box) {
        // The fetch: the shared data set is held.
        {
            QProcess other;
            StartSecondProgram(other, QStringLiteral("DataSentakuShareHeldSource.SecondProgram"),
                               {{QString::fromLatin1(ShareHolderVariable), sharedDb}});
            QString out;
            // The click must not come before the other program has the database open, otherwise
            // the copy would simply succeed. What has been read of its output so far is kept in
            // out for the final check.
            ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(other, QStringLiteral("@attached"), &out));
            const QString words = engineWords(sharedDb);
            focus(box, rowOfFolder(box, folder));
            sink.clear();
            QTest::mouseClick(box.btnKyoyuDataDown(), Qt::LeftButton);
            QStringList texts;
            // The question and the failure are both recorded, so all texts are searched instead of
            // relying on a position.
            for (const auto &m : sink.entries())
                texts << m.text;
            EXPECT_TRUE(texts.contains(failed + words)) << texts.join(QLatin1Char('|')).toStdString();
            // Finishes the second program inside the block, because the fetch further down needs
            // the shared database free again.
            ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(other, out));
        }
        EXPECT_EQ(cell(box, rowOfFolder(box, folder), dscol::Kyoyu).toInt(), 0);
        EXPECT_EQ(info(shared).KyoyuStatus, vqksNone);
        // The failed fetch leaves no database in the working folder, not even a partial one, so
        // the row does not look fetched at the next look.
        EXPECT_FALSE(QFileInfo::exists(workDb));

        // Fetched once nobody holds it; the put-back with the working copy held.
        focus(box, rowOfFolder(box, folder));
        // Calls the fetch directly and asserts its result, since all that follows needs a working
        // copy.
        ASSERT_EQ(box.KyoyuDataGet(1), 1);
        // A write in the working copy that the failed put-back does not carry.
        exec(workDb,
             QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('share', 'work', '文字', 'x')"));
        const QString written = QStringLiteral("SELECT ACODE FROM ACCREG WHERE AGROUP='share'");
        {
            QProcess other;
            StartSecondProgram(other, QStringLiteral("DataSentakuShareHeldSource.SecondProgram"),
                               {{QString::fromLatin1(ShareHolderVariable), workDb}});
            QString out;
            ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(other, QStringLiteral("@attached"), &out));
            const QString words = engineWords(workDb);
            focus(box, rowOfFolder(box, folder));
            sink.clear();
            QTest::mouseClick(box.btnKyoyuDataUp(), Qt::LeftButton);
            QStringList texts;
            for (const auto &m : sink.entries())
                texts << m.text;
            EXPECT_TRUE(texts.contains(failed + words)) << texts.join(QLatin1Char('|')).toStdString();
            ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(other, out));
        }
        EXPECT_EQ(cell(box, rowOfFolder(box, folder), dscol::Kyoyu).toInt(), 1);
        EXPECT_EQ(info(shared).KyoyuStatus, vqksExec);
        // The marker row tells the two databases apart: it is absent from the shared one and still
        // present in the working one, so the failed put-back has neither overwritten the target
        // nor lost the work.
        EXPECT_EQ(rows(sharedDb, written), QStringList());
        EXPECT_EQ(rows(workDb, written), QStringList{QStringLiteral("work")});
    });
}

// A put-back of a merged data set depends on its branches: one damaged branch keeps the entry and
// all its parts fetched.
TEST_F(DataSentakuShareBoxTest, AMergedDataSetWithADamagedBranchIsNotPutBack)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString shared = sharedArea("sv0001", "合算会社", GassanMerged);
    sharedArea("sv0001/001", "01 支店", GassanBranch);
    sharedArea("sv0001/002", "02 支店", GassanBranch);
    listRow(1, 3, shared, QStringLiteral("合算会社"), {{"NETDRIVE", 1}, {"VER_MAJOR", 17}, {"GASSAN", 1}, {"NENDO", 3}});
    run([&](TDataSentakuBox &box) {
        int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003"));
        ASSERT_GE(row, 0);
        focus(box, row);
        // Fetched while the damage check is still off, so the copy itself succeeds and the check
        // first matters for the put-back.
        ASSERT_EQ(box.KyoyuDataGet(1), 1);
        EXPECT_TRUE(QFileInfo(local("DATA/0003/002/tvacc2.fdb")).isFile());
        // Column 19 on the entry and on its branch rows.
        row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003"));
        // Branch rows are searched with the branch flag set; without it rowOfFolder skips them and
        // gives -1.
        const int b1 = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\001"), true);
        const int b2 = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\002"), true);
        ASSERT_GE(b1, 0);
        ASSERT_GE(b2, 0);
        for (int r : {row, b1, b2})
            EXPECT_EQ(cell(box, r, dscol::Kyoyu).toInt(), 1) << r;

        // Branch 002 fails its validation: the put-back stops with the three lines.
        SystemDef.DataHasonCheck = 1;
        // Takes the place of the real check: folders ending in 002 are reported as damaged with 0,
        // the entry and branch 001 as sound with 1.
        DataHasonCheckProc = [](const QString &, const QString &folder, int) {
            return QVariant(folder.endsWith(QStringLiteral("002")) ? 0 : 1);
        };
        focus(box, row);
        sink.clear();
        EXPECT_EQ(box.KyoyuDataPut(0), 0);
        // One message in all: the refusal, with no question or other notice beside it.
        ASSERT_EQ(sink.count(), 1);
        EXPECT_EQ(sink.last().text, PutBackBrokenLines().join(QLatin1Char('\r')));
        // Nothing has moved: the shared side is still marked as fetched and the lock is still 1.
        // The one change is that the damaged branch now shows its state in the list.
        EXPECT_EQ(info(shared).KyoyuStatus, vqksExec);
        EXPECT_EQ(def(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{"1"});
        EXPECT_EQ(cell(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\002"), true), dscol::DataStatus).toInt(), 1);
    });
}

// Takes the empty row through a whole life as a shared one: refusal on a row in use, cancelled
// choice, assignment with fetch, put-back and release.
TEST_F(DataSentakuShareBoxTest, FetchOntoARowTheChooserAndTheRelease)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ShareListAnswers answers;
    ScriptedChooser chooser;
    SetKyoyuAreaChooser(&chooser);
    const QString shared = sharedArea("sv0001", "共有会社");
    chooser.path = shared;
    chooser.name = QStringLiteral("共有会社");
    run([&](TDataSentakuBox &box) {
        // A row with data refuses.
        focus(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0001")));
        // Calls the handler directly, so the refusal is reached whether or not the button is
        // enabled for this row.
        box.btnKyoyuDataDownClick();
        EXPECT_EQ(sink.last().text, QStringLiteral("選択したフォルダには既にデータが登録されています。"));
        // The row is refused before the chooser is opened, not after a choice has been made.
        EXPECT_EQ(chooser.calls, 0);

        // Cancel in the chooser changes nothing.
        chooser.answer = false;
        focus(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0002")));
        box.btnKyoyuDataDownClick();
        EXPECT_EQ(chooser.calls, 1);
        EXPECT_TRUE(box.isVisible());
        // The scripted chooser has filled in path and name even for this cancel, so 0 here shows
        // that they were dropped.
        EXPECT_EQ(box.GetRowRec(box.FocusedRow()).NetDrive, 0);

        // The empty row takes the chosen area and downloads it.
        chooser.answer = true;
        // The remembered drive has blanks around it on purpose. The chooser must receive it
        // trimmed, as T, and the S it returns replaces the remembered value.
        SystemDef.ZenkaiDrive = QStringLiteral(" T ");
        box.btnKyoyuDataDownClick();
        EXPECT_EQ(chooser.givenDrive, QStringLiteral("T"));
        EXPECT_EQ(SystemDef.ZenkaiDrive, QStringLiteral("S"));
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        ASSERT_GE(row, 0);
        const TDataListRec rec = box.GetRowRec(row);
        // The assignment turns an ordinary row into a shared one: its path now names the shared
        // folder, while the data fetched lies in the row's own X:\DATA\0002.
        EXPECT_EQ(rec.NetDrive, 1);
        EXPECT_EQ(rec.DataPath, shared);
        EXPECT_EQ(rec.KyoyuLock, 1);
        EXPECT_EQ(rec.DataListName, QStringLiteral("共有会社"));
        EXPECT_TRUE(QFileInfo(local("DATA/0002/tvacc2.fdb")).isFile());
        EXPECT_EQ(info(shared).KyoyuStatus, vqksExec);

        // Put back, then F4 releases the assignment: only the own working
        // folder goes.
        focus(box, row);
        ASSERT_EQ(box.KyoyuDataPut(1), 1);
        // A put-back leaves the working copy in place; the release below is what removes the
        // folder.
        EXPECT_TRUE(QFileInfo(local("DATA/0002/tvacc2.fdb")).isFile());
        focus(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0002")));
        // The text of F4 depends on the row: it offers the release for a shared row that has been
        // put back.
        EXPECT_EQ(box.FKey(dskF4)->text(), QStringLiteral("F4:割当解除"));
        QTest::keyClick(box.cxGrid1(), Qt::Key_F4);
        ASSERT_FALSE(answers.asked.isEmpty());
        EXPECT_EQ(answers.asked.last().Title, QStringLiteral("共有データの割当解除"));
        EXPECT_TRUE(answers.asked.last().Lines.contains(QStringLiteral("　共有会社")));
        // The release deletes the working folder as a whole, while the neighbouring data set and
        // the shared one it was copied from keep their databases.
        EXPECT_FALSE(QFileInfo::exists(local("DATA/0002")));
        EXPECT_TRUE(QFileInfo(local("DATA/0001/tvacc2.fdb")).isFile());
        EXPECT_TRUE(QFileInfo(local("server/zovizavidiv2/sv0001/tvacc2.fdb")).isFile());
        EXPECT_EQ(info(shared).KyoyuStatus, vqksNone);
        EXPECT_EQ(box.GetRowRec(rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"))).NetDrive, 0);
    });
    // After the release the row is an empty one again in the stored list too, with its path back
    // from S: to the folder of its own record number.
    EXPECT_EQ(def(QStringLiteral("SELECT NETDRIVE, PASNAME FROM DATALIST WHERE GROUPID=1 AND REC=2")),
              QStringList{QStringLiteral("0|X:\\DATA\\0002")});
}

// One name is kept in three places: the information file, the DATALIST row and the record read
// from the data set. The first pass through the detail dialog has to reach them all, the second
// has to leave them alone.
TEST_F(DataSentakuShareBoxTest, DetailWritesTheNameEverywhereAndAStatusClearUnlocks)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString folder = QStringLiteral("X:\\DATA\\0001");
    run([&](TDataSentakuBox &box) {
        focus(box, rowOfFolder(box, folder));
        // Queued before the click, which blocks until the detail dialog has closed.
        onModal<TDataSyosaiInfoBox>([](TDataSyosaiInfoBox &d) {
            d.txtListName()->setText(QStringLiteral("新商事"));
            d.cboxDataUpdateLock()->setChecked(true);
            QTest::mouseClick(d.btnOK(), Qt::LeftButton);
        });
        QTest::mouseClick(box.btnDataInfo(), Qt::LeftButton);
        const TDataListRec rec = box.GetRowRec(rowOfFolder(box, folder));
        EXPECT_EQ(rec.DataListName, QStringLiteral("新商事"));
        EXPECT_EQ(rec.UpdateLock, 1);

        // A locked data set: the status clear unlocks it, but its stored
        // information is left as it was.
        TDataInfomation w;
        // The lock is written to the data set's information file directly, behind the dialog's
        // back, as the list row itself is not touched.
        w.WriteIniFileDataStatus(folder, vqdsLock);
        focus(box, rowOfFolder(box, folder));
        onModal<TDataSyosaiInfoBox>([](TDataSyosaiInfoBox &d) {
            // This name is typed to be lost: with the status clear ticked, the checks after the
            // run still expect the name from the first pass.
            d.txtListName()->setText(QStringLiteral("別の名前"));
            d.cboxStatusClear()->setChecked(true);
            QTest::mouseClick(d.btnOK(), Qt::LeftButton);
        });
        QTest::mouseClick(box.btnDataInfo(), Qt::LeftButton);
        EXPECT_EQ(box.GetRowRec(rowOfFolder(box, folder)).DataLock, 0);
    });
    const TDataInfomationRec ini = info(folder);
    EXPECT_EQ(ini.Status, vqdsNone);
    EXPECT_EQ(ini.DataListName, QStringLiteral("新商事"));
    EXPECT_EQ(ini.UpdateLock, 1);
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT, UPDATE_LOCK FROM DATALIST WHERE GROUPID=1 AND REC=1")),
              QStringList{QStringLiteral("新商事|1")});
    // A second way to the same information: GetDataInfoRec is used here in place of the file
    // reader behind info().
    TDataInfomation r;
    TDataInfomationRec own;
    ASSERT_EQ(r.GetDataInfoRec(folder, own), 1);
    EXPECT_EQ(own.DataListName, QStringLiteral("新商事"));
}

// Goes through the refusals first, then a failed and repeated send, switching off, and a settings
// form that fails.
TEST_F(DataSentakuShareBoxTest, CloudShareButton)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ShareFakeCloud cloud;
    SetDataSentakuCloud(&cloud);
    SeihinKbn = 0;
    MervaDataFlg = 0;
    // Version 11.0.0 lies just below the limit of 11.0.1, and row 1 is set to exactly 11.0.1
    // further down, so both sides of the limit are covered.
    listRow(1, 4, QStringLiteral("X:\\DATA\\0004"), QStringLiteral("旧版"), {{"VER_MAJOR", 11}, {"VER_TEXT", QStringLiteral("11.0.0")}});
    listRow(1, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("合算"), {{"VER_MAJOR", 17}, {"GASSAN", 1}});
    // Makes a level list that names another process but not the cloud share, which denies it to
    // the operator. The level number is the data type times 1000 plus level 9; a type of 3 would
    // give 3009.
    insert("JOBCONTROL2", {{"LEVELNO", int(AccInf.ZaimuDataType) * 1000 + 9}, {"PROC_ID", QStringLiteral("Other")}});
    // The first version that has the cloud share.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET VER_MAJOR=11, VER_MINOR1=0, VER_MINOR2=1 WHERE GROUPID=1 AND REC=1"));
    run([&](TDataSentakuBox &box) {
        struct Case {
            const char *folder;
            QString message;
        } refusals[] = {
            {"X:\\DATA\\0004", QStringLiteral("データバージョンが \"Ver11.0.1\" に達していないため、クラウドシェアはご利用できません。\r"
                                              "クラウドシェアを利用するには、データを選択しデータ更新をおこなってください。")},
            {"X:\\DATA\\0005", QStringLiteral("合算・分散データはクラウドシェアの設定はおこなえません。")},
            {"X:\\DATA\\0001", QStringLiteral("ログインしたオペレータの処理レベルでは起動が認められていません。\r"
                                              "一度、データを選択し、「拡張機能」＞「オペレータ登録」より「処理レベル設定」を開き、\r"
                                              "当該レベルの「通信設定」メニューの起動を許可してください。")},
        };
        // The level denies the share during all three cases, so the first two also show that
        // version and merging are reported ahead of the level. Row 1 passes both of those and so
        // gets the level's message.
        for (const Case &c : refusals) {
            SCOPED_TRACE(c.folder);
            focus(box, rowOfFolder(box, QString::fromLatin1(c.folder)));
            box.btnCloudShareClick();
            EXPECT_EQ(sink.last().text, c.message);
            // A refusal comes before any contact with the cloud, neither settings nor sending.
            EXPECT_TRUE(cloud.calls.isEmpty());
        }
        // With no entry left for the level, the same row is allowed.
        exec(m_def, QStringLiteral("DELETE FROM JOBCONTROL2"));

        // A send failure opens the settings again; then the share is on.
        cloud.lines = {5, 5};
        cloud.karas = {true, true};
        cloud.sendResults = {3, 0};
        sink.clear();
        focus(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0001")));
        box.btnCloudShareClick();
        EXPECT_EQ(cloud.calls, (QStringList{"set X:\\DATA\\0001", "send X:\\DATA\\0001", "set X:\\DATA\\0001",
                                            "send X:\\DATA\\0001"}));
        EXPECT_EQ(sink.last().text, QStringLiteral("クラウドシェア送信処理でエラーが発生しました。設定画面を開きます。"));
        EXPECT_EQ(box.GetRowRec(rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"))).CloudShare, vqcsUse);

        // Line 0 turns it off; a form that does not open changes nothing.
        cloud.calls.clear();
        cloud.lines = {0};
        box.btnCloudShareClick();
        EXPECT_EQ(box.GetRowRec(rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"))).CloudShare, vqcsUnUse);
        cloud.setResults = {1};
        cloud.lines = {5};
        box.btnCloudShareClick();
        EXPECT_EQ(box.GetRowRec(rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"))).CloudShare, vqcsUnUse);
    });
    EXPECT_EQ(def(QStringLiteral("SELECT CLOUD FROM DATALIST WHERE GROUPID=1 AND REC=1")), QStringList{"0"});
}

// Meets the conditions of the migration one by one, the program file and then the registry entry,
// and then lets the converter fail in two ways.
TEST_F(DataSentakuShareBoxTest, MigrationFailuresAreReportedAndCleanedUp)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    // Points the registry store at a file in the test folder, so the key written below does not go
    // into the registry of the machine.
    qputenv("TV_REGISTRY", local("registry.ini").toLocal8Bit());
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("root/bin_convert")));
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        focus(box, row);
        box.btnDataConvertClick();
        EXPECT_EQ(sink.last().text, QStringLiteral("「データ移行」に必要なファイルが見つかりません。"));
        // An empty file is enough: its presence is what is looked for, and the run itself goes to
        // the hook set below.
        QFile exe(local("root/bin_convert/RaReroRazo.exe"));
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.close();
        box.btnDataConvertClick();
        EXPECT_EQ(sink.last().text, QStringLiteral("このコンピューターには２４版がインストールされていませんので「データ移行」が開けません。"));
        {
            // The block closes the store before the next click reads the same entry.
            RegistryStore reg(RegistryStore::Root::LocalMachine);
            ASSERT_TRUE(reg.openKey(AppInfo.ComRegKey + QLatin1Char('\\') + AppInfo.RegKey + QStringLiteral("160"), true));
            ASSERT_TRUE(reg.writeString(QStringLiteral("Version"), QStringLiteral("16.0.0")));
        }

        // The converter fails: every code is reported, the new folder goes and
        // the input block ends.
        struct Case {
            // Two exit codes with different texts: 9 gives the bare failure line, 3 adds a second
            // line with its number.
            TConvertRunResult run;
            QString message;
        } cases[] = {
            {{true, false, 9, {}}, QStringLiteral("データ移行が失敗しました。")},
            {{true, false, 3, {}}, QStringLiteral("データ移行が失敗しました。\r終了コード: 3")},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.run.ExitCode);
            QStringList seen;
            bool blockedWhileRunning = false;
            // Stands in for starting the converter. It looks at the state in mid-run, which is
            // gone by the time the click returns: input blocked, the new folder made and its
            // status set to vqdsInit before the program starts.
            SetConverterRunForTests([&](const QString &program, const QStringList &args) {
                seen = args;
                blockedWhileRunning = box.InputBlocked();
                EXPECT_EQ(program, local("root/bin_convert/RaReroRazo.exe"));
                EXPECT_TRUE(QFileInfo(local("DATA/0002")).isDir());
                EXPECT_EQ(info(QStringLiteral("X:\\DATA\\0002")).Status, vqdsInit);
                return c.run;
            });
            // The second case starts from the same empty row, since the first one has removed its
            // folder again.
            focus(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0002")));
            box.btnDataConvertClick();
            EXPECT_TRUE(blockedWhileRunning);
            EXPECT_FALSE(box.InputBlocked());
            EXPECT_EQ(sink.last().text, c.message);
            EXPECT_FALSE(QFileInfo::exists(local("DATA/0002")));
            // Arguments 6 and 7, counted from 0, name the target folder, which has to be the one
            // of the focused row.
            EXPECT_EQ(seen.mid(6, 2), (QStringList{"-path", "X:\\DATA\\0002"}));
            // The clean-up is limited to the new folder; the data set beside it still has its
            // database.
            EXPECT_TRUE(QFileInfo(local("DATA/0001/tvacc2.fdb")).isFile());
        }
    });
    qunsetenv("TV_REGISTRY");
}

TEST_F(DataSentakuShareBoxTest, RebuildClearsTheDamagedMarkEvenAfterCancel)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString folder = QStringLiteral("X:\\DATA\\0001");
    TDataInfomation w;
    // The damage is recorded twice, in the information file here and in the list row on the next
    // line, as a damaged data set has it in both.
    w.WriteIniFileDataStatus(folder, vqdsHason);
    exec(m_def, QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE GROUPID=1 AND REC=1"));
    run([&](TDataSentakuBox &box) {
        int row = rowOfFolder(box, folder);
        EXPECT_EQ(cell(box, row, dscol::DataStatus).toInt(), 1);
        focus(box, row);
        bool rebuilt = false;
        onModal<TDataSyosaiInfoBox>([&](TDataSyosaiInfoBox &d) {
            // The answer has to be queued before F7, because the rebuild asks its question while
            // the key press is being handled.
            sink.queueAnswer(mrYes);
            QTest::keyClick(&d, Qt::Key_F7);
            // Read while the dialog still exists; the Cancel after it must not undo a rebuild that
            // is already done.
            rebuilt = d.SaikotikuZumi();
            QTest::mouseClick(d.btnCancel(), Qt::LeftButton);
            // Closes the dialog if Cancel has not, so that the click that opened it can return.
            if (d.isVisible())
                d.reject();
        });
        QTest::mouseClick(box.btnDataInfo(), Qt::LeftButton);
        EXPECT_TRUE(rebuilt);
        row = rowOfFolder(box, folder);
        EXPECT_EQ(cell(box, row, dscol::DataStatus).toInt(), 0);
    });
    EXPECT_EQ(def(QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE GROUPID=1 AND REC=1")), QStringList{"0"});
}

// Clicks the key column in the four situations a row can be in: free, locked by oneself, locked by
// another, and taken by another since the list was read. The logged-in operator is 12.
TEST_F(DataSentakuShareBoxTest, LockColumnOfAClientServerList)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ShareListAnswers answers;
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    // Answers yes for any server name, so the dialog does not depend on a server being found at
    // the address.
    TDataSentakuBox::setServerExistsForTests([](const QString &) { return true; });
    exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (1, 13, '担当者二')"));
    // Plain folders without a database, as the locks are kept in DATALIST and not in the data
    // sets.
    for (int rec : {3, 4, 5, 6}) {
        const QString sub = QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir(m_root).mkpath(sub));
    }
    listRow(1, 3, QStringLiteral("X:\\DATA\\0003"), QStringLiteral("空いている"), {{"NENDO", 3}});
    listRow(1, 4, QStringLiteral("X:\\DATA\\0004"), QStringLiteral("自分の鍵"), {{"NENDO", 3}, {"DATALOCK", 12}});
    listRow(1, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("他人の鍵"), {{"NENDO", 3}, {"DATALOCK", 13}});
    listRow(1, 6, QStringLiteral("X:\\DATA\\0006"), QStringLiteral("競争"), {{"NENDO", 3}});
    // Reads the lock from the system database and not from the list on screen. A missing row would
    // also read as 0, the same as a free one.
    auto lockOf = [this](int rec) {
        return def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=%1").arg(rec)).value(0).toInt();
    };
    run([&](TDataSentakuBox &box) {
        ASSERT_FALSE(box.cxGrid1()->isColumnHidden(dscol::Key));
        auto clickKey = [&](const char *folder) {
            const int row = rowOfFolder(box, QString::fromLatin1(folder));
            EXPECT_GE(row, 0) << folder;
            const QModelIndex i = box.model()->index(row, dscol::Key);
            // The row is scrolled into view first, since the click needs a position that lies
            // within the viewport.
            box.cxGrid1()->scrollTo(i);
            QTest::mouseClick(box.cxGrid1()->viewport(), Qt::LeftButton, {}, box.cxGrid1()->visualRect(i).center());
            return row;
        };
        // A free row is locked for the operator.
        int row = clickKey("X:\\DATA\\0003");
        EXPECT_EQ(lockOf(3), 12);
        EXPECT_EQ(cell(box, row, dscol::Key).toInt(), 1);
        EXPECT_EQ(cell(box, row, dscol::DataLockUser).toInt(), 12);
        // The own lock is released.
        row = clickKey("X:\\DATA\\0004");
        EXPECT_EQ(lockOf(4), 0);
        EXPECT_EQ(cell(box, row, dscol::Key).toInt(), 0);
        // Another operator's lock is refused with his name.
        EXPECT_TRUE(answers.asked.isEmpty());
        clickKey("X:\\DATA\\0005");
        EXPECT_EQ(lockOf(5), 13);
        // One notice so far, so taking the free lock and releasing the own one went through
        // without any.
        ASSERT_EQ(answers.asked.size(), 1);
        EXPECT_EQ(answers.asked[0].Caption, QStringLiteral("このデータは違うオペレータによりロックされているため解除は行えません。"));
        EXPECT_TRUE(answers.asked[0].Lines.contains(QStringLiteral("　担当者二")));
        EXPECT_TRUE(answers.asked[0].Lines.contains(QStringLiteral("　13")));
        // Another operator takes the free row while the list still shows it
        // free: this click loses, and the row shows the winner.
        exec(m_def, QStringLiteral("UPDATE DATALIST SET DATALOCK=13 WHERE GROUPID=1 AND REC=6"));
        // The list still holds 0 for this row while the database already says 13. The lock may
        // therefore be granted only on the stored value; trusting the list would overwrite the
        // other operator's lock.
        row = clickKey("X:\\DATA\\0006");
        EXPECT_EQ(lockOf(6), 13);
        ASSERT_EQ(answers.asked.size(), 2);
        EXPECT_TRUE(answers.asked[1].Lines.contains(QStringLiteral("　担当者二")));
        EXPECT_EQ(cell(box, row, dscol::DataLockUser).toInt(), 13);
        shot(&box, "DataSentaku_locks");
    });
    // TearDown does not reset the server check or the server name, so it is done here; a failed
    // assertion inside run does not skip these lines.
    TDataSentakuBox::setServerExistsForTests({});
    SystemDef.SERVERNAME.clear();
}

TEST_F(DataSentakuShareBoxTest, TakeOutRefusalsChangeNothing)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    SeihinKbn = 0;
    MervaDataFlg = 0;
    TDataSentakuBox::setServerExistsForTests([](const QString &) { return true; });
    // Row 1 becomes a cloud share before the dialog opens, so the list already carries the mark
    // when it is read.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET CLOUD=1 WHERE GROUPID=1 AND REC=1"));
    listRow(1, 3, QStringLiteral("X:\\DATA\\0003"), QStringLiteral("持ち出し"), {{"NENDO", 3}, {"VER_MAJOR", 17}});
    int launched = 0;
    // The launcher is exchanged inside the run, once the dialog is up, so the count holds launches
    // made by the dialog and not the one that opened it.
    const TSyoriKidouProc oldLaunch = SyoriKidouProc;
    run([&](TDataSentakuBox &box) {
        SyoriKidouProc = [&](const QString &, int, const QString &) { ++launched; return 1; };
        focus(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0001")));
        EXPECT_FALSE(box.TakeOutBringBack());
        EXPECT_EQ(sink.last().text, QStringLiteral("クラウドシェアデータのため持ち出し処理は行えません。"));

        // Cancel in the choice: no backup, no local list, no lock.
        focus(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0003")));
        EXPECT_EQ(box.FKey(dskF3)->text(), QStringLiteral("F3:持ち出し"));
        // Also pins the choice offered at first: taking out is already selected when the box
        // appears.
        onModal<TDataMochidashiBox>([](TDataMochidashiBox &d) {
            EXPECT_TRUE(d.btnMochidashi()->isChecked());
            QTest::mouseClick(d.btnCancel(), Qt::LeftButton);
        });
        QTest::keyClick(box.cxGrid1(), Qt::Key_F3);
        EXPECT_EQ(launched, 0);
    });
    SyoriKidouProc = oldLaunch;
    // Checked in the stored list: a lock set ahead of the choice and left behind would show here
    // as the operator's number.
    EXPECT_EQ(def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{"0"});
    TDataSentakuBox::setServerExistsForTests({});
    SystemDef.SERVERNAME.clear();
}

TEST_F(DataSentakuShareBoxTest, F8PrintsTheListAsShown)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    // Sends the print to a file in the temporary folder, so the test needs no printer and can look
    // at the result.
    SetDataListPrintFileForTests(pdf);
    run([&](TDataSentakuBox &box) {
        focus(box, 0);
        // Queued before F8, because the key press does not return until the print dialog is
        // closed.
        onModal<TDataSentakuPrintDlg>([](TDataSentakuPrintDlg &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("データリストの印刷"));
            EXPECT_EQ(d.lblMain->text(), QStringLiteral("データリストを印刷します。"));
            QTest::mouseClick(d.btnPreview, Qt::LeftButton);
        });
        QTest::keyClick(box.cxGrid1(), Qt::Key_F8);
        EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    });
    // The redirection is global and the temporary folder goes with this test, so later tests must
    // not find the path still set.
    SetDataListPrintFileForTests(QString());
}
