#include "taxforms/TaxFormsLog.h"

// Warnings only unless asked for (QT_LOGGING_RULES).
Q_LOGGING_CATEGORY(lcTaxForms, "tv.taxforms", QtWarningMsg)
