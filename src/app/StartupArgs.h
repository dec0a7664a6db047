#pragma once
// The command line of a calling program and the version check of start-up.
#include <QString>
#include <QStringList>

struct TStartupArgs {
    enum Result {
        Ok,
        TooMany,  // more than one argument: nothing is read
        BadField, // field BadField is not a non-negative 32-bit integer
    };
    Result result = Ok;
    int BadFieldNo = 0;
    int PHandle = 0;
    int MessageID = 0;
    int FunctionID = 0;
    QString ExpFilePath;
    // An argument was given (a calling program started us).
    bool HasArgument = false;
};

// AArgs without the program name. One argument "handle,message,function,path":
// the three numbers must be decimal integers from 0 to 2^31-1; the path is
// everything after the third comma, commas included.
TStartupArgs ParseStartupArgs(const QStringList &AArgs);

// The box text for a refused field (1..3).
QString StartupFieldMessage(int AFieldNo);

// "17.0.0" style versions as numbers (two digits per part); true when the
// installed one is above 0 and at least the required one.
int VersionNumber(const QString &AVersion);
bool IsVersionSupported(const QString &AInstalled, const QString &ARequired);
