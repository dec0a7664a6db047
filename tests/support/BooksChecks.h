#pragma once
// The company in a data set's books and whether the database is whole, as the
// crash and two-program tests of the roads that replace a data set check them.
#include "FbRows.h"
#include "database/BackupEngine.h"

#include <QFileInfo>
#include <QString>

namespace tvtest {

// The company the books ADb name (their own record).
inline QString CompanyOf(const QString &ADb)
{
    fb::Database db;
    db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    return selectRows(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")).value(0);
}

inline void SetCompany(const QString &ADb, const QString &AName)
{
    fb::Database db;
    db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    execSql(db, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:SHOUGOU WHERE REC=1"),
            [&](fb::Query &q) { q.paramByName(QStringLiteral("SHOUGOU")).setString(AName); });
}

// Whether ADb is a whole database: it opens and the full validation finds nothing.
inline bool WholeDatabase(const QString &ADb)
{
    return QFileInfo(ADb).isFile()
           && EngineValidate(TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}, ADb)
                  == TValidateVerdict::Sound;
}

} // namespace tvtest
