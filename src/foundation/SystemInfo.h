#pragma once
// A few facts about the system the program runs on.
#include <QString>

// Major version of the system the program behaves as; where Qt cannot name a
// Windows version the program follows the current Windows generation (10).
int GetOSMajorVersion();
inline constexpr int FollowedWindowsMajorVersion = 10;

// Name of the logged-on user (at most 1024 characters); empty on failure.
QString GetWinUserName();
