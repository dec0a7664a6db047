#pragma once
// Query factories: a statement already bound to the right database and
// transaction of the data module, with an empty SQL text. The caller owns the
// object and must free it before the data module's connections go away.
//
//   "ACCDEF"       the system database and its transaction
//   anything else  the open data set ("ACCDAT" by convention) and its main
//                  transaction, or its snapshot transaction on request
#include "platform/fb/Query.h"

#include <QString>

#include <memory>

class TDM;

inline const QString DbNameAccDef = QStringLiteral("ACCDEF");
inline const QString DbNameAccDat = QStringLiteral("ACCDAT");

// UseSecondTransaction puts a data-set query on IBTransactionDATSS; it is
// ignored for the system database. Null when the data module is missing or
// the query cannot be created.
std::unique_ptr<fb::Query> CreateIBQuery(TDM &ADM, const QString &DBName, bool UseSecondTransaction = false);
std::unique_ptr<fb::Query> CreateIBQuery(const QString &DBName, bool UseSecondTransaction = false);

// The same for a plain statement; the second transaction is used only when
// UseSecondTransaction is exactly 1.
std::unique_ptr<fb::Query> CreateIBSQL(TDM &ADM, const QString &DBName, int UseSecondTransaction = 0);
std::unique_ptr<fb::Query> CreateIBSQL(const QString &DBName, int UseSecondTransaction = 0);

// The data module DM; raises fb::Error (a usage error) when there is none.
TDM &CurrentDataModule();
