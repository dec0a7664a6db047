/*
 * Carries out a migration: it restores an empty-database template, loads the SQL files written by
 * the converter and puts the finished database in the new data folder. DataConvertFb30() builds a
 * TConvertRun, whose run() reads the information file, prepares a work place, converts the main
 * data set and then each branch, and finally places them. For each data set a TConvertFb30Session
 * does the work inside the connected database. Its calls have a fixed order: Begin(), switches
 * off, delete, load, switches on, corrections, End(). Failures come back as false or as an
 * exception, and in both cases the converter's folder gets the log.
 */
#include "database/DataConvertFb30.h"

#include "database/AccReg.h"
#include "database/BackupRestoreThread.h"
#include "database/ConvertSqlReader.h"
#include "database/ConvertSwitchLists.h"
#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "database/QueryFactory.h"
#include "foundation/DisplayWidth.h"
#include "foundation/FileReplace.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Cp932.h"
#include "platform/os/PathMap.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <stdexcept>

// run() sets both from the information file, and they keep the values of the latest run. Without a
// usable entry they become 0 and -1, the same values as here.
int Fb15OpCode = 0;
int Fb15AppType = -1;

namespace {

// The engine takes statements of at most 10 MiB of text.
constexpr qsizetype MaxStatementBytes = 10 * 1024 * 1024;
// Prepared INSERTs kept at most at a time.
constexpr size_t MaxPreparedInserts = 64;

// The type a typed literal names; null for the other literals.
const char *literalType(TConvertValue::TKind AKind)
{
    // Null, number, binary and plain text values all land in the default, so their markers get no
    // CAST.
    switch (AKind) {
    case TConvertValue::TKind::Date:
        return "DATE";
    case TConvertValue::TKind::Time:
        return "TIME";
    case TConvertValue::TKind::Stamp:
        return "TIMESTAMP";
    default:
        return nullptr;
    }
}

// The INSERT with a marker per literal; a typed literal's text becomes the
// type first, as the literal does.
QString boundInsertSql(const TConvertInsert &AInsert)
{
    // With the head INSERT INTO T(A,B), a text and a date give INSERT INTO T(A,B) VALUES
    // (:V1,CAST(:V2 AS DATE)). Marker names count from 1, while execInsert() addresses the
    // parameters by position from 0; both follow the order of AInsert.Values.
    QStringList markers;
    for (qsizetype i = 0; i < AInsert.Values.size(); ++i) {
        const QString marker = QStringLiteral(":V%1").arg(i + 1);
        const char *type = literalType(AInsert.Values[i].Kind);
        markers << (type ? QStringLiteral("CAST(%1 AS %2)").arg(marker, QLatin1String(type)) : marker);
    }
    return AInsert.Head + QStringLiteral(" VALUES (") + markers.join(QLatin1Char(',')) + QLatin1Char(')');
}

// The static lives inside the function, so it is constructed on first use and does not depend on
// the order in which source files initialise their globals.
TConvertClock &convertClock()
{
    static TConvertClock c;
    return c;
}

QDateTime now()
{
    // An empty clock means system time. The clock is looked up at each call, so a change by
    // SetConvertClock() counts from the next one.
    return convertClock() ? convertClock()() : QDateTime::currentDateTime();
}

// Chooses the encoding by the byte order mark and drops the mark, which would otherwise become
// part of the first line's name and hide that entry from the lookup.
QString decodeInfo(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // The bytes are joined by hand with the high byte first: 0x30 0x42 gives 0x3042. The uchar
    // casts keep a byte of 0x80 or more from being sign-extended into the upper half. A single
    // byte left over at the end is ignored.
    if (bytes.startsWith("\xFE\xFF")) {
        QString s;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            s += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
        return s;
    }
    // Text without a mark is taken as code page 932; UTF-8 is recognised by its mark alone.
    return cp932::decode(bytes);
}

// A missing key and a value that is not wholly a number both give def: " 12 " is 12, but "12a" and
// an empty value are def. A damaged entry therefore looks the same as an absent one.
int intValue(const QHash<QString, QString> &values, const QString &key, int def)
{
    const auto it = values.find(key.toLower());
    if (it == values.end())
        return def;
    bool ok = false;
    const int v = it->trimmed().toInt(&ok);
    return ok ? v : def;
}

QString localPath(const QString &path)
{
    return PathMap::toLocal(path);
}

} // namespace

// Hands back the clock that was in force, so that a caller can put it back later. An empty AClock
// returns to system time.
TConvertClock SetConvertClock(TConvertClock AClock)
{
    TConvertClock old = std::move(convertClock());
    convertClock() = std::move(AClock);
    return old;
}

// Collects the file's name=value lines in a hash under lower-case names, then picks out the known
// entries with their defaults. A file that cannot be opened throws; missing entries do not, so the
// caller has to judge the values.
TConvertInfo ReadConvertInfo(const QString &AFileName)
{
    QFile f(localPath(AFileName));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("コンバート情報ファイルを開けません: %1").arg(AFileName).toStdString());
    const QString text = decodeInfo(f.readAll());
    QHash<QString, QString> values;
    // Splitting at the line feed and cutting one carriage return accepts both line-end styles. A
    // carriage return left in place would stay at the end of a branch's folder name.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign, such as section headings, and lines with nothing
        // before it. Only the first equals sign separates, so "a=b=c" gives the name "a" and the
        // value "b=c".
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).toLower();
        if (!values.contains(name)) // the first line of a name counts, as in a string list
            values.insert(name, line.mid(eq + 1));
    }
    TConvertInfo info;
    info.OpCode = intValue(values, QStringLiteral("opcode"), 0);
    info.AppType = intValue(values, QStringLiteral("apptype"), -1);
    info.DataType = intValue(values, QStringLiteral("datatype"), -1);
    info.CodeType = intValue(values, QStringLiteral("codetype"), -1);
    info.SqlCount = intValue(values, QStringLiteral("sqlcount"), 0);
    info.GassanDataKbn = intValue(values, QStringLiteral("gassandatakbn"), 0);
    // Zero, a negative or an unreadable count leaves the branch list empty, and the run then
    // converts the main data set alone.
    const int n = intValue(values, QStringLiteral("gassanchildcnt"), 0);
    for (int i = 1; i <= n; ++i) {
        TConvertBranch b;
        // Branch numbers are padded to two digits: branch 1 reads gassanchilddata01, branch 12
        // gassanchilddata12. This lookup bypasses intValue() and its lower-casing, so the key must
        // be written in lower case here.
        b.Data = values.value(QStringLiteral("gassanchilddata%1").arg(i, 2, 10, QLatin1Char('0')));
        b.SqlCount = intValue(values, QStringLiteral("gassanchildsqlcount%1").arg(i, 2, 10, QLatin1Char('0')), 0);
        info.Branches << b;
    }
    return info;
}

// An empty result means an unknown data type, on which run() stops before making a work folder.
// The code type counts for data type 2 alone: 2 with 3 gives init_acc23.fbK, 2 with 5 gives
// nothing.
QString ConvertTemplateName(int ADataType, int ACodeType)
{
    switch (ADataType) {
    case 1:
        return QStringLiteral("init_acc11.fbK");
    case 2:
        if (ACodeType >= 1 && ACodeType <= 4)
            return QStringLiteral("init_acc2%1.fbK").arg(ACodeType);
        return {};
    case 3:
        return QStringLiteral("init_acc31.fbK");
    }
    return {};
}

// Reduces a branch's data path to a folder name that can be joined to the work folder, the new
// data folder and the converter's folder alike. An empty result means the name cannot be used. The
// work folder's own name is refused in any case of letters, because on a server that folder lies
// in the same data folder as the branches.
QString ConvertBranchFolderName(const QString &AData)
{
    const QString name = winpath::ExtractFileName(AData);
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.compare(ConvertWorkFolderName, Qt::CaseInsensitive) == 0)
        return {};
    // A separator or colon would make the joined path point somewhere other than a direct
    // sub-folder.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return {};
    return name;
}

// Lays an address out again as a first line of AWidth columns followed directly by the rest. With
// a width of 5 and three characters of 2 columns each, the third would reach 6, so two go in the
// first line and one in the second.
QString ResplitAddress(const QString &AValue, int AWidth)
{
    // An empty address stays empty instead of being padded to the first line's width.
    if (AValue.isEmpty())
        return {};
    // The characters that fit into AWidth columns form the first line; the
    // rest, including a full-width character that would straddle the
    // boundary, the second.
    int cols = 0;
    qsizetype split = 0;
    while (split < AValue.size()) {
        const int w = GetCharDispWidth(AValue[split]);
        if (cols + w > AWidth)
            break;
        cols += w;
        ++split;
    }
    // Both parts are trimmed before the first is aligned again, so blanks at the split neither
    // shift the second line nor count towards the width.
    const QString first = AValue.left(split).trimmed();
    const QString rest = AValue.mid(split).trimmed();
    return AlignText(first, AWidth, QStringLiteral("L")) + rest;
}

// Builds the MEMO text of the version row from time, operator code, operator name and computer
// name, separated by commas. Long names push the end out first: the closing word is what the cut
// at 100 characters removes before anything else.
QString ConvertVersionMemo(const QDateTime &ANow, int AOpCode, const QString &AOpName, const QString &APcName)
{
    const QString memo = ANow.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + QLatin1Char(',')
                         + QString::number(AOpCode) + QLatin1Char(',') + AOpName + QLatin1Char(',') + APcName
                         + QStringLiteral(",コンバート");
    return memo.left(100).trimmed();
}

// ------------------------------------------------------------------ session

TConvertFb30Session::TConvertFb30Session(TDM &ADM, const TConvertInfo &AInfo, IConvertProgress *AProgress,
                                         QStringList &ALog)
    : m_dm(ADM), m_info(AInfo), m_progress(AProgress), m_log(ALog)
{
}

// Releases the statements without touching the transaction. Committing is left to End(), which the
// owner has to call first.
TConvertFb30Session::~TConvertFb30Session()
{
    m_inserts.clear();
    m_sql.reset();
    m_tables.reset();
}

// Makes two statements because FixConvertedData() reads rows through m_tables while it updates
// them through m_sql. This must come before the session's other work, which uses both without a
// check. A transaction that is already active is joined rather than started again.
void TConvertFb30Session::Begin()
{
    m_sql = CreateIBSQL(m_dm, DbNameAccDat);
    m_tables = CreateIBSQL(m_dm, DbNameAccDat);
    if (!m_sql || !m_tables)
        throw std::runtime_error("the statements of the migration cannot be created");
    if (!m_dm.IBTransactionDAT.inTransaction())
        m_dm.IBTransactionDAT.start();
}

// Closes the statements, then commits, then frees them. It can be called repeatedly: on a second
// call the pointers are null and no transaction is active, so nothing happens. convertDataSet()
// relies on this. After a failed step it commits as well, and the caller then discards the data
// set.
void TConvertFb30Session::End()
{
    m_inserts.clear();
    if (m_sql)
        m_sql->close();
    if (m_tables)
        m_tables->close();
    if (m_dm.IBTransactionDAT.inTransaction())
        m_dm.IBTransactionDAT.commit();
    m_sql.reset();
    m_tables.reset();
}

void TConvertFb30Session::SetLabel(const QString &AText)
{
    if (m_progress)
        m_progress->SetInfoLabel(AText);
}

// Makes the work so far permanent but keeps the transaction context, so prepared inserts stay
// usable during a load and no new start is needed.
void TConvertFb30Session::CommitRetaining()
{
    m_dm.IBTransactionDAT.commitRetaining();
    if (Trace)
        *Trace << QStringLiteral("<commit retaining>");
}

// Really ends the transaction and begins another. It follows the two steps that change rows in
// bulk, the delete and the load, so that the following steps start in a fresh one.
void TConvertFb30Session::CommitAndRestart()
{
    m_dm.IBTransactionDAT.commit();
    m_dm.IBTransactionDAT.start();
    if (Trace)
        *Trace << QStringLiteral("<commit>");
}

// The lines form one statement, joined by line breaks; they are not run one by one. Several
// statements need several calls.
void TConvertFb30Session::ExecSQLLines(const QStringList &ALines)
{
    const QString sql = ALines.join(QLatin1String("\r\n"));
    if (Trace)
        *Trace << sql;
    executeAsWritten(sql);
}

void TConvertFb30Session::executeAsWritten(const QString &ASql)
{
    // With parameter checking off, a colon inside a literal, as in '12:30', is not taken for a
    // parameter marker. The setting stays on m_sql afterwards, so code that wants parameters must
    // turn it on again.
    m_sql->setParamCheck(false);
    m_sql->setSql(ASql);
    // Every line is a statement of its own: no prepared statement is kept.
    m_sql->executeImmediate();
}

// Returns null when the values should not be bound: no statement could be made, the engine refused
// to prepare it, or a parameter is a blob of a subtype other than 0. The caller then runs the
// statement as written.
std::unique_ptr<fb::Query> TConvertFb30Session::prepareInsert(const QString &ASql)
{
    auto q = CreateIBSQL(m_dm, DbNameAccDat);
    if (!q)
        return nullptr;
    q->setSql(ASql);
    try {
        q->prepare();
        // Only binary blobs: a text blob would take a literal's text through a
        // conversion of character sets that a bound text does not go through.
        for (int i = 0; i < q->paramCount(); ++i) {
            int subType = 0;
            if (q->paramIsBlob(i, &subType) && subType != 0)
                return nullptr;
        }
    } catch (const fb::Error &) {
        return nullptr; // the statement as written gives the engine's own answer
    }
    return q;
}

// Runs one row by binding its values to a prepared INSERT where possible, and otherwise as the
// text from the file. Both routes are meant to have the same outcome, so any doubt leads to the
// written text. Each call raises exactly one of BoundInserts and WrittenInserts, the latter before
// the statement runs.
void TConvertFb30Session::execInsert(const QString &AStatement, const TConvertInsert *AInsert)
{
    if (Trace)
        *Trace << AStatement;
    // Past the engine's limit of a statement's text the statement as written
    // fails; so must it here, though its values could be bound.
    const bool tooLong = AStatement.size() > MaxStatementBytes / 3 && AStatement.toUtf8().size() > MaxStatementBytes;
    // The length test above first compares characters with a third of the limit, since UTF-8 needs
    // at most 3 bytes per UTF-16 unit: up to 3,495,253 units stay within 10,485,760 bytes, and the
    // costly conversion is skipped. Dialect 3 is required because DATE in dialect 1 also holds a
    // time, so the CASTs would mean something else. AInsert is null for a statement the reader did
    // not recognise.
    if (!PreparedInserts || tooLong || m_dm.IBDatabaseDAT.dialect() != 3 || !AInsert) {
        ++WrittenInserts;
        executeAsWritten(AStatement);
        return;
    }
    const TConvertInsert &insert = *AInsert;
    // One statement per table, column list and literal types.
    QString key = insert.Head;
    // The key must tell apart whatever boundInsertSql() writes differently. A text, a date and a
    // number after head H give "H||DATE|". Null, number, text and binary share an empty entry,
    // because their markers are alike.
    for (const TConvertValue &v : std::as_const(insert.Values)) {
        key += QLatin1Char('|');
        if (const char *type = literalType(v.Kind))
            key += QLatin1String(type);
    }
    auto it = m_inserts.find(key);
    // At 64 entries the whole map is emptied, not just the oldest entry. This happens before the
    // new statement is stored and fetched, so no pointer into the map is in use.
    if (it == m_inserts.end()) {
        // A file of many shapes must not pile up statements in the engine.
        if (m_inserts.size() >= MaxPreparedInserts)
            m_inserts.clear();
        // A null result is stored too, so a shape that cannot be bound is not prepared again for
        // each of its rows.
        it = m_inserts.emplace(key, prepareInsert(boundInsertSql(insert))).first;
    }
    fb::Query *q = it->second.get();
    if (!q) {
        ++WrittenInserts;
        executeAsWritten(AStatement);
        return;
    }
    // Covers setting the values as well as executing, since a value may already be refused when it
    // is bound.
    try {
        for (qsizetype i = 0; i < insert.Values.size(); ++i) {
            const TConvertValue &v = insert.Values[i];
            fb::Param p = q->param(int(i));
            switch (v.Kind) {
            case TConvertValue::TKind::Null:
                p.setNull();
                break;
            case TConvertValue::TKind::Number:
                p.setScaled(v.Number, v.Scale);
                break;
            case TConvertValue::TKind::Binary:
                p.setBytes(v.Bytes);
                break;
            default: // texts, and the texts of typed literals
                p.setString(v.Text);
            }
        }
        q->execute();
        ++BoundInserts;
    } catch (const fb::Error &) {
        // The failed insert left nothing; the statement as written decides.
        ++WrittenInserts;
        // An error here is not caught: it leaves through LoadConvertSql() and ends the run.
        executeAsWritten(AStatement);
    }
}

// Each name is a statement of its own, so a failure stops at that trigger and the rest of the list
// is not run. Committing is the caller's part, here as in the two switches below.
void TConvertFb30Session::SwitchTriggers(bool AActive)
{
    for (const QString &s : TriggerSwitchStatements(m_info.DataType, AActive))
        ExecSQLLines({s});
}

// Mode 0 drops the constraints and 1 creates them anew from the fixed list. Both calls must use
// the same data type, or the lists would not match.
void TConvertFb30Session::SwitchConstraints(int AMode)
{
    for (const QString &s : ConstraintSwitchStatements(m_info.DataType, AMode))
        ExecSQLLines({s});
}

void TConvertFb30Session::SwitchIndexes(bool AActive)
{
    for (const QString &s : IndexSwitchStatements(AActive))
        ExecSQLLines({s});
}

// Lists the user tables in name order, leaving out views and system tables. The names are trimmed
// because the catalogue pads them with blanks. The result is read completely and m_tables closed
// before it returns, so the caller may use m_tables again.
QStringList TConvertFb30Session::TableList()
{
    QStringList out;
    m_tables->setSql(QStringLiteral("SELECT RDB$RELATION_NAME AS TABLE_NAME\r\n"
                                    "FROM RDB$RELATIONS\r\n"
                                    "WHERE RDB$VIEW_SOURCE IS NULL AND RDB$SYSTEM_FLAG = 0\r\n"
                                    "ORDER BY RDB$RELATION_NAME ASC"));
    for (m_tables->open(); !m_tables->eof(); m_tables->next())
        out << m_tables->fieldByName(QStringLiteral("TABLE_NAME")).asString().trimmed();
    m_tables->close();
    return out;
}

namespace {

// A table name from the catalogue as a quoted identifier: the name is never
// trusted to be plain.
QString quotedName(const QString &AName)
{
    // Inner quotes are doubled, so the name A"B becomes "A""B".
    QString n = AName;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

// Empties the tables in name order, with no regard to which refers to which. The foreign keys must
// therefore be dropped before, or a parent could be refused while its children still exist.
void TConvertFb30Session::DeleteBuiltinRecords()
{
    const QStringList tables = TableList();
    for (qsizetype i = 0; i < tables.size(); ++i) {
        ExecSQLLines({QStringLiteral("DELETE FROM ") + quotedName(tables[i])});
    }
}

// The table list leads, not the folder: a .sql file is read if a table of that name exists, and a
// table without a file is just logged. As in the delete, tables come in name order, so rows may
// arrive before the rows they refer to.
void TConvertFb30Session::LoadConvertSql()
{
    SetLabel(Prefix + QStringLiteral("データの移行前処理中…"));
    qint64 overall = 1;
    for (const QString &table : TableList()) {
        m_log << table + QStringLiteral("テーブルのレコード登録要求");
        const QString fileName = JoinDbPath(Fb15Folder, table + QStringLiteral(".sql"));
        QFile file(localPath(fileName));
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                throw EConvertSqlError(QStringLiteral("%1 を開けません").arg(fileName));
            qint64 count = 0;
            // Shared by the normal and the failing route, so the log shows how many rows of the
            // table went in before an error.
            const auto finishFile = [&] {
                m_log << QStringLiteral("%1件登録").arg(count);
                file.close();
            };
            try {
                TConvertSqlReader reader(file, fileName, table);
                QString statement;
                TConvertInsert insert;
                m_sql->setParamCheck(false);
                // The reader gives each statement as text and, where it recognises the form, also
                // taken apart into head and values.
                while (reader.next(statement, &insert)) {
                    execInsert(statement, reader.recognised() ? &insert : nullptr);
                    ++overall;
                    // count is tested before it is raised, so the commit comes after rows 1, 2001,
                    // 4001 and so on of each table. This keeps a long load from running as one
                    // huge transaction.
                    if (count % 2000 == 0) {
                        CommitRetaining();
                        // Without an expected count there is no percentage to show.
                        if (Fb15SqlCount > 0) {
                            // overall starts at 1 and runs on across the tables. With 10000
                            // expected, the commit after row 2001 sees 2002 and shows 20; the one
                            // after the first row gives 0, which is not shown.
                            const qint64 percent = overall * 100 / Fb15SqlCount;
                            if (percent > 0)
                                SetLabel(Prefix + QStringLiteral("データの移行中")
                                         + QStringLiteral("( %1％ )…").arg(percent));
                        }
                    }
                    ++count;
                }
            } catch (...) {
                // Keeps the rows loaded so far. An error from this commit is swallowed so that the
                // throw below passes on the original one, which names the real cause.
                try {
                    CommitRetaining();
                } catch (...) {
                }
                finishFile();
                throw;
            }
            CommitRetaining();
            finishFile();
        }
        m_log << table + QStringLiteral("テーブルのレコード登録終了");
    }
    m_inserts.clear(); // the statements of the tables' rows are not needed again
    SetLabel(Prefix + QStringLiteral("データの移行中") + QStringLiteral("( %1％ )…").arg(100));
}

// Adapts the loaded rows to the new program and writes the version row. It runs after the switches
// are on again, and makes no commit itself: End() does that.
void TConvertFb30Session::FixConvertedData()
{
    const QString kihon = QStringLiteral("基本設定");
    // For these two installation types both entries go in any case. Elsewhere just the first goes,
    // and then solely when the division is 10 and the information file named no branches.
    if (AppType == vqatCS || AppType == vqatSBC) {
        DeleteAccReg(kihon, QStringLiteral("合算データ区分"));
        DeleteAccReg(kihon, QStringLiteral("合算データ数"));
    } else if (m_info.GassanDataKbn == 10 && m_info.Branches.isEmpty()) {
        DeleteAccReg(kihon, QStringLiteral("合算データ区分"));
    }
    DeleteAccReg(QStringLiteral("通信設定"), QStringLiteral("クラウド区分"));

    ExecSQLLines({QStringLiteral("DELETE FROM TUSIN_ID"), QStringLiteral("WHERE REC=1")});
    ExecSQLLines({QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0,CLOUD_TIME=NULL"), QStringLiteral("WHERE REC=1")});
    ExecSQLLines({QStringLiteral("UPDATE OPMENU"), QStringLiteral("SET CLASS='VqHensaiYoteihyo'"),
                  QStringLiteral("WHERE (CLASS='VqAoYosanKihonRule')")});
    // Where OPTIONS is part of a condition, class and option text must both match exactly. A
    // VqDataTusin row with SyoriType=1, for instance, stays in the menu.
    ExecSQLLines({QStringLiteral("DELETE FROM OPMENU"), QStringLiteral("WHERE (CLASS='VqMeetingToolSetting')"),
                  QStringLiteral("OR (CLASS='VqYojitsuSender' AND OPTIONS='SyoriType=1')"),
                  QStringLiteral("OR (CLASS='VqYojitsuSender' AND OPTIONS='SyoriType=0')"),
                  QStringLiteral("OR (CLASS='VqDataTusin' AND OPTIONS='SyoriType=3')"),
                  QStringLiteral("OR (CLASS='VqDataTusin' AND OPTIONS='SyoriType=4')"),
                  QStringLiteral("OR (CLASS='VqDataTusin' AND OPTIONS='SyoriType=8')"),
                  QStringLiteral("OR (CLASS='VqDataTusin' AND OPTIONS='SyoriType=5')"),
                  QStringLiteral("OR (CLASS='VqTusinSettei' AND OPTIONS='SyoriType=2')"),
                  QStringLiteral("OR (CLASS='VqJKHokukuJigyo')"), QStringLiteral("OR (CLASS='VqJKHokukuZaisan')"),
                  QStringLiteral("OR (CLASS='VqJKHokukuKansa')")});
    ExecSQLLines({QStringLiteral("UPDATE UTIWAKE06"), QStringLiteral("SET KUBUN=F_LRTrim(KUBUN)")});
    ExecSQLLines({QStringLiteral("UPDATE UTIWAKE12"), QStringLiteral("SET KUBUN=F_LRTrim(KUBUN)")});
    ExecSQLLines({QStringLiteral("UPDATE UTIWAKE14"), QStringLiteral("SET KINMU=F_LRTrim(KINMU)")});
    ExecSQLLines({QStringLiteral("UPDATE UTIWAKE15A"), QStringLiteral("SET KUBUN=F_LRTrim(KUBUN)")});

    // The two tables treated here belong to different data types, so each is touched only under
    // its own.
    if (m_info.DataType == 3) {
        ExecSQLLines({QStringLiteral("UPDATE MK_JYUNSHISAN_HENDO"), QStringLiteral("SET NUM=REC")});
    } else {
        ExecSQLLines({QStringLiteral("UPDATE AO_FUDOUSAN"),
                      QStringLiteral("SET KUBUN=F_LRTrim(KUBUN),YOUTO=F_LRTrim(YOUTO)")});
        m_tables->setSql(QStringLiteral("SELECT REC,SHOZAITI,TINSYAKU\r\nFROM AO_FUDOUSAN\r\nORDER BY REC"));
        // The ExecSQLLines() calls above left parameter checking off; without this line the
        // markers :SHOZAITI, :TINSYAKU and :REC would not be found.
        m_sql->setParamCheck(true);
        m_sql->setSql(QStringLiteral("UPDATE AO_FUDOUSAN\r\nSET SHOZAITI=:SHOZAITI,TINSYAKU=:TINSYAKU\r\nWHERE REC=:REC"));
        // The open cursor on m_tables supplies the rows while m_sql updates the same table. REC,
        // which orders the cursor, is not changed. The first-line widths differ: 22 columns for
        // SHOZAITI and 24 for TINSYAKU.
        for (m_tables->open(); !m_tables->eof(); m_tables->next()) {
            m_sql->paramByName(QStringLiteral("REC")).setInt(m_tables->fieldByName(QStringLiteral("REC")).asInt());
            m_sql->paramByName(QStringLiteral("SHOZAITI"))
                .setString(ResplitAddress(m_tables->fieldByName(QStringLiteral("SHOZAITI")).asString(), 22));
            m_sql->paramByName(QStringLiteral("TINSYAKU"))
                .setString(ResplitAddress(m_tables->fieldByName(QStringLiteral("TINSYAKU")).asString(), 24));
            m_sql->execute();
            m_sql->close();
        }
        m_tables->close();
    }

    // Needed here again because for data type 3 the last statement went through ExecSQLLines(),
    // which turned the checking off.
    m_sql->setParamCheck(true);
    // The converter writes the old data set's version row too: it is replaced.
    m_sql->setSql(QStringLiteral("UPDATE OR INSERT INTO ACCVERSION(REC,MAJOR,MINOR1,MINOR2,MEMO)\r\n"
                                 "VALUES(:REC,:MAJOR,:MINOR1,:MINOR2,:MEMO)\r\nMATCHING (REC)"));
    // REC is the matching column, so a loaded row with REC 1 is overwritten and a missing one is
    // inserted.
    m_sql->paramByName(QStringLiteral("REC")).setInt(1);
    m_sql->paramByName(QStringLiteral("MAJOR")).setInt(17);
    m_sql->paramByName(QStringLiteral("MINOR1")).setInt(0);
    m_sql->paramByName(QStringLiteral("MINOR2")).setInt(0);
    m_sql->paramByName(QStringLiteral("MEMO"))
        .setString(ConvertVersionMemo(now(), SystemDef.OPCODE2, SystemDef.OPNAME, SystemDef.PCNAME));
    m_sql->execute();
    m_sql->close();
}

// -------------------------------------------------------------- migration

namespace {

// Holds the state of one run: the request, the parsed information file, the work place and the
// log. run() is its sole entry point and is meant to be called once per object, since log and
// branch names are only ever added to.
class TConvertRun {
public:
    TConvertRun(TDM &ADM, const TConvertFb30Rec &ARec, IConvertProgress *AProgress)
        : m_dm(ADM), m_rec(ARec), m_progress(AProgress)
    {
    }

    bool run();

private:
    void log(const QString &ALine) { m_log << ALine; }
    void label(const QString &AText)
    {
        if (m_progress)
            m_progress->SetInfoLabel(AText);
    }
    bool restoreTemplate(const QString &AFolder);
    bool convertDataSet(const QString &AFolder, const QString &AFb15Folder, int ASqlCount, const QString &APrefix);
    bool makeWork();
    bool placeAll();
    void saveLog();
    void removeFolder(const QString &AFolder) { m_dm.AccDeleteDirectory(AFolder, AppType, false); }
    // A failed run: its stage goes, then the new folder.
    void removeNewFolder()
    {
        m_stage.reset();
        removeFolder(m_rec.SelDataPath);
    }
    // AErr is a system error number as the stage returns it, turned into text by strerror.
    void logError(const QString &AWhat, int AErr)
    {
        log(QStringLiteral("例外エラー: ") + AWhat + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(AErr))
            + QLatin1Char(')'));
    }
    QString serverName() const { return SystemDef.SERVERNAME; }

    TDM &m_dm;
    // A copy, because run() writes the statement count from the information file into it.
    TConvertFb30Rec m_rec;
    IConvertProgress *m_progress;
    QStringList m_log;
    // Read once by run() and passed to each session, so the branches are converted with the data
    // type of the main data set.
    TConvertInfo m_info;
    QString m_template;
    QString m_work;
    // Runs parallel to m_info.Branches: the same index gives a branch's folder and its statement
    // count.
    QStringList m_branchNames;
    // On a stand-alone installation: the stage the data sets are built in.
    std::unique_ptr<TReplaceStage> m_stage;
};

// Restores m_template into AFolder and reads the outcome as soon as RunToEnd() returns. m_template
// must have been set by run() before. The tool depends on the installation type.
bool TConvertRun::restoreTemplate(const QString &AFolder)
{
    TBackupRestoreThread worker(m_dm);
    worker.ProcType = 1;
    worker.ToolType = AppType == vqatSA ? vqttIBComp : vqttGBak;
    worker.DataBaseType = 1;
    worker.ServerName = serverName();
    worker.DataBaseName = JoinDbPath(AFolder, ProductConst.DataFile);
    worker.FileName = m_template;
    worker.RestoreIndex = true;
    worker.RunToEnd();
    return worker.Result();
}

// Builds one complete data set in AFolder from the files in AFb15Folder; run() calls it for the
// main data set and for each branch. Errors derived from std::exception after the restore are
// logged, shown and returned as false. On every route past the restore the session is ended and
// the connection closed before the folder is touched.
bool TConvertRun::convertDataSet(const QString &AFolder, const QString &AFb15Folder, int ASqlCount,
                                 const QString &APrefix)
{
    if (!m_dm.AccMakeDirectory(AFolder, AppType))
        return false;
    log(QStringLiteral("初期化データベースのリストア要求"));
    log(AFolder);
    label(APrefix + QStringLiteral("データベースの作成中…"));
    if (!restoreTemplate(AFolder)) {
        log(QStringLiteral("初期化データベースのリストア失敗"));
        removeFolder(AFolder);
        return false;
    }
    log(QStringLiteral("初期化データベースのリストア成功"));
    log(QStringLiteral("データベースの接続要求"));

    bool ok = false;
    bool connected = false;
    // Declared outside the try block so that End() can still be called after an exception was
    // handled.
    TConvertFb30Session session(m_dm, m_info, m_progress, m_log);
    session.Prefix = APrefix;
    session.Fb15Folder = AFb15Folder;
    session.Fb15SqlCount = ASqlCount;
    try {
        connected = m_dm.fnAccDatConnected(serverName(), AFolder, false);
        if (connected) {
            log(QStringLiteral("データベースの接続成功"));
            session.Begin();
            // Logs the request, works, commits according to AThen (1 keeps the transaction, 2
            // starts a new one, 0 leaves it open) and logs success. If the work or its commit
            // throws, the success line is missing, so the last request in the log names the step
            // that failed.
            const auto step = [&](const QString &AWhat, const QString &ALabel, const std::function<void()> &AWork,
                                  int AThen) {
                log(AWhat + QStringLiteral("要求"));
                if (!ALabel.isNull())
                    label(ALabel);
                AWork();
                if (AThen == 1)
                    session.CommitRetaining();
                else if (AThen == 2)
                    session.CommitAndRestart();
                log(AWhat + QStringLiteral("成功"));
            };
            // The engine completes schema changes at commit, so each switch is committed before
            // the next step relies on it. Triggers, constraints and indexes must be off before the
            // delete and the load, which follow name order.
            step(QStringLiteral("トリガーの無効化"), QStringLiteral("トリガーを無効化…"),
                 [&] { session.SwitchTriggers(false); }, 1);
            step(QStringLiteral("制約の無効化"), QStringLiteral("制約を無効化…"), [&] { session.SwitchConstraints(0); },
                 1);
            step(QStringLiteral("インデックスの無効化"), QStringLiteral("インデックスを無効化…"),
                 [&] { session.SwitchIndexes(false); }, 1);
            step(QStringLiteral("ビルトインレコードの削除"), APrefix + QStringLiteral("データの移行中…"),
                 [&] { session.DeleteBuiltinRecords(); }, 2);
            step(QStringLiteral("コンバートデータの登録"), APrefix + QStringLiteral("データの移行中…"),
                 [&] { session.LoadConvertSql(); }, 2);
            step(QStringLiteral("トリガーの有効化"), QStringLiteral("トリガーを有効化…"),
                 [&] { session.SwitchTriggers(true); }, 1);
            // Adding a foreign key checks the rows already there. A loaded row whose parent is
            // missing therefore fails here and not during the load.
            step(QStringLiteral("制約の有効化"), QStringLiteral("制約を有効化…"), [&] { session.SwitchConstraints(1); },
                 1);
            // Activating an index builds it anew in one pass over the loaded rows instead of
            // keeping it up row by row during the load.
            step(QStringLiteral("インデックスの有効化"), QStringLiteral("インデックスを有効化…"),
                 [&] { session.SwitchIndexes(true); }, 1);
            // This step and the next make no commit of their own; End() commits both together. The
            // next one also passes a null label, which leaves this text on the screen.
            step(QStringLiteral("ジェネレーター値の更新"), QStringLiteral("終了処理中…"),
                 [&] { session.ExecSQLLines({QStringLiteral("EXECUTE PROCEDURE INIT_GENERATOR;")}); }, 0);
            step(QStringLiteral("データバージョンの書き込み"), QString(), [&] { session.FixConvertedData(); }, 0);
            session.End();
            // Set after End(), so a final commit that fails still counts as a failed conversion.
            ok = true;
        }
    } catch (const std::exception &e) {
        // The two own error types carry their message as a QString. For others what() is read as
        // UTF-8, which is what toStdString() wrote in ReadConvertInfo().
        QString message;
        if (const auto *fe = dynamic_cast<const fb::Error *>(&e))
            message = fe->message();
        else if (const auto *ce = dynamic_cast<const EConvertSqlError *>(&e))
            message = ce->message();
        else
            message = QString::fromUtf8(e.what());
        log(QStringLiteral("例外エラー: ") + message);
        ShowMessageBox(QStringLiteral("例外エラー: ") + message, MsgType::Plain);
    }
    // After success this does nothing. After an error it closes the statements and the transaction
    // ahead of the disconnect, and a further error is dropped because the first has been reported.
    try {
        session.End();
    } catch (...) {
    }
    // The second test covers a connect call that opened the database but threw before connected
    // was set.
    if (connected || m_dm.IBDatabaseDAT.isConnected())
        m_dm.fnAccDatDisConnected(AFolder, false, false, false);
    if (!ok) {
        if (AppType == vqatCS || AppType == vqatSBC)
            m_dm.AccDatDropDatabase(serverName(), AFolder);
        // A stage goes whole with the run.
        if (!m_stage)
            removeFolder(AFolder);
    }
    return ok;
}

// Where the run builds its data sets. On a stand-alone installation a stage
// beside the new data set's files (foundation/FileReplace.h), after a killed
// run's stage was finished or removed; on a server, whose folders are reached
// only through its file procedures (no rename of a folder, no lock), the
// work folder "convert.wk_".
bool TConvertRun::makeWork()
{
    if (AppType != vqatSA) {
        m_work = JoinDbPath(m_rec.SelDataPath, ConvertWorkFolderName);
        // A dead run's work folder goes first.
        if (m_dm.AccDirectoryExists(m_work, AppType))
            removeFolder(m_work);
        return true;
    }
    // Remains of an earlier run are dealt with before this run's own stage is made in the same
    // folder.
    FinishLeftReplacements(m_rec.SelDataPath, ProductConst.DataFile);
    // An older program's work folder holds nothing that is not in the converter's folder.
    const QString older = JoinDbPath(m_rec.SelDataPath, ConvertWorkFolderName);
    if (m_dm.AccDirectoryExists(older, AppType))
        removeFolder(older);
    // The stage is told everything it will have to place: the main data file and one folder per
    // branch.
    m_stage = std::make_unique<TReplaceStage>(m_rec.SelDataPath, QStringList{ProductConst.DataFile} + m_branchNames);
    // Make() returns 0 on success and otherwise an error number. A stage that could not be made is
    // let go, so that m_stage being set means there is one to commit.
    if (const int err = m_stage->Make()) {
        logError(QStringLiteral("作業フォルダを作成できません: ") + m_rec.SelDataPath, err);
        m_stage.reset();
        return false;
    }
    m_work = m_stage->Folder();
    return true;
}

// Moves every finished database from the work folder to its place, then
// brings the information file and the data-list row of each up to date.
bool TConvertRun::placeAll()
{
    // Collects the final folders, branches first and the main data set last, for the update at the
    // end. Both ways of placing fill it in that order.
    QStringList placed;
    if (m_stage) {
        // Every data set whole and on the disk before the first goes in place;
        // a kill after that is finished by the next look.
        if (const int err = m_stage->Commit()) {
            logError(QStringLiteral("データを配置できません: ") + m_rec.SelDataPath, err);
            return false;
        }
        m_stage.reset();
        for (const QString &name : m_branchNames)
            placed << JoinDbPath(m_rec.SelDataPath, name);
        placed << m_rec.SelDataPath;
    }
    const auto place = [&](const QString &AFrom, const QString &ATo) {
        if (!m_dm.AccMakeDirectory(ATo, AppType))
            return false;
        if (!m_dm.AccMoveFile(JoinDbPath(AFrom, ProductConst.DataFile), JoinDbPath(ATo, ProductConst.DataFile),
                              AppType))
            return false;
        placed << ATo;
        return true;
    };
    // Empty means the run had no stage, because the stage route adds at least the main folder.
    // Here the files move one at a time, and the work folder goes once the last move has
    // succeeded.
    if (placed.isEmpty()) {
        for (const QString &name : m_branchNames)
            if (!place(JoinDbPath(m_work, name), JoinDbPath(m_rec.SelDataPath, name)))
                return false;
        if (!place(m_work, m_rec.SelDataPath))
            return false;
        removeFolder(m_work);
    }
    // The update happens through a connect and disconnect of each folder. A folder that cannot be
    // connected is passed over, and the placement still counts as successful.
    for (const QString &folder : placed) {
        if (m_dm.fnAccDatConnected(serverName(), folder, false))
            m_dm.fnAccDatDisConnected(folder, true, true, true);
    }
    return true;
}

// The log goes to the converter's folder and not to the new data folder, since a failed run
// removes the latter. Lines are written in code page 932.
void TConvertRun::saveLog()
{
    QByteArray bytes;
    for (const QString &line : m_log)
        bytes += cp932::encode(line) + "\r\n";
    WriteFileReplacing(localPath(JoinDbPath(m_rec.Fb15Folder, ConvertLogFileName)), bytes);
}

// Returns false for failures that were logged and rethrows exceptions that reach it. Except for a
// refused target folder, both routes save the log and remove the new data folder.
bool TConvertRun::run()
{
    if (m_progress)
        m_progress->BringToFront();
    log(QStringLiteral("コンバート情報ファイルの参照要求"));
    bool result = false;
    // A failed run removes the new folder: it must name a folder of its own.
    const QString target = winpath::ExcludeTrailingPathDelimiter(m_rec.SelDataPath.trimmed());
    // This check stands before the try block so that a refused path is not handed to
    // removeNewFolder(). The drive root is tested on the text that still has its trailing
    // delimiter, which target has lost.
    if (target.isEmpty() || winpath::IsDriveRoot(m_rec.SelDataPath.trimmed()) || target == QLatin1String("/")) {
        log(QStringLiteral("例外エラー: データフォルダが正しくありません: ") + m_rec.SelDataPath);
        saveLog();
        return false;
    }
    try {
        m_info = ReadConvertInfo(m_rec.Fb15InfoFile);
        Fb15OpCode = m_info.OpCode;
        Fb15AppType = m_info.AppType;
        m_rec.Fb15SqlCount = m_info.SqlCount;
        log(m_rec.Fb15InfoFile);
        log(QStringLiteral("データ体系: %1,%2").arg(m_info.DataType).arg(m_info.CodeType));
        const QString name = ConvertTemplateName(m_info.DataType, m_info.CodeType);
        // result stays false on this route, so the new folder is removed at the end like after any
        // other failure.
        if (name.isEmpty()) {
            log(QStringLiteral("データ体系不明"));
        } else {
            m_template = JoinDbPath(JoinDbPath(SystemDef.ROOT, ConvertTemplateFolder), name);
            // Every branch must name a plain sub-folder before anything is made.
            QString bad;
            for (qsizetype i = 0; i < m_info.Branches.size() && bad.isNull(); ++i) {
                const QString folder = ConvertBranchFolderName(m_info.Branches[i].Data);
                // Names are compared without regard to case: B01 and b01 would be one folder on
                // Windows, and the second data set would meet the first.
                if (folder.isEmpty() || m_branchNames.contains(folder, Qt::CaseInsensitive))
                    bad = m_info.Branches[i].Data;
                m_branchNames << folder;
            }
            if (!bad.isNull()) {
                log(QStringLiteral("例外エラー: 分散データのフォルダ名が正しくありません: ") + bad);
            } else {
                log(m_template);
                log(QStringLiteral("コンバート情報ファイルの参照成功"));
                // The main data set comes first because the branch folders lie inside m_work. The
                // && keeps the conversion from starting without a work place.
                result = makeWork() && convertDataSet(m_work, m_rec.Fb15Folder, m_rec.Fb15SqlCount, QString());
                // The first branch that fails ends the loop, and nothing is placed: the data sets
                // go to their final folders together or not at all.
                for (qsizetype i = 0; result && i < m_info.Branches.size(); ++i) {
                    log(QStringLiteral("分散データのコンバート要求") + QStringLiteral("  ※%1").arg(i + 1));
                    result = convertDataSet(JoinDbPath(m_work, m_branchNames[i]),
                                            JoinDbPath(m_rec.Fb15Folder, m_branchNames[i]),
                                            m_info.Branches[i].SqlCount, QStringLiteral("分散"));
                    if (result)
                        log(QStringLiteral("分散データのコンバート成功"));
                }
                if (result)
                    result = placeAll();
            }
        }
    } catch (...) {
        // The log is written before the cleanup, so it exists even if removing the folder throws
        // as well.
        saveLog();
        removeNewFolder();
        throw;
    }
    saveLog();
    if (!result)
        removeNewFolder();
    return result;
}

} // namespace

bool DataConvertFb30(TDM &ADM, const TConvertFb30Rec &ARec, IConvertProgress *AProgress)
{
    TConvertRun run(ADM, ARec, AProgress);
    return run.run();
}

bool DataConvertFb30(const TConvertFb30Rec &ARec, IConvertProgress *AProgress)
{
    return DataConvertFb30(CurrentDataModule(), ARec, AProgress);
}
