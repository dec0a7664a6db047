#include "controls/ScreenServices.h"

#include "controls/ButtonKeys.h"
#include "controls/ImeStartEnd.h"
#include "controls/MessageDlg2.h"
#include "controls/StandardMessageBox.h"
#include "controls/WorkRunner.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {
TMessageBox2Sink g_messageSink;
TStandardFolderChooser g_folderChooser;

// Qt 6 asks for the type names of folders and drives under the context
// "QAbstractFileIconProvider"; its Japanese translation still has them under
// "QFileDialog", where Qt 5 asked for them.
class TQtRenamedContexts : public QTranslator {
public:
    TQtRenamedContexts(const QTranslator *ABase, QObject *AParent) : QTranslator(AParent), m_base(ABase) {}
    QString translate(const char *AContext, const char *ASource, const char *ADisambiguation, int AN) const override
    {
        if (m_base && qstrcmp(AContext, "QAbstractFileIconProvider") == 0)
            return m_base->translate("QFileDialog", ASource, ADisambiguation, AN);
        return {};
    }
    bool isEmpty() const override { return false; }

private:
    QPointer<const QTranslator> m_base;
};
} // namespace

void InstallScreenServices()
{
    setMessageSink(&g_messageSink);
    setFolderChooser(&g_folderChooser);
    setWorkWaiter(screenWorkWaiter());
    InstallIMEStartEndHook();
    InstallButtonKeys();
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
    // The program speaks Japanese whatever the desktop's language is. Numbers
    // shown by the widgets keep no group separator, as under the C locale.
    QLocale japanese(QLocale::Japanese, QLocale::Japan);
    japanese.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(japanese);
    static QPointer<QTranslator> translator; // freed with the application
    if (translator)
        return true;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    QCoreApplication::installTranslator(new TQtRenamedContexts(loaded, loaded));
    translator = loaded;
    return true;
}
