#pragma once
// The text form of a string list, as the runtime's string lists read and
// write it: a text splits at CR LF, CR or LF, and a break at the very end
// starts no further line; lines join with CR LF after every line.
#include <QString>
#include <QStringList>

namespace textlines {

QStringList split(const QString &text);
QString join(const QStringList &lines);

} // namespace textlines
