#pragma once
// Aggregation of the period's journal lines into the aggregates of TaxPar
// (NUK net, TAX tax, KOM gross, by rate column and tax-code row). On the way
// it marks taxable imports that carry tax, skips lines the special
// calculations cover, and hands every line to the refund-statement details.
//
// Codes without an aggregate row are left out, as the forms have no line for
// them. The purchase codes of the transitional 50 % credit (517..519,
// 567..569, 717..719, 767..769) are the exception: the link file cannot carry
// them, so a period that holds such lines stops the pass with a message that
// names the codes and the number of lines rather than giving figures that
// silently lack them.
//
// ReadSiwakeSyuukei reads a large journal in ranges by several attachments on
// threads at once, their snapshots checked to see the same data, and groups
// the lines by the spans between the dates on which a rule changes.
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "tax/TaxRunContext.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class TDM;

// One journal line as the aggregation reads it, or a group of lines that
// agree in every attribute the aggregation looks at: NUK and ZEI are then
// the sums of the group, LINES its number of lines and ZEIARI whether their
// tax amounts are zero (0) or not (1).
struct TSiwakeRec {
    TDateTime HIZUKE;   // entry date; of a group, the first day of the span of rule dates its lines fall in
    int TAISHAKU = 0;   // 1 debit, 2 credit
    QString KCODE;      // account
    int TAXCODE = 0;
    int TAXDC = 0;      // debit/credit nature of the tax code: 1 debit, 3 credit
    Currency NUK;       // net amount
    Currency ZEI;       // tax amount
    Currency RIT;       // rate in percent
    int ZEIRITUNO = 0;  // not read by the aggregation; 0 in a group
    int AUTCALCU = 0;   // 0 when the tax was entered by hand
    int OLDRATE = 0;    // rate kind: 0 standard, 1 3 %, 2 5 %, 3 8 %, 4 reduced 8 %
    QString KGROUP;     // account group
    QString R_KCODE;    // counter account
    int KBLDAC = 0;
    int KDAC = 0;
    int LINKKBN = 0;    // link kind
    qint64 LINES = 1;   // journal lines the record stands for
    int ZEIARI = -1;    // -1: a single line, its ZEI tells

    // Whether the tax amount of the line (of every line of the group) is zero.
    bool zeiIsZero() const { return ZEIARI < 0 ? ZEI.isZero() : ZEIARI == 0; }
};

// The rate column of a line: from generation 4 on, 0 = 3 %, 1 = 5 %, 2 = 8 %,
// 3 = reduced 8 %, 4 = 10 % (a line without a rate counts as the standard
// kind; an unknown kind takes the newest rate in force on the date); older
// generations use their three columns.
int GetSinkokuKbnBySiwake(int AOldRate, int ASinkokuYousikiKbn, Currency ARate, TDateTime ADate);

// Taxable imports and specific taxable purchases: 521..523, 551..553,
// 571..573, 581..583, 721..726, 771..776.
bool IsTokuteiZeiCode(int taxCode);

// The taxable-import codes the old-rate check looks for: 521..523,
// 571..573, 721..723, 771..773.
bool IsOldRateYunyuZeiCode(int taxCode);

// The purchase codes of the transitional 50 % credit.
bool IsKoujyo50ZeiCode(int taxCode);

// How a line's tax is taken: 1 accumulate the booked amounts, 0 compute back
// from the gross amount. Before 2023-10-01 by the accumulation flag; from
// then on by the sales or purchase setting of the code's class.
int GetSiwakeKeisanHousiki(const TTAXPAR &taxPar, const TSiwakeRec &line);

// True when the line lies in a window of the special calculations in use and
// is therefore not aggregated.
bool IsTokureiKikanSiwake(const TTAXPAR &taxPar, const TSiwakeRec &line);

// Taxable-import test: true for 521..523 and 571..573 with a tax amount and
// for 721..723 and 771..773 always; a true result sets
// taxPar.KazeiYunyuZeigakuAriKbn.
bool SetKazeiYunyuZeigakuAri(TTAXPAR &taxPar, int taxCode, Currency net, Currency tax);

// What a finished aggregation reports besides the figures.
struct TSiwakeSyuukeiResult {
    qint64 linesRead = 0;       // lines the query returned
    qint64 linesInWindows = 0;  // skipped for the special calculations
    // Notes for the operator and the log (one per tax code whose lines could
    // not be summed because of their debit/credit kind).
    QStringList warnings;
};

// The line-by-line part of the aggregation, without the database: reset,
// add each line, finish. ReadSiwakeSyuukei drives it over the query.
class TSiwakeSyuukei {
public:
    explicit TSiwakeSyuukei(TTaxRunContext &ctx);

    // Zeroes the aggregates, the taxable-import flag and the purchase blocks
    // of the refund statement.
    void begin();
    // Adds one line or group of lines (special windows, aggregates, import
    // flag, refund); the line counts grow by line.LINES. The amounts are
    // summed exactly and reach the aggregates and the refund details in
    // finish, so neither the figures nor an overflow depend on the order in
    // which lines or groups come.
    void add(const TSiwakeRec &line);
    // Takes each cell's sum into the aggregates and the refund details.
    // Throws ETaxPassError when a sum leaves the currency range (naming the
    // tax code and rate that carry the cell furthest out) or when lines of
    // the 50 % credit codes were met; otherwise logs and answers the warnings.
    TSiwakeSyuukeiResult finish();

private:
    // A cell of the aggregates or the refund details and the tax code and
    // rate of the lines summed into it.
    struct SumKey {
        Currency *cell = nullptr;
        int taxCode = 0;
        std::int64_t rate = 0;
        bool operator<(const SumKey &o) const;
    };
    void post(Currency &cell, CurrencySum amount, const TSiwakeRec &line);
    void takeSums();

    TTaxRunContext &m_ctx;
    std::map<SumKey, CurrencySum> m_sums;
    TSiwakeSyuukeiResult m_result;
    QMap<int, qint64> m_koujyo50Lines;  // code -> lines
    QMap<int, qint64> m_unknownDcLines; // code -> lines
    QMap<int, QStringList> m_unknownDcKinds; // code -> "COLUMN=value" at fault
};

// Called after every line with the number of lines read (while a journal is
// read in parts: every few hundredths of a second with the lines read so
// far, and once with all of them), always on the calling thread; it may
// repaint the screen and answer false to cancel the pass (ETaxPassCancelled).
using TSiwakeSyuukeiProgress = std::function<bool(qint64 linesRead)>;

// The journal of one period and facility as the aggregation reads it: the
// lines summed into groups that agree in every attribute the rules read,
// each account text kept once. Its size grows with the groups, not the lines.
class TSiwakeJournal {
public:
    // Number of groups.
    std::size_t size() const { return m_groups.size(); }
    // Journal lines the groups stand for.
    qint64 lines() const;
    // Live lines of the period, of any facility and whether or not the
    // account master and SIWAKE2 hold them, that book a taxable import on the
    // debit side at the old 3 % or 5 % rate kind (1, 2).
    qint64 oldRateImports() const { return m_oldRateImports; }
    // Live debit lines of the whole journal (any date, any facility) that are
    // year-end tax-exclusion entries (the line's own link kind 9): what the
    // output kind of the return asks the journal.
    qint64 yearEndExclusions() const { return m_yearEndExclusions; }
    // How many attachments read it at once (1: read in one part).
    int readers() const { return m_readers; }
    // Hands every group to f as one record (LINES lines, NUK and ZEI their
    // sums, ZEIARI whether their tax is zero; lines whose sums would leave
    // the currency range stand in more groups), in no particular order (a
    // journal read in parts meets its groups in any order; every sum is
    // exact, so the order changes no figure).
    void forEach(const std::function<void(const TSiwakeRec &)> &f) const;

private:
    friend class TSiwakeJournalReader;
    // Everything but the amounts; no padding, so equal keys are equal bytes.
    // The date is the first day of the span between two dates on which a
    // rule changes (see GetSinkokuKbnBySiwake, GetSiwakeKeisanHousiki,
    // IsTokureiKikanSiwake), so a group stands for lines of many days.
    struct Key {
        double hizuke = 0;
        std::int64_t rit = 0;
        std::int32_t taishaku = 0, kcode = 0, taxcode = 0, taxdc = 0, autcalcu = 0, zeirituno = 0, rkcode = 0,
                     linkkbn = 0, oldrate = 0, zeiari = 0, account = 0, unused = 0;
        bool operator==(const Key &o) const;
    };
    struct Group {
        Key key;
        Currency nuk;
        Currency zei;
        qint64 lines = 0;
    };
    // The account master's part the rules read.
    struct Account {
        QString group;
        int bldac = 0;
        int dac = 0;
    };
    std::vector<Group> m_groups;
    std::vector<QString> m_texts;
    std::vector<Account> m_accounts;
    qint64 m_oldRateImports = 0;
    qint64 m_yearEndExclusions = 0;
    int m_readers = 1;
};

// The journal of one period and facility, kept by whoever runs several passes
// over the same data so the journal is read once. Its owner decides its
// lifetime: an export keeps one for its own passes only.
class TSiwakeRowCache {
public:
    // The journal read for exactly this period and facility, or nullptr.
    const TSiwakeJournal *rowsFor(TDateTime kaisi, TDateTime owari, const QString &scode) const;
    // The journal kept, whatever its period and facility, or nullptr.
    const TSiwakeJournal *kept() const { return m_filled ? &m_journal : nullptr; }
    void keep(TDateTime kaisi, TDateTime owari, const QString &scode, TSiwakeJournal journal);
    void clear();

private:
    bool m_filled = false;
    TDateTime m_kaisi;
    TDateTime m_owari;
    QString m_scode;
    TSiwakeJournal m_journal;
};

// Reads every live journal line of TaxPar's period (and facility, when
// TaxPar.SCODE is set) from the open data set and aggregates it. The lines
// are read without sorting (a large journal in ranges of line numbers by
// attachments of their own on threads at once, see TSiwakeReadParallelism)
// and summed here by every attribute the rules read; each group is added as
// one record. progress then hears from the calling thread every few
// hundredths of a second instead of after every line. With a cache, a journal
// already read for the same period and facility is taken from it, and a
// journal read here is kept in it once it was read completely. Reads the
// refund tables and the special-calculation worksheets first. Everything is
// read as of one moment in read-only snapshots of its own (the readers of the
// parts start one after the other and take no lock; the monitoring tables
// show whether any other transaction ended meanwhile, and if so they start
// again; when another transaction has changes pending, or the snapshots do
// not agree after a few tries, the journal is read in one part), so nothing
// pending on the data module's transactions is touched and no other
// attachment's write is held up. A second call while one runs
// (say from an event the progress callback lets through) fails with
// ETaxPassBusy. Database errors pass to the caller.
TSiwakeSyuukeiResult ReadSiwakeSyuukei(TTaxRunContext &ctx, TDM &dm, const TSiwakeSyuukeiProgress &progress = {},
                                       TSiwakeRowCache *cache = nullptr);

// The journal of a period and facility (blank: every facility) as
// ReadSiwakeSyuukei reads it, taken from the cache or read in a read-only
// snapshot of its own and kept there. progress as for ReadSiwakeSyuukei.
const TSiwakeJournal &ReadSiwakeJournal(TDM &dm, TDateTime kaisi, TDateTime owari, const QString &scode,
                                        TSiwakeRowCache &cache, const TSiwakeSyuukeiProgress &progress = {});

// How the journal is read: a journal whose line numbers span at least
// minLines is read in ranges by `readers` attachments at once (on threads of
// their own); fewer lines, or readers below 2, read it in one part. Readers 0
// (the setting at start) takes, at each read, one reader per core free for
// the process: of the cores it may run on, as many as the load of the
// machine leaves idle, at most 4 (more gain nothing: the engine itself then
// holds them up; on busy cores a further reader only adds work).
struct TSiwakeReadParallelism {
    int readers = 0;
    qint64 minLines = 50000;
};
// Sets how later reads go; answers the setting before.
TSiwakeReadParallelism SetSiwakeReadParallelism(TSiwakeReadParallelism p);
// Test seam: called while a read in parts starts its snapshots, after the
// lead's start and before the readers' (once a try). Answers the hook before.
std::function<void()> SetSiwakeReadStartHook(std::function<void()> hook);
// How many attachments read the journal of the last completed read (1: in
// one part; 0 before any), for the log and the tests.
int LastSiwakeJournalReaders();
// What a read in one part asks the database, before its range condition:
// the live journal lines with the columns the grouping needs, and the check
// whether SIWAKE2 is one run. The export benchmark times them as the
// database's own share of an export.
QString SiwakeJournalLinesSql(bool byFacility);
QString Siwake2RunCheckSql();

// Whether an aggregation is running.
bool IsSiwakeSyuukeiRunning();
