#pragma once
// Set-up of the settings-store tests: the data-module test folder with the
// system database and the company data set copied in and DM connected to
// both, plus a few helpers to look at the tables through a connection of
// their own (so a test sees only what was committed).
#include "DataModuleFixture.h"
#include "VariantAssert.h"

#include <QVariant>

class SettingsStoreTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        m_defFile = copyDb("tvaccdef2", "def");
        m_datFile = copyDb("tvacc2", "dat");
        DM->IBDatabaseDEF.connect({m_defFile, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        DM->IBDatabaseDAT.connect({m_datFile, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    }

    // The rows of a SELECT on the data set / the system database, columns
    // joined by '|', as committed.
    QStringList datRows(const QString &sql) const { return rows(m_datFile, sql); }
    QStringList defRows(const QString &sql) const { return rows(m_defFile, sql); }
    void datExec(const QString &sql) const { exec(m_datFile, sql); }
    void defExec(const QString &sql) const { exec(m_defFile, sql); }

    // The messages shown so far, joined.
    QString shownTexts() const
    {
        QStringList texts;
        for (const auto &e : m_sink.entries())
            texts << e.text;
        return texts.join(QLatin1Char('\n'));
    }

    QString m_defFile;
    QString m_datFile;
};
