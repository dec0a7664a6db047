#pragma once
// A demo installation made by scripts/demo-install (the script scripts/run
// uses) in a temporary folder, with the environment of an in-process run
// pointed at it: common data, Documents, program folder (its "AppInfo.ini"),
// the registry store inside the common data folder and a runtime folder.
#include "../support/TestDatabases.h"
#include "foundation/GlobalRecords.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace apptest {

struct DemoInstall {
    QTemporaryDir dir;
    QString folder, bin, appdata, data, dataSet, documents, runtime;
    QString log;
    bool ok = false;

    explicit DemoInstall(int ALines = 400)
    {
        folder = dir.path() + QStringLiteral("/demo");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TV_DEMO_LINES"), QString::number(ALines));
        // Databases made once per build tree are copied, not made again.
        if (!env.contains(QStringLiteral("TV_DEMO_CACHE")))
            env.insert(QStringLiteral("TV_DEMO_CACHE"), QStringLiteral(TV_DEMO_CACHE_DIR));
        // The script's own engine locks live inside the installation.
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        env.remove(QStringLiteral("FIREBIRD_TMP"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(TV_REPO_DIR "/scripts/demo-install"), folder});
        p.waitForFinished(600000); // a cold cache on a busy machine
        log = QString::fromUtf8(p.readAll());
        ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        bin = folder + QStringLiteral("/bin");
        appdata = folder + QStringLiteral("/appdata");
        data = appdata + QStringLiteral("/zembra/zovizavidiv2/data");
        dataSet = data + QStringLiteral("/0001");
        documents = folder + QStringLiteral("/documents");
        runtime = dir.path() + QStringLiteral("/run");
        QDir().mkpath(runtime);
        resetGlobals();
        qputenv("TV_COMMON_APPDATA", QFile::encodeName(appdata));
        qputenv("TV_DOCUMENTS", QFile::encodeName(documents));
        qputenv("TV_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TV_REGISTRY", QFile::encodeName(appdata + QStringLiteral("/registry.ini")));
        qputenv("TV_PROGRAM_DIR", QFile::encodeName(bin));
        tvtest::TestDatabases::useEmbeddedEnvironment();
    }
    ~DemoInstall()
    {
        resetGlobals();
        for (const char *v : {"TV_COMMON_APPDATA", "TV_DOCUMENTS", "TV_RUNTIME_DIR", "TV_REGISTRY", "TV_PROGRAM_DIR"})
            qunsetenv(v);
    }
    QString program() const { return bin + QStringLiteral("/seisyou"); }
    QString systemDatabase() const { return data + QStringLiteral("/tvaccdef2.fdb"); }
    QString dataSetFile() const { return dataSet + QStringLiteral("/tvacc2.fdb"); }
};

} // namespace apptest
