#pragma once
// What the journal benchmarks share: a data set on its own connection, file
// copies of it and its entries as the journal writer takes them.
#include "datasets/SiwakeWrite.h"
#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"

#include <QList>
#include <QString>

#include <memory>

namespace bench {

// VmRSS of /proc/self/status, in MiB.
double rssMiB();

// A writable copy of a database file (an older copy is replaced).
QString copyDatabaseFile(const QString &from, const QString &to);

struct JournalDb {
    fb::Database db;
    std::unique_ptr<fb::Transaction> tr;
    explicit JournalDb(const QString &path);
    ~JournalDb();
    // One statement in a transaction of its own.
    void run(const char *sql);
    // The first column of the first row.
    int count(const char *sql);
    // No journal lines left (both rows of every entry).
    void emptyJournal();
};

// The valid entries of a data set as the writer takes them.
QList<TSWKREC> readEntries(JournalDb &src);

} // namespace bench
