/*
 * Builds the surroundings that an in-process program run reads: a QApplication, a temporary folder
 * tree, UTF-16 settings files and a registry store. The Installation constructor goes from the
 * application object to the folders, then the files, then the TV_ environment variables that lead
 * the code under test to them. Those variables and the global records belong to the whole process,
 * so installations must follow one another and not overlap. The text helpers write and read UTF-16
 * with a byte order mark, which lets a test edit a settings file as plain text.
 */
#pragma once
// A temporary installation of the link program for in-process runs: the
// program folder with "AppInfo.ini", the common data folder with the
// registry store and the data root, and (on request) the system database.
#include "../support/TestDatabases.h"
#include "controls/FocusStyle.h"
#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "platform/os/PathMap.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace apptest {

// Returns the application object that already exists, or creates one on the first call. It is
// never deleted here, so later tests in the same process share it.
inline QApplication *app()
{
    if (auto *a = qobject_cast<QApplication *>(QCoreApplication::instance())) return a;
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // value set from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and the argv pointers for its whole life, so they are
    // static and not locals of this call.
    static int argc = 1;
    static char name[] = "test_app";
    static char *argv[] = {name, nullptr};
    auto *a = new QApplication(argc, argv);
    InstallFocusStyle(); // as the program's start does
    return a;
}

inline void writeUtf16(const QString &APath, const QString &AText)
{
    QFile f(APath);
    f.open(QIODevice::WriteOnly);
    QString text = AText;
    // Folding to \n first keeps text that already has \r\n from ending up with \r\r\n.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    f.write("\xff\xfe", 2);
    // size() counts 16-bit units, hence twice as many bytes. The units go out in host order, which
    // matches the FF FE mark on a little-endian machine.
    f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// AExtra lands behind the [Zozivero] keys, so it needs a section header of its own unless its keys
// are meant for that section.
inline QString appInfoText(const QString &AExtra = QString())
{
    return QStringLiteral(
               "[Application]\nOEM=Demo\nSince=2024\nRegKey=\\SOFTWARE\\ZEMBRA\nDuq=ＤｕＱ\nDuqAlias=ＤｕＱ\n"
               "[Company]\nName=デモ販売元\nURL=https://example.invalid/\n"
               "[Zaimu]\nAppName=tvzaimu\nAppTitle=タヴレル財務\nAppTitle_CL=顧問先版\nRegKey=TAVRELZAIMU\n"
               "HomeDir=zembra\\zovizavidiv2\nShareDir=zovizavidiv2\nServerDir=\\zovizavidiv2\\data\n"
               "ServerTempDir=\\zovizavidiv2\\temp\nDataDefFile=tvaccdef2.fdb\nDataFile=tvacc2.fdb\n"
               "DataBackupFile=tvacc2.fbk\nDataInitFile=init_acc%d.fbk\nDataIniFile=tvacc2.ini\nDataListCnt=120\n"
               "[EChobo]\nAppTitle=電子帳簿\nDataDir=tvxview\nWriteDirFmt=tvx%.2dcd\n"
               "[Morlidex]\nAppTitle=モルリデクス\nRegKey=MORLIDEX\nHomeDir=zembra\\zovizavidiv2\n"
               "[Zozivero]\nAppTitle=タヴレル現金出納帳\nRegKey=ZOZIVERO\nDataDir=cb_data\nDataBackupFile=tvcashbook.fbk\n")
        + AExtra;
}

// One installation in a temporary folder; the environment points at it.
struct Installation {
    QTemporaryDir dir;
    QString bin, appdata, root, data, documents, runtime;

    explicit Installation(const QString &AVersion = QStringLiteral("17.0.0"), bool AAppInfo = true)
    {
        app();
        resetGlobals();
        const QString base = dir.path();
        bin = base + QStringLiteral("/bin");
        appdata = base + QStringLiteral("/appdata");
        root = appdata + QStringLiteral("/zembra/zovizavidiv2");
        data = root + QStringLiteral("/data");
        documents = base + QStringLiteral("/documents");
        runtime = base + QStringLiteral("/run");
        // mkpath also creates missing parents: making data brings appdata and root into being, and
        // the registry file below needs appdata to exist.
        for (const QString &d : {bin, data, documents, runtime}) QDir().mkpath(d);
        if (AAppInfo) writeUtf16(bin + QStringLiteral("/AppInfo.ini"), appInfoText());
        QFile reg(appdata + QStringLiteral("/registry.ini"));
        reg.open(QIODevice::WriteOnly);
        reg.write("\xef\xbb\xbf"); // the store reads UTF-8 only with its mark
        // AVersion fills only the Version value; the key name keeps its 17 whatever version is
        // passed.
        reg.write(QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17]\r\nVersion=sz:%1\r\n"
                                 "Product=sz:タヴレル財務\r\nType=sz:25版\r\n")
                      .arg(AVersion)
                      .toUtf8());
        reg.close();
        qputenv("TV_COMMON_APPDATA", QFile::encodeName(appdata));
        qputenv("TV_DOCUMENTS", QFile::encodeName(documents));
        qputenv("TV_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TV_REGISTRY", QFile::encodeName(appdata + QStringLiteral("/registry.ini")));
        qputenv("TV_PROGRAM_DIR", QFile::encodeName(bin));
        tvtest::TestDatabases::useEmbeddedEnvironment();
    }
    // This body runs before the members are destroyed, so the variables are gone before
    // QTemporaryDir removes the folder. They are unset, not put back to earlier values.
    ~Installation()
    {
        resetGlobals();
        for (const char *v : {"TV_COMMON_APPDATA", "TV_DOCUMENTS", "TV_RUNTIME_DIR", "TV_REGISTRY", "TV_PROGRAM_DIR"})
            qunsetenv(v);
    }
    QString program() const { return bin + QStringLiteral("/seisyou"); }
    QString appIni() const { return root + QStringLiteral("/tvzaimu.ini"); }
    // The system database from the template, where the defaults look for it.
    QString systemDatabase() const { return tvtest::TestDatabases::copyTo(QStringLiteral("tvaccdef2"), QDir(data)); }
};

// Reads a UTF-16LE file with BOM as text.
inline QString readUtf16(const QString &APath)
{
    QFile f(APath);
    f.open(QIODevice::ReadOnly);
    QByteArray b = f.readAll();
    // The mark is dropped only when present, and line ends stay \r\n, so callers must search with
    // \r\n.
    if (b.startsWith("\xff\xfe")) b.remove(0, 2);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
}

} // namespace apptest
