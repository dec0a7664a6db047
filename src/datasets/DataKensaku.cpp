/*
 * Keeps one row of search conditions per operator and list type in KENSAKUJYOKEN and converts it
 * to and from the indexes of a search form. The usual path is SelectRecord, which creates a
 * missing row, then Prepare, editing, Accept and UpdateRecord. The statements share one query and
 * one transaction through run(), which starts and ends that transaction only if the caller has not
 * already done so. Sort columns are translated at the database boundary, so a record in memory
 * holds grid columns. The form part needs its choice lists filled before Prepare, since it looks
 * up indexes in them.
 */
#include "datasets/DataKensaku.h"

#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/SeihinVersionList.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/rtl/TextLines.h"

#include <array>
#include <utility>

namespace {

// stored SORTCOL, grid column
constexpr std::array<std::pair<int, int>, 7> SortCols{{{0, 11}, {1, 14}, {2, 15}, {3, 16}, {4, 17}, {5, 18}, {6, 12}}};

// index -> DATATYPE, CODETYPE
constexpr std::array<std::pair<int, int>, 7> KindTypes{{{0, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 1}, {2, 3}, {2, 4}}};

const QString NoChoice = QStringLiteral("選択なし");

const QString KeyCondition = QStringLiteral("WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)");

void bindKey(fb::Query &q, const TDataKensakuRec &r)
{
    q.paramByName(QStringLiteral("OPCODE")).setInt(r.OPCODE);
    q.paramByName(QStringLiteral("LISTTYPE")).setInt(r.ListType);
}

// Sets the key and every stored column, so it fits only statements that name all twelve
// parameters, such as the INSERT and the full UPDATE. SORTCOL is translated here, so callers pass
// the grid column unchanged.
void bindAll(fb::Query &q, const TDataKensakuRec &r)
{
    bindKey(q, r);
    q.paramByName(QStringLiteral("JYOKENUSE")).setInt(r.JyokenUse);
    q.paramByName(QStringLiteral("DATATYPE")).setInt(r.DataType);
    q.paramByName(QStringLiteral("CODETYPE")).setInt(r.CodeType);
    q.paramByName(QStringLiteral("DATACODE")).setString(r.DataCode);
    q.paramByName(QStringLiteral("DATANAME")).setString(r.DataName);
    q.paramByName(QStringLiteral("TANTO")).setInt(r.Tanto);
    q.paramByName(QStringLiteral("DATAVER")).setString(r.DataVer);
    q.paramByName(QStringLiteral("SEIHINNAME")).setString(r.Seihin);
    q.paramByName(QStringLiteral("SORTCOL")).setInt(ConvWriteSortCol(r.SortCol));
    q.paramByName(QStringLiteral("SORTTYPE")).setInt(r.SortType);
}

} // namespace

// Searches the pairs by their first value: stored 1 gives grid column 14 and stored 6 gives 12, so
// the mapping is no fixed offset.
int ConvReadSortCol(int ASortCol)
{
    for (const auto &[stored, grid] : SortCols)
        if (stored == ASortCol)
            return grid;
    return 0;
}

// The reverse search of the same pairs: grid column 12 gives 6. A column outside the table, such
// as 13, becomes 0, which reads back as column 11.
int ConvWriteSortCol(int ASortCol)
{
    for (const auto &[stored, grid] : SortCols)
        if (grid == ASortCol)
            return stored;
    return 0;
}

const QStringList &DataKensakuKindTexts()
{
    // The position of a text is the index used by KindTypes and DataKensakuKindIndex, so a new or
    // moved entry has to change in all three places.
    static const QStringList texts{NoChoice,
                                   QStringLiteral("法人"),
                                   QStringLiteral("個人(一般)"),
                                   QStringLiteral("個人(不動産)"),
                                   QStringLiteral("医療法人"),
                                   QStringLiteral("個人(クリニック)"),
                                   QStringLiteral("個人(農業)")};
    return texts;
}

// The code type counts only for data type 2; types 1 and 3 have one entry each whatever their
// code. So (2,3) gives index 5, while (1,7) gives 1 and comes back from DataKensakuKindTypes as
// (1,1).
int DataKensakuKindIndex(int ADataType, int ACodeType)
{
    if (ADataType == 1)
        return 1;
    if (ADataType == 3)
        return 4;
    if (ADataType == 2) {
        switch (ACodeType) {
        case 1: return 2;
        case 2: return 3;
        case 3: return 5;
        case 4: return 6;
        default: break;
        }
    }
    return 0;
}

void DataKensakuKindTypes(int AIndex, int &ADataType, int &ACodeType)
{
    // An index outside the table, for example -1, takes entry 0 and so yields (0,0), no filter.
    const auto &p = AIndex >= 0 && AIndex < int(KindTypes.size()) ? KindTypes[std::size_t(AIndex)] : KindTypes[0];
    ADataType = p.first;
    ACodeType = p.second;
}

// ------------------------------------------------------------------ store

TDataListKensakuStore::TDataListKensakuStore(TDM &ADM)
    : FDM(ADM),
      FTrans(std::make_unique<fb::Transaction>(ADM.IBDatabaseDEF, fb::TransactionKind::ReadCommitted)),
      FSQL(std::make_unique<fb::Query>(ADM.IBDatabaseDEF, *FTrans))
{
}

TDataListKensakuStore::~TDataListKensakuStore()
{
    // The query refers to the transaction, so it is released before the rollback below.
    FSQL.reset();
    if (FTrans->inTransaction())
        fb::rollbackQuietly(*FTrans);
}

// Overwrites the whole record, including the fields that are not stored. ProcType has to be set
// beforehand, because it becomes half of the row's key.
void TDataListKensakuStore::InitRecord(PDataKensakuRec ARec) const
{
    *ARec = TDataKensakuRec();
    ARec->OPCODE = SystemDef.OPCODE;
    ARec->ListType = FProcType;
}

// Runs one body of statements and turns exceptions into the answer 0. In a transaction the caller
// has already started it neither commits, rolls back nor reports: the caller sees only the 0 and
// decides how to end the transaction.
template <class Body>
int TDataListKensakuStore::run(const QString &AContext, const QString &AMessage, Body &&ABody)
{
    // Has to be read before start(), after which the transaction would look active in both cases.
    const bool own = !FTrans->inTransaction();
    try {
        if (own)
            FTrans->start();
        ABody();
        FSQL->close();
        if (own)
            FTrans->commit();
        return 1;
    } catch (const fb::Error &e) {
        FSQL->close();
        if (own) {
            IBErrorProc(e, AContext, AMessage);
            fb::rollbackQuietly(*FTrans);
        }
    } catch (const std::exception &e) {
        FSQL->close();
        if (own) {
            ShowDetailMessage(AMessage, QString::fromUtf8(e.what()));
            fb::rollbackQuietly(*FTrans);
        }
    }
    return 0;
}

// The incoming record supplies nothing: it is reset first and its key comes from SystemDef and
// ProcType. After an answer of 0 it may hold just those initial values.
int TDataListKensakuStore::SelectRecord(PDataKensakuRec ARec)
{
    InitRecord(ARec);
    return run(QStringLiteral("TDataListKensakuBox.SelectRecord"), QStringLiteral("検索条件レコードの参照に失敗しました。"),
               [this, ARec] {
                   fb::Query &q = *FSQL;
                   q.setSql(QStringLiteral("SELECT JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,"
                                           "SEIHINNAME,SORTCOL,SORTTYPE FROM KENSAKUJYOKEN\n")
                            + KeyCondition);
                   bindKey(q, *ARec);
                   q.open();
                   if (!q.eof()) {
                       ARec->JyokenUse = q.fieldByName(QStringLiteral("JYOKENUSE")).asInt();
                       ARec->DataType = q.fieldByName(QStringLiteral("DATATYPE")).asInt();
                       ARec->CodeType = q.fieldByName(QStringLiteral("CODETYPE")).asInt();
                       ARec->DataCode = q.fieldByName(QStringLiteral("DATACODE")).asString();
                       ARec->DataName = q.fieldByName(QStringLiteral("DATANAME")).asString();
                       ARec->Tanto = q.fieldByName(QStringLiteral("TANTO")).asInt();
                       ARec->DataVer = q.fieldByName(QStringLiteral("DATAVER")).asString();
                       ARec->Seihin = q.fieldByName(QStringLiteral("SEIHINNAME")).asString();
                       ARec->SortCol = ConvReadSortCol(q.fieldByName(QStringLiteral("SORTCOL")).asInt());
                       ARec->SortType = q.fieldByName(QStringLiteral("SORTTYPE")).asInt();
                       q.close();
                       // Leaves only the lambda; run() still closes the query and commits.
                       return;
                   }
                   // No row was found, so the same query is reused to insert the freshly
                   // initialised record, which gives later updates a row to change.
                   q.close();
                   q.setSql(QStringLiteral(
                       "INSERT INTO KENSAKUJYOKEN(OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,"
                       "DATAVER,SEIHINNAME,SORTCOL,SORTTYPE)\n"
                       "VALUES(:OPCODE,:LISTTYPE,:JYOKENUSE,:DATATYPE,:CODETYPE,:DATACODE,:DATANAME,:TANTO,:DATAVER,"
                       ":SEIHINNAME,:SORTCOL,:SORTTYPE)"));
                   bindAll(q, *ARec);
                   q.execute();
               });
}

// The key comes from the record, not from the current ProcType. The number of changed rows is not
// looked at, so the row should already exist through SelectRecord.
int TDataListKensakuStore::UpdateRecord(PDataKensakuRec ARec)
{
    return run(QStringLiteral("TDataListKensakuBox.UpdateRecord"), QStringLiteral("検索条件レコードの更新に失敗しました。"),
               [this, ARec] {
                   fb::Query &q = *FSQL;
                   q.setSql(QStringLiteral("UPDATE KENSAKUJYOKEN\n"
                                           "SET JYOKENUSE=:JYOKENUSE,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,"
                                           "DATACODE=:DATACODE,DATANAME=:DATANAME,TANTO=:TANTO,\n"
                                           "DATAVER=:DATAVER,SEIHINNAME=:SEIHINNAME,SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE\n")
                            + KeyCondition);
                   bindAll(q, *ARec);
                   q.execute();
               });
}

// Writes the two sort columns alone, so the search conditions in the table stay as they are even
// if the record holds other values for them.
int TDataListKensakuStore::UpdateRecordSortField(PDataKensakuRec ARec)
{
    return run(QStringLiteral("TDataListKensakuBox.UpdateRecordSortField"),
               QStringLiteral("検索条件レコードの更新に失敗しました。"), [this, ARec] {
                   fb::Query &q = *FSQL;
                   q.setSql(QStringLiteral("UPDATE KENSAKUJYOKEN\nSET SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE\n") + KeyCondition);
                   bindKey(q, *ARec);
                   q.paramByName(QStringLiteral("SORTCOL")).setInt(ConvWriteSortCol(ARec->SortCol));
                   q.paramByName(QStringLiteral("SORTTYPE")).setInt(ARec->SortType);
                   q.execute();
               });
}

// ------------------------------------------------------------------- form

void TDataListKensakuForm::loadChoices(TDM &ADM, int AGroup)
{
    Choice tanto;
    QStringList codes;
    const QString lines = ADM.GetOperatorList(codes, AGroup, NoChoice);
    tanto.Texts = textlines::split(lines);
    tanto.Keys = codes;
    FTanto = tanto;

    TSeihinVersionList versions;
    versions.setTopItem(NoChoice);
    versions.Execute(vqstDesc);
    Choice ver;
    // The three lists grow together, because one version index is later used for the text, the
    // "major.minor" key and the product text.
    for (int i = 0; i < versions.ItemCount(); ++i) {
        ver.Texts << versions.ItemGetter(i);
        ver.Keys << versions.ItemGetterVersion(i);
        ver.Seihin << versions.ItemGetterSeihin(i);
    }
    FVersion = ver;
}

// A stored choice that is no longer in its list falls back to index 0, and a following Accept then
// replaces it in the record.
void TDataListKensakuForm::Prepare(const TDataKensakuRec &ARec)
{
    KindIndex = DataKensakuKindIndex(ARec.DataType, ARec.CodeType);
    Code = ARec.DataCode;
    ListName = ARec.DataName;
    TantoIndex = 0;
    if (ARec.Tanto != 0) {
        const int i = FTanto.Keys.indexOf(QString::number(ARec.Tanto));
        // Index 0 already means no person, so only a later match counts.
        if (i > 0)
            TantoIndex = i;
    }
    VersionIndex = 0;
    if (!ARec.Seihin.isEmpty()) {
        // The version is found by its product text alone; DataVer is not compared, and the first
        // match wins.
        const int i = FVersion.Seihin.indexOf(ARec.Seihin);
        if (i >= 0)
            VersionIndex = i;
    }
    Yukou = ARec.JyokenUse != 0;
}

// Works on a copy, so ABase is unchanged and passes on its key and sort fields. With person keys
// "", "5", "12" and TantoIndex 2, Tanto becomes 12; index 0 or one past the list gives 0.
TDataKensakuRec TDataListKensakuForm::Accept(const TDataKensakuRec &ABase) const
{
    TDataKensakuRec r = ABase;
    DataKensakuKindTypes(KindIndex, r.DataType, r.CodeType);
    r.DataCode = Code;
    r.DataName = ListName;
    r.Tanto = TantoIndex > 0 && TantoIndex < FTanto.Keys.size() ? FTanto.Keys[TantoIndex].toInt() : 0;
    // Index 0 counts as valid here, so Seihin takes the product text of the top entry, while
    // DataVer stays empty unless the index is above 0.
    const bool ver = VersionIndex >= 0 && VersionIndex < FVersion.Keys.size();
    r.DataVer = ver && VersionIndex > 0 ? FVersion.Keys[VersionIndex] : QString();
    r.DataVer2.clear();
    r.DataVerKbn = 0;
    r.Seihin = ver ? FVersion.Seihin[VersionIndex] : QString();
    r.JyokenUse = Yukou ? 1 : 0;
    return r;
}
