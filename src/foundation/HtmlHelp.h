#pragma once
// Opens a page of the product family's HTML help in the user's browser.
//
// The help is a folder of HTML pages (SystemDef.HELP). The top pages of the
// product family lie directly in it; every other page lies in the page folder
// of the product's top page ("ruv.files" for this program). Addresses go
// through a small opener interface so that tests can see them.
#include <QString>
#include <QUrl>

class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    // Asks the desktop to open the address; the answer is not relied on.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The opener in use; never null (the desktop's default handler when none is set).
IUrlOpener *urlOpener();
// Installs an opener (not owned); nullptr goes back to the desktop's. Answers
// the opener installed before.
IUrlOpener *setUrlOpener(IUrlOpener *opener);

// Top page of this product and of the sibling products that share the help
// folder, indexed by product kind 0..3.
extern const QString HtmlHelpTopPages[4];

// The help file of a page in Windows form, for the product kind; empty when
// there is nothing to open (empty page name, unknown product kind).
QString HtmlHelpFilePath(const QString &AHelpDir, const QString &APageName, int ASeihinKbn);

// Opens the page for the running product (SystemDef.HELP, SeihinKbn). The
// result is always 0: a missing page is left to the browser to report.
int OpenHtmlHelp(const QString &APageName);
