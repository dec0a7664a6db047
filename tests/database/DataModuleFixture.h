#pragma once
// Common set-up of the data-module tests: a private folder mapped to the
// drive "X:" with copies of the test databases, the process-wide records back
// at their start-up values, a recording message sink, and a fresh DM.
//
//   X:\def\tvaccdef2.fdb, X:\def\tvfileman.fdb   system and file-manager databases
//   X:\dat\tvacc2.fdb                            the company data set
//   X:\zen\tvacc2.fdb                            the previous year's data set
#include "FbRows.h"
#include "TestDatabases.h"
#include "database/DataModule.h"
#include "database/DataSetStatus.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "foundation/ShellHooks.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/PathMap.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

// One console application for the sockets of the reachability test.
inline void ensureCoreApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_database";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

class DataModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvtest::TestDatabases::useEmbeddedEnvironment(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_root = QFileInfo(m_tmp.path()).canonicalFilePath();
        resetGlobals();
        ClearShellHooks();
        PathMap::clear();
        PathMap::setMapping(QStringLiteral("X:"), m_root);
        qputenv("TV_REGISTRY", QDir(m_root).filePath(QStringLiteral("registry.ini")).toLocal8Bit());
        for (const char *sub : {"def", "dat", "zen"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(sub)));

        AppType = vqatSA;
        // The program may delete data folders inside the private folder; the
        // data root itself stays unset, as the tests' displayed paths expect.
        SetDeletableRoots({QStringLiteral("X:\\")});
        SystemDef.IBPATHDEF = QStringLiteral("X:\\def");
        SystemDef.IBPATHDAT = QStringLiteral("X:\\dat");
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("masterkey");
        SystemDef.SERVERNAME = QString();
        SystemDef.OPCODE = 10012;
        SystemDef.OPNAME = QStringLiteral("担当者一");
        SystemDef.GROUPID = 1;

        m_previousSink = setMessageSink(&m_sink);
        m_previousQuit = SetFatalErrorQuitProc([this] { ++m_quitCalls; });
        CreateDataModule();
    }

    void TearDown() override
    {
        DestroyDataModule();
        setDataSetInfoService(nullptr);
        setDataListCtlFactory({});
        setMessageSink(m_previousSink);
        SetFatalErrorQuitProc(m_previousQuit);
        ClearShellHooks();
        PathMap::clear();
        qunsetenv("TV_REGISTRY");
        resetGlobals();
    }

    // Copies a test database into a sub-folder ("def", "dat", "zen").
    QString copyDb(const char *name, const char *sub)
    {
        return tvtest::TestDatabases::copyTo(QString::fromLatin1(name), QDir(local(sub)));
    }
    void copyAll()
    {
        copyDb("tvaccdef2", "def");
        copyDb("tvfileman", "def");
        copyDb("tvacc2", "dat");
        copyDb("tvacc2", "zen");
    }

    // Local path of a sub-folder or file of the private folder.
    QString local(const QString &rel) const { return QDir(m_root).filePath(rel); }
    QString local(const char *rel) const { return local(QString::fromLatin1(rel)); }

    // Reads rows / runs a statement of fixed test text in a connection of its
    // own to a local file.
    static QStringList rows(const QString &file, const QString &sql)
    {
        fb::Database db;
        db.connect({file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        return tvtest::selectRows(db, sql);
    }
    static void exec(const QString &file, const QString &sql)
    {
        fb::Database db;
        db.connect({file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        tvtest::execSql(db, sql);
    }

    QTemporaryDir m_tmp;
    QString m_root;
    RecordingMessageSink m_sink;
    IMessageSink *m_previousSink = nullptr;
    TFatalErrorQuitProc m_previousQuit;
    int m_quitCalls = 0;
};
