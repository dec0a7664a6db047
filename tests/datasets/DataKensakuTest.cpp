// Stored search conditions: the sort-column and data-kind tables, the table
// routines against the system database, a row locked by a second connection,
// and the search form's values.
#include "DataListFixture.h"

#include "datasets/DataKensaku.h"

TEST(DataKensakuTables, SortColumnConversionBothWays)
{
    struct Case {
        int stored;
        int grid;
    };
    // The stored codes do not follow the grid order: 0 is column 11, 1 to 5 are 14 to 18, and 6 is
    // 12. Column 13 has no code.
    for (const Case c : {Case{0, 11}, {1, 14}, {2, 15}, {3, 16}, {4, 17}, {5, 18}, {6, 12}}) {
        EXPECT_EQ(ConvReadSortCol(c.stored), c.grid) << c.stored;
        EXPECT_EQ(ConvWriteSortCol(c.grid), c.stored) << c.grid;
    }
    // Unknown values on either side fall back to the first column.
    EXPECT_EQ(ConvReadSortCol(9), 0);
    EXPECT_EQ(ConvReadSortCol(-1), 0);
    EXPECT_EQ(ConvWriteSortCol(13), 0);
    EXPECT_EQ(ConvWriteSortCol(0), 0);
    // The trip through the table does not return an unknown column: 13 is stored as 0, which reads
    // as 11. An unknown stored code such as 9 reads as 0 instead.
    EXPECT_EQ(ConvReadSortCol(ConvWriteSortCol(13)), 11);
}

TEST(DataKensakuTables, DataKindChoice)
{
    struct Case {
        int dataType, codeType;
        QString text;
    };
    // Types 1 and 3 ignore the code type, as 1,7 and 3,9 show. Type 2 needs a code from 1 to 4, so
    // 2,5 falls back to the empty choice, and so does type 4.
    const Case cases[] = {
        {0, 0, "選択なし"},  {1, 1, "法人"},          {1, 7, "法人"},         {2, 1, "個人(一般)"},
        {2, 2, "個人(不動産)"}, {2, 3, "個人(クリニック)"}, {2, 4, "個人(農業)"}, {2, 5, "選択なし"},
        {3, 1, "医療法人"},   {3, 9, "医療法人"},      {4, 1, "選択なし"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DataKensakuKindTexts().at(DataKensakuKindIndex(c.dataType, c.codeType)), c.text)
            << c.dataType << "," << c.codeType;
    // And back: every index gives the kinds that select it again.
    for (int i = 0; i < DataKensakuKindTexts().size(); ++i) {
        int dt = -1, ct = -1;
        DataKensakuKindTypes(i, dt, ct);
        // The check runs from index to kinds and back, since the other direction loses detail: 1,1
        // and 1,7 both show 法人.
        EXPECT_EQ(DataKensakuKindIndex(dt, ct), i);
    }
}

class DataKensakuStoreTest : public DataListTest {
protected:
    // Reads the table by its file and not through the store, so a mistake in the store's own
    // select cannot hide one in its update. The fixed order lets tests compare rows by position.
    QStringList stored() const
    {
        return def(QStringLiteral("SELECT OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,"
                                  "SEIHINNAME,SORTCOL,SORTTYPE FROM KENSAKUJYOKEN ORDER BY OPCODE,LISTTYPE"));
    }
};

TEST_F(DataKensakuStoreTest, FirstSelectInsertsAnEmptyRowThenReadsWhatWasStored)
{
    TDataListKensakuStore store(*DM);
    store.setProcType(3);
    TDataKensakuRec rec;
    // A leftover name shows that the select overwrites the record even when it has just inserted
    // the row.
    rec.DataName = QStringLiteral("残り物");
    EXPECT_EQ(store.SelectRecord(&rec), 1);
    EXPECT_EQ(rec.OPCODE, 10012);
    EXPECT_EQ(rec.ListType, 3);
    EXPECT_TRUE(rec.DataName.isEmpty());
    ASSERT_EQ(stored().size(), 1);
    // The operator code comes from SystemDef and the list type from setProcType; the numbers start
    // at 0 and the texts empty.
    EXPECT_EQ(stored().first(), QStringLiteral("10012|3|0|0|0|||0|||0|0"));

    rec.JyokenUse = 1;
    rec.DataType = 2;
    rec.CodeType = 3;
    rec.DataCode = QStringLiteral("A1");
    rec.DataName = QStringLiteral("商事");
    rec.Tanto = 12;
    rec.DataVer = QStringLiteral("17.0");
    rec.Seihin = QStringLiteral("25版");
    // Grid column 12 appears as code 6 in the stored row below.
    rec.SortCol = 12;
    rec.SortType = 1;
    EXPECT_EQ(store.UpdateRecord(&rec), 1);
    EXPECT_EQ(stored().first(), QStringLiteral("10012|3|1|2|3|A1|商事|12|17.0|25版|6|1"));

    // A fresh record makes the comparison meaningful, as its values can come from nowhere but the
    // table. The row count of 1 afterwards shows that a second select inserts nothing.
    TDataKensakuRec back;
    EXPECT_EQ(store.SelectRecord(&back), 1);
    EXPECT_EQ(back, rec);
    EXPECT_EQ(stored().size(), 1);

    // The sort update touches only the sort fields; grid 13 is stored as 0
    // and reads back as the first column, 11.
    back.DataName = QStringLiteral("書かれない");
    back.SortCol = 13;
    back.SortType = 0;
    EXPECT_EQ(store.UpdateRecordSortField(&back), 1);
    EXPECT_EQ(stored().first(), QStringLiteral("10012|3|1|2|3|A1|商事|12|17.0|25版|0|0"));
    EXPECT_EQ(store.SelectRecord(&back), 1);
    EXPECT_EQ(back.SortCol, 11);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataKensakuStoreTest, StoredUnknownSortColumnReadsAsZeroAndListTypesAreApart)
{
    exec(m_def, QStringLiteral("INSERT INTO KENSAKUJYOKEN (OPCODE,LISTTYPE,SORTCOL,SORTTYPE,DATANAME) "
                               "VALUES (10012,1,9,1,'一')"));
    TDataListKensakuStore store(*DM);
    store.setProcType(1);
    TDataKensakuRec rec;
    ASSERT_EQ(store.SelectRecord(&rec), 1);
    EXPECT_EQ(rec.SortCol, 0);
    EXPECT_EQ(rec.DataName, QStringLiteral("一"));
    // Type 2 has no row yet, so the select adds one and clears the name read for type 1.
    store.setProcType(2);
    ASSERT_EQ(store.SelectRecord(&rec), 1);
    EXPECT_TRUE(rec.DataName.isEmpty());
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(DataKensakuStoreTest, RowLockedByAnotherConnectionFailsAtOnceWithTheMessage)
{
    TDataListKensakuStore store(*DM);
    TDataKensakuRec rec;
    // The first select inserts the row that the second connection then updates.
    ASSERT_EQ(store.SelectRecord(&rec), 1);

    fb::Database other;
    other.connect({m_def, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    fb::Transaction tr(other);
    tr.start();
    fb::Query q(other, tr);
    q.setSql(QStringLiteral("UPDATE KENSAKUJYOKEN SET DATANAME='他' WHERE OPCODE=10012"));
    // The update is left uncommitted, so its transaction holds the row until the rollback below.
    q.execute();

    rec.DataName = QStringLiteral("自分");
    EXPECT_EQ(store.UpdateRecord(&rec), 0);
    ASSERT_EQ(m_sink.count(), 1);
    // Just the fixed beginning is compared, leaving room for further text after it.
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("検索条件レコードの更新に失敗しました。")));
    EXPECT_EQ(store.UpdateRecordSortField(&rec), 0);
    EXPECT_EQ(m_sink.count(), 2);
    // A failed update must not leave the store's transaction open.
    EXPECT_FALSE(store.transaction().inTransaction());

    tr.rollback();
    // The same record can be written after the rollback without selecting it again.
    EXPECT_EQ(store.UpdateRecord(&rec), 1);
    EXPECT_EQ(def(QStringLiteral("SELECT DATANAME FROM KENSAKUJYOKEN")), QStringList{QStringLiteral("自分")});
}

TEST_F(DataKensakuStoreTest, FormShowsTheRecordAndOkTakesWhatWasTyped)
{
    exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (1, 15, '担当者五')"));
    TDataListKensakuForm form;
    form.loadChoices(*DM, 1);
    // At least the empty choice and operators 12 and 15 of group 1.
    ASSERT_GE(form.tantoChoice().Texts.size(), 3);
    EXPECT_EQ(form.tantoChoice().Texts.first(), QStringLiteral("選択なし"));
    EXPECT_EQ(form.versionChoice().Texts.first(), QStringLiteral("選択なし"));

    TDataKensakuRec rec;
    rec.OPCODE = 10012;
    rec.ListType = 3;
    rec.DataType = 3;
    rec.CodeType = 2;
    rec.Tanto = 15;
    rec.SortCol = 14;
    form.Prepare(rec);
    // Type 3 takes any code type, so 3,2 shows 医療法人, which is index 4.
    EXPECT_EQ(form.KindIndex, 4);
    EXPECT_EQ(form.tantoChoice().Texts.at(form.TantoIndex), QStringLiteral("15:担当者五"));

    // A person who no longer exists shows the empty choice.
    rec.Tanto = 99;
    form.Prepare(rec);
    EXPECT_EQ(form.TantoIndex, 0);

    form.KindIndex = 3;
    form.Code = QStringLiteral(" 01");
    form.ListName = QStringLiteral("株式 ");
    // The position is looked up by key, so the test does not depend on how the operators are
    // sorted.
    form.TantoIndex = form.tantoChoice().Keys.indexOf(QStringLiteral("12"));
    form.Yukou = true;
    // Index 3 turns into kinds 2,2 and the chosen person into 12. Blanks at either end of the
    // typed texts are kept, while the sort column and list type, which the form does not edit
    // here, come from the record passed in.
    const TDataKensakuRec ok = form.Accept(rec);
    EXPECT_EQ(ok.DataType, 2);
    EXPECT_EQ(ok.CodeType, 2);
    EXPECT_EQ(ok.DataCode, QStringLiteral(" 01"));
    EXPECT_EQ(ok.DataName, QStringLiteral("株式 "));
    EXPECT_EQ(ok.Tanto, 12);
    EXPECT_EQ(ok.JyokenUse, 1);
    EXPECT_TRUE(ok.DataVer.isEmpty());
    EXPECT_EQ(ok.SortCol, 14);
    EXPECT_EQ(ok.ListType, 3);
}
