#pragma once
// Common set-up of the data-set list tests: the system database in X:\DATA
// (the stand-alone data folders "%.4d" live beside it), a shared-server drive
// S: with the share folder S:\zovizavidiv2, the data module connected to the
// system database, and two operator groups: the own group 1 (operator 12,
// combined code 10012) and group 2. Rows are added by each test.
#include "database/DataModuleFixture.h"

#include "datasets/DataSentakuListCtl.h"
#include "../support/QtPrinters.h"

#include <QVariant>

#include <initializer_list>
#include <ostream>
#include <utility>

class DataListTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA")));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("server/zovizavidiv2")));
        PathMap::setMapping(QStringLiteral("S:"), local("server"));
        copyDb("tvaccdef2", "DATA");
        m_def = local("DATA/tvaccdef2.fdb");
        SystemDef.IBPATHDEF = QStringLiteral("X:\\DATA");
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10012;
        SystemDef.OPNAME = QStringLiteral("担当者一");
        setSystemDbVersion(17, 0, 0);
        exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (1, 12, '担当者一')"));
        exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (2, 12, '別グループ担当')"));
        ASSERT_TRUE(DM->fnAccDefConnected());
    }

    static void setSystemDbVersion(int major, int minor, int rev)
    {
        SystemDef.SystemDBVerMajor = major;
        SystemDef.SystemDBVerMinor = minor;
        SystemDef.SystemDBVerRev = rev;
    }

    using Values = std::initializer_list<std::pair<const char *, QVariant>>;

    // Inserts one row with bound values (a QDate binds a date, an int an integer).
    void insert(const char *table, Values values) { insertList(m_def, table, QList<std::pair<const char *, QVariant>>(values)); }

    // A named DATALIST row of a group.
    void listRow(int group, int rec, const QString &path, const QString &name, Values more = {})
    {
        QList<std::pair<const char *, QVariant>> all{{"GROUPID", group}, {"REC", rec}, {"PASNAME", path},
                                                    {"ENTTEXT", name}, {"SHOUGOU", name}};
        for (const auto &v : more)
            all.append(v);
        insertList(m_def, "DATALIST", all);
    }
    static void insertList(const QString &file, const char *table, const QList<std::pair<const char *, QVariant>> &values)
    {
        QStringList cols;
        QStringList params;
        for (const auto &v : values) {
            cols << QString::fromLatin1(v.first);
            params << QLatin1Char(':') + QString::fromLatin1(v.first);
        }
        fb::Database db;
        db.connect({file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QString::fromLatin1(table), cols.join(QLatin1Char(',')), params.join(QLatin1Char(',')));
        tvtest::execSql(db, sql, [&values](fb::Query &q) {
            for (const auto &v : values) {
                fb::Param p = q.paramByName(QString::fromLatin1(v.first));
                if (v.second.typeId() == QMetaType::QDate)
                    p.setDate(v.second.toDate());
                else if (v.second.typeId() == QMetaType::Int)
                    p.setInt(v.second.toInt());
                else
                    p.setString(v.second.toString());
            }
        });
    }

    QStringList def(const QString &sql) const { return rows(m_def, sql); }

    // A control for the current installation, as every user makes one.
    std::unique_ptr<TDataSentakuListCtl> control(TVqAppType type = vqatSA, int dataPlace = 0) const
    {
        auto ctl = std::make_unique<TDataSentakuListCtl>();
        ctl->setAppType(type);
        ctl->SetDataPlaceRec(dataPlace);
        return ctl;
    }

    static QList<int> recs(const TDataSentakuRecArray &items)
    {
        QList<int> out;
        for (const TDataSentakuRec &e : items)
            out << e.Data.Rec;
        return out;
    }

    QString m_def;
};
