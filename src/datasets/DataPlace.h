#pragma once
// Data places: the 100 slots of table DATAPLACEMAN (slot 0 the base data
// folder of the server installation, 1..99 spare folders beside it), their
// look-ups by list position, slot, name and folder, and the operations of
// the place settings without widgets: naming a slot anew (making its folder
// on the data server and its data-list rows), renaming, releasing and
// ordering. Every change is written to the tables at once.
//
// Statements run on the system database's transaction DM.IBTransactionDEF,
// started and committed here only when it was not active.
#include "foundation/AccEnums.h"

#include <QList>
#include <QString>

#include <memory>

class TDM;
namespace fb {
class Query;
}

struct TDataPlaceRec {
    int Rec = 0;    // slot
    int RecKbn = 0; // 0 unchanged, 1 named anew, 2 renamed or moved, 9 released
    int Order = 0;  // ORDERKBN
    QString DataPath;
    QString Name;
    QString Alias;

    bool operator==(const TDataPlaceRec &) const = default;
};
using TDataPlaceList = QList<TDataPlaceRec>;

inline constexpr int DataPlaceSlotCount = 100;

// Captions and enabling of the place settings' keys for one focused row.
struct TDataPlaceKeys {
    QString F2 = QStringLiteral("F2:");
    QString F3 = QStringLiteral("F3:");
    QString F5 = QStringLiteral("F5:");
    bool UpEnabled = false;
    bool DownEnabled = false;
    bool operator==(const TDataPlaceKeys &) const = default;
};

class TDataPlaceMan {
public:
    // AAppType decides where folders are looked at and made (the data
    // server for the server installation types).
    explicit TDataPlaceMan(TDM &ADM, TVqAppType AAppType);
    ~TDataPlaceMan();
    TDataPlaceMan(const TDataPlaceMan &) = delete;
    TDataPlaceMan &operator=(const TDataPlaceMan &) = delete;

    const TDataPlaceList &List() const { return FDataPlaceList; }

    // Reads the slots (seeding an empty table first); named-only leaves out
    // unnamed slots. False after a database error (the list stays short).
    bool ReadDataPlaceList(bool ANamedOnly);
    // Writes every marked entry in one transaction; on a database error
    // rolls back what it started, reads the list again (so list and table
    // agree) and raises the error.
    void SaveDataPlaceList();

    // ------------------------------------------------------------ look-ups
    QString GetItemList(); // the named places, each name followed by "\r"
    int SelectRec(int AIndex) const;
    QString SelectName(int AIndex) const;
    QString SelectPath(int AIndex) const;
    int RecToIndex(int ARec) const;
    QString RecToPath(int ARec) const;
    // Folders compare without regard to case.
    int PathToIndex(const QString &APath) const;
    int PathToRec(const QString &APath) const;

    // ---------------------------------------------------------- operations
    TDataPlaceKeys Keys(int ARow) const;
    // Whether a data folder listed under the slot exists on the data server
    // (also true after a database error, so nothing is released on a guess).
    bool ExistsPlaceData(int ARec);
    // F2 with the typed name: messages through the message sink. True when
    // the slot was named.
    bool NewPlace(int ARow, const QString &AName);
    bool RenamePlace(int ARow, const QString &AName);
    // F5: refused while a listed data folder exists; asks first.
    bool ReleasePlace(int ARow);
    // F6/F7: the row's new position (ARow when nothing moved).
    int MovePlace(int ARow, int ADelta);

    // The grid's hint with the server folder of the installation.
    static QString GridHint();

private:
    bool validRow(int ARow) const { return ARow >= 0 && ARow < FDataPlaceList.size(); }

    TDM &FDM;
    TVqAppType FAppType;
    TDataPlaceList FDataPlaceList;
    std::unique_ptr<fb::Query> FSQL;
};
