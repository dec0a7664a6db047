#include "tax/TaxPassError.h"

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
