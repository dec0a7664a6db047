#pragma once
// In-place sort of sort-key records (a text Key and the index of the row it
// belongs to) by Key, comparing UTF-16 code units. Hoare partition around the
// key of the middle element; the records move whole, so Key and row index stay
// together. Not stable: equal keys may change order, as the trial-balance
// lines that use it expect nothing else.
#include <QString>
#include <QtGlobal>
#include <utility>

template <class Container>
void QuickSortByKey(Container &items, qsizetype low, qsizetype high)
{
    if (low < 0)
        low = 0;
    if (high >= qsizetype(items.size()))
        high = qsizetype(items.size()) - 1;
    // Recurse into the smaller side and loop on the larger one to bound the depth.
    while (low < high) {
        qsizetype i = low;
        qsizetype j = high;
        const QString pivot = items[(low + high) / 2].Key;
        do {
            while (items[i].Key < pivot)
                ++i;
            while (pivot < items[j].Key)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - low < high - i) {
            if (low < j)
                QuickSortByKey(items, low, j);
            low = i;
        } else {
            if (i < high)
                QuickSortByKey(items, i, high);
            high = j;
        }
    }
}
