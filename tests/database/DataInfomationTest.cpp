/*
 * Checks the information file tvacc2.ini of a data folder: how it is read, written, locked and
 * used to mark a data set as taken from a shared server, and how the same record is filled from an
 * open database or a server's list. The tests work on a private folder that has two names: the
 * code under test gets the "X:\" form, while direct looks at files and databases use the local
 * path. The transfer tests build on the helpers of the information-file tests; the others start
 * from copied template databases that SQL changes to fit the case. The operator comes from the
 * global SystemDef, so it has to be set before a call that marks or checks anything. Messages land
 * in m_sink, and its count separates a silent refusal from a reported one.
 */
#include "DataModuleFixture.h"
#include "FbRows.h"
#include "SitenTestData.h"
#include "support/TestValues.h"

#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataIniFile.h"
#include "foundation/EasyCipher.h"
#include "foundation/FileReplace.h"
#include "platform/os/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <vector>

namespace {

// Gives the bytes of an information file as UTF-16 with the mark FF FE in front. "A\n" becomes FF
// FE 41 00 0D 00 0A 00, eight bytes. utf16() hands out the units in the machine's own byte order,
// which agrees with that mark on a little-endian machine.
QByteArray utf16File(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    // The texts in the tests use a bare \n; one that already held \r\n would come out as \r\r\n.
    const QString crlf = QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // size() counts UTF-16 units and append() wants bytes, hence the factor two. Without it the
    // second half of the text would be missing.
    bytes.append(reinterpret_cast<const char *>(crlf.utf16()), crlf.size() * 2);
    return bytes;
}

using tvtest::writeFile;

// A file that is missing or cannot be opened gives the same empty array as an empty file, so a
// test that compares two results needs at least one of them known to hold something.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// ------------------------------------------------------------------------
// The data folder's information file (stand-alone) and the share states.

class DataInfomationIniTest : public DataModuleTest {
protected:
    // Operator 10012 is "this operator" in the tests below: the writers store this code and name
    // as OPCODE and OPERATOR or as their SHARE_ pair, and a mark with code 10011 or 10013 belongs
    // to somebody else.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        SystemDef.OPCODE = 10012;
        SystemDef.OPNAME = QStringLiteral("担当者一");
        SystemDef.GROUPID = 1;
    }
    void TearDown() override
    {
        // The copy procedure is set outside the fixture, so a failing one put in by a test would
        // stay in force for the tests that follow. The empty function takes it out again, also
        // after a failed assertion.
        SetDataSetFilesCopyProc({});
        DataModuleTest::TearDown();
    }

    // Windows form and local form of a folder of the private drive.
    static QString win(const QString &rel) { return QStringLiteral("X:\\") + QString(rel).replace(u'/', u'\\'); }
    // The local name of the file that the code under test reaches through win(rel): for "k" this
    // is k/tvacc2.ini in the private folder, there it is X:\k\tvacc2.ini.
    QString iniOf(const QString &rel) const { return local(rel + QStringLiteral("/tvacc2.ini")); }
    void putIni(const QString &rel, const QString &text) { writeFile(iniOf(rel), utf16File(text)); }
    // A data set's database at rel that holds content (the copy takes a
    // database by the engine, and refuses a file that holds none).
    void putData(const QString &rel, const QByteArray &content)
    {
        // Tests call this several times for one folder, so each call starts from a new copy of the
        // template; otherwise earlier rows would still be there and dataOf could pick an old one.
        const QString db = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(local(rel)));
        fb::Database con;
        con.connect({db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        tvtest::execSql(
            con, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('test', 'data', '文字', :T)"),
            [&](fb::Query &q) { q.paramByName(QStringLiteral("T")).setString(QString::fromUtf8(content)); });
        // The attachment ends here so that the code under test can open, copy or replace the file.
        con.disconnect();
    }
    // What putData put into the database at rel ("<none>" without one).
    QByteArray dataOf(const QString &rel) const
    {
        const QString db = local(rel + QStringLiteral("/tvacc2.fdb"));
        if (!QFileInfo(db).isFile())
            return QByteArrayLiteral("<none>");
        fb::Database con;
        con.connect({db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        const QStringList rows =
            tvtest::selectRows(con, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='test' AND ACODE='data'"));
        // The rows are already fetched, and the attachment must not outlast the look: tests go on
        // to copy or replace this database.
        con.disconnect();
        return rows.value(0, QStringLiteral("<none>")).toUtf8();
    }
    // Reads the file anew for each look, so a test sees what was stored and not what a
    // TDataInfomation object still remembers.
    IniDocument ini(const QString &rel) const { return TDataIniFile(win(rel)).read(); }
    QString status(const QString &rel, const QString &key) const
    {
        return ini(rel).value(DataIniSectionStatus, key, QStringLiteral("<none>"));
    }
};

// ReadIniFile answers 1 when it found information and 0 when the folder has neither database nor
// information file. In both cases the caller's record is replaced as a whole, so nothing of an
// earlier folder shows through.
TEST_F(DataInfomationIniTest, ReadsTheStandAloneFolderWithItsDefaults)
{
    struct Case {
        const char *what;
        QString ini;  // empty: no file
        int result;
        TDataInfomationRec expected;
    };
    // The pairs that are easily confused carry different values: OpCode 10011 against KyoyuOpCode
    // 10012, Siwake 100 against TotalSiwake 120. A reader that swapped two such keys would fail.
    TDataInfomationRec full;
    full.Status = vqdsLock;
    full.OpCode = 10011;
    full.OpName = QStringLiteral("経理");
    full.KyoyuStatus = vqksExec;
    full.KyoyuOpCode = 10012;
    full.KyoyuOpName = QStringLiteral("担当者一");
    full.UpdateLock = 1;
    full.ReadOnly = 1;
    full.DataListName = QStringLiteral("一覧名");
    full.Code = QStringLiteral("A-7");
    full.DataKbn = 2;
    full.CodeKbn = 3;
    full.Shougou = QStringLiteral("株式会社テスト");
    full.Kana = QStringLiteral("ﾃｽﾄ");
    full.Nendo = 12;
    full.Kishu = QStringLiteral("2024/04/01");
    full.Kimatu = QStringLiteral("2025/03/31");
    full.Tanto = 11;
    full.SitenKanri = 1;
    full.SitenCnt = 4;
    full.BumonKanri = 1;
    full.BumonCnt = 6;
    full.Siwake = 100;
    full.TotalSiwake = 120;
    full.VerMajor = 17;
    full.VerMinor = 2;
    full.VerRevision = 5;
    full.VerText = QStringLiteral("25版");
    full.GassanDataKbn = 1;
    full.UseMyNumberKbn = 1;
    full.CloudShare = vqcsUse;

    TDataInfomationRec defaults; // no STATUS: free; empty list name: the company name
    defaults.Shougou = QStringLiteral("有限会社既定");
    defaults.DataListName = defaults.Shougou;
    // VERSION1=17.2 has no third part: the first two are taken and VerRevision keeps its default.
    TDataInfomationRec shortVersion = defaults;
    shortVersion.VerMajor = 17;
    shortVersion.VerMinor = 2;
    // Each part of VERSION1 is converted on its own: of "x.3.y" the outer parts give the default
    // and the middle one still gives VerMinor 3. STATUS=zz and NENDO=abc fall back to their
    // defaults too, and the read still answers 1.
    TDataInfomationRec badNumbers = defaults;
    badNumbers.VerMinor = 3;

    // Case number n is written to folder "ini" + n. The second case is looked at again after the
    // loop as ini2, so moving it in the table changes what that check reads.
    const Case cases[] = {
        {"neither database nor information file", QString(), 0, TDataInfomationRec()},
        {"every key", QStringLiteral("[DATASTS]\nSTATUS=3\nOPCODE=10011\nOPERATOR=経理\nSHARE_STATUS=2\nSHARE_OPCODE=10012\n"
                                     "SHARE_OPERATOR=担当者一\nUPDATE_LOCK=1\nREAD_ONLY=1\n[DATAINFO]\nDATALISTNAME=一覧名\n"
                                     "CODE=A-7\nDATAKBN=2\nCODEKBN=3\nSHOUGOU=株式会社テスト\nKANA=ﾃｽﾄ\nNENDO=12\n"
                                     "KISHU=2024/04/01\nKIMATU=2025/03/31\nTANTO=11\nSITEN=1\nSITENCNT=4\nBUMON=1\n"
                                     "BUMONCNT=6\nSIWAKE=100\nTOTALSIWAKE=120\nVERSION1=17.2.5\nVERSION2=25版\n"
                                     "GASSANKBN=1\nUSEMYNUMBER=1\nCLOUD_SHARE=1\n"),
         1, full},
        {"missing keys", QStringLiteral("[DATAINFO]\nDATALISTNAME=\nSHOUGOU=有限会社既定\n"), 1, defaults},
        {"short version", QStringLiteral("[DATAINFO]\nSHOUGOU=有限会社既定\nVERSION1=17.2\n"), 1, shortVersion},
        {"values that are no numbers",
         QStringLiteral("[DATASTS]\nSTATUS=zz\nSHARE_STATUS=\n[DATAINFO]\nSHOUGOU=有限会社既定\nNENDO=abc\nVERSION1=x.3.y\n"),
         1, badNumbers},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString rel = QStringLiteral("ini%1").arg(++n);
        QDir(m_root).mkpath(rel);
        // The first case has no text and so gets a folder without a file, which is different from
        // an empty file.
        if (!c.ini.isEmpty())
            putIni(rel, c.ini);
        TDataInfomation info;
        TDataInfomationRec rec;
        rec.Nendo = 99; // cleared by the read
        EXPECT_EQ(info.ReadIniFile(win(rel), rec), c.result);
        EXPECT_EQ(rec, c.expected);
    }
    TDataInfomation info;
    EXPECT_EQ(info.ReadIniValue(win(QStringLiteral("ini2")), DataIniSectionInfo, QStringLiteral("CODE")).toString(),
              QStringLiteral("A-7"));
    // Same folder, same key, and the file is still there: as client/server the object answers with
    // an empty value, because the information file counts for the stand-alone installation.
    info.setAppType(vqatCS);
    EXPECT_TRUE(info.ReadIniValue(win(QStringLiteral("ini2")), DataIniSectionInfo, QStringLiteral("CODE")).toString().isEmpty());
}

// The two writers keep separate groups of keys: STATUS with OPCODE and OPERATOR, and SHARE_STATUS
// with SHARE_OPCODE and SHARE_OPERATOR. A state other than free brings the operator along; going
// back to free takes both operator keys away.
TEST_F(DataInfomationIniTest, StatusWritersStoreTheOperatorOnlyWhileNotFree)
{
    // Only the folder is made; the first writer has to create the information file itself, which
    // the check of the leading FF FE then covers.
    QDir(m_root).mkpath(QStringLiteral("f"));
    TDataInfomation info;
    info.WriteIniFileDataStatus(win(QStringLiteral("f")), vqdsBack);
    info.WriteIniFileKyoyuDataStatus(win(QStringLiteral("f")), vqksExec);
    EXPECT_TRUE(readFile(iniOf(QStringLiteral("f"))).startsWith(QByteArray("\xFF\xFE", 2)));
    EXPECT_EQ(status(QStringLiteral("f"), QStringLiteral("STATUS")), QStringLiteral("4"));
    EXPECT_EQ(status(QStringLiteral("f"), QStringLiteral("OPCODE")), QStringLiteral("10012"));
    EXPECT_EQ(status(QStringLiteral("f"), QStringLiteral("OPERATOR")), QStringLiteral("担当者一"));
    EXPECT_EQ(status(QStringLiteral("f"), QStringLiteral("SHARE_STATUS")), QStringLiteral("2"));
    EXPECT_EQ(status(QStringLiteral("f"), QStringLiteral("SHARE_OPCODE")), QStringLiteral("10012"));

    // Free is stored as the number 1, not as 0 and not as a missing key.
    info.WriteIniFileDataStatus(win(QStringLiteral("f")), vqdsNone);
    info.WriteIniFileKyoyuDataStatus(win(QStringLiteral("f")), vqksNone);
    EXPECT_EQ(status(QStringLiteral("f"), QStringLiteral("STATUS")), QStringLiteral("1"));
    EXPECT_EQ(status(QStringLiteral("f"), QStringLiteral("SHARE_STATUS")), QStringLiteral("1"));
    for (const char *gone : {"OPCODE", "OPERATOR", "SHARE_OPCODE", "SHARE_OPERATOR"})
        EXPECT_EQ(status(QStringLiteral("f"), QString::fromLatin1(gone)), QStringLiteral("<none>")) << gone;

    // The server installation types and an empty path write nothing.
    for (TVqAppType type : {vqatCS, vqatSBC}) {
        QDir(m_root).mkpath(QStringLiteral("cs"));
        TDataInfomation other;
        // The type is set on the object. The global AppType is left alone here, so it is the
        // object's own setting that holds the writers back.
        other.setAppType(type);
        other.WriteIniFileDataStatus(win(QStringLiteral("cs")), vqdsExec);
        other.WriteIniValue(win(QStringLiteral("cs")), DataIniSectionInfo, QStringLiteral("CODE"), 1, false);
        other.WriteIniFile(win(QStringLiteral("cs")), QString(), TDataInfomationRec());
        EXPECT_FALSE(QFileInfo::exists(iniOf(QStringLiteral("cs"))));
    }
    // This object still writes for a stand-alone folder, so here the empty path by itself is what
    // makes the call do nothing. A path to a missing folder is treated differently and raises an
    // error.
    EXPECT_NO_THROW(info.WriteIniFileDataStatus(QString(), vqdsExec));
}

// A release needs both conditions: STATUS must be 2, in use, and OPCODE must be this operator's
// 10012. With STATUS=2 and 10011 somebody else is working; with STATUS=4 and 10012 another kind of
// work holds the data set. Either way the file keeps its values.
TEST_F(DataInfomationIniTest, ReleaseClearsOnlyThisOperatorsInUseMark)
{
    const struct {
        const char *what;
        QString ini; // empty: no file
        QString status, opCode;
    } cases[] = {
        {"in use by this operator", QStringLiteral("[DATASTS]\nSTATUS=2\nOPCODE=10012\nOPERATOR=担当者一\n"),
         QStringLiteral("1"), QStringLiteral("<none>")},
        {"in use by another operator", QStringLiteral("[DATASTS]\nSTATUS=2\nOPCODE=10011\nOPERATOR=経理\n"),
         QStringLiteral("2"), QStringLiteral("10011")},
        {"backed up by this operator", QStringLiteral("[DATASTS]\nSTATUS=4\nOPCODE=10012\nOPERATOR=担当者一\n"),
         QStringLiteral("4"), QStringLiteral("10012")},
        {"no information file", QString(), QStringLiteral("<none>"), QStringLiteral("<none>")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString rel = QStringLiteral("rel%1").arg(++n);
        QDir(m_root).mkpath(rel);
        if (!c.ini.isEmpty())
            putIni(rel, c.ini);
        TDataInfomation info;
        info.ReleaseIniFileDataStatus(win(rel));
        EXPECT_EQ(status(rel, QStringLiteral("STATUS")), c.status);
        EXPECT_EQ(status(rel, QStringLiteral("OPCODE")), c.opCode);
        // Releasing a folder without an information file must not create one.
        EXPECT_EQ(QFileInfo::exists(iniOf(rel)), !c.ini.isEmpty());
    }
}

// The section name picks what is written: DATASTS or DATAINFO writes that section, an empty name
// writes both, and a name that is neither leaves the file's values as they were.
TEST_F(DataInfomationIniTest, WriteIniFileRewritesTheNamedSectionsOnly)
{
    TDataInfomationRec rec;
    rec.Status = vqdsExec;
    rec.OpCode = 10012;
    rec.OpName = QStringLiteral("担当者一");
    rec.Shougou = QStringLiteral("新商号");
    rec.DataListName = QStringLiteral("新名称");
    rec.VerMajor = 17;
    rec.VerMinor = 1;
    rec.VerRevision = 2;
    // The old values differ from those in rec, so each check shows which side won: STATUS 8
    // against 2, OPCODE 1 against 10012. NENDO goes from 3 to 0 because rec never sets it: a
    // section is written from the whole record, unset fields included.
    const QString before = QStringLiteral("[DATASTS]\nSTATUS=8\nOPCODE=1\n[DATAINFO]\nSHOUGOU=旧商号\nNENDO=3\n[OTHER]\nX=1\n");
    struct Case {
        const char *section;
        QString status;
        QString opcode;
        QString shougou;
        QString nendo;
    } cases[] = {
        {"DATASTS", QStringLiteral("2"), QStringLiteral("10012"), QStringLiteral("旧商号"), QStringLiteral("3")},
        {"DATAINFO", QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("新商号"), QStringLiteral("0")},
        {"", QStringLiteral("2"), QStringLiteral("10012"), QStringLiteral("新商号"), QStringLiteral("0")},
        {"OTHER", QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("旧商号"), QStringLiteral("3")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section);
        QDir(m_root).mkpath(QStringLiteral("w"));
        // Every case starts from the same old text; without this the second case would see the
        // DATASTS values written by the first.
        putIni(QStringLiteral("w"), before);
        TDataInfomation info;
        info.WriteIniFile(win(QStringLiteral("w")), QString::fromLatin1(c.section), rec);
        const IniDocument doc = ini(QStringLiteral("w"));
        EXPECT_EQ(doc.value(DataIniSectionStatus, QStringLiteral("STATUS"), QString()), c.status);
        EXPECT_EQ(doc.value(DataIniSectionStatus, QStringLiteral("OPCODE"), QString()), c.opcode);
        EXPECT_EQ(doc.value(DataIniSectionInfo, QStringLiteral("SHOUGOU"), QString()), c.shougou);
        EXPECT_EQ(doc.value(DataIniSectionInfo, QStringLiteral("NENDO"), QString()), c.nendo);
        EXPECT_EQ(doc.value(QStringLiteral("OTHER"), QStringLiteral("X"), QString()), QStringLiteral("1"));
        // The object keeps the record it was handed even in the OTHER case, where none of it
        // reaches the file.
        EXPECT_EQ(info.DataInfoRec(), rec);
    }
    // Without an operator and a sharer their keys are left out.
    TDataInfomation info;
    // The last case left the old text in place, so the file still holds OPCODE=1 here. The write
    // has to remove that key, not merely refrain from adding one.
    info.WriteIniFile(win(QStringLiteral("w")), QString(), TDataInfomationRec());
    EXPECT_FALSE(ini(QStringLiteral("w")).hasKey(DataIniSectionStatus, QStringLiteral("OPCODE")));
    EXPECT_FALSE(ini(QStringLiteral("w")).hasKey(DataIniSectionStatus, QStringLiteral("SHARE_OPCODE")));
    // The three version numbers are joined with dots and written even when all are zero.
    EXPECT_EQ(ini(QStringLiteral("w")).value(DataIniSectionInfo, QStringLiteral("VERSION1"), QString()),
              QStringLiteral("0.0.0"));
}

// An open data set rewrites its information without knowing who has taken it from the shared
// server. A plain WriteIniFile with such a record would set the share state to free and drop
// SHARE_OPCODE; this writer takes those keys from the file and the rest from the record.
TEST_F(DataInfomationIniTest, KeepShareWriterKeepsTheShareStateOfTheFile)
{
    QDir(m_root).mkpath(QStringLiteral("k"));
    putIni(QStringLiteral("k"), QStringLiteral("[DATASTS]\nSTATUS=1\nSHARE_STATUS=2\nSHARE_OPCODE=10012\nSHARE_OPERATOR=担当者一\n"));
    TDataInfomationRec rec; // what a data set knows of itself: nothing of the share
    rec.Status = vqdsExec;
    rec.OpCode = 10012;
    rec.Shougou = QStringLiteral("商号");
    TDataInfomation info;
    info.WriteIniFileKeepShare(win(QStringLiteral("k")), rec);
    EXPECT_EQ(status(QStringLiteral("k"), QStringLiteral("STATUS")), QStringLiteral("2"));
    EXPECT_EQ(status(QStringLiteral("k"), QStringLiteral("SHARE_STATUS")), QStringLiteral("2"));
    EXPECT_EQ(status(QStringLiteral("k"), QStringLiteral("SHARE_OPCODE")), QStringLiteral("10012"));
    EXPECT_EQ(ini(QStringLiteral("k")).value(DataIniSectionInfo, QStringLiteral("SHOUGOU"), QString()),
              QStringLiteral("商号"));
}

// Two writers that change different keys of one file at the same time never
// lose each other's change.
TEST_F(DataInfomationIniTest, ConcurrentWritersLoseNoUpdate)
{
    QDir(m_root).mkpath(QStringLiteral("c"));
    const QString folder = win(QStringLiteral("c"));
    // Four threads with ten writes each must leave 40 keys. The names K0_0 to K3_9 are all
    // different, so a change lost between another writer's read and write shows as a missing key.
    constexpr int Threads = 4;
    constexpr int Writes = 10;
    std::atomic<int> failures{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and stays alive until every thread has been waited for.
        threads.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < Writes; ++i) {
                try {
                    // Each write uses its own TDataIniFile, so the threads share the file and no
                    // object. The read, the change and the store have to happen as one step inside
                    // update().
                    TDataIniFile(folder).update([&](TMemIniFile &f) {
                        f.writeInteger(QStringLiteral("T"), QStringLiteral("K%1_%2").arg(t).arg(i), i);
                        return true;
                    });
                } catch (const std::exception &) {
                    // An exception may not leave the thread's function, or the program would end.
                    // The failures are counted instead and checked after the join.
                    ++failures;
                }
            }
        }));
        threads.back()->start();
    }
    for (auto &th : threads)
        th->wait();
    // Checked before the number of keys: a writer that gave up would also leave keys missing, and
    // this tells the two causes apart.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ini(QStringLiteral("c")).keys(QStringLiteral("T")).size(), Threads * Writes);
}

// A writer that cannot get the lock must give up with an error and must not write without it: the
// operator would otherwise undo a change that is being made by somebody else.
TEST_F(DataInfomationIniTest, AHeldLockStopsTheWriterAndLeavesTheFile)
{
    QDir(m_root).mkpath(QStringLiteral("l"));
    putIni(QStringLiteral("l"), QStringLiteral("[DATASTS]\nSTATUS=1\n"));
    const QByteArray before = readFile(iniOf(QStringLiteral("l")));
    // The lock is a file of its own beside the information file, named ~tvacc2.ini.lock. The test
    // has to use exactly this name, or it would hold a lock the writer never asks for.
    TFileLock other(local(QStringLiteral("l/~tvacc2.ini.lock")));
    ASSERT_TRUE(other.tryAcquire());
    EXPECT_THROW(TDataIniFile(win(QStringLiteral("l"))).update([](TMemIniFile &f) {
        f.writeInteger(DataIniSectionStatus, QStringLiteral("STATUS"), 8);
        return true;
    }, 200),
                 EIniFileException);
    // Compared byte for byte, so even a rewrite with the same values in another layout would be
    // noticed.
    EXPECT_EQ(readFile(iniOf(QStringLiteral("l"))), before);
    other.release(true);
    // A missing folder is an error the writer raises.
    TDataInfomation info;
    // Writers create the file but not its folder. The folder name here is a new one, so the lock
    // used above has no part in this error.
    EXPECT_THROW(info.WriteIniFileDataStatus(win(QStringLiteral("gone")), vqdsPaste), EIniFileException);
}

// A writer killed right after it made its lock file, or between its
// temporary file and the rename, holds nobody up: the next write takes the
// lock at once, and the half write goes. A look removes it as well.
TEST_F(DataInfomationIniTest, WhatAKilledWriterLeftHoldsNobodyUp)
{
    // The same leftovers are cleared in two ways: by the next update, which also stores its value,
    // and by removeLeftWrites(), which leaves the information itself alone.
    for (const bool byWrite : {true, false}) {
        SCOPED_TRACE(byWrite ? "the next write" : "a look");
        // Both rounds use the same folder, so the second has to start without the file that the
        // first one wrote.
        QDir(local(QStringLiteral("k"))).removeRecursively();
        QDir(m_root).mkpath(QStringLiteral("k"));
        putIni(QStringLiteral("k"), QStringLiteral("[DATASTS]\nSTATUS=1\n"));
        // Both files merely exist, with no process holding them; that is the difference from the
        // held TFileLock in the test above. Each is closed at the end of its round of the loop,
        // before the writer starts.
        for (const char *left : {"k/~tvacc2.ini.lock", "k/tvacc2.ini.Ab12Cd"}) {
            QFile f(local(QString::fromLatin1(left)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        if (byWrite) {
            EXPECT_NO_THROW(TDataIniFile(win(QStringLiteral("k"))).update([](TMemIniFile &f) {
                f.writeInteger(DataIniSectionStatus, QStringLiteral("STATUS"), 5);
                return true;
            }, 200));
            EXPECT_EQ(ini(QStringLiteral("k")).value(DataIniSectionStatus, QStringLiteral("STATUS"), QString()), QStringLiteral("5"));
        } else {
            TDataIniFile(win(QStringLiteral("k"))).removeLeftWrites();
        }
        // Hidden files are listed as well, and the comparison is with the complete list: neither
        // the lock file, the temporary file nor a new one made by the cleaning may stay.
        EXPECT_EQ(QDir(local(QStringLiteral("k"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tvacc2.ini")});
    }
}

// SetKyouyuState answers 1 when it changed the file and 0 when there was nothing to change, so a
// caller can tell whether it was the one who took or freed the data set.
TEST_F(DataInfomationIniTest, ShareStateChangesOnlyWhenDifferent)
{
    QDir(m_root).mkpath(QStringLiteral("s"));
    putIni(QStringLiteral("s"), QStringLiteral("[DATAINFO]\nSHOUGOU=x\n"));
    TDataInfomation info;
    // The file has no SHARE_STATUS at all, which reads as free. Setting free is therefore no
    // change and gives 0.
    EXPECT_EQ(info.GetKyouyuState(win(QStringLiteral("s"))), vqksNone);
    EXPECT_EQ(info.SetKyouyuState(win(QStringLiteral("s")), vqksNone), 0);
    EXPECT_EQ(info.SetKyouyuState(win(QStringLiteral("s")), vqksExec), 1);
    EXPECT_EQ(info.SetKyouyuState(win(QStringLiteral("s")), vqksExec), 0);
    EXPECT_EQ(info.GetKyouyuState(win(QStringLiteral("s"))), vqksExec);
    // vqksError is no state to store: the call answers 0, and the next one still finds a taken
    // data set that it can free.
    EXPECT_EQ(info.SetKyouyuState(win(QStringLiteral("s")), vqksError), 0);
    EXPECT_EQ(info.SetKyouyuState(win(QStringLiteral("s")), vqksNone), 1);
    EXPECT_EQ(info.GetKyouyuState(win(QStringLiteral("s"))), vqksNone);
}

// ------------------------------------------------------------------------
// Copies to and from the shared server. The data-set files are plain files
// here: only their content and the information files matter.

class DataInfomationTransferTest : public DataInfomationIniTest {
protected:
    // Both the server's folder and its marks start out free, and the server has a database. The
    // working folder exists but is empty, so a database found there later came from the test or
    // from a copy.
    void SetUp() override
    {
        DataInfomationIniTest::SetUp();
        putData(QStringLiteral("srv/a1"), "server data");
        putIni(QStringLiteral("srv/a1"), QStringLiteral("[DATASTS]\nSTATUS=1\nSHARE_STATUS=1\n[DATAINFO]\nSHOUGOU=共有商事\n"));
        QDir(m_root).mkpath(QStringLiteral("DATA/0007"));
    }
    // The Windows forms go to the code under test; srv() and wrk() give the same two folders to
    // the helpers, which take a relative path. win() needs nothing from SetUp, so these members
    // can be set when the fixture is built.
    const QString server = win(QStringLiteral("srv/a1"));
    const QString work = win(QStringLiteral("DATA/0007"));
    static QString srv() { return QStringLiteral("srv/a1"); }
    static QString wrk() { return QStringLiteral("DATA/0007"); }
};

// One round trip: the download marks the server's copy and the working copy as taken by 10012, the
// upload brings the data back and frees both. STATUS stays 1 throughout, since being taken and
// being in use are kept apart.
TEST_F(DataInfomationTransferTest, DownloadMarksBothSidesAndUploadFreesThem)
{
    TDataInfomation info;
    ASSERT_EQ(info.DataDownLoad(server, work, 1), 1);
    EXPECT_EQ(dataOf(wrk()), QByteArray("server data"));
    EXPECT_EQ(status(srv(), QStringLiteral("SHARE_STATUS")), QStringLiteral("2"));
    EXPECT_EQ(status(srv(), QStringLiteral("SHARE_OPCODE")), QStringLiteral("10012"));
    EXPECT_EQ(status(srv(), QStringLiteral("STATUS")), QStringLiteral("1"));
    EXPECT_EQ(status(wrk(), QStringLiteral("SHARE_STATUS")), QStringLiteral("2"));
    EXPECT_EQ(status(wrk(), QStringLiteral("STATUS")), QStringLiteral("1"));

    // Replaces the database and leaves the information file alone, so the working copy keeps the
    // mark that the download gave it.
    putData(wrk(), "edited locally");
    ASSERT_EQ(info.DataUpLoad(server, work, 1), 1);
    EXPECT_EQ(dataOf(srv()), QByteArray("edited locally"));
    EXPECT_EQ(status(srv(), QStringLiteral("SHARE_STATUS")), QStringLiteral("1"));
    EXPECT_EQ(status(srv(), QStringLiteral("SHARE_OPCODE")), QStringLiteral("<none>"));
    EXPECT_EQ(status(wrk(), QStringLiteral("SHARE_STATUS")), QStringLiteral("1"));
    // No temporary file of the copy is left behind.
    EXPECT_EQ(QDir(local(srv())).entryList(QDir::Files), (QStringList{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")}));
}

// A download whose copy fails marks nothing: the folder is no working copy
// and a later upload cannot push it over the server's data.
TEST_F(DataInfomationTransferTest, FailedDownloadMarksNothing)
{
    // There is older local data, so the test can see that a failed download leaves it in place as
    // well.
    putData(wrk(), "old local");
    SetDataSetFilesCopyProc([](const QString &, const QString &) { return false; });
    TDataInfomation info;
    EXPECT_EQ(info.DataDownLoad(server, work, 1), 0);
    EXPECT_EQ(status(srv(), QStringLiteral("SHARE_STATUS")), QStringLiteral("1"));
    EXPECT_EQ(status(srv(), QStringLiteral("STATUS")), QStringLiteral("1"));
    // No information file was in the working folder, and the failed download must not have written
    // a share mark there.
    EXPECT_EQ(status(wrk(), QStringLiteral("SHARE_STATUS")), QStringLiteral("<none>"));
    EXPECT_EQ(dataOf(wrk()), QByteArray("old local"));
    EXPECT_EQ(dataOf(srv()), QByteArray("server data"));
    EXPECT_EQ(ini(srv()).value(DataIniSectionInfo, QStringLiteral("SHOUGOU"), QString()), QStringLiteral("共有商事"));
}

// Once the server says the data set is taken, a download copies nothing. It answers 1 when the
// sharer is this operator and the working copy carries the mark too, because the work can simply
// go on there; otherwise it answers -1.
TEST_F(DataInfomationTransferTest, ADataSetAlreadyTakenIsNeverCopiedOver)
{
    struct Case {
        const char *what;
        // The server's entry decides. In the last case the working copy claims 10012 while the
        // server names 10013, and the local mark doesn't help.
        int sharer;          // SHARE_OPCODE on the server
        bool localMarked;    // the working copy carries this operator's mark
        int result;
    } cases[] = {
        {"taken here by this operator: the newer local data stays", 10012, true, 1},
        {"taken by this operator elsewhere", 10012, false, -1},
        {"taken by another operator", 10013, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        putIni(srv(), QStringLiteral("[DATASTS]\nSTATUS=1\nSHARE_STATUS=2\nSHARE_OPCODE=%1\nSHARE_OPERATOR=誰か\n").arg(c.sharer));
        putData(wrk(), "newer local");
        putIni(wrk(), c.localMarked ? QStringLiteral("[DATASTS]\nSTATUS=1\nSHARE_STATUS=2\nSHARE_OPCODE=10012\n")
                                    : QStringLiteral("[DATASTS]\nSTATUS=1\n"));
        TDataInfomation info;
        EXPECT_EQ(info.DataDownLoad(server, work, 1), c.result);
        EXPECT_EQ(dataOf(wrk()), QByteArray("newer local"));
        EXPECT_EQ(status(srv(), QStringLiteral("SHARE_OPCODE")), QString::number(c.sharer));
        // The record keeps the sharer's code after a refusal too, so a caller can say who has the
        // data set.
        EXPECT_EQ(info.DataInfoRec().KyoyuOpCode, c.sharer);
    }
}

TEST_F(DataInfomationTransferTest, DamagedOrUnreachableServerData)
{
    // With this state on the server the download refuses before copying. A last argument of 1
    // turns that into the answer -1, and 0 raises an error that carries the text for the user.
    putIni(srv(), QStringLiteral("[DATASTS]\nSTATUS=10\n"));
    TDataInfomation info;
    EXPECT_EQ(info.DataDownLoad(server, work, 1), -1);
    try {
        info.DataDownLoad(server, work, 0);
        ADD_FAILURE() << "no error raised";
    } catch (const EDataInfomationError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("共有サーバー上のデータが破損しているため")));
    }
    // Neither of the two calls may have copied the damaged database into the working folder.
    EXPECT_FALSE(QFileInfo::exists(local(wrk() + QStringLiteral("/tvacc2.fdb"))));

    const QString gone = win(QStringLiteral("srv/gone"));
    // A folder that isn't there gives 0, unlike the -1 for damaged data; with 0 as the last
    // argument it raises the same kind of error. An empty server path means nothing to do and
    // gives 0 even then.
    EXPECT_EQ(info.DataDownLoad(gone, work, 1), 0);
    EXPECT_THROW(info.DataDownLoad(gone, work, 0), EDataInfomationError);
    EXPECT_EQ(info.DataDownLoad(QString(), work, 0), 0);
    // The errors were raised to the caller and not shown, so a caller that shows them will not
    // show them twice.
    EXPECT_EQ(m_sink.count(), 0);
}

// After a failed upload the data set stays taken on both sides. Freeing the server's side would
// let another operator take the old data while the newer edits still sit in the working folder.
TEST_F(DataInfomationTransferTest, FailedUploadLeavesServerDataAndTheCopyTaken)
{
    TDataInfomation info;
    ASSERT_EQ(info.DataDownLoad(server, work, 1), 1);
    putData(wrk(), "edited locally");
    // Put in after the download, which needs a copy that works.
    SetDataSetFilesCopyProc([](const QString &, const QString &) { return false; });
    EXPECT_EQ(info.DataUpLoad(server, work, 1), 0);
    EXPECT_EQ(dataOf(srv()), QByteArray("server data"));
    EXPECT_EQ(status(srv(), QStringLiteral("SHARE_STATUS")), QStringLiteral("2"));
    EXPECT_EQ(status(srv(), QStringLiteral("STATUS")), QStringLiteral("1"));
    EXPECT_EQ(status(wrk(), QStringLiteral("SHARE_STATUS")), QStringLiteral("2"));
}

// The upload looks at the server's sharer first. Operator 10013 has the data set, so the data of
// 10012 is refused with -1 before any file is copied, and the other operator's name is left in the
// record.
TEST_F(DataInfomationTransferTest, UploadOverACopyTakenByAnotherOperatorIsRefused)
{
    putIni(srv(), QStringLiteral("[DATASTS]\nSTATUS=1\nSHARE_STATUS=2\nSHARE_OPCODE=10013\nSHARE_OPERATOR=別人\n"));
    putData(wrk(), "mine");
    TDataInfomation info;
    EXPECT_EQ(info.DataUpLoad(server, work, 1), -1);
    EXPECT_EQ(dataOf(srv()), QByteArray("server data"));
    EXPECT_EQ(info.DataInfoRec().KyoyuOpName, QStringLiteral("別人"));
}

TEST_F(DataInfomationTransferTest, UploadRecreatesADeletedServerArea)
{
    putData(wrk(), "mine");
    const QString gone = win(QStringLiteral("srv/recreated"));
    TDataInfomation info;
    // With 0 as the last argument the user is told that the server's area seems to be gone, and
    // the upload then goes on, creates the folder and leaves it free. With 1, as further down, it
    // does the same silently.
    EXPECT_EQ(info.DataUpLoad(gone, work, 0), 1);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("共有サーバー上のデータ領域が削除された可能性があります。")));
    EXPECT_EQ(dataOf(QStringLiteral("srv/recreated")), QByteArray("mine"));
    EXPECT_EQ(status(QStringLiteral("srv/recreated"), QStringLiteral("STATUS")), QStringLiteral("1"));
    // The message of the first upload is cleared so that the count below speaks for the second
    // alone.
    m_sink.clear();
    EXPECT_EQ(info.DataUpLoad(win(QStringLiteral("srv/again")), work, 1), 1);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataInfomationTransferTest, StandardCopyTakesOnlyTheDataSetFiles)
{
    putData(wrk(), "local");
    writeFile(local(wrk() + QStringLiteral("/other.txt")), "not a data-set file");
    // Plain text will do here: only the .fdb has to be a real database, this file is compared by
    // its bytes.
    writeFile(local(wrk() + QStringLiteral("/tvacc2.fb_")), "backup beside the database");
    ASSERT_TRUE(CopyDataSetFiles(work, server));
    EXPECT_EQ(dataOf(srv()), QByteArray("local"));
    EXPECT_EQ(readFile(local(srv() + QStringLiteral("/tvacc2.fb_"))), QByteArray("backup beside the database"));
    EXPECT_FALSE(QFileInfo::exists(local(srv() + QStringLiteral("/other.txt"))));
    // A folder without data-set files copies nothing and says so.
    QDir(m_root).mkpath(QStringLiteral("empty"));
    // Answers false and not an empty success, so a caller doesn't mark a folder as copied when
    // nothing was. The server's data of the copy before stays.
    EXPECT_FALSE(CopyDataSetFiles(win(QStringLiteral("empty")), server));
    EXPECT_EQ(dataOf(srv()), QByteArray("local"));
}

// The copy's files go in place by one commit: when putting the second of them
// in place fails, the first goes back, and the target keeps its files all old
// with nothing of the copy beside them; the next copy puts all in place. When
// the undo cannot even be recorded (a full disk), the commit stays recorded:
// the words say the next look completes it, never that the target is
// unchanged, and the next look puts every file of the copy in place.
TEST_F(DataInfomationTransferTest, AFailedCommitOfTheCopyKeepsEveryTargetFileOld)
{
    // The whole content expected of the target folder. The listings below include hidden files and
    // folders, so a temporary file or a record of the commit left behind would make them differ.
    const QStringList both = {QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")};
    for (const bool undoRecorded : {true, false}) {
        SCOPED_TRACE(undoRecorded ? "undone" : "the undo's line finds no room");
        // Both sides are filled again in each round, with different data and different names, so
        // old and new can be told apart in each of the two files.
        putData(srv(), "server data");
        putIni(srv(), QStringLiteral("[DATASTS]\nSTATUS=1\nSHARE_STATUS=1\n[DATAINFO]\nSHOUGOU=共有商事\n"));
        putData(wrk(), "local");
        putIni(wrk(), QStringLiteral("[DATAINFO]\nSHOUGOU=手元商事\n"));
        const QByteArray oldIni = readFile(iniOf(srv()));
        int swaps = 0;
        int records = 0;
        m_sink.clear();
        {
            // The hook answers an errno value, and 0 lets the step go on. The first Record and the
            // first Place pass; the second Place fails with EIO, which starts the undo. The second
            // Record is the undo's: it passes in the first round and fails with ENOSPC in the
            // second.
            const TFileReplaceHookForTests hook([&](TFileReplaceStep AStep, const QString &) {
                // The order of the conditions matters: the counter goes up only for a Record step,
                // and it does so in both rounds because undoRecorded is looked at last. Records
                // can thus be expected to be 2 either way.
                if (AStep == TFileReplaceStep::Record && ++records == 2 && !undoRecorded)
                    return ENOSPC;
                return AStep == TFileReplaceStep::Place && ++swaps == 2 ? EIO : 0;
            });
            EXPECT_FALSE(CopyDataSetFiles(work, server));
        }
        // Two of each prove that the failure came at the planned place: one file was already in,
        // the second failed, and an undo was tried.
        EXPECT_EQ(swaps, 2);
        EXPECT_EQ(records, 2);
        if (undoRecorded) {
            EXPECT_EQ(m_sink.count(), 0);
            EXPECT_EQ(dataOf(srv()), QByteArray("server data"));
            EXPECT_EQ(readFile(iniOf(srv())), oldIni);
            EXPECT_EQ(QDir(local(srv())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), both);
        } else {
            ASSERT_EQ(m_sink.count(), 1);
            EXPECT_EQ(m_sink.last().text, CommitLeftText(server));
            EXPECT_FALSE(m_sink.last().text.contains(QStringLiteral("変更されていません")));
            // The hook is gone by now, so the recorded commit can be completed. The empty list
            // goes with both files of the copy being in place.
            EXPECT_EQ(FinishLeftReplacements(server), QStringList());
            EXPECT_EQ(dataOf(srv()), QByteArray("local"));
            EXPECT_EQ(readFile(iniOf(srv())), readFile(iniOf(wrk())));
            EXPECT_EQ(QDir(local(srv())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), both);
            // The commit has just put the new files in place, so repeating the copy would show
            // nothing more. The lines below are for the undone round.
            continue;
        }

        // The hook ended with its block. The same copy must now succeed, which shows that the undo
        // left nothing in its way.
        EXPECT_TRUE(CopyDataSetFiles(work, server));
        EXPECT_EQ(dataOf(srv()), QByteArray("local"));
        EXPECT_EQ(readFile(iniOf(srv())), readFile(iniOf(wrk())));
        EXPECT_EQ(QDir(local(srv())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), both);
    }
}

// ------------------------------------------------------------------------
// The open data set: identity, counts, version gates and the list name.

class DataInfomationDataSetTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        // SQL in the tests goes straight to this file, while the data module opens the same
        // database as X:\dat.
        m_dat = local("dat/tvacc2.fdb");
    }
    QString m_dat;
};

TEST_F(DataInfomationDataSetTest, ReadsTheOpenDataSet)
{
    // Written through a connection of its own before the data module opens the database, so the
    // read sees the committed values. The columns are set to something other than free or zero, so
    // a field that was never read would show.
    exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SITEN=1, CLOUD_LINE=3, READ_ONLY=1, DATALOCK=1 WHERE REC=1"));
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QString(), false));
    TDataInfomation info;
    TDataInfomationRec rec;
    // Without a path the record is read from the data set that is already open, and the connection
    // stays open afterwards. The form with a path opens and closes it itself.
    ASSERT_EQ(info.GetDataInfoRec(rec), 1);
    EXPECT_EQ(rec.DataListName, QStringLiteral("デモ商事 2024年度"));
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社デモ商事"));
    EXPECT_EQ(rec.Code, QStringLiteral("0001"));
    EXPECT_EQ(rec.Kana, QStringLiteral("ﾃﾞﾓｼｮｳｼﾞ"));
    EXPECT_EQ(rec.Nendo, 10);
    EXPECT_EQ(rec.Kishu, QStringLiteral("2024/04/01"));
    EXPECT_EQ(rec.Kimatu, QStringLiteral("2025/03/31"));
    EXPECT_EQ(rec.Tanto, 10);
    EXPECT_EQ(rec.DataKbn, 1);
    EXPECT_EQ(rec.UpdateLock, 1);
    EXPECT_EQ(rec.SitenKanri, 1);
    EXPECT_EQ(rec.SitenCnt, 1); // the whole company's row ' ' is blank and not counted
    EXPECT_EQ(rec.VerMajor, 17);
    EXPECT_EQ(rec.CloudShare, vqcsUse);
    EXPECT_EQ(rec.ReadOnly, 1);
    // DATALOCK=1 in the data set becomes UpdateLock; it does not make the data set look as if it
    // were in use.
    EXPECT_EQ(rec.Status, vqdsNone);
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(m_sink.count(), 0);
}

// Older databases lack some of the columns. The read has to ask for a column by the version of the
// data and otherwise use a fixed answer; asking anyway would be an SQL error and leave a message
// in m_sink.
TEST_F(DataInfomationDataSetTest, CloudLineAndReadOnlyFollowTheDataVersion)
{
    struct Case {
        const char *script; // nullptr: the newest shape
        TVqCloudShare cloud;
        int readOnly;
    } cases[] = {
        {"tvacc2_v11_0_0.sql", vqcsUnUse, 0},
        {"tvacc2_v11_0_1.sql", vqcsUse, 0},
        {nullptr, vqcsUse, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script ? c.script : "newest");
        // The database file is replaced next, so the data module must not have it open.
        DM->fnAccDatDisConnected();
        copyDb("tvacc2", "dat");
        if (c.script) {
            ASSERT_TRUE(tvtest::TestDatabases::applyScript(m_dat, QString::fromLatin1(c.script)));
        }
        // The 11.0.0 shape is left out because it has no such column to set. There the read must
        // answer vqcsUnUse by itself; for the other shapes the 2 gives vqcsUse.
        if (QString::fromLatin1(c.script ? c.script : "").contains(QLatin1String("11_0_0")) == false)
            exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=2 WHERE REC=1"));
        if (!c.script)
            exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET READ_ONLY=1 WHERE REC=1"));
        TDataInfomation info;
        TDataInfomationRec rec;
        ASSERT_EQ(info.GetDataInfoRec(QStringLiteral("X:\\dat"), rec), 1);
        EXPECT_EQ(rec.CloudShare, c.cloud);
        EXPECT_EQ(rec.ReadOnly, c.readOnly);
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
        EXPECT_EQ(m_sink.count(), 0);
    }
}

// The opposite of ReadIniFile, which clears the record first: here a missing data set answers 0
// and the caller's fields stay as they were.
TEST_F(DataInfomationDataSetTest, MissingDataSetLeavesTheRecord)
{
    TDataInfomation info;
    TDataInfomationRec rec;
    rec.Shougou = QStringLiteral("残る");
    EXPECT_EQ(info.GetDataInfoRec(QStringLiteral("X:\\nothing"), rec), 0);
    EXPECT_EQ(rec.Shougou, QStringLiteral("残る"));
}

TEST_F(DataInfomationDataSetTest, ListNameIsCutToFortyCharactersAndTrimmed)
{
    TDataInfomation info;
    const QString forty = QString(40, QChar(u'名'));
    // One full-width blank, forty characters and two more make 43. Cutting to forty leaves the
    // blank and 39 characters, and trimming takes the blank, so 39 are stored. Trimming first
    // would have kept forty.
    QString name = QStringLiteral("　") + forty + QStringLiteral("余分");
    info.UpdateDataListName(QString(), QStringLiteral("X:\\dat"), name);
    // The leading full-width blank counts for the forty, the cut name is trimmed.
    EXPECT_EQ(name, QString(39, QChar(u'名')));
    EXPECT_EQ(rows(m_dat, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1")), QStringList{name});
    QString read;
    // An empty name asks for the stored one: it comes back in the argument, and the database is
    // not changed.
    info.UpdateDataListName(QString(), QStringLiteral("X:\\dat"), read);
    EXPECT_EQ(read, name);
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

TEST_F(DataInfomationDataSetTest, UpdateDataInfomationWritesReadOnlyOnlyFromVersionTwelve)
{
    struct Case {
        const char *script;
        QString expected; // ENTTEXT|DATALOCK[|READ_ONLY]
        // The older shape has no READ_ONLY column, so each case needs a query of its own; naming
        // the column there would fail in the test itself.
        const char *select;
    } cases[] = {
        {"tvacc2_v11_0_1.sql", QStringLiteral("デモ商事 2024年度|1"), "SELECT ENTTEXT, DATALOCK FROM ACCDEF1"},
        {nullptr, QStringLiteral("デモ商事 2024年度|1|1"), "SELECT ENTTEXT, DATALOCK, READ_ONLY FROM ACCDEF1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script ? c.script : "newest");
        copyDb("tvacc2", "dat");
        if (c.script) {
            ASSERT_TRUE(tvtest::TestDatabases::applyScript(m_dat, QString::fromLatin1(c.script)));
        }
        TDataInfomationRec rec;
        rec.DataListName = QStringLiteral("　"); // blank: the stored name is kept
        rec.UpdateLock = 1;
        rec.ReadOnly = 1;
        TDataInfomation info;
        // The record is passed by pointer because it is filled as well: the blank list name comes
        // back as the stored one, while both locks are written.
        info.UpdateDataInfomation(QString(), QStringLiteral("X:\\dat"), &rec);
        EXPECT_EQ(rows(m_dat, QString::fromLatin1(c.select)), QStringList{c.expected});
        EXPECT_EQ(rec.DataListName, QStringLiteral("デモ商事 2024年度"));
        EXPECT_EQ(m_sink.count(), 0);
    }
}

TEST_F(DataInfomationDataSetTest, SeihinTextFallsBackToTheVersionNumbers)
{
    TDataInfomation info;
    // With no product text for 3.7, the two numbers joined by a dot are the answer, so a caller
    // has something to show.
    EXPECT_EQ(info.GetSeihinText(3, 7), QStringLiteral("3.7"));
}

// ------------------------------------------------------------------------
// Client/server: the lock columns of the list and the server's attachments.

class DataInfomationServerTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0003")));
        copyDb("tvaccdef2", "DATA");
        copyDb("tvacc2", "DATA/0003");
        m_def = local("DATA/tvaccdef2.fdb");
        // The server settings follow the base set-up and the file copies. The list is looked up by
        // group and path, so GROUPID and the paths must fit the rows added below.
        AppType = vqatCS;
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        SystemDef.IBPATHDEF = QStringLiteral("X:\\DATA");
        SystemDef.GROUPID = 1;
        // Number 12 exists in both groups with different names. A lookup that forgot the group
        // could answer with the second name.
        exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (1, 12, '担当者一')"));
        exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (2, 12, '別グループ')"));
        exec(m_def, QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, DATATYPE, SHOUGOU, NENDO, "
                                   "KISHU, KIMATU, DATALOCK) VALUES (3, 1, 'X:\\DATA\\0003', 'リスト名', 1, '商号', 5, "
                                   "'2024-04-01', '2025-03-31', 0)"));
        // SERVERFILE plays the part of the server's disk: a row means that the file exists there.
        // The last step of the test deletes it while the real file stays, so the answer must come
        // from the server and not from a look at this computer.
        exec(m_def, QStringLiteral("INSERT INTO SERVERFILE (PATH, ISDIR) VALUES ('X:\\DATA\\0003\\tvacc2.fdb', 0)"));
    }
    QString m_def;
};

TEST_F(DataInfomationServerTest, LockRowsAttachmentsAndMissingData)
{
    TDataInfomation info;
    info.setAppType(vqatCS);
    const QString path = QStringLiteral("X:\\DATA\\0003");
    TDataInfomationRec rec;

    // Free and not attached.
    ASSERT_EQ(info.ReadIniFile(path, rec), 1);
    EXPECT_EQ(rec.Status, vqdsNone);
    // The name comes from the data set itself; the list has '商号' for it. When the data set is
    // locked, the list's values are used instead.
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社デモ商事"));

    // Attached by another program.
    {
        // The block ends this attachment before the next step. If it stayed open, the data set
        // would keep looking in use and the check for a free one would fail.
        fb::Database other;
        other.connect({local("DATA/0003/tvacc2.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        // Being in use is no failure: the answer is still 1 and only the state changes. A lock or
        // a missing database gives 0.
        ASSERT_EQ(info.ReadIniFile(path, rec), 1);
        EXPECT_EQ(rec.Status, vqdsExec);
    }

    // Locked by operator 12 of the own group (a lock of another group's row
    // with the same path does not count).
    exec(m_def, QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, DATALOCK, DATATYPE) "
                               "VALUES (3, 2, 'x:\\data\\0003', 12, 1)"));
    // The row of group 2 locks the same path, written in small letters, and must not count for an
    // operator of group 1.
    ASSERT_EQ(info.ReadIniFile(path, rec), 1);
    exec(m_def, QStringLiteral("UPDATE DATALIST SET DATALOCK=12 WHERE GROUPID=1 AND REC=3"));
    // The answer 0 means the data set cannot be used, but the record is still filled from the
    // list, so the user can be shown what is locked and by whom.
    EXPECT_EQ(info.ReadIniFile(path, rec), 0);
    EXPECT_EQ(rec.Status, vqdsLock);
    // The list stores 12 and the record answers 10012, the form that SystemDef.OPCODE has in the
    // other tests. The name shows that the operator was looked up in the own group.
    EXPECT_EQ(rec.OpCode, 10012);
    EXPECT_EQ(rec.OpName, QStringLiteral("担当者一"));
    EXPECT_EQ(rec.DataListName, QStringLiteral("リスト名"));
    // The list's date 2024-04-01 is brought into the form with slashes that the information file
    // uses.
    EXPECT_EQ(rec.Kishu, QStringLiteral("2024/04/01"));

    // Unlocked, but the server has no database file there.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET DATALOCK=0"));
    exec(m_def, QStringLiteral("DELETE FROM SERVERFILE"));
    EXPECT_EQ(info.ReadIniFile(path, rec), 0);
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
}

// ------------------------------------------------------------------------
// Admission checks: whatever cannot be found out is "not allowed".

class DataInfomationAdmissionTest : public SitenDataTest {
protected:
    void SetUp() override
    {
        SitenDataTest::SetUp();
        m_dat = local("dat/tvacc2.fdb");
        // The checks open and close the data set themselves, and the tests expect it closed
        // afterwards; starting from a closed one keeps that check meaningful.
        DM->fnAccDatDisConnected();
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SITEN=1 WHERE REC=1"));
    }
    QString m_dat;
};

TEST_F(DataInfomationAdmissionTest, RightToUseTheDataSet)
{
    // Gives operator 10012 a default facility. 10013 gets none here, which the last case depends
    // on.
    exec(m_dat, QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10012, '00')"));
    // There are two kinds of "no". A path that is empty or leads to no database is refused
    // silently, even at level 9; a data set that exists but may not be used is refused with one
    // message. Operator 10013 shows what the level does: allowed at 9, refused at 1.
    struct Case {
        const char *what;
        QString path;
        int opcode;
        int level;
        bool expected;
        int messages;
    } cases[] = {
        {"empty path", QString(), 10012, 1, false, 0},
        {"no database file", QStringLiteral("X:\\nothing"), 10012, 9, false, 0},
        {"unrestricted operator", QStringLiteral("X:\\dat"), 10013, 9, true, 0},
        {"every facility licensed", QStringLiteral("X:\\dat"), 10012, 1, true, 0},
        {"some facilities only", QStringLiteral("X:\\dat"), 10011, 1, false, 1},
        {"default facility without licence", QStringLiteral("X:\\dat"), 10013, 1, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_sink.clear();
        SystemDef.OPCODE = c.opcode;
        SystemDef.OPLevel = c.level;
        TDataInfomation info;
        EXPECT_EQ(info.IsDataSiyouKengen(c.path), c.expected);
        EXPECT_EQ(m_sink.count(), c.messages);
        if (c.messages == 1) {
            EXPECT_EQ(m_sink.last().text, QStringLiteral("このデータを扱う権限がありません、他のデータを選択して下さい。\r"
                                                         "権限を付与するには管理者でログインし、「オペレータ登録」より"
                                                         "[選択中のデータを処理します]にチェックを入れて下さい。"));
            EXPECT_EQ(m_sink.last().caption, QStringLiteral("情報"));
        }
        // Holds for each case, the refused ones too: a data set left open would get in the way of
        // the next choice.
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    }
}

TEST_F(DataInfomationAdmissionTest, RightCheckFailsClosedOnADatabaseError)
{
    // The operator has a default facility, but the facility list cannot be
    // read: the answer is "not allowed", not what was known before the error.
    exec(m_dat, QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10012, '00')"));
    // Without this column the query for the facilities fails. Operator, level and path are those
    // of the "every facility licensed" case above, which is allowed, so the error alone makes the
    // difference.
    exec(m_dat, QStringLiteral("ALTER TABLE SISETUMST DROP BUMEX"));
    SystemDef.OPCODE = 10012;
    SystemDef.OPLevel = 1;
    TDataInfomation info;
    EXPECT_FALSE(info.IsDataSiyouKengen(QStringLiteral("X:\\dat")));
    EXPECT_GE(m_sink.count(), 1); // the error was reported
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

// The user gets up to three tries. A right password ends the questions at once, a cancel ends them
// after one, and without a database nothing is asked.
TEST_F(DataInfomationAdmissionTest, DataPasswordCheck)
{
    TEasyEncodeInfo enc;
    enc.EncodeLength = 8;
    enc.ValidLength = 8;
    enc.SecretKey = EasyCipherDefaultKey();
    enc.BasicText = QStringLiteral("pw12");
    // If the encoding failed there would be no usable password in the data set, and the cases
    // below would test something else.
    ASSERT_TRUE(EasyEncode(enc));
    // The password is stored in its encoded form. UPDATE OR INSERT works whether or not the copied
    // data set already has this row.
    exec(m_dat, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                               "('基本設定', 'データパスワードV2', '文字', '%1') MATCHING (AGROUP, ACODE)")
                    .arg(enc.EncodeText));
    struct Case {
        const char *what;
        QString path;
        QStringList typed; // one entry per try; "<cancel>" cancels
        bool expected;
        int messages;
    } cases[] = {
        {"empty path", QString(), {}, false, 0},
        {"no database file", QStringLiteral("X:\\nothing"), {}, false, 0},
        {"right password", QStringLiteral("X:\\dat"), {QStringLiteral("pw12")}, true, 0},
        {"cancelled", QStringLiteral("X:\\dat"), {QStringLiteral("<cancel>")}, false, 1},
        {"three wrong tries", QStringLiteral("X:\\dat"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_sink.clear();
        // A new prompt for each case, so neither queued answers nor counted requests carry over.
        // It is declared before the scoped object that points to it and therefore outlives it.
        ScriptedPasswordPrompt prompt;
        for (const QString &t : c.typed) {
            if (t == QLatin1String("<cancel>"))
                prompt.queueCancel();
            else
                prompt.queueText(t);
        }
        ScopedPasswordPrompt scoped(&prompt);
        TDataInfomation info;
        EXPECT_EQ(info.IsDataPasswordAuth(0, c.path), c.expected);
        EXPECT_EQ(m_sink.count(), c.messages);
        // A cancel and three wrong tries end in the same message; the paths without a data set are
        // refused without one.
        if (c.messages == 1) {
            EXPECT_EQ(m_sink.last().text, QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。\r"
                                                         "他のデータを選択して下さい。"));
        }
        // One request for each scripted answer: asking again after a cancel or the right password,
        // or a fourth time after three wrong ones, would make the count too high.
        EXPECT_EQ(prompt.requests().size(), c.typed.size());
    }
}
