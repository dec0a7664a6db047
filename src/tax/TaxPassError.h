#pragma once
// Why a consumption-tax pass stopped before its figures were complete. The
// export turns it into its own error with the same message and context; the
// message is meant for the user as it stands.
#include "platform/rtl/Currency.h"

#include <QString>

#include <stdexcept>

class ETaxPassError : public std::runtime_error {
public:
    ETaxPassError(const QString &message, const QString &context);

    QString Message() const { return FMessage; }
    QString Context() const { return FContext; }

private:
    QString FMessage;
    QString FContext;
};

// The data maker's own failure text: "消費税の集計処理に失敗しました。", what was
// being done (tax code and rate where known) and, as detail, the engine's or
// library's own sentence.
QString TaxPassFailureText(const QString &what, const QString &detail);

// The aggregation stopped because the summed amounts of a tax code and rate
// leave the currency range: the failure text naming them, with the
// overflow's own sentence as detail.
ETaxPassError TaxSumOverflowError(int taxCode, Currency rate, const ECurrencyOverflow &e);

// The operator cancelled the pass through its progress callback.
class ETaxPassCancelled : public ETaxPassError {
public:
    using ETaxPassError::ETaxPassError;
};

// A pass was asked to start while another one was still filling the records
// (for example from an event handled during the progress callback).
class ETaxPassBusy : public ETaxPassError {
public:
    using ETaxPassError::ETaxPassError;
};
