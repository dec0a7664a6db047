#pragma once
// Reading a trial balance from the data set's procedures: the rows of a
// statement (from the database or from memory), the runner the read sends its
// statements through, and the row readers that turn account rows into lines
// of a work array, with the netting of discounted and endorsed notes.
#include "foundation/AccInfRec.h"
#include "trialbalance/BalanceCommon.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace fb {
class Query;
class Transaction;
} // namespace fb

// A failure of a read that is not the database's own (the work array is too
// small, a total line points outside it). The text is shown split at commas.
class ESisanhyoReadError : public std::runtime_error {
public:
    explicit ESisanhyoReadError(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The rows of one statement, read forward. Asking for a column the statement
// does not answer throws fb::Error.
class TSisanhyoRowSource {
public:
    virtual ~TSisanhyoRowSource() = default;
    virtual void open() = 0;
    virtual bool eof() const = 0;
    virtual void next() = 0;
    virtual void close() = 0;
    virtual QString asString(const QString &column) = 0;
    virtual int asInt(const QString &column) = 0;
    virtual Currency asCurrency(const QString &column) = 0;
};

// Rows of a query (owned or borrowed).
class TFbRowSource : public TSisanhyoRowSource {
public:
    explicit TFbRowSource(fb::Query &query);
    explicit TFbRowSource(std::unique_ptr<fb::Query> query);
    ~TFbRowSource() override;
    void open() override;
    bool eof() const override;
    void next() override;
    void close() override;
    QString asString(const QString &column) override;
    int asInt(const QString &column) override;
    Currency asCurrency(const QString &column) override;

private:
    std::unique_ptr<fb::Query> m_owned;
    fb::Query &m_query;
};

// Rows held in memory: each row maps column names to texts ("12", "-3.5").
// A column missing from a row reads as empty text, 0; a name that no row has
// is unknown to the statement.
using TMemoryRow = QHash<QString, QString>;
class TMemoryRowSource : public TSisanhyoRowSource {
public:
    explicit TMemoryRowSource(QList<TMemoryRow> rows);
    void open() override;
    bool eof() const override;
    void next() override;
    void close() override;
    QString asString(const QString &column) override;
    int asInt(const QString &column) override;
    Currency asCurrency(const QString &column) override;
    // How often a row was read past (for tests of the reading loop).
    int position() const { return m_pos; }

private:
    QString value(const QString &column) const;
    QList<TMemoryRow> m_rows;
    QHash<QString, bool> m_known;
    int m_pos = 0;
    bool m_open = false;
};

// Parameters of a statement by name: int or text.
using TSqlParams = QList<QPair<QString, QVariant>>;

// Where a read's statements run. The database runner works on the data set's
// snapshot transaction; tests put a recorder in its place.
class TSisanhyoRunner {
public:
    virtual ~TSisanhyoRunner() = default;
    // Commits the transaction when it is active, then starts it.
    virtual void startRead() = 0;
    virtual void commit() = 0;
    // Rolls back an active transaction; raises nothing.
    virtual void rollback() = 0;
    virtual std::unique_ptr<TSisanhyoRowSource> select(const QString &sql, const TSqlParams &params) = 0;
    virtual void execute(const QString &sql, const TSqlParams &params) = 0;
    // The trial balance computed from the balance tables; the last line made.
    virtual int byTable(TBalanceRecs &lines, TBalanceSortRecs &sort, const TCalcSisanhyoSettingRec &setting) = 0;
    // The prior years, budgets and results computed from the balance tables.
    virtual void zenkiByTable(TBalanceRecs &lines, TBalanceSortRecs &sort, const TCalcSisanhyoSettingRec &setting) = 0;
};

class TFbSisanhyoRunner : public TSisanhyoRunner {
public:
    TFbSisanhyoRunner(fb::Transaction &transaction, const TACCINF &accInf);
    void startRead() override;
    void commit() override;
    void rollback() override;
    std::unique_ptr<TSisanhyoRowSource> select(const QString &sql, const TSqlParams &params) override;
    void execute(const QString &sql, const TSqlParams &params) override;
    int byTable(TBalanceRecs &lines, TBalanceSortRecs &sort, const TCalcSisanhyoSettingRec &setting) override;
    void zenkiByTable(TBalanceRecs &lines, TBalanceSortRecs &sort, const TCalcSisanhyoSettingRec &setting) override;

private:
    fb::Transaction &m_tr;
    const TACCINF &m_acc;
};

// What one read works on besides its arguments.
struct TSisanhyoReadContext {
    TBalanceRecs &lines;
    TBalanceSortRecs &sort;
    TSisanhyoRunner &runner;
    const TACCINF &acc;
    int paperKbn = 0;
    int balanceType = 0;
    int yousikiKbn = 0;
    int jigyoKbn = 0;      // medical only
    bool zaidanHojin = false; // medical: a foundation or a social or specified corporation
    bool kikinAri = false;    // medical: the corporation has a fund
    int tegataSosai = 0;      // standard: net the notes in the statements (1)
    // Lines of the notes accounts noted while reading (0 none).
    int uketoriLine = 0;
    int waribikiLine = 0;
    int uragakiLine = 0;
};

// Period cells that come before the cell of fiscal month 2..12; 0 otherwise.
int MonthNoToKikanCount(int AMonthNo);

// Read the rows into account lines from the first account line upward and
// answer the last line used (first account line - 1 without rows). A row with
// no line left, a breakdown that the rows end inside is cut there.
int ReadSisanhyoRows_Standard(TSisanhyoReadContext &ctx, TSisanhyoRowSource &rows, bool AKessan,
                              bool AFindByKCode);
int ReadSisanhyoRows_Medical(TSisanhyoReadContext &ctx, TSisanhyoRowSource &rows);

// The netting of the notes accounts (standard), as after the row reader.
void SosaiTegata(TSisanhyoReadContext &ctx, bool AKessan, bool AFindByKCode);
// The account line of an account code among the account lines, 0 for none;
// without AFindByKCode through the account's KS report line.
int FindTokuteiKamokuLine(TSisanhyoReadContext &ctx, const QString &ACode, bool AFindByKCode);
// Nets line ANoteLine into ARecvLine, copies it into AFixedLine, empties it.
void SosaiTegataLine(TBalanceRecs &lines, TBalanceSortRecs &sort, int ARecvLine, int ANoteLine, int AFixedLine);
