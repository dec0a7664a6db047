#include "tax/TaxPassError.h"

ETaxPassError::ETaxPassError(const QString &message, const QString &context)
    : std::runtime_error(message.toStdString()), FMessage(message), FContext(context)
{
}
