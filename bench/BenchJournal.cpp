/*
 * Gives the journal benchmarks file copies of a data set, short statements on them, and the
 * entries read into memory, so that reading is not part of a timed write. A JournalDb holds one
 * connection and one transaction object, which its methods and readEntries start and commit
 * themselves. They are therefore called one after another, not inside a transaction the caller has
 * already started on the same object.
 */
#include "BenchJournal.h"

#include "platform/fb/Query.h"

#include <QFile>

namespace bench {

// Unlike the peak, this figure can fall again when memory is released; -1 means it could not be
// read.
double rssMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

QString copyDatabaseFile(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite, so a file left at the target would otherwise stay in place
    // of the new copy.
    QFile::remove(to);
    QFile::copy(from, to);
    // The copy takes over the source's permissions, so a read-only source would give a database
    // that can't be written.
    QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return to;
}

JournalDb::JournalDb(const QString &path)
{
    db.connect({path, QStringLiteral("SYSDBA"), QString()});
    tr = std::make_unique<fb::Transaction>(db);
}

JournalDb::~JournalDb()
{
    // The transaction was made on this connection, so it is released before the connection closes.
    tr.reset();
    db.disconnect();
}

void JournalDb::run(const char *sql)
{
    tr->start();
    fb::Query q(*tr);
    q.setSql(QString::fromLatin1(sql));
    q.execute();
    q.close();
    tr->commit();
}

int JournalDb::count(const char *sql)
{
    tr->start();
    fb::Query q(*tr);
    q.setSql(QString::fromLatin1(sql));
    q.open();
    // The first row is read without a test for eof, so the statement has to yield one, as SELECT
    // COUNT(*) does even on an empty table.
    const int n = q.field(0).asInt();
    q.close();
    tr->commit();
    return n;
}

void JournalDb::emptyJournal()
{
    // Each DELETE commits by itself: if the second fails, SIWAKE2 is already empty.
    run("DELETE FROM SIWAKE2");
    run("DELETE FROM SIWAKE");
}

// The valid entries of a data set as the writer takes them.
QList<TSWKREC> readEntries(JournalDb &src)
{
    QList<TSWKREC> out;
    src.tr->start();
    fb::Query q(*src.tr);
    // A row of the view carries both sides of an entry, so the TAISHAKU=1 row is enough to fill LK
    // and RK. Ordering by REC makes a later write repeat the order of the source.
    q.setSql(QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE DELFLG=0 AND TAISHAKU=1 ORDER BY REC"));
    // Fills one side from the current row; the prefix picks the columns, so "R_" with "KCODE"
    // reads R_KCODE and an empty prefix reads KCODE.
    const auto side = [&](TSwkBalance &k, const QString &p) {
        const auto s = [&](const char *n) { return q.fieldByName(p + QString::fromLatin1(n)).asString(); };
        const auto i = [&](const char *n) { return q.fieldByName(p + QString::fromLatin1(n)).asInt(); };
        const auto c = [&](const char *n) { return q.fieldByName(p + QString::fromLatin1(n)).asCurrency(); };
        k.KGROUP = s("KGROUP");
        k.KCODE = s("KCODE");
        k.HCODE = s("HCODE");
        k.BCODE = s("BCODE");
        k.KNAME = s("KNAME");
        k.HNAME = s("HNAME");
        k.BNAME = s("BNAME");
        k.TAXCODE = i("TAXCODE");
        k.TAXUH = i("TAXUH");
        k.TAXDC = i("TAXDC");
        k.NUK = c("NUK");
        k.ZEI = c("ZEI");
        k.RIT = c("RIT");
        k.SIKIN = i("SIKIN");
    };
    // The whole result is held in memory, one record for each row; with no matching row the list
    // is empty.
    for (q.open(); !q.eof(); q.next()) {
        TSWKREC r;
        const auto i = [&](const char *n) { return q.fieldByName(QString::fromLatin1(n)).asInt(); };
        const auto s = [&](const char *n) { return q.fieldByName(QString::fromLatin1(n)).asString(); };
        r.TAISHAKU = 1;
        r.HIZUKE = q.fieldByName(QStringLiteral("HIZUKE")).asDateTime();
        r.MNUM = i("MNUM");
        r.KESSAN = i("KESSAN");
        r.DNUM = i("DNUM");
        r.SNUM = i("SNUM");
        r.SCODE = s("SCODE");
        side(r.LK, QString());
        side(r.RK, QStringLiteral("R_"));
        r.KINGAKU = q.fieldByName(QStringLiteral("KINGAKU")).asCurrency();
        r.ZEIGAKU = q.fieldByName(QStringLiteral("ZEIGAKU")).asCurrency();
        r.AUTCALCU = i("AUTCALCU");
        r.TAXCALCU = i("TAXCALCU");
        r.OLDRATE = i("OLDRATE");
        r.TEKTEXT = s("TEKTEXT");
        r.TORTEXT = s("TORTEXT");
        r.FUSEN1 = i("FUSEN1");
        r.FUSEN2 = i("FUSEN2");
        r.COMMENT = s("COMMENT");
        r.AO_COMMENT = s("AO_COMMENT");
        r.LINKKUB = i("LINKKUB");
        r.LINKREC = i("LINKREC");
        out << r;
    }
    q.close();
    src.tr->commit();
    return out;
}

} // namespace bench
