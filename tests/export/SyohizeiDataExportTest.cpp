// The consumption-tax exporter around its data maker: what it hands the
// maker, how every result code of the run is reported, the three "BASIC"
// leaves it corrects, and that a failed export never leaves a file (or part
// of one) under the chosen name.
#include "database/DataModule.h"
#include "export/DataExportError.h"
#include "export/LinkFileWrite.h"
#include "export/SyohizeiDataExport.h"
#include "export/SyohizeiDataMake.h"
#include "export/XmlSaveDoc.h"
#include "foundation/AccInfRec.h"
#include "foundation/AppInfo.h"
#include "platform/os/PathMap.h"
#include "platform/os/RegistryStore.h"
#include "tax/TaxPassError.h"

#include "ExportTestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace exporttest;

namespace {

// What the scripted run saw and does.
struct RunScript {
    int result = SyohizeiMakeDone;
    int kaze = 0;
    // -1 leaves KEIKASHOCHIKAZEISHISAN at "1"; the 4 and 7 used further down turn it into "2".
    int keikaSotiKbn = -1;
    int niwari = 0;
    bool writeData = true;
    std::function<void()> raise; // thrown from inside the run when set

    // Seen by the run.
    int startMNum = -1, endMNum = -1, lastMNum = -1, zeiKbn = -1, taxKazei = -1, taxJigyou = -1, taxKeisan = -1;
    int runs = 0;
    // Lives in the script rather than in the maker, so it can still be read after the maker is
    // gone.
    bool released = false;
};

// Stands in for the real aggregation: it notes what the exporter set on the maker, adds a small
// DATA node, then throws or fills the run's record and returns the scripted result. It holds the
// script by reference and its destructor writes to it, so the script must outlive the maker.
class ScriptedMake : public TSyohizeiDataMake {
public:
    ScriptedMake(TDM &dm, const TACCINF &acc, RunScript &script) : TSyohizeiDataMake(dm, acc), m_script(script)
    {
        // A record as the settings would leave it before the run.
        TaxRun().TaxPar.KAZE = 0;
    }
    ~ScriptedMake() override { m_script.released = true; }

    int fnSyohizaiXmlDataNodeSakusei(TXmlSaveDoc &doc) override
    {
        RunScript &s = m_script;
        ++s.runs;
        s.startMNum = StartMNum();
        s.endMNum = EndMNum();
        s.lastMNum = LastMNum();
        s.zeiKbn = ZeiKbn();
        s.taxKazei = TaxKAZEI();
        s.taxJigyou = TaxJIGYOU();
        s.taxKeisan = TaxKEISAN();
        // DATA goes into the document before the possible throw, so a raising script leaves a
        // half-built document behind, and the tests can show that none of it reaches the disk.
        if (s.writeData) {
            TXmlNode data = doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"));
            doc.fnXmlNewChildBottomNode(data, QStringLiteral("D"), QStringLiteral("1"));
        }
        if (s.raise)
            s.raise();
        // Filled after the inputs were noted above: taxKazei shows the record as it was before the
        // run, while the exporter corrects the BASIC leaves from the values set here. A run that
        // throws does not get this far.
        TTAXPAR &tp = TaxRun().TaxPar;
        tp.KAZE = s.kaze;
        tp.KeikaSotiKbn = s.keikaSotiKbn;
        tp.ZeigakuKoujyo2WariTokurei = s.niwari;
        return s.result;
    }

private:
    RunScript &m_script;
};

// Replaces just the maker, through the virtual factory; the exporter's own handling of nodes,
// result codes and errors stays under test.
class ScriptedExport : public TSyohizeiDataExport {
public:
    ScriptedExport(TDM &dm, const TACCINF &acc, RunScript &script)
        : TSyohizeiDataExport(QString(), QString(), 1), m_dm(dm), m_acc(acc), m_script(script)
    {
    }

protected:
    std::unique_ptr<TSyohizeiDataMake> CreateDataMake() override
    {
        // Ownership passes to the exporter with the unique_ptr, so the released flag tells when
        // the exporter let the maker go.
        return std::make_unique<ScriptedMake>(m_dm, m_acc, m_script);
    }

private:
    TDM &m_dm;
    const TACCINF &m_acc;
    RunScript &m_script;
};

// Points the registry and the program folders at a temporary directory through environment
// variables. AppInfo, PathMap and the environment belong to the whole process, so TearDown has to
// put them back or later tests would run with these values; PathMap is also cleared at the start,
// against mappings left by earlier tests.
class SyohizeiDataExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedInfo = AppInfo;
        AppInfo.ComRegKey = QStringLiteral("\\SOFTWARE\\ZEMBRA");
        AppInfo.RegKey = QStringLiteral("TAVRELZAIMU");
        AppInfo.HomeDir = QStringLiteral("zembra\\zovizavidiv2");
        PathMap::clear();
        qputenv("TV_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        qputenv("TV_COMMON_APPDATA", dir.filePath(QStringLiteral("common")).toUtf8());
        qputenv("TV_PROGRAM_DIR", dir.filePath(QStringLiteral("prog")).toUtf8());
        ASSERT_TRUE(QDir().mkpath(outDir()));
        RegistryStore reg(RegistryStore::Root::LocalMachine, dir.filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17"), true));
        reg.writeString(QStringLiteral("Product"), QStringLiteral("タヴレル財務"));
        reg.writeString(QStringLiteral("Version"), QStringLiteral("17.0.0"));
        acc.DATATYPE = 1;
    }
    void TearDown() override
    {
        AppInfo = savedInfo;
        PathMap::clear();
        qunsetenv("TV_REGISTRY");
        qunsetenv("TV_COMMON_APPDATA");
        qunsetenv("TV_PROGRAM_DIR");
    }

    QString outDir() const { return dir.filePath(QStringLiteral("out")); }
    QString outFile() const { return QDir(outDir()).filePath(QStringLiteral("link.xml")); }
    // Hidden entries and directories are listed too, so a leftover temporary file shows up even
    // when its name starts with a dot.
    QStringList outEntries() const
    {
        return QDir(outDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The exporter keeps references to the script and to the fixture's dm and acc. Declare the
    // script before the exporter in a test, so that it is destroyed after it.
    std::unique_ptr<ScriptedExport> exporter(RunScript &script)
    {
        auto e = std::make_unique<ScriptedExport>(dm, acc, script);
        e->KOMONSAKI = QStringLiteral("株式会社デモ商事");
        e->DataKUB1 = 1;
        return e;
    }

    // The texts of "BASIC" in the saved file.
    QList<QPair<QString, QString>> basicLeaves() const
    {
        const ParsedDoc parsed = parseCp932(readBytes(outFile()));
        // A missing file reads as empty bytes and does not parse either, so both cases give an
        // empty list and a failed comparison instead of a null access.
        if (!parsed)
            return {};
        // The texts are copied into QStrings, so nothing refers to the parsed document once it is
        // freed on return.
        return leaves(child(xmlDocGetRootElement(parsed.get()), QStringLiteral("BASIC")));
    }

    QTemporaryDir dir;
    TAppInfoRec savedInfo;
    TDM dm;
    TACCINF acc;
};

TEST_F(SyohizeiDataExportTest, HandsThePeriodAndSettingsToTheMaker)
{
    RunScript script;
    const auto e = exporter(script);
    e->KikanFrom = 4;
    e->KikanTo = 10;
    e->LastNo = 15;
    e->TaxUH = 1;
    e->TaxKAZEI = 1; // the company information says simplified ...
    e->TaxJIGYOU = 5;
    e->TaxKEISAN = 0;

    WriteLinkFile(*e, outFile());

    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(script.startMNum, 4);
    EXPECT_EQ(script.endMNum, 10);
    EXPECT_EQ(script.lastMNum, 15);
    EXPECT_EQ(script.zeiKbn, 1);
    // The exporter was given 1, but the constructor of ScriptedMake set KAZE to 0, so a 0 here can
    // only come from the record.
    EXPECT_EQ(script.taxKazei, 0) << "... but the maker gets the method of the run's record";
    EXPECT_EQ(script.taxJigyou, 5);
    EXPECT_EQ(script.taxKeisan, 0);
    // The exporter is still alive at this point, so the maker was released by the export itself
    // and not by the exporter's destructor.
    EXPECT_TRUE(script.released);
}

// The company's value and the run's value vary independently. In the third row the company says 1,
// but the run leaves KAZE at 0, so KAZEIKUBUN is "1"; KeikaSotiKbn 4 is not -1, which gives "2";
// the last value 0 is not 1, which gives "2" as well.
TEST_F(SyohizeiDataExportTest, BasicLeavesFollowTheRun)
{
    const struct {
        int companyKazei; // what SetBasicNode wrote from the company information
        int kaze, keika, niwari;
        const char *kazeiKubun, *keikaSochi, *niwariTokurei;
    } cases[] = {
        {0, 0, -1, 0, "1", "1", "2"},
        {0, 1, -1, 0, "2", "1", "2"}, // the settings say simplified
        {1, 0, 4, 0, "1", "2", "2"},  // ... or general, whatever the company said
        {0, 1, 4, 1, "2", "2", "1"},
        {1, 2, 7, 2, "2", "2", "2"},  // only 0 is general, only -1 and 1 flag
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kaze << " " << c.keika << " " << c.niwari);
        RunScript script;
        script.kaze = c.kaze;
        script.keikaSotiKbn = c.keika;
        script.niwari = c.niwari;
        const auto e = exporter(script);
        e->TaxKAZEI = c.companyKazei;

        WriteLinkFile(*e, outFile());

        const auto basic = basicLeaves();
        // Comparing the whole list also fixes the order and rules out extra leaves: a correction
        // has to change the existing leaf, not append a second one. No fiscal year is set here,
        // and 18991230 is day zero of TDateTime.
        const QList<QPair<QString, QString>> expected = {
            {QStringLiteral("KOMONSAKINAME"), QStringLiteral("株式会社デモ商事")},
            {QStringLiteral("JIGYOUNENDOFROM"), QStringLiteral("18991230")},
            {QStringLiteral("JIGYOUNENDOTO"), QStringLiteral("18991230")},
            {QStringLiteral("HOUJINKOJINKUBUN"), QStringLiteral("1")},
            {QStringLiteral("KAZEIKUBUN"), QString::fromLatin1(c.kazeiKubun)},
            {QStringLiteral("KEIKASHOCHIKAZEISHISAN"), QString::fromLatin1(c.keikaSochi)},
            {QStringLiteral("NIWARITOKUREI"), QString::fromLatin1(c.niwariTokurei)},
        };
        EXPECT_EQ(basic, expected);
    }
}

// Every result of the run other than success stops the export before
// anything is saved: a file already under the chosen name stays as it was
// and nothing else appears beside it.
TEST_F(SyohizeiDataExportTest, EveryResultButSuccessFailsAndSavesNothing)
{
    const struct {
        int result;
        const char *message; // empty: success
        int code;
        const char *context;
    } cases[] = {
        {1, "", 0, ""},
        {5, "消費税の集計処理に失敗しました。", 1, ""},
        {6, "決算書項目で空の印刷名称が存在します。", 2, ""},
        {8, "PEwSolNi.DLLのﾛｰﾄﾞに失敗しました。", 5, ""},
        {17, "計算対象外のデータ　または　計算条件が選択されました。", 17, ""},
        // Results the run should never give: still failures, not a saved file.
        {3, "消費税の集計処理に失敗しました。", 1, "結果コード：3"},
        {0, "消費税の集計処理に失敗しました。", 1, "結果コード：0"},
        {2, "消費税の集計処理に失敗しました。", 1, "結果コード：2"},
        {16, "消費税の集計処理に失敗しました。", 1, "結果コード：16"},
        {-1, "消費税の集計処理に失敗しました。", 1, "結果コード：-1"},
    };
    const QByteArray before = QByteArrayLiteral("<previous link file/>");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        // Written anew for each row, because the success row replaces the file and the next row
        // needs the old content to compare with.
        writeBytes(outFile(), before);
        RunScript script;
        script.result = c.result;
        const auto e = exporter(script);

        // Keeps a copy of the error beyond the catch block, so the checks shared by success and
        // failure can come first.
        std::optional<EDataExportError> error;
        try {
            WriteLinkFile(*e, outFile());
        } catch (const EDataExportError &err) {
            error = err;
        }

        EXPECT_TRUE(script.released);
        // Holds for both outcomes: one file under the chosen name, either the old one or the new
        // one, and no temporary file beside it.
        EXPECT_EQ(outEntries(), QStringList{QStringLiteral("link.xml")});
        if (*c.message == '\0') {
            EXPECT_FALSE(error.has_value());
            EXPECT_NE(readBytes(outFile()), before);
            EXPECT_TRUE(parseCp932(readBytes(outFile())));
            continue;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Message(), QString::fromUtf8(c.message));
        EXPECT_EQ(error->ErrorCode(), c.code);
        EXPECT_EQ(error->Context(), QString::fromUtf8(c.context));
        EXPECT_EQ(readBytes(outFile()), before);
    }
}

// Message and context of the aggregation's error must arrive unchanged; the code depends on the
// exception type. Code 16 comes from the cancel exception: a run that merely returns 16 is
// reported with code 1 in the test above.
TEST_F(SyohizeiDataExportTest, AStoppedAggregationBecomesAnExportError)
{
    const struct {
        std::function<void()> raise;
        int code;
    } cases[] = {
        {[] { throw ETaxPassError(QStringLiteral("連動データを作成できません。"), QStringLiteral("ReadSiwakeSyuukei")); }, 1},
        {[] { throw ETaxPassBusy(QStringLiteral("連動データを作成できません。"), QStringLiteral("ReadSiwakeSyuukei")); }, 1},
        // The operator's cancel is a stop, not a failure.
        {[] { throw ETaxPassCancelled(QStringLiteral("連動データを作成できません。"), QStringLiteral("ReadSiwakeSyuukei")); }, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        RunScript script;
        script.raise = c.raise;
        const auto e = exporter(script);

        try {
            WriteLinkFile(*e, outFile());
            ADD_FAILURE() << "no error";
        } catch (const EDataExportError &err) {
            EXPECT_EQ(err.Message(), QStringLiteral("連動データを作成できません。"));
            EXPECT_EQ(err.Context(), QStringLiteral("ReadSiwakeSyuukei"));
            EXPECT_EQ(err.ErrorCode(), c.code);
        }
        EXPECT_TRUE(script.released);
        EXPECT_TRUE(outEntries().isEmpty());
    }
}

// An exception that does not come from the tax pass is not turned into an export error, yet the
// maker must still be released and nothing saved.
TEST_F(SyohizeiDataExportTest, OtherErrorsOfTheRunPassOnUnchanged)
{
    RunScript script;
    script.raise = [] { throw std::runtime_error("database gone"); };
    const auto e = exporter(script);

    EXPECT_THROW(WriteLinkFile(*e, outFile()), std::runtime_error);
    EXPECT_TRUE(script.released);
    EXPECT_TRUE(outEntries().isEmpty());
}

// A document that is complete but cannot be stored under the chosen name
// leaves nothing there, not even a temporary file.
TEST_F(SyohizeiDataExportTest, ASaveThatFailsLeavesNoPartialFile)
{
    const QString target = QDir(outDir()).filePath(QStringLiteral("taken.xml"));
    // Creates "taken.xml" as a directory with "inside" in it. A file cannot replace a directory
    // that is not empty, so the run succeeds and the failure comes at the save.
    ASSERT_TRUE(QDir().mkpath(QDir(target).filePath(QStringLiteral("inside"))));
    RunScript script;
    const auto e = exporter(script);

    EXPECT_THROW(WriteLinkFile(*e, target), EXmlDocError);

    EXPECT_EQ(outEntries(), QStringList{QStringLiteral("taken.xml")});
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("inside")});
}

// Uses the exporter without the scripted override, so its own factory runs. With the global DM
// null, the data step must throw before it adds a DATA node, even though the system and basic
// nodes are already in the document.
TEST_F(SyohizeiDataExportTest, TheStandardMakerNeedsAnOpenDataSet)
{
    ASSERT_EQ(DM, nullptr);
    TSyohizeiDataExport e(QString(), QString(), 1);
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"));
    e.SetSystemNode(doc);
    e.SetBasicNode(doc);

    EXPECT_THROW(e.SetDataNode(doc), std::logic_error);
    EXPECT_EQ(doc.fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
}

} // namespace
