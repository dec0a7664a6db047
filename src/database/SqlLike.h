#pragma once
// LIKE patterns from caller's text. A pattern is always a bound value used
// with "LIKE :P ESCAPE '\'": the caller's text is escaped so that its "%",
// "_" and "\" match themselves, and only the wildcards added here match
// anything.
#include <QString>

// The text with "\", "%" and "_" preceded by "\".
QString EscapeLikeText(const QString &AText);
// A pattern for texts that begin with AText.
QString LikePrefixPattern(const QString &AText);
