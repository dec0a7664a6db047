#include "controls/ScreenServices.h"

#include "controls/ImeStartEnd.h"
#include "controls/StandardMessageBox.h"

namespace {
TStandardMessageSink g_messageSink;
TStandardFolderChooser g_folderChooser;
} // namespace

void InstallScreenServices()
{
    setMessageSink(&g_messageSink);
    setFolderChooser(&g_folderChooser);
    InstallIMEStartEndHook();
}

void RemoveScreenServices()
{
    if (messageSink() == &g_messageSink)
        setMessageSink(nullptr);
    if (folderChooser() == &g_folderChooser)
        setFolderChooser(nullptr);
    RemoveIMEStartEndHook();
}
