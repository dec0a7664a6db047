/*
 * Checks the application's ini file on a real file system: when it is rewritten, with which bytes,
 * mode and group, and how its sections arrive in SystemDef. SystemDef is global and works both
 * ways, giving defaults for a new file and taking the values read, so the fixture presets it
 * before each test. A test typically writes an ini text, calls AppIniSettings or AppIniCreate, and
 * compares SystemDef, the file's text or its stat data. The test about other users needs root and
 * does its reading in a forked child.
 */
#include "AppTestSupport.h"
#include "app/AppIniCreateBox.h"
#include "app/AppIniSettings.h"
#include "platform/os/IniFile.h"
#include "support/CiSkip.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// googletest builds a new fixture for each test, so inst is fresh, while the SystemDef fields
// would carry over from the test before without SetUp. The preset folder, user and password are
// the values later expected in a file written from defaults.
struct AppIniFixture : ::testing::Test {
    apptest::Installation inst;
    void SetUp() override
    {
        SystemDef.APPINI = inst.appIni();
        SystemDef.IBPATHDEF = QStringLiteral("\\tmp\\Demo\\Data");
        SystemDef.IBUSER = QStringLiteral("TAVREL");
        SystemDef.PASWORD = QStringLiteral("wendor");
        SystemDef.SERVERNAME = QStringLiteral("pc01");
    }
    // Reads the disk on each call, so a text taken earlier can be compared with a later one.
    QString text() const { return apptest::readUtf16(inst.appIni()); }
};

// Permission bits including set-id and sticky. A failed stat gives -1, which equals no mode, so a
// missing file fails the comparison instead of passing by chance.
int modeOf(const QString &APath)
{
    struct stat st {};
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The file every run of every user reads is written only when a setting
// changes (a rewrite would make it the writer's), and one of this user's
// left owner-only by an older run becomes the group's. A file that is there
// but cannot be read is refused, never taken for a missing one.
TEST_F(AppIniFixture, WrittenOnlyWhenASettingChangesAndNeverOverAnUnreadableFile)
{
    // The first call creates the file and the second settles CONNECT at 0, so the calls in the
    // loop below have nothing left to change.
    AppIniSettings::ReadStartupSettings();
    AppIniSettings::SetConStateIniFile(0);
    // The inode number serves as evidence: a file replaced by a new one gets another inode, while
    // an untouched file keeps its own.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(inst.appIni()).constData(), &before), 0);
    for (int i = 0; i < 2; ++i) {
        AppIniSettings::ReadStartupSettings();
        AppIniSettings::SetConStateIniFile(0);
        AppIniSettings::MakeLocalIniFile(0);
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(inst.appIni()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten without a change";
    // A real change, from 0 to 1, must replace the file, which shows that the inode comparison
    // above can tell the difference.
    AppIniSettings::SetConStateIniFile(1);
    ASSERT_EQ(::stat(QFile::encodeName(inst.appIni()).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(AppIniSettings::GetConStateIniFile(), 1);
    EXPECT_EQ(modeOf(inst.appIni()), 0660);

    // The value set next is the one already stored, so the move from 0600 to 0660 must come from
    // the mode check and not from a changed setting.
    ASSERT_EQ(::chmod(QFile::encodeName(inst.appIni()).constData(), 0600), 0);
    AppIniSettings::SetConStateIniFile(1);
    EXPECT_EQ(modeOf(inst.appIni()), 0660);

    // Something at the name that reads as no file (here a folder): refused,
    // and nothing written over it.
    ASSERT_TRUE(QFile::remove(inst.appIni()));
    // A folder also fails to read for root, whom permission bits alone would not stop, so the case
    // holds whoever runs the test.
    ASSERT_TRUE(QDir().mkdir(inst.appIni()));
    try {
        AppIniSettings::ReadStartupSettings();
        // Reached when no exception came; the failure is recorded and the checks after the try
        // block still run.
        ADD_FAILURE() << "a file that cannot be read was taken";
    } catch (const EIniFileException &e) {
        // The exception must carry the system's error number and, in its message, the path, so
        // that the user can find the file.
        EXPECT_EQ(e.error(), EISDIR);
        EXPECT_TRUE(e.message().contains(inst.appIni())) << e.message().toStdString();
    }
    // The folder must still be there: the refusal may not have replaced it with a new ini file.
    EXPECT_TRUE(QFileInfo(inst.appIni()).isDir());
}

// The file holds the password: a start that finds it readable by others (as
// an installer left it) or not the group's to write gives it to the group
// (0660, the folder's group), its bytes as they were, whoever owns it (also
// one the starter may not write), also in a group's folder without the
// set-group-id bit.
TEST_F(AppIniFixture, AFileFoundReadableByOthersIsWrittenAnewAsTheGroups)
{
    // Giving files to other users and switching to them with setuid both need root.
    if (::geteuid() != 0)
        TV_SKIP_OR_FAIL_UNDER_CI("other users need root");
    // Bare numbers are enough, since chown, setgid and setuid do not need an account of that name.
    // UserA's number is also used as a group, standing for the owner's own group.
    constexpr uid_t UserA = 65533;
    constexpr uid_t UserB = 65534;
    constexpr gid_t SharedGroup = 65530;
    // The child runs as a user who does not own these folders, so it needs search permission on
    // each of them to reach the ini file.
    for (const QString &folder : {inst.dir.path(), inst.appdata, inst.appdata + QStringLiteral("/zembra")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The file belongs to UserA in each case, and the starter is either UserA or UserB. With 02775
    // a new file takes the folder's group by itself; with 0775 it would get the starter's group,
    // so the shared group has to be set explicitly.
    const struct {
        const char *name;
        int folderMode;
        gid_t fileGroup;
        int fileMode;
        uid_t starter;
    } cases[] = {
        {"the starter's own, 0644, its own group", 02775, UserA, 0644, UserA},
        {"another user's, 0664", 02775, SharedGroup, 0664, UserB},
        {"another user's, 0664, no set-group-id bit", 0775, SharedGroup, 0664, UserB},
        // Not the starter's to write: the group's folder lets it replace the file.
        {"another user's, 0644, its owner's group", 02775, UserA, 0644, UserB},
        {"another user's, 0644, the group's, no set-group-id bit", 0775, SharedGroup, 0644, UserB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = QFile::encodeName(inst.appIni());
        // The folder belongs to root and the shared group, so a starter can create or replace
        // files in it through its group membership alone.
        ASSERT_EQ(::chown(QFile::encodeName(inst.root).constData(), 0, SharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(inst.root).constData(), mode_t(c.folderMode)), 0);
        // Each case begins with a new file of known owner and mode. The result is not checked,
        // because the first case may find nothing to remove.
        QFile::remove(inst.appIni());
        // The password differs from the preset "wendor", so the child can tell a file that was
        // read from one that was not.
        apptest::writeUtf16(inst.appIni(), QStringLiteral("[LOCAL]\nSYSDIR=\\srv\\data\nUSER=TAVREL\nPASSWORD=Secret9\n"));
        ASSERT_EQ(::chown(file.constData(), UserA, c.fileGroup), 0);
        ASSERT_EQ(::chmod(file.constData(), mode_t(c.fileMode)), 0);
        QFile f(inst.appIni());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        // Changing user cannot be undone in the child, so it happens in a separate process and the
        // parent stays root for the next case.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit and so does not run the parent's test cleanup. Its codes
        // are 100 when the user could not be changed, 1 for an exception, 2 for a wrong password
        // and 0 for success.
        if (child == 0) {
            const gid_t groups[] = {SharedGroup};
            // Groups come first and the user last: after setuid the process no longer has the
            // right to change its groups. The shared group is a supplementary one, not the child's
            // main group.
            if (::setgroups(1, groups) != 0 || ::setgid(c.starter) != 0 || ::setuid(c.starter) != 0)
                ::_exit(100);
            ::umask(022);
            // Under the umask 022 set above, a newly created file loses group write, so 0660 is
            // reached only if the mode is set explicitly.
            try {
                AppIniSettings::ReadStartupSettings();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(SystemDef.PASWORD == QLatin1String("Secret9") ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED is tested first because the exit code has no meaning when a signal ended the
        // child.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        struct stat st {};
        ASSERT_EQ(::stat(file.constData(), &st), 0);
        // Mode and group are read by the parent after the child has ended. All five cases must
        // arrive at the same result, whatever they started from.
        EXPECT_EQ(int(st.st_mode & 07777), 0660) << std::oct << st.st_mode;
        EXPECT_EQ(st.st_gid, SharedGroup);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Only owner, group and mode may differ; the content must match the bytes read before the
        // fork.
        EXPECT_EQ(f.readAll(), before);
        f.close();
        // No file whose name starts with "~" may remain beside the ini file, hidden ones included.
        EXPECT_EQ(QDir(inst.root).entryList({QStringLiteral("~*")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(AppIniFixture, DefaultsAreWrittenByteForByte)
{
    ASSERT_TRUE(AppIniSettings::MakeLocalIniFile(1));
    QFile f(inst.appIni());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // LOCAL takes its folder, user and password from the values preset in SetUp. HOSTNAME is empty
    // although SERVERNAME was preset to "pc01", and SERVER gets the user and password but no
    // folder.
    const QString golden = QStringLiteral(
        "[APPLICATION]\r\nTOP=0\r\nLEFT=0\r\nWIDTH=1024\r\nHEIGHT=738\r\nCONNECT=0\r\n"
        "[LOCAL]\r\nHOSTNAME=\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=\\tmp\\Demo\\Data\r\nUSER=TAVREL\r\nPASSWORD=wendor\r\n"
        "[SERVER]\r\nHOSTNAME=\r\nGOGLOBAL=NO\r\nGROUP=NO\r\nSYSDIR=\r\nUSER=TAVREL\r\nPASSWORD=wendor\r\n");
    // The file starts with the byte order mark FF FE, followed by two bytes for each UTF-16 unit,
    // low byte first: "[A" is 5B 00 41 00. The length 2 is given because the text goes on as raw
    // bytes, not as a C string.
    QByteArray expected("\xff\xfe", 2);
    expected.append(reinterpret_cast<const char *>(golden.utf16()), golden.size() * 2);
    EXPECT_EQ(bytes, expected) << apptest::readUtf16(inst.appIni()).toStdString();
    // It holds a password: the installation's group reads and writes it, nobody else.
    EXPECT_EQ(modeOf(inst.appIni()), 0660);
    EXPECT_EQ(SystemDef.SERVERNAME, QString()); // stand-alone has no host
}

TEST_F(AppIniFixture, StartupWritesAMissingOrEmptyFileAndReadsLocalAsWritten)
{
    // Missing file: written, then read.
    AppIniSettings::ReadStartupSettings();
    // The file must exist after the call, and SystemDef must hold the values that were just
    // written to it.
    EXPECT_TRUE(QFileInfo::exists(inst.appIni()));
    EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("\\tmp\\Demo\\Data"));
    EXPECT_EQ(SystemDef.GROUPID, 10000);

    // An empty LOCAL section is written again; old sections go.
    apptest::writeUtf16(inst.appIni(), QStringLiteral("[DATABASE]\nX=1\n[LOCAL]\n[SERVER]\nHOSTNAME=srv\n"));
    // Sets the folder that the rewritten LOCAL section must receive, so the check below does not
    // depend on the earlier read.
    SystemDef.IBPATHDEF = QStringLiteral("\\tmp\\Demo\\Data");
    AppIniSettings::ReadStartupSettings();
    EXPECT_TRUE(text().contains(QStringLiteral("SYSDIR=\\tmp\\Demo\\Data")));
    EXPECT_FALSE(text().contains(QStringLiteral("[DATABASE]")));

    // Start-up rules: "yes" in any case; "/" becomes "\"; case of folder and
    // password kept; the host is dropped (stand-alone).
    apptest::writeUtf16(inst.appIni(),
                        QStringLiteral("[LOCAL]\nHOSTNAME=pc9\nGOGLOBAL=yes\nGROUP=Y\nSYSDIR=/Srv/Data/Sys\n"
                                       "USER=tavrel\nPASSWORD=MiXed9Pw\n"));
    // The input mixes slashes and cases on purpose: "/Srv/Data/Sys" must arrive as "\Srv\Data\Sys"
    // and "tavrel" as "TAVREL", while "MiXed9Pw" stays as typed.
    AppIniSettings::ReadStartupSettings();
    EXPECT_TRUE(SystemDef.GOGLOBAL == false); // start-up is stand-alone afterwards
    EXPECT_TRUE(SystemDef.GROUP == false);
    EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("\\Srv\\Data\\Sys"));
    EXPECT_EQ(SystemDef.IBUSER, QStringLiteral("TAVREL"));
    EXPECT_EQ(SystemDef.PASWORD, QStringLiteral("MiXed9Pw"));
    EXPECT_EQ(SystemDef.SERVERNAME, QString());
}

TEST_F(AppIniFixture, SectionReadingAndConnectionState)
{
    // LOCAL and SERVER hold different values, so each read below shows which section it used: 0
    // reads LOCAL and 1 reads SERVER.
    apptest::writeUtf16(inst.appIni(),
                        QStringLiteral("[APPLICATION]\nCONNECT=1\n[LOCAL]\nGOGLOBAL=yes\nSYSDIR=x\n"
                                       "[SERVER]\nHOSTNAME=srv01\nGOGLOBAL=YES\nGROUP=YES\nSYSDIR=D:\\Data\\Sys\n"
                                       "USER=tavrel\nPASSWORD=Pw9X\n"));
    AppIniSettings::GetDataBaseInfoIniFile(0);
    EXPECT_FALSE(SystemDef.GOGLOBAL); // only "YES" exactly
    // The call answers 1 here and fills SystemDef from SERVER, replacing what the LOCAL read left
    // there.
    EXPECT_EQ(AppIniSettings::GetDataBaseInfoIniFile(1), 1);
    EXPECT_EQ(SystemDef.SERVERNAME, QStringLiteral("srv01"));
    EXPECT_TRUE(SystemDef.GOGLOBAL);
    // GROUP stays false although the section says YES, unlike GOGLOBAL just above.
    EXPECT_FALSE(SystemDef.GROUP);
    EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("D:\\Data\\Sys"));
    EXPECT_EQ(SystemDef.IBUSER, QStringLiteral("TAVREL"));
    EXPECT_EQ(SystemDef.PASWORD, QStringLiteral("Pw9X"));
    // Missing keys read their defaults.
    AppIniSettings::GetDataBaseInfoIniFile(2);
    // The read before left "Pw9X" in SystemDef, so "wendor" shows that a missing key brings the
    // default back instead of keeping the old value.
    EXPECT_EQ(SystemDef.IBUSER, QStringLiteral("TAVREL"));
    EXPECT_EQ(SystemDef.PASWORD, QStringLiteral("wendor"));

    EXPECT_EQ(AppIniSettings::GetConStateIniFile(), 1);
    // The value 3 is not taken over: the state read afterwards is still the 1 from the file.
    AppIniSettings::SetConStateIniFile(3);
    EXPECT_EQ(AppIniSettings::GetConStateIniFile(), 1);
    AppIniSettings::SetConStateIniFile(0);
    EXPECT_EQ(AppIniSettings::GetConStateIniFile(), 0);
    // Text that is not a number reads as 0.
    apptest::writeUtf16(inst.appIni(), QStringLiteral("[APPLICATION]\nCONNECT=x\n"));
    EXPECT_EQ(AppIniSettings::GetConStateIniFile(), 0);
}

TEST_F(AppIniFixture, DefaultDatabaseUserComesFromTheApplicationInformation)
{
    // These answers come before the test writes its own [Database] section, and they are the same
    // user and password that SetUp presets.
    EXPECT_EQ(AppIniSettings::DefaultDbUser(inst.bin), QStringLiteral("TAVREL"));
    EXPECT_EQ(AppIniSettings::DefaultDbPassword(inst.bin), QStringLiteral("wendor"));
    apptest::writeUtf16(inst.bin + QStringLiteral("/AppInfo.ini"),
                        apptest::appInfoText(QStringLiteral("[Database]\nUser=LINKUSER\nPassword=S3cret\n")));
    // The same calls must now give the new values, so an answer may not be kept from the first
    // pair of calls.
    EXPECT_EQ(AppIniSettings::DefaultDbUser(inst.bin), QStringLiteral("LINKUSER"));
    EXPECT_EQ(AppIniSettings::DefaultDbPassword(inst.bin), QStringLiteral("S3cret"));
}

TEST_F(AppIniFixture, DataServerSettingsAreCheckedBeforeWriting)
{
    // Creates the file with its defaults and empties SERVERNAME, which the check after the refusal
    // relies on.
    AppIniSettings::MakeLocalIniFile(1);
    AppType = vqatCS;
    // No host in client/server: refused, nothing written, SystemDef kept.
    const QString before = text();
    // A host of one blank counts as missing. Apply answers with the message to show, and an empty
    // string means that the settings were written.
    EXPECT_EQ(AppIniCreate::Apply(QStringLiteral(" "), QStringLiteral("D:"), QStringLiteral("\\zovizavidiv2\\data"),
                                  QStringLiteral("TAVREL"), QStringLiteral("wendor")),
              QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"));
    EXPECT_EQ(text(), before);
    EXPECT_EQ(SystemDef.SERVERNAME, QStringLiteral(""));

    EXPECT_EQ(AppIniCreate::Apply(QStringLiteral("SRV01"), QStringLiteral("D:"), QStringLiteral("\\zovizavidiv2\\data"),
                                  QStringLiteral("tavrel"), QStringLiteral("MiXed")),
              QString());
    // Reads the SERVER section back from the file, so the checks cover what was stored and not
    // what Apply was given.
    AppIniSettings::GetDataBaseInfoIniFile(1);
    // The host is stored in lower case: "SRV01" comes back as "srv01". Drive and folder are joined
    // to one path, and the password keeps its case.
    EXPECT_EQ(SystemDef.SERVERNAME, QStringLiteral("srv01"));
    EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("D:\\zovizavidiv2\\data"));
    EXPECT_EQ(SystemDef.PASWORD, QStringLiteral("MiXed"));
    // LOCAL untouched.
    AppIniSettings::GetDataBaseInfoIniFile(0);
    EXPECT_EQ(SystemDef.IBPATHDEF, QStringLiteral("\\tmp\\Demo\\Data"));

    // With the host given, a blank user gets a message of its own, and the call after it does the
    // same for an empty password.
    EXPECT_EQ(AppIniCreate::Apply(QStringLiteral("SRV01"), QStringLiteral("D:"), QStringLiteral("\\d"),
                                  QStringLiteral(" "), QStringLiteral("x")),
              QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。"));
    EXPECT_EQ(AppIniCreate::Apply(QStringLiteral("SRV01"), QStringLiteral("D:"), QStringLiteral("\\d"),
                                  QStringLiteral("U"), QString()),
              QStringLiteral("データベースのパスワードが指定されていません。\r入力してください。"));
    // The drive list runs from "C:" to "Z:" and ends with an empty entry, so "Z:" is found at size
    // - 2.
    EXPECT_EQ(AppIniCreate::DriveItems().first(), QStringLiteral("C:"));
    EXPECT_EQ(AppIniCreate::DriveItems().at(AppIniCreate::DriveItems().size() - 2), QStringLiteral("Z:"));
    EXPECT_EQ(AppIniCreate::DriveItems().last(), QString());
}

} // namespace
