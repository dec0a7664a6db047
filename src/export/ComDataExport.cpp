/*
 * Holds the settings of one link and turns them into the first two sections of the output
 * document. The constructor fills the fixed identity, asks the registry for the product name and
 * version, and then restores remembered choices from the ini file; Close or the destructor saves
 * them again. SetSystemNode creates the root element and therefore comes before SetBasicNode,
 * which hangs its node under it. What goes into BASIC is chosen by a table keyed by GYOUMUPREFIX
 * and then by the public fields callers have set.
 */
#include "export/ComDataExport.h"

#include "export/AccProductRegValue.h"
#include "export/DataExportError.h"
#include "export/XmlSaveDoc.h"
#include "foundation/AppInfo.h"
#include "foundation/DateFormat.h"
#include "foundation/FolderUtils.h"
#include "platform/os/IniFile.h"
#include "platform/os/PathMap.h"
#include "platform/os/SpecialFolders.h"

#include <QFileInfo>

#include <array>

namespace {

// Generation of the accounting product the link belongs to.
constexpr int AccVersion = 17;
constexpr int AccRelease = 0;
constexpr int AccRevision = 0;

const QString RendoIniName = QStringLiteral("Seisyou.ini");
const QString KeyData = QStringLiteral("DATA");
const QString KeyKomonsaki = QStringLiteral("KOMONSAKI");
const QString KeyExportFile = QStringLiteral("EXPORTFILE");

struct RendoIniRow {
    const char16_t *id;
    const char16_t *section;
};
// The size 11 has to change together with the number of rows; a surplus slot would hold null
// pointers.
constexpr std::array<RendoIniRow, 11> RendoIniSections = {{
    {u"HJ", u"HOJINZEI"},
    {u"HJ_G", u"HOJINZEI_G"},
    {u"SY", u"SYOUHIZEI"},
    {u"UG", u"UTIWAKESYO"},
    {u"UG_G", u"GAIKYOUSYO"},
    {u"ST", u"SYOTOKUZEI"},
    {u"ST_G", u"SYOTOKUZEI_G"},
    {u"RC", u"RENKETUNOUZEI"},
    {u"RC_G", u"RENKETUNOUZEI_G"},
    {u"GC", u"GROUPTSUSAN"},
    {u"GC_G", u"GROUPTSUSAN_G"},
}};

// What "BASIC" holds after "KOMONSAKINAME", by business prefix.
enum class BasicShape {
    Dates,        // the fiscal-year dates
    DatesPattern, // the dates and the pattern tree
    Syohizei,     // consumption tax
    Syotokuzei,   // income tax; the leaves depend on FUNCTIONID
};
struct BasicRow {
    const char16_t *prefix;
    BasicShape shape;
};
// A new business prefix needs a row here, with the size 14 raised to match, or SetBasicNode throws
// for it.
constexpr std::array<BasicRow, 14> BasicShapes = {{
    {u"HJ16", BasicShape::Dates},
    {u"HJ13", BasicShape::Dates},
    {u"UG16", BasicShape::Dates},
    {u"UG13", BasicShape::Dates},
    {u"HJ18", BasicShape::Dates},
    {u"HJ19", BasicShape::Dates},
    {u"HJ21", BasicShape::DatesPattern},
    {u"RC25", BasicShape::DatesPattern},
    {u"GC34", BasicShape::DatesPattern},
    {u"SY13", BasicShape::Syohizei},
    {u"SY26", BasicShape::Syohizei},
    {u"SY31", BasicShape::Syohizei},
    {u"SY35", BasicShape::Syohizei},
    {u"ST14", BasicShape::Syotokuzei},
}};

// Returns a pointer into the static table, or nullptr for an unlisted prefix, so the caller has to
// test it before use.
const BasicRow *findBasicRow(const QString &prefix)
{
    for (const BasicRow &row : BasicShapes)
        if (prefix == QStringView(row.prefix)) // exact, case-sensitive
            return &row;
    return nullptr;
}

// Gives eight digits without separators: 1 April 2023 becomes 20230401.
QString ymd(TDateTime date)
{
    return FormatDateTime(QStringLiteral("yyyymmdd"), date);
}

// The flags in BASIC are 1 for true and 2 for false, not 1 and 0.
QString flag12(bool first)
{
    return first ? QStringLiteral("1") : QStringLiteral("2");
}

// Does not return, so SetBasicNode can use its row pointer after the null test.
[[noreturn]] void unknownPrefix()
{
    throw EDataExportError(QStringLiteral("業務Prefixが条件に加えられていません。"),
                           QStringLiteral("SetBasicNode(BASICﾉｰﾄﾞを作成)"), 256);
}

} // namespace

// The order of the assignments matters: ReadRendoIni at the end needs RENDOSAKIID for the section,
// FComDocIni for the path and IMPORTTYPE to decide about ExpFilePath, so these are set before it.
TComDataExport::TComDataExport(const QString &_EXEPATH, const QString &_EXPFILEPATH, int _FUNCTIONID)
{
    Q_UNUSED(_EXEPATH);

    EXENAME = QFileInfo(SpecialFolders::programFile()).fileName().toUpper();
    EXEPATH = winpath::ExcludeTrailingPathDelimiter(SpecialFolders::programDir());
    FEXECDRIVE = winpath::ExtractFileDrive(PathMap::fromLocal(EXEPATH));

    FComDocHome = GetAppDataDir(true) + QLatin1Char('\\') + AppInfo.HomeDir;
    FComDocIni = FComDocHome + QStringLiteral("\\ini");

    // AccRelease is passed as the edition, which affects only rootdir, so Product and Version come
    // back as read. A value that is not found leaves the field empty.
    PGNAME = GetAccProductRegValue(AccVersion, AccRelease, QStringLiteral("Product"));
    PGVER = GetAccProductRegValue(AccVersion, AccRelease, QStringLiteral("Version"));

    TVXPERMITVER = QStringLiteral("%1.%2.%3").arg(AccVersion).arg(AccRelease).arg(AccRevision);
    CONPGVER = QStringLiteral("%1.%2.%3").arg(AccVersion).arg(AccRelease).arg(AccRevision);
    RENDOCAPTION = QStringLiteral("消費税の星匠（令和05年度以降用） from ") + PGNAME;
    RENDOSAKIAPP = QStringLiteral("消費税の星匠");
    RENDOSAKIID = QStringLiteral("SY");
    IMPORTTYPE = _FUNCTIONID;
    GYOUMUPREFIX = QStringLiteral("SY35");
    VERSION = 1;
    // IMPORTTYPE keeps a 0 as it is, while FUNCTIONID turns it into 1. The first decides whether
    // the export path is kept in the ini file, the second is written to the document.
    FUNCTIONID = _FUNCTIONID != 0 ? _FUNCTIONID : 1;

    if (RENDOSAKIID.contains(QLatin1String("ST")))
        KENSAKU_DATATYPE = 2;
    else if (RENDOSAKIID.contains(QLatin1String("SY")))
        KENSAKU_DATATYPE = 0;
    else
        KENSAKU_DATATYPE = 1;
    KENSAKU_VERSION = QStringLiteral("%1.%2").arg(AccVersion).arg(AccRelease);
    KENSAKU_VERSION_MAJOR = QString::number(AccVersion);

    // Set before ReadRendoIni, which replaces it when IMPORTTYPE is 0; in the other order the
    // remembered path would be lost.
    ExpFilePath = _EXPFILEPATH;

    ReadRendoIni();
}

TComDataExport::~TComDataExport()
{
    if (FClosed)
        return;
    try {
        // An exception leaving a destructor ends the program, so the ini failure is caught here.
        WriteRendoIni();
    } catch (const EIniFileException &) {
        // Nothing can be reported from here; Close() is the checked way.
    }
}

void TComDataExport::Close()
{
    if (FClosed)
        return;
    WriteRendoIni();
    // Set only after the write has succeeded, so a Close that threw can be repeated and the
    // destructor still tries again.
    FClosed = true;
}

QString TComDataExport::RendoIniSection(const QString &ARendoSakiId)
{
    // The whole id is compared, so HJ and HJ_G find different rows.
    for (const RendoIniRow &row : RendoIniSections)
        if (ARendoSakiId == QStringView(row.id))
            return QString::fromUtf16(row.section);
    return QString();
}

QString TComDataExport::RendoIniFileName() const
{
    // The path is put together in Windows form and converted as the last step, because the parts
    // are joined with backslashes.
    return PathMap::toLocal(FComDocIni + QLatin1Char('\\') + RendoIniName);
}

void TComDataExport::ReadRendoIni()
{
    const QString section = RendoIniSection(RENDOSAKIID);
    if (section.isEmpty())
        return;
    const TIniFile ini(RendoIniFileName());
    DataFilePathA = ini.readString(section, KeyData);
    KOMONSAKI = ini.readString(section, KeyKomonsaki);
    // The condition must match the one in WriteRendoIni. For other import types the path given to
    // the constructor stays.
    if (IMPORTTYPE == 0)
        ExpFilePath = ini.readString(section, KeyExportFile);
}

// Saves the fields as they stand now, not as they were read; PrepareLinkExport may have replaced
// KOMONSAKI in between.
void TComDataExport::WriteRendoIni()
{
    const QString section = RendoIniSection(RENDOSAKIID);
    if (section.isEmpty())
        return;
    TIniFile ini(RendoIniFileName());
    ini.writeString(section, KeyData, DataFilePathA);
    ini.writeString(section, KeyKomonsaki, KOMONSAKI);
    if (IMPORTTYPE == 0)
        ini.writeString(section, KeyExportFile, ExpFilePath);
}

void TComDataExport::SetSystemNode(TXmlSaveDoc &_XmlSaveDoc)
{
    _XmlSaveDoc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    TXmlNode system = _XmlSaveDoc.fnXmlNewChildNode(nullptr, QStringLiteral("SYSTEM"), QString(), QString());
    _XmlSaveDoc.fnXmlNewChildBottomNode(system, QStringLiteral("GYOUMUPREFIX"), GYOUMUPREFIX);
    _XmlSaveDoc.fnXmlNewChildBottomNode(system, QStringLiteral("VERSION"), QString::number(VERSION));
    _XmlSaveDoc.fnXmlNewChildBottomNode(system, QStringLiteral("FUNCTIONID"), QString::number(FUNCTIONID));
    _XmlSaveDoc.fnXmlNewChildBottomNode(system, QStringLiteral("CONNECTEDPROGRAMVER"), CONPGVER);
    _XmlSaveDoc.fnXmlNewChildBottomNode(system, QStringLiteral("PROGRAMNAME"), PGNAME);
    _XmlSaveDoc.fnXmlNewChildBottomNode(system, QStringLiteral("PROGRAMVER"), PGVER);
}

void TComDataExport::SetBasicNode(TXmlSaveDoc &_XmlSaveDoc)
{
    TXmlSaveDoc &doc = _XmlSaveDoc;
    TXmlNode basic = doc.fnXmlNewChildNode(nullptr, QStringLiteral("BASIC"), QString(), QString());
    doc.fnXmlNewChildBottomNode(basic, QStringLiteral("KOMONSAKINAME"), KOMONSAKI);

    // The lookup follows the first leaf, so for an unknown prefix the document already holds
    // BASIC. In WriteLinkFile the exception skips the save, so nothing of it reaches the disk.
    const BasicRow *row = findBasicRow(GYOUMUPREFIX);
    if (!row)
        unknownPrefix();

    // The lambdas capture doc and basic by reference and must not be kept beyond this call.
    auto leaf = [&](TXmlNode parent, const char *name, const QString &value) {
        doc.fnXmlNewChildBottomNode(parent, QString::fromLatin1(name), value);
    };
    auto dates = [&] {
        leaf(basic, "JIGYOUNENDOFROM", ymd(JIGYONENDOFROM));
        leaf(basic, "JIGYOUNENDOTO", ymd(JIGYONENDOTO));
    };
    auto node = [&](TXmlNode parent, const char *name) {
        return doc.fnXmlNewChildNode(parent, QString::fromLatin1(name), QString(), QString());
    };

    switch (row->shape) {
    case BasicShape::Dates:
        dates();
        break;
    case BasicShape::DatesPattern: {
        dates();
        // The tree is the same for each prefix of this shape: fixed codes, with no field of the
        // object read after the dates.
        TXmlNode pattern = node(basic, "PATTERN");
        TXmlNode bs = node(pattern, "BS");
        TXmlNode ca = node(bs, "CA");
        leaf(ca, "Doubtful", QStringLiteral("A2"));
        TXmlNode ppe = node(bs, "PPE");
        leaf(ppe, "DepImp", QStringLiteral("B6"));
        TXmlNode ioa = node(bs, "IOA");
        leaf(ioa, "Doubtful", QStringLiteral("C2"));
        leaf(ioa, "DepImp", QStringLiteral("D6"));
        TXmlNode pl = node(pattern, "PL");
        leaf(pl, "Sales", QStringLiteral("E3"));
        leaf(pl, "Cos", QStringLiteral("F1"));
        leaf(pl, "Sga", QStringLiteral("G1"));
        break;
    }
    case BasicShape::Syohizei: {
        const bool sy13 = GYOUMUPREFIX == QLatin1String("SY13");
        const bool sy35 = GYOUMUPREFIX == QLatin1String("SY35");
        dates();
        // A DataKUB1 other than 2 is written as 1, its initial 0 included.
        leaf(basic, "HOUJINKOJINKUBUN", DataKUB1 == 2 ? QStringLiteral("2") : QStringLiteral("1"));
        leaf(basic, "KAZEIKUBUN", flag12(TaxKAZEI == 0));
        // SY13 gets 2, the other prefixes of this shape get 1. TSyohizeiDataExport replaces this
        // leaf and KAZEIKUBUN once its calculation has run.
        leaf(basic, "KEIKASHOCHIKAZEISHISAN", flag12(!sy13));
        if (!sy35) {
            // With TaxKAZEI 0 and TaxKEISAN 1 both leaves read 2; with TaxKAZEI 1 the first still
            // reads 2 and the second is empty.
            const QString keisan = flag12(TaxKEISAN == 0);
            leaf(basic, "URIAGEZEIGAKUKEISAN", keisan);
            leaf(basic, "SHIIREZEIGAKUKEISAN", TaxKAZEI == 0 ? keisan : QString());
        } else {
            // For SY35 this leaf takes the place of the two calculation leaves. PrepareLinkExport
            // sets the flag to false, which gives 2, and TSyohizeiDataExport later writes the
            // calculated value over it.
            leaf(basic, "NIWARITOKUREI", flag12(Tax2wariTokurei));
        }
        break;
    }
    case BasicShape::Syotokuzei:
        // Functions 1 and 3 write the income kind, 2 and 4 the rounding code. Another number is
        // reported like an unknown prefix, with only the client name written so far.
        if (FUNCTIONID == 1 || FUNCTIONID == 3) {
            leaf(basic, "AOSIROKUBUN", QStringLiteral("1"));
            dates();
            leaf(basic, "SYOTOKUSYURUI", QString::number(SYOTOKUSYURUI));
        } else if (FUNCTIONID == 2 || FUNCTIONID == 4) {
            dates();
            QString hasuu = QStringLiteral("1");
            // The code does not follow the field's own numbers: 1 becomes 3, 2 stays 2, and 0 or
            // another value becomes 1.
            if (GENKA_HASUU1 == 1)
                hasuu = QStringLiteral("3");
            else if (GENKA_HASUU1 == 2)
                hasuu = QStringLiteral("2");
            leaf(basic, "HASUU_SYOUKYAKU", hasuu);
        } else {
            unknownPrefix();
        }
        break;
    }
}
