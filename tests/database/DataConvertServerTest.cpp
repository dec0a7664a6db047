// The migration in a client/server installation against a Firebird server of
// the test's own on 127.0.0.1:3051 whose data folders are Linux "/" paths.
// The template is restored through the server with the backup tool, the data
// set is loaded, checked and dropped through the server. The server's file
// procedures act on its folders through a stand-in on this computer (the
// server runs here) that also notes what a folder removal finds.
#include "ConvertStandIn.h"
#include "DataModuleFixture.h"
#include "FbServer.h"
#include "database/DataConvertFb30.h"
#include "database/DatabaseServices.h"
#include "platform/os/Cp932.h"

#include <QCryptographicHash>
#include <QDirIterator>

namespace {

using tvtest::ConvertStandIn;

class ConvertServerTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        ensureCoreApp();
        if (GbakToolPath().isEmpty())
            GTEST_SKIP() << "the Firebird utilities (gbak) are not installed";
        // Only the server opens the system database and the new data sets.
        copyDb("tvaccdef2", "def");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("tmp")));
        const QString why = m_server.start();
        if (!why.isEmpty())
            TV_SERVER_UNAVAILABLE(why.toStdString());
        AppType = vqatCS;
        SystemDef.SERVERNAME = QStringLiteral("localhost");
        SystemDef.IBPATHDEF = local("def"); // the server's data root, "/" form
        SystemDef.PASWORD = m_server.password();
        SystemDef.TEMP = local("tmp");
        SystemDef.ROOT = QStringLiteral("X:");
        SystemDef.OPCODE2 = 100001;
        SystemDef.OPNAME = QStringLiteral("山田");
        SystemDef.PCNAME = QStringLiteral("PC01");
        DbPort = tvtest::FbServer::Port;
        m_oldProc = SetServerFileProc([this](const QString &mode, const QString &p1, const QString &p2) {
            return serverFile(mode, p1, p2);
        });
        m_procSet = true;
        Fb15OpCode = 0;
        Fb15AppType = -1;
    }
    void TearDown() override
    {
        if (m_procSet)
            SetServerFileProc(m_oldProc);
        DataModuleTest::TearDown(); // the data module goes before the server
    }

    // The server's side of FILEOPERATION and DIRECTORYTEST.
    int serverFile(const QString &mode, const QString &p1, const QString &p2)
    {
        m_calls << mode + QLatin1Char('|') + p1;
        if (mode == QLatin1String("RMDIR")) {
            if (!QFileInfo(p1).isDir())
                return 0;
            QDirIterator it(p1, {QStringLiteral("*.fdb")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                m_removedDatabases << it.next();
            return QDir(p1).removeRecursively();
        }
        return tvtest::LocalServerFileOp(mode, p1, p2);
    }

    static QString sourceDb()
    {
        static QTemporaryDir dir;
        static QString db = ConvertStandIn::createSourceDataSet(QDir(dir.path()), 200);
        return db;
    }
    int exportTo(const QString &sub = QString())
    {
        return ConvertStandIn::exportDataSet(sourceDb(), QDir(local(sub.isEmpty() ? QStringLiteral("cv")
                                                                                 : QStringLiteral("cv/") + sub)));
    }
    void prepareRun(const tvtest::ConvertInfoFile &info)
    {
        ConvertStandIn::installTemplates(m_root);
        ConvertStandIn::writeInfo(QDir(local("cv")), info);
        ASSERT_TRUE(DM->AccMakeDirectory(newFolder(), AppType)); // the caller makes the new folder
    }
    QString newFolder() const { return local("def/0003"); }
    TConvertFb30Rec rec() const
    {
        TConvertFb30Rec r;
        r.SelDataNo = 3;
        r.SelDataPath = newFolder();
        r.AppType = AppType;
        r.Fb15Folder = QStringLiteral("X:\\cv");
        r.Fb15InfoFile = QStringLiteral("X:\\cv\\convert_info.txt");
        return r;
    }
    QMap<QString, QByteArray> converterFiles() const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(local("cv"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName() == ConvertLogFileName)
                continue;
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            out.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
        return out;
    }
    QString log() const
    {
        QFile f(local("cv/convert.log"));
        return f.open(QIODevice::ReadOnly) ? cp932::decode(f.readAll()) : QString();
    }
    QStringList serverRows(const QString &folder, const QString &sql)
    {
        fb::Database db;
        db.connect({TDM::DatabaseName(true, SystemDef.SERVERNAME, folder, QStringLiteral("tvacc2.fdb")),
                    QStringLiteral("SYSDBA"), m_server.password()});
        return tvtest::selectRows(db, sql);
    }

    tvtest::FbServer m_server;
    TServerFileProc m_oldProc;
    bool m_procSet = false;
    QStringList m_calls;
    QStringList m_removedDatabases;
};

TEST_F(ConvertServerTest, MigratesIntoTheServersFolders)
{
    tvtest::ConvertInfoFile info;
    info.sqlcount = exportTo();
    info.branchData = {QStringLiteral("C:\\old\\data\\005")};
    info.branchCounts = {exportTo(QStringLiteral("005"))};
    prepareRun(info);
    const auto before = converterFiles();
    ASSERT_TRUE(DataConvertFb30(*DM, rec(), nullptr)) << log().toStdString();
    EXPECT_EQ(converterFiles(), before);

    // Built in the work folder, joined the server's way, then moved into place.
    const QString work = newFolder() + QLatin1Char('/') + ConvertWorkFolderName;
    EXPECT_TRUE(log().contains(work + QStringLiteral("/005\r\n"))) << log().toStdString();
    EXPECT_TRUE(m_calls.contains(QStringLiteral("MKDIR|") + work + QStringLiteral("/005")));
    EXPECT_TRUE(m_calls.contains(QStringLiteral("FCOPY|") + work + QStringLiteral("/tvacc2.fdb")));
    EXPECT_FALSE(QFileInfo::exists(work));
    for (const QString &folder : {newFolder(), newFolder() + QStringLiteral("/005")}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(serverRows(folder, QStringLiteral("SELECT MAJOR||'.'||MINOR1||'.'||MINOR2 FROM ACCVERSION")),
                  QStringList{QStringLiteral("17.0.0")});
        EXPECT_EQ(serverRows(folder, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")),
                  rows(sourceDb(), QStringLiteral("SELECT COUNT(*) FROM SIWAKE")));
    }
    // The data set opens through the server as a current one.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), newFolder(), false));
    EXPECT_EQ(DM->fnGetDataBaseVer(), QStringLiteral("17.0.0"));
    DM->fnAccDatDisConnected(newFolder());
}

TEST_F(ConvertServerTest, FailingRunDropsTheNewDatabase)
{
    tvtest::ConvertInfoFile info;
    info.sqlcount = exportTo();
    // Breaks a foreign key once the constraints are added again.
    QFile extra(local("cv/KAMOKU_SZ.sql"));
    ASSERT_TRUE(extra.open(QIODevice::Append));
    extra.write("INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES (' ','ZZZZ',' ',' ');\r\n");
    extra.close();
    prepareRun(info);
    const auto before = converterFiles();

    EXPECT_FALSE(DataConvertFb30(*DM, rec(), nullptr));
    const QString text = log();
    // The run reached the database on the server and failed there.
    EXPECT_TRUE(text.contains(QStringLiteral("データベースの接続成功"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("制約の有効化要求\r\n例外エラー: "))) << text.toStdString();
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    // The server dropped the database before the folders went: no removal
    // found one, and nothing is left.
    const QString work = newFolder() + QLatin1Char('/') + ConvertWorkFolderName;
    EXPECT_TRUE(m_calls.contains(QStringLiteral("RMDIR|") + work));
    EXPECT_TRUE(m_calls.contains(QStringLiteral("RMDIR|") + newFolder()));
    EXPECT_TRUE(m_removedDatabases.isEmpty()) << m_removedDatabases.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(newFolder()));
    EXPECT_EQ(converterFiles(), before);
    EXPECT_TRUE(QFileInfo::exists(local("def/tvaccdef2.fdb")));
}

} // namespace
