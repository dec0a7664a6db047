#pragma once
// A company data set with balance tables written from balanced figures, for
// the trial-balance tests. The description (chart, facilities, departments,
// groups, report lines, entries, openings, ratios, past years, budgets) is
// plain data: take standard() or medical(), change what a test needs, then
// write() it into a copy of the company template. The balance tables are
// derived from the entries: KAMOKU_SZ holds a row for every place (facility
// and department), account and sub-account, the blank sub-account " " row
// carrying the ratios; KAMOKU_MS holds all sixteen cells of each.
#include "foundation/AccInfRec.h"
#include "platform/rtl/Currency.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>

namespace fb {
class Database;
}

namespace tvtest {

using FxCells = std::array<Currency, 16>; // cells 1..16 at 0..15

Currency yen(qint64 units);
// Percent with up to four decimals, e.g. pct("33.33").
Currency pct(const char *text);
FxCells cellsOf(Currency value); // every cell the same

struct FxFacility {
    QString scode;
    QString name;
    int bumex = 0; // 1: has departments
    int jigyou = 1; // business category bit
};

struct FxAccount {
    QString kcode;
    QString kname;
    QString groupm1;
    QString groupm2;
    int dac = 1;
    int bldac = 0;
    QString bpflg = QStringLiteral("B");
    QList<QPair<QString, QString>> subs; // code, name
    int extA4 = 0;
    int extA3 = 0;
    int extKS = 0;
    QString groupr1; // medical layout; empty takes groupm1
    QString groupr2;
    QString groupm3;
    int use = 1;
};

struct FxLayoutLine {
    int rec = 0;
    QString kgroup;
    int subrec = 0;
    QString kname1;
};

struct FxGroup {
    QString gcode;
    QString name;
    QStringList members;
};

// How tax sits in an entry.
enum class FxTax {
    None,
    Sales,        // credit side net + tax (kind 1), debit side the gross amount
    Purchase,     // debit side net + tax (kind 2), credit side the gross amount
    SalesLumpSum, // credit side gross with the tax as lump sum (kind 1)
};

// One balanced entry in one place and cell.
struct FxEntry {
    QString scode;
    QString bcode;
    int mnum = 1;
    QString drK, drH;
    QString crK, crH;
    Currency net;
    Currency tax;
    FxTax kind = FxTax::None;
};

// A balanced opening: the debit-natured account and the credit-natured one
// both open with the amount on their own side.
struct FxOpening {
    QString scode;
    QString bcode;
    QString drK, drH;
    QString crK, crH;
    Currency amount;
};

// Apportionment ratios (percent) of the common department for one account
// in one place, written to its blank sub-account row.
struct FxRatio {
    QString scode;
    QString bcode;
    QString kcode;
    FxCells percent{};
};

// One KAKOZAN row (year 0 the months before the start, 1 the prior year,
// 2 the year before last).
struct FxPast {
    int nendo = 1;
    QString scode, bcode, kcode, hcode = QStringLiteral(" ");
    Currency kishu;
    FxCells komi{};
    FxCells nuki{};
    FxCells haibun{};
};

// Budget and result figures of one KAMOKU_MS cell.
struct FxBudget {
    QString scode, bcode, kcode, hcode = QStringLiteral(" ");
    int mnum = 1;
    Currency yosan1, yosan2, yosan3;
    Currency jisseki;
    int jissekiKbn = 0;
};

struct FxTotalName {
    QString kgroup;
    QString name;
    int jigyou = 0;
};

class BalanceFixture {
public:
    // Standard chart (data type 1): three facilities (01 and 02 with
    // departments 00, 10, 20, 30; 03 without), department group "G1" of 10,
    // 20, 30, facility groups, A4/A3/KS lines, a year of entries with tax,
    // openings, ratios, three past years (also on sub-accounts, facility 02
    // and departments 20, 30) and budgets with manual results.
    static BalanceFixture standard();
    // The same figures on a medical-corporation chart (data type 3, code
    // type 1) with GROUPR1/GROUPR2 and business categories 1, 2 and 4.
    static BalanceFixture medical();

    // Replaces the chart, masters and balance tables of the open data set.
    void write(fb::Database &db) const;
    // The company information the computation reads, as the data module
    // would fill it for this data set.
    TACCINF accInf() const;

    // Every place (facility, department) that holds balance rows.
    QList<QPair<QString, QString>> places() const;
    const FxAccount *account(const QString &kcode) const;

    int dataType = 1;
    int codeType = 1;
    int kaisino = 1;
    int bumonKanri = 1;
    int sime = 99;
    int taxDefUh = 0;
    int priorTaxDefUh = 0;
    QDate kishu{2024, 4, 1};
    QDate zKishu{2023, 4, 1};
    QDate zzKishu{2022, 4, 1};
    QString kariUkez = QStringLiteral("2150");
    QString kariHaraiz = QStringLiteral("1510");

    QList<FxFacility> facilities;
    QList<QPair<QString, QString>> departments; // code, name ("00" the common one)
    QList<FxGroup> departmentGroups;
    QList<FxGroup> facilityGroups;
    QList<FxAccount> accounts;
    QList<FxLayoutLine> a4, a3, ks;
    QList<FxTotalName> totalNames;
    QList<FxEntry> entries;
    QList<FxOpening> openings;
    QList<FxRatio> ratios;
    QList<FxPast> past;
    QList<FxBudget> budgets;
};

} // namespace tvtest
