// The product version list from the program's version and the registry store.
#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"
#include "foundation/SeihinVersionList.h"
#include "platform/os/RegistryStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One product entry of the registry: key is the name of the subkey below the maker key, and the
// other two become its Version and Type values.
struct Installed {
    QString key;
    QString version;
    QString type;
};

// The list depends on global state (SystemDef, AppInfo, SeihinKbn) as well as on the registry, so
// the fixture puts all of it into a known condition before each test and resets the globals
// afterwards.
class SeihinVersionListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("TV_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        // The reset comes first, so that the default application information is filled into fresh
        // globals.
        resetGlobals();
        SetDefaultAppInfo(AppInfo);
        SeihinKbn = 0;
    }
    void TearDown() override
    {
        qunsetenv("TV_REGISTRY");
        resetGlobals();
    }

    // Writes the products below the given maker key. ASSERT_TRUE returns from the function it
    // stands in, so install has to be void, and a failure there ends install but not the calling
    // test.
    static void install(const QList<Installed> &products, const QString &root = QStringLiteral("\\SOFTWARE\\ZEMBRA"))
    {
        RegistryStore reg(RegistryStore::Root::LocalMachine);
        for (const Installed &p : products) {
            ASSERT_TRUE(reg.openKey(root + QLatin1Char('\\') + p.key, true));
            reg.writeString(QStringLiteral("Version"), p.version);
            reg.writeString(QStringLiteral("Type"), p.type);
        }
    }

    // Joins version and edition text so that one comparison covers both, as in 17.0|25版. A top
    // item has no version and therefore starts with the bar.
    static QStringList versions(const TSeihinVersionList &list)
    {
        QStringList out;
        for (int i = 0; i < list.ItemCount(); ++i)
            out << list.ItemVersion(i) + QLatin1Char('|') + list.ItemSeihin(i);
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(SeihinVersionListTest, NothingBelowVersion17)
{
    // Major 16 generates no entry, and the installed 16.5.0 is too old as well, so both sources
    // stay empty.
    SystemDef.AppVerMajor = 16;
    install({{QStringLiteral("TAVRELZAIMU"), QStringLiteral("16.5.0"), QStringLiteral("旧版")}});
    TSeihinVersionList list;
    list.Execute(vqstDesc);
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(list.ItemStrings(), QString());

    // The top item is put in even when nothing else is found, and its line in ItemStrings ends
    // with a line break although it is the last one.
    list.setTopItem(QStringLiteral("(すべて)"));
    list.Execute(vqstAsc);
    ASSERT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(list.Item(0), QStringLiteral("(すべて)"));
    EXPECT_EQ(list.ItemVersion(0), QString());
    EXPECT_EQ(list.ItemStrings(), QStringLiteral("(すべて)\r\n"));
}

TEST_F(SeihinVersionListTest, GeneratedVersionsNameTheEditionEightAhead)
{
    // Entries are generated from 17.0 up to the program's own major version, with the edition at
    // major plus 8: 17 gives 25 and 18 gives 26.
    SystemDef.AppVerMajor = 18;
    TSeihinVersionList list;
    list.Execute(vqstAsc);
    EXPECT_EQ(versions(list), (QStringList{QStringLiteral("17.0|25版"), QStringLiteral("18.0|26版")}));
    // A second Execute on the same object builds the list anew; it still has two entries, not
    // four.
    list.Execute(vqstDesc);
    EXPECT_EQ(versions(list), (QStringList{QStringLiteral("18.0|26版"), QStringLiteral("17.0|25版")}));
    EXPECT_EQ(list.ItemStrings(), QStringLiteral("26版\r\n25版\r\n"));
}

TEST_F(SeihinVersionListTest, InstalledProductsNeedThreePartsMajor17AndANewVersion)
{
    SystemDef.AppVerMajor = 17;
    install({
        {QStringLiteral("TAVRELZAIMU"), QStringLiteral("17.2.0"), QStringLiteral("財務 17.2")},
        {QStringLiteral("TavrelZaimuPro"), QStringLiteral("18.1.5"), QStringLiteral("財務Pro 18.1")},
        {QStringLiteral("TAVRELZAIMU_TWO"), QStringLiteral("17.3"), QStringLiteral("two parts")},
        {QStringLiteral("TAVRELZAIMU_FOUR"), QStringLiteral("17.4.0.1"), QStringLiteral("four parts")},
        {QStringLiteral("TAVRELZAIMU_OLD"), QStringLiteral("16.5.0"), QStringLiteral("old")},
        {QStringLiteral("TAVRELZAIMU_DUP"), QStringLiteral("17.0.0"), QStringLiteral("same as generated")},
        {QStringLiteral("TAVRELZAIMU_BAD"), QStringLiteral("x.9.0"), QStringLiteral("not a number")},
        {QStringLiteral("OTHERPRODUCT"), QStringLiteral("19.0.0"), QStringLiteral("other product")},
    });
    TSeihinVersionList list;
    list.setTopItem(QStringLiteral("指定なし"));

    // Ascending: the order of building, generated before installed.
    list.Execute(vqstAsc);
    const QStringList asc = versions(list);
    ASSERT_EQ(asc.size(), 4);
    EXPECT_EQ(asc[0], QStringLiteral("|指定なし"));
    EXPECT_EQ(asc[1], QStringLiteral("17.0|25版"));
    // Compared as a set, so that the test does not depend on the order in which the store lists
    // its keys.
    EXPECT_EQ(QSet<QString>(asc.begin() + 2, asc.end()),
              (QSet<QString>{QStringLiteral("17.2|財務 17.2"), QStringLiteral("18.1|財務Pro 18.1")}));

    // Descending: both kinds sorted together, the top item stays first.
    list.Execute(vqstDesc);
    EXPECT_EQ(versions(list), (QStringList{QStringLiteral("|指定なし"), QStringLiteral("18.1|財務Pro 18.1"),
                                           QStringLiteral("17.2|財務 17.2"), QStringLiteral("17.0|25版")}));
    EXPECT_EQ(list.ItemStrings(), QStringLiteral("指定なし\r\n財務Pro 18.1\r\n財務 17.2\r\n25版\r\n"));
    // Entry 1 was installed as 18.1.5: the third part is required for acceptance, but Rev does not
    // carry it.
    EXPECT_EQ(list.Items()[1].Rev, 0);
}

TEST_F(SeihinVersionListTest, LookupsAndGettersOutsideTheList)
{
    SystemDef.AppVerMajor = 17;
    // The type text 25版 is chosen to equal the edition generated for 17.0 (17 + 8), which puts the
    // same text into the list twice.
    install({{QStringLiteral("TAVRELZAIMU"), QStringLiteral("18.1.0"), QStringLiteral("25版")},
             {QStringLiteral("TAVRELZAIMU2"), QStringLiteral("19.0.0"), QStringLiteral("Abc")}});
    TSeihinVersionList list;
    list.Execute(vqstAsc);
    ASSERT_EQ(list.ItemCount(), 3);
    // The first of two equal texts; the comparison keeps the case.
    EXPECT_EQ(list.GetListIndex(QStringLiteral("25版")), 0);
    const int abc = list.GetListIndex(QStringLiteral("Abc"));
    // Position 0 belongs to the generated entry, so a hit must lie above it; a failed lookup, -1,
    // stops the test here too.
    ASSERT_GT(abc, 0);
    EXPECT_EQ(list.ItemVersion(abc), QStringLiteral("19.0"));
    EXPECT_EQ(list.GetListIndex(QStringLiteral("abc")), -1);
    // The list has three entries, so -1 and 3 are the nearest indexes outside it; the getters
    // answer with empty texts.
    for (int index : {-1, 3}) {
        EXPECT_EQ(list.Item(index), QString());
        EXPECT_EQ(list.ItemVersion(index), QString());
        EXPECT_EQ(list.ItemSeihin(index), QString());
    }
}

TEST_F(SeihinVersionListTest, KeyWordAndMakerKeyComeFromTheApplicationInformation)
{
    // Major 0 generates no entries, so what the lists show comes from the registry alone.
    SystemDef.AppVerMajor = 0;
    AppInfo.ComRegKey = QStringLiteral("\\SOFTWARE\\OTHERMAKER");
    install({{QStringLiteral("MORLIDEX"), QStringLiteral("20.1.0"), QStringLiteral("compass")},
             {QStringLiteral("TAVRELZAIMU"), QStringLiteral("20.2.0"), QStringLiteral("zaimu")}},
            QStringLiteral("\\SOFTWARE\\OTHERMAKER"));
    // This product lies below the default maker key and must not appear while ComRegKey names the
    // other one.
    install({{QStringLiteral("TAVRELZAIMU"), QStringLiteral("21.0.0"), QStringLiteral("elsewhere")}});

    TSeihinVersionList zaimu;
    EXPECT_EQ(zaimu.ProductName(), QStringLiteral("TAVRELZAIMU"));
    zaimu.Execute(vqstDesc);
    EXPECT_EQ(versions(zaimu), QStringList{QStringLiteral("20.2|zaimu")});

    // The product name follows SeihinKbn, which is set before the second list is constructed.
    SeihinKbn = 2;
    TSeihinVersionList compass;
    EXPECT_EQ(compass.ProductName(), QStringLiteral("MORLIDEX"));
    compass.Execute(vqstDesc);
    EXPECT_EQ(versions(compass), QStringList{QStringLiteral("20.1|compass")});

    // A maker key that is not there gives the generated versions only.
    AppInfo.ComRegKey = QStringLiteral("\\SOFTWARE\\NOBODY");
    SystemDef.AppVerMajor = 17;
    // zaimu was constructed before ComRegKey changed, yet 20.2 is gone: the maker key is read at
    // Execute, not kept from construction.
    zaimu.Execute(vqstDesc);
    EXPECT_EQ(versions(zaimu), QStringList{QStringLiteral("17.0|25版")});
}

} // namespace
