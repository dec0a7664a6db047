/*
 * Checks an in-place sort of key and row-index pairs over an inclusive index range. keysOf numbers
 * each key with its position in the input, so a sorted item can be traced back to its row. One
 * test compares random lists with std::sort; the other fixes the UTF-16 order, a partial range and
 * an empty range.
 */
#include "foundation/QuickSortByKey.h"

#include "foundation/BalanceRecs.h"

#include <gtest/gtest.h>

#include <QList>
#include <QRandomGenerator>
#include <algorithm>

namespace {

QList<TQSORT> keysOf(const QStringList &keys)
{
    QList<TQSORT> items;
    for (int i = 0; i < keys.size(); ++i)
        items.append(TQSORT{keys[i], i});
    return items;
}

TEST(QuickSortByKeyTest, SortsByKeyAndMovesTheRowIndexAlong)
{
    // The fixed seed gives the same lists on each run, so a failure can be repeated.
    QRandomGenerator rng(12345);
    for (int round = 0; round < 30; ++round) {
        QStringList keys;
        // The upper bound is exclusive: n is 0 to 59, and n = 0 calls the sort with the range 0 to
        // -1.
        const int n = int(rng.bounded(0, 60));
        for (int i = 0; i < n; ++i)
            keys << QString::number(rng.bounded(0, 20)).rightJustified(3, QLatin1Char('0'));
        QList<TQSORT> items = keysOf(keys);
        QuickSortByKey(items, 0, items.size() - 1);

        QStringList sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(items.size(), sorted.size());
        // Equal keys are frequent here, so comparing keys alone could miss a lost or doubled row;
        // sorted, the indexes must be exactly 0 to n-1.
        QList<int> seen;
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Key, sorted[i]);
            EXPECT_EQ(keys[items[i].Rec], items[i].Key); // the index still names its row
            seen << items[i].Rec;
        }
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], i);
    }
}

TEST(QuickSortByKeyTest, ComparesUtf16UnitsAndKeepsOutsideTheRange)
{
    const QString pair = QStringLiteral("😀");      // high surrogate 0xD83D
    const QString kana = QStringLiteral("ｱ");       // 0xFF71
    QList<TQSORT> items = keysOf({"b", "B", "a", kana, pair, QStringLiteral("漢")});
    QuickSortByKey(items, 0, items.size() - 1);
    QStringList order;
    for (const auto &it : items)
        order << it.Key;
    // Ordinal: capitals before small letters, a surrogate pair before half-width katakana.
    EXPECT_EQ(order, QStringList({"B", "a", "b", QStringLiteral("漢"), pair, kana}));

    QList<TQSORT> part = keysOf({"z", "y", "d", "c", "b", "a"});
    // Only positions 2 to 4 (d, c, b) are sorted; the smallest key, a, stays at position 5.
    QuickSortByKey(part, 2, 4);
    QStringList partOrder;
    for (const auto &it : part)
        partOrder << it.Key;
    EXPECT_EQ(partOrder, QStringList({"z", "y", "b", "c", "d", "a"}));

    QList<TQSORT> untouched = keysOf({"b", "a"});
    QuickSortByKey(untouched, 1, 0);
    EXPECT_EQ(untouched, keysOf({"b", "a"}));
}

} // namespace
