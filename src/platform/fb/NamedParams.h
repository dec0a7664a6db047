#pragma once
// Named parameters in SQL text: ":NAME" becomes a positional marker before the
// text goes to the server, so values are always bound and never pasted. A colon
// inside a string literal, a quoted identifier or a comment is left alone.
// Names are compared without regard to case; the same name may appear more
// than once and then binds the same value at each place.
#include <QString>
#include <QStringList>

namespace fb {

struct NamedParamSql {
    QString sql;          // the text with each ":NAME" replaced by "?"
    QStringList names;    // upper-cased name of each marker, in order of position
    QStringList distinct; // each name once, in order of first appearance
};

NamedParamSql parseNamedParams(const QString &sql);

} // namespace fb
