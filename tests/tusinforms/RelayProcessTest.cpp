// The relay processes of the communication form as the launcher starts
// them, over the fake member server with the data set open: the checks of
// every kind, the send and receive of kinds 1 and 2 through the dialog's
// F12, the comparison before a relay send and the reconnection of the data
// set when the form closes. PNG renders go to $TV_SHOT_DIR.
#include "communication/TusinTestSupport.h"
#include "TusinFormsTestValues.h"
#include "controls/GuiTestApp.h"
#include "database/AccessGates.h"
#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "communication/TransferDataSetFixture.h"
#include "foundation/FormClassRegistry.h"
#include "foundation/ProcessLauncher.h"
#include "foundation/ShellHooks.h"
#include "tusinforms/DataTusin.h"
#include "tusinforms/HikakuMess2.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

const QString Id2 = QStringLiteral("CB77");
const QString Folder = QStringLiteral("X:\\DATA\\0012");
const QString NoId = q("　\r\n通信IDが設定されてません。通信設定で設定して下さい。\r\n ");
const QString NoPassword = q("　\r\nパスワードが設定されてません。通信設定で設定して下さい。\r\n ");
const QString NoConnect = q("　\r\nサーバーに接続出来ません。\r\n ");
const QString SendAsk = q("  \r\n中継サーバーにデータを送信します。\r\n ");
const QString Reconnect = q("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n ");

// Control requests by code and the FTP commands that store or fetch a file.
QStringList relayTrace(const QStringList &ATrace)
{
    QStringList out;
    for (const QString &t : ATrace) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Scode=(\\d+)")).match(t);
        if (t.startsWith(QLatin1String("REQ ")) && m.hasMatch())
            out << m.captured(1);
        else if (t.startsWith(QLatin1String("FTP STOR")) || t.startsWith(QLatin1String("FTP RETR")))
            out << t.mid(4, 4);
    }
    return out;
}

class RelayProcessTest : public TransferDataSetTest {
protected:
    static void SetUpTestSuite()
    {
        ensureGuiApp();
        DataListTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        SetUpTransferDataSet(Entry);
        if (HasFatalFailure())
            return;
        SystemDef.IBPATHDAT = Folder;
        exec(m_dat, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '送った')"));
        exec(m_dat, QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10012, '00')"));
        exec(m_dat, QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10012, '00')"));
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='ID9', PASWORD='pw12', CLOUD_LINE=0 WHERE REC=1"));
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), Folder));
        ASSERT_TRUE(fnGetAccInfo(*DM));
        AccInf.ENTTEXT = Entry;
        AccInf.NENDO = 2024;
        AccInf.DataVerMajor = 15;
        AccInf.DataVerMinor = 1;
        SetDataTusinCoreSetup([this](TDataTusinCore &c) {
            c.Settings = FakeSettings(m_server);
            c.Settings.StepPauseMs = 0;
            c.Sserial = Serial;
            c.MyNumberStore = &m_store;
            c.SetIdentity(QStringLiteral("0025山田"), QStringLiteral("PC-01"));
        });
        m_server.clearTrace();
        m_sink.clear();
    }
    void TearDown() override
    {
        SetDataTusinCoreSetup({});
        SetDataTusinMenuNotices({});
        MenuHostProc = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (DM->IBDatabaseDAT.isConnected())
            DM->fnAccDatDisConnected();
        m_server.stop();
        DataListTest::TearDown();
    }
    QString marker() const
    {
        return rows(m_dat, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='t'")).join(QLatin1Char(','));
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &e : m_sink.entries())
            out << e.text;
        return out;
    }
    // Runs the relay dialog of AKind modally with AAct on the shown form.
    int relayDialog(int AKind, const std::function<void(TfmDataTusin &)> &AAct)
    {
        auto *f = new TfmDataTusin;
        QPointer<TfmDataTusin> guard(f);
        f->SetOptions({QStringLiteral("SyoriType=%1").arg(AKind), QStringLiteral("FormStyle=2")});
        bool acted = false;
        // The list is read while the dialog shows (the request lets the
        // event loop run): the act waits until the dialog is up and idle.
        std::function<void()> act = [&, f] {
            if (QApplication::activeModalWidget() != f || QApplication::overrideCursor()) {
                QTimer::singleShot(10, f, act);
                return;
            }
            acted = true;
            AAct(*f);
            if (f->isVisible()) {
                ADD_FAILURE() << "still open";
                f->reject();
            }
        };
        QTimer::singleShot(0, f, act);
        const int r = f->ShowDisplay(istShowModal);
        EXPECT_TRUE(acted);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()); // the dialog freed itself
        return r;
    }

};

// Every check of the relay entry ends the process before anything goes to
// the server. Kinds 3 to 10 have no information request of their own: with
// the second ID and password set they end with 0 at the cannot-connect
// message, and the server sees nothing.
TEST_F(RelayProcessTest, RelayProcessesTable)
{
    struct Case {
        std::string name;
        int kind;
        std::function<void()> setup;
        QList<int> answers;
        int result;
        QStringList messages;
    };
    const auto second = [] {
        AccInf.WEB_HOLDER2[1] = Id2;
        AccInf.PASWORD2[1] = QStringLiteral("cb12");
    };
    const QString menuBusy = q("　\r\n現在メニュー以外の画面を表示中なので、データ通信処理は行えません。\r\n ");
    QList<Case> cases{
        {"kind 2 on a cloud data set", 2, [] { AccInf.CLOUD_LINE = 3; }, {}, -1,
         {q("クラウドシェアデータでデータ受信は実行できません。")}},
        {"kind 1 without ID", 1, [] { AccInf.WEB_HOLDER.clear(); }, {}, -1, {NoId}},
        {"kind 2 without password", 2, [] { AccInf.PASWORD = QStringLiteral(" "); }, {}, -1, {NoPassword}},
        {"kind 4 without second password", 4, [] { AccInf.WEB_HOLDER2[1] = Id2; }, {}, -1, {NoPassword}},
        {"kind 3 send declined", 3, second, {mrNo}, -1, {SendAsk}},
        {"kind 3 on a merged data set", 3, [&] { second(); AccInf.GassanDataKbn = 1; }, {}, -1,
         {q("現在選択中のデータは合算データのため、現金出納帳の送信処理は行えません。\r\n ")}},
        {"kind 4 on a merged data set", 4, [&] { second(); AccInf.GassanDataKbn = 2; }, {}, -1,
         {q("現在選択中のデータは合算データのため、現金出納帳の受信処理は行えません。\r\n ")}},
        {"kind 3 with the menu busy", 3, [&] { second(); MenuHostProc = [](int, const QString &) { return 1; }; },
         {}, -1, {menuBusy}},
        // Kind 7 does not ask the menu host.
        {"kind 7 with the menu busy", 7, [&] { second(); MenuHostProc = [](int, const QString &) { return 1; }; },
         {}, 0, {SendAsk, NoConnect}},
    };
    for (int kind = 3; kind <= 10; ++kind) {
        cases.append({"kind " + std::to_string(kind) + " without second ID", kind, [] {}, {}, kind == 6 ? 0 : -1,
                      {NoId}});
        const bool sends = kind == 3 || kind == 5 || kind == 7 || kind == 9;
        cases.append({"kind " + std::to_string(kind) + " with second ID", kind, second, {}, 0,
                      sends ? QStringList{SendAsk, NoConnect} : QStringList{NoConnect}});
    }
    const TACCINF saved = AccInf;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccInf = saved;
        MenuHostProc = &NoMenuHost;
        m_sink.clear();
        m_server.clearTrace();
        c.setup();
        for (int a : c.answers)
            m_sink.queueAnswer(a);
        TfmDataTusin f;
        f.ManualFree = true;
        f.SetOptions({QStringLiteral("SyoriType=%1").arg(c.kind), QStringLiteral("FormStyle=2")});
        EXPECT_EQ(f.ShowDisplay(istShowModal), c.result);
        EXPECT_EQ(texts(), c.messages);
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(m_server.trace(), QStringList());
    }
    AccInf = saved;

    // A running update of the cash book ends a send silently.
    AccInf.WEB_HOLDER2[1] = Id2;
    AccInf.PASWORD2[1] = QStringLiteral("cb12");
    m_sink.clear();
    {
        QWidget update;
        update.setWindowTitle(q("現金出納帳バージョンアップ"));
        TfmDataTusin f;
        f.ManualFree = true;
        f.SetOptions({QStringLiteral("SyoriType=5")});
        EXPECT_EQ(f.ShowDisplay(istShowModal), -1);
        EXPECT_EQ(texts(), QStringList());
    }

    // Approved journal entries stop the cash-book kinds 3, 4, 5 and 8.
    exec(m_dat, QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU) VALUES (99, 99, 0, 1)"));
    exec(m_dat, QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC, SHONIN_OPCODE) VALUES (99, 99, 10)"));
    for (const int kind : {3, 4, 5, 8, 9}) {
        SCOPED_TRACE(kind);
        m_sink.clear();
        TfmDataTusin f;
        f.ManualFree = true;
        f.SetOptions({QStringLiteral("SyoriType=%1").arg(kind)});
        const int r = f.ShowDisplay(istShowModal);
        ASSERT_GE(m_sink.count(), 1);
        if (kind == 9) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(m_sink.entries().first().text, SendAsk);
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(texts(), QStringList{q("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。")});
        }
    }
    EXPECT_EQ(m_server.trace(), QStringList());
}

// The launcher starts the form by process name with its option line; a form
// that never shows frees itself.
TEST_F(RelayProcessTest, LauncherStartsTheRelayProcess)
{
    RegisterDataTusin();
    EXPECT_EQ(SyoriKidou(DataTusinProcessName, 1, QStringLiteral("SyoriType=4")), -1);
    EXPECT_EQ(texts(), QStringList{NoId});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfmDataTusin *>(w), nullptr);
}

// F12 of the send dialog puts the data set into the focused area; F12 of
// the receive dialog puts it back over the data set, which the form
// connects again when it closes.
TEST_F(RelayProcessTest, SendAndReceiveThroughTheDialogs)
{
    const int sent = relayDialog(1, [&](TfmDataTusin &f) {
        EXPECT_EQ(f.windowTitle(), q("データ送信"));
        f.SetFocusedRow(1);
        // Declined: nothing sent, the dialog stays.
        m_sink.queueAnswer(mrNo);
        QTest::keyClick(&f, Qt::Key_F12);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(relayTrace(m_server.trace()), QStringList{"1721"}); // the list's information request
        QTest::keyClick(&f, Qt::Key_F12);
    });
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(relayTrace(m_server.trace()), (QStringList{"1721", "1721", "STOR", "1821"}))
        << m_server.trace().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_server.area(Serial, Id, 2).DataName, Entry);
    EXPECT_EQ(texts().last(), q("　\r\nデータ送信処理が終了しました。\r\n "));
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());

    exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
    m_server.clearTrace();
    m_sink.clear();
    QStringList notices;
    SetDataTusinMenuNotices({[&](const QString &AName, const QString &AKikan) { notices << AName << AKikan; },
                             [&](const QString &ASisetu) { notices << QStringLiteral("facility ") + ASisetu; },
                             [&] { notices << QStringLiteral("refresh"); }});
    const int received = relayDialog(2, [&](TfmDataTusin &f) {
        EXPECT_EQ(f.windowTitle(), q("データ受信"));
        EXPECT_EQ(f.Model->index(1, 2).data().toString(), Entry);
        f.SetFocusedRow(1);
        saveShot(&f, "fmDataTusin_relay_receive");
        QTest::keyClick(&f, Qt::Key_F12);
    });
    EXPECT_EQ(received, 1); // restored
    EXPECT_EQ(relayTrace(m_server.trace()), (QStringList{"1721", "1721", "RETR", "1831"}))
        << m_server.trace().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(marker(), QStringLiteral("送った"));
    EXPECT_EQ(texts().last(), q("　\r\nデータ受信処理が終了しました。\r\n "));
    // The receive replaced the data set; closing connected it again.
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(SystemDef.IBPATHDAT, Folder);
    EXPECT_EQ(notices.size(), 5) << notices.join(QLatin1Char('|')).toStdString();
    if (notices.size() == 5) {
        EXPECT_EQ(notices[0], AccInf.SHOUGOU);
        EXPECT_EQ(notices[1], AccInf.KISHU.toDate().toString(QStringLiteral("yyyy/MM/dd")) + q(" ～ ") +
                                  AccInf.KIMATU.toDate().toString(QStringLiteral("yyyy/MM/dd")));
        EXPECT_EQ(notices[2], QStringLiteral("facility ") + GetOpeDefSisetu(*DM));
        EXPECT_EQ(notices.mid(3), (QStringList{"refresh", "refresh"}));
    }
}

// An error the receive raises reaches the user as one Japanese box: what
// failed, and the error's own text on the line below; the data set stays.
TEST_F(RelayProcessTest, AnErrorDuringAReceiveIsNamed)
{
    relayDialog(1, [&](TfmDataTusin &f) {
        f.SetFocusedRow(1);
        QTest::keyClick(&f, Qt::Key_F12);
    });
    ASSERT_EQ(texts().last(), q("　\r\nデータ送信処理が終了しました。\r\n "));
    exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
    m_sink.clear();
    relayDialog(2, [&](TfmDataTusin &f) {
        f.SetFocusedRow(1);
        f.Core().RestoreFault = []() -> bool { throw std::runtime_error("disk gone"); };
        QTest::keyClick(&f, Qt::Key_F12);
    });
    ASSERT_FALSE(texts().isEmpty());
    EXPECT_EQ(texts().last(), q("受信処理中にエラーになりました。\rdisk gone"));
    EXPECT_EQ(marker(), QStringLiteral("受信前"));
}

// While the send of F12 runs (the core lets the event loop run between its
// steps) the close box, Escape and a second F12 are not taken: the send
// runs once to its end and then closes the dialog.
TEST_F(RelayProcessTest, KeysWaitForARunningSend)
{
    int tries = 0;
    const int sent = relayDialog(1, [&](TfmDataTusin &f) {
        f.SetFocusedRow(1);
        f.Core().Settings.StepPauseMs = 100;
        QTimer::singleShot(150, &f, [&] {
            ++tries;
            EXPECT_TRUE(f.isVisible());
            f.close();
            QTest::keyClick(&f, Qt::Key_Escape);
            QTest::keyClick(&f, Qt::Key_F12);
            EXPECT_TRUE(f.isVisible());
        });
        QTest::keyClick(&f, Qt::Key_F12);
    });
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(relayTrace(m_server.trace()).filter(QStringLiteral("1821")).size(), 1)
        << m_server.trace().join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(m_sink.count(), 2);
    EXPECT_EQ(m_sink.entries().first().type, MsgType::Confirmation);
    EXPECT_EQ(m_sink.count(), 2) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(texts().last(), q("　\r\nデータ送信処理が終了しました。\r\n "));
}

// The same while the dialog reads its list from the server: F12, Escape and
// the close box are not taken; afterwards Escape closes it.
TEST_F(RelayProcessTest, KeysWaitForTheListToBeRead)
{
    SetDataTusinCoreSetup([this](TDataTusinCore &c) {
        c.Settings = FakeSettings(m_server);
        c.Settings.StepPauseMs = 100;
        c.Sserial = Serial;
    });
    auto *f = new TfmDataTusin;
    QPointer<TfmDataTusin> guard(f);
    f->SetOptions({QStringLiteral("SyoriType=1")});
    bool early = false;
    std::function<void()> leave = [&] {
        if (QApplication::overrideCursor()) {
            QTimer::singleShot(10, f, leave);
            return;
        }
        QTest::keyClick(f, Qt::Key_Escape);
    };
    QTimer::singleShot(0, f, [&] {
        // The list is still being read.
        early = QApplication::overrideCursor() != nullptr;
        QTest::keyClick(f, Qt::Key_F12);
        QTest::keyClick(f, Qt::Key_Escape);
        f->close();
        EXPECT_TRUE(f->isVisible());
        QTimer::singleShot(10, f, leave);
    });
    EXPECT_EQ(f->ShowDisplay(istShowModal), 0);
    EXPECT_TRUE(early);
    EXPECT_EQ(relayTrace(m_server.trace()), QStringList{"1721"});
    EXPECT_EQ(texts(), QStringList());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

// Closing connects the data set again when it is not connected; a failed
// connection forgets the data folder, a failed facility check disconnects
// the data set again at the close.
TEST_F(RelayProcessTest, ReconnectionWhenTheFormCloses)
{
    QStringList notices;
    SetDataTusinMenuNotices({[&](const QString &AName, const QString &) { notices << AName; }, {},
                             [&] { notices << QStringLiteral("refresh"); }});
    const struct {
        const char *name;
        QString folder;
        bool facility;
        bool connected;
        const char *message;
        QString folderAfter;
    } cases[] = {
        {"reconnected", Folder, true, true, nullptr, Folder},
        {"folder gone", QStringLiteral("X:\\DATA\\0099"), true, false, "　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n ",
         QString()},
        {"no default facility", Folder, false, false, nullptr, Folder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.facility)
            exec(m_dat, QStringLiteral("DELETE FROM OPDEFSISETU"));
        notices.clear();
        m_sink.clear();
        TfmDataTusin f;
        f.ManualFree = true;
        f.SetOptions({QStringLiteral("SyoriType=2")});
        DM->fnAccDatDisConnected();
        SystemDef.IBPATHDAT = c.folder;
        f.show();
        f.reject();
        EXPECT_EQ(DM->IBDatabaseDAT.isConnected(), c.connected);
        EXPECT_EQ(SystemDef.IBPATHDAT, c.folderAfter);
        EXPECT_EQ(texts(), c.message ? QStringList{q(c.message)} : QStringList());
        EXPECT_EQ(notices, c.connected ? (QStringList{AccInf.SHOUGOU, "refresh", "refresh"}) : QStringList());
        SystemDef.IBPATHDAT = Folder;
        if (!DM->IBDatabaseDAT.isConnected()) {
            ASSERT_TRUE(DM->fnAccDatConnected(QString(), Folder));
        }
    }
}

// The comparison before a relay send: nothing differs 2; only the password
// asks a question; otherwise the comparison window lists the differences and
// only its "はい" agrees.
TEST_F(RelayProcessTest, ComparisonBeforeASend)
{
    AccInf.PASWORD2[1] = QStringLiteral("cb12");
    AccInf.SHOUGOU = q("株式会社デモ商事");
    AccInf.KISHU = TDateTime::fromDate(QDate(2024, 4, 1));
    AccInf.KIMATU = TDateTime::fromDate(QDate(2025, 3, 31));
    enum Act { None, Yes, No, CloseBox };
    const struct {
        const char *name;
        const char *password;
        const char *shogou;
        const char *start;
        int answer; // of the question, 0 none
        Act act;    // in the comparison window
        int result;
        const char *periodLine; // the area's period line when shown
    } cases[] = {
        {"same", "cb12", "株式会社デモ商事", "2024/04/01", 0, None, 2, nullptr},
        {"password, yes", "zz", "株式会社デモ商事", "2024/04/01", mrYes, None, 1, nullptr},
        {"password, no", "zz", "株式会社デモ商事", "2024/04/01", mrNo, None, -1, nullptr},
        {"name, はい", "cb12", "別会社", "2024/04/01", 0, Yes, 1, nullptr},
        {"name, いいえ", "cb12", "別会社", "2024/04/01", 0, No, -1, nullptr},
        {"period and password, close box", "zz", "株式会社デモ商事", "2023/04/01", 0, CloseBox, -1,
         "中継サーバーの会計期間：　2023/04/01 ～ 2024/03/31"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        TfmDataTusin f;
        f.ManualFree = true;
        f.SetOptions({QStringLiteral("SyoriType=3")});
        TDataTusinCore &core = f.Core();
        core.Pas_Word[1] = QString::fromLatin1(c.password);
        core.Data_Name[1] = q(c.shogou);
        core.Sta_Kikan[1] = QString::fromLatin1(c.start) + QStringLiteral(" 00:00:00");
        core.End_Kikan[1] = QString::number(QString::fromLatin1(c.start).left(4).toInt() + 1) + QStringLiteral("/03/31 00:00:00");
        if (c.answer)
            m_sink.queueAnswer(c.answer);
        bool windowSeen = false;
        if (c.act != None) {
            QTimer::singleShot(0, &f, [&] {
                auto *w = qobject_cast<TfmHikakuMess2 *>(QApplication::activeModalWidget());
                ASSERT_NE(w, nullptr);
                windowSeen = true;
                const bool name = QString::fromUtf8(c.shogou) != AccInf.SHOUGOU;
                EXPECT_EQ(w->Label3->isVisible(), QString::fromLatin1(c.password) != AccInf.PASWORD2[1]);
                EXPECT_EQ(w->Label4->isVisible(), name);
                EXPECT_EQ(w->Label6->isVisible(), name);
                if (name) {
                    EXPECT_EQ(w->Label6->text(), q("中継サーバーの商号：　") + q(c.shogou));
                }
                EXPECT_EQ(w->Label7->isVisible(), c.periodLine != nullptr);
                if (c.periodLine) {
                    EXPECT_EQ(w->Label8->text(), q("現在利用中の会計期間　：　2024/04/01 ～ 2025/03/31"));
                    EXPECT_EQ(w->Label9->text(), q(c.periodLine));
                    saveShot(w, "fmHikakuMess2_period");
                }
                if (c.act == Yes)
                    QTest::mouseClick(w->Button1, Qt::LeftButton);
                else if (c.act == No)
                    QTest::mouseClick(w->Button2, Qt::LeftButton);
                else
                    w->close();
            });
        }
        EXPECT_EQ(f.fnSousinHikaku(1), c.result);
        EXPECT_EQ(windowSeen, c.act != None);
        if (c.answer) {
            ASSERT_EQ(m_sink.count(), 1);
            EXPECT_EQ(m_sink.last().text,
                      q("中継サーバーに下記相違点のあるデータが存在します。このまま送信して上書きしてもいいですか？\r\n\r\nパスワードが違います。"));
        } else {
            EXPECT_EQ(m_sink.count(), 0);
        }
    }
}

} // namespace
