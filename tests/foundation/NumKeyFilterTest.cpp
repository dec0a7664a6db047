/*
 * Checks which typed keys a numeric input field lets through, by kind of field. NumKeyFilter
 * judges the key alone, while NumKeyFilterEx also looks at the text already there and at whether
 * all of it is selected. Both hand back the key when it passes and the null character when it is
 * refused.
 */
#include "foundation/NumKeyFilter.h"

#include <gtest/gtest.h>

namespace {

constexpr QChar BS(0x0008);
constexpr QChar NUL(0x0000);

TEST(NumKeyFilterTest, KeysByKind)
{
    // Kind 0 takes digits only, without even backspace. Kind 1 adds backspace, 2 the point, 3 the
    // minus, and 4 has both. Kinds outside 0 to 4 let the tested letter through.
    struct Case {
        int kind;
        QChar key;
        bool passes;
    } cases[] = {
        {0, '5', true}, {0, BS, false}, {0, '.', false}, {0, '-', false}, {0, 'a', false},
        {1, '0', true}, {1, BS, true}, {1, '.', false}, {1, '-', false},
        {2, '9', true}, {2, BS, true}, {2, '.', true}, {2, '-', false},
        {3, BS, true}, {3, '-', true}, {3, '.', false},
        {4, '-', true}, {4, '.', true}, {4, BS, true}, {4, 'e', false},
        {5, 'x', true}, {-1, 'x', true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.key.unicode()));
        EXPECT_EQ(NumKeyFilter(c.key, c.kind), c.passes ? c.key : NUL);
    }
}

TEST(NumKeyFilterTest, KeysJudgedAgainstTheCurrentText)
{
    // A "0" is refused after texts such as "0", "-" or ".", but passes after "1." or "10". Kind 3
    // lets it follow ".", a character it does not take itself. A point needs some text without a
    // point in it; a minus needs an empty text. Selecting everything lifts these limits where
    // tested for kinds 2 and 3, since the key then replaces the text.
    struct Case {
        int kind;
        QString text;
        QChar key;
        bool allSelected;
        bool passes;
    } cases[] = {
        {0, "", '0', false, true},
        {0, "0", '0', false, false},
        {0, "00", '0', false, false},
        {0, "0", '0', true, false},      // kind 0 looks at the text only
        {0, "10", '0', false, true},
        {0, "0", '5', false, true},
        {0, "1", BS, false, false},
        {1, "1", BS, false, true},
        {1, "0", '0', false, false},
        {2, "0", '0', false, false},
        {2, "0", '0', true, true},
        {2, ".", '0', false, false},
        {2, "1.", '0', false, true},
        {2, "1", '.', false, true},
        {2, "1.", '.', false, false},
        {2, "", '.', false, false},
        {2, "1", '-', false, false},
        {2, "1", 'a', false, false},
        {3, "12", '-', false, false},
        {3, "12", '-', true, true},
        {3, "", '-', false, true},
        {3, "-", '0', false, false},
        {3, "-", '0', true, true},
        {3, ".", '0', false, true},
        {3, "1", '.', false, false},
        {4, ".", '0', false, false},
        {4, "-", '0', false, false},
        {4, "0", '0', false, false},
        {4, "-1", '.', false, true},
        {4, "", '-', false, true},
        {4, "3", '-', false, false},
        {4, "3", BS, false, true},
        {9, "", 'x', false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " [" + c.text.toStdString() + "] " + std::to_string(c.key.unicode())
                     + (c.allSelected ? " all" : ""));
        EXPECT_EQ(NumKeyFilterEx(c.text, c.key, c.kind, c.allSelected), c.passes ? c.key : NUL);
    }
}

} // namespace
