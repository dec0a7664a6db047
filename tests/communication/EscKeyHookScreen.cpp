// The Escape guard of packing and unpacking, with real widgets (off screen).
#include "CloudTransferFixture.h"
#include "communication/EscKeyHook.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A dialog that Escape would close, with an edit that takes other keys.
struct Window {
    QDialog dialog;
    // Deleted by the dialog, its parent. dialog must stay declared before edit, as this
    // initializer takes its address.
    QLineEdit *edit = new QLineEdit(&dialog);
    Window()
    {
        auto *l = new QVBoxLayout(&dialog);
        l->addWidget(edit);
        dialog.show();
        edit->setFocus();
    }
    // Escape to the dialog's edit, then a letter.
    void type(char ALetter)
    {
        QTest::keyClick(edit, Qt::Key_Escape);
        // Sent to the edit directly, so the letter arrives even when the Escape before it has
        // hidden the dialog.
        QTest::keyClick(edit, ALetter);
    }
    // A new QDialog's result already equals Rejected, so the visibility is what tells a closed
    // dialog from an untouched one.
    bool closedByEscape() const { return !dialog.isVisible() && dialog.result() == QDialog::Rejected; }
};

} // namespace

TEST(EscKeyHook, SwallowsEscapeOnlyWhileAGuardLives)
{
    // Declared outside the guards' block, so the same dialog is tried with a guard alive and after
    // the last one is gone.
    Window w;
    {
        const TEscKeyHook outer;
        EXPECT_TRUE(TEscKeyHook::Installed());
        {
            // A second guard keeps the first one's filter.
            const TEscKeyHook inner;
        }
        EXPECT_TRUE(TEscKeyHook::Installed());
        w.type('a');
        EXPECT_TRUE(w.dialog.isVisible());
        EXPECT_EQ(w.edit->text(), QStringLiteral("a"));
    }
    EXPECT_FALSE(TEscKeyHook::Installed());
    w.type('b');
    EXPECT_TRUE(w.closedByEscape());
}

class EscDuringPackingTest : public CloudTransferTest {
protected:
    void SetUp() override
    {
        CloudTransferTest::SetUp();
        m_core->FProcType = 20;
        m_core->Hooks.StepLine = [this](int n, const QString &t, TTusinStepState s) {
            // True from step 2's Running report until the next report of whatever step or state,
            // which clears it.
            m_packing = n == 2 && s == TTusinStepState::Running;
            // Removed as the step is reported, so the pack that follows finds no backup file.
            if (m_packing && m_breakPack)
                QFile::remove(jobPlaceFile("ComS", QStringLiteral("cpacc.fbk3")));
            if (n == 4 && s == TTusinStepState::Running)
                m_server.switches().ServerTime = QStringLiteral("2026/12/14 09:30:00");
            m_steps << QString::number(n) + QLatin1Char(' ') + t;
        };
    }
    bool m_packing = false;
    // The hook reads this when it runs, so a test can set it after SetUp.
    bool m_breakPack = false;
};

TEST_F(EscDuringPackingTest, EscapeReachesNoWindowWhilePacking)
{
    Window w;
    int packTyped = 0, uploadTyped = 0;
    bool closedAfterPacking = false;
    m_core->Hooks.Progress = [&](qint64, qint64) {
        if (m_packing && w.dialog.isVisible()) {
            w.type('p');
            ++packTyped;
        } else if (!m_packing && packTyped > 0 && !closedAfterPacking) {
            // The upload: the guard is gone.
            w.type('u');
            ++uploadTyped;
            // Once true, later progress calls type nothing more; until then each upload call adds
            // one counted 'u'.
            closedAfterPacking = w.closedByEscape();
        }
        return true;
    };
    // false is the answer of a send that went through; the broken pack below answers true.
    EXPECT_FALSE(m_core->fnDataSousin());
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    // Without this, a send that reported no progress while packing would pass the text comparison
    // with two empty strings.
    EXPECT_GT(packTyped, 0);
    // Three calls while packing and one in the upload must give "pppu".
    EXPECT_EQ(w.edit->text(), QString(packTyped, QLatin1Char('p')) + QString(uploadTyped, QLatin1Char('u')));
    EXPECT_TRUE(closedAfterPacking);
    EXPECT_FALSE(TEscKeyHook::Installed());
}

TEST_F(EscDuringPackingTest, TheGuardIsGoneAfterAFailedPack)
{
    m_breakPack = true;
    EXPECT_TRUE(m_core->fnDataSousin());
    ASSERT_FALSE(m_sink.entries().isEmpty());
    EXPECT_EQ(m_sink.last().text, QStringLiteral("　\r\nバックアップファイルが見つかりません。\r\n "));
    EXPECT_FALSE(TEscKeyHook::Installed());
    Window w;
    w.type('x');
    EXPECT_TRUE(w.closedByEscape());
    EXPECT_EQ(leftovers(), QStringList());
}

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
