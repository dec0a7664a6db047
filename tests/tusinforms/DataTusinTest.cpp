// The communication form's area dialog over the fake member server, driven
// through its real widgets off screen: the rows of the cloud areas, the
// function keys and their rules, the release of an area and the cell
// drawing. PNG renders go to $TV_SHOT_DIR.
#include "communication/TusinTestSupport.h"
#include "TusinFormsTestValues.h"
#include "controls/GuiTestApp.h"
#include "datasets/DataListFixture.h"
#include "foundation/FormClassRegistry.h"
#include "foundation/HtmlHelp.h"
#include "platform/fb/Database.h"
#include "tusinforms/DataTusin.h"
#include "tusinforms/TusinSettei.h"
#include "tusinforms/TusinSettiPas.h"

#include <QRadioButton>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {


// Fixture with one data set in folder 0012 and a fake server that holds two areas for it. Area 3
// is in use with the data set's password, area 5 is free with another one, and the remaining rows
// stay blank.
class DataTusinTest : public DataListTest {
protected:
    static void SetUpTestSuite()
    {
        // Widgets need the application object, so it is made before the base suite is set up.
        ensureGuiApp();
        DataListTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        DataListTest::SetUp();
        ASSERT_TRUE(m_server.start());
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0012")));
        copyDb("tvacc2", "DATA/0012");
        listRow(1, 12, QStringLiteral("X:\\DATA\\0012"), q("一覧の名前"));
        // The values the data set gives when the form connects it again.
        exec(local("DATA/0012/tvacc2.fdb"),
             QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='ID9', PASWORD='pw12', CLOUD_LINE=3 WHERE REC=1"));
        // The form also looks at the values in memory, so these are set along with the row in the
        // database.
        AccInf.WEB_HOLDER = Id;
        AccInf.PASWORD = QStringLiteral("pw12");
        AccInf.CLOUD_LINE = 3;
        // Points the core of the forms made in a test at the fake server and takes out the pause
        // between steps.
        SetDataTusinCoreSetup([this](TDataTusinCore &c) {
            c.Settings = FakeSettings(m_server);
            c.Settings.StepPauseMs = 0;
            c.Sserial = Serial;
        });
        // Area 3: this data set, in use; area 5: another one, free.
        tvtest::FakeArea a3;
        a3.DataName = q("株式会社デモ商事");
        a3.Nendo = QStringLiteral("12");
        a3.Kishu = QStringLiteral("2024/04/01 00:00:00");
        a3.Kimatu = QStringLiteral("2025/03/31 00:00:00");
        a3.UpDay = QStringLiteral("2026/12/01 10:00:00");
        a3.DnDay = QStringLiteral("2026/12/10 11:00:00");
        a3.Password = QStringLiteral("pw12");
        a3.Ver = QStringLiteral("1501");
        // Share 2 shows as in use and 1 as free; a release sends 1.
        a3.Share = QStringLiteral("2");
        m_server.setArea(Serial, Id, 3, a3);
        // Area 5 copies area 3 and then changes name, password and share, so the two rows have the
        // same period, times and version.
        tvtest::FakeArea a5 = a3;
        a5.DataName = q("有限会社テスト");
        a5.Password = QStringLiteral("other");
        a5.Share = QStringLiteral("1");
        m_server.setArea(Serial, Id, 5, a5);
        // Starts the tests with an empty trace, as they count requests.
        m_server.clearTrace();
    }
    void TearDown() override
    {
        // The setup function captures this fixture, so it is removed before the fixture goes away.
        SetDataTusinCoreSetup({});
        // Carries out pending deferred deletions while the server is still running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_server.stop();
        DataListTest::TearDown();
    }
    // Runs the area dialog of AKind with AAct on the shown form; the act
    // must close it.
    void areaDialog(TfmDataTusin &AForm, int AKind, const std::function<void(TfmDataTusin &)> &AAct)
    {
        // Tells whether the act ran at all; without it, a dialog that did not open would pass
        // unnoticed.
        bool acted = false;
        // The chooser call below blocks in the dialog's own event loop, so the act is queued first
        // and runs inside that loop.
        QTimer::singleShot(0, &AForm, [&] {
            acted = true;
            EXPECT_EQ(QApplication::activeModalWidget(), &AForm);
            AAct(AForm);
            // A dialog left open would keep the test waiting, so it is reported and then closed by
            // force.
            if (AForm.isVisible()) {
                ADD_FAILURE() << "still open";
                AForm.reject();
            }
        });
        const QString path = QStringLiteral("X:\\DATA\\0012");
        // Kind 26 has its own entry point. Either call returns 0 once the dialog was shown, chosen
        // or not; FSentaku tells the two apart.
        EXPECT_EQ(AKind == 26 ? AForm.Cloud_Sentaku2(path) : AForm.Cloud_Sentaku(path), 0);
        EXPECT_TRUE(acted);
    }
    static QString cell(TfmDataTusin &F, int ARow, int ACol)
    {
        return F.Model->index(ARow, ACol).data().toString();
    }

    tvtest::FakeMemberServer m_server;
};

TEST_F(DataTusinTest, AreaDialogRowsAndKeys)
{
    for (const int kind : {25, 26}) {
        SCOPED_TRACE(kind);
        TfmDataTusin f;
        areaDialog(f, kind, [&](TfmDataTusin &w) {
            // CLOUD_LINE is 3 and rows count from 0, so the dialog starts on row 2.
            EXPECT_EQ(w.FocusedRow(), 2); // the data set's own area
            // An area in use shows its DnDay in column 5 and a dash in column 6; a free one has
            // the dash first and its UpDay in column 6. Seconds are dropped.
            const QStringList row3{QStringLiteral("3"), q("使用中"), q("株式会社デモ商事"), q("12期"),
                                   q("2024/04/01 ～ 2025/03/31"), QStringLiteral("2026/12/10 11:00"),
                                   QStringLiteral("-"), q("23消改版")};
            const QStringList row5{QStringLiteral("5"), q("未使用"), q("有限会社テスト"), q("12期"),
                                   q("2024/04/01 ～ 2025/03/31"), QStringLiteral("-"),
                                   QStringLiteral("2026/12/01 10:00"), q("23消改版")};
            for (int c = 0; c < 8; ++c) {
                EXPECT_EQ(cell(w, 2, c), row3.at(c)) << c;
                EXPECT_EQ(cell(w, 4, c), row5.at(c)) << c;
                // Column 0 is left out because it holds the row number even for a blank area.
                if (c > 0) {
                    EXPECT_EQ(cell(w, 0, c), QString()) << c;
                }
            }
            EXPECT_EQ(w.Model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), q("年度"));
            EXPECT_EQ(w.Model->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), q("使用開始日時"));
            EXPECT_FALSE(w.cxgDt1->isColumnHidden(1));
            const QList<QPair<QPushButton *, const char *>> captions{
                {w.ESC, "ESC:ｷｬﾝｾﾙ"}, {w.F1, "F1:ヘルプ"}, {w.F2, "F2:"}, {w.F3, "F3:"},  {w.F4, "F4: 解除"},
                {w.F5, "F5: 削除"},    {w.F6, "F6:"},       {w.F7, "F7:"}, {w.F8, "F8:"}, {w.F12, "F12: 選択"}};
            for (const auto &[b, text] : captions)
                EXPECT_EQ(b->text(), q(text)) << text;
            // In use: release yes, delete no; free: the other way; blank: neither.
            EXPECT_TRUE(w.F4->isEnabled());
            EXPECT_FALSE(w.F5->isEnabled());
            // Two steps down lead from row 2 past the blank row 3 to area 5.
            QTest::keyClick(w.cxgDt1, Qt::Key_Down);
            QTest::keyClick(w.cxgDt1, Qt::Key_Down);
            EXPECT_EQ(w.FocusedRow(), 4);
            EXPECT_FALSE(w.F4->isEnabled());
            EXPECT_TRUE(w.F5->isEnabled());
            QTest::keyClick(w.cxgDt1, Qt::Key_Down);
            EXPECT_FALSE(w.F4->isEnabled());
            EXPECT_FALSE(w.F5->isEnabled());
            if (kind == 25) {
                EXPECT_EQ(w.windowTitle(), q("クラウドシェア領域を選択"));
                // Goes back from the blank row to area 5 for the picture.
                QTest::keyClick(w.cxgDt1, Qt::Key_Up);
                saveShot(&w, "fmDataTusin_area");
            }
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        EXPECT_FALSE(f.FSentaku);
        // No message is expected here, so any that was recorded is reported with its text.
        for (const auto &e : m_sink.entries())
            ADD_FAILURE() << e.text.toStdString();
        m_sink.clear();
    }
}

// The relay captions of a launched form, and its registration.
TEST_F(DataTusinTest, LaunchedFormAndRelayCaptions)
{
    QPointer<QObject> form = CreateSyoriForm(DataTusinProcessName);
    auto *f = qobject_cast<TfmDataTusin *>(form.data());
    ASSERT_NE(f, nullptr);
    // The test deletes the form itself at the end.
    f->ManualFree = true;
    f->SetOptions({QStringLiteral("SyoriType=1"), QStringLiteral("FormStyle=2")});
    EXPECT_EQ(f->ProcType(), 1);
    EXPECT_FALSE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    // The options are judged one by one: the negative kind is refused and 1 stays, while the
    // FormStyle in the same list still takes effect.
    f->SetOptions({QStringLiteral("SyoriType=-3"), QStringLiteral("FormStyle=7")});
    EXPECT_EQ(f->ProcType(), 1);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    f->SetOptions({QStringLiteral("SyoriType=x")});
    EXPECT_EQ(f->ProcType(), 1);
    // The relay list gives F4 no function and names F5 and F12 differently from the area dialog.
    EXPECT_EQ(f->F4->text(), q("F4:"));
    EXPECT_EQ(f->F5->text(), q("F5:ﾃﾞｰﾀ削除"));
    EXPECT_EQ(f->F12->text(), q("F12:実  行"));
    EXPECT_TRUE(f->cxgDt1->isColumnHidden(1));
    EXPECT_EQ(f->Model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), q("会計年度"));
    delete f;
}

TEST_F(DataTusinTest, ChoosingAnArea)
{
    // With kind 25 the own password must match that of an area holding data, while a blank row
    // starts sharing with a notice. Kind 26 refuses the occupied own area and accepts the blank
    // one.
    const struct {
        int kind;
        int down;          // rows below the own area (3)
        const char *pass;  // AccInf.PASWORD
        const char *message;
        bool chosen;
        const char *shogou;
    } cases[] = {
        {25, 0, "pw12", nullptr, true, "株式会社デモ商事"},
        {25, 0, "zz99", "クラウド領域のデータと現在選択中のデータのパスワードが一致しません。", false, ""},
        {25, 2, "other", nullptr, true, "有限会社テスト"},
        {25, 1, "pw12", "お手元のデータをアップロードしてクラウドシェアを開始します。", true, ""},
        {26, 0, "pw12", "翌年度更新処理中の場合は、空白行を選択してください。", false, ""},
        {26, 1, "pw12", nullptr, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " +" + std::to_string(c.down) + " " + c.pass);
        // Set before the form runs, as the choice compares it with the password of the area: pw12
        // for area 3, other for area 5.
        AccInf.PASWORD = QString::fromLatin1(c.pass);
        TfmDataTusin f;
        areaDialog(f, c.kind, [&](TfmDataTusin &w) {
            for (int i = 0; i < c.down; ++i)
                QTest::keyClick(w.cxgDt1, Qt::Key_Down);
            QTest::keyClick(&w, Qt::Key_F12);
            // A refused choice leaves the dialog open for another try, so Escape has to close it.
            EXPECT_EQ(w.isVisible(), !c.chosen);
            if (w.isVisible())
                QTest::keyClick(&w, Qt::Key_Escape);
        });
        EXPECT_EQ(f.FSentaku, c.chosen);
        // The line number follows the focused row even when the choice was refused; two steps down
        // give 3 + 2 = 5.
        EXPECT_EQ(f.FiLine, 3 + c.down);
        if (c.chosen) {
            EXPECT_EQ(f.FShogou, q(c.shogou));
        }
        // Must stop here on a wrong count, because the next check reads the last message.
        ASSERT_EQ(m_sink.count(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(m_sink.last().text, q(c.message));
        }
        m_sink.clear();
    }
}

TEST_F(DataTusinTest, ReleasingAnAreaInUse)
{
    // Releasing needs both the tick and the area's password; either one alone is refused.
    const struct {
        bool tick;
        const char *pass;
        bool released;
    } cases[] = {{false, "pw12", false}, {true, "nope", false}, {true, "pw12", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tick ? "ticked " : "") + c.pass);
        TfmDataTusin f;
        areaDialog(f, 25, [&](TfmDataTusin &w) {
            // Drops what opening the list has sent, so that the counts below belong to F4.
            m_server.clearTrace();
            m_sink.clear();
            bool asked = false;
            // F4 opens a modal password window and does not return until it closes, so the answer
            // is queued before the key is pressed.
            QTimer::singleShot(0, &w, [&] {
                auto *p = qobject_cast<TfmTusinSettiPas *>(QApplication::activeModalWidget());
                ASSERT_NE(p, nullptr);
                asked = true;
                EXPECT_EQ(p->windowTitle(), q("解除"));
                p->CheckBox1->setChecked(c.tick);
                p->txtConPasswd->setText(QString::fromLatin1(c.pass));
                QTest::mouseClick(p->btnOK, Qt::LeftButton);
                // A refused password or a missing tick leaves the window open; closing it lets F4
                // return.
                if (p->isVisible())
                    p->reject();
            });
            QTest::keyClick(&w, Qt::Key_F4);
            EXPECT_TRUE(asked);
            EXPECT_EQ(cell(w, 2, 1), c.released ? q("未使用") : q("使用中"));
            EXPECT_EQ(w.F4->isEnabled(), !c.released);
            EXPECT_EQ(w.F5->isEnabled(), c.released);
            // Scode 1731 is the release request. The area number goes out with two digits, 03 for
            // area 3.
            const QStringList reqs = m_server.trace().filter(QStringLiteral("Scode=1731"));
            if (c.released) {
                ASSERT_EQ(reqs.size(), 1);
                EXPECT_TRUE(reqs.first().contains(QLatin1String("fSname=03&fShare=1"))) << reqs.first().toStdString();
                ASSERT_EQ(m_sink.count(), 1);
                EXPECT_EQ(m_sink.last().text, q("使用中を解除しました。"));
                // Released: F4 now does nothing.
                QTest::keyClick(&w, Qt::Key_F4);
            } else {
                EXPECT_EQ(reqs.size(), 0);
            }
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        // Checks the server's own state too, not just what the dialog shows.
        EXPECT_EQ(m_server.area(Serial, Id, 3).Share, c.released ? QStringLiteral("1") : QStringLiteral("2"));
    }
}

// F5 deletes the focused area: the cloud list after the area's password,
// the relay list after its question; a blank row sends nothing.
TEST_F(DataTusinTest, DeletingAnArea)
{
    // Area 5 was set up with the password other, so nope must leave it alone.
    const struct {
        const char *pass; // typed into the password window
        bool deleted;
    } cloud[] = {{"nope", false}, {"other", true}};
    for (const auto &c : cloud) {
        SCOPED_TRACE(c.pass);
        TfmDataTusin f;
        areaDialog(f, 25, [&](TfmDataTusin &w) {
            m_server.clearTrace();
            m_sink.clear();
            // Passes the blank row on the way to area 5. A request sent from there would show in
            // the count further down.
            QTest::keyClick(w.cxgDt1, Qt::Key_Down);
            QTest::keyClick(&w, Qt::Key_F5); // blank row 4: F5 is off
            QTest::keyClick(w.cxgDt1, Qt::Key_Down);
            ASSERT_TRUE(w.F5->isEnabled());
            bool asked = false;
            // Queued before F5 for the same reason as with F4: the password window blocks the key
            // press.
            QTimer::singleShot(0, &w, [&] {
                auto *p = qobject_cast<TfmTusinSettiPas *>(QApplication::activeModalWidget());
                ASSERT_NE(p, nullptr);
                asked = true;
                p->CheckBox1->setChecked(true);
                p->txtConPasswd->setText(QString::fromLatin1(c.pass));
                QTest::mouseClick(p->btnOK, Qt::LeftButton);
                if (p->isVisible())
                    p->reject();
            });
            QTest::keyClick(&w, Qt::Key_F5);
            EXPECT_TRUE(asked);
            const QStringList reqs = m_server.trace().filter(QStringLiteral("REQ "));
            if (c.deleted) {
                ASSERT_EQ(reqs.size(), 1);
                EXPECT_TRUE(reqs.first().contains(QLatin1String("Scode=1754")) &&
                            reqs.first().contains(QLatin1String("fSname=05")))
                    << reqs.first().toStdString();
                // The row is emptied but keeps its number in column 0.
                for (int col = 1; col < 8; ++col)
                    EXPECT_EQ(cell(w, 4, col), QString()) << col;
                EXPECT_FALSE(w.F5->isEnabled());
                ASSERT_EQ(m_sink.count(), 1);
                EXPECT_EQ(m_sink.last().text, q("　\r\nクラウドシェアのデータを削除しました。\r\n "));
            } else {
                EXPECT_EQ(reqs, QStringList());
                EXPECT_EQ(cell(w, 4, 2), q("有限会社テスト"));
            }
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        EXPECT_EQ(m_server.area(Serial, Id, 5).DataName.isEmpty(), c.deleted);
    }

    // Relay list of a sending form: a question, then 1752.
    const struct {
        int row;
        int answer;
        const char *message; // first message shown
        bool sent;
    } relay[] = {
        {0, mrYes, "　\r\n選択した中継サーバーのデータを削除します。実行しますか？\r\n ", true},
        {0, mrNo, "　\r\n選択した中継サーバーのデータを削除します。実行しますか？\r\n ", false},
        {1, mrYes, "  \r\n選択したフォルダには、データは存在しません。\r\n ", false},
    };
    for (const auto &c : relay) {
        // Makes one number of row and answer to tell the cases apart in a failure.
        SCOPED_TRACE(c.row * 10 + c.answer);
        m_server.clearTrace();
        m_sink.clear();
        TfmDataTusin f;
        f.SetOptions({QStringLiteral("SyoriType=1")});
        // Fills the grid by hand instead of asking the server, so the trace holds nothing but the
        // deletion. Row 1 stays blank.
        f.Core().GridCells[0][2] = q("中継のデータ");
        f.show();
        f.SetFocusedRow(c.row);
        // Unlike in the cloud list, F5 is on for a blank row too; the key itself then reports that
        // there is no data.
        ASSERT_TRUE(f.F5->isEnabled());
        // The answer must be waiting before the key is pressed, as the question is asked during
        // the key press.
        m_sink.queueAnswer(c.answer);
        QTest::keyClick(&f, Qt::Key_F5);
        // A deletion adds a second message after the question, so the count is a lower bound and
        // the first entry is compared.
        ASSERT_GE(m_sink.count(), 1);
        EXPECT_EQ(m_sink.entries().first().text, q(c.message));
        const QStringList reqs = m_server.trace().filter(QStringLiteral("REQ "));
        ASSERT_EQ(reqs.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_TRUE(reqs.first().contains(QLatin1String("Scode=1752")) &&
                        reqs.first().contains(QLatin1String("fSname=01")))
                << reqs.first().toStdString();
            EXPECT_EQ(f.Core().GridCells[0][2], QString());
            EXPECT_EQ(m_sink.last().text, q("　\r\n中継サーバーのデータを削除しました。\r\n "));
        }
        f.close();
    }
}

// The settings dialog chooses the area through the installed form: a blank
// row starts sharing in that area, stored in CLOUD_LINE.
TEST_F(DataTusinTest, SettingsDialogChoosesThroughTheForm)
{
    const QString id = QStringLiteral("abcd12345678");
    const QString dat = local("DATA/0012/tvacc2.fdb");
    exec(dat, QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='%1', PASWORD='pw12', CLOUD_LINE=0 WHERE REC=1").arg(id));
    SystemDef.DataSeigenNasi = 1;
    // The areas are kept per member ID, so both are copied to the new one for the list to show
    // them.
    for (int a : {3, 5})
        m_server.setArea(Serial, id, a, m_server.area(Serial, Id, a));
    ASSERT_TRUE(DM->fnAccDefConnected());
    InstallDataTusinAreaChooser();
    bool chose = false;
    // Two nested timers: the outer one runs in the settings dialog's loop, the inner one in the
    // area dialog that the button click opens. The inner one must be queued before the click,
    // which blocks.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TfrmTusinSettei *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        QTimer::singleShot(0, [&] {
            auto *f = qobject_cast<TfmDataTusin *>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            chose = true;
            EXPECT_EQ(f->ProcType(), 25);
            EXPECT_EQ(f->Model->index(2, 2).data().toString(), q("株式会社デモ商事"));
            f->SetFocusedRow(3);
            QTest::keyClick(f, Qt::Key_F12);
            if (f->isVisible())
                f->reject();
        });
        w->RadioButton1->setChecked(true);
        QTest::mouseClick(w->btnKyouyu, Qt::LeftButton);
        if (w->isVisible())
            QTest::keyClick(w, Qt::Key_Escape);
    });
    int line = -1;
    bool kara = false;
    const int r = RunCloudSet(nullptr, QStringLiteral("X:\\DATA\\0012"), line, kara);
    // Takes the chooser out again so that later tests do not get it.
    SetTusinSetteiAreaChooser({});
    EXPECT_TRUE(chose);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(line, 4);
    EXPECT_TRUE(kara);
    ASSERT_GE(m_sink.count(), 1);
    EXPECT_EQ(m_sink.entries().first().text, q("お手元のデータをアップロードしてクラウドシェアを開始します。"));
    // Read from the database file, which shows that the choice was stored and not just returned.
    EXPECT_EQ(rows(dat, QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")).value(0), QStringLiteral("4"));
}

// A data set that another connection holds shows the warning and an empty
// list; the next-year variant without the server's answer shows no dialog.
TEST_F(DataTusinTest, HeldDataSetAndUnreadServer)
{
    // Both globals are changed for the first half and put back before the second.
    const TVqAppType saved = AppType;
    const QString savedServer = SystemDef.SERVERNAME;
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    {
        // Lives in its own block so that the data set is free again before the second half.
        fb::Database other;
        other.connect({local("DATA/0012/tvacc2.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        ASSERT_TRUE(other.isConnected());
        for (const int kind : {25, 26}) {
            SCOPED_TRACE(kind);
            m_sink.clear();
            TfmDataTusin f;
            areaDialog(f, kind, [&](TfmDataTusin &w) {
                // The areas exist on the server, yet none of the ten rows may show them while the
                // data set is held.
                for (int r = 0; r < 10; ++r)
                    for (int c = 1; c < 8; ++c)
                        EXPECT_EQ(cell(w, r, c), QString()) << r << "," << c;
                // The focus still goes to the data set's own area, although its row is blank.
                EXPECT_EQ(w.FocusedRow(), 2);
                QTest::keyClick(&w, Qt::Key_Escape);
            });
            ASSERT_EQ(m_sink.count(), 1);
            EXPECT_EQ(m_sink.last().text, q("このデータは他のオペレータが使用中です。 "));
        }
    }
    AppType = saved;
    SystemDef.SERVERNAME = savedServer;

    m_sink.clear();
    // Makes the fake server answer with a result that the form takes as a failure.
    m_server.switches().Result = QStringLiteral("920");
    TfmDataTusin f;
    bool shown = false;
    // Notes whether the form became visible, and closes it in that case so that the test cannot
    // hang.
    QTimer::singleShot(0, &f, [&] {
        shown = f.isVisible();
        f.reject();
    });
    // Here the return value is 1, against 0 when the dialog was shown.
    EXPECT_EQ(f.Cloud_Sentaku2(QStringLiteral("X:\\DATA\\0012")), 1);
    EXPECT_FALSE(shown);
    EXPECT_GE(m_sink.count(), 1); // the request's own message
    // Gives the queued timer a chance to run while the form and the flag still exist.
    QCoreApplication::processEvents();
}

// The relay list of the send and receive dialogs: rows from the server's
// answer, caption and hint by kind, no state column.
TEST_F(DataTusinTest, RelayListRows)
{
    const struct {
        int kind;
        const char *caption;
        const char *hintStart;
    } cases[] = {
        {1, "データ送信", "［F12］を押すと現在利用中のデータが中継先サーバーの選択したフォルダに送信されます。"},
        {2, "データ受信", "［F12］を押すと選択したデータを受信して、現在利用中のデータに上書きします。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        m_sink.clear();
        TfmDataTusin f;
        f.SetOptions({QStringLiteral("SyoriType=%1").arg(c.kind)});
        // Returns -1 although the rows were read; success shows in the cells and in the absence of
        // messages.
        EXPECT_EQ(f.fnServerInfoDisp(), -1);
        for (const auto &e : m_sink.entries())
            ADD_FAILURE() << e.text.toStdString();
        EXPECT_EQ(f.windowTitle(), q(c.caption));
        EXPECT_TRUE(f.HintArea->toPlainText().startsWith(q(c.hintStart)));
        EXPECT_EQ(f.FHelpFile, c.kind == 1 ? QStringLiteral("tsusin01.html") : QStringLiteral("tsusin02.html"));
        EXPECT_TRUE(f.cxgDt1->isColumnHidden(1));
        // The relay list shows both times whatever the share state, UpDay in column 5 and DnDay in
        // column 6, and leaves the hidden state column empty.
        const QStringList row3{QStringLiteral("3"), QString(), q("株式会社デモ商事"), q("12期"),
                               q("2024/04/01 ～ 2025/03/31"), QStringLiteral("2026/12/01 10:00"),
                               QStringLiteral("2026/12/10 11:00"), q("23消改版")};
        for (int col = 0; col < 8; ++col) {
            EXPECT_EQ(cell(f, 2, col), row3.at(col)) << col;
            if (col > 0) {
                EXPECT_EQ(cell(f, 3, col), QString()) << col;
            }
        }
        const QStringList reqs = m_server.trace().filter(QStringLiteral("REQ "));
        // Cleared after copying, so that the next kind again counts a single request.
        m_server.clearTrace();
        ASSERT_EQ(reqs.size(), 1);
        if (c.kind == 2) {
            f.show();
            saveShot(&f, "fmDataTusin_receive");
            f.close();
        }
    }
}

// The server check (kind 8) shows its list when prepared, without F12.
TEST_F(DataTusinTest, ServerCheckListWhenPrepared)
{
    TfmDataTusin f;
    // The areas as the relay answer gave them.
    f.SetOptions({QStringLiteral("SyoriType=1")});
    // Loads the areas into the core under kind 1; the same form is then switched to kind 8.
    ASSERT_TRUE(f.Core().fnServerInfo());
    f.SetOptions({QStringLiteral("SyoriType=8")});
    // Changing the kind does not fill the list yet; SetPrepare does that.
    EXPECT_EQ(cell(f, 2, 2), QString());
    f.SetPrepare(true);
    EXPECT_TRUE(f.Prepare());
    EXPECT_EQ(f.windowTitle(), q("サーバー確認"));
    // The form is not shown yet, so isVisible() would be false in either case; isHidden() tells
    // that the button itself was hidden.
    EXPECT_TRUE(f.F12->isHidden());
    EXPECT_EQ(cell(f, 2, 2), q("株式会社デモ商事"));
    EXPECT_EQ(cell(f, 4, 2), q("有限会社テスト"));
    EXPECT_TRUE(f.HintArea->toPlainText().startsWith(q("１行目は現金出納帳から送信されたデータです。")));
    // F5 does nothing in this dialog, although its hint names it.
    f.show();
    // Row 2 holds an area, so the missing reaction to F5 is not due to a blank row.
    f.SetFocusedRow(2);
    m_server.clearTrace();
    QTest::keyClick(&f, Qt::Key_F5);
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_EQ(m_server.trace(), QStringList());
    f.close();
}

// Records the addresses instead of starting a browser, and reports success to the caller.
struct RecordingOpener : IUrlOpener {
    bool openUrl(const QUrl &AUrl) override
    {
        urls << AUrl.toString();
        return true;
    }
    QStringList urls;
};

// F1 opens the help page of the dialog; the bare "F1:" would not.
TEST_F(DataTusinTest, HelpPageOfTheAreaDialog)
{
    SystemDef.HELP = QStringLiteral("X:\\help");
    RecordingOpener opener;
    // The opener is a local object, so the previous one is put back before the test ends.
    IUrlOpener *previous = setUrlOpener(&opener);
    TfmDataTusin f;
    areaDialog(f, 25, [&](TfmDataTusin &w) {
        QTest::keyClick(&w, Qt::Key_F1);
        // The click handler goes by the caption: with the bare text the click opens nothing, which
        // leaves the one address from the key press.
        w.F1->setText(QStringLiteral("F1:"));
        QTest::mouseClick(w.F1, Qt::LeftButton);
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    setUrlOpener(previous);
    ASSERT_EQ(opener.urls.size(), 1);
    EXPECT_TRUE(opener.urls.first().endsWith(QLatin1String("cloudshare_sel.html"))) << opener.urls.first().toStdString();
}

// Every cell painted into an image: odd rows by kind, the focused row's text
// and frame.
TEST_F(DataTusinTest, CellDrawing)
{
    // Background of the odd rows and colour of the focus frame, by kind; kind 25 has no row
    // striping.
    const struct {
        int kind;
        QColor odd;
        QColor frame;
    } cases[] = {
        {1, QColor(255, 240, 225), QColor(255, 128, 0)},
        {2, QColor(187, 217, 255), QColor(0, 64, 128)},
        {25, QColor(Qt::white), QColor(255, 128, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        TfmDataTusin f;
        f.SetOptions({QStringLiteral("SyoriType=%1").arg(c.kind)});
        // Wide letters give the search below solid strokes to find.
        f.Core().GridCells[2][2] = QStringLiteral("WWWWWWWWWW");
        f.SetFocusedRow(2);
        QStyleOptionViewItem opt;
        opt.font = f.font();
        // Paints one cell on magenta, so a pixel that the delegate leaves out does not pass for
        // white or a row colour.
        auto paint = [&](int ARow, int ACol) {
            QImage img(100, 24, QImage::Format_RGB32);
            img.fill(Qt::magenta);
            QPainter p(&img);
            opt.rect = QRect(0, 0, 100, 24);
            f.Delegate->paint(&p, opt, f.Model->index(ARow, ACol));
            return img;
        };
        // Column 3 is empty in these rows, so the middle pixel shows the background. Odd refers to
        // the index counted from 0.
        EXPECT_EQ(paint(0, 3).pixelColor(50, 12), QColor(Qt::white));
        EXPECT_EQ(paint(1, 3).pixelColor(50, 12), c.odd);
        const QImage first = paint(2, 0);
        EXPECT_EQ(first.pixelColor(50, 1), c.frame);  // top
        EXPECT_EQ(first.pixelColor(50, 22), c.frame); // bottom
        EXPECT_EQ(first.pixelColor(1, 12), c.frame);  // left of the first column
        // The frame surrounds the row as a whole: the left edge is drawn in column 0, the right
        // edge in column 7, and no line in between.
        EXPECT_NE(first.pixelColor(98, 12), c.frame);
        EXPECT_EQ(paint(2, 7).pixelColor(98, 12), c.frame); // right of the version column
        EXPECT_NE(paint(3, 0).pixelColor(50, 1), c.frame);
        // The focused row's name is written in orange from a 4-pixel inset.
        const QImage name = paint(2, 2);
        bool orange = false;
        for (int x = 0; x < 100 && !orange; ++x)
            for (int y = 5; y < 19 && !orange; ++y)
                orange = name.pixelColor(x, y) == QColor(255, 128, 0);
        EXPECT_TRUE(orange);
        // The four pixels left of the text must stay white, which proves the inset.
        for (int y = 5; y < 19; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(name.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
    }
}

} // namespace
