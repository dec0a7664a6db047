/*
 * Answers which Windows generation to follow and who is logged on, from Qt and the password
 * database.
 */
#include "foundation/SystemInfo.h"

#include <QOperatingSystemVersion>

#include <pwd.h>
#include <unistd.h>

int GetOSMajorVersion()
{
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    if (current.type() == QOperatingSystemVersion::Windows)
        return current.majorVersion();
    return FollowedWindowsMajorVersion;
}

QString GetWinUserName()
{
    QString name;
    if (const passwd *pw = ::getpwuid(::geteuid()))
        name = QString::fromLocal8Bit(pw->pw_name);
    // USER steps in when the effective user has no password entry.
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name.left(1024);
}
