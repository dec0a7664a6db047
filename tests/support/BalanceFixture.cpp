#include "BalanceFixture.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/DateTime.h"

#include <QDate>
#include <QHash>

#include <map>
#include <stdexcept>
#include <tuple>

namespace tvtest {

Currency yen(qint64 units)
{
    return Currency::fromUnits(units);
}

Currency pct(const char *text)
{
    const auto v = Currency::parse(QString::fromLatin1(text));
    if (!v)
        throw std::invalid_argument("bad percent");
    return *v;
}

FxCells cellsOf(Currency value)
{
    FxCells c;
    c.fill(value);
    return c;
}

namespace {

const QString Blank = QStringLiteral(" ");

struct MsKey {
    QString s, k, h, b;
    bool operator<(const MsKey &o) const { return std::tie(s, k, h, b) < std::tie(o.s, o.k, o.h, o.b); }
};

struct MsCell {
    Currency karNuk, karTax, kasNuk, kasTax, karIkk, kasIkk, b1, b2, b3, jisseki;
    int jissekiKbn = 0;
};

struct SzRow {
    Currency kishu;
    FxCells haibun{};
    std::array<MsCell, 16> ms{};
};

QString normH(const QString &h)
{
    return h.trimmed().isEmpty() ? Blank : h;
}

void exec(fb::Query &q, const QString &sql)
{
    q.setSql(sql);
    q.execute();
}

} // namespace

const FxAccount *BalanceFixture::account(const QString &kcode) const
{
    for (const FxAccount &a : accounts)
        if (a.kcode == kcode)
            return &a;
    return nullptr;
}

QList<QPair<QString, QString>> BalanceFixture::places() const
{
    QList<QPair<QString, QString>> out;
    for (const FxFacility &f : facilities) {
        if (f.bumex == 1)
            for (const auto &d : departments)
                out.append({f.scode, d.first});
        else
            out.append({f.scode, Blank});
    }
    return out;
}

TACCINF BalanceFixture::accInf() const
{
    TACCINF a;
    a.DATATYPE = dataType;
    a.CODETYPE = codeType;
    a.ZaimuDataType = dataType == 3 && codeType == 1 ? vqztJorvaKesh : vqztBasic;
    a.KAISINO = kaisino;
    a.SIME = sime;
    a.BUMON_KANRI = bumonKanri;
    a.KARIUKEZ = kariUkez;
    a.KARIHARAIZ = kariHaraiz;
    a.TAXDEFUH = taxDefUh;
    a.TAXDEFUH_A = {taxDefUh, priorTaxDefUh, priorTaxDefUh};
    a.KISHU = TDateTime::fromDate(kishu);
    a.KIMATU = TDateTime::fromDate(kishu.addYears(1).addDays(-1));
    a.zKISHU = TDateTime::fromDate(zKishu);
    a.zzKISHU = TDateTime::fromDate(zzKishu);
    a.KISHU_A = {a.KISHU, a.zKISHU, a.zzKISHU};
    return a;
}

void BalanceFixture::write(fb::Database &db) const
{
    // Balance rows: every place, account and sub-account (with the blank one).
    std::map<MsKey, SzRow> rows;
    for (const auto &place : places())
        for (const FxAccount &a : accounts) {
            rows[{place.first, a.kcode, Blank, place.second}];
            for (const auto &sub : a.subs)
                rows[{place.first, a.kcode, sub.first, place.second}];
        }
    auto row = [&](const QString &s, const QString &b, const QString &k, const QString &h) -> SzRow & {
        auto it = rows.find({s, k, normH(h), b});
        if (it == rows.end())
            throw std::invalid_argument(("no balance row for " + s + "/" + b + "/" + k + "/" + h).toStdString());
        return it->second;
    };
    auto cell = [&](const QString &s, const QString &b, const QString &k, const QString &h, int m) -> MsCell & {
        if (m < 1 || m > 16)
            throw std::invalid_argument("cell outside 1..16");
        return row(s, b, k, h).ms[size_t(m - 1)];
    };

    QHash<QString, Currency> taxKar[3], taxKas[3]; // kind 1, 2 by "s|b|m"
    auto taxKey = [](const FxEntry &e) { return e.scode + u'|' + e.bcode + u'|' + QString::number(e.mnum); };
    for (const FxEntry &e : entries) {
        MsCell &dr = cell(e.scode, e.bcode, e.drK, e.drH, e.mnum);
        MsCell &cr = cell(e.scode, e.bcode, e.crK, e.crH, e.mnum);
        switch (e.kind) {
        case FxTax::None:
            dr.karNuk += e.net;
            cr.kasNuk += e.net;
            break;
        case FxTax::Sales:
            dr.karNuk += e.net + e.tax;
            cr.kasNuk += e.net;
            cr.kasTax += e.tax;
            taxKas[1][taxKey(e)] += e.tax;
            break;
        case FxTax::Purchase:
            dr.karNuk += e.net;
            dr.karTax += e.tax;
            cr.kasNuk += e.net + e.tax;
            taxKar[2][taxKey(e)] += e.tax;
            break;
        case FxTax::SalesLumpSum:
            dr.karNuk += e.net + e.tax;
            cr.kasNuk += e.net + e.tax;
            cr.kasIkk += e.tax;
            taxKas[1][taxKey(e)] += e.tax;
            break;
        }
    }
    for (const FxOpening &o : openings) {
        row(o.scode, o.bcode, o.drK, o.drH).kishu += o.amount;
        row(o.scode, o.bcode, o.crK, o.crH).kishu += o.amount;
    }
    for (const FxRatio &r : ratios)
        row(r.scode, r.bcode, r.kcode, Blank).haibun = r.percent;
    for (const FxBudget &b : budgets) {
        MsCell &c = cell(b.scode, b.bcode, b.kcode, b.hcode, b.mnum);
        c.b1 += b.yosan1;
        c.b2 += b.yosan2;
        c.b3 += b.yosan3;
        c.jisseki += b.jisseki;
        c.jissekiKbn += b.jissekiKbn;
    }

    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr);
    for (const char *t : {"KAMOKU_MS", "KAMOKU_TAX", "KAKOZAN", "KAMOKU_SZ", "HOJOMST", "KAMOKUMST",
                          "EXTERA4", "EXTERA3", "EXTERKS", "GROUPLIST", "GROUPMST", "SISETUGROUPLIST",
                          "SISETUGROUP", "SISETUBUM", "BUMONMST", "SISETUMST", "ACCTOTALNAME"})
        exec(q, QStringLiteral("DELETE FROM ") + QLatin1String(t));

    q.setSql(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=:DT,CODETYPE=:CT,KAISINO=:KN,SIME=:SIME,"
                            "BUMON=:BUMON,TAXDEFUH=:TAX,KURIKOSI1=:TAX1,KURIKOSI2=:TAX1,"
                            "KISHU=:KISHU,KIMATU=:KIMATU,ZKISHU=:ZK,ZZKISHU=:ZZK WHERE REC=1"));
    q.paramByName(QStringLiteral("DT")).setInt(dataType);
    q.paramByName(QStringLiteral("CT")).setInt(codeType);
    q.paramByName(QStringLiteral("KN")).setInt(kaisino);
    q.paramByName(QStringLiteral("SIME")).setInt(sime);
    q.paramByName(QStringLiteral("BUMON")).setInt(bumonKanri);
    q.paramByName(QStringLiteral("TAX")).setInt(taxDefUh);
    q.paramByName(QStringLiteral("TAX1")).setInt(priorTaxDefUh);
    q.paramByName(QStringLiteral("KISHU")).setDate(kishu);
    q.paramByName(QStringLiteral("KIMATU")).setDate(kishu.addYears(1).addDays(-1));
    q.paramByName(QStringLiteral("ZK")).setDate(zKishu);
    q.paramByName(QStringLiteral("ZZK")).setDate(zzKishu);
    q.execute();

    // The tax accounts by their system names, as the data module finds them.
    q.setSql(QStringLiteral("UPDATE OR INSERT INTO ACCDEF2 (KNAME,KCODE) VALUES (:N,:K) MATCHING (KNAME)"));
    for (const auto &[name, code] : {std::pair{QStringLiteral("仮受消費税"), kariUkez},
                                     std::pair{QStringLiteral("仮払消費税"), kariHaraiz}}) {
        q.paramByName(QStringLiteral("N")).setString(name);
        q.paramByName(QStringLiteral("K")).setString(code);
        q.execute();
    }

    q.setSql(QStringLiteral("INSERT INTO SISETUMST (SCODE,SNAME,BUMEX,JK_JIGYOU) VALUES (:S,:N,:X,:J)"));
    for (const FxFacility &f : facilities) {
        q.paramByName(QStringLiteral("S")).setString(f.scode);
        q.paramByName(QStringLiteral("N")).setString(f.name);
        q.paramByName(QStringLiteral("X")).setInt(f.bumex);
        q.paramByName(QStringLiteral("J")).setInt(f.jigyou);
        q.execute();
    }
    q.setSql(QStringLiteral("INSERT INTO BUMONMST (BCODE,BNAME) VALUES (:B,:N)"));
    q.paramByName(QStringLiteral("B")).setString(Blank);
    q.paramByName(QStringLiteral("N")).setString(QString());
    q.execute();
    for (const auto &d : departments) {
        q.paramByName(QStringLiteral("B")).setString(d.first);
        q.paramByName(QStringLiteral("N")).setString(d.second);
        q.execute();
    }
    // The departments each facility has.
    q.setSql(QStringLiteral("INSERT INTO SISETUBUM (SCODE,BCODE) VALUES (:S,:B)"));
    for (const FxFacility &f : facilities)
        if (f.bumex == 1)
            for (const auto &d : departments) {
                q.paramByName(QStringLiteral("S")).setString(f.scode);
                q.paramByName(QStringLiteral("B")).setString(d.first);
                q.execute();
            }
    for (const FxGroup &g : departmentGroups) {
        q.setSql(QStringLiteral("INSERT INTO GROUPMST (GCODE,GNAME) VALUES (:G,:N)"));
        q.paramByName(QStringLiteral("G")).setString(g.gcode);
        q.paramByName(QStringLiteral("N")).setString(g.name);
        q.execute();
        q.setSql(QStringLiteral("INSERT INTO GROUPLIST (GCODE,BCODE) VALUES (:G,:B)"));
        for (const QString &m : g.members) {
            q.paramByName(QStringLiteral("G")).setString(g.gcode);
            q.paramByName(QStringLiteral("B")).setString(m);
            q.execute();
        }
    }
    for (const FxGroup &g : facilityGroups) {
        q.setSql(QStringLiteral("INSERT INTO SISETUGROUP (GCODE,GNAME) VALUES (:G,:N)"));
        q.paramByName(QStringLiteral("G")).setString(g.gcode);
        q.paramByName(QStringLiteral("N")).setString(g.name);
        q.execute();
        q.setSql(QStringLiteral("INSERT INTO SISETUGROUPLIST (GCODE,SCODE) VALUES (:G,:S)"));
        for (const QString &m : g.members) {
            q.paramByName(QStringLiteral("G")).setString(g.gcode);
            q.paramByName(QStringLiteral("S")).setString(m);
            q.execute();
        }
    }

    int rec = 0;
    for (const FxAccount &a : accounts) {
        q.setSql(QStringLiteral(
            "INSERT INTO KAMOKUMST (KCODE,USERCODE,REC,GROUPM0,GROUPM1,GROUPM2,GROUPM3,GROUPR1,GROUPR2,"
            "KNAME,USE,DAC,BLDAC,BPFLG,EXT1_A4,EXT1_A3,EXT1_KS) VALUES "
            "(:K,:K,:REC,:M1,:M1,:M2,:M3,:R1,:R2,:N,:USE,:DAC,:BLDAC,:BP,:A4,:A3,:KS)"));
        q.paramByName(QStringLiteral("K")).setString(a.kcode);
        q.paramByName(QStringLiteral("REC")).setInt(++rec);
        q.paramByName(QStringLiteral("M1")).setString(a.groupm1);
        q.paramByName(QStringLiteral("M2")).setString(a.groupm2);
        q.paramByName(QStringLiteral("M3")).setString(a.groupm3.isEmpty() ? a.groupm1 : a.groupm3);
        q.paramByName(QStringLiteral("R1")).setString(a.groupr1.isEmpty() ? a.groupm1 : a.groupr1);
        q.paramByName(QStringLiteral("R2")).setString(a.groupr2.isEmpty() ? a.groupm2 : a.groupr2);
        q.paramByName(QStringLiteral("N")).setString(a.kname);
        q.paramByName(QStringLiteral("USE")).setInt(a.use);
        q.paramByName(QStringLiteral("DAC")).setInt(a.dac);
        q.paramByName(QStringLiteral("BLDAC")).setInt(a.bldac);
        q.paramByName(QStringLiteral("BP")).setString(a.bpflg);
        q.paramByName(QStringLiteral("A4")).setInt(a.extA4);
        q.paramByName(QStringLiteral("A3")).setInt(a.extA3);
        q.paramByName(QStringLiteral("KS")).setInt(a.extKS);
        q.execute();
        q.setSql(QStringLiteral("INSERT INTO HOJOMST (KCODE,HCODE,HNAME,BPFLG) VALUES (:K,:H,:N,:BP)"));
        QList<QPair<QString, QString>> subs{{Blank, QString()}};
        subs += a.subs;
        for (const auto &s : subs) {
            q.paramByName(QStringLiteral("K")).setString(a.kcode);
            q.paramByName(QStringLiteral("H")).setString(s.first);
            q.paramByName(QStringLiteral("N")).setString(s.second);
            q.paramByName(QStringLiteral("BP")).setString(a.bpflg);
            q.execute();
        }
    }
    const std::pair<const char *, const QList<FxLayoutLine> *> layouts[] = {
        {"EXTERA4", &a4}, {"EXTERA3", &a3}, {"EXTERKS", &ks}};
    for (const auto &[table, lines] : layouts) {
        q.setSql(QStringLiteral("INSERT INTO %1 (REC,KGROUP,SUBREC,KNAME1) VALUES (:R,:G,:S,:N)")
                     .arg(QLatin1String(table)));
        for (const FxLayoutLine &l : *lines) {
            q.paramByName(QStringLiteral("R")).setInt(l.rec);
            q.paramByName(QStringLiteral("G")).setString(l.kgroup);
            q.paramByName(QStringLiteral("S")).setInt(l.subrec);
            q.paramByName(QStringLiteral("N")).setString(l.kname1);
            q.execute();
        }
    }
    q.setSql(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP,ARRAYNUM,PLUSNAME,MINUSNAME,JK_JIGYOU) "
                            "VALUES (:G,0,:N,:N,:J)"));
    for (const FxTotalName &t : totalNames) {
        q.paramByName(QStringLiteral("G")).setString(t.kgroup);
        q.paramByName(QStringLiteral("N")).setString(t.name);
        q.paramByName(QStringLiteral("J")).setInt(t.jigyou);
        q.execute();
    }

    fb::Query sz(tr), ms(tr);
    QString szSql = QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE,KISHU_KOMI,KISHU_NUKI");
    QString szVals = QStringLiteral(") VALUES (:S,:K,:H,:B,:KISHU,:KISHU");
    for (int n = 1; n <= 16; ++n) {
        szSql += QStringLiteral(",HAIBUN%1").arg(n, 2, 10, QLatin1Char('0'));
        szVals += QStringLiteral(",:R%1").arg(n);
    }
    sz.setSql(szSql + szVals + u')');
    ms.setSql(QStringLiteral(
        "INSERT INTO KAMOKU_MS (SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAR_TAX,KAS_NUK,KAS_TAX,"
        "KAR_IKKATSU,KAS_IKKATSU,BYOSAN,BYOSAN2,BYOSAN3,RW_JISSEKI,RW_JISSEKI_KBN) VALUES "
        "(:S,:K,:H,:B,:M,:KN,:KT,:SN,:ST,:KI,:SI,:B1,:B2,:B3,:J,:JK)"));
    for (const auto &[key, r] : rows) {
        sz.paramByName(QStringLiteral("S")).setString(key.s);
        sz.paramByName(QStringLiteral("K")).setString(key.k);
        sz.paramByName(QStringLiteral("H")).setString(key.h);
        sz.paramByName(QStringLiteral("B")).setString(key.b);
        sz.paramByName(QStringLiteral("KISHU")).setCurrency(r.kishu);
        for (int n = 1; n <= 16; ++n)
            sz.paramByName(QStringLiteral("R%1").arg(n)).setCurrency(r.haibun[size_t(n - 1)]);
        sz.execute();
        for (int m = 1; m <= 16; ++m) {
            const MsCell &c = r.ms[size_t(m - 1)];
            ms.paramByName(QStringLiteral("S")).setString(key.s);
            ms.paramByName(QStringLiteral("K")).setString(key.k);
            ms.paramByName(QStringLiteral("H")).setString(key.h);
            ms.paramByName(QStringLiteral("B")).setString(key.b);
            ms.paramByName(QStringLiteral("M")).setInt(m);
            ms.paramByName(QStringLiteral("KN")).setCurrency(c.karNuk);
            ms.paramByName(QStringLiteral("KT")).setCurrency(c.karTax);
            ms.paramByName(QStringLiteral("SN")).setCurrency(c.kasNuk);
            ms.paramByName(QStringLiteral("ST")).setCurrency(c.kasTax);
            ms.paramByName(QStringLiteral("KI")).setCurrency(c.karIkk);
            ms.paramByName(QStringLiteral("SI")).setCurrency(c.kasIkk);
            ms.paramByName(QStringLiteral("B1")).setCurrency(c.b1);
            ms.paramByName(QStringLiteral("B2")).setCurrency(c.b2);
            ms.paramByName(QStringLiteral("B3")).setCurrency(c.b3);
            ms.paramByName(QStringLiteral("J")).setCurrency(c.jisseki);
            ms.paramByName(QStringLiteral("JK")).setInt(c.jissekiKbn);
            ms.execute();
        }
    }
    q.setSql(QStringLiteral("INSERT INTO KAMOKU_TAX (SCODE,BCODE,KKUBUN,MNUM,KAR,KAS) VALUES (:S,:B,:K,:M,:R,:A)"));
    QHash<QString, bool> taxKeys;
    for (int kind = 1; kind <= 2; ++kind) {
        QStringList keys = taxKar[kind].keys() + taxKas[kind].keys();
        keys.removeDuplicates();
        for (const QString &key : keys) {
            const QStringList p = key.split(u'|');
            q.paramByName(QStringLiteral("S")).setString(p.at(0));
            q.paramByName(QStringLiteral("B")).setString(p.at(1));
            q.paramByName(QStringLiteral("K")).setInt(kind);
            q.paramByName(QStringLiteral("M")).setInt(p.at(2).toInt());
            q.paramByName(QStringLiteral("R")).setCurrency(taxKar[kind].value(key));
            q.paramByName(QStringLiteral("A")).setCurrency(taxKas[kind].value(key));
            q.execute();
        }
    }

    QString pastCols = QStringLiteral("NENDO,SCODE,KCODE,HCODE,BCODE,KISHU");
    QString pastVals = QStringLiteral(":Y,:S,:K,:H,:B,:KISHU");
    for (int n = 1; n <= 16; ++n) {
        pastCols += QStringLiteral(",KOMIZAN_%1,NUKIZAN_%1,HAIBUN_%1").arg(n);
        pastVals += QStringLiteral(",:KO%1,:NU%1,:HA%1").arg(n);
    }
    q.setSql(QStringLiteral("INSERT INTO KAKOZAN (%1) VALUES (%2)").arg(pastCols, pastVals));
    for (const FxPast &p : past) {
        q.paramByName(QStringLiteral("Y")).setInt(p.nendo);
        q.paramByName(QStringLiteral("S")).setString(p.scode);
        q.paramByName(QStringLiteral("K")).setString(p.kcode);
        q.paramByName(QStringLiteral("H")).setString(normH(p.hcode));
        q.paramByName(QStringLiteral("B")).setString(p.bcode);
        q.paramByName(QStringLiteral("KISHU")).setCurrency(p.kishu);
        for (int n = 1; n <= 16; ++n) {
            q.paramByName(QStringLiteral("KO%1").arg(n)).setCurrency(p.komi[size_t(n - 1)]);
            q.paramByName(QStringLiteral("NU%1").arg(n)).setCurrency(p.nuki[size_t(n - 1)]);
            q.paramByName(QStringLiteral("HA%1").arg(n)).setCurrency(p.haibun[size_t(n - 1)]);
        }
        q.execute();
    }
    tr.commit();
}

namespace {

FxAccount acct(const char *k, const char *name, const char *m1, const char *m2, int dac, const char *bp,
               int a4, int ks = 0, int bldac = 0)
{
    FxAccount a;
    a.kcode = QString::fromLatin1(k);
    a.kname = QString::fromUtf8(name);
    a.groupm1 = QString::fromLatin1(m1);
    a.groupm2 = QString::fromLatin1(m2);
    a.dac = dac;
    a.bldac = bldac;
    a.bpflg = QString::fromLatin1(bp);
    a.extA4 = a4;
    a.extA3 = a4;
    a.extKS = ks;
    return a;
}

FxEntry entry(const char *s, const char *b, int m, const char *drK, const char *drH, const char *crK,
              const char *crH, qint64 net, qint64 tax = 0, FxTax kind = FxTax::None)
{
    return FxEntry{QString::fromLatin1(s), QString::fromLatin1(b), m,
                   QString::fromLatin1(drK), QString::fromLatin1(drH),
                   QString::fromLatin1(crK), QString::fromLatin1(crH),
                   yen(net), yen(tax), kind};
}

FxOpening opening(const char *s, const char *b, const char *drK, const char *drH, const char *crK,
                  const char *crH, qint64 amount)
{
    return FxOpening{QString::fromLatin1(s), QString::fromLatin1(b), QString::fromLatin1(drK),
                     QString::fromLatin1(drH), QString::fromLatin1(crK), QString::fromLatin1(crH),
                     yen(amount)};
}

} // namespace

BalanceFixture BalanceFixture::standard()
{
    BalanceFixture f;
    f.facilities = {{QStringLiteral("01"), QStringLiteral("本店"), 1, 1},
                    {QStringLiteral("02"), QStringLiteral("東支店"), 1, 2},
                    {QStringLiteral("03"), QStringLiteral("西営業所"), 0, 4}};
    f.departments = {{QStringLiteral("00"), QStringLiteral("共通")},
                     {QStringLiteral("10"), QStringLiteral("営業")},
                     {QStringLiteral("20"), QStringLiteral("製造")},
                     {QStringLiteral("30"), QStringLiteral("管理")}};
    f.departmentGroups = {{QStringLiteral("G1"), QStringLiteral("直接部門"),
                           {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}}};
    f.facilityGroups = {{QStringLiteral("SG1"), QStringLiteral("部門あり"), {QStringLiteral("01"), QStringLiteral("02")}},
                        {QStringLiteral("SG2"), QStringLiteral("営業所"), {QStringLiteral("03")}}};

    f.accounts = {
        acct("1110", "現金", "1100", "1100", 1, "B", 1),
        acct("1130", "普通預金", "1100", "1100", 1, "B", 1),
        acct("1210", "売掛金", "1200", "1200", 1, "B", 2),
        acct("1510", "仮払消費税", "1500", "1500", 1, "B", 3),
        acct("2110", "買掛金", "2100", "2100", 2, "B", 4),
        acct("2150", "仮受消費税", "2100", "2150", 2, "B", 5),
        acct("3110", "資本金", "3100", "3100", 2, "B", 6),
        acct("4110", "売上高", "4100", "4100", 2, "P", 7, 1),
        acct("5310", "期首商品棚卸高", "5300", "5300", 1, "P", 8, 2),
        acct("6110", "給料手当", "6100", "6100", 1, "P", 9, 3),
        acct("6120", "旅費交通費", "6100", "6100", 1, "P", 9, 3),
        acct("7110", "雑収入", "7100", "7100", 2, "P", 10, 4, 1),
        acct("7120", "雑損失", "7100", "7100", 1, "P", 10, 4),
        acct("9910", "諸口", "9900", "9900", 1, "B", 11),
    };
    auto setSubs = [&](const char *k, QList<QPair<QString, QString>> subs) {
        for (FxAccount &a : f.accounts)
            if (a.kcode == QLatin1String(k))
                a.subs = subs;
    };
    setSubs("1130", {{QStringLiteral("001"), QStringLiteral("甲銀行")}, {QStringLiteral("002"), QStringLiteral("乙銀行")}});
    setSubs("1210", {{QStringLiteral("001"), QStringLiteral("A商事")}, {QStringLiteral("002"), QStringLiteral("B物産")}});
    setSubs("2110", {{QStringLiteral("001"), QStringLiteral("C工業")}, {QStringLiteral("002"), QStringLiteral("D製作所")}});

    f.a4 = {{1, QStringLiteral("1100"), 1, QStringLiteral("現金預金")},
            {2, QStringLiteral("1200"), 1, QString()},
            {3, QStringLiteral("1500"), 1, QStringLiteral("仮払消費税")},
            {4, QStringLiteral("2100"), 1, QStringLiteral("買掛金")},
            {5, QStringLiteral("2100"), 2, QStringLiteral("仮受消費税")},
            {6, QStringLiteral("3100"), 1, QStringLiteral("資本金")},
            {7, QStringLiteral("4100"), 1, QStringLiteral("売上高")},
            {8, QStringLiteral("5300"), 1, QStringLiteral("期首商品棚卸高")},
            {9, QStringLiteral("6100"), 1, QStringLiteral("販売費及び一般管理費")},
            {10, QStringLiteral("7100"), 1, QStringLiteral("営業外損益")},
            {11, QStringLiteral("9900"), 1, QStringLiteral("諸口")}};
    f.a3 = f.a4;
    f.ks = {{1, QStringLiteral("4100"), 1, QStringLiteral("売上高")},
            {2, QStringLiteral("5300"), 1, QStringLiteral("期首商品棚卸高")},
            {3, QStringLiteral("6100"), 1, QStringLiteral("販売費")},
            {4, QStringLiteral("7100"), 1, QStringLiteral("営業外損益")}};
    f.totalNames = {{QStringLiteral("1100"), QStringLiteral("現金預金計"), 0},
                    {QStringLiteral("1200"), QStringLiteral("売上債権計"), 0},
                    {QStringLiteral("2100"), QStringLiteral("仕入債務計"), 0},
                    {QStringLiteral("3100"), QStringLiteral("資本金計"), 0},
                    {QStringLiteral("4100"), QStringLiteral("売上高計"), 0},
                    {QStringLiteral("6100"), QStringLiteral("販売管理費計"), 0},
                    {QStringLiteral("7100"), QStringLiteral("営業外損益計"), 0}};

    f.openings = {opening("01", "00", "1130", "001", "3110", " ", 500000),
                  opening("01", "10", "1110", " ", "2110", "001", 120000),
                  opening("01", "20", "1210", "002", "2110", "002", 80000),
                  opening("01", "00", "1110", " ", "2110", "001", 10000),
                  opening("02", "00", "1110", " ", "3110", " ", 300000),
                  opening("03", " ", "1110", " ", "3110", " ", 100000)};
    f.entries = {
        entry("01", "10", 1, "1210", "001", "4110", " ", 100000, 10000, FxTax::Sales),
        entry("01", "20", 2, "1210", "002", "4110", " ", 50000, 5000, FxTax::Sales),
        entry("01", "10", 2, "1210", "001", "4110", " ", 10000, 1000, FxTax::SalesLumpSum),
        entry("01", "00", 1, "6120", " ", "1110", " ", 30000, 3000, FxTax::Purchase),
        entry("01", "00", 5, "6110", " ", "1130", "001", 200000),
        entry("01", "00", 7, "6120", " ", "1130", "002", 1000),
        entry("01", "30", 16, "7120", " ", "7110", " ", 1000),
        entry("01", "10", 4, "1130", "002", "1210", "001", 110000),
        entry("02", "00", 3, "5310", " ", "2110", "001", 45000, 4500, FxTax::Purchase),
        entry("02", "10", 7, "1210", "001", "4110", " ", 80000, 8000, FxTax::Sales),
        entry("02", "00", 9, "6110", " ", "1110", " ", 60000),
        entry("02", "00", 13, "7120", " ", "1110", " ", 999),
        entry("03", " ", 2, "1210", " ", "4110", " ", 20000, 2000, FxTax::Sales),
        entry("03", " ", 6, "6120", " ", "1110", " ", 12345),
    };
    // Common-department ratios: facility 01 a third each, facility 02 50/30/20.
    const char *pl[] = {"1110", "1130", "1210", "1510", "2110", "2150", "3110",
                        "4110", "5310", "6110", "6120", "7110", "7120"};
    for (const char *k : pl) {
        f.ratios.append({QStringLiteral("01"), QStringLiteral("10"), QString::fromLatin1(k), cellsOf(pct("33.33"))});
        f.ratios.append({QStringLiteral("01"), QStringLiteral("20"), QString::fromLatin1(k), cellsOf(pct("33.33"))});
        f.ratios.append({QStringLiteral("01"), QStringLiteral("30"), QString::fromLatin1(k), cellsOf(pct("33.34"))});
        f.ratios.append({QStringLiteral("02"), QStringLiteral("10"), QString::fromLatin1(k), cellsOf(pct("50"))});
        f.ratios.append({QStringLiteral("02"), QStringLiteral("20"), QString::fromLatin1(k), cellsOf(pct("30"))});
        f.ratios.append({QStringLiteral("02"), QStringLiteral("30"), QString::fromLatin1(k), cellsOf(pct("20"))});
    }
    // Past years: cash against sales, balanced in every cell; openings cash
    // against capital.
    for (int y = 0; y <= 2; ++y)
        for (const auto &[s, b] : QList<QPair<const char *, const char *>>{{"01", "10"}, {"01", "00"}, {"03", " "}}) {
            FxPast cash{y, QString::fromLatin1(s), QString::fromLatin1(b), QStringLiteral("1110"), QStringLiteral(" "),
                        yen(1000 * (y + 1))};
            FxPast sales{y, QString::fromLatin1(s), QString::fromLatin1(b), QStringLiteral("4110"), QStringLiteral(" "),
                         Currency()};
            FxPast capital{y, QString::fromLatin1(s), QString::fromLatin1(b), QStringLiteral("3110"), QStringLiteral(" "),
                           yen(1000 * (y + 1))};
            for (int n = 1; n <= 16; ++n) {
                const Currency v = yen(100 * n + 10 * y);
                cash.komi[size_t(n - 1)] = sales.komi[size_t(n - 1)] = v + yen(10);
                cash.nuki[size_t(n - 1)] = sales.nuki[size_t(n - 1)] = v;
            }
            f.past << cash << sales << capital;
        }
    for (int m = 1; m <= 16; ++m)
        f.budgets.append({QStringLiteral("01"), QStringLiteral("10"), QStringLiteral("4110"), QStringLiteral(" "), m,
                          yen(100000), yen(110000), yen(90000), m == 4 ? yen(5000) : (m == 2 ? yen(7000) : Currency()),
                          (m == 4 || m == 2) ? 1 : 0});
    // Past years on sub-accounts in the other places (facility 02, departments
    // 20 and 30): bank and payables open alike; the bank takes the other
    // income, the payables the salaries, so every year still balances.
    const QList<QPair<const char *, const char *>> others = {{"01", "20"}, {"01", "30"}, {"02", "00"}, {"02", "10"},
                                                             {"02", "20"}};
    for (int y = 1; y <= 2; ++y)
        for (int i = 0; i < others.size(); ++i) {
            const QString s = QString::fromLatin1(others.at(i).first);
            const QString b = QString::fromLatin1(others.at(i).second);
            const Currency opening = yen(1000 * (i + 1) + 100 * y);
            FxPast bank{y, s, b, QStringLiteral("1130"), QStringLiteral("002"), opening};
            FxPast payable{y, s, b, QStringLiteral("2110"), QStringLiteral("001"), opening};
            FxPast income{y, s, b, QStringLiteral("7110"), QStringLiteral(" "), Currency()};
            FxPast salary{y, s, b, QStringLiteral("6110"), QStringLiteral(" "), Currency()};
            for (int n = 1; n <= 16; ++n) {
                const Currency w = yen(7 * n + y + i), u = yen(3 * n + i);
                bank.nuki[size_t(n - 1)] = income.nuki[size_t(n - 1)] = w;
                bank.komi[size_t(n - 1)] = income.komi[size_t(n - 1)] = w + yen(n);
                payable.nuki[size_t(n - 1)] = salary.nuki[size_t(n - 1)] = u;
                payable.komi[size_t(n - 1)] = salary.komi[size_t(n - 1)] = u + yen(2 * n);
            }
            f.past << bank << payable << income << salary;
        }
    // Budgets of the salaries and travel costs elsewhere, with manual results.
    for (int m = 1; m <= 16; ++m) {
        f.budgets.append({QStringLiteral("02"), QStringLiteral("00"), QStringLiteral("6110"), QStringLiteral(" "), m,
                          yen(20000 + m), yen(21000), yen(19000), m == 5 ? yen(1234) : Currency(), m == 5 ? 1 : 0});
        f.budgets.append({QStringLiteral("01"), QStringLiteral("20"), QStringLiteral("6120"), QStringLiteral(" "), m,
                          yen(3000), yen(3300 + m), yen(2700), m == 9 ? yen(55) : Currency(), m == 9 ? 1 : 0});
    }
    return f;
}

BalanceFixture BalanceFixture::medical()
{
    BalanceFixture f = standard();
    f.dataType = 3;
    f.codeType = 1;
    f.facilities[0].name = QStringLiteral("本院");
    f.facilities[1].name = QStringLiteral("介護施設");
    f.facilities[2].name = QStringLiteral("訪問看護");
    // The medical layout groups by GROUPM1, categories 2 and 4 by GROUPR1.
    for (FxAccount &a : f.accounts) {
        a.groupr1 = a.groupm1 == QLatin1String("9900") ? a.groupm1 : QString(a.groupm1).replace(0, 1, u'R');
        a.groupr2 = QString(a.groupm2).replace(0, 1, u'R');
        a.groupm3 = a.groupm1;
    }
    f.totalNames.append({QStringLiteral("4100"), QStringLiteral("医業収益計"), 1});
    f.totalNames.append({QStringLiteral("R100"), QStringLiteral("介護事業収益計"), 2});
    return f;
}

} // namespace tvtest
