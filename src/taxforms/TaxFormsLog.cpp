#include "taxforms/TaxFormsLog.h"

Q_LOGGING_CATEGORY(lcTaxForms, "tv.taxforms")
