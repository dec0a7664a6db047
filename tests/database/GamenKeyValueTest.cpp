/*
 * Saves and reads back one text value per operator and screen id through the STYLECOLOR table of
 * the settings database. Each test drives a TGamenKeyValue and then compares its answers with the
 * raw rows from stored(), so a value that is only cached in the object would not pass. The last
 * test moves the store onto the accounting data's transaction, where its statements fail, to pin
 * down how errors are reported.
 */
#include "database/GamenKeyValue.h"

#include "StoreTestFixture.h"

namespace {

class GamenKeyValueTest : public SettingsStoreTest {
protected:
    // The colour columns are read too, so a save that touched them would show up in the
    // comparison.
    QStringList stored()
    {
        return defRows(QStringLiteral("SELECT OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,LINECOLOR4,LINECOLOR5,"
                                      "NETCOLOR1,NETCOLOR2,SSTR FROM STYLECOLOR ORDER BY OPCODE,STYLENAME"));
    }
    // The store writes text only, so the seven colour columns are expected at -1: operator 5, name
    // N and value V give "5|N|-1|-1|-1|-1|-1|-1|-1|V". Name and value go into one arg() call, so a
    // "%3" inside the name is not replaced by the value.
    static QString row(int opcode, const QString &name, const QString &value)
    {
        return QStringLiteral("%1|%2|-1|-1|-1|-1|-1|-1|-1|%3").arg(opcode).arg(name, value);
    }
};

TEST_F(GamenKeyValueTest, SavedValueIsRestoredPerOperator)
{
    TGamenKeyValue store;
    // No operator has been given to the store, yet the row below carries 10012: without setOPCODE
    // it works for the current operator.
    store.ValueHozon(QStringLiteral("TfmSample"), QStringLiteral("A=1;B=2"));
    EXPECT_EQ(store.ItemValue(), QStringLiteral("A=1;B=2"));
    EXPECT_EQ(stored(), QStringList{row(10012, QStringLiteral("020-TFMSAMPLE"), QStringLiteral("A=1;B=2"))});

    // Saving again updates the one row.
    store.ValueHozon(QStringLiteral("TfmSample"), QStringLiteral("A=3"));
    EXPECT_EQ(store.ValueFukugen(QStringLiteral("TfmSample")), QStringLiteral("A=3"));
    // A read hands its text over as the return value alone and leaves ItemValue empty, whereas a
    // save leaves the stored text there.
    EXPECT_TRUE(store.ItemValue().isEmpty());
    EXPECT_EQ(stored().size(), 1);

    // Another operator has rows of its own.
    store.setOPCODE(10013);
    EXPECT_TRUE(store.ValueFukugen(QStringLiteral("TfmSample")).isEmpty());
    store.ValueHozon(QStringLiteral("TfmSample"), QStringLiteral("other"));
    EXPECT_EQ(stored().size(), 2);
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(GamenKeyValueTest, RecordIdsAreUpperCaseAndCutToForty)
{
    // The prefix "020-" counts towards the forty characters, so 36 of the id remain: the six of
    // "Dialog" and 30 of the 40 x. The differing endings are lost.
    const QString long1 = QStringLiteral("Dialog") + QString(40, QLatin1Char('x')) + QStringLiteral("-one");
    const QString long2 = QStringLiteral("dialog") + QString(40, QLatin1Char('X')) + QStringLiteral("-two");
    // In " padded " the leading blank survives because the prefix stands before it; only the
    // trailing one goes.
    const struct {
        QString id;
        QString recordId;
    } cases[] = {
        {QStringLiteral("TfmAbc"), QStringLiteral("020-TFMABC")},
        {QStringLiteral("tfmabc"), QStringLiteral("020-TFMABC")},
        {QStringLiteral(" padded "), QStringLiteral("020- PADDED")},
        {long1, QStringLiteral("020-DIALOG") + QString(30, QLatin1Char('X'))},
        {long2, QStringLiteral("020-DIALOG") + QString(30, QLatin1Char('X'))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TGamenKeyValue::RecordId(c.id), c.recordId) << c.id.toStdString();

    TGamenKeyValue store;
    store.ValueHozon(QStringLiteral("TfmAbc"), QStringLiteral("first"));
    EXPECT_EQ(store.ValueFukugen(QStringLiteral("TFMABC")), QStringLiteral("first"));
    // Ids that agree in their first forty characters share one row.
    store.ValueHozon(long1, QStringLiteral("one"));
    EXPECT_EQ(store.ValueFukugen(long2), QStringLiteral("one"));
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(GamenKeyValueTest, ValueIsTrimmedAndCut)
{
    TGamenKeyValue store;
    // The ideographic space U+3000 is trimmed at both ends like an ordinary blank.
    store.ValueHozon(QStringLiteral("F"), QStringLiteral("\u3000 値 \u3000"));
    EXPECT_EQ(store.ValueFukugen(QStringLiteral("F")), QStringLiteral("値"));

    // The limit counts characters, not bytes: 1000 letters and 24 of the kana remain, although
    // each kana takes three bytes in UTF-8.
    const QString longValue = QString(1000, QLatin1Char('a')) + QString(1000, QChar(0x3042));
    store.ValueHozon(QStringLiteral("F"), longValue);
    EXPECT_EQ(store.ItemValue(), longValue.left(1024));
    EXPECT_EQ(store.ValueFukugen(QStringLiteral("F")), longValue.left(1024));

    // A cut that ends in blanks is trimmed again.
    const QString blanksAtCut = QString(1020, QLatin1Char('b')) + QString(10, QChar(0x3000)) + QStringLiteral("tail");
    // The cut keeps 1020 letters and four of the ten blanks, 1024 in all; the second trim then
    // leaves 1020.
    store.ValueHozon(QStringLiteral("F"), blanksAtCut);
    EXPECT_EQ(store.ValueFukugen(QStringLiteral("F")), QString(1020, QLatin1Char('b')));

    // A surrogate pair counts as one character when the value is cut.
    const QString pair = QStringLiteral("\U0002000B");
    // Each pair is two QChars, so the 1024 characters kept are 2048 QChars. A plain left(1024)
    // would keep only 512 characters.
    const QString pairs = pair.repeated(1100);
    store.ValueHozon(QStringLiteral("F"), pairs);
    EXPECT_EQ(store.ItemValue(), pair.repeated(1024));
    EXPECT_EQ(store.ValueFukugen(QStringLiteral("F")), pair.repeated(1024));
}

TEST_F(GamenKeyValueTest, NoOperatorNoRecordId)
{
    // This row would be found by a lookup for operator 0, so the empty answer below shows that a
    // store without an operator does not use it.
    defExec(QStringLiteral("INSERT INTO STYLECOLOR(OPCODE,STYLENAME,SSTR) VALUES(0,'020-F','zero')"));
    SystemDef.OPCODE = 0;
    TGamenKeyValue store;
    store.ValueHozon(QStringLiteral("F"), QStringLiteral("x"));
    EXPECT_TRUE(store.ValueFukugen(QStringLiteral("F")).isEmpty());
    store.setOPCODE(10012);
    // With a valid operator, an empty id alone is enough to stop both the save and the read.
    store.ValueHozon(QString(), QStringLiteral("x"));
    EXPECT_TRUE(store.ValueFukugen(QString()).isEmpty());
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(GamenKeyValueTest, ClearRecordDeletesEveryRow)
{
    // The row belongs to another operator and has no "020-" name, yet ClearRecord removes it as
    // well: the deletion is not limited to what this store saved.
    defExec(QStringLiteral("INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,SSTR) VALUES(5,'GRID',255,'')"));
    TGamenKeyValue store;
    store.ValueHozon(QStringLiteral("F"), QStringLiteral("x"));
    ASSERT_EQ(stored().size(), 2);
    store.ClearRecord();
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(GamenKeyValueTest, ErrorsNeverReachTheCaller)
{
    // The data set has no STYLECOLOR table: every statement fails there.
    TGamenKeyValue store;
    store.SetTransaction(DM->IBTransactionDAT);
    EXPECT_NO_THROW(store.ValueHozon(QStringLiteral("F"), QStringLiteral("x")));
    // A failed read answers the same empty string as a missing row; only the message shown tells
    // them apart.
    EXPECT_NO_THROW(EXPECT_TRUE(store.ValueFukugen(QStringLiteral("F")).isEmpty()));
    EXPECT_NO_THROW(store.ClearRecord());
    // Reported, since each call started the transaction itself, and ended.
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("画面値の保存に失敗しました。")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("前回の画面値の取得に失敗しました。")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("画面値のレコード削除に失敗しました。")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());

    // In the caller's transaction: silent, and the transaction stays the caller's.
    m_sink.clear();
    DM->IBTransactionDAT.start();
    EXPECT_NO_THROW(store.ValueHozon(QStringLiteral("F"), QStringLiteral("x")));
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.rollback();
}

} // namespace
