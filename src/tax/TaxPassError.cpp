/*
 * Builds the errors that stop a tax pass, with the user's text and the place of failure kept side
 * by side.
 */
#include "tax/TaxPassError.h"

// The base class gets a UTF-8 copy for what(), while Message() returns the original QString.
ETaxPassError::ETaxPassError(const QString &message, const QString &context)
    : std::runtime_error(message.toStdString()), FMessage(message), FContext(context)
{
}

QString TaxPassFailureText(const QString &what, const QString &detail)
{
    QString text = QStringLiteral("消費税の集計処理に失敗しました。\r") + what;
    if (!detail.isEmpty())
        text += QStringLiteral("\r\r[詳細情報]\r") + detail;
    return text;
}

ETaxPassError TaxSumOverflowError(int taxCode, Currency rate, const ECurrencyOverflow &e)
{
    // The last % follows no digit pattern of its own and prints as the percent sign.
    const QString what = QStringLiteral("消費税コード%1（税率%2%）の仕訳の金額の合計が、計算できる範囲を超えています。")
                             .arg(taxCode)
                             .arg(rate.toString());
    return ETaxPassError(TaxPassFailureText(what, QString::fromUtf8(e.what())), QStringLiteral("ReadSiwakeSyuukei"));
}
