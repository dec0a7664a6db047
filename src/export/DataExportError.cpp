/*
 * Gives std::runtime_error the message as UTF-8 for what() and keeps the QString for Message().
 */
#include "export/DataExportError.h"

EDataExportError::EDataExportError(const QString &NativeError, const QString &Context, int ErrCode)
    : std::runtime_error(NativeError.toStdString())
    , FMessage(NativeError)
    , FContext(Context)
    , FErrorCode(ErrCode)
{
}
