#pragma once
// The error of the link export: a message for the user, the context it arose
// in and a code that tells the wizard how to report it (16 and 6 count as a
// stop, every other code as a failure).
#include <QString>

#include <stdexcept>

class EDataExportError : public std::runtime_error {
public:
    // The message becomes NativeError.
    EDataExportError(const QString &NativeError, const QString &Context, int ErrCode);

    QString Message() const { return FMessage; }
    QString Context() const { return FContext; }
    int ErrorCode() const { return FErrorCode; }

private:
    QString FMessage;
    QString FContext;
    int FErrorCode;
};
