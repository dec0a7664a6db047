#pragma once
// Schema lookups in the Firebird system tables and generator access. Names are
// compared exactly as the database stores them (upper case for names that
// were not quoted), always through bound parameters. Each call runs in the
// given transaction on its (first) database under the own-transaction rule:
// it starts the transaction only when it is not active and commits only what
// it started.
#include "platform/fb/Error.h"

#include <QString>

namespace fb {

class Transaction;

bool tableExists(Transaction &tr, const QString &table);
bool fieldExists(Transaction &tr, const QString &table, const QString &field);
bool viewExists(Transaction &tr, const QString &view);
bool procedureExists(Transaction &tr, const QString &procedure);
bool triggerExists(Transaction &tr, const QString &trigger);

// A name that may stand in SQL text where no parameter is allowed: a letter,
// then letters, digits, "_" or "$", at most 31 characters.
bool isPlainIdentifier(const QString &name);

// Current value of a generator (GEN_ID(name, 0)). The name must be a plain
// identifier, else fb::Error (code 0) is thrown and nothing is sent.
qint64 generatorValue(Transaction &tr, const QString &name);
// Sets the generator's current value (SET GENERATOR name TO value).
void setGeneratorValue(Transaction &tr, const QString &name, qint64 value);

} // namespace fb
