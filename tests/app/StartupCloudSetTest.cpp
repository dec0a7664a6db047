// The selection dialog's cloud buttons as the start-up installs them: the
// settings button opens the cloud-share settings dialog on the data set, the
// send goes through the cloud-share service.
#include "app/StartupServices.h"
#include "controls/GuiTestApp.h"
#include "database/DataModuleFixture.h"
#include "dialogs/DataSentakuShareHooks.h"
#include "tusinforms/TusinSettei.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

QString q(const char *AText)
{
    return QString::fromUtf8(AText);
}

class StartupCloudSetTest : public DataModuleTest {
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
        SystemDef.DataSeigenNasi = 1;
        exec(local("dat/tvacc2.fdb"),
             QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='abcd12345678', PASWORD='pw12', CLOUD_LINE=0 WHERE REC=1"));
        ASSERT_TRUE(DM->fnAccDefConnected());
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataModuleTest::TearDown();
    }
};

struct OwnCloud : IDataSentakuCloud {
    int CloudSet(QWidget *, const QString &, int &, bool &) override { return 7; }
    int CloudSend(QWidget *, const QString &) override { return 7; }
};

TEST_F(StartupCloudSetTest, SelectionDialogReachesTheSettingsDialog)
{
    ASSERT_EQ(DataSentakuCloud(), nullptr);
    {
        const TStartupServicesGuard services(*DM);
        IDataSentakuCloud *cloud = DataSentakuCloud();
        ASSERT_NE(cloud, nullptr);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<TfrmTusinSettei *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            seen = true;
            EXPECT_EQ(w->ProcType(), 5);
            EXPECT_EQ(w->txtConID->text().remove(QLatin1Char('-')), QStringLiteral("abcd12345678"));
            QTest::keyClick(w, Qt::Key_Escape);
        });
        int line = -5;
        bool kara = true;
        EXPECT_EQ(cloud->CloudSet(nullptr, QStringLiteral("X:\\dat"), line, kara), 9); // cancelled
        EXPECT_TRUE(seen);
        EXPECT_EQ(line, -5);

        // The send of a data set without an area is refused by the service.
        m_sink.clear();
        const int sent = cloud->CloudSend(nullptr, QStringLiteral("X:\\dat"));
        EXPECT_GE(sent, 1);
        EXPECT_LE(sent, 9);
        ASSERT_GE(m_sink.count(), 1);
        EXPECT_EQ(m_sink.last().text, q("クラウドシェア領域が選択されていません。"));
    }
    EXPECT_EQ(DataSentakuCloud(), nullptr);

    // One installed before stays, also after the removal.
    OwnCloud own;
    SetDataSentakuCloud(&own);
    {
        const TStartupServicesGuard services(*DM);
        EXPECT_EQ(DataSentakuCloud(), &own);
    }
    EXPECT_EQ(DataSentakuCloud(), &own);
    SetDataSentakuCloud(nullptr);
}

} // namespace
