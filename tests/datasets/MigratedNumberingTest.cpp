// A migrated data set continues every numbering of its journal: the first
// entries written after the migration, by the journal-entry writer and by
// another client of SP_SIWAKE_INS, get numbers no migrated row holds.
#include "database/DataModuleFixture.h"

#include "ConvertStandIn.h"
#include "database/DataConvertFb30.h"
#include "datasets/SiwakeWrite.h"
#include "foundation/GlobalRecords.h"

#include <gtest/gtest.h>

namespace {

using tvtest::ConvertStandIn;

class MigratedNumberingTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        ensureCoreApp();
        SystemDef.ROOT = QStringLiteral("X:");
        m_savedAccInf = AccInf;
    }
    void TearDown() override
    {
        AccInf = m_savedAccInf;
        DataModuleTest::TearDown();
    }
    // Migrates a generated source (journal over the facilities " ", "00"
    // and "01") into X:\new; answers the migrated database file.
    QString migrate()
    {
        const QString source = ConvertStandIn::createSourceDataSet(QDir(local("src")), 240);
        ConvertStandIn::installTemplates(m_root);
        tvtest::ConvertInfoFile info;
        info.sqlcount = ConvertStandIn::exportDataSet(source, QDir(local("cv")));
        ConvertStandIn::writeInfo(QDir(local("cv")), info);
        QDir(m_root).mkpath(QStringLiteral("new"));
        TConvertFb30Rec r;
        r.SelDataNo = 3;
        r.SelDataPath = QStringLiteral("X:\\new");
        r.AppType = AppType;
        r.Fb15Folder = QStringLiteral("X:\\cv");
        r.Fb15InfoFile = QStringLiteral("X:\\cv\\convert_info.txt");
        EXPECT_TRUE(DataConvertFb30(*DM, r, nullptr));
        return local("new/tvacc2.fdb");
    }
    static TSWKREC entry(const QString &scode, int day)
    {
        TSWKREC s;
        TSiwakeWrite::InitSiwakeRec(s, 0, TDateTime::encode(2024, 6, day));
        s.MNUM = 3;
        s.SCODE = scode;
        s.LK.KCODE = QStringLiteral("1110");
        s.LK.KNAME = QStringLiteral("現金");
        s.LK.HCODE = QStringLiteral(" ");
        s.LK.BCODE = QStringLiteral(" ");
        s.LK.TAXCODE = 910;
        s.RK.KCODE = QStringLiteral("4110");
        s.RK.KNAME = QStringLiteral("売上高");
        s.RK.HCODE = QStringLiteral(" ");
        s.RK.BCODE = QStringLiteral(" ");
        s.RK.TAXCODE = 910;
        s.LK.NUK = s.RK.NUK = s.KINGAKU = Currency::fromUnits(5000);
        s.TEKTEXT = QStringLiteral("移行後の仕訳");
        return s;
    }
    TACCINF m_savedAccInf;
};

TEST_F(MigratedNumberingTest, EveryWriterContinuesEveryNumbering)
{
    const QString db = migrate();
    ASSERT_FALSE(HasFatalFailure());

    fb::Database conn;
    conn.connect(fb::ConnectParams(db, QStringLiteral("SYSDBA"), QString()));
    const auto one = [&](const QString &sql) { return tvtest::selectRows(conn, sql).value(0); };

    // Each generator stands at the highest number its rows use; the blank
    // facility numbers with the generator of "00".
    ASSERT_EQ(one(QStringLiteral("SELECT COUNT(DISTINCT TRIM(SCODE)) FROM SIWAKE")), QStringLiteral("3"));
    const QString recTop = one(QStringLiteral("SELECT MAX(REC) FROM SIWAKE"));
    const QString top00 = one(QStringLiteral("SELECT MAX(SITREC) FROM SIWAKE WHERE TRIM(SCODE) IN ('', '00')"));
    const QString top01 = one(QStringLiteral("SELECT MAX(SITREC) FROM SIWAKE WHERE SCODE = '01'"));
    EXPECT_NE(top00, QStringLiteral("0"));
    EXPECT_EQ(one(QStringLiteral("SELECT GEN_ID(SIWAKE_REC_GEN, 0) || '|' || GEN_ID(SIWAKE00_GEN, 0) || '|' || "
                                 "GEN_ID(SIWAKE01_GEN, 0) || '|' || GEN_ID(SIWAKE02_GEN, 0) FROM RDB$DATABASE")),
              recTop + u'|' + top00 + u'|' + top01 + QStringLiteral("|0"));

    AccInf.DataVerMajor = 17;
    AccInf.DataVerMinor = 0;
    AccInf.DataVerRev = 0;
    fb::Transaction tr(conn);
    TSiwakeWrite writer;
    writer.SetIBTransaction(&tr);
    struct Written {
        QString scode;
        int rec = 0;
        int sitrec = 0;
    };
    QList<Written> written;
    int day = 1;
    for (const QString &scode : {QStringLiteral(" "), QStringLiteral("00"), QStringLiteral("01")}) {
        SCOPED_TRACE(scode.toStdString());
        // The program's writer.
        TSWKREC s = entry(scode, day++);
        writer.TransStart = true;
        ASSERT_NO_THROW(writer.PutSiwake(s));
        written.append({scode, s.REC, s.SITREC});
        // Another client calling the procedure itself, values bound.
        tr.start();
        fb::Query q(tr);
        q.setSql(TSiwakeWrite::PutSiwakeSql(true));
        TSiwakeWrite::BindPutSiwakeParams(q, entry(scode, day++));
        ASSERT_NO_THROW(q.open());
        written.append({scode, q.fieldByName(QStringLiteral("NEWREC")).asInt(),
                        q.fieldByName(QStringLiteral("NEWSITREC")).asInt()});
        q.close();
        tr.commit();
    }
    writer.SetIBTransaction(nullptr);

    // Every number is new: above what the migrated rows use, and each line
    // number held by its own entry only within the facilities of its generator.
    for (const Written &w : written) {
        SCOPED_TRACE((w.scode + QStringLiteral(" rec %1 line %2").arg(w.rec).arg(w.sitrec)).toStdString());
        EXPECT_GT(w.rec, recTop.toInt());
        EXPECT_GT(w.sitrec, (w.scode == QLatin1String("01") ? top01 : top00).toInt());
        const QString group = w.scode == QLatin1String("01") ? QStringLiteral("('01')") : QStringLiteral("('', '00')");
        EXPECT_EQ(one(QStringLiteral("SELECT COUNT(DISTINCT SWKREC) FROM SIWAKE WHERE TRIM(SCODE) IN %1 AND SITREC = %2")
                          .arg(group)
                          .arg(w.sitrec)),
                  QStringLiteral("1"));
        EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM SIWAKE2 WHERE REC = %1").arg(w.rec)), QStringLiteral("1"));
    }
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TEKTEXT = '移行後の仕訳'")), QStringLiteral("12"));
    conn.disconnect();
}

} // namespace
