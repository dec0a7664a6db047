#pragma once
// The platform's standard message box as a message sink, and the standard
// folder and computer choosers, for the screens of the program.
#include "foundation/FolderUtils.h"
#include "foundation/MessageSink.h"

// Shows a simple message in the platform's standard message box ("\r" breaks
// lines; an empty caption shows the application's title).
class TStandardMessageSink final : public IMessageSink {
public:
    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override;
};

// The folder dialog and a text prompt for a computer name.
class TStandardFolderChooser final : public IFolderChooser {
public:
    bool chooseFolder(const QString &ATitle, const QString &AStartPath, const QString &ARoot,
                      QString &AChosen) override;
    bool chooseComputer(const QString &APrompt, QString &AName) override;
};
