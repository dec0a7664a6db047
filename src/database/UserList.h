#pragma once
// The operators of one operator group, read from the system database's
// table OPERATOR with the names of their job levels, for operator choices
// (the person-in-charge filter of the data-set search, for example). The
// list also adds, changes and deletes operators together with the
// facilities each may use in the open data set, and saves and restores all
// operator records of the system database as a text file.
//
// Operator codes below 10 are reserved: never listed, saved or restored. An
// operator's combined code is GroupID x 10000 + the operator code.
//
// Transactions: by default one own transaction over the system database and,
// when it is connected, the open data set, so that an operator row and its
// facility rights commit or roll back together. Every operation starts the
// transaction only when it is not active and commits only what it started;
// a caller may run several operations in one transaction of its own
// (SetTransaction).
//
// The backup file: UTF-8 with a byte-order mark, one comma-separated record
// per line, kinds 1 (job-level names), 2 and 20 (menu and process rights), 3
// (operators) and 4 (display settings of the group's operators). Text
// fields are double-quoted, a quote inside doubled. The file holds the
// operators' passwords as other installations read them, so it is written
// readable by its owner only.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TDM;
namespace fb {
class Transaction;
class Database;
} // namespace fb

using TUseSitenList = QStringList;

struct TUserListRec {
    int GroupID = 0;
    int CODE = 0;
    QString NAME{};
    QString Password{};
    int Level = 0;
    QString LevelName{};
    bool Accountant = false;
    bool EasyMenu = false;
    bool SitenSettei = false;
    TUseSitenList UseSiten{};
    QString DefSiten{};
    bool MyNumberAdm = false;
    bool SyouninsyaKbn = false;

    bool operator==(const TUserListRec &) const = default;
};

class TUserList {
public:
    // The row-header colour of a settings line without one.
    static constexpr int DefaultRowHeaderColor = 14408667; // DBDBDB

    TUserList();
    explicit TUserList(TDM &ADM);
    ~TUserList();
    TUserList(const TUserList &) = delete;
    TUserList &operator=(const TUserList &) = delete;

    void Clear();
    // 0: system-database statements run in AIBTransaction; any other value
    // the data-set statements.
    void SetTransaction(fb::Transaction &AIBTransaction, int ADBSpace);
    // Both back on the own transaction.
    void ResetTransaction();

    // Reads the list; a system database without the My Number and approver
    // columns lists its operators with both flags false. Errors are reported
    // when Execute started the transaction; false then, with ItemCount 0.
    bool Execute();
    int GetListIndex(int AOpCode) const;
    // A copy of the item, or a cleared record of the list's group.
    TUserListRec GetUserInfo(int AOpCode) const;
    void InitUserInfo(TUserListRec &AUserListRec) const;

    // The operator with its facility rights in the open data set (for an
    // operator who is neither an accountant nor of job level 9). Errors are
    // reported and rolled back when started here; false.
    bool InsertUser(const TUserListRec &AUserListRec);
    // Accountants and level 9 keep the facility rights they had.
    bool UpdateUser(int AOldOpCode, const TUserListRec &AUserListRec);
    bool DeleteUser(int AOpCode);
    // Fills UseSiten and DefSiten of the item from the open data set; errors
    // are reported (when started here) and passed on.
    void GetSiyouSiten(int AOpCode);

    // Saves every operator record of the system database into AFile; the
    // file is written only when every read succeeded (replaced whole).
    bool BackupRecored(const QString &AFile);
    // Replaces the group's operator records by those of AFile; the operator
    // AOpCode (the one restoring) keeps his own rows, and his saved display
    // settings are applied to SystemDef once everything is committed.
    // Nothing stays of a restore that fails. The group must be 1 or more.
    bool RestoreRecored(const QString &AFile, int AOpCode);

    int GroupID() const { return FGroupID; }
    void SetGroupID(int AValue) { FGroupID = AValue; }
    QString TopItem() const { return FTopItem; }
    void SetTopItem(const QString &AValue) { FTopItem = AValue; }
    bool UseFilterCombo() const { return FUseFilterCombo; }
    void SetUseFilterCombo(bool AValue) { FUseFilterCombo = AValue; }
    bool Syouninsya() const { return FSyouninsya; }
    void SetSyouninsya(bool AValue) { FSyouninsya = AValue; }

    int ItemCount() const { return FItemCount; }
    // Every item text followed by CR LF.
    QString ItemStrings() const;
    const QList<TUserListRec> &Records() const { return FUserListRec; }
    // An empty text or 0 outside 0..ItemCount-1.
    QString Item(int AIndex) const;
    int ItemCode(int AIndex) const;
    int ItemOpCode(int AIndex) const;
    QString ItemName(int AIndex) const;

private:
    fb::Transaction &defTransaction();
    fb::Transaction &datTransaction();
    fb::Transaction &ownTransaction();
    void readList();
    void writeFacilityRights(fb::Transaction &ATr, int ACombined, const TUserListRec &ARec, bool AInsert);
    bool inRange(int AIndex) const { return AIndex >= 0 && AIndex < FItemCount && AIndex < FUserListRec.size(); }

    TDM &FDM;
    std::unique_ptr<fb::Transaction> FIBTransaction1;
    fb::Transaction *FDefTransaction = nullptr; // null: the own transaction
    fb::Transaction *FDatTransaction = nullptr;
    QString FTopItem;
    int FGroupID = 0;
    QList<TUserListRec> FUserListRec;
    QStringList FItemString;
    int FItemCount = 0;
    bool FUseFilterCombo = false;
    bool FSyouninsya = false;
};
