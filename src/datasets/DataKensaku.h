#pragma once
// Stored search conditions of the data-set lists (table KENSAKUJYOKEN of the
// system database, one row per operator and list type, with the list's sort
// column and direction), the conversion between the stored sort column and
// the column of the caller's grid, the data-kind choice of the search form,
// and the form's values without widgets (TDataListKensakuForm).
//
// The table routines run on a read-committed "nowait" transaction of their
// own on the system database: a row locked by another connection fails at
// once instead of waiting.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDM;

struct TDataKensakuRec {
    int OPCODE = 0;
    int ListType = 0;
    int JyokenUse = 0;  // 1: apply every time the list is shown
    int DataType = 0;   // 0: no filter
    int CodeType = 0;
    QString DataCode;   // prefix
    QString DataName;   // contained
    int Tanto = 0;      // operator code, 0: none
    QString DataVer;    // "major.minor", empty: none
    QString DataVer2;   // not stored
    int DataVerKbn = 0; // not stored
    QString Seihin;     // product text of the version choice
    int SortCol = 0;    // column of the caller's grid
    int SortType = 0;
    QString DataTypeList; // not stored
    QString TantoList;    // not stored

    bool operator==(const TDataKensakuRec &) const = default;
};
using PDataKensakuRec = TDataKensakuRec *;

// Stored SORTCOL -> grid column; unknown stored values read as 0.
int ConvReadSortCol(int ASortCol);
// Grid column -> stored SORTCOL; unknown columns are stored as 0.
int ConvWriteSortCol(int ASortCol);

// The data-kind choice: texts by index, index from a record, kinds from an index.
const QStringList &DataKensakuKindTexts();
int DataKensakuKindIndex(int ADataType, int ACodeType);
void DataKensakuKindTypes(int AIndex, int &ADataType, int &ACodeType);

class TDataListKensakuStore {
public:
    explicit TDataListKensakuStore(TDM &ADM);
    ~TDataListKensakuStore();
    TDataListKensakuStore(const TDataListKensakuStore &) = delete;
    TDataListKensakuStore &operator=(const TDataListKensakuStore &) = delete;

    int ProcType() const { return FProcType; }
    void setProcType(int AValue) { FProcType = AValue; }
    fb::Transaction &transaction() { return *FTrans; }

    // OPCODE := SystemDef.OPCODE, ListType := ProcType, the rest cleared.
    void InitRecord(PDataKensakuRec ARec) const;
    // Reads the row (inserting an empty one when there is none); 1 or 0.
    int SelectRecord(PDataKensakuRec ARec);
    int UpdateRecord(PDataKensakuRec ARec);
    int UpdateRecordSortField(PDataKensakuRec ARec);

private:
    template <class Body>
    int run(const QString &AContext, const QString &AMessage, Body &&ABody);

    TDM &FDM;
    int FProcType = 0;
    std::unique_ptr<fb::Transaction> FTrans;
    std::unique_ptr<fb::Query> FSQL;
};

// The search form's values and choices, without widgets: prepared from a
// record, read back into it on OK. The person list is "code:name" lines of
// the own group with "選択なし" first; the version list comes from the
// product-version list (newest first, "選択なし" first).
class TDataListKensakuForm {
public:
    struct Choice {
        QStringList Texts;
        QStringList Keys; // person: operator code text; version: "major.minor"
        QStringList Seihin; // version: the product text
    };

    void setTantoChoice(const Choice &AChoice) { FTanto = AChoice; }
    void setVersionChoice(const Choice &AChoice) { FVersion = AChoice; }
    const Choice &tantoChoice() const { return FTanto; }
    const Choice &versionChoice() const { return FVersion; }
    // Fills both choices from the system database and the version list.
    void loadChoices(TDM &ADM, int AGroup);

    // Control values.
    int KindIndex = 0;
    QString Code;
    QString ListName;
    int TantoIndex = 0;
    int VersionIndex = 0;
    bool Yukou = false;

    void Prepare(const TDataKensakuRec &ARec);
    // The record as OK leaves it (ABase gives the key and sort fields).
    TDataKensakuRec Accept(const TDataKensakuRec &ABase) const;

private:
    Choice FTanto;
    Choice FVersion;
};
