/*
 * Table-driven checks of the start-up argument parser and the version check, with no window or
 * database involved. ParseStartupArgs takes the whole argument list and splits its single entry
 * into three numbers and a path. What it returns is either those values or a refusal that carries
 * the number of the offending field, which StartupFieldMessage turns into text for the user. The
 * version checks run one string through both the number conversion and the comparison with 17.0.0.
 */
#include "app/StartupArgs.h"

#include <gtest/gtest.h>

namespace {

struct ArgCase {
    QStringList args;
    TStartupArgs::Result result;
    // Counts from 1, as the user message does; 0 means no single field is to blame, which also
    // holds for TooMany.
    int badField;
    int handle, message, function;
    QString path;
};

TEST(StartupArgs, ParsesTheCallersArgument)
{
    // The path may be missing but the three numbers may not: "1234,32769,5" passes with an empty
    // path, while "1234" fails at field 2. 2147483648 is one above the largest 32-bit int, so it
    // is refused and does not wrap to a negative handle.
    const ArgCase cases[] = {
        {{}, TStartupArgs::Ok, 0, 0, 0, 0, QString()},
        {{QStringLiteral("1234,32769,5,C:\\out\\a.xml")}, TStartupArgs::Ok, 0, 1234, 32769, 5,
         QStringLiteral("C:\\out\\a.xml")},
        // A comma inside the path belongs to the path.
        {{QStringLiteral("1234,32769,5,C:\\out\\a,b.xml")}, TStartupArgs::Ok, 0, 1234, 32769, 5,
         QStringLiteral("C:\\out\\a,b.xml")},
        {{QStringLiteral("1234,32769,5")}, TStartupArgs::Ok, 0, 1234, 32769, 5, QString()},
        {{QStringLiteral("0,1,1,x.xml")}, TStartupArgs::Ok, 0, 0, 1, 1, QStringLiteral("x.xml")},
        {{QStringLiteral("1234,1,5,C:\\a"), QStringLiteral("b.xml")}, TStartupArgs::TooMany, 0, 0, 0, 0, QString()},
        {{QStringLiteral("-5,32769,5,x.xml")}, TStartupArgs::BadField, 1, 0, 0, 0, QString()},
        {{QStringLiteral("1234,-1,5,x")}, TStartupArgs::BadField, 2, 0, 0, 0, QString()},
        {{QStringLiteral("1234,1,-5,x")}, TStartupArgs::BadField, 3, 0, 0, 0, QString()},
        {{QStringLiteral("12a,1,5,x")}, TStartupArgs::BadField, 1, 0, 0, 0, QString()},
        {{QStringLiteral("2147483648,1,5,x")}, TStartupArgs::BadField, 1, 0, 0, 0, QString()},
        {{QStringLiteral("1234")}, TStartupArgs::BadField, 2, 0, 0, 0, QString()},
    };
    for (const ArgCase &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char('|')).toStdString());
        const TStartupArgs a = ParseStartupArgs(c.args);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.BadFieldNo, c.badField);
        // A refused row stops here, so the zeros in its value columns are fillers and promise
        // nothing about what the parser leaves there.
        if (c.result != TStartupArgs::Ok) continue;
        EXPECT_EQ(a.PHandle, c.handle);
        EXPECT_EQ(a.MessageID, c.message);
        EXPECT_EQ(a.FunctionID, c.function);
        EXPECT_EQ(a.ExpFilePath, c.path);
        // Tells a start without an argument from one whose handle is 0, as in "0,1,1,x.xml";
        // PHandle is 0 in both.
        EXPECT_EQ(a.HasArgument, !c.args.isEmpty());
    }
}

TEST(StartupArgs, RefusalNamesTheField)
{
    EXPECT_TRUE(StartupFieldMessage(2).contains(QStringLiteral("2番目")));
    EXPECT_TRUE(StartupFieldMessage(2).contains(QStringLiteral("メッセージ番号")));
}

TEST(StartupArgs, VersionCheck)
{
    const struct {
        const char *installed;
        int number;
        bool supported;
    } cases[] = {
        {"17.0.0", 170000, true}, {"17", 170000, true},     {"16.9.9", 160909, false}, {"", 0, false},
        {"17.0.0.1", 0, false},   {"17.1.2", 170102, true}, {"x.1", 100, false},       {"18", 180000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.installed);
        EXPECT_EQ(VersionNumber(QString::fromUtf8(c.installed)), c.number);
        EXPECT_EQ(IsVersionSupported(QString::fromUtf8(c.installed), QStringLiteral("17.0.0")), c.supported);
    }
}

} // namespace
