#pragma once
// The balance computations of a read trial balance, one per chart layout:
// openings, sums and closings of a period range, the prior-year figure, the
// total lines, the result lines named by the sign of their amount, and the
// composition ratios.
//
// The names of the result lines come from ACCTOTALNAME through a name source.
// The database source runs one bound query per name on the data set's default
// transaction, starting it only when it is inactive and ending only what it
// started, so a caller's open work on that transaction stays as it was.
#include "foundation/AccInfRec.h"
#include "trialbalance/BalanceCommon.h"

#include <QString>

#include <optional>

namespace fb {
class Transaction;
}

// One row of ACCTOTALNAME as the namers read it.
struct TTotalNameRow {
    QString PLUSNAME;
    QString MINUSNAME;
    int MODIFY = 0;
};

class TTotalNameSource {
public:
    virtual ~TTotalNameSource() = default;
    // The first row of the group; none when there is none.
    virtual std::optional<TTotalNameRow> standardRow(const QString &AKGroup) = 0;
    // The first row of the group whose JK_JIGYOU holds every bit of AJigyoKbn.
    virtual std::optional<TTotalNameRow> medicalRow(const QString &AKGroup, int AJigyoKbn) = 0;
};

class TFbTotalNameSource : public TTotalNameSource {
public:
    explicit TFbTotalNameSource(fb::Transaction &transaction);
    std::optional<TTotalNameRow> standardRow(const QString &AKGroup) override;
    std::optional<TTotalNameRow> medicalRow(const QString &AKGroup, int AJigyoKbn) override;

private:
    fb::Transaction &m_tr;
};

// What a computation reads besides the array.
struct TBalanceCalcEnv {
    const TACCINF &acc;
    TTotalNameSource &names;
    int kingakuPlus = 0;  // SystemDef.KingakuPlus: 1 adds "金額" to the standard result names
    int tegataSosai = 0;  // SystemDef.KessansyoTegataSosai: 1 closes the notes lines 48 and 49
};

// Standard layout. A database error while naming the result lines is logged
// and passed on; a line or period index outside the arrays throws
// std::out_of_range.
void pcBalanceSheet_Calcu(TBalanceRecs &ABalance, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                          TBalanceCalcEnv &env);
// Medical-corporation layout. A database error while naming a line is shown
// under "合計名称読込" and the line keeps its name.
void pcBalanceSheet_Calcu_Medical(TBalanceRecs &ABalance, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                                  int AJigyoKbn, TBalanceCalcEnv &env);

// The same on the open data set (its default transaction, AccInf, SystemDef).
void pcBalanceSheet_Calcu(TBalanceRecs &ABalance, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo);
void pcBalanceSheet_Calcu_Medical(TBalanceRecs &ABalance, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                                  int AJigyoKbn);

// The name of a result line by the sign of its amount; ADefault without a row.
void GetTotalName_Standard(const QString &AKGroup, const QString &ADefault, QString &AName, Currency AAmount,
                           TTotalNameSource &names, int kingakuPlus);
// Only the seven result groups of the medical chart are looked up; a
// database error is shown and leaves ADefault.
void GetTotalName_Medical(const QString &AKGroup, const QString &ADefault, QString &AName, Currency AAmount,
                          int AJigyoKbn, TTotalNameSource &names);

// The first account line (from 61) of an account code; 0 for none.
int FindKCodeLine(const TBalanceRecs &ABalance, const QString &AKCode);
