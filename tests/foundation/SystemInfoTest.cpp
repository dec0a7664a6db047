// System facts.
#include "foundation/SystemInfo.h"

#include <gtest/gtest.h>

namespace {

// Only bounds are checked, because version and user name depend on the machine.
TEST(SystemInfoTest, SystemFacts)
{
    EXPECT_GE(GetOSMajorVersion(), 6);
    const QString user = GetWinUserName();
    EXPECT_FALSE(user.isEmpty());
    EXPECT_LE(user.size(), 1024);
}

} // namespace
