/*
 * Checks how CheckDataHason reports a sound and a damaged data set, and where it records the
 * damage. An injected validator decides by path alone, so no real data set file is needed. The
 * results are then read back from three places: the global flag, the DATALIST table of the system
 * database and the data set's own information file.
 */
#include "AppTestSupport.h"
#include "app/DataHason.h"
#include "database/DataModule.h"
#include "platform/os/IniFile.h"

#include <gtest/gtest.h>

namespace {

using tvtest::TestDatabases;

// The globals must name the files, the data root and the group before CreateDataModule, and the
// data module must be connected before the first check. The sound case runs first because the
// damaged one raises DataHasonFlg.
TEST(DataHason, DamagedDataSetIsMarkedInItsOwnGroupOnly)
{
    apptest::Installation inst;
    RecordingMessageSink sink;
    IMessageSink *old = setMessageSink(&sink);
    const QString db = inst.systemDatabase();
    // Record 1 then exists in group 20000 too, and the update sets the status of every REC=1 row
    // to 0. A 1 found at the end therefore comes from the check.
    ASSERT_TRUE(TestDatabases::runIsql(db, QStringLiteral(
        "INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT) VALUES (1, 20000, '', 'other group');\n"
        "UPDATE DATALIST SET DATA_STATUS = 0 WHERE REC = 1;\nCOMMIT;\n")).ok);
    const QString folder = inst.data + QStringLiteral("/0001");
    QDir().mkpath(folder);
    apptest::writeUtf16(folder + QStringLiteral("/tvacc2.ini"), QStringLiteral("[DATASTS]\nSTATUS=1\n"));
    ProductConst.DataDefFile = QStringLiteral("tvaccdef2.fdb");
    ProductConst.DataFile = QStringLiteral("tvacc2.fdb");
    ProductConst.DataIniFile = QStringLiteral("tvacc2.ini");
    SystemDef.IBPATHDEF = PathMap::fromLocal(inst.data);
    SystemDef.GROUPID = 10000;
    CreateDataModule();
    ASSERT_TRUE(DM->fnAccDefConnected());

    QStringList asked;
    // Each call is logged as "host|path". A path containing 0001 yields 0 for damaged, and any
    // other yields 1, so folder 0002 need not exist.
    DataHason::SetValidator([&](const QString &AHost, const QString &APath) {
        asked << AHost + QLatin1Char('|') + APath;
        return APath.contains(QStringLiteral("0001")) ? 0 : 1;
    });
    const QString winFolder = PathMap::fromLocal(folder);
    // A sound data set: its result, nothing marked.
    EXPECT_EQ(CheckDataHason(QStringLiteral("127.0.0.1"), PathMap::fromLocal(inst.data + QStringLiteral("/0002")), 0).toInt(), 1);
    EXPECT_EQ(SystemDef.DataHasonFlg, 0);
    EXPECT_EQ(asked.last().section(QLatin1Char('|'), 0, 0), QString()); // 127.0.0.1 validates locally
    // Damaged, silent: marked without a box.
    EXPECT_EQ(CheckDataHason(QString(), winFolder, 1).toInt(), 0);
    EXPECT_EQ(SystemDef.DataHasonFlg, 1);
    EXPECT_EQ(sink.count(), 0);
    // An empty host leaves nothing before the bar, and the path is the Windows-style folder joined
    // to ProductConst.DataFile.
    EXPECT_EQ(asked.last(), QStringLiteral("|") + winFolder + QStringLiteral("\\tvacc2.fdb"));
    // Not silent: the box.
    EXPECT_EQ(CheckDataHason(QString(), winFolder, 0).toInt(), 0);
    EXPECT_EQ(sink.last().text, DataHason::DamagedText);
    // The validator captures the local list by reference, so it is removed before that list goes
    // out of scope.
    DataHason::SetValidator({});
    DestroyDataModule();
    setMessageSink(old);

    EXPECT_EQ(TestDatabases::queryRows(db, QStringLiteral("SELECT GROUPID, DATA_STATUS FROM DATALIST WHERE REC=1 ORDER BY GROUPID")),
              (QStringList{QStringLiteral("10000|1"), QStringLiteral("20000|0")}));
    // STATUS started as 1 and must now read 10, so the damage is also noted in the data set's own
    // file.
    TIniFile ini(folder + QStringLiteral("/tvacc2.ini"), IniEncoding::Utf16LE);
    EXPECT_EQ(ini.readString(QStringLiteral("DATASTS"), QStringLiteral("STATUS")), QStringLiteral("10"));
}

} // namespace
