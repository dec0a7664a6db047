// The communication settings dialog on a copy of the test data set, driven
// through its real widgets off screen: the ID's stored and shown forms, the
// cloud-share settings through Cloud_Set, the launched relay and cash-book
// kinds and the approved-journal check. PNG renders go to $TV_SHOT_DIR.
#include "controls/GuiTestApp.h"
#include "TusinFormsTestValues.h"
#include "database/CompanyInfo.h"
#include "database/DataModuleFixture.h"
#include "FbServer.h"
#include "foundation/FormClassRegistry.h"
#include "foundation/ProcessLauncher.h"
#include "tusinforms/TusinSettei.h"
#include "tusinforms/TusinSetteiStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

const QString IdIncomplete = q("通信ＩＤを設定する場合はスペース無しの英数12桁で入力して下さい。(-を含めると14桁)");

TEST(TusinSetteiRules, IdForms)
{
    const struct {
        const char *stored;
        const char *shown;
    } display[] = {
        {"abcd12345678", "abcd-1234-5678"},
        {"abcd 1234 5678", "abcd-1234-5678"}, // blanks do not count
        {"abcd1234567", ""},
        {"abcd123456789", ""},
        {"", ""},
    };
    for (const auto &c : display)
        EXPECT_EQ(TusinIdForDisplay(q(c.stored)), q(c.shown)) << c.stored;

    EXPECT_EQ(TusinIdForStore(q("abcd-1234-5678"), 5), q("abcd12345678"));
    EXPECT_EQ(TusinIdForStore(q("ab-"), 1), q("ab"));
    EXPECT_EQ(TusinIdForStore(q(" ab-"), 2), q("ab")); // the cash-book kind also trims
    EXPECT_EQ(TusinIdForStore(q("--"), 5), QString());

    EXPECT_TRUE(TusinIdComplete(q("abcd-1234-5678")));
    EXPECT_FALSE(TusinIdComplete(q("abcd-12--")));
    EXPECT_FALSE(TusinIdComplete(q("abcd-12 4-5678")));
    EXPECT_FALSE(TusinIdComplete(q("--")));
}

class TusinSetteiTest : public DataModuleTest {
protected:
    static void SetUpTestSuite()
    {
        ensureGuiApp();
        DataModuleTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        m_dat = local("dat/tvacc2.fdb");
        SystemDef.DataSeigenNasi = 1;
        setAccdef(QStringLiteral("abcd12345678"), QStringLiteral("pw12"), 0);
        ASSERT_TRUE(DM->fnAccDefConnected());
        m_chooserCalls = 0;
        SetTusinSetteiAreaChooser([this](int AKind, const QString &APath) {
            ++m_chooserCalls;
            EXPECT_EQ(AKind, 5);
            EXPECT_EQ(APath, QStringLiteral("X:\\dat"));
            return m_choice;
        });
    }
    void TearDown() override
    {
        SetTusinSetteiAreaChooser({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataModuleTest::TearDown();
    }
    void setAccdef(const QString &AId, const QString &APass, int ALine)
    {
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='%1', PASWORD='%2', CLOUD_LINE=%3 WHERE REC=1")
                        .arg(AId, APass)
                        .arg(ALine));
    }
    QString accdef() const
    {
        return rows(m_dat, QStringLiteral("SELECT WEB_HOLDER || '|' || PASWORD || '|' || CLOUD_LINE FROM ACCDEF1 WHERE REC=1"))
            .value(0);
    }
    // Runs Cloud_Set with AAct on the shown dialog; the act must close it.
    int cloudSet(TfrmTusinSettei &ADialog, const std::function<void(TfrmTusinSettei &)> &AAct)
    {
        bool acted = false;
        QTimer::singleShot(0, &ADialog, [&] {
            acted = true;
            EXPECT_EQ(QApplication::activeModalWidget(), &ADialog);
            AAct(ADialog);
            if (ADialog.isVisible()) {
                ADD_FAILURE() << "still open";
                QTest::mouseClick(ADialog.ESC, Qt::LeftButton);
            }
        });
        const int r = ADialog.Cloud_Set(QStringLiteral("X:\\dat"));
        EXPECT_TRUE(acted);
        return r;
    }

    QString m_dat;
    TCloudAreaChoice m_choice{true, 4, q("株式会社デモ商事")};
    int m_chooserCalls = 0;
};

// A chosen area is stored with the ID and password, and the data set is
// given back afterwards.
TEST_F(TusinSetteiTest, AreaChosenThroughTheFormIsStored)
{
    TfrmTusinSettei d(*DM);
    const int r = cloudSet(d, [this](TfrmTusinSettei &w) {
        EXPECT_EQ(w.txtConID->text(), q("abcd-1234-5678"));
        EXPECT_EQ(w.txtConPasswd->text(), q("pw12"));
        EXPECT_EQ(w.windowTitle(), q("クラウドシェア設定"));
        EXPECT_TRUE(w.RadioButton2->isChecked());
        EXPECT_EQ(w.Label5->text(), q("領域選択：　　 No. --"));
        const QByteArray dir = qgetenv("TV_SHOT_DIR");
        if (!dir.isEmpty())
            w.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/frmTusinSettei.png"));
        w.RadioButton1->setChecked(true);
        w.txtConPasswd->setText(q("zz34"));
        QTest::mouseClick(w.btnKyouyu, Qt::LeftButton);
    });
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(m_chooserCalls, 1);
    EXPECT_EQ(d.CLOUD_LINE(), 4);
    EXPECT_FALSE(d.Kara());
    EXPECT_EQ(accdef(), q("abcd12345678|zz34|4"));
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

// The selection dialog's entry: the area and its emptiness after a save,
// nothing changed after a cancel.
TEST_F(TusinSetteiTest, RunCloudSetAnswersTheArea)
{
    m_choice = TCloudAreaChoice{true, 7, QString()};
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        int line = -5;
        bool kara = false;
        QTimer::singleShot(0, [cancel] {
            auto *w = qobject_cast<TfrmTusinSettei *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            if (cancel) {
                QTest::keyClick(w, Qt::Key_Escape);
                return;
            }
            w->RadioButton1->setChecked(true);
            QTest::mouseClick(w->btnKyouyu, Qt::LeftButton);
        });
        const int r = RunCloudSet(nullptr, QStringLiteral("X:\\dat"), line, kara);
        EXPECT_EQ(r, cancel ? 9 : 0);
        EXPECT_EQ(line, cancel ? -5 : 7);
        EXPECT_EQ(kara, !cancel); // the chosen area holds no data
    }
    EXPECT_EQ(accdef(), q("abcd12345678|pw12|7"));
}

// The area button refuses before anything is stored or asked.
TEST_F(TusinSetteiTest, AreaChoiceRefusals)
{
    const struct {
        const char *name;
        bool use;
        const char *id;
        const char *pass;
        const char *message;
    } cases[] = {
        {"not used", false, "abcd12345678", "pw12", "「クラウドシェアを利用する」を選択してください。"},
        {"incomplete ID", true, "abcd12", "pw12", nullptr},
        {"no password", true, "abcd12345678", "", "「パスワード」が入力されていません。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        TfrmTusinSettei d(*DM);
        const int r = cloudSet(d, [&](TfrmTusinSettei &w) {
            w.RadioButton1->setChecked(c.use);
            w.RadioButton2->setChecked(!c.use);
            w.txtConID->clear();
            w.txtConID->setFocus();
            QTest::keyClicks(w.txtConID, q(c.id));
            w.txtConPasswd->setText(q(c.pass));
            QTest::mouseClick(w.btnKyouyu, Qt::LeftButton);
            EXPECT_TRUE(w.isVisible());
            QTest::mouseClick(w.ESC, Qt::LeftButton);
        });
        EXPECT_EQ(r, 9);
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_EQ(m_sink.last().text, c.message ? q(c.message) : IdIncomplete);
        EXPECT_EQ(m_chooserCalls, 0);
        EXPECT_EQ(accdef(), q("abcd12345678|pw12|0"));
    }
}

// Switching a shared data set off asks; Yes stores area 0 and Kara, No
// stays and ESC then leaves the area as it was.
TEST_F(TusinSetteiTest, SwitchingCloudShareOff)
{
    for (const int answer : {int(mrYes), int(mrNo)}) {
        SCOPED_TRACE(answer);
        setAccdef(QStringLiteral("abcd12345678"), QStringLiteral("pw12"), 3);
        m_sink.clear();
        m_sink.queueAnswer(answer);
        TfrmTusinSettei d(*DM);
        const int r = cloudSet(d, [&](TfrmTusinSettei &w) {
            EXPECT_TRUE(w.RadioButton1->isChecked());
            EXPECT_EQ(w.Label5->text(), q("領域選択：　　 No. 3"));
            w.RadioButton2->setChecked(true);
            QTest::keyClick(&w, Qt::Key_F12);
            if (answer == mrNo) {
                EXPECT_TRUE(w.isVisible());
                QTest::keyClick(&w, Qt::Key_Escape);
            }
        });
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_EQ(m_sink.last().text, q("クラウドシェアを解除します。よろしいですか？"));
        if (answer == mrYes) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(d.CLOUD_LINE(), 0);
            EXPECT_TRUE(d.Kara());
            EXPECT_EQ(accdef(), q("abcd12345678|pw12|0"));
        } else {
            EXPECT_EQ(r, 9);
            EXPECT_EQ(accdef(), q("abcd12345678|pw12|3"));
        }
    }
}

// A new ID no longer belongs to the area the data set had.
TEST_F(TusinSetteiTest, ChangedIdClearsTheArea)
{
    setAccdef(QStringLiteral("abcd12345678"), QStringLiteral("pw12"), 3);
    TfrmTusinSettei d(*DM);
    const int r = cloudSet(d, [](TfrmTusinSettei &w) {
        EXPECT_EQ(w.txtConPasswd->echoMode(), QLineEdit::Password);
        w.txtConID->setText(q("efgh-1234-5678"));
        QTest::mouseClick(w.F12, Qt::LeftButton);
    });
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(d.CLOUD_LINE(), 0);
    EXPECT_EQ(accdef(), q("efgh12345678|pw12|0"));
}

// No path answers 1; a data set that cannot be connected is refused with 9
// before the dialog shows.
TEST_F(TusinSetteiTest, CloudSetRefusals)
{
    TfrmTusinSettei d(*DM);
    EXPECT_EQ(d.Cloud_Set(QString()), 1);
    EXPECT_EQ(d.Cloud_Set2(QString()), 1);
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_EQ(d.Cloud_Set(QStringLiteral("X:\\missing")), 9);
    EXPECT_FALSE(d.isVisible());
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_EQ(m_sink.entries().at(0).text, q("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n "));
    EXPECT_EQ(m_sink.entries().at(1).text, q("データに接続できません。"));
    EXPECT_EQ(m_chooserCalls, 0);

    // Restricted access and no default facility: refused, the data set let go.
    m_sink.clear();
    SystemDef.DataSeigenNasi = 0;
    SystemDef.OPAccount = false;
    SystemDef.OPLevel = 1;
    EXPECT_EQ(d.Cloud_Set(QStringLiteral("X:\\dat")), 9);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, q("データに接続できません。"));
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

// The variant without a chosen area asks before closing; No keeps it open.
TEST_F(TusinSetteiTest, VariantAsksWithoutAnArea)
{
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\dat")));
    ASSERT_TRUE(fnGetAccInfo(*DM));
    m_sink.queueAnswer(mrNo);
    m_sink.queueAnswer(mrYes);
    TfrmTusinSettei d(*DM);
    bool acted = false;
    QTimer::singleShot(0, &d, [&] {
        acted = true;
        EXPECT_TRUE(d.RadioButton1->isChecked());
        QTest::mouseClick(d.F12, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(d.F12, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(d.Cloud_Set2(QStringLiteral("X:\\dat")), 0);
    EXPECT_TRUE(acted);
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_EQ(m_sink.last().text, q("クラウドシェア領域を選択してください。\r\n選択せずに、画面を閉じますか？"));
    EXPECT_EQ(d.CLOUD_LINE(), 0);
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected()); // the caller's connection stays
}

// A stored ID of another length shows an empty field; closing with it asks
// first, and the values are already written.
TEST_F(TusinSetteiTest, ShortStoredIdShowsEmpty)
{
    setAccdef(QStringLiteral("abcd1234"), QStringLiteral("pw12"), 0);
    m_sink.queueAnswer(mrYes);
    TfrmTusinSettei d(*DM);
    const int r = cloudSet(d, [](TfrmTusinSettei &w) {
        EXPECT_EQ(w.txtConID->text(), q("--"));
        QTest::mouseClick(w.F12, Qt::LeftButton);
    });
    EXPECT_EQ(r, 0);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(IdIncomplete));
    EXPECT_EQ(accdef(), q("|pw12|0"));
}

// Launched by process name: kind 1 resets on ESC and stays; kind 2 writes
// TUSIN_ID and the second entries of the company information.
TEST_F(TusinSetteiTest, LaunchedRelayAndCashBookKinds)
{
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\dat")));
    exec(m_dat, QStringLiteral("INSERT INTO TUSIN_ID (REC, HOLDER, PASWORD) VALUES (1, 'wxyz98765432', 'cb12')"));
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        QPointer<QObject> form = CreateSyoriForm(TusinSetteiProcessName);
        auto *d = qobject_cast<TfrmTusinSettei *>(form.data());
        ASSERT_NE(d, nullptr);
        d->ManualFree = true;
        d->SetOptions({QStringLiteral("SyoriType=%1").arg(kind), QStringLiteral("FormStyle=2")});
        EXPECT_EQ(d->ProcType(), kind);
        bool acted = false;
        QTimer::singleShot(0, d, [&] {
            acted = true;
            EXPECT_FALSE(d->RadioButton1->isVisible());
            EXPECT_EQ(d->txtConID->text(), kind == 1 ? q("abcd-1234-5678") : q("wxyz-9876-5432"));
            d->txtConPasswd->setText(q("xx"));
            QTest::keyClick(d, Qt::Key_Escape);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->txtConPasswd->text(), kind == 1 ? q("pw12") : q("cb12"));
            d->txtConID->setText(q("mnop-1111-2222"));
            QTest::keyClick(d, Qt::Key_F12);
        });
        static_cast<IProcShow *>(d)->ShowDisplay(istShowModal);
        EXPECT_TRUE(acted);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->windowTitle(), kind == 1 ? q("通信設定") : q("現金出納帳通信設定"));
        delete d;
    }
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_EQ(accdef(), q("mnop11112222|pw12|0"));
    EXPECT_EQ(rows(m_dat, QStringLiteral("SELECT HOLDER || '|' || PASWORD FROM TUSIN_ID WHERE REC=1")).value(0),
              q("mnop11112222|cb12"));
    EXPECT_EQ(AccInf.WEB_HOLDER2[1], q("mnop11112222"));
    EXPECT_EQ(AccInf.PASWORD2[1], q("cb12"));
}

// Approved journal entries stop the cash-book settings; the check opens the
// data set under the data module's name, port included, against a server.
TEST_F(TusinSetteiTest, ApprovedJournalsBlockTheCashBookKind)
{
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\dat")));
    exec(m_dat, QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU) VALUES (99, 99, 0, 1)"));
    exec(m_dat, QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC, SHONIN_OPCODE) VALUES (99, 99, 0)"));
    EXPECT_FALSE(SyouninKakunin(QStringLiteral("X:\\dat")));
    exec(m_dat, QStringLiteral("UPDATE SIWAKE2 SET SHONIN_OPCODE=10 WHERE REC=99"));
    EXPECT_TRUE(SyouninKakunin(QStringLiteral("X:\\dat")));

    TfrmTusinSettei d(*DM);
    d.ManualFree = true;
    d.SetOptions({QStringLiteral("SyoriType=2")});
    EXPECT_EQ(d.ShowDisplay(istShowModal), -1);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, q("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。"));
    EXPECT_EQ(m_sink.last().type, MsgType::Warning);
    // The same through the launcher by process name and option line.
    m_sink.clear();
    EXPECT_EQ(SyoriKidou(TusinSetteiProcessName, 1, QStringLiteral("SyoriType=2")), -1);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, q("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。"));

    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("dbhost");
    EXPECT_EQ(SyouninKakuninDatabase(QStringLiteral("C:\\data\\0001")),
              TDM::EngineDatabaseName(true, QStringLiteral("dbhost"), QStringLiteral("C:\\data\\0001"),
                                      QStringLiteral("tvacc2.fdb")));
    EXPECT_TRUE(SyouninKakuninDatabase(QStringLiteral("C:\\data\\0001")).startsWith(QLatin1String("dbhost/3051:")));
}

// The same check against a database server on its port 3051: the data set
// is opened as "host/3051:path", so the approved entries are found and the
// cash-book settings refused.
TEST_F(TusinSetteiTest, ApprovedJournalsFoundOverTheServer)
{
    tvtest::FbServer server;
    const QString why = server.start();
    if (!why.isEmpty())
        TV_SERVER_UNAVAILABLE(why.toStdString());
    exec(m_dat, QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU) VALUES (99, 99, 0, 1)"));
    exec(m_dat, QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC, SHONIN_OPCODE) VALUES (99, 99, 10)"));
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.PASWORD = server.password();
    SystemDef.IBPATHDAT = local("dat");
    EXPECT_TRUE(SyouninKakuninDatabase(SystemDef.IBPATHDAT).startsWith(QLatin1String("localhost/3051:/")));

    TfrmTusinSettei d(*DM);
    d.ManualFree = true;
    d.SetOptions({QStringLiteral("SyoriType=2")});
    EXPECT_EQ(d.ShowDisplay(istShowModal), -1);
    ASSERT_EQ(m_sink.count(), 1) << m_sink.last().text.toStdString();
    EXPECT_EQ(m_sink.last().text, q("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。"));
}

} // namespace
