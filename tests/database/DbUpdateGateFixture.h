#pragma once
// What the tests of the data-version gate share: a data module over copies of
// the system database and a data set, the work folder "X:\tmp", a text row in
// each database ("元の値") that update steps change, and runs of the gate.
#include "DataModuleFixture.h"

#include "database/BackupEngine.h"
#include "database/DbUpdateGate.h"
#include "foundation/FolderUtils.h"
#include "platform/os/PathMap.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

class DbUpdateGateTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataModuleTest::SetUp();
        if (ownInstallation()) {
            ASSERT_NO_FATAL_FAILURE(prepareInstallation(m_root));
        }
        SystemDef.APPTEMP = QStringLiteral("X:\\tmp");
        SystemDef.TEMP = QStringLiteral("X:\\tmp");
    }
    // False in a program that works on another one's installation.
    virtual bool ownInstallation() const { return true; }
    // The databases of an installation in ARoot (local): "def", "dat" and
    // the work folder "tmp".
    void prepareInstallation(const QString &ARoot)
    {
        const QDir root(ARoot);
        for (const char *sub : {"def", "dat", "tmp"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(sub)));
        tvtest::TestDatabases::copyTo(QStringLiteral("tvaccdef2"), QDir(root.filePath(QStringLiteral("def"))));
        tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(root.filePath(QStringLiteral("dat"))));
        exec(root.filePath(QStringLiteral("dat/tvacc2.fdb")),
             QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '元の値')"));
        exec(root.filePath(QStringLiteral("def/tvaccdef2.fdb")),
             QStringLiteral("INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (0, 't', '文字', '元の値')"));
    }
    // The database of a type (0 system, 1 data set) as SystemDef names it, local.
    static QString dbFile(int AType)
    {
        return PathMap::toLocal(AType == 0 ? winpath::Combine(SystemDef.IBPATHDEF, ProductConst.DataDefFile)
                                           : winpath::Combine(SystemDef.IBPATHDAT, ProductConst.DataFile));
    }
    // What is left in a folder (local).
    static QStringList left(const QString &AFolder)
    {
        return QDir(AFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QStringList workLeft() const { return left(PathMap::toLocal(SystemDef.APPTEMP)); }
    QStringList accreg() { return QStringList{textOf(1)}; }
    // The text row of the database of a type.
    static QString textOf(int AType)
    {
        return rows(dbFile(AType), AType == 0 ? QStringLiteral("SELECT STEXT FROM SYSREG WHERE SCODE = 't'")
                                              : QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = 't'"))
            .value(0);
    }
    // The version rows of the database of a type, "17.0.1", in order.
    static QStringList versions(int AType)
    {
        QStringList v = rows(dbFile(AType), QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM %1")
                                                .arg(AType == 0 ? QStringLiteral("VERSION") : QStringLiteral("ACCVERSION")));
        std::sort(v.begin(), v.end());
        return v;
    }
    static bool whole(int AType)
    {
        return QFileInfo::exists(dbFile(AType))
               && EngineValidate(TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")},
                                 dbFile(AType))
                      == TValidateVerdict::Sound;
    }
    static int runGate(TDbUpdateGate &g)
    {
        QEventLoop loop;
        int modal = -1;
        QObject::connect(&g, &TDbUpdateGate::finished, &loop, [&](int r) {
            modal = r;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        g.Run();
        if (g.Running())
            loop.exec();
        return modal;
    }
    // Two steps to 17.0.1 and 17.0.2; the second answers ASecond, or throws
    // StepThrows when ASecond is negative.
    TArrayDbUpdateListRec steps(int ASecond, int *ACalls)
    {
        TArrayDbUpdateListRec list;
        list << TDbUpdateListRec{17, 0, 1, [ACalls] { ++*ACalls; return 1; }, 1, QStringLiteral("一"), QStringLiteral("詳細一")}
             << TDbUpdateListRec{17, 0, 2,
                                 [ACalls, ASecond] {
                                     ++*ACalls;
                                     if (ASecond < 0)
                                         throw std::runtime_error(StepThrows.toStdString());
                                     return ASecond;
                                 },
                                 0, QStringLiteral("二"), QStringLiteral("詳細二")};
        return list;
    }
    static inline const QString StepThrows = QStringLiteral("手順の途中で例外");
    // A statement of an update step on the database of a type, as a step
    // runs it: a data set's through the data module (connected to the copy
    // being updated; without a connection on the data set SystemDef names),
    // the system database's on its file.
    static void stepSql(int AType, const QString &ASql)
    {
        if (AType == 1 && DM->IBDatabaseDAT.isConnected())
            tvtest::execSql(DM->IBDatabaseDAT, ASql);
        else
            exec(dbFile(AType), ASql);
    }
    // Two steps that change the database of a type: each adds its number to
    // the text row and its version row; the second runs AMid between the two
    // and fails when AMid answers false. m_stepDataBase: the data set the
    // data module had connected in each step.
    TArrayDbUpdateListRec changingSteps(int AType, std::function<bool()> AMid = {})
    {
        const auto step = [this, AType, AMid](int ANumber) {
            return [this, AType, AMid, ANumber] {
                if (AType == 1)
                    m_stepDataBase << DM->IBDatabaseDAT.name();
                stepSql(AType, AType == 0 ? QStringLiteral("UPDATE SYSREG SET STEXT = STEXT || '%1' WHERE SCODE = 't'").arg(ANumber)
                                          : QStringLiteral("UPDATE ACCREG SET ATEXT = ATEXT || '%1' WHERE AGROUP = 't'").arg(ANumber));
                if (ANumber == 2 && AMid && !AMid())
                    return 0;
                stepSql(AType, AType == 0 ? QStringLiteral("INSERT INTO VERSION (MAJOR, MINOR1, MINOR2) VALUES (17, 0, %1)").arg(ANumber)
                                          : QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (%1, 17, 0, %2)")
                                                .arg(ANumber + 10)
                                                .arg(ANumber));
                return 1;
            };
        };
        TArrayDbUpdateListRec list;
        list << TDbUpdateListRec{17, 0, 1, step(1), 1, QStringLiteral("一")}
             << TDbUpdateListRec{17, 0, 2, step(2), 1, QStringLiteral("二")};
        return list;
    }
    // A gate over the real safety copy with changingSteps for the type.
    void setChangingSteps(TDbUpdateGate &AGate, int AType, std::function<bool()> AMid = {})
    {
        if (AType == 0)
            AGate.SetUpdateLists(changingSteps(0, std::move(AMid)), {});
        else
            AGate.SetUpdateLists({}, changingSteps(1, std::move(AMid)));
    }

    QStringList m_stepDataBase;
};
