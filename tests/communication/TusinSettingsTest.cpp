/*
 * Checks that the communication settings survive a write and a read, and that missing or unusable
 * values give the defaults. TV_REGISTRY directs the registry store to an ini file in a temporary
 * folder, so the tests leave the machine's settings alone. The fixture has to set it before the
 * first read or write.
 */
#include "communication/TusinSettings.h"
#include "database/DbAdminSettings.h"
#include "platform/os/RegistryStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

class TusinSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TV_REGISTRY", m_tmp.filePath(QStringLiteral("registry.ini")).toLocal8Bit()); }
    // The temporary folder goes with the fixture, so the variable must not outlive it for later
    // tests in the same process.
    void TearDown() override { qunsetenv("TV_REGISTRY"); }
    QTemporaryDir m_tmp;
};

TEST_F(TusinSettingsTest, DefaultsAreTheMemberServersValues)
{
    const TTusinSettings s = ReadTusinSettings();
    EXPECT_TRUE(s.Host.isEmpty());
    EXPECT_EQ(s.Port, 443);
    EXPECT_EQ(s.FtpPort, 21);
    EXPECT_EQ(s.FtpTls, TTusinFtpTls::Try);
    EXPECT_EQ(s.ConnectTimeoutMs, 100000);
    EXPECT_EQ(s.ReadTimeoutMs, 500000);
    EXPECT_EQ(s.PackagePrefix, DefaultPackagePrefix());
    EXPECT_EQ(s.PackagePrefix.size(), 6);
}

TEST_F(TusinSettingsTest, StoredValuesAreRead)
{
    // The numbers, the TLS mode and the prefix differ from the defaults, so a field that is not
    // stored or not read shows up.
    TTusinSettings s;
    s.Host = QStringLiteral("member.example");
    s.Port = 8443;
    s.Sserial = QStringLiteral("S77");
    s.Sfolder = QStringLiteral("F1");
    s.CaFile = QStringLiteral("/etc/member.pem");
    s.FtpPort = 2121;
    s.FtpTls = TTusinFtpTls::Required;
    s.ConnectTimeoutMs = 1000;
    s.ReadTimeoutMs = 2000;
    s.PackagePrefix = QStringLiteral("Ab12Cd");
    ASSERT_TRUE(WriteTusinSettings(s));
    const TTusinSettings r = ReadTusinSettings();
    EXPECT_EQ(r.Host, s.Host);
    EXPECT_EQ(r.Port, 8443);
    EXPECT_EQ(r.Sserial, QStringLiteral("S77"));
    EXPECT_EQ(r.Sfolder, QStringLiteral("F1"));
    EXPECT_EQ(r.CaFile, s.CaFile);
    EXPECT_EQ(r.FtpPort, 2121);
    EXPECT_EQ(r.FtpTls, TTusinFtpTls::Required);
    EXPECT_EQ(r.ConnectTimeoutMs, 1000);
    EXPECT_EQ(r.ReadTimeoutMs, 2000);
    EXPECT_EQ(r.PackagePrefix, QStringLiteral("Ab12Cd"));

    // Values out of range fall back to the defaults.
    RegistryStore reg(RegistryStore::Root::LocalMachine);
    // Opens the key that ReadTusinSettings reads, to plant values without going through
    // WriteTusinSettings.
    ASSERT_TRUE(reg.openKey(DbAdminSettingsKey(), true));
    // Ports end at 65535, so 70000 is out of range; the FTP port gets text where a number belongs,
    // and the prefix is empty. Each must fall back by itself.
    reg.writeInteger(TusinSettingNames::Port, 70000);
    reg.writeString(TusinSettingNames::FtpPort, QStringLiteral("abc"));
    reg.writeString(TusinSettingNames::PackagePrefix, QString());
    const TTusinSettings d = ReadTusinSettings();
    EXPECT_EQ(d.Port, 443);
    EXPECT_EQ(d.FtpPort, 21);
    EXPECT_EQ(d.PackagePrefix, DefaultPackagePrefix());
}
