#pragma once
// Short Japanese explanations of Firebird status codes, shown beside the
// engine's own message in error boxes and written into the error logs.
#include <QString>

// The explanation of a Firebird status code, set in full-width parentheses.
// 335544788 is explained only with SQL code -901 and 336330817 only with
// -902; those two with another SQL code, and every code without an
// explanation, answer a single half-width blank " ".
QString GetIBErrorText(int Code, int SQLCode);
