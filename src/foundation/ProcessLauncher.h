#pragma once
// The launcher of dialogs registered under a process name (the function the
// main form puts into the launcher slot of ShellHooks.h).
#include <QString>
#include <QStringList>

class TSyoriClassList;

// Text of the error box when a name has no registered class or the class does
// not offer IProcShow.
extern const QString SyoriKidouNoInterfaceMessage;

// Starts the dialog registered under AName in the program's registry.
// AShowType 1 shows it modally, every other value modeless. AOptions holds
// name=value lines; the line "FormStyle=%d" (0 modeless, 2 modal) is added.
// Answers the dialog's ShowDisplay result, or -1 when nothing was shown: an
// empty name, the hourglass already showing (another start is in progress),
// or an unknown name / a class without IProcShow (after the error box).
// The hourglass shows while the dialog runs; the arrow is back afterwards.
int SyoriKidou(const QString &AName, int AShowType, const QString &AOptions);
// The same on a given registry.
int SyoriKidou(const TSyoriClassList &ARegistry, const QString &AName, int AShowType, const QString &AOptions);

// The option lines handed to SetOptions: the lines of AOptions followed by
// "FormStyle=%d".
QStringList SyoriKidouOptions(const QString &AOptions, int AShowType);
