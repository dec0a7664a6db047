#pragma once
// The rules of the tax-method settings dialog "課税方式設定" without its
// widgets: which controls the chosen method enables, the filters of its
// edits, the checks before a save, the period cells and the 95 % caption.
#include "foundation/AccInfRec.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QString>
#include <QStringList>

// What the taxation method and the deduction choices enable.
struct TTaxKazeiEnables {
    // simplified method only
    bool minasi = false;         // deemed rates with their label and "％"
    bool kanben = false;         // "控除対象仕入税額の計算:" and its check box
    bool kaniFuhyoGokei = false; // the total-column setting
    // general method only
    bool kazeiUri95 = false;     // the 95 % label, its group and buttons
    bool koujyoChousei = false;  // the adjustment check box, grids and edits
    bool siireMethod = false;    // "仕入計算方式:" and its buttons
    bool tokureiUriage2 = false; // "小売等軽減仕入割合"
    bool tokureiSiire = false;   // the purchase special calculation
    // general method with "個別対応方式"
    bool anbun = false;          // the ratio label, group and both ratio buttons
    // ... and "準ずる割合"
    bool junzuruRit = false;     // the equivalent ratio edit and its "％"
    bool uriageMethod = true;    // the sales method stays enabled

    bool operator==(const TTaxKazeiEnables &) const = default;
};

TTaxKazeiEnables TaxKazeiEnables(bool gensoku, bool kobetu, bool junzuru);

// ------------------------------------------------------------ edit filters

// Deemed-rate edit on exit: 0 or less "0", 99 or more "99", otherwise the
// text as typed (no number counts as 0).
QString MinasiRitExitText(const QString &text);
// Equivalent ratio on exit: cut to one decimal and shown "#0.0", held within
// "0.0".."100.0".
QString JunzuruRitExitText(const QString &text);
// Amount edit on entry: "▲" (and "△") become "-", "," and the yen sign go.
QString KingakuEnterText(const QString &text);
// Amount edit on exit: the text as a money value (0 when it is none) shown
// "#,##0" (rounded half away from zero).
QString KingakuExitText(const QString &text);
// An amount shown "#,##0".
QString KingakuText(Currency value);
// The amount an edit shows: separators and "▲" read, rounded down to whole yen.
Currency KingakuOfText(const QString &text);
// A ratio (percent) shown "#0.0", rounded half away from zero.
QString RitText(Currency value);
// The equivalent ratio of its edit's text (0 when it is no number).
Currency RitOfText(const QString &text);

// The postal savings number "12345-12345678" of its two parts (each fitted
// to 5 and 8 characters) and back (characters 1-5 and 7-14).
QString ChokinNoText(const QString &no1, const QString &no2);
void SplitChokinNo(const QString &text, QString &no1, QString &no2);

// -------------------------------------------------------------- the checks

struct TTaxKazeiCheckInput {
    TDateTime from;          // 0 when empty
    TDateTime to;
    bool gensoku = false;
    bool uriageTsumiage = false;
    bool siireWarimodoshi = false;
    int dataType = 0;        // 1 corporation, 2 individual, 3 other
    QString yagou;
    QString daihyo;
};

enum class TTaxKazeiFault { None, KikanFrom, KikanTo, KeisanHousiki, Yagou, Daihyo };

struct TTaxKazeiCheckResult {
    TTaxKazeiFault fault = TTaxKazeiFault::None;
    int boxKind = 0;         // 2 information, 3 confirmation (Yes/No)
    QStringList lines;       // caption lines 1 and 2
    int page = 0;            // 0-based page to show
    bool swapped = false;    // from and to were given in reverse
    TDateTime from;          // the period, in order
    TDateTime to;
};

// The checks in their order; the first failing one answers.
TTaxKazeiCheckResult TaxKazeiInputCheck(const TTaxKazeiCheckInput &in);

// ------------------------------------------------------- period and caption

// First and last day of the twelve-month panel's cells stno..edno, held
// within the fiscal year (the data set's start and the year's end outside).
TDateTime TaxKazeiCellStart(const TACCINF &accInf, int stno);
TDateTime TaxKazeiCellEnd(const TACCINF &accInf, int edno);
// The 0-based cell of a date: months between the closing months of KISHU and
// of the date.
int TaxKazeiDateCell(const TACCINF &accInf, TDateTime date);

struct TKazeiUri95Caption {
    QString label;      // "\r" breaks the line
    int top = 0;        // at 96 dots per inch
    QString hintKobetu; // btnSanko2_1
    QString hintIkkatu; // btnSanko2_2
};
// The caption and hints of the deduction method by the 95 % rule.
TKazeiUri95Caption KazeiUri95Caption(bool rule);
