/*
 * Drives the data server, password and log-on dialogs through their real widgets with synthetic
 * keys and clicks. Message boxes go to a recording sink, so a refusal can be read as text and does
 * not block the run. The fixture sets the globals and writes a settings file first, and the tests
 * compare what the dialogs show with what they store in that file. One table test calls the
 * password rules directly, without a dialog.
 */
#include "AppTestSupport.h"
#include "app/AppIniCreateBox.h"
#include "app/AppIniSettings.h"
#include "app/LogonBox.h"
#include "app/UpPasswordBox.h"
#include "database/DataModule.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the sink goes before the installation; TearDown has
// put the old sink back by then.
struct DialogFixture : ::testing::Test {
    apptest::Installation inst;
    RecordingMessageSink sink;
    IMessageSink *old = nullptr;
    void SetUp() override
    {
        old = setMessageSink(&sink);
        SystemDef.APPINI = inst.appIni();
        SystemDef.IBPATHDEF = QStringLiteral("\\tmp\\Demo\\Data");
        SystemDef.IBUSER = QStringLiteral("TAVREL");
        SystemDef.PASWORD = QStringLiteral("wendor");
        ProductConst.ServerDir = QStringLiteral("\\zovizavidiv2\\data");
        // Comes after the assignments above, so the settings file is made with the path, user and
        // server folder already in the globals.
        AppIniSettings::MakeLocalIniFile(1);
    }
    void TearDown() override { setMessageSink(old); }
};

TEST_F(DialogFixture, DataServerDialogWritesTheServerSection)
{
    AppType = vqatCS;
    // The search text must match the file exactly, \r\n included; without a match replace()
    // changes nothing and the drive would not be A:.
    apptest::writeUtf16(inst.appIni(), apptest::readUtf16(inst.appIni()).replace(
                                           QStringLiteral("[SERVER]\r\nHOSTNAME=\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR="),
                                           QStringLiteral("[SERVER]\r\nHOSTNAME=\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=A:\\x")));
    TAppIniCreateBox box;
    box.show();
    EXPECT_EQ(box.cmbDrive->currentText(), QStringLiteral("C:")); // a drive not listed shows C:
    EXPECT_EQ(box.txtDataPath->text(), QStringLiteral("\\zovizavidiv2\\data"));
    EXPECT_FALSE(box.txtDataPath->isEnabled());
    // Empty host: refused with a Yes box, the dialog stays.
    QTest::keyClick(&box, Qt::Key_F12);
    EXPECT_EQ(sink.last().text, QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"));
    EXPECT_EQ(sink.last().buttons, MsgButtons::Yes);
    EXPECT_TRUE(box.isVisible());
    // Typed in capitals, but the file is expected to hold srv01: the host name is stored in lower
    // case.
    QTest::keyClicks(box.txtHostName, QStringLiteral("SRV01"));
    box.cmbDrive->setCurrentText(QStringLiteral("D:"));
    box.grab().save(QStringLiteral("/tmp/i20_dataserver.png"));
    box.OKBtn->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    const QString text = apptest::readUtf16(inst.appIni());
    // SYSDIR is the chosen drive joined to the folder shown in the box: D: and \zovizavidiv2\data.
    EXPECT_TRUE(text.contains(QStringLiteral("[SERVER]\r\nHOSTNAME=srv01\r\nGOGLOBAL=NO\r\nGROUP=NO\r\n"
                                             "SYSDIR=D:\\zovizavidiv2\\data\r\n")))
        << text.toStdString();
    // A folder without a drive shows the empty entry, and is written without one.
    box.hide();
    box.SetConType(1);
    SystemDef.IBPATHDEF.clear();
    // The file changes while the dialog is hidden, so the empty drive seen after show() proves
    // that the settings are read again on showing.
    apptest::writeUtf16(inst.appIni(), apptest::readUtf16(inst.appIni()).replace(
                                           QStringLiteral("SYSDIR=D:\\zovizavidiv2\\data"),
                                           QStringLiteral("SYSDIR=\\zovizavidiv2\\data")));
    box.show();
    EXPECT_EQ(box.cmbDrive->currentText(), QString());
    box.OKBtn->click();
    EXPECT_TRUE(apptest::readUtf16(inst.appIni()).contains(QStringLiteral("SYSDIR=\\zovizavidiv2\\data\r\n")));
}

TEST_F(DialogFixture, PasswordDialogChecksItsFields)
{
    TUpPasswordBox box;
    // An empty current password selects the first-time layout, which hides the field for the
    // current one.
    box.SetNowPassword(QString());
    box.show();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("パスワードの設定"));
    EXPECT_FALSE(box.txtPasswordNow->isVisible());
    QTest::keyClicks(box.txtPasswordNew1, QStringLiteral("ab-c.1!"));
    EXPECT_EQ(box.txtPasswordNew1->text(), QStringLiteral("abc1")); // punctuation dropped
    QTest::keyClicks(box.txtPasswordNew2, QStringLiteral("abc2"));
    box.btnOk->click();
    EXPECT_EQ(sink.last().text, QStringLiteral("入力されたパスワードは一致しません。"));
    EXPECT_TRUE(box.isVisible());
    // The same box is corrected and accepted after the refusal, so a failed attempt must leave it
    // usable.
    box.txtPasswordNew2->setText(QStringLiteral("abc1"));
    box.btnOk->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.NewPassword(), QStringLiteral("abc1"));

    // Change layout: the current password must match exactly.
    box.SetNowPassword(QStringLiteral("Old1"));
    box.show();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("パスワードの変更"));
    EXPECT_TRUE(box.txtPasswordNow->isVisible());
    // Differs from Old1 only in case. The two new entries agree, so the current password is the
    // only possible reason for refusal.
    box.txtPasswordNow->setText(QStringLiteral("old1"));
    box.txtPasswordNew1->setText(QStringLiteral("N1"));
    box.txtPasswordNew2->setText(QStringLiteral("N1"));
    box.btnOk->click();
    EXPECT_EQ(sink.last().text, QStringLiteral("現在のパスワードが入力されたパスワードと一致しません。"));
    box.txtPasswordNow->setText(QStringLiteral("Old1"));
    box.btnOk->click();
    EXPECT_EQ(box.NewPassword(), QStringLiteral("N1"));
}

// The stored password is Old in each row, and the change flag decides whether the typed current
// one is checked at all. Row three has it empty with change off, and the complaint is about the
// new password instead. The rows ab and aB show that the comparison of the new entries respects
// case.
TEST(UpPasswordChecks, Table)
{
    const struct {
        bool change;
        const char *now, *n1, *n2, *text;
        int focus;
    } cases[] = {
        {true, "", "a", "a", "現在のパスワードが入力されていません。", 0},
        {true, "x", "a", "a", "現在のパスワードが入力されたパスワードと一致しません。", 0},
        {false, "", "", "a", "新しいパスワードが入力されていません。両方のボックスに入力して下さい。", 1},
        {false, "", "ab", "aB", "入力されたパスワードは一致しません。", 1},
        {true, "Old", "ab", "ab", "", 1},
    };
    for (const auto &c : cases) {
        // Starting from -1, which no row expects, shows that Check sets the focus index even when
        // it accepts the input and returns an empty text.
        int focus = -1;
        EXPECT_EQ(UpPassword::Check(c.change, QStringLiteral("Old"), QString::fromUtf8(c.now), QString::fromUtf8(c.n1),
                                    QString::fromUtf8(c.n2), &focus),
                  QString::fromUtf8(c.text));
        EXPECT_EQ(focus, c.focus);
    }
    EXPECT_EQ(UpPassword::FilterText(QStringLiteral("a-B_9 z!")), QStringLiteral("aB9z"));
}

TEST_F(DialogFixture, LogonDialogFollowsTheStoredConnectionType)
{
    CreateDataModule();
    // Stored before the box is built, since the box takes its initial choice from the file: 1
    // selects btnCS and vqatCS.
    AppIniSettings::SetConStateIniFile(1);
    {
        // The box is given a reference to the data module, so this inner scope ends its life
        // before DestroyDataModule.
        TLogonBox box(*DM);
        EXPECT_TRUE(box.InitFlg());
        EXPECT_TRUE(box.btnCS->isChecked());
        EXPECT_EQ(AppType, vqatCS);
        EXPECT_TRUE(box.btnServerSettei->isEnabled());
        box.btnSA->click();
        EXPECT_EQ(AppType, vqatSA);
        EXPECT_FALSE(box.btnServerSettei->isEnabled());
        box.show();
        // An offscreen window may not become the active one, in which case the application has no
        // focus widget; the box's own focus widget is accepted as well.
        EXPECT_EQ(QApplication::focusWidget() == box.txtOpCode || box.focusWidget() == box.txtOpCode, true);
        QTest::keyClicks(box.txtOpCode, QStringLiteral("1a2"));
        EXPECT_EQ(box.txtOpCode->text(), QStringLiteral("12")); // digits only
        box.grab().save(QStringLiteral("/tmp/i20_logon.png"));
        // Code 5: the box, no database touched, the dialog stays.
        box.txtOpCode->setText(QStringLiteral("5"));
        QTest::keyClick(&box, Qt::Key_F12);
        EXPECT_TRUE(box.isVisible());
        // The refusal has to come before any connection is opened, so the code is rejected without
        // looking it up in the system database.
        EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    }
    DestroyDataModule();
}

} // namespace
