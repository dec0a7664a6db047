// Two Unix users of one group share one installation (its folders group-
// writable with the set-group-id bit, umask 002), one after the other: each
// user's program starts up to its log-on, then writes the connection settings
// file and a data set's information file that the other user's program wrote
// last. A settings file the second user cannot read is named in the refusal.
// The users' programs are this test program run again as those users.
#include "AppTestSupport.h"
#include "LogonDriver.h"
#include "app/AppIniSettings.h"
#include "app/SeisyouMain.h"
#include "database/DataIniFile.h"
#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "support/CiSkip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Two users and the group they share; none of them needs to be listed.
constexpr uid_t UserA = 65533;
constexpr uid_t UserB = 65534;
constexpr gid_t SharedGroup = 65530;

constexpr char ActVariable[] = "TV_GROUP_USER_ACT";
constexpr char DataSetVariable[] = "TV_GROUP_USER_DATASET";

void say(const QString &ALine)
{
    std::printf("%s\n", ALine.toUtf8().constData());
    std::fflush(stdout);
}

// One user's program: the start up to the log-on box (cancelled there), then,
// with "write N", the connection state N and "WRITER=N" in the data set's
// information file, each said as read before ("read": only read). Says "@logon" when the box
// showed, "@box TEXT" for every box, "@read CONNECT WRITER", "@wrote".
TEST(GroupUsers, Program)
{
    const QStringList act = qEnvironmentVariable(ActVariable).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (act.isEmpty())
        GTEST_SKIP() << "runs as a user's program of a two-user case";
    apptest::app();
    RecordingMessageSink sink;
    IMessageSink *old = setMessageSink(&sink);
    bool logon = false;
    onLogon([&logon](TLogonBox &box) {
        logon = true;
        box.CancelBtn->click();
    });
    const int end = RunSeisyou(QDir(qEnvironmentVariable("TV_PROGRAM_DIR")).filePath(QStringLiteral("seisyou")), {});
    setMessageSink(old);
    DestroyDataModule();
    for (const auto &e : sink.entries())
        say(QStringLiteral("@box ") + QString(e.text).replace(QLatin1Char('\r'), QLatin1Char('|')));
    if (!logon)
        return;
    say(QStringLiteral("@logon %1").arg(end));
    const TDataIniFile info(qEnvironmentVariable(DataSetVariable));
    say(QStringLiteral("@read %1 %2")
            .arg(AppIniSettings::GetConStateIniFile())
            .arg(info.read().value(QStringLiteral("TEST"), QStringLiteral("WRITER"), QStringLiteral("-"))));
    if (act.size() == 2 && act[0] == QLatin1String("write")) {
        const QString value = act[1];
        AppIniSettings::SetConStateIniFile(value.toInt());
        TDataIniFile(qEnvironmentVariable(DataSetVariable)).update([&value](TMemIniFile &AIni) {
            AIni.writeString(QStringLiteral("TEST"), QStringLiteral("WRITER"), value);
            return true;
        });
        say(QStringLiteral("@wrote"));
    }
}

struct Stat {
    uid_t uid = 0;
    gid_t gid = 0;
    int mode = -1;
};

Stat statOf(const QString &APath)
{
    struct stat st {};
    if (::stat(QFile::encodeName(APath).constData(), &st) != 0)
        return {};
    return {st.st_uid, st.st_gid, int(st.st_mode & 07777)};
}

// A folder of the installation as a group's installation has it.
void share(const QString &AFolder)
{
    ASSERT_EQ(::chown(QFile::encodeName(AFolder).constData(), uid_t(-1), SharedGroup), 0) << AFolder.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(AFolder).constData(), 02775), 0);
}

struct GroupUsersFixture : ::testing::Test {
    apptest::Installation inst;
    QString dataSet;
    QString homes;

    void SetUp() override
    {
        if (::geteuid() != 0)
            TV_SKIP_OR_FAIL_UNDER_CI("other users need root");
        // Every user reaches the installation; the temporary folder's own mode is the owner's.
        ASSERT_EQ(::chmod(QFile::encodeName(inst.dir.path()).constData(), 0755), 0);
        dataSet = inst.data + QStringLiteral("/d1");
        ASSERT_TRUE(QDir().mkpath(dataSet));
        apptest::writeUtf16(dataSet + QStringLiteral("/tvacc2.ini"), QStringLiteral("[TEST]\nWRITER=root\n"));
        for (const QString &folder : {inst.appdata, inst.appdata + QStringLiteral("/zembra"), inst.root, inst.data,
                                      dataSet, inst.runtime})
            share(folder);
        for (const QString &file : {inst.appdata + QStringLiteral("/registry.ini"), dataSet + QStringLiteral("/tvacc2.ini")}) {
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), uid_t(-1), SharedGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(inst.bin).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(inst.bin + QStringLiteral("/AppInfo.ini")).constData(), 0644), 0);
        homes = inst.dir.filePath(QStringLiteral("home"));
        for (const uid_t user : {UserA, UserB}) {
            const QString home = homes + QLatin1Char('/') + QString::number(user);
            ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/documents")));
            for (const QString &d : {home, home + QStringLiteral("/documents")})
                ASSERT_EQ(::chown(QFile::encodeName(d).constData(), user, user), 0);
        }
    }

    // This test program, copied into the installation: the folder it was
    // built in may be closed to other users (a clone in a private temporary
    // folder).
    QString program()
    {
        const QString copy = inst.dir.filePath(QStringLiteral("users-program"));
        if (!QFileInfo::exists(copy)) {
            EXPECT_TRUE(QFile::copy(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), copy));
            EXPECT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
        }
        return copy;
    }

    // Runs the user's program to its end; its output.
    QString run(uid_t AUser, const QString &AAct)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = homes + QLatin1Char('/') + QString::number(AUser);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("TV_DOCUMENTS"), home + QStringLiteral("/documents"));
        // The single-instance locks are each user's, as the session's runtime folder is.
        env.insert(QStringLiteral("TV_RUNTIME_DIR"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(ActVariable), AAct);
        env.insert(QString::fromLatin1(DataSetVariable), dataSet);
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([AUser] {
            const gid_t groups[] = {SharedGroup};
            if (::setgroups(1, groups) != 0 || ::setgid(AUser) != 0 || ::setuid(AUser) != 0)
                ::_exit(100);
            ::umask(002);
        });
        child.setWorkingDirectory(home);
        child.start(program(), {QStringLiteral("--gtest_filter=GroupUsers.Program")});
        EXPECT_TRUE(child.waitForFinished(120000));
        // Its own lines only: the child's test report would read as this one's.
        QString out;
        for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('@')))
                out += line + QLatin1Char('\n');
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        return out;
    }
};

TEST_F(GroupUsersFixture, EachUsersProgramReadsAndWritesWhatTheOtherWrote)
{
    // The first start writes the settings file with its defaults; then each
    // user in turn reads what the other wrote last and writes its own.
    QString out = run(UserA, QStringLiteral("write 1"));
    ASSERT_TRUE(out.contains(QStringLiteral("@logon 2\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("@read 0 root\n"))) << out.toStdString();
    ASSERT_TRUE(out.contains(QStringLiteral("@wrote\n"))) << out.toStdString();
    const struct {
        uid_t user;
        const char *act;
        const char *read;
    } turns[] = {
        {UserB, "write 0", "@read 1 1\n"},
        {UserA, "write 1", "@read 0 0\n"},
        {UserB, "read", "@read 1 1\n"},
    };
    for (const auto &t : turns) {
        SCOPED_TRACE(t.act);
        out = run(t.user, QString::fromLatin1(t.act));
        EXPECT_FALSE(out.contains(QStringLiteral("@box"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("@logon 2\n"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromLatin1(t.read))) << out.toStdString();
        if (QByteArray(t.act).startsWith("write")) {
            EXPECT_TRUE(out.contains(QStringLiteral("@wrote\n"))) << out.toStdString();
        }
    }
    // The settings hold a password: the group's, nobody else's.
    const Stat settings = statOf(inst.appIni());
    EXPECT_EQ(settings.gid, SharedGroup);
    EXPECT_EQ(settings.mode, 0660);
    const Stat info = statOf(dataSet + QStringLiteral("/tvacc2.ini"));
    EXPECT_EQ(info.gid, SharedGroup);
    EXPECT_EQ(info.mode, 0664);
    // A start that changes nothing writes nothing.
    EXPECT_EQ(settings.uid, UserA);
}

// The settings file as an older program left it, its user's alone: the other
// user's program names the file it cannot read, with the program's name in
// the words, and leaves the file as it was.
TEST_F(GroupUsersFixture, ASettingsFileTheUserCannotReadIsNamed)
{
    ASSERT_TRUE(run(UserA, QStringLiteral("read")).contains(QStringLiteral("@logon 2\n")));
    const QByteArray file = QFile::encodeName(inst.appIni());
    ASSERT_EQ(::chown(file.constData(), UserA, UserA), 0);
    ASSERT_EQ(::chmod(file.constData(), 0600), 0);
    QFile f(inst.appIni());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    const QString out = run(UserB, QStringLiteral("read"));
    EXPECT_FALSE(out.contains(QStringLiteral("@logon"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("@box アプリケーションの初期設定がおこなわれていないため|星匠連動コンポーネントを終了します。")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(inst.appIni())) << out.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(statOf(inst.appIni()).uid, UserA);
}

} // namespace
