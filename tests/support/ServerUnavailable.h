#pragma once
// What a test does when the Firebird test server cannot be had.
#include <QString>

#include <gtest/gtest.h>

// A server test that cannot get its server skips, except under CI (CI=true),
// where it fails with the reason, so that a green run proves the server tests ran.
#define TV_SERVER_UNAVAILABLE(why)                                         \
    do {                                                                   \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))          \
            FAIL() << "the test server is not available: " << (why);       \
        else                                                               \
            GTEST_SKIP() << (why);                                         \
    } while (0)
