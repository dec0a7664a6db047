/*
 * Dumps a Firebird database into SQL scripts for a migration test, and prepares the source data
 * and the empty backups such a test needs. The export walks the user tables in one transaction:
 * the catalogue gives the columns, selectList turns them into a query and literal turns each
 * fetched field back into SQL text. tableRows and tableColumns use the same catalogue helpers to
 * make databases comparable. What outlasts a call besides its output is the cache of backups,
 * which processes share under a lock file. Failures detected here are thrown as
 * std::runtime_error.
 */
#include "ConvertStandIn.h"

#include "TestDatabases.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Services.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Cp932.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <stdexcept>

namespace tvtest {

namespace {

fb::ConnectParams params(const QString &database)
{
    return {database, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")};
}

// One column as the catalogue describes it; type and sub-type together decide how its value is
// selected and how it is written back.
struct Column {
    QString name;
    int type = 0;    // RDB$FIELD_TYPE
    int subType = 0; // for blobs
};

// The type is stored with the column's domain, so RDB$FIELD_SOURCE is followed into RDB$FIELDS.
// TRIM takes off the blanks that pad catalogue names. A table that does not exist gives an empty
// list, not an error.
QList<Column> columnsOf(fb::Transaction &tr, const QString &table)
{
    fb::Query q(tr);
    q.setSql(QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) AS N, F.RDB$FIELD_TYPE AS T, "
                            "COALESCE(F.RDB$FIELD_SUB_TYPE, 0) AS S FROM RDB$RELATION_FIELDS RF "
                            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                            "WHERE RF.RDB$RELATION_NAME = :T ORDER BY RF.RDB$FIELD_POSITION"));
    q.paramByName(QStringLiteral("T")).setString(table);
    QList<Column> out;
    for (q.open(); !q.eof(); q.next())
        out << Column{q.field(0).asString(), q.field(1).asInt(), q.field(2).asInt()};
    return out;
}

// Views are left out by their source and system tables by their flag. Sorting by name fixes the
// sequence of the tables, across which the export keeps counting texts with line breaks.
QStringList tablesOf(fb::Transaction &tr)
{
    fb::Query q(tr);
    q.setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                            "WHERE RDB$VIEW_SOURCE IS NULL AND RDB$SYSTEM_FLAG = 0 ORDER BY 1"));
    QStringList out;
    for (q.open(); !q.eof(); q.next())
        out << q.field(0).asString();
    return out;
}

// Field type 261 is a BLOB, whose sub-type 1 holds text; 14 and 37 are CHAR and VARCHAR. A blob of
// another sub-type is a blob but not text, and literal writes it as hexadecimal.
bool isBlob(const Column &c) { return c.type == 261; }
bool isText(const Column &c) { return c.type == 37 || c.type == 14 || (isBlob(c) && c.subType == 1); }

// The select list: numbers, dates and times as the engine's own exact text.
QString selectList(const QList<Column> &cols)
{
    QStringList out;
    for (const Column &c : cols) {
        // Texts and blobs are fetched as they are, since a cast to 64 characters could not hold a
        // longer one.
        if (isText(c) || isBlob(c))
            out << QStringLiteral("\"%1\"").arg(c.name);
        else
            out << QStringLiteral("CAST(\"%1\" AS VARCHAR(64))").arg(c.name);
    }
    return out.join(QLatin1Char(','));
}

// Turns one fetched field into the SQL constant that inserts the same value. textWithBreaks is the
// caller's running count of texts holding CR LF and must live across calls, because the third,
// sixth and so on are picked by it.
QString literal(const Column &c, const fb::Field &f, int &textWithBreaks)
{
    if (f.isNull())
        return QStringLiteral("NULL");
    // The bytes 00 FF 27 29 become X'00FF2729', so a quote byte (27) needs no doubling here.
    if (isBlob(c) && !isText(c))
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(f.asBytes().toHex().toUpper()));
    const QString v = f.asString();
    if (!isText(c)) {
        // The cast left plain text, so the type has to be put back: dates and times get their
        // keyword, a boolean becomes a bare TRUE or FALSE, and numbers stay without quotes.
        switch (c.type) {
        case 12:
            return QStringLiteral("DATE '%1'").arg(v);
        case 13:
            return QStringLiteral("TIME '%1'").arg(v);
        case 35:
            return QStringLiteral("TIMESTAMP '%1'").arg(v);
        case 23:
            return v.toUpper();
        default:
            return v;
        }
    }
    QString s = v;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    // The count rises only for a text that holds CR LF, as && skips the increment otherwise.
    // Character 1 keeps the place of the break during the next steps; a break left as it is would
    // be turned into %CL% with the rest.
    if (s.contains(QLatin1String("\r\n")) && ++textWithBreaks % 3 == 0)
        s.replace(QLatin1String("\r\n"), QStringLiteral("\x01")); // a real line break, put back below
    // The pair has to go before the single characters, or it would come out as %CR%%LF%. In a text
    // not picked above, x CR LF y LF z CR w becomes x%CL%y%LF%z%CR%w.
    s.replace(QLatin1String("\r\n"), QLatin1String("%CL%"));
    s.replace(QLatin1Char('\r'), QLatin1String("%CR%"));
    s.replace(QLatin1Char('\n'), QLatin1String("%LF%"));
    s.replace(QChar(1), QLatin1String("\r\n"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

int ConvertStandIn::exportDataSet(const QString &database, const QDir &folder)
{
    if (!QDir().mkpath(folder.absolutePath()))
        throw std::runtime_error("cannot create the export folder");
    fb::Database db;
    db.connect(params(database));
    fb::Transaction tr(db);
    tr.start();
    int total = 0;
    // Declared outside the table loop, so the choice of every third text runs on from one table to
    // the next.
    int textWithBreaks = 0;
    for (const QString &table : tablesOf(tr)) {
        const QList<Column> cols = columnsOf(tr, table);
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT %1 FROM \"%2\"").arg(selectList(cols), table));
        q.open();
        // Tested before the file is opened, so a table without rows leaves no empty script behind.
        if (q.eof())
            continue;
        QStringList names;
        for (const Column &c : cols)
            names << c.name;
        // Naming the columns frees the values from the column order of the table they are loaded
        // into.
        const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(table, names.join(QLatin1Char(',')));
        QFile out(folder.filePath(table + QStringLiteral(".sql")));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write an export file");
        for (; !q.eof(); q.next()) {
            QStringList values;
            for (int i = 0; i < cols.size(); ++i)
                values << literal(cols[i], q.field(i), textWithBreaks);
            // A text kept with a real break spreads its statement over several lines, so the file
            // can have more lines than total counts statements.
            out.write(cp932::encode(head + values.join(QLatin1Char(',')) + QStringLiteral(");")) + "\r\n");
            ++total;
        }
    }
    tr.commit();
    return total;
}

void ConvertStandIn::writeInfo(const QDir &folder, const ConvertInfoFile &info)
{
    QStringList lines{QStringLiteral("opcode=%1").arg(info.opcode), QStringLiteral("apptype=%1").arg(info.apptype),
                      QStringLiteral("datatype=%1").arg(info.datatype),
                      QStringLiteral("codetype=%1").arg(info.codetype),
                      QStringLiteral("sqlcount=%1").arg(info.sqlcount),
                      QStringLiteral("gassandatakbn=%1").arg(info.gassandatakbn),
                      QStringLiteral("gassanchildcnt=%1").arg(info.branchData.size())};
    // Branches are numbered from 01, and a branch without a count gets 0: with data a, b and the
    // single count 5, the lines say 01=a with count 5 and 02=b with count 0.
    for (int i = 0; i < info.branchData.size(); ++i) {
        lines << QStringLiteral("gassanchilddata%1=%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(info.branchData[i]);
        lines << QStringLiteral("gassanchildsqlcount%1=%2")
                     .arg(i + 1, 2, 10, QLatin1Char('0'))
                     .arg(i < info.branchCounts.size() ? info.branchCounts[i] : 0);
    }
    lines << info.extraLines;
    QFile f(folder.filePath(QStringLiteral("convert_info.txt")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write convert_info.txt");
    f.write(cp932::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

QMap<QString, QStringList> ConvertStandIn::tableColumns(const QString &database)
{
    fb::Database db;
    db.connect(params(database));
    fb::Transaction tr(db);
    tr.start();
    QMap<QString, QStringList> out;
    // Only the catalogue is read, so tables without rows are listed too.
    for (const QString &table : tablesOf(tr))
        for (const Column &c : columnsOf(tr, table))
            out[table] << c.name;
    tr.commit();
    return out;
}

QStringList ConvertStandIn::tableRows(const QString &database, const QString &table, const QStringList &columns)
{
    fb::Database db;
    db.connect(params(database));
    fb::Transaction tr(db);
    tr.start();
    QList<Column> cols;
    const QList<Column> all = columnsOf(tr, table);
    // The outer loop runs over the requested names, so fields come in the caller's order even
    // where two databases place their columns differently. A name the table lacks is dropped
    // without an error.
    for (const QString &name : columns)
        for (const Column &c : all)
            if (c.name == name)
                cols << c;
    fb::Query q(tr);
    q.setSql(QStringLiteral("SELECT %1 FROM \"%2\"").arg(selectList(cols), table));
    QStringList rows;
    for (q.open(); !q.eof(); q.next()) {
        QStringList values;
        for (int i = 0; i < cols.size(); ++i) {
            const fb::Field f = q.field(i);
            // NULL gets a mark of its own to tell it from an empty text.
            values << (f.isNull() ? QStringLiteral("<null>")
                                  : isBlob(cols[i]) && !isText(cols[i]) ? QString::fromLatin1(f.asBytes().toHex())
                                                                         : f.asString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    q.close();
    tr.commit();
    // The query has no ORDER BY, so the engine may return rows in any order; sorting the finished
    // lines lets two lists be compared directly.
    rows.sort();
    return rows;
}

QString ConvertStandIn::createSourceDataSet(const QDir &target, int journalLines)
{
    const QString database = TestDatabases::createDemoDataSet(target, journalLines, 2024);
    QString error;
    // The script runs before the special rows are added, so it cannot alter them.
    if (!TestDatabases::applyScript(database, QStringLiteral("tvacc2_v11_0_0.sql"), &error))
        throw std::runtime_error(("v11 shape failed: " + error).toStdString());
    // Texts the loader must carry whole: line breaks, quotes, ");", CP932
    // characters, trailing blanks; and the rows the repairs work on.
    const QString sql = QStringLiteral(
        "SET BAIL ON;\n"
        "UPDATE ACCDEF1 SET ENTTEXT = '髙橋①商事' || ASCII_CHAR(13) || ASCII_CHAR(10) || '第２行 '');' WHERE REC = 1;\n"
        "INSERT INTO OPMENU (CLASS, OPTIONS) VALUES ('VqAoYosanKihonRule', 'a');\n"
        "INSERT INTO OPMENU (CLASS, OPTIONS) VALUES ('VqDataTusin', 'SyoriType=3');\n"
        "INSERT INTO OPMENU (CLASS, OPTIONS) VALUES ('VqKeep', 'x' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'y' || "
        "ASCII_CHAR(10) || 'z' || ASCII_CHAR(13) || 'w');\n"
        "INSERT INTO OPMENU (CLASS, OPTIONS) VALUES ('VqKeep2', 'p' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'q);');\n"
        "INSERT INTO OPMENU (CLASS, OPTIONS) VALUES ('VqKeep3', 'r' || ASCII_CHAR(13) || ASCII_CHAR(10) || 's');\n"
        "INSERT INTO UTIWAKE06 (REC, KUBUN) VALUES (1, '  区分  ');\n"
        "INSERT INTO UTIWAKE14 (REC, KINMU) VALUES (1, ' 勤務 ');\n"
        "INSERT INTO TUSIN_ID (REC, HOLDER, PASWORD) VALUES (1, 'h', 'p');\n"
        "INSERT INTO TUSIN_ID (REC, HOLDER, PASWORD) VALUES (2, 'h2', 'p2');\n"
        "INSERT INTO AO_FUDOUSAN (REC, KUBUN, YOUTO, SHOZAITI, TINSYAKU) VALUES "
        "(1, ' 土地 ', ' 駐車場 ', '東京都千代田区丸の内一丁目二番三号ビル', '賃借人');\n"
        "INSERT INTO MK_JYUNSHISAN_HENDO (NUM, REC) VALUES (0, 5);\n"
        "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', '10');\n"
        "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ数', '整数', '0');\n"
        "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('通信設定', 'クラウド区分', '整数', '1');\n"
        "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('通信設定', '残す', '文字', '%%x%%');\n"
        "INSERT INTO ACCREG_BLOB_BINARY (FGROUP, FKEY, FTYPE, FVALUE) VALUES ('G', 'K', 'メモ', x'00FF2729');\n"
        // The journal over three facilities, each with its own line numbers:
        // the blank one and "00" share a generator, "01" has its own.
        "INSERT INTO SISETUMST (SCODE, SNAME, SIWAKECOUNT, BUMEX, XSTR, JK_JIGYOU) VALUES ('01', '支店', 0, 0, '', 1);\n"
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) SELECT S.SCODE, K.KCODE, ' ', ' ' "
        "FROM KAMOKUMST K CROSS JOIN SISETUMST S WHERE S.SCODE IN ('00', '01');\n"
        "UPDATE SIWAKE SET SCODE = DECODE(MOD(SWKREC, 3), 0, '', 1, '00', '01'), SITREC = SWKREC / 3 + 1;\n"
        "COMMIT;\n");
    // BAIL ends the script at the first failing statement. Facility 01 must be inserted before the
    // KAMOKU_SZ select that reads it. The journal is dealt out by SWKREC modulo 3: records 3, 4
    // and 5 go to the blank facility, 00 and 01, and integer division gives all three SITREC 2 (5
    // / 3 + 1).
    const IsqlResult r = TestDatabases::runIsql(database, sql);
    if (!r.ok)
        throw std::runtime_error(("source rows failed: " + r.errors).toStdString());
    return database;
}

void ConvertStandIn::installTemplates(const QString &root)
{
    const QDir cache(TestDatabases::templateDir());
    const QDir target(QDir(root).filePath(QStringLiteral("bin_convert/init")));
    if (!QDir().mkpath(target.absolutePath()))
        throw std::runtime_error("cannot create bin_convert/init");
    struct Item {
        const char *source;
        const char *backup;
    };
    for (const Item &item : {Item{"tvacc2_cvstd", "init_acc_std.fbK"}, Item{"tvacc2_cvmed", "init_acc_med.fbK"}}) {
        const QString source = TestDatabases::templatePath(QString::fromLatin1(item.source));
        const QString backup = cache.filePath(QString::fromLatin1(item.backup));
        QLockFile lock(backup + QStringLiteral(".lock"));
        // Zero turns off the age limit, so a process waiting on a slow backup does not take the
        // lock from a holder that is still running.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(10 * 60 * 1000))
            throw std::runtime_error("timed out waiting for a migration template");
        // Checked under the lock, so a process that had to wait finds the finished backup and
        // reuses it. A template newer than its backup forces a new one.
        if (!QFileInfo::exists(backup) || QFileInfo(backup).lastModified() < QFileInfo(source).lastModified()) {
            // Back up a copy: the template itself is never opened.
            QDir work(cache.filePath(QStringLiteral("cv-work-%1").arg(QCoreApplication::applicationPid())));
            const QString copy = TestDatabases::copyTo(QString::fromLatin1(item.source), work);
            // The backup is written under a temporary name and renamed when complete, so a
            // broken-off run leaves no partial file that passes the check above. QFile::rename
            // does not overwrite, hence the removal before it.
            const QString tmp = backup + QStringLiteral(".tmp");
            fb::Services svc;
            svc.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
            svc.backup(copy, tmp);
            svc.detach();
            work.removeRecursively();
            QFile::remove(backup);
            if (!QFile::rename(tmp, backup))
                throw std::runtime_error("cannot put a migration template in place");
        }
        // The medical backup serves one file name, while the standard one is copied under five.
        const bool med = QByteArray(item.source).endsWith("med");
        const QStringList names = med ? QStringList{QStringLiteral("init_acc31.fbK")}
                                      : QStringList{QStringLiteral("init_acc11.fbK"), QStringLiteral("init_acc21.fbK"),
                                                    QStringLiteral("init_acc22.fbK"), QStringLiteral("init_acc23.fbK"),
                                                    QStringLiteral("init_acc24.fbK")};
        for (const QString &name : names) {
            // QFile::copy refuses an existing target, so the file of an earlier install goes
            // first. The lock is held until the end of this loop turn, which keeps another call
            // from replacing the backup during the copy.
            QFile::remove(target.filePath(name));
            if (!QFile::copy(backup, target.filePath(name)))
                throw std::runtime_error("cannot copy a migration template");
        }
    }
}

} // namespace tvtest
