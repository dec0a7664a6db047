/*
 * Runs the dialog base's settings helpers against a test store and compares both the value
 * answered and the rows left in the tables. A fixture builds a box without widgets over the store
 * for each test, and row helpers give back strings joined by "|", so one expected string covers a
 * whole row. The tests go through reads with a default, the group cache, facility settings, the
 * window size row, text insertion at the caret and the audit date check. Messages land in m_sink,
 * so a call that must stay quiet is proved by a count of 0.
 */
#include "controls/DialogBase.h"

#include "GuiTestApp.h"
#include "database/StoreTestFixture.h"
#include "foundation/EraCalendar.h"
#include "foundation/GlobalRecords.h"
#include "foundation/SettingText.h"
#include "platform/fb/Transaction.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace {

// The smallest box that can stand for a finished dialog. ManualFree leaves the deletion to the
// fixture's unique_ptr, and the object name is what the size row stores as FMNAME.
class TPlainBox : public TBSDI {
public:
    TPlainBox() : TBSDI(nullptr, TBSDIBorder::Dialog)
    {
        setObjectName(QStringLiteral("TPlainBox"));
        ManualFree = true;
        InitFlg = true;
    }
};

class DialogSettingsTest : public SettingsStoreTest {
protected:
    void SetUp() override
    {
        guiTestApp();
        SettingsStoreTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it is asked for
        // here; otherwise the box would be built over a store that did not open.
        if (HasFatalFailure())
            return;
        box = std::make_unique<TPlainBox>();
    }
    void TearDown() override
    {
        box.reset();
        SettingsStoreTest::TearDown();
    }
    // Answers the group's rows as code|type|text in code order, so first() and last() name known
    // rows.
    QStringList accReg(const QString &group)
    {
        return datRows(QStringLiteral("SELECT ACODE,ATYPE,ATEXT FROM ACCREG WHERE AGROUP='%1' ORDER BY ACODE").arg(group));
    }
    std::unique_ptr<TPlainBox> box;
};

TEST_F(DialogSettingsTest, AccRegReadInsertsMissingRowsAndConvertsByType)
{
    const QString g = QStringLiteral("TESTGRP");
    struct Case {
        const char *code;
        QString type;
        QString def;
        QVariant expected;
    };
    // The letter in front of each code fixes the sort order, which puts A_TEXT first below.
    // D_INT_BAD has a default that is no number: it reads as 0 instead of failing.
    const Case cases[] = {
        {"A_TEXT", settingtype::Text, QStringLiteral("あいう"), QStringLiteral("あいう")},
        {"B_BOOL", settingtype::Bool, QStringLiteral("true"), true},
        {"C_INT", settingtype::Integer, QStringLiteral("42"), QVariant::fromValue<qlonglong>(42)},
        {"D_INT_BAD", settingtype::Integer, QStringLiteral("x"), QVariant::fromValue<qlonglong>(0)},
        {"E_MONEY", settingtype::Money, QStringLiteral("-1234"), QVariant::fromValue(Currency::fromUnits(-1234))},
        {"F_DATE", settingtype::Date, QStringLiteral("2024/03/31"),
         QVariant::fromValue(TDateTime::fromDate(QDate(2024, 3, 31)))},
    };
    for (const Case &c : cases) {
        const QString code = QString::fromLatin1(c.code);
        // The first read finds no row, so it stores the default and answers it converted: "42"
        // comes back as the integer 42.
        EXPECT_EQ(box->fnGetAccReg(g, code, c.type, c.def), c.expected) << c.code;
        // Read back from the row the first read made.
        EXPECT_EQ(box->fnGetAccReg(g, code, c.type, QStringLiteral("other")), c.expected) << c.code;
    }
    // Twelve reads of six codes leave six rows: a row that exists is not inserted again.
    EXPECT_EQ(accReg(g).size(), 6);
    EXPECT_EQ(accReg(g).first(), QStringLiteral("A_TEXT|文字|あいう"));
    EXPECT_FALSE(box->IBTransactionDAT()->inTransaction());

    // A type name the dialog base does not know reads as the error text.
    EXPECT_EQ(box->fnGetAccReg(g, QStringLiteral("A_TEXT"), QStringLiteral("謎"), QString()),
              QVariant(QStringLiteral("Data Type Error")));
}

TEST_F(DialogSettingsTest, GroupCacheServesReadsAndIsNotRefreshedByWrites)
{
    datExec(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('CACHED','K1','整数','7')"));
    datExec(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('CACHED','K2','文字','abc')"));
    box->SetRegGroup(QStringLiteral("CACHED"));
    EXPECT_EQ(box->RegGroup(), QStringLiteral("CACHED"));
    QStringList codes = box->REGLIST1;
    codes.sort();
    EXPECT_EQ(codes, (QStringList{QStringLiteral("K1"), QStringLiteral("K2")}));
    // REGLIST1 and REGLIST2 run in parallel, one entry for each row of the group.
    EXPECT_EQ(box->REGLIST1.size(), box->REGLIST2.size());
    EXPECT_TRUE(box->REGLIST3.isEmpty());

    // The write changes the row from 7 to 99 but leaves the lists alone, so reads of this group go
    // on answering 7 until the group is set again.
    box->pcPutAccReg(QStringLiteral("CACHED"), QStringLiteral("K1"), settingtype::Integer, 99);
    EXPECT_EQ(accReg(QStringLiteral("CACHED")).first(), QStringLiteral("K1|整数|99"));
    // The cache still answers the value it read.
    EXPECT_EQ(box->fnGetAccReg(QStringLiteral("CACHED"), QStringLiteral("K1"), settingtype::Integer, QString()),
              QVariant::fromValue<qlonglong>(7));
    // Another group goes to the table; setting the group again reloads.
    box->SetRegGroup(QString());
    // An empty group name empties the lists; with nothing cached the next read finds the 99 in the
    // table.
    EXPECT_TRUE(box->REGLIST1.isEmpty());
    EXPECT_EQ(box->fnGetAccReg(QStringLiteral("CACHED"), QStringLiteral("K1"), settingtype::Integer, QString()),
              QVariant::fromValue<qlonglong>(99));

    // A write of a missing code inserts nothing.
    box->pcPutAccReg(QStringLiteral("CACHED"), QStringLiteral("NONE"), settingtype::Bool, true);
    EXPECT_EQ(accReg(QStringLiteral("CACHED")).size(), 2);
    box->pcPutAccReg(QStringLiteral("CACHED"), QStringLiteral("K2"), settingtype::Bool, true);
    // Only the text is replaced: K2 keeps its type 文字 although the value was written as a Bool,
    // which is stored as TRUE.
    EXPECT_EQ(accReg(QStringLiteral("CACHED")).last(), QStringLiteral("K2|文字|TRUE"));
}

TEST_F(DialogSettingsTest, FacilitySettingsAndNamedCodes)
{
    // The default 5 is stored on the first read. After 8 is written, the same call with default 5
    // answers 8, so a stored value wins over the default.
    EXPECT_EQ(box->fnGetSisetuItem(QStringLiteral("01"), QStringLiteral("G"), QStringLiteral("F"), settingtype::Integer, 5),
              QVariant::fromValue<qlonglong>(5));
    EXPECT_EQ(datRows(QStringLiteral("SELECT SCODE,RGROUP,RCODE,RTYPE,RTEXT FROM SISETREG WHERE RGROUP='G'")),
              QStringList{QStringLiteral("01|G|F|整数|5")});
    box->pcPutSisetuItem(QStringLiteral("01"), QStringLiteral("G"), QStringLiteral("F"), settingtype::Integer, 8);
    EXPECT_EQ(box->fnGetSisetuItem(QStringLiteral("01"), QStringLiteral("G"), QStringLiteral("F"), settingtype::Integer, 5),
              QVariant::fromValue<qlonglong>(8));
    EXPECT_EQ(box->fnGetSisetuItem(QStringLiteral("02"), QStringLiteral("G"), QStringLiteral("B"), settingtype::Bool, true),
              QVariant(true));

    // A facility code too long for the column: logged, empty answer, no throw.
    EXPECT_EQ(box->fnGetSisetuItem(QStringLiteral("12345"), QStringLiteral("G"), QStringLiteral("F"),
                                   settingtype::Integer, 5),
              QVariant());
    EXPECT_NO_THROW(box->pcPutSisetuItem(QStringLiteral("12345"), QStringLiteral("G"), QStringLiteral("F"),
                                         settingtype::Text, QStringLiteral("x")));
    // The failed read and write leave no transaction open and show the operator no message.
    EXPECT_FALSE(box->IBTransactionDAT()->inTransaction());
    EXPECT_EQ(m_sink.count(), 0);

    datExec(QStringLiteral("INSERT INTO ACCDEF2(KNAME,KCODE) VALUES('売上高','8110')"));
    EXPECT_EQ(box->fnGetSysKCODE(QStringLiteral("売上高")), QStringLiteral("8110"));
    EXPECT_EQ(box->fnGetSysKNAME(QStringLiteral("8110")), QStringLiteral("売上高"));
    EXPECT_TRUE(box->fnGetSysKCODE(QStringLiteral("無い名前")).isEmpty());
    EXPECT_FALSE(box->fnChangePermission());
}

TEST_F(DialogSettingsTest, InitialFormSizeRowIsReplacedOnReset)
{
    box->resize(500, 400);
    const QString sql = QStringLiteral(
        "SELECT OPCODE,FMNAME,FMTOP,FMLEFT,FMHEIGHT,FMWIDTH,DEFHEIGHT,DEFWIDTH FROM FORMRSIZE");
    // A width and height of 0 take the box's own size. The row lists height before width, so 500 x
    // 400 reads 400|500, once as the current and once as the default size. The first two
    // arguments, 10 and 20, do not reach the row: its place is 0|0.
    box->SetInitFormSize(10, 20, 0, 0, false);
    EXPECT_EQ(defRows(sql), QStringList{QStringLiteral("10012|TPlainBox|0|0|400|500|400|500")});
    // A row exists: nothing changes.
    box->SetInitFormSize(10, 20, 800, 600, false);
    EXPECT_EQ(defRows(sql), QStringList{QStringLiteral("10012|TPlainBox|0|0|400|500|400|500")});
    // A reset replaces the row (the key allows only one).
    box->SetInitFormSize(10, 20, 800, 600, true);
    EXPECT_EQ(defRows(sql), QStringList{QStringLiteral("10012|TPlainBox|0|0|600|800|600|800")});
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DialogSettingsTest, CaretInsertOnARealEdit)
{
    QLineEdit edit;
    edit.setMaxLength(10);
    edit.setText(QStringLiteral("12312"));
    edit.setSelection(0, 2);
    // The two selected characters give way to the new text: 12312 becomes 9312. The result is only
    // answered, not put into the edit, which is why the next call still starts from 12312.
    EXPECT_EQ(box->CaretPosAddText(&edit, QStringLiteral("9")), QStringLiteral("9312"));
    edit.setCursorPosition(5);
    EXPECT_EQ(box->CaretPosAddText(&edit, QStringLiteral("AB")), QStringLiteral("12312AB"));
    // Qt's default maximum length means none: nothing is cut.
    QLineEdit unlimited;
    unlimited.setText(QStringLiteral("abc"));
    unlimited.setCursorPosition(0);
    EXPECT_EQ(box->CaretPosAddText(&unlimited, QStringLiteral("x")), QStringLiteral("xabc"));
    QObject notAnEdit;
    EXPECT_TRUE(box->CaretPosAddText(&notAnEdit, QStringLiteral("x")).isEmpty());
}

TEST_F(DialogSettingsTest, AuditedDatesWarnByProcessKind)
{
    InitGengoTable();
    SystemDef.NengoSwitch = 1; // the fix date in era form
    AccInf.KANSA_DATE = TDateTime::fromDate(QDate(2024, 4, 30));
    AccInf.KANSA_FIXDATE = TDateTime::fromDate(QDate(2024, 3, 31));
    AccInf.KANSA_LOCK = 1;
    const TDateTime audited = TDateTime::fromDate(QDate(2024, 3, 1));
    const TDateTime open = TDateTime::fromDate(QDate(2024, 5, 1));
    const QString fix = QStringLiteral("R 06/03/31");
    // The index is the process kind. Kinds 0 and 4 to 6 name the fix date, kinds 1 to 3 speak of
    // the entry itself.
    const QString msgs[] = {
        fix + QStringLiteral("以前の日付は監査処理が終了しているため、入力が禁止されています。"),
        QStringLiteral("この仕訳は監査処理が終了しているため、修正は禁止されています。"),
        QStringLiteral("この仕訳は監査処理が終了しているため、削除は禁止されています。"),
        QStringLiteral("この仕訳は監査処理が終了しているため、削除取消は禁止されています。"),
        fix + QStringLiteral("以前の日付は監査処理が終了しているため、転送が禁止されています。"),
        fix + QStringLiteral("以前の日付は監査処理が終了しているため、削除は禁止されています。"),
        fix + QStringLiteral("以前の日付は監査処理が終了しているため、作成が禁止されています。"),
    };
    for (int kind = 0; kind <= 6; ++kind) {
        m_sink.clear();
        EXPECT_EQ(box->IsKansaZumiHizuke(kind, audited, 0, 1), 1) << kind;
        ASSERT_EQ(m_sink.count(), 1) << kind;
        EXPECT_EQ(m_sink.last().text, msgs[kind]) << kind;
        EXPECT_EQ(m_sink.last().type, MsgType::Warning) << kind;
    }
    m_sink.clear();
    // Kind 7 has no text: the date still counts as audited, but nothing is shown. A last argument
    // of 0 silences the message in the same way, and an open date answers 0.
    EXPECT_EQ(box->IsKansaZumiHizuke(7, audited, 0, 1), 1);
    EXPECT_EQ(box->IsKansaZumiHizuke(0, audited, 0, 0), 1);
    EXPECT_EQ(box->IsKansaZumiHizuke(0, open, 0, 1), 0);
    EXPECT_EQ(m_sink.count(), 0);
    // Western dates for an operator who does not show eras.
    SystemDef.NengoSwitch = 0;
    box->IsKansaZumiHizuke(4, audited, 0, 1);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("2024/03/31以前"))) << m_sink.last().text.toStdString();
}

} // namespace
