#pragma once
// A data set whose journal the tests fill row by row, with codes that carry
// a quote character.
#include "DataModuleFixture.h"

#include "foundation/GlobalRecords.h"

#include <QStringList>

// One journal row; TAISHAKU 1 is the debit row of an entry.
struct TestSwk {
    int rec = 0;
    int swkrec = 0;
    int delflg = 0;
    int taishaku = 1;
    int mnum = 1;
    QString scode = QStringLiteral(" ");
    QString kcode;
    QString hcode = QStringLiteral(" ");
    QString bcode = QStringLiteral(" ");
    QString rKcode;
    QString rHcode = QStringLiteral(" ");
    int linkkub = 0;
    QString linkkey;
    QString hizuke = QStringLiteral("2024-04-01");
    bool approved = false;
};

class JournalDataTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        m_dat = local("dat/tvacc2.fdb");
    }

    void connect()
    {
        ASSERT_TRUE(DM->fnAccDefConnected());
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QString(), false));
    }

    // SQL text of fixed test values; the quote is doubled.
    static QString lit(const QString &s)
    {
        QString q = s;
        q.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + q + QLatin1Char('\'');
    }

    // Writes a row into SIWAKE (and SIWAKE2) or a past year's journal.
    void addSwk(const TestSwk &s, const char *table = "SIWAKE")
    {
        const QString t = QString::fromLatin1(table);
        const bool past = t != QLatin1String("SIWAKE");
        QString sql = QStringLiteral("INSERT INTO %1 (REC, SWKREC, DELFLG, TAISHAKU, MNUM, SCODE, KCODE, HCODE, BCODE, "
                                     "R_KCODE, R_HCODE, LINKKUB, LINKKEY, HIZUKE%2) VALUES (%3, %4, %5, %6, %7, %8, %9, ")
                          .arg(t, past ? QStringLiteral(", SHONIN_HIZUKE") : QString())
                          .arg(s.rec)
                          .arg(s.swkrec)
                          .arg(s.delflg)
                          .arg(s.taishaku)
                          .arg(s.mnum)
                          .arg(lit(s.scode), lit(s.kcode));
        sql += QStringLiteral("%1, %2, %3, %4, %5, %6, %7")
                   .arg(lit(s.hcode), lit(s.bcode), lit(s.rKcode), lit(s.rHcode))
                   .arg(s.linkkub)
                   .arg(lit(s.linkkey), lit(s.hizuke));
        if (past)
            sql += s.approved ? QStringLiteral(", '2024-05-01 10:00:00'") : QStringLiteral(", NULL");
        sql += QStringLiteral(")");
        exec(m_dat, sql);
        if (!past)
            exec(m_dat, QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC, LINKKUB, LINKKEY, SHONIN_HIZUKE) "
                                       "VALUES (%1, %2, %3, %4, %5)")
                            .arg(s.rec)
                            .arg(s.swkrec)
                            .arg(s.linkkub)
                            .arg(lit(s.linkkey), s.approved ? QStringLiteral("'2024-05-01 10:00:00'")
                                                            : QStringLiteral("NULL")));
    }

    // Both rows of an entry: debit (rec) and credit (rec + 1).
    void addEntry(TestSwk s)
    {
        s.taishaku = 1;
        addSwk(s);
        TestSwk credit = s;
        credit.rec = s.rec + 1;
        credit.taishaku = 2;
        std::swap(credit.kcode, credit.rKcode);
        std::swap(credit.hcode, credit.rHcode);
        addSwk(credit);
    }

    QStringList datRows(const QString &sql) { return rows(m_dat, sql); }

    // Runs a statement of fixed text through the data module's connection.
    void execDM(const QString &sql)
    {
        fb::Query q(DM->IBDatabaseDAT, DM->IBTransactionDAT);
        DM->IBTransactionDAT.start();
        q.setSql(sql);
        q.execute();
        DM->IBTransactionDAT.commit();
    }

    QString m_dat;
};
