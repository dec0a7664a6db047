// The progress window attached to a real receive over the fake member
// server: its lines and bar follow the transfer, and its Cancel ends the
// download with the data set untouched.
#include "communication/DataTusinCore.h"
#include "TusinFormsTestValues.h"
#include "communication/TusinTestSupport.h"
#include "communication/TusinZip.h"
#include "controls/GuiTestApp.h"
#include "communication/TransferDataSetFixture.h"
#include "tusinforms/WaitMess.h"

#include <QMap>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {


class WaitMessTransferTest : public TransferDataSetTest {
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
        exec(m_dat, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '送信時')"));
        m_core = std::make_unique<TDataTusinCore>();
        m_core->Settings = FakeSettings(m_server);
        m_core->Settings.StepPauseMs = 0;
        m_core->Sserial = Serial;
        m_core->MyNumberStore = &m_store;
        m_core->HIBPATHDAT = QStringLiteral("X:\\DATA\\0012");
        m_core->SetIdentity(QStringLiteral("0025山田"), QStringLiteral("PC-01"));
        AccInf.WEB_HOLDER = Id;
        AccInf.PASWORD = QStringLiteral("pw12");
        AccInf.CLOUD_LINE = 3;
        AccInf.SHOUGOU = QStringLiteral("株式会社デモ商事");
        AccInf.KISHU = TDateTime::fromDate(QDate(2024, 4, 1));
        AccInf.KIMATU = TDateTime::fromDate(QDate(2025, 3, 31));
        // The package of the data set as another computer sent it.
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0012")));
        m_core->FProcType = 20;
        ASSERT_TRUE(m_core->fnSousinBackup(true, QStringLiteral("X:\\tmp\\ComS\\") + m_core->BackupFileName()));
        DM->fnAccDatDisConnected();
        ASSERT_TRUE(TusinZipCreate(local("tmp/ComS/cpacc.fbk3"), m_server.ftpRoot(Id) + QStringLiteral("/03/cpacc.wen3"),
                                   m_core->PackagePassword(AccInf.PASWORD)));
        QFile::remove(local("tmp/ComS/cpacc.fbk3"));
        AccInf.ENTTEXT = Entry;
        m_core->HENTTEXT = Entry;
        tvtest::FakeArea a;
        a.DataName = Entry;
        a.Password = QStringLiteral("pw12");
        m_server.setArea(Serial, Id, 3, a);
        m_core->FProcType = 21;
        ASSERT_TRUE(m_core->fnServerInfo());
        m_server.clearTrace();
        m_server.switches().ServerTime = QStringLiteral("2026/12/14 09:08:07");
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));

        m_window = std::make_unique<TfmWaitMess>();
        m_window->Attach(m_core->Hooks);
        m_window->show();
        // Watch the bar on every progress call the transfer makes, by the
        // running step (the bar belongs to one step and starts again with the next).
        auto line = m_core->Hooks.StepLine;
        m_core->Hooks.StepLine = [this, line](int ALine, const QString &AText, TTusinStepState AState) {
            if (AState == TTusinStepState::Running)
                m_step = ALine;
            line(ALine, AText, AState);
        };
        auto shown = m_core->Hooks.Progress;
        m_core->Hooks.Progress = [this, shown](qint64 ADone, qint64 ATotal) {
            if (m_onProgress)
                m_onProgress();
            const bool goOn = shown(ADone, ATotal);
            m_barValues[m_step] << m_window->Bar()->value();
            m_barMax = m_window->Bar()->maximum();
            return goOn;
        };
    }
    void TearDown() override
    {
        m_core.reset();
        m_window.reset();
        m_server.stop();
        DataListTest::TearDown();
    }
    QString marker() const
    {
        return rows(m_dat, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='t'")).join(QLatin1Char(','));
    }

    std::unique_ptr<TDataTusinCore> m_core;
    std::unique_ptr<TfmWaitMess> m_window;
    std::function<void()> m_onProgress;
    QMap<int, QList<int>> m_barValues; // bar values by running step line
    int m_step = 0;
    int m_barMax = -1;
};

TEST_F(WaitMessTransferTest, LinesAndBarFollowAReceive)
{
    EXPECT_FALSE(m_core->fnDataJyusin());
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_EQ(marker(), QStringLiteral("送信時"));
    // The download (step line 1) moved the bar up to full; within each step it only goes up.
    ASSERT_FALSE(m_barValues.value(1).isEmpty());
    EXPECT_EQ(m_barMax, 1000);
    EXPECT_EQ(m_barValues.value(1).last(), 1000);
    for (auto it = m_barValues.cbegin(); it != m_barValues.cend(); ++it)
        EXPECT_TRUE(std::is_sorted(it->begin(), it->end())) << "step line " << it.key();
    const QStringList done{QStringLiteral("クラウドからデータ受信　終了"), QStringLiteral("受信データ暗号解読　終了"),
                           QStringLiteral("受信データ圧縮解凍　終了"), QStringLiteral("受信データ復元　終了")};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(m_window->CheckBox(i)->text(), done.at(i - 1)) << i;
        EXPECT_TRUE(m_window->CheckBox(i)->isChecked()) << i;
    }
    EXPECT_FALSE(m_window->Cancelled());
}

// A relay send of the open data set: every line ends ticked with its
// finished text, and the bar of the upload runs up to its end.
TEST_F(WaitMessTransferTest, LinesAndBarFollowASend)
{
    SystemDef.IBPATHDAT = QStringLiteral("X:\\DATA\\0012");
    AccInf.NENDO = 2024;
    m_core->FProcType = 1;
    m_core->FocusedRow = 1;
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), SystemDef.IBPATHDAT));
    EXPECT_FALSE(m_core->fnDataSousin());
    DM->fnAccDatDisConnected();
    ASSERT_EQ(m_sink.count(), 2); // the question and the end
    EXPECT_EQ(m_sink.last().text, QStringLiteral("　\r\nデータ送信処理が終了しました。\r\n "));
    EXPECT_EQ(m_server.area(Serial, Id, 2).DataName, Entry);
    const QStringList done{QStringLiteral("送信用データ保存　終了"), QStringLiteral("送信用データ圧縮　終了"),
                           QStringLiteral("送信用データ暗号化　終了"), QStringLiteral("中継サーバーへデータ送信　終了")};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(m_window->CheckBox(i)->text(), done.at(i - 1)) << i;
        EXPECT_TRUE(m_window->CheckBox(i)->isChecked()) << i;
    }
    ASSERT_FALSE(m_barValues.value(4).isEmpty());
    EXPECT_EQ(m_barValues.value(4).last(), m_barMax);
    for (auto it = m_barValues.cbegin(); it != m_barValues.cend(); ++it)
        EXPECT_TRUE(std::is_sorted(it->begin(), it->end())) << "step line " << it.key();
}

// Cancel pressed while the package comes down: the receive fails without a
// message of its own and the data set stays as it was.
TEST_F(WaitMessTransferTest, CancelEndsTheDownload)
{
    m_onProgress = [this] {
        if (m_window->CancelButton()->isEnabled())
            QTest::mouseClick(m_window->CancelButton(), Qt::LeftButton);
    };
    EXPECT_TRUE(m_core->fnDataJyusin());
    EXPECT_TRUE(m_window->Cancelled());
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_EQ(marker(), QStringLiteral("受信前"));
    EXPECT_FALSE(m_window->isVisible()); // hidden by the failure
    EXPECT_EQ(m_server.area(Serial, Id, 3).Share, QStringLiteral("1")); // the area is given back
}

} // namespace
