/*
 * Checks the cash flow item rows of the general and the medical layout. SetSikinguriItemTable
 * fills the global SikinguriItemTable, which the first two tests read back, while SikinguriItems
 * returns the rows of a layout directly. Because the global table outlives a test, the fixture
 * puts its former content back after each one.
 */
#include "foundation/CashFlowItems.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

class CashFlowItemsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = SikinguriItemTable; }
    void TearDown() override { SikinguriItemTable = saved; }
    TSikinguriItemArray saved;
};

// Linear search that returns the name of the first row with this code. An absent code gives
// "<missing>" instead of an empty text, so a case can expect absence by name, as code 47 does for
// the medical layout.
QString nameOf(const TSikinguriItemArray &table, const QString &code)
{
    for (const TSikinguriItemRec &r : table)
        if (r.Code == code)
            return r.Name;
    return QStringLiteral("<missing>");
}

} // namespace

TEST_F(CashFlowItemsTest, SwitchingLayoutsReplacesTheRows)
{
    SetSikinguriItemTable(vqztBasic);
    EXPECT_EQ(SikinguriItemTable.size(), 39);
    SetSikinguriItemTable(vqztJorvaKesh);
    EXPECT_EQ(SikinguriItemTable.size(), 38);
    SetSikinguriItemTable(vqztBasic);
    EXPECT_EQ(SikinguriItemTable.size(), 39);
    // Any value other than the medical layout gives the general rows.
    SetSikinguriItemTable(static_cast<TVqZaimuDataType>(7));
    EXPECT_EQ(SikinguriItemTable.size(), 39);
    ClearSikinguriItemTable();
    EXPECT_TRUE(SikinguriItemTable.isEmpty());
}

TEST_F(CashFlowItemsTest, RowsOfBothLayouts)
{
    struct Layout {
        TVqZaimuDataType type;
        // A row carries a section text just where its section ends; the other rows must leave the
        // field empty.
        QSet<QString> sectionEnds; // codes of the last item of each section
    };
    const Layout layouts[] = {
        {vqztBasic, {"18", "30", "32", "36", "42", "47"}},
        {vqztJorvaKesh, {"17", "30", "32", "35", "40", "46"}},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(int(l.type));
        SetSikinguriItemTable(l.type);
        const TSikinguriItemArray &t = SikinguriItemTable;
        ASSERT_FALSE(t.isEmpty());
        EXPECT_EQ(t.first().Code, QStringLiteral("0"));
        EXPECT_EQ(t.first().Name, QStringLiteral("－"));
        EXPECT_TRUE(t.first().Section.isEmpty());
        EXPECT_EQ(t.last().Code, QStringLiteral("99"));
        EXPECT_EQ(t.last().Name, QStringLiteral("流動性現預金"));
        // Starts below the first code, 0, so the strict comparison holds for the first row too.
        int previous = -1;
        QStringList sections;
        for (const TSikinguriItemRec &r : t) {
            SCOPED_TRACE(r.Code.toStdString());
            bool ok = false;
            const int code = r.Code.toInt(&ok);
            ASSERT_TRUE(ok);
            EXPECT_GT(code, previous); // ascending, no repeats
            previous = code;
            EXPECT_FALSE(r.Name.isEmpty());
            // Compares both ways: a listed code without a section text fails, and so does a
            // section text on an unlisted code.
            EXPECT_EQ(!r.Section.isEmpty(), l.sectionEnds.contains(r.Code));
            if (!r.Section.isEmpty()) {
                EXPECT_TRUE(r.Section.startsWith(u'（') && r.Section.endsWith(u'）'));
                sections << r.Section;
            }
        }
        // The texts are collected in row order, so this also fixes the order of the sections. The
        // names come in pairs because each of the three balances has two sections in a row.
        EXPECT_EQ(sections, QStringList({"（経常収支）", "（経常収支）", "（設備等収支）",
                                         "（設備等収支）", "（財務収支）", "（財務収支）"}));
    }
}

TEST_F(CashFlowItemsTest, SameCodeMeansDifferentItemsPerLayout)
{
    struct Case { const char *code; const char16_t *general; const char16_t *medical; };
    const Case cases[] = {
        {"11", u"現金売上", u"窓口収入"},
        {"18", u"その他の収入", u"給与費"},
        {"35", u"法人税等", u"その他の支出"},
        {"45", u"定期性預金預入", u"法人税等"},
        {"47", u"その他の支出", u"<missing>"},
    };
    // Fetching the rows by value of the layout lets both lists be held side by side, which the
    // single global table can't do.
    const TSikinguriItemArray general = SikinguriItems(vqztBasic);
    const TSikinguriItemArray medical = SikinguriItems(vqztJorvaKesh);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(nameOf(general, QString::fromLatin1(c.code)), QString::fromUtf16(c.general));
        EXPECT_EQ(nameOf(medical, QString::fromLatin1(c.code)), QString::fromUtf16(c.medical));
    }
}
