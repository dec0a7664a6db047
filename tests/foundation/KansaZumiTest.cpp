/*
 * Checks when IsKansaZumiHizuke reports an entry date as audited, which depends on the arguments
 * passed in and on the globals AccInf, SystemDef and SeihinKbn. The fixture sets up a state in
 * which the audit lock applies, and each table row then overwrites the globals its test varies
 * before the call is compared with the expected result. The first test moves the date around the
 * fix date; the second keeps one early date and varies the lock, the dates and the operator.
 */
#include "foundation/KansaZumi.h"

#include "foundation/GlobalRecords.h"

#include <gtest/gtest.h>

class AuditDateTest : public ::testing::Test {
protected:
    // The first test relies on these values: both dates present, the lock at 1 and a level below
    // 9. Changing one can turn its audited rows into unaudited ones.
    void SetUp() override
    {
        resetGlobals();
        AccInf.KANSA_DATE = TDateTime::encode(2024, 5, 10);
        AccInf.KANSA_FIXDATE = TDateTime::encode(2024, 3, 31);
        AccInf.KANSA_LOCK = 1;
        SystemDef.OPLevel = 1;
    }
    void TearDown() override { resetGlobals(); }
};

TEST_F(AuditDateTest, DatesUpToTheFixDateAreAudited)
{
    // On the fix date itself, an entry with kessan 1 counts as audited only if fixKessan is set,
    // while kessan 0 counts either way. Adding 0.75 of a day gives 18:00 on 31 March, which must
    // still compare as the fix date.
    struct Case {
        const char *what;
        TDateTime date;
        int kessan;
        bool fixKessan;
        bool audited;
    } cases[] = {
        {"normal entry on the fix date", TDateTime::encode(2024, 3, 31), 0, false, true},
        {"settlement entry on the fix date", TDateTime::encode(2024, 3, 31), 1, false, false},
        {"settlement entry on the fix date, settlement audited", TDateTime::encode(2024, 3, 31), 1, true, true},
        {"normal entry on the fix date, settlement audited", TDateTime::encode(2024, 3, 31), 0, true, true},
        {"the day before", TDateTime::encode(2024, 3, 30), 1, false, true},
        {"the day after", TDateTime::encode(2024, 4, 1), 0, false, false},
        {"the day after, settlement audited", TDateTime::encode(2024, 4, 1), 0, true, false},
        {"entry time of day does not matter", TDateTime(TDateTime::encode(2024, 3, 31).value() + 0.75), 0, true, true},
        {"no date", TDateTime(), 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AccInf.KANSA_FIXKessanSiwake = c.fixKessan;
        EXPECT_EQ(IsKansaZumiHizuke(c.date, c.kessan), c.audited);
    }
}

TEST_F(AuditDateTest, LockAndOperatorRules)
{
    // Well before the 31 March fix date, so the date comparison never decides a row.
    const TDateTime early = TDateTime::encode(2024, 1, 5);
    struct Case {
        const char *what;
        int lock;
        bool kansaDate;
        bool fixDate;
        bool accountant;
        int level;
        // Value 3 cancels the exemption that accountants and level 9 otherwise have.
        int seihin;
        bool audited;
    } cases[] = {
        {"locked", 1, true, true, false, 1, 0, true},
        {"not locked", 0, true, true, false, 1, 0, false},
        {"no audit date", 1, false, true, false, 1, 0, false},
        {"no fix date", 1, true, false, false, 1, 0, false},
        {"accountant passes", 1, true, true, true, 1, 0, false},
        {"level 9 passes", 1, true, true, false, 9, 0, false},
        {"accountant under product kind 3 is stopped", 1, true, true, true, 1, 3, true},
        {"level 9 under product kind 3 is stopped", 1, true, true, false, 9, 3, true},
        {"level 8 is stopped", 1, true, true, false, 8, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row assigns all six globals, so no setting carries over from the row before.
        AccInf.KANSA_LOCK = c.lock;
        AccInf.KANSA_DATE = c.kansaDate ? TDateTime::encode(2024, 5, 10) : TDateTime();
        AccInf.KANSA_FIXDATE = c.fixDate ? TDateTime::encode(2024, 3, 31) : TDateTime();
        SystemDef.OPAccount = c.accountant;
        SystemDef.OPLevel = c.level;
        SeihinKbn = std::uint8_t(c.seihin);
        EXPECT_EQ(IsKansaZumiHizuke(early, 0), c.audited);
    }
}
