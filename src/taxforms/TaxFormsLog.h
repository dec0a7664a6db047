#pragma once
// Log category of the consumption-tax calculation.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTaxForms)
