// The HTML help opener: which file a page name opens.
#include "foundation/GlobalRecords.h"
#include "foundation/HtmlHelp.h"
#include "platform/os/PathMap.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the browser: it keeps the URLs in call order and answers true, so no program is
// started.
class RecordingOpener : public IUrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        urls.append(url);
        return true;
    }
    QList<QUrl> urls;
};

// Top pages lie directly in the help folder; other pages lie in a subfolder chosen by kind,
// ruv.files for 0 and 2, zzv.files for 3. The comparison is case-sensitive, so "RUV.HTML" counts
// as an ordinary page. An unknown kind such as 4, or an empty page name, gives an empty path.
TEST(HtmlHelpTest, PagePathsByNameAndProductKind)
{
    const QString help = QStringLiteral("C:\\Tavrel\\help");
    const struct {
        QString page;
        int kind;
        QString path;
    } cases[] = {
        {QStringLiteral("ruv.html"), 0, QStringLiteral("C:\\Tavrel\\help\\ruv.html")},
        {QStringLiteral("RUV.HTML"), 0, QStringLiteral("C:\\Tavrel\\help\\ruv.files\\RUV.HTML")},
        {QStringLiteral("data_sentaku.html"), 0, QStringLiteral("C:\\Tavrel\\help\\ruv.files\\data_sentaku.html")},
        {QStringLiteral("data_sentaku.html"), 2, QStringLiteral("C:\\Tavrel\\help\\ruv.files\\data_sentaku.html")},
        {QStringLiteral("data_sentaku.html"), 3, QStringLiteral("C:\\Tavrel\\help\\zzv.files\\data_sentaku.html")},
        {HtmlHelpTopPages[3], 0, QStringLiteral("C:\\Tavrel\\help\\") + HtmlHelpTopPages[3]},
        {HtmlHelpTopPages[2], 3, QStringLiteral("C:\\Tavrel\\help\\") + HtmlHelpTopPages[2]},
        {QStringLiteral("data_sentaku.html"), 4, QString()},
        {QString(), 0, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HtmlHelpFilePath(help, c.page, c.kind), c.path) << qPrintable(c.page) << " kind " << c.kind;
}

TEST(HtmlHelpTest, OpensTheLocalFileOfTheHelpFolderAndAnswersZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    resetGlobals();
    PathMap::clear();
    // Maps the drive to the temporary folder, so C:\Tavrel\help turns into Tavrel/help below it.
    PathMap::setMapping(QStringLiteral("C:"), dir.path());
    SystemDef.HELP = QStringLiteral("C:\\Tavrel\\help");
    RecordingOpener opener;
    IUrlOpener *previous = setUrlOpener(&opener);

    // Missing pages still answer 0: the browser reports them.
    EXPECT_EQ(OpenHtmlHelp(QStringLiteral("ruv.html")), 0);
    EXPECT_EQ(OpenHtmlHelp(QStringLiteral("kazei_settei.html")), 0);
    EXPECT_EQ(OpenHtmlHelp(QString()), 0);
    // Kind 5 has no page folder, so this call opens nothing, yet still answers 0.
    SeihinKbn = 5;
    EXPECT_EQ(OpenHtmlHelp(QStringLiteral("kazei_settei.html")), 0);

    // Put back before the ASSERT below, whose early return would otherwise leave the global
    // pointing at the local opener.
    setUrlOpener(previous);
    PathMap::clear();
    resetGlobals();

    // Four calls but two URLs: the empty page and kind 5 never reach the opener.
    ASSERT_EQ(opener.urls.size(), 2);
    EXPECT_EQ(opener.urls[0], QUrl::fromLocalFile(dir.path() + QStringLiteral("/Tavrel/help/ruv.html")));
    EXPECT_EQ(opener.urls[1], QUrl::fromLocalFile(dir.path() + QStringLiteral("/Tavrel/help/ruv.files/kazei_settei.html")));
    EXPECT_TRUE(opener.urls[0].isLocalFile());
}

} // namespace
