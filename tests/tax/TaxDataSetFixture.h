#pragma once
// Common set-up of the tax tests that read a company data set: a private
// copy of the test data set (a corporation, fiscal year 2024-04-01 to
// 2025-03-31, the full tax master), DM connected to it, the company
// information of the run, the tax master and rate lists loaded, the standard
// account-group layout, and a recording message sink. Helpers book journal
// lines and worksheet rows with bound values.
#include "FbRows.h"
#include "TestDatabases.h"
#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "support/QtPrinters.h"
#include "support/TaxTestValues.h"
#include "tax/TaxKbn.h"
#include "tax/TaxMstReader.h"
#include "tax/TaxRunContext.h"
#include "tax/ZeiRitu.h"
#include "trialbalance/KGroupCodeTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <ostream>

inline TDateTime ymd(int y, int m, int d)
{
    return TDateTime::encode(y, m, d);
}

// The company of the seed data set, as the company-information reader fills it.
inline TACCINF SeedCompany()
{
    TACCINF a;
    a.DATATYPE = 1;
    a.CODETYPE = 1;
    a.KISHU = ymd(2024, 4, 1);
    a.KIMATU = ymd(2025, 3, 31);
    a.KAISI = ymd(2024, 4, 1);
    a.SIME = 99;
    a.TAXKANNI = 0;
    a.TAXJIGYOU = 2;
    a.KARIHARAIZ = QStringLiteral("1390");
    a.KARIUKEZ = QStringLiteral("2190");
    a.SHOUGOU = QStringLiteral("株式会社デモ商事");
    a.SKANA = QStringLiteral("ﾃﾞﾓｼｮｳｼﾞ");
    a.ADD1 = QStringLiteral("東京都千代田区千代田１－１");
    a.ADD2 = QStringLiteral("デモビル３階");
    a.TEL = QStringLiteral("03-0000-0000");
    a.DataVerMajor = 17;
    a.DataVerMinor = 0;
    a.DataVerRev = 0;
    return a;
}

// One journal line to book; the defaults are a taxable sale at 10 %.
struct JournalLine {
    int rec = 0;          // 0: the next free number
    TDateTime hizuke = ymd(2024, 5, 10);
    int taishaku = 2;
    QString kcode = QStringLiteral("4110");
    int taxcode = 110;
    int taxdc = 3;
    Currency nuk = yen(1000);
    Currency zei = yen(100);
    Currency rit = yen(10);
    int oldrate = 0;
    int autcalcu = 1;
    int delflg = 0;
    QString scode = QStringLiteral("");
    QString rkcode = QStringLiteral("1110");
    int linkkub = 0;
    bool withSiwake2 = true;
};

class TaxDataSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvtest::TestDatabases::useEmbeddedEnvironment(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        resetGlobals();
        m_previousSink = setMessageSink(&m_sink);
        m_previousQuit = SetFatalErrorQuitProc([this] { ++m_quitCalls; });
        m_file = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(m_tmp.path()));
        connectTo(m_file);
        acc = SeedCompany();
        AccInf = acc;
        SetKGroupCodeTable(false);
        ZeiRituList.clear();
        InitZeiRituList(acc);
        TaxKbnList.clear();
        SetTaxKbnListLoader([](TTaxKbnList &list) { return fnGetTaxMst(*DM, list); });
    }

    void TearDown() override
    {
        SetTaxKbnListLoader({});
        TaxKbnList.clear();
        ZeiRituList.clear();
        DestroyDataModule();
        setMessageSink(m_previousSink);
        SetFatalErrorQuitProc(m_previousQuit);
        SetKGroupCodeTable(false);
        resetGlobals();
    }

    // (Re)creates DM connected to a data-set file.
    void connectTo(const QString &file)
    {
        CreateDataModule();
        DM->IBDatabaseDAT.connect({file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    }

    // Runs a statement with bound values in a transaction of its own on DM's
    // connection and commits it.
    template <typename Bind>
    void exec(const QString &sql, Bind bind)
    {
        tvtest::execSql(DM->IBDatabaseDAT, sql, bind);
    }
    void exec(const QString &sql)
    {
        tvtest::execSql(DM->IBDatabaseDAT, sql);
    }

    // Every row of a SELECT, columns joined by '|', values trimmed.
    QStringList rows(const QString &sql)
    {
        return tvtest::selectRows(DM->IBDatabaseDAT, sql);
    }
    QString value(const QString &sql)
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QString() : r.first().section(QLatin1Char('|'), 0, 0);
    }

    void book(const JournalLine &line)
    {
        const int rec = line.rec != 0 ? line.rec : ++m_nextRec;
        exec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU, HIZUKE, SCODE, KCODE, TAXCODE, "
                            "TAXDC, NUK, ZEI, RIT, AUTCALCU, OLDRATE, R_KCODE) VALUES (:REC, :REC, :DELFLG, "
                            ":TAISHAKU, :HIZUKE, :SCODE, :KCODE, :TAXCODE, :TAXDC, :NUK, :ZEI, :RIT, :AUTCALCU, "
                            ":OLDRATE, :R_KCODE)"),
             [&](fb::Query &q) {
                 q.paramByName(QStringLiteral("REC")).setInt(rec);
                 q.paramByName(QStringLiteral("DELFLG")).setInt(line.delflg);
                 q.paramByName(QStringLiteral("TAISHAKU")).setInt(line.taishaku);
                 q.paramByName(QStringLiteral("HIZUKE")).setDate(line.hizuke.toDate());
                 q.paramByName(QStringLiteral("SCODE")).setString(line.scode);
                 q.paramByName(QStringLiteral("KCODE")).setString(line.kcode);
                 q.paramByName(QStringLiteral("TAXCODE")).setInt(line.taxcode);
                 q.paramByName(QStringLiteral("TAXDC")).setInt(line.taxdc);
                 q.paramByName(QStringLiteral("NUK")).setCurrency(line.nuk);
                 q.paramByName(QStringLiteral("ZEI")).setCurrency(line.zei);
                 q.paramByName(QStringLiteral("RIT")).setCurrency(line.rit);
                 q.paramByName(QStringLiteral("AUTCALCU")).setInt(line.autcalcu);
                 q.paramByName(QStringLiteral("OLDRATE")).setInt(line.oldrate);
                 q.paramByName(QStringLiteral("R_KCODE")).setString(line.rkcode);
             });
        if (line.withSiwake2)
            exec(QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC, LINKKUB) VALUES (:REC, :REC, :LINKKUB)"),
                 [&](fb::Query &q) {
                     q.paramByName(QStringLiteral("REC")).setInt(rec);
                     q.paramByName(QStringLiteral("LINKKUB")).setInt(line.linkkub);
                 });
    }

    QTemporaryDir m_tmp;
    QString m_file;
    TACCINF acc;
    RecordingMessageSink m_sink;
    IMessageSink *m_previousSink = nullptr;
    TFatalErrorQuitProc m_previousQuit;
    int m_quitCalls = 0;
    int m_nextRec = 1000;
};
