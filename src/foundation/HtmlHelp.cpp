/*
 * Turns a help page name into a file path and hands that file to a URL opener. OpenHtmlHelp builds
 * the path from the global settings, converts it to a local file URL and passes it to the current
 * opener. A replacement opener is held as a bare pointer, so it must outlive its installation.
 */
#include "foundation/HtmlHelp.h"

#include "foundation/GlobalRecords.h"
#include "platform/os/PathMap.h"

#include <QDesktopServices>

namespace {

class DesktopUrlOpener final : public IUrlOpener {
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

DesktopUrlOpener g_desktopOpener;
IUrlOpener *g_opener = nullptr;

} // namespace

const QString HtmlHelpTopPages[4] = {
    QStringLiteral("ruv.html"),   // this product
    QStringLiteral("ruvcl.html"), // its client edition
    QStringLiteral("mrx.html"),   // the compass product
    QStringLiteral("zzv.html"),   // the cash-book product
};

IUrlOpener *urlOpener()
{
    return g_opener ? g_opener : &g_desktopOpener;
}

IUrlOpener *setUrlOpener(IUrlOpener *opener)
{
    // Null here means the desktop opener was in use; passing the returned value back restores
    // either state.
    IUrlOpener *previous = g_opener;
    g_opener = opener;
    return previous;
}

QString HtmlHelpFilePath(const QString &AHelpDir, const QString &APageName, int ASeihinKbn)
{
    if (APageName.isEmpty())
        return QString();
    // Top pages are compared exactly: "RUV.HTML" is an ordinary page.
    for (const QString &top : HtmlHelpTopPages) {
        if (APageName == top)
            return AHelpDir + QLatin1Char('\\') + APageName;
    }
    // Kinds 0 to 2 share one page folder, although each has its own top page.
    if (ASeihinKbn >= 0 && ASeihinKbn <= 2)
        return AHelpDir + QStringLiteral("\\ruv.files\\") + APageName;
    if (ASeihinKbn == 3) {
        // "zzv.html" gives the folder "zzv.files".
        const QString folder = winpath::ChangeFileExt(HtmlHelpTopPages[3], QStringLiteral(".files"));
        return AHelpDir + QLatin1Char('\\') + folder + QLatin1Char('\\') + APageName;
    }
    return QString();
}

int OpenHtmlHelp(const QString &APageName)
{
    const QString path = HtmlHelpFilePath(SystemDef.HELP, APageName, SeihinKbn);
    if (!path.isEmpty())
        urlOpener()->openUrl(QUrl::fromLocalFile(PathMap::toLocal(path)));
    return 0;
}
