// The export base: identity of the link, registry values, "Seisyou.ini",
// and the "SYSTEM" and "BASIC" elements for every business prefix.
#include "export/ComDataExport.h"
#include "export/DataExportError.h"
#include "export/XmlSaveDoc.h"
#include "foundation/AppInfo.h"
#include "platform/os/IniFile.h"
#include "platform/os/PathMap.h"
#include "platform/os/RegistryStore.h"

#include "ExportTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace exporttest;

namespace {

using Leaves = QList<QPair<QString, QString>>;

// The base with the simplest "DATA" a target could write.
class TestExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    // With no parent given, DATA becomes a child of the root element, beside SYSTEM and BASIC. One
    // leaf is enough to show where the element lands.
    void SetDataNode(TXmlSaveDoc &doc) override
    {
        TXmlNode data = doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"));
        doc.fnXmlNewChildBottomNode(data, QStringLiteral("ITEM"), QStringLiteral("1"));
    }
};

// The export object reads the registry and Seisyou.ini while it is constructed and writes
// Seisyou.ini when closed or destroyed. The fixture therefore points both at a temporary folder
// first, and a test must prepare its files before it creates a TestExport.
class ComDataExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedInfo = AppInfo;
        AppInfo.ComRegKey = QStringLiteral("\\SOFTWARE\\ZEMBRA");
        AppInfo.RegKey = QStringLiteral("TAVRELZAIMU");
        // This home folder, with its backslash turned into a slash, is the middle part of
        // iniFolder(). Change one and the other must follow, or the tests look at a different
        // Seisyou.ini than the export does.
        AppInfo.HomeDir = QStringLiteral("zembra\\zovizavidiv2");
        PathMap::clear();
        qputenv("TV_REGISTRY", registryFile().toUtf8());
        qputenv("TV_COMMON_APPDATA", dir.filePath(QStringLiteral("common")).toUtf8());
        qputenv("TV_PROGRAM_DIR", dir.filePath(QStringLiteral("prog")).toUtf8());
        // The export does not create this folder. Without it Close() throws, as
        // MissingIniFolderReadsEmptyAndFailsToWrite shows.
        ASSERT_TRUE(QDir().mkpath(iniFolder()));
        setProduct(QStringLiteral("TAVRELZAIMU17"), QStringLiteral("タヴレル財務 17"), QStringLiteral("17.2.1"));
    }
    // AppInfo, the path map and the environment belong to the whole process, so whatever SetUp or
    // a test changed is undone here for the tests that follow.
    void TearDown() override
    {
        AppInfo = savedInfo;
        PathMap::clear();
        qunsetenv("TV_REGISTRY");
        qunsetenv("TV_COMMON_APPDATA");
        qunsetenv("TV_PROGRAM_DIR");
    }

    QString registryFile() const { return dir.filePath(QStringLiteral("registry.ini")); }
    QString iniFolder() const { return dir.filePath(QStringLiteral("common/zembra/zovizavidiv2/ini")); }
    QString iniFile() const { return iniFolder() + QStringLiteral("/Seisyou.ini"); }

    void setProduct(const QString &subKey, const QString &product, const QString &version) const
    {
        RegistryStore reg(RegistryStore::Root::LocalMachine, registryFile());
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\") + subKey, true));
        reg.writeString(QStringLiteral("Product"), product);
        reg.writeString(QStringLiteral("Version"), version);
    }

    // Fills the section with the three keys an export works with: the data folder, the client name
    // and the output path.
    void writeIni(const QString &section, const QString &data, const QString &komon, const QString &exp) const
    {
        TIniFile ini(iniFile());
        ini.writeString(section, QStringLiteral("DATA"), data);
        ini.writeString(section, QStringLiteral("KOMONSAKI"), komon);
        ini.writeString(section, QStringLiteral("EXPORTFILE"), exp);
    }

    QString readIni(const QString &section, const char *key) const
    {
        // The default text tells a key that is absent from one that is stored empty.
        return TIniFile(iniFile()).readString(section, QString::fromLatin1(key), QStringLiteral("<missing>"));
    }

    // Runs SYSTEM, BASIC and DATA like the wizard and parses the saved file.
    ParsedDoc exportAndParse(TComDataExport &exp) const
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        // The call order sets the order of the elements below the root, which
        // WholeFirstPartOfTheLinkFile checks as SYSTEM, BASIC, DATA.
        exp.SetSystemNode(doc);
        exp.SetBasicNode(doc);
        exp.SetDataNode(doc);
        const QString file = dir.filePath(QStringLiteral("link.xml"));
        doc.pcXmlSaveToFile(file);
        return parseCp932(readBytes(file));
    }

    // BASIC's leaves for a prefix and function id (SetSystemNode/SetBasicNode only).
    Leaves basicLeaves(TComDataExport &exp) const
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        exp.SetSystemNode(doc);
        exp.SetBasicNode(doc);
        auto parsed = parseCp932(doc.fnXmlDocumentBytes());
        // ASSERT macros need a void function, so a parse failure is returned as a marker pair. It
        // equals no expected list, and the caller's comparison fails with a readable text.
        if (!parsed)
            return {{QStringLiteral("<not well-formed>"), QString()}};
        return leaves(child(xmlDocGetRootElement(parsed.get()), QStringLiteral("BASIC")));
    }

    QTemporaryDir dir;
    TAppInfoRec savedInfo;
};

// Checks what the constructor alone sets up, before any element is written. The product name and
// version come from the registry entry made in SetUp, and the product name also ends the caption.
TEST_F(ComDataExportTest, IdentityOfTheConsumptionTaxLink)
{
    // The program folder lies inside the temporary folder. Mapping "D:" to that folder lets
    // EXECDRIVE() answer with a drive letter, while ExePath() still gives the real path.
    PathMap::setMapping(QStringLiteral("D:"), dir.path());
    TestExport exp(QStringLiteral("ignored"), QStringLiteral("C:\\out\\link.xml"), 0);
    EXPECT_EQ(exp.RENDOSAKIID, QStringLiteral("SY"));
    EXPECT_EQ(exp.RENDOSAKIAPP, QStringLiteral("消費税の星匠"));
    EXPECT_EQ(exp.RENDOCAPTION, QStringLiteral("消費税の星匠（令和05年度以降用） from タヴレル財務 17"));
    EXPECT_EQ(exp.GYOUMUPREFIX, QStringLiteral("SY35"));
    EXPECT_EQ(exp.VERSION, 1);
    EXPECT_EQ(exp.CONPGVER, QStringLiteral("17.0.0"));
    EXPECT_EQ(exp.TVXPERMITVER, QStringLiteral("17.0.0"));
    EXPECT_EQ(exp.PGNAME, QStringLiteral("タヴレル財務 17"));
    EXPECT_EQ(exp.PGVER, QStringLiteral("17.2.1"));
    EXPECT_EQ(exp.KENSAKU_DATATYPE, 0);
    EXPECT_EQ(exp.KENSAKU_VERSION, QStringLiteral("17.0"));
    EXPECT_EQ(exp.KENSAKU_VERSION_MAJOR, QStringLiteral("17"));
    EXPECT_EQ(exp.SIME, 99);
    EXPECT_TRUE(exp.JIGYONENDOFROM.isZero());
    EXPECT_FALSE(exp.Tax2wariTokurei);
    EXPECT_EQ(exp.ExePath(), dir.filePath(QStringLiteral("prog")));
    EXPECT_EQ(exp.EXECDRIVE(), QStringLiteral("D:"));
    EXPECT_EQ(exp.ExeName(), QStringLiteral("TEST_EXPORT"));
    EXPECT_EQ(exp.RendoIniFileName(), iniFile());
    exp.Close();
}

// The third constructor argument sets both numbers. They are equal except for 0, which stays 0 as
// the import type but becomes function id 1.
TEST_F(ComDataExportTest, FunctionIdAndImportType)
{
    const struct {
        int given;
        int importType;
        int functionId;
    } cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 2}, {4, 4, 4}};
    for (const auto &c : cases) {
        TestExport exp(QString(), QString(), c.given);
        EXPECT_EQ(exp.IMPORTTYPE, c.importType) << c.given;
        EXPECT_EQ(exp.FUNCTIONID, c.functionId) << c.given;
        auto parsed = exportAndParse(exp);
        ASSERT_TRUE(parsed);
        const Leaves system = leaves(child(xmlDocGetRootElement(parsed.get()), QStringLiteral("SYSTEM")));
        // Leaves is a list of pairs compared position by position, so the order of the elements is
        // checked along with their values.
        EXPECT_EQ(system, Leaves({{QStringLiteral("GYOUMUPREFIX"), QStringLiteral("SY35")},
                                  {QStringLiteral("VERSION"), QStringLiteral("1")},
                                  {QStringLiteral("FUNCTIONID"), QString::number(c.functionId)},
                                  {QStringLiteral("CONNECTEDPROGRAMVER"), QStringLiteral("17.0.0")},
                                  {QStringLiteral("PROGRAMNAME"), QStringLiteral("タヴレル財務 17")},
                                  {QStringLiteral("PROGRAMVER"), QStringLiteral("17.2.1")}}));
        exp.Close();
    }
}

TEST_F(ComDataExportTest, WholeFirstPartOfTheLinkFile)
{
    TestExport exp(QString(), QString(), 0);
    // The name is picked for its encoding: "㈱" and "髙" exist in code page 932 but not in the basic
    // Shift_JIS set, and "&" needs escaping in XML.
    exp.KOMONSAKI = QStringLiteral("㈱髙橋&商店");
    exp.JIGYONENDOFROM = TDateTime::encode(2023, 4, 1);
    exp.JIGYONENDOTO = TDateTime::encode(2024, 3, 31);
    exp.DataKUB1 = 2;
    exp.TaxKAZEI = 1;
    exp.Tax2wariTokurei = true;
    const QString file = dir.filePath(QStringLiteral("link.xml"));
    auto parsed = exportAndParse(exp);
    ASSERT_TRUE(parsed);
    const QByteArray bytes = readBytes(file);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT><SYSTEM>"));
    // The company name in code page 932, its ampersand escaped twice.
    EXPECT_TRUE(bytes.contains("<KOMONSAKINAME>\x87\x8A\xFB\xFC\x8B\xB4&amp;amp;\x8F\xA4\x93\x58</KOMONSAKINAME>"));

    xmlNode *root = xmlDocGetRootElement(parsed.get());
    EXPECT_EQ(name(root), QStringLiteral("REPORT"));
    EXPECT_EQ(elementNames(root),
              QStringList({QStringLiteral("SYSTEM"), QStringLiteral("BASIC"), QStringLiteral("DATA")}));
    EXPECT_EQ(leaves(child(root, QStringLiteral("BASIC"))),
              Leaves({{QStringLiteral("KOMONSAKINAME"), QStringLiteral("㈱髙橋&amp;商店")},
                      {QStringLiteral("JIGYOUNENDOFROM"), QStringLiteral("20230401")},
                      {QStringLiteral("JIGYOUNENDOTO"), QStringLiteral("20240331")},
                      {QStringLiteral("HOUJINKOJINKUBUN"), QStringLiteral("2")},
                      {QStringLiteral("KAZEIKUBUN"), QStringLiteral("2")},
                      {QStringLiteral("KEIKASHOCHIKAZEISHISAN"), QStringLiteral("1")},
                      {QStringLiteral("NIWARITOKUREI"), QStringLiteral("1")}}));
    exp.Close();
}

// Each row sets the prefix, the function id and the inputs, then lists the complete BASIC content
// in order. An extra, missing or moved leaf fails the row.
TEST_F(ComDataExportTest, BasicLeavesByBusinessPrefix)
{
    const QString from = QStringLiteral("18991230"); // dates never set: the zero date
    const QString to = QStringLiteral("18991230");
    const QPair<QString, QString> komon{QStringLiteral("KOMONSAKINAME"), QStringLiteral("K")};
    const QPair<QString, QString> f{QStringLiteral("JIGYOUNENDOFROM"), from};
    const QPair<QString, QString> t{QStringLiteral("JIGYOUNENDOTO"), to};
    auto leaf = [](const char *n, const char *v) { return QPair<QString, QString>(QLatin1String(n), QLatin1String(v)); };

    const struct {
        const char *prefix;
        int functionId;
        // In the SY rows, dataKub1 2 gives HOUJINKOJINKUBUN "2", while 0, 1 and 3 give "1". A
        // taxKazei of 0 gives KAZEIKUBUN "1", while 1 and 5 give "2". For SY13, SY26 and SY31,
        // taxKeisan 0 or 1 gives URIAGEZEIGAKUKEISAN "1" or "2".
        int dataKub1, taxKazei, taxKeisan, hasuu;
        // Shows up for SY35 alone, as NIWARITOKUREI: true is written as "1" and false as "2", not
        // as "0".
        bool niwari;
        Leaves expected;
    } cases[] = {
        {"HJ16", 1, 0, 0, 0, 0, false, {komon, f, t}},
        {"HJ13", 1, 0, 0, 0, 0, false, {komon, f, t}},
        {"UG16", 1, 0, 0, 0, 0, false, {komon, f, t}},
        {"UG13", 1, 0, 0, 0, 0, false, {komon, f, t}},
        {"HJ18", 1, 0, 0, 0, 0, false, {komon, f, t}},
        {"HJ19", 1, 0, 0, 0, 0, false, {komon, f, t}},
        {"SY13", 1, 1, 0, 0, 0, false,
         {komon, f, t, leaf("HOUJINKOJINKUBUN", "1"), leaf("KAZEIKUBUN", "1"), leaf("KEIKASHOCHIKAZEISHISAN", "2"),
          leaf("URIAGEZEIGAKUKEISAN", "1"), leaf("SHIIREZEIGAKUKEISAN", "1")}},
        {"SY26", 1, 2, 0, 1, 0, false,
         {komon, f, t, leaf("HOUJINKOJINKUBUN", "2"), leaf("KAZEIKUBUN", "1"), leaf("KEIKASHOCHIKAZEISHISAN", "1"),
          leaf("URIAGEZEIGAKUKEISAN", "2"), leaf("SHIIREZEIGAKUKEISAN", "2")}},
        // Simplified method: the purchase computation is an empty element.
        {"SY31", 1, 3, 1, 1, 0, false,
         {komon, f, t, leaf("HOUJINKOJINKUBUN", "1"), leaf("KAZEIKUBUN", "2"), leaf("KEIKASHOCHIKAZEISHISAN", "1"),
          leaf("URIAGEZEIGAKUKEISAN", "2"), leaf("SHIIREZEIGAKUKEISAN", "")}},
        {"SY35", 1, 0, 0, 1, 0, false,
         {komon, f, t, leaf("HOUJINKOJINKUBUN", "1"), leaf("KAZEIKUBUN", "1"), leaf("KEIKASHOCHIKAZEISHISAN", "1"),
          leaf("NIWARITOKUREI", "2")}},
        {"SY35", 1, 2, 5, 0, 0, true,
         {komon, f, t, leaf("HOUJINKOJINKUBUN", "2"), leaf("KAZEIKUBUN", "2"), leaf("KEIKASHOCHIKAZEISHISAN", "1"),
          leaf("NIWARITOKUREI", "1")}},
        {"ST14", 1, 0, 0, 0, 0, false, {komon, leaf("AOSIROKUBUN", "1"), f, t, leaf("SYOTOKUSYURUI", "3")}},
        {"ST14", 3, 0, 0, 0, 0, false, {komon, leaf("AOSIROKUBUN", "1"), f, t, leaf("SYOTOKUSYURUI", "3")}},
        {"ST14", 2, 0, 0, 0, 0, false, {komon, f, t, leaf("HASUU_SYOUKYAKU", "1")}},
        {"ST14", 4, 0, 0, 0, 1, false, {komon, f, t, leaf("HASUU_SYOUKYAKU", "3")}},
        {"ST14", 2, 0, 0, 0, 2, false, {komon, f, t, leaf("HASUU_SYOUKYAKU", "2")}},
        {"ST14", 2, 0, 0, 0, 7, false, {komon, f, t, leaf("HASUU_SYOUKYAKU", "1")}},
    };
    for (const auto &c : cases) {
        TestExport exp(QString(), QString(), c.functionId);
        // The constructor has set SY35, so the prefix under test must be put in afterwards and
        // before the elements are built.
        exp.GYOUMUPREFIX = QLatin1String(c.prefix);
        exp.KOMONSAKI = QStringLiteral("K");
        // Reaches the output in the ST14 rows with function id 1 or 3. Those with 2 or 4 write the
        // rounding leaf instead.
        exp.SYOTOKUSYURUI = 3;
        exp.DataKUB1 = c.dataKub1;
        exp.TaxKAZEI = c.taxKazei;
        exp.TaxKEISAN = c.taxKeisan;
        // The value is translated, not copied: 0 gives HASUU_SYOUKYAKU "1", 1 gives "3" and 2
        // gives "2". The unlisted 7 falls back to "1".
        exp.GENKA_HASUU1 = c.hasuu;
        exp.Tax2wariTokurei = c.niwari;
        EXPECT_EQ(basicLeaves(exp), c.expected) << c.prefix << " function " << c.functionId;
        exp.Close();
    }
}

// The three prefixes share one fixed PATTERN tree after the dates. It is compared as decoded text,
// so nesting and order count too. No client name is set, which is why KOMONSAKINAME is an empty
// element.
TEST_F(ComDataExportTest, PatternTreeOfTheCorporateTaxPrefixes)
{
    for (const char *prefix : {"HJ21", "RC25", "GC34"}) {
        TestExport exp(QString(), QString(), 0);
        exp.GYOUMUPREFIX = QLatin1String(prefix);
        exp.JIGYONENDOFROM = TDateTime::encode(2024, 1, 1);
        exp.JIGYONENDOTO = TDateTime::encode(2024, 12, 31);
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"));
        exp.SetSystemNode(doc);
        exp.SetBasicNode(doc);
        const QString text = cp932::decode(doc.fnXmlDocumentBytes());
        EXPECT_TRUE(text.contains(QStringLiteral(
            "<BASIC><KOMONSAKINAME/><JIGYOUNENDOFROM>20240101</JIGYOUNENDOFROM><JIGYOUNENDOTO>20241231</JIGYOUNENDOTO>"
            "<PATTERN><BS><CA><Doubtful>A2</Doubtful></CA><PPE><DepImp>B6</DepImp></PPE>"
            "<IOA><Doubtful>C2</Doubtful><DepImp>D6</DepImp></IOA></BS>"
            "<PL><Sales>E3</Sales><Cos>F1</Cos><Sga>G1</Sga></PL></PATTERN></BASIC>")))
            << prefix << " " << text.toStdString();
        exp.Close();
    }
}

TEST_F(ComDataExportTest, UnknownPrefixRaisesAfterTheClientName)
{
    // The prefix match is exact, so lower case "sy35" is as unknown as "SY99". ST14 is a known
    // prefix, but the function ids 5 and 0 lie outside its 1 to 4.
    const struct {
        const char *prefix;
        int functionId;
    } cases[] = {{"SY99", 1}, {"sy35", 1}, {"", 1}, {"ST14", 5}, {"ST14", 0}};
    for (const auto &c : cases) {
        TestExport exp(QString(), QString(), c.functionId);
        exp.GYOUMUPREFIX = QLatin1String(c.prefix);
        // ST14 with function id 0 means FUNCTIONID 1; force the value under test.
        exp.FUNCTIONID = c.functionId;
        exp.KOMONSAKI = QStringLiteral("顧問先");
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"));
        exp.SetSystemNode(doc);
        // The exception is caught by hand because its code, message and context are checked, which
        // EXPECT_THROW alone would not allow.
        try {
            exp.SetBasicNode(doc);
            ADD_FAILURE() << "no error for " << c.prefix << " " << c.functionId;
        } catch (const EDataExportError &e) {
            EXPECT_EQ(e.ErrorCode(), 256);
            EXPECT_EQ(e.Message(), QStringLiteral("業務Prefixが条件に加えられていません。"));
            EXPECT_EQ(QString::fromUtf8(e.what()), e.Message());
            EXPECT_EQ(e.Context(), QStringLiteral("SetBasicNode(BASICﾉｰﾄﾞを作成)"));
        }
        // The error comes after BASIC and the client name were added, and nothing is rolled back.
        // The document can still be written out and parsed, but its BASIC holds that single leaf.
        TXmlNode basic = doc.fnXmlGetNode(nullptr, QStringLiteral("BASIC"));
        ASSERT_NE(basic, nullptr);
        auto parsed = parseCp932(doc.fnXmlDocumentBytes());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(leaves(child(xmlDocGetRootElement(parsed.get()), QStringLiteral("BASIC"))),
                  Leaves({{QStringLiteral("KOMONSAKINAME"), QStringLiteral("顧問先")}}));
        exp.Close();
    }
}

// With function id 0 the constructor reads all three keys. Close() writes the client name and
// output path back, and the next object starts from them.
TEST_F(ComDataExportTest, SeisyouIniRoundTripWithoutFunctionId)
{
    writeIni(QStringLiteral("SYOUHIZEI"), QStringLiteral("C:\\data\\0001"), QStringLiteral("旧顧問先"),
             QStringLiteral("C:\\out\\old.xml"));
    {
        TestExport exp(QString(), QStringLiteral("C:\\given.xml"), 0);
        EXPECT_EQ(exp.DataFilePathA, QStringLiteral("C:\\data\\0001"));
        EXPECT_EQ(exp.KOMONSAKI, QStringLiteral("旧顧問先"));
        // The settings file's output path replaces the one given.
        EXPECT_EQ(exp.ExpFilePath, QStringLiteral("C:\\out\\old.xml"));
        // This must not reach the file: the DATA key still holds the "0001" folder afterwards, the
        // one read into DataFilePathA.
        exp.DataFilePath = QStringLiteral("C:\\data\\0002");
        exp.KOMONSAKI = QStringLiteral("㈱新顧問先");
        exp.ExpFilePath = QStringLiteral("C:\\out\\new.xml");
        exp.Close();
        // Closing twice writes once.
        exp.KOMONSAKI = QStringLiteral("later");
        exp.Close();
    }
    EXPECT_EQ(readIni(QStringLiteral("SYOUHIZEI"), "DATA"), QStringLiteral("C:\\data\\0001"));
    EXPECT_EQ(readIni(QStringLiteral("SYOUHIZEI"), "KOMONSAKI"), QStringLiteral("㈱新顧問先"));
    EXPECT_EQ(readIni(QStringLiteral("SYOUHIZEI"), "EXPORTFILE"), QStringLiteral("C:\\out\\new.xml"));

    // The next run starts from what this one left.
    TestExport next(QString(), QString(), 0);
    EXPECT_EQ(next.KOMONSAKI, QStringLiteral("㈱新顧問先"));
    EXPECT_EQ(next.ExpFilePath, QStringLiteral("C:\\out\\new.xml"));
    next.Close();
}

// With function id 3 the output path is neither taken from the settings file nor written back to
// it. The client name is still read and saved as usual.
TEST_F(ComDataExportTest, SeisyouIniWithFunctionIdLeavesTheOutputPathAlone)
{
    writeIni(QStringLiteral("SYOUHIZEI"), QStringLiteral("D1"), QStringLiteral("K1"), QStringLiteral("C:\\old.xml"));
    {
        TestExport exp(QString(), QStringLiteral("C:\\caller\\link.xml"), 3);
        EXPECT_EQ(exp.ExpFilePath, QStringLiteral("C:\\caller\\link.xml"));
        EXPECT_EQ(exp.KOMONSAKI, QStringLiteral("K1"));
        exp.KOMONSAKI = QStringLiteral("K2");
        exp.ExpFilePath = QStringLiteral("C:\\elsewhere.xml");
        // No Close(): destruction writes the file.
    }
    EXPECT_EQ(readIni(QStringLiteral("SYOUHIZEI"), "KOMONSAKI"), QStringLiteral("K2"));
    EXPECT_EQ(readIni(QStringLiteral("SYOUHIZEI"), "EXPORTFILE"), QStringLiteral("C:\\old.xml"));
    EXPECT_EQ(readIni(QStringLiteral("SYOUHIZEI"), "DATA"), QStringLiteral("D1"));
}

TEST_F(ComDataExportTest, SeisyouIniSectionsByLinkTarget)
{
    // The link id must match exactly: "XX", lower case "sy" and an empty id have no section.
    const struct {
        const char *id;
        const char *section;
    } cases[] = {
        {"HJ", "HOJINZEI"},       {"HJ_G", "HOJINZEI_G"},           {"SY", "SYOUHIZEI"},
        {"UG", "UTIWAKESYO"},     {"UG_G", "GAIKYOUSYO"},           {"ST", "SYOTOKUZEI"},
        {"ST_G", "SYOTOKUZEI_G"}, {"RC", "RENKETUNOUZEI"},          {"RC_G", "RENKETUNOUZEI_G"},
        {"GC", "GROUPTSUSAN"},    {"GC_G", "GROUPTSUSAN_G"},        {"XX", ""},
        {"sy", ""},               {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TComDataExport::RendoIniSection(QLatin1String(c.id)), QLatin1String(c.section)) << c.id;
        // Each round starts without the file, so the list of sections read back holds what this
        // round wrote and nothing from the one before.
        QFile::remove(iniFile());
        {
            TestExport exp(QString(), QString(), 0);
            // The id is changed after construction, so this passes only if the section is chosen
            // when the file is written, not when the object is created.
            exp.RENDOSAKIID = QLatin1String(c.id);
            exp.KOMONSAKI = QStringLiteral("client");
            exp.ExpFilePath = QStringLiteral("out.xml");
            exp.Close();
        }
        const QStringList sections = TIniFile(iniFile()).readSections();
        // Tests the first character of the C string, so an empty section name takes the other
        // branch. There neither Close() nor the destructor may even create the file.
        if (*c.section) {
            EXPECT_EQ(sections, QStringList({QLatin1String(c.section)})) << c.id;
            EXPECT_EQ(readIni(QLatin1String(c.section), "KOMONSAKI"), QStringLiteral("client"));
            EXPECT_EQ(readIni(QLatin1String(c.section), "EXPORTFILE"), QStringLiteral("out.xml"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(iniFile())) << c.id;
        }
    }
}

TEST_F(ComDataExportTest, MissingIniFolderReadsEmptyAndFailsToWrite)
{
    ASSERT_TRUE(QDir(iniFolder()).removeRecursively());
    // Held by pointer so that the destructor can be run inside EXPECT_NO_THROW below.
    auto exp = std::make_unique<TestExport>(QString(), QStringLiteral("C:\\given.xml"), 0);
    EXPECT_EQ(exp->KOMONSAKI, QString());
    EXPECT_EQ(exp->DataFilePathA, QString());
    // With function id 0 the settings value wins even when there is none to read, so the given
    // path is replaced by an empty one.
    EXPECT_EQ(exp->ExpFilePath, QString());
    EXPECT_THROW(exp->Close(), EIniFileException);
    // Destruction after a failed Close tries again and swallows the error.
    EXPECT_NO_THROW(exp.reset());
    // Neither of the two attempts to write has created the folder.
    EXPECT_FALSE(QFileInfo::exists(iniFolder()));
}

TEST_F(ComDataExportTest, ProductFromTheRegistry)
{
    // Generation 16 sits beside 17; only a "...17" name counts.
    setProduct(QStringLiteral("TAVRELZAIMU16"), QStringLiteral("old"), QStringLiteral("16.9.9"));
    {
        TestExport exp(QString(), QString(), 0);
        EXPECT_EQ(exp.PGNAME, QStringLiteral("タヴレル財務 17"));
        EXPECT_EQ(exp.PGVER, QStringLiteral("17.2.1"));
        exp.Close();
    }
    // No registry at all: both stay empty, and the caption ends in " from ".
    QFile::remove(registryFile());
    TestExport none(QString(), QString(), 0);
    EXPECT_EQ(none.PGNAME, QString());
    EXPECT_EQ(none.PGVER, QString());
    EXPECT_EQ(none.RENDOCAPTION, QStringLiteral("消費税の星匠（令和05年度以降用） from "));
    none.Close();
}

} // namespace
