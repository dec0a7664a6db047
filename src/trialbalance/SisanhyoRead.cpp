/*
 * Reads one trial balance into a work array and its companion sort array, in a medical and a
 * standard form. Each form clears the arrays, loads the total lines, then adds account lines from
 * a stored procedure chosen by layout and scope or, for scope 6, from the runner's byTable. Keys
 * and names are adjusted by line number on the way, and the sort comes last. All of this runs
 * between startRead and commit inside guardedRead, which turns database and read errors into
 * false. The overloads without an environment build one from the open data set and pass on.
 */
#include "trialbalance/SisanhyoRead.h"

#include "database/DataModule.h"
#include "database/MsdHoukoku.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/QuickSortByKey.h"
#include "foundation/TextUtils.h"
#include "platform/fb/Error.h"
#include "trialbalance/BalanceIndex.h"
#include "trialbalance/GoukeiZandaka.h"
#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/TotalLines.h"

#include <stdexcept>

namespace {

// Heads both kinds of failure message, so a failed medical read and a failed standard read show
// the same title.
const QString ReadContext = QStringLiteral("試算表読込");

// Blank: nothing left once characters up to U+0020 are trimmed off both ends.
bool blankCode(const QString &code)
{
    // An empty code falls through to true. A full-width space (U+3000) lies above U+0020, so a
    // code made of those counts as a real code.
    for (const QChar c : code)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

// Works for an unaliased COUNT(*) because Firebird names that result column COUNT; an alias in the
// SQL would break the lookup.
int countOf(TSisanhyoRunner &runner, const QString &sql, const TSqlParams &params)
{
    auto rows = runner.select(sql, params);
    rows->open();
    const int n = rows->eof() ? 0 : rows->asInt(QStringLiteral("COUNT"));
    rows->close();
    return n;
}

// One statement of a read: its text, its parameters, and whether it runs
// once per department of the group.
struct TStatement {
    // Left empty when a layout and scope have no procedure; the caller then reads no account rows.
    QString sql;
    bool perDepartment = false;
};

// Binds just the parameters the statement mentions, so one call serves every statement. scode
// fills SCODE, GCODE and SITENGROUP alike: for the group scopes the caller's facility argument
// carries the group code.
TSqlParams paramsFor(const QString &sql, int tax, const QString &scode, const QString &bcode, int jigyou,
                     int haifu, int zentax)
{
    TSqlParams p;
    auto put = [&](const char *name, const QVariant &v) {
        // The colon is part of the search, so ":TAX" is not found inside ":ZENTAX". The match is
        // still by prefix: a new name that begins another name, such as TAX beside a TAXKBN, would
        // be bound where it does not belong.
        if (sql.contains(u':' + QLatin1String(name)))
            p.append({QString::fromLatin1(name), v});
    };
    put("TAX", tax);
    put("SCODE", scode);
    put("BCODE", bcode);
    put("JIGYOU", jigyou);
    put("HAIBUN", haifu);
    put("GCODE", scode);
    put("SITENGROUP", scode);
    put("ZENTAX", zentax);
    return p;
}

// Picks the medical procedure by layout (paper), then scope (type). For scopes that can cover all
// departments, a blank department code selects the plain procedure and a filled one the
// department-total variant: layout 0, scope 0 with a code gives SP_SISANHYO_BUMONGOKEI. Scope 6
// has no entry because the caller sends it to byTable first.
TStatement medicalStatement(int paper, int type, bool blankB)
{
    switch (paper) {
    case 0:
        switch (type) {
        case 0: return {blankB ? QStringLiteral("SELECT * From SP_SISANHYO( '' ,:TAX,0 ) ")
                               : QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE, 0 ) ")};
        case 1: return {blankB ? QStringLiteral("SELECT * From SP_SISANHYO( '' ,:TAX ,:JIGYOU ) ")
                               : QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE, :JIGYOU ) ")};
        case 2: return {QStringLiteral("SELECT * From SP_SISANHYO_SISETU( :SCODE, :TAX ) ")};
        case 3: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON( :SCODE, :BCODE ,:TAX, :HAIBUN ) ")};
        // Same procedure as scope 3, but BCODE is bound to each department of the group in turn
        // instead of to the caller's code.
        case 4: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON( :SCODE, :BCODE ,:TAX, :HAIBUN ) "), true};
        case 5: return {QStringLiteral("SELECT * FROM SP_SISANHYO_GROUP( :GCODE ,:TAX) ")};
        default: return {};
        }
    case 1:
        switch (type) {
        case 1: return {blankB ? QStringLiteral("SELECT * From SP_SISANHYO_A4( '' , :TAX, :JIGYOU ) ")
                               : QStringLiteral("SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON_A4( :TAX, :BCODE, :JIGYOU ) ")};
        case 2: return {QStringLiteral("SELECT * From SP_SISANHYO_A4( :SCODE, :TAX ,0 ) ")};
        case 3: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A4( :SCODE, :BCODE ,:TAX, :HAIBUN ) ")};
        case 4: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A4(:SCODE, :BCODE ,:TAX, :HAIBUN ) "), true};
        default: return {};
        }
    case 2:
        switch (type) {
        case 1: return {blankB ? QStringLiteral("SELECT * From SP_SISANHYO_A3( '' ,:TAX,:JIGYOU  ) ")
                               : QStringLiteral("SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON_A3( :TAX, :BCODE, :JIGYOU )")};
        case 2: return {QStringLiteral("SELECT * From SP_SISANHYO_A3( :SCODE, :TAX, 0 ) ")};
        case 3: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A3( :SCODE, :BCODE ,:TAX, :HAIBUN) ")};
        case 4: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A3( :SCODE, :BCODE ,:TAX, :HAIBUN ) "), true};
        default: return {};
        }
    case 3:
        switch (type) {
        case 0: return {blankB ? QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','' ,:TAX , 0, 0)")
                               : QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI_KS( :TAX ,:BCODE )")};
        case 1: return {QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','' ,:TAX ,:JIGYOU, 0) ")};
        case 2: return {QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( :SCODE, '', :TAX ,0, 0) ")};
        case 5: return {QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :GCODE ,:TAX ,0, 0) ")};
        default: return {};
        }
    case 4:
        switch (type) {
        case 0: return {QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','',:TAX ,0 ,0 )")};
        // The second argument is the facility group, bound here under the name SCODE where layout
        // 3 uses GCODE; paramsFor gives both the same value.
        case 1: return {QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :SCODE,:TAX ,:JIGYOU , 1 ) ")};
        case 2: return {QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( :SCODE,'' ,:TAX ,0, 1 ) ")};
        case 5: return {QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :SCODE ,:TAX ,0, 1) ")};
        default: return {};
        }
    default:
        return {};
    }
}

struct TStandardStatement {
    QString sql;
    bool perDepartment = false;
    // Both flags below are handed unchanged to ReadSisanhyoRows_Standard: kessan is set for layout
    // 4, findByKCode for layout 0 in form 3.
    bool kessan = false;
    bool findByKCode = false;
};

// The standard counterpart of medicalStatement. The procedures share some names with the medical
// ones but take their arguments in another order, with the tax first, so texts cannot be moved
// between the two tables.
TStandardStatement standardStatement(int paper, int type, bool blankB, int yousiki)
{
    const bool y3 = yousiki == 3;
    switch (paper) {
    case 0:
        switch (type) {
        // The type is spelled out because a braced list cannot be an operand of the conditional
        // operator. The department-total variant leaves findByKCode false even in form 3.
        case 0: return blankB ? TStandardStatement{QStringLiteral("SELECT * From SP_SISANHYO( :TAX, '' ,'' ) "), false, false, y3}
                              : TStandardStatement{QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE ) ")};
        case 1: return {QStringLiteral("SELECT * From SP_SISANHYO( :TAX, '' , :SITENGROUP ) "), false, false, y3};
        case 2: return {QStringLiteral("SELECT * From SP_SISANHYO( :TAX, :SCODE ,''  ) "), false, false, y3};
        case 3: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON(  :TAX, :HAIBUN,  :SCODE, :BCODE ) "), false, false, y3};
        case 4: return {QStringLiteral("SELECT * FROM SP_SISANHYO_BUMON( :TAX, :HAIBUN,  :SCODE, :BCODE) "), true, false, y3};
        default: return {};
        }
    case 1:
        switch (type) {
        case 0: return {blankB ? QStringLiteral("SELECT * From SP_SISANHYO_A4( :TAX, '' , '' ) ")
                               : QStringLiteral("SELECT * From SP_Sisanhyo_BumonGokei_A4( :TAX, :BCODE ) ")};
        case 1: return {QStringLiteral("SELECT * From SP_SISANHYO_A4( :TAX, '' ,:SITENGROUP ) ")};
        case 2: return {QStringLiteral("SELECT * From SP_SISANHYO_A4( :TAX, :SCODE , '' ) ")};
        case 3: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A4( :TAX, :HAIBUN, :SCODE, :BCODE ) ")};
        case 4: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A4( :TAX, :HAIBUN,  :SCODE, :BCODE) "), true};
        default: return {};
        }
    case 2:
        switch (type) {
        case 0: return {blankB ? QStringLiteral("SELECT * From SP_SISANHYO_A3(:TAX, '', '' ) ")
                               : QStringLiteral("SELECT * From SP_Sisanhyo_BumonGokei_A3( :TAX, :BCODE ) ")};
        case 1: return {QStringLiteral("SELECT * From SP_SISANHYO_A3(:TAX, '', :SITENGROUP) ")};
        case 2: return {QStringLiteral("SELECT * From SP_SISANHYO_A3(:TAX, :SCODE , '' ) ")};
        case 3: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A3( :TAX, :HAIBUN, :SCODE, :BCODE ) ")};
        case 4: return {QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A3( :TAX, :HAIBUN, :SCODE, :BCODE ) "), true};
        default: return {};
        }
    // The scope is not looked at here: 10, 20 and 30 all read the same rows, and the caller tells
    // them apart afterwards through names and keys.
    case 4:
        return {QStringLiteral("SELECT * FROM SP_SISANHYO_KESSAN( :TAX , :ZENTAX ) "), false, true, false};
    default:
        return {};
    }
}

// Two updates that blank KNAME1 of an EXTERA4 row standing for a single account in use. The first
// takes rows with several accounts of which one has USE=1, say three accounts with two switched
// off; the second takes rows with exactly one account, in use. Both blank the name just where it
// equals the name of some account of the same kind.
const QString NameBlankA4[2] = {
    QStringLiteral("UPDATE \"EXTERA4\" SET KNAME1='' \n"
                   "WHERE REC IN ( SELECT EXT1_A4 FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A4 IN ( SELECT EXT1_A4 FROM "
                   "\"KAMOKUMST\" GROUP BY EXT1_A4 HAVING  COUNT( * ) > 1 )  GROUP BY EXT1_A4  HAVING  COUNT( * ) = 1) AND\n"
                   "KNAME1 IN (SELECT KNAME FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A4 IN ( SELECT EXT1_A4 FROM "
                   "\"KAMOKUMST\" GROUP BY EXT1_A4 HAVING  COUNT( * )>1 ))"),
    QStringLiteral("UPDATE \"EXTERA4\" SET KNAME1='' \n"
                   "WHERE ( REC  IN (SELECT EXT1_A4 FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A4 IN (SELECT EXT1_A4 FROM "
                   "\"KAMOKUMST\" GROUP BY EXT1_A4 HAVING  COUNT( * ) = 1 )) )\n"
                   " AND (KNAME1 IN (SELECT KNAME   FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A4 IN (SELECT EXT1_A4 FROM "
                   "\"KAMOKUMST\" GROUP BY EXT1_A4 HAVING  COUNT( * ) = 1 )) )"),
};

// The same pair for the A3 layout, through EXT1_A3 and EXTERA3. A change to the rule has to be
// made in both arrays.
const QString NameBlankA3[2] = {
    QStringLiteral("UPDATE \"EXTERA3\" SET KNAME1='' \n"
                   "WHERE REC IN ( SELECT EXT1_A3 FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A3 IN ( SELECT EXT1_A3 FROM "
                   "\"KAMOKUMST\" GROUP BY EXT1_A3 HAVING  COUNT(*) > 1 )  GROUP BY EXT1_A3  HAVING  COUNT(*) = 1) AND\n"
                   "KNAME1 IN (SELECT KNAME FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A3 IN ( SELECT EXT1_A3 FROM "
                   "\"KAMOKUMST\" GROUP BY EXT1_A3 HAVING  COUNT(*)>1 ))"),
    QStringLiteral("UPDATE \"EXTERA3\" SET KNAME1='' \n"
                   "WHERE ( REC  IN (SELECT EXT1_A3 FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A3 IN (SELECT EXT1_A3 FROM "
                   "\"KAMOKUMST\" GROUP BY EXT1_A3 HAVING  COUNT( * ) = 1 )) )\n"
                   " AND (KNAME1 IN (SELECT KNAME   FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A3 IN (SELECT EXT1_A3 FROM "
                   "\"KAMOKUMST\" GROUP BY EXT1_A3 HAVING  COUNT( * ) = 1 )) )"),
};

// Packs the arguments for byTable. Scope comes before layout here, the same order as in the
// callers, and the parameters after bcode are all int, so a swap would compile unnoticed. Facility
// and category stay empty: scope 6 is driven by the department code.
TCalcSisanhyoSettingRec tableSetting(const QString &bcode, int zei, int type, int paper, int yousiki, int haifu,
                                     int zenki)
{
    TCalcSisanhyoSettingRec s;
    s.SCODE.clear();
    s.SGROUP = 0;
    s.BCODE = bcode;
    s.BGROUP = 0;
    s.BalanceType = type;
    s.ZeiKbn = zei;
    s.BumonHaifu = haifu;
    s.LayoutKbn = paper;
    s.YousikiKbn = yousiki;
    s.ZenkiZeiAtukai = zenki;
    s.JigyoKbn = 0;
    return s;
}

// Reports a failure of a read after rolling back; false for a reported one.
template <typename Body>
bool guardedRead(TSisanhyoRunner &runner, Body &&body)
{
    try {
        // The body commits as its last step, so true means the commit succeeded too. On false the
        // work arrays are not restored and may hold a partly filled balance.
        body();
        return true;
    } catch (const fb::Error &e) {
        runner.rollback();
        ShowFbError(e, ReadContext, false);
        return false;
    } catch (const ESisanhyoReadError &e) {
        runner.rollback();
        ShowCommaMessage(ReadContext + u',' + e.text(), MsgType::Error);
        return false;
    } catch (...) {
        // Anything else, such as std::bad_alloc, ends the transaction as well but goes on to the
        // caller without a message.
        runner.rollback();
        throw;
    }
}

} // namespace

void GetGroupBumonList_Medical(QStringList &AList, const QString &ASCODE, const QString &AGCODE,
                               TSisanhyoRunner &runner)
{
    // Drops whatever the caller put in the list. The reads seed it with the group code, so a group
    // without matching departments ends empty and no procedure runs.
    AList.clear();
    auto rows = runner.select(QStringLiteral("SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE AND ( BCODE IN "
                                             "(SELECT BCODE FROM SISETUBUM WHERE SCODE=:SCODE)) "),
                              {{QStringLiteral("GCODE"), AGCODE}, {QStringLiteral("SCODE"), ASCODE}});
    for (rows->open(); !rows->eof(); rows->next())
        AList << rows->asString(QStringLiteral("BCODE"));
    rows->close();
}

// Unlike the medical list this one does not filter by facility; the facility reaches the rows
// later through the SCODE parameter of the statement.
void GetGroupBumonList_Standard(QStringList &AList, const QString &AGCODE, TSisanhyoRunner &runner)
{
    AList.clear();
    auto rows = runner.select(QStringLiteral("SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE"),
                              {{QStringLiteral("GCODE"), AGCODE}});
    for (rows->open(); !rows->eof(); rows->next())
        AList << rows->asString(QStringLiteral("BCODE"));
    rows->close();
}

// The medical read calls this when its caller gave category 0, to take the category from the
// facility itself.
int GetSisetuJigyou(const QString &ASCODE, TSisanhyoRunner &runner)
{
    auto rows = runner.select(QStringLiteral("SELECT JK_JIGYOU FROM SISETUMST WHERE SCODE=:SCODE "),
                              {{QStringLiteral("SCODE"), ASCODE}});
    rows->open();
    const int v = rows->eof() ? 0 : rows->asInt(QStringLiteral("JK_JIGYOU"));
    rows->close();
    return v;
}

// The category is compared for equality. The values 8, 4, 2 and 1 look like bits, but a facility
// holding 12 would count for neither 8 nor 4.
QString CheckJigyouSisetuKey(int AJigyou, const QString &AKey, TSisanhyoRunner &runner)
{
    const int n = countOf(runner, QStringLiteral("SELECT COUNT(*) FROM SISETUMST WHERE JK_JIGYOU=:JIGYOU"),
                          {{QStringLiteral("JIGYOU"), AJigyou}});
    return n != 0 ? AKey : BalanceHiddenSortKey;
}

QString CheckJigyouGroupSisetuKey(int AJigyou, const QString &AGCODE, const QString &AKey, TSisanhyoRunner &runner)
{
    const int n = countOf(runner,
                          QStringLiteral("SELECT COUNT(*) FROM SISETUMST WHERE JK_JIGYOU=:JIGYOU AND (SCODE IN ( "
                                         "SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE=:GCODE )) "),
                          {{QStringLiteral("JIGYOU"), AJigyou}, {QStringLiteral("GCODE"), AGCODE}});
    return n != 0 ? AKey : BalanceHiddenSortKey;
}

QString CheckJigyouGokeiKey(const TBalanceSortRecs &ASortRec)
{
    int shown = 0;
    for (int i : {26, 28, 30, 31})
        if (ASortRec.at(i).Key != BalanceHiddenSortKey)
            ++shown;
    return shown < 2 ? BalanceHiddenSortKey : ASortRec.at(32).Key;
}

bool GetSisanhyo_Medical(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                         const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                         int AHaifu, int AJigyoKbn, TSisanhyoReadEnv &env)
{
    TSisanhyoRunner &runner = env.runner;
    return guardedRead(runner, [&] {
        // Upper end of the final sort, as returned by the reader. With several departments each
        // read overwrites it, so the sort relies on the last call's value also covering the lines
        // of the earlier ones.
        int last = 0;
        ClearBalanceRecs(ABalanceRec, ASortRec);
        runner.startRead();
        const bool blankB = blankCode(ABCODE);
        auto categoryKeys = [&](bool group) {
            const int lines[] = {26, 28, 30, 31};
            const int cats[] = {8, 4, 2, 1};
            for (int k = 0; k < 4; ++k) {
                TQSORT &s = keyAt(ASortRec, lines[k]);
                s.Key = group ? CheckJigyouGroupSisetuKey(cats[k], ASCODE, s.Key, runner)
                              : CheckJigyouSisetuKey(cats[k], s.Key, runner);
            }
            // Has to follow the loop, since it counts which of the four keys survived.
            keyAt(ASortRec, 32).Key = CheckJigyouGokeiKey(ASortRec);
        };
        // These reads span categories, so the total lines are loaded with category 0 and form 2
        // whatever AYousikiKbn says, and the category lines are then thinned out. Layout 0 with
        // scopes 1 to 4 goes to the last branch.
        if (APaperKbn == 3 || (APaperKbn == 0 && (ABalanceType == 0 || ABalanceType == 5 || ABalanceType == 6))) {
            const bool clear = APaperKbn == 0 && (ABalanceType == 6 || (ABalanceType == 0 && !blankB));
            ReadTotalLines_Medical(ABalanceRec, ASortRec, runner, 0, 2, clear, env.zaidanHojin, env.kikinAri);
            categoryKeys(ABalanceType == 5);
        } else if (APaperKbn == 4) {
            // Here the category check looks at all facilities, even for scope 5, where layouts 0
            // and 3 look just at the group.
            ReadTotalLines_Medical(ABalanceRec, ASortRec, runner, 0, 2, false, env.zaidanHojin, env.kikinAri);
            categoryKeys(false);
        } else {
            // Changes the by-value parameter, so the looked-up category also reaches the
            // statement, the context and everything below.
            if (AJigyoKbn == 0)
                AJigyoKbn = GetSisetuJigyou(ASCODE, runner);
            ReadTotalLines_Medical(ABalanceRec, ASortRec, runner, AJigyoKbn, AYousikiKbn,
                                   ABalanceType == 3 || ABalanceType == 4, env.zaidanHojin, env.kikinAri);
        }

        // Built after the branches above because it takes AJigyoKbn, which may just have been
        // looked up.
        TSisanhyoReadContext ctx{ABalanceRec, ASortRec, runner, env.acc, APaperKbn, ABalanceType, AYousikiKbn,
                                 AJigyoKbn, env.zaidanHojin, env.kikinAri, env.tegataSosai};
        if (ABalanceType == 6 && APaperKbn >= 0 && APaperKbn <= 4) {
            last = runner.byTable(ABalanceRec, ASortRec,
                                  tableSetting(ABCODE, AZeiKbn, ABalanceType, APaperKbn, AYousikiKbn, AHaifu, -1));
        } else if (const TStatement st = medicalStatement(APaperKbn, ABalanceType, blankB); !st.sql.isEmpty()) {
            // Starts with the caller's code so that an ordinary scope runs its statement once. For
            // scope 4 the list is replaced: a group of three departments gives three runs into the
            // same arrays.
            QStringList departments{ABCODE};
            if (st.perDepartment)
                GetGroupBumonList_Medical(departments, ASCODE, ABCODE, runner);
            for (const QString &b : departments) {
                auto rows = runner.select(st.sql, paramsFor(st.sql, AZeiKbn, ASCODE, b, AJigyoKbn, AHaifu, 0));
                last = ReadSisanhyoRows_Medical(ctx, *rows);
            }
        }
        // Recomputes the totals for each index from 0 to 16, once all rows are in.
        if (APaperKbn == 4)
            for (int p = 0; p <= 16; ++p)
                CalcGoukeiZandaka_Medical(ABalanceRec, p, AJigyoKbn);
        if (APaperKbn != 1 && APaperKbn != 2)
            keyAt(ASortRec, 17).Key = BalanceHiddenSortKey;
        QuickSortByKey(ASortRec, 1, last);
        runner.commit();
    });
}

bool GetSisanhyo_Standard(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                          const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                          int AHaifu, int AZenkiZeiAtukai, TSisanhyoReadEnv &env)
{
    TSisanhyoRunner &runner = env.runner;
    return guardedRead(runner, [&] {
        runner.startRead();
        int last = 0;
        ClearBalanceRecs(ABalanceRec, ASortRec);
        TSisanhyoReadContext ctx{ABalanceRec, ASortRec, runner, env.acc, APaperKbn, ABalanceType, AYousikiKbn, 0,
                                 false, false, env.tegataSosai};
        auto R = [&](int pos) -> int { return KGroupRowTable[pos]; };
        // Loaded before the key changes below, which override what the total lines bring with
        // them.
        ReadTotalLines_Standard(ctx, ABalanceType == 3 || ABalanceType == 4);
        if (APaperKbn == 0) {
            keyAt(ASortRec, R(68)).Key = BalanceHiddenSortKey;
            keyAt(ASortRec, R(70)).Key = QStringLiteral("5882");
            if (env.acc.SEIZOGENKA_USE == 0)
                keyAt(ASortRec, R(80)).Key = BalanceHiddenSortKey;
        }
        // For these layouts the read also writes: the updates run before the procedure is called,
        // are kept by the final commit and are undone when the read fails.
        if (APaperKbn == 1 || APaperKbn == 2)
            for (const QString &sql : APaperKbn == 1 ? NameBlankA4 : NameBlankA3)
                runner.execute(sql, {});

        const bool blankB = blankCode(ABCODE);
        // Scope 6 is computed for layouts 0 to 2 here, against 0 to 4 in the medical read. byTable
        // gets AZenkiZeiAtukai as passed in, not the 1 or -1 made for the procedure below.
        if (ABalanceType == 6 && APaperKbn >= 0 && APaperKbn <= 2) {
            last = runner.byTable(ABalanceRec, ASortRec,
                                  tableSetting(ABCODE, AZeiKbn, ABalanceType, APaperKbn, AYousikiKbn, AHaifu,
                                               AZenkiZeiAtukai));
            // Netted as after the row reader, so both roads give the same lines.
            SosaiTegata(ctx, false, APaperKbn == 0 && AYousikiKbn == 3);
        } else if (const TStandardStatement st = standardStatement(APaperKbn, ABalanceType, blankB, AYousikiKbn);
                   !st.sql.isEmpty() && (APaperKbn == 4 || ABalanceType <= 4)) {
            QStringList departments{ABCODE};
            if (st.perDepartment)
                GetGroupBumonList_Standard(departments, ABCODE, runner);
            // Reduces the setting to the procedure's two values: 1 and 2 become 1, 0 and below
            // become -1. Among the statements, the one of layout 4 takes it.
            const int zentax = AZenkiZeiAtukai >= 1 ? 1 : -1;
            for (const QString &b : departments) {
                auto rows = runner.select(st.sql, paramsFor(st.sql, AZeiKbn, ASCODE, b, 0, AHaifu, zentax));
                last = ReadSisanhyoRows_Standard(ctx, *rows, st.kessan, st.findByKCode);
            }
        }

        // Re-keys the settlement layout for scopes 10 and 30. In character order "-" comes before
        // "/", and "/" before the digits, so "140-" precedes "140/", and "110/" precedes a longer
        // key such as "1100". The suffix thus places a line ahead of the codes that begin with its
        // number.
        if (APaperKbn == 4 && (ABalanceType == 10 || ABalanceType == 30)) {
            auto key = [&](int pos, const char *k) { keyAt(ASortRec, R(pos)).Key = QString::fromLatin1(k); };
            auto name = [&](int line) -> QString & { return lineAt(ABalanceRec, line).KAMOKU.KNAME; };
            key(10, "110/"); key(18, "140-"); key(12, "140/"); key(14, "160/"); key(16, "170/"); key(20, "180/");
            key(24, "210/"); key(26, "220/"); key(28, "230/"); key(49, "310/"); key(38, "320/"); key(36, "322/");
            // Built from the name of position 38, not from the line's own, so the prefix cannot
            // pile up.
            name(R(36)) = QStringLiteral("その他") + name(R(38));
            key(44, "330/"); key(42, "332/");
            name(R(42)) = QStringLiteral("その他") + name(R(44));
            key(51, "350/"); key(53, "360/"); key(66, "410/"); key(70, "510/"); key(84, "610/");
            key(97, "710/"); key(99, "720/"); key(103, "810/"); key(105, "820/");
            const TACCINF &a = env.acc;
            // The four cost headings take their wording from the company information, in brackets,
            // with keys rising from 551/ to 570/.
            name(R(72)) = QStringLiteral("【") + a.SEIZOGENKA_ZAIRYOHI + QStringLiteral("】");
            key(72, "551/");
            name(R(74)) = QStringLiteral("【") + a.SEIZOGENKA_ROUMUHI + QStringLiteral("】");
            key(74, "560/");
            name(46) = QStringLiteral("【") + a.SEIZOGENKA_GAICHUHI + QStringLiteral("】");
            keyAt(ASortRec, 46).Key = QStringLiteral("565/");
            name(R(76)) = QStringLiteral("【") + a.SEIZOGENKA_SEIZOKEIHI + QStringLiteral("】");
            key(76, "570/");
            // Makes these three lines "B" lines under their own group code. The code is separate
            // from the sort key: position 36 gets group 3270 but sorts as "322/".
            for (const auto &[pos, code] : {std::pair{36, "3270"}, std::pair{42, "3330"}, std::pair{53, "3680"}}) {
                TBALANCE &l = lineAt(ABalanceRec, R(pos));
                l.KAMOKU.GROUPM1 = l.KAMOKU.GROUPM2 = QString::fromLatin1(code);
                l.KAMOKU.BPFLG = QStringLiteral("B");
                l.WFLG = 0;
            }
        } else if (APaperKbn == 4 && ABalanceType == 20) {
            // Scope 20 uses the _SUM wordings without brackets and leaves the keys of these four
            // lines alone. Position 53 gets the full key "3680" here, where scopes 10 and 30 give
            // it "360/".
            const TACCINF &a = env.acc;
            lineAt(ABalanceRec, R(72)).KAMOKU.KNAME = a.SEIZOGENKA_ZAIRYOHI_SUM;
            lineAt(ABalanceRec, R(74)).KAMOKU.KNAME = a.SEIZOGENKA_ROUMUHI_SUM;
            lineAt(ABalanceRec, 46).KAMOKU.KNAME = a.SEIZOGENKA_GAICHUHI_SUM;
            lineAt(ABalanceRec, R(76)).KAMOKU.KNAME = a.SEIZOGENKA_SEIZOKEIHI_SUM;
            keyAt(ASortRec, R(53)).Key = QStringLiteral("3680");
            TBALANCE &l = lineAt(ABalanceRec, R(53));
            l.KAMOKU.GROUPM1 = l.KAMOKU.GROUPM2 = QStringLiteral("3680");
            l.KAMOKU.BPFLG = QStringLiteral("B");
            l.WFLG = 0;
        }
        // The range starts at 0, while the medical read sorts from 1.
        QuickSortByKey(ASortRec, 0, last);
        runner.commit();
    });
}

namespace {

// Runs outside guardedRead, so a missing data module reaches the caller as std::logic_error and
// not as a message and false.
TFbSisanhyoRunner openDataSetRunner()
{
    if (!DM)
        throw std::logic_error("no data module");
    return TFbSisanhyoRunner(DM->IBTransactionDATSS, AccInf);
}

} // namespace

bool GetSisanhyo_Medical(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                         const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                         int AHaifu, int AJigyoKbn)
{
    TFbSisanhyoRunner runner = openDataSetRunner();
    const bool zaidan = IsZaidanHojin();
    // For a foundation the fund question is not asked at all and kikinAri is false, so the two
    // flags are never both set. env refers to runner, which has to outlive it.
    TSisanhyoReadEnv env{runner, AccInf, zaidan, !zaidan && IsKikinAri(), SystemDef.KessansyoTegataSosai};
    return GetSisanhyo_Medical(ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AYousikiKbn,
                               AHaifu, AJigyoKbn, env);
}

bool GetSisanhyo_Standard(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                          const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                          int AHaifu, int AZenkiZeiAtukai)
{
    TFbSisanhyoRunner runner = openDataSetRunner();
    // The two medical flags are fixed at false; the standard read does not look at them.
    TSisanhyoReadEnv env{runner, AccInf, false, false, SystemDef.KessansyoTegataSosai};
    return GetSisanhyo_Standard(ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AYousikiKbn,
                                AHaifu, AZenkiZeiAtukai, env);
}
