#pragma once
// A part a test needs and this machine lacks (root, a second user): under CI
// (CI=true), which has every part, the test fails; elsewhere it is skipped,
// never reported as passed.
#include <gtest/gtest.h>

#include <QtGlobal>

#define TV_SKIP_OR_FAIL_UNDER_CI(AWhy)                                                                               \
    do {                                                                                                             \
        if (qgetenv("CI") == "true")                                                                                 \
            FAIL() << (AWhy);                                                                                        \
        GTEST_SKIP() << (AWhy);                                                                                      \
    } while (false)
