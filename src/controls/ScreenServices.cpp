#include "controls/ScreenServices.h"

#include "controls/ImeStartEnd.h"
#include "controls/MessageDlg2.h"
#include "controls/StandardMessageBox.h"
#include "controls/WorkRunner.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {
TMessageBox2Sink g_messageSink;
TStandardFolderChooser g_folderChooser;
} // namespace

void InstallScreenServices()
{
    setMessageSink(&g_messageSink);
    setFolderChooser(&g_folderChooser);
    setWorkWaiter(screenWorkWaiter());
    InstallIMEStartEndHook();
}

void RemoveScreenServices()
{
    if (messageSink() == &g_messageSink)
        setMessageSink(nullptr);
    if (folderChooser() == &g_folderChooser)
        setFolderChooser(nullptr);
    if (workWaiter() == screenWorkWaiter())
        setWorkWaiter(nullptr);
    RemoveIMEStartEndHook();
}

bool InstallQtTranslation()
{
    // The program speaks Japanese whatever the desktop's language is.
    static QPointer<QTranslator> translator; // freed with the application
    if (translator)
        return true;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}
