/*
 * Runs TUserList against a seeded system database and checks how it lists, changes, saves and
 * restores the operators of one group. SetUp fills the DEF database, a test sets the group and
 * calls the list, and the helpers then read the tables back with SQL, so the checks rest on stored
 * rows as well as on return values. An operator has a plain code inside his group and a combined
 * one, group * 10000 + code, in SYSDEF and the rights tables: clerk 11 of group 1 is 10011.
 * Messages raised by the code land in m_sink, where success leaves none and a failure one.
 */
#include "database/UserList.h"

#include "StoreTestFixture.h"

#include <QFile>

#include <random>

namespace {

// Group 1: the reserved code 5, the administrator 10, a clerk 11 whose name
// holds a quote and a comma, an accountant 12; group 2: its own operator 10.
class UserListTest : public SettingsStoreTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that function, so it is checked
        // before the seed touches m_defFile.
        SettingsStoreTest::SetUp();
        if (HasFatalFailure())
            return;
        seed(m_defFile);
        m_file = local("operators.txt");
    }

    static void seed(const QString &file)
    {
        // The template's own group would collide with group 1 on restore (a saved file holds every group).
        exec(file, QStringLiteral("DELETE FROM OPERATOR WHERE GROUPID=10000"));
        for (const char *values : {"1,5,'予約',9,'',1,1", "1,10,'管理者',9,'pw10',1,1", "1,11,'経理 \"一郎\", 補佐',1,'pw11',0,0",
                                   "1,12,'会計事務所',3,'',0,1", "2,10,'別グループ',9,'',0,0"})
            exec(file, QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,MYNUMBER_ADM,SHONIN) "
                                      "VALUES(%1)")
                           .arg(QString::fromUtf8(values)));
        // The seed INSERT leaves JIMUSHO out; this flag is what the list later reports as
        // Accountant for operator 12.
        exec(file, QStringLiteral("UPDATE OPERATOR SET JIMUSHO=1 WHERE GROUPID=1 AND OPCODE=12"));
        // Three cases for the restore: the round trip expects VqAoYosanKihonRule to come back as
        // VqHensaiYoteihyo with its option kept, VqJKHokukuJigyo to vanish, and VqOther to survive
        // with the comma and quotes in its option.
        for (const char *values : {"9,'VqAoYosanKihonRule','SyoriType=1'", "9,'VqJKHokukuJigyo',''", "1,'VqOther','a,\"b\"'"})
            exec(file, QStringLiteral("INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION) VALUES(%1)").arg(QString::fromUtf8(values)));
        // The values are derived from the code so that rows can be told apart: 10010 gets font
        // size 10010 % 100 + 1 = 11 and RESERVE4 10010 / 10 = 1001. 19999 is the last combined
        // code of group 1, and the 20010 and 20011 rows show whether group 2 is left alone.
        for (int code : {10010, 10011, 10012, 19999, 20010, 20011})
            exec(file, QStringLiteral("INSERT INTO SYSDEF(OPCODE,FONTNAME,FONTSIZE,PLINECOLOR1,TEK_AUTOUP,RESERVE4,SSTR,ROWHEADERCOLOR) "
                                      "VALUES(%1,'ＭＳ 明朝',%2,77,1,%3,'s,\"x\"',123)")
                           .arg(code)
                           .arg(code % 100 + 1)
                           .arg(code / 10));
    }

    // Reads the table itself, so the reserved code 5, which the list hides, is the first row here.
    QStringList operators(int group) const
    {
        return defRows(QStringLiteral("SELECT OPCODE,OPNAME,JOBLEVEL,PASWORD FROM OPERATOR WHERE GROUPID=%1 ORDER BY OPCODE").arg(group));
    }
    QStringList sysdef() const
    {
        return defRows(QStringLiteral("SELECT OPCODE,FONTNAME,FONTSIZE,PLINECOLOR1,RESERVE4,SSTR,ROWHEADERCOLOR FROM SYSDEF ORDER BY OPCODE"));
    }
    // Takes the combined code. Allowed facilities come back as L rows and the default facility as
    // a D row; the sort puts D first.
    QStringList rights(int combined) const
    {
        return datRows(QStringLiteral("SELECT 'L',SCODE FROM OPLICENSE WHERE OPCODE=%1 UNION ALL "
                                      "SELECT 'D',SCODE FROM OPDEFSISETU WHERE OPCODE=%1 ORDER BY 1,2")
                           .arg(combined));
    }
    void writeFile(const QByteArray &bytes)
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // An unreadable file gives empty bytes, which then fail the content checks of the caller.
    QByteArray readFile() const
    {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString m_file;
};

TEST_F(UserListTest, ListsTheGroupsOperators)
{
    TUserList list;
    list.SetGroupID(1);
    ASSERT_TRUE(list.Execute());
    // Operator 5 is absent although he is in the group, so the indexes run from 0 to 2 for codes
    // 10, 11 and 12.
    EXPECT_EQ(list.ItemStrings(), QStringLiteral("10:管理者\r\n11:経理 \"一郎\", 補佐\r\n12:会計事務所\r\n"));
    EXPECT_EQ(list.ItemOpCode(1), 10011);
    EXPECT_EQ(list.Records().at(0).LevelName, QStringLiteral("管理者"));
    EXPECT_TRUE(list.Records().at(0).MyNumberAdm);
    EXPECT_TRUE(list.Records().at(2).Accountant);
    EXPECT_EQ(list.GetUserInfo(11).Password, QStringLiteral("pw11"));
    // A code that is not listed gives a blank record that carries only the group, not an error.
    EXPECT_EQ(list.GetUserInfo(5), (TUserListRec{.GroupID = 1}));
    // One index on either side of the valid range 0 to 2 must give empty values.
    for (int index : {-1, 3}) {
        EXPECT_TRUE(list.Item(index).isEmpty());
        EXPECT_EQ(list.ItemCode(index), 0);
        EXPECT_EQ(list.ItemOpCode(index), 0);
    }

    // The approver filter keeps the rows seeded with SHONIN = 1, so clerk 11 drops out. The extra
    // top line takes index 0 with code 0, and the combo form quotes both columns and parts them
    // with a tab.
    list.SetSyouninsya(true);
    list.SetTopItem(QStringLiteral("（全員）"));
    list.SetUseFilterCombo(true);
    ASSERT_TRUE(list.Execute());
    EXPECT_EQ(list.ItemStrings(), QStringLiteral("\"（全員）\"\t\"\"\r\n\"10\"\t\"管理者\"\r\n\"12\"\t\"会計事務所\"\r\n"));
    EXPECT_EQ(list.Records().at(0).Level, 9);
    EXPECT_EQ(list.ItemCode(0), 0);
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

TEST_F(UserListTest, OlderSystemDatabaseListsWithFalseFlags)
{
    // The connection is closed while the script changes the file and opened again afterwards, so
    // the list works on the older layout.
    DM->IBDatabaseDEF.disconnect();
    QString error;
    ASSERT_TRUE(tvtest::TestDatabases::applyScript(m_defFile, QStringLiteral("tvaccdef2_v11_0_0.sql"), &error))
        << error.toStdString();
    DM->IBDatabaseDEF.connect({m_defFile, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    TUserList list;
    list.SetGroupID(1);
    list.SetSyouninsya(true);
    ASSERT_TRUE(list.Execute());
    // The approver filter is on, yet all three operators are listed: without the flag in the
    // database it must not empty the list. Operator 10 was seeded with both flags set and still
    // reads false.
    ASSERT_EQ(list.ItemCount(), 3);
    for (const TUserListRec &rec : list.Records()) {
        EXPECT_FALSE(rec.MyNumberAdm);
        EXPECT_FALSE(rec.SyouninsyaKbn);
    }
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(UserListTest, InsertUpdateDeleteWithFacilityRights)
{
    TUserList list;
    list.SetGroupID(1);
    TUserListRec rec;
    list.InitUserInfo(rec);
    rec.CODE = 20;
    rec.NAME = QStringLiteral("入力担当");
    rec.Level = 2;
    rec.UseSiten = {QStringLiteral("01"), QStringLiteral("02")};
    rec.DefSiten = QStringLiteral("01");
    ASSERT_TRUE(list.InsertUser(rec));
    // Operators 10, 11 and 12 hold indexes 0 to 2, so the new one follows at 3 without a call of
    // Execute here.
    EXPECT_EQ(list.GetListIndex(20), 3); // the list is read again
    EXPECT_EQ(rights(10020), (QStringList{"D|01", "L|01", "L|02"}));

    rec.CODE = 21;
    rec.UseSiten = {QStringLiteral("03")};
    rec.DefSiten = QStringLiteral("03");
    // The first argument is the old code and the record carries the new one. The rights must move
    // along: none may stay under 10020, and 10021 gets the new set.
    ASSERT_TRUE(list.UpdateUser(20, rec));
    EXPECT_TRUE(rights(10020).isEmpty());
    EXPECT_EQ(rights(10021), (QStringList{"D|03", "L|03"}));
    // Reads the facility rights into the list's record of operator 21, from where GetUserInfo
    // hands them out.
    list.GetSiyouSiten(21);
    EXPECT_EQ(list.GetUserInfo(21).UseSiten, QStringList{QStringLiteral("03")});
    EXPECT_EQ(list.GetUserInfo(21).DefSiten, QStringLiteral("03"));

    // An accountant keeps the rights he had.
    datExec(QStringLiteral("INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10012,'01')"));
    TUserListRec accountant = list.GetUserInfo(12);
    accountant.UseSiten = {QStringLiteral("09")};
    accountant.NAME = QStringLiteral("会計事務所Ｂ");
    ASSERT_TRUE(list.UpdateUser(12, accountant));
    // The name is saved but the facility 09 is ignored: the row L|01 put in by hand stays and no
    // L|09 joins it.
    EXPECT_EQ(rights(10012), QStringList{"L|01"});
    EXPECT_EQ(list.GetUserInfo(12).NAME, QStringLiteral("会計事務所Ｂ"));

    ASSERT_TRUE(list.DeleteUser(21));
    EXPECT_EQ(list.GetListIndex(21), -1);
    EXPECT_TRUE(rights(10021).isEmpty());
    EXPECT_EQ(operators(1).size(), 4);
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

// The operator row lives in the DEF database and his rights in the DAT database, so one insert
// spans two transactions. When the second facility code fails, neither the operator row nor the
// valid right 01 may remain.
TEST_F(UserListTest, FailureOnTheDataSetSideRollsBackTheOperator)
{
    TUserList list;
    list.SetGroupID(1);
    TUserListRec rec;
    list.InitUserInfo(rec);
    rec.CODE = 30;
    rec.NAME = QStringLiteral("失敗");
    rec.Level = 1;
    rec.UseSiten = {QStringLiteral("01"), QStringLiteral("TOO LONG")}; // longer than a facility code may be
    EXPECT_FALSE(list.InsertUser(rec));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("ユーザーの追加に失敗しました。")));
    EXPECT_EQ(operators(1).size(), 4); // 5, 10, 11, 12: no row 30
    EXPECT_TRUE(rights(10030).isEmpty());
}

TEST_F(UserListTest, BackupAndRestoreRoundTrip)
{
    TUserList list;
    list.SetGroupID(1);
    ASSERT_TRUE(list.BackupRecored(m_file));
    const QByteArray bytes = readFile();
    EXPECT_TRUE(bytes.startsWith(Utf8Preamble));
    // Text fields are quoted with inner quotes doubled, so the comma in the clerk's name does not
    // split the field. The leading 3 marks an operator line.
    EXPECT_TRUE(bytes.contains(QStringLiteral("3,1,11,\"経理 \"\"一郎\"\", 補佐\",1,\"pw11\",\"\",0,0,0\r\n").toUtf8()));
    EXPECT_FALSE(bytes.contains(",5,")); // reserved codes are never saved
    // The file holds the passwords as stored, pw11 for example, so group and others must have no
    // read permission.
    EXPECT_EQ(QFile::permissions(m_file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const QStringList before = operators(1);
    const QStringList sysdefBefore = sysdef();

    // Change everything, then restore as operator 10.
    defExec(QStringLiteral("DELETE FROM OPERATOR WHERE GROUPID=1 AND OPCODE=11"));
    defExec(QStringLiteral("UPDATE OPERATOR SET OPNAME='変更' WHERE GROUPID=1 AND OPCODE=10"));
    defExec(QStringLiteral("UPDATE LEVELNAME SET NAME='変更' WHERE LEVELNO=1"));
    // The three rows take different paths: 10011 returns to its saved size 12, while 10010, the
    // restoring operator's own, and 20010 of the other group keep 99.
    defExec(QStringLiteral("UPDATE SYSDEF SET FONTSIZE=99 WHERE OPCODE IN (10010,10011,20010)"));
    // This row is not in the saved file, so the restore has to remove it from the group.
    defExec(QStringLiteral("INSERT INTO SYSDEF(OPCODE) VALUES(10050)"));
    // Zeroed so that the values checked at the end can only come from the restore.
    SystemDef.FontSize = 0;
    SystemDef.RowHeaderColor = 0;
    ASSERT_TRUE(list.RestoreRecored(m_file, 10));
    EXPECT_EQ(m_sink.count(), 0);

    QStringList expectedOps = before;
    // Index 1 is code 10, as the reserved code 5 sorts before it.
    expectedOps[1] = QStringLiteral("10|変更|9|pw10"); // the restoring operator's own row stays as it is
    EXPECT_EQ(operators(1), expectedOps);
    EXPECT_EQ(operators(2), QStringList{"10|別グループ|9|"});
    EXPECT_EQ(defRows("SELECT NAME FROM LEVELNAME WHERE LEVELNO=1"), QStringList{"一般"});
    EXPECT_EQ(defRows("SELECT LEVELNO,PROC_ID,PROC_OPTION FROM JOBCONTROL2 ORDER BY LEVELNO"),
              (QStringList{"1|VqOther|a,\"b\"", "9|VqHensaiYoteihyo|SyoriType=1"}));
    QStringList expectedSysdef = sysdefBefore;
    expectedSysdef[0] = QStringLiteral("10010|ＭＳ 明朝|99|77|1001|s,\"x\"|123"); // own row kept
    expectedSysdef[4] = QStringLiteral("20010|ＭＳ 明朝|99|77|2001|s,\"x\"|123"); // the other group untouched
    EXPECT_EQ(sysdef(), expectedSysdef);
    // The own saved settings went to the running program.
    EXPECT_EQ(SystemDef.FontSize, 11);
    EXPECT_EQ(SystemDef.LineColor1, 77);
    EXPECT_EQ(SystemDef.DicTekAutoAdd, 1);
    EXPECT_EQ(SystemDef.Reserve4, 1001);
    EXPECT_EQ(SystemDef.SSTR, QStringLiteral("s,\"x\""));
    EXPECT_EQ(SystemDef.RowHeaderColor, 123);
}

TEST_F(UserListTest, RestoreLineRules)
{
    // Builds a settings line of 39 fields: three fixed ones, the numbers 3 to 37 (35 fields) and
    // the closing text. It has no field for the row header colour.
    QStringList fields{"4", "10013", "\"Font\""};
    for (int i = 3; i <= 37; ++i)
        fields << QString::number(i);
    fields << "\"sstr\"";
    ASSERT_EQ(fields.size(), 39);
    const QString line39 = fields.join(u',');
    // The blank line, the lone comma and the unknown type 99 must be passed over without failing
    // the restore.
    const QString text = QStringLiteral("1,1,\"一般職\"\r\n\r\n,\r\n99,1,2\r\n3,9,40,\"新人\",1,\"\",\"\",0,0,0\r\n"
                                        "3,9,3,\"予約\",1,\"\",\"\",0,0,0\r\n20,1,\"VqJKHokukuKansa\",\"\"\r\n") +
                         line39 + QStringLiteral("\r\n");
    writeFile(Utf8Preamble + text.toUtf8());
    TUserList list;
    list.SetGroupID(1);
    ASSERT_TRUE(list.RestoreRecored(m_file, 10));
    EXPECT_EQ(defRows("SELECT NAME FROM LEVELNAME WHERE LEVELNO=1"), QStringList{"一般職"});
    // Operators of another group's file land in this group; codes below 10 never.
    EXPECT_EQ(operators(1), (QStringList{"5|予約|9|", "10|管理者|9|pw10", "40|新人|1|"}));
    EXPECT_TRUE(defRows("SELECT PROC_ID FROM JOBCONTROL2").isEmpty());
    // The font size is the first counted field, 3. The colour 14408667 appears nowhere in the
    // file, so it is the default for a line that ends early.
    EXPECT_EQ(defRows("SELECT OPCODE,FONTNAME,FONTSIZE,SSTR,ROWHEADERCOLOR FROM SYSDEF WHERE OPCODE=10013"),
              QStringList{"10013|Font|3|sstr|14408667"});
    EXPECT_EQ(defRows("SELECT OPCODE FROM SYSDEF WHERE OPCODE BETWEEN 10000 AND 19999 ORDER BY OPCODE"),
              (QStringList{"10010", "10013"}));
}

TEST_F(UserListTest, FailedRestoreLeavesNothing)
{
    TUserList list;
    list.SetGroupID(1);
    ASSERT_TRUE(list.BackupRecored(m_file));
    // The own settings line first, a broken line later.
    QByteArray bytes = readFile();
    // Gives the own line values that differ from both the table and the running program, so a
    // setting applied too early would show.
    bytes.replace("4,10010,\"ＭＳ 明朝\",11", "4,10010,\"Other\",42");
    // The x stands where a number belongs and makes the restore fail after the lines before it
    // were read.
    bytes += "2,1,x,3\r\n";
    writeFile(bytes);
    // Makes the table differ from the file; a restore that was only partly undone would bring
    // operator 11 back.
    defExec(QStringLiteral("DELETE FROM OPERATOR WHERE GROUPID=1 AND OPCODE=11"));
    const QStringList ops = operators(1);
    const QStringList settings = sysdef();
    SystemDef.FontSize = 7;
    SystemDef.FontName = QStringLiteral("keep");
    EXPECT_FALSE(list.RestoreRecored(m_file, 10));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("オペレータ情報の復元に失敗しました。")));
    EXPECT_EQ(operators(1), ops);
    EXPECT_EQ(sysdef(), settings);
    EXPECT_EQ(SystemDef.FontSize, 7);
    EXPECT_EQ(SystemDef.FontName, QStringLiteral("keep"));

    // Group 0 cannot tell its own line: refused.
    m_sink.clear();
    TUserList noGroup;
    EXPECT_FALSE(noGroup.RestoreRecored(m_file, 10));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("オペレータ情報の復元に失敗しました。")));
    EXPECT_EQ(sysdef(), settings);
}

TEST_F(UserListTest, FuzzedBackupFilesNeverCrash)
{
    TUserList list;
    list.SetGroupID(1);
    ASSERT_TRUE(list.BackupRecored(m_file));
    const QByteArray good = readFile();
    // The fixed seed repeats the same edits on each run, so a round number in a failure can be
    // reproduced.
    std::mt19937 rng(123);
    const char noise[] = ",\"\r\n4x-9 ";
    for (int round = 0; round < 60; ++round) {
        QByteArray bytes = good;
        // The limit is drawn again on every pass, so a round makes at least one edit and at most
        // six.
        for (int k = 0; k < 1 + int(rng() % 6); ++k) {
            // Each round starts from the whole backup and loses at most 6 * 19 = 114 bytes, so a
            // backup longer than that never shrinks to nothing and the remainder stays defined.
            const int pos = int(rng() % bytes.size());
            switch (rng() % 3) {
            case 0:
                // The minus one leaves out the string's closing zero byte.
                bytes[pos] = noise[rng() % (sizeof(noise) - 1)];
                break;
            case 1:
                bytes.remove(pos, int(rng() % 20));
                break;
            default:
                bytes.insert(pos, noise[rng() % (sizeof(noise) - 1)]);
                break;
            }
        }
        writeFile(bytes);
        const bool ok = list.RestoreRecored(m_file, 10);
        // Either outcome is allowed for a damaged file, but a failure must leave a message and a
        // success must not.
        EXPECT_EQ(ok, m_sink.count() == 0) << round;
        m_sink.clear();
        EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    }
}

} // namespace
