#include "foundation/IBErrorTexts.h"

#include <gtest/gtest.h>

#include <QString>

#include <utility>
#include <vector>

namespace {

struct TextCase {
    int code;
    int sqlCode;
    const char *text; // UTF-8
};

// Rows whose wording is fixed (callers and users know them).
const std::vector<TextCase> kFixedRows = {
    {335544321, -802, "（算術式の例外，数値のオーバーフロー，文字列の切り捨てのいずれかが発生しました）"},
    {335544333, -902, "（isc 内部のソフトウェア一貫性チェック）"},
    {335544336, -913, "（デッドロック：変更できません。）"},
    {335544344, -902, "（ファイルの入出力エラーが発生しました）"},
    {335544345, -901, "（NO WAIT トランザクションのロックが衝突しています）"},
    {335544347, -625, "（他のテーブルが参照しています。『列の値で検査エラーが発生しました』）"},
    {335544349, -803, "（指定のコード（索引）は既に登録されています。『索引は重複値を格納できません』）"},
    {335544352, -551, "（アクセスは許可されていません）"},
    {335544375, -924, "（データベースが使用できません）"},
    {335544421, -923, "（リモートインターフェースにより接続が拒否されました）"},
    {335544466, -530, "（他のテーブルが参照しているか？ 又は、マスターが登録されていません。,『キーの追加・削除・変更はできません』）"},
    {335544472, -902, "（ユーザー名とパスワードが定義されていません。）"},
    {335544569, -104, "（動的SQL エラー）"},
    {335544578, -206, "（未知の列を指定しました）"},
    {335544580, -204, "（未知のテーブルです）"},
    {335544665, -803, "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"},
    {336330766, 0, "（データベースの上書きはできません。）"},
    // Explained only together with one SQL code.
    {335544788, -901, "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）"},
    {336330817, -902, "（ディレクトリ名・データーベスに全角文字は使用できません。）"},
};

// Codes answered with a single blank: the SQL-code bound rows with another
// SQL code, the network loss, the gaps between the covered ranges and codes
// outside them.
const std::vector<std::pair<int, int>> kBlankCodes = {
    {335544788, -902}, {335544788, 0},    {336330817, -901}, {336330817, 0},
    {335544721, -902}, {335544379, 0},    {335544385, 0},    {335544387, 0},
    {335544398, 0},    {335544402, 0},    {335544417, 0},    {335544422, 0},
    {335544440, 0},    {335544448, 0},    {335544468, 0},    {335544505, 0},
    {335544702, 0},    {335544320, 0},    {336330765, 0},    {336330767, 0},
    {0, 0},            {-1, -1},
};

// The covered ranges of status codes (both ends included).
const std::vector<std::pair<int, int>> kCoveredRanges = {
    {335544321, 335544378}, {335544380, 335544384}, {335544386, 335544386}, {335544388, 335544397},
    {335544403, 335544416}, {335544418, 335544421}, {335544424, 335544439}, {335544441, 335544447},
    {335544450, 335544467}, {335544469, 335544504}, {335544506, 335544701}, {336330766, 336330766},
};

TEST(GetIBErrorText, FixedRowsAnswerTheirExactText)
{
    for (const TextCase &c : kFixedRows)
        EXPECT_EQ(GetIBErrorText(c.code, c.sqlCode), QString::fromUtf8(c.text)) << c.code << " / " << c.sqlCode;
}

TEST(GetIBErrorText, OnlyTheTwoBoundRowsDependOnTheSqlCode)
{
    for (const TextCase &c : kFixedRows) {
        if (c.code == 335544788 || c.code == 336330817)
            continue;
        for (int sqlCode : {0, -1, -803, -901, -902})
            EXPECT_EQ(GetIBErrorText(c.code, sqlCode), QString::fromUtf8(c.text)) << c.code << " / " << sqlCode;
    }
}

TEST(GetIBErrorText, UncoveredCodesAnswerOneBlank)
{
    for (const auto &[code, sqlCode] : kBlankCodes)
        EXPECT_EQ(GetIBErrorText(code, sqlCode), QStringLiteral(" ")) << code << " / " << sqlCode;
}

// Every code of the covered ranges has an explanation in full-width
// parentheses; together with the two SQL-code bound rows that makes 368.
TEST(GetIBErrorText, EveryCoveredCodeHasAnExplanation)
{
    int covered = 0;
    for (const auto &[first, last] : kCoveredRanges) {
        for (int code = first; code <= last; ++code) {
            const QString text = GetIBErrorText(code, 0);
            ++covered;
            EXPECT_TRUE(text.size() > 2 && text.startsWith(u'（') && text.endsWith(u'）')) << code << ": "
                                                                                           << text.toStdString();
        }
    }
    for (const auto &[code, sqlCode] : {std::pair{335544788, -901}, std::pair{336330817, -902}}) {
        EXPECT_TRUE(GetIBErrorText(code, sqlCode).startsWith(u'（')) << code;
        ++covered;
    }
    EXPECT_EQ(covered, 368);
}

} // namespace
