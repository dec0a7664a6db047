#pragma once
// What the dialog base (controls) keeps in the databases, reached without
// the data module: the open data set's database, the system database with
// its transaction, the company information read on a first show, the
// deferred close of a refused dialog and the screen-value store.
//
// The data module installs its store when it is made and removes it when it
// goes; with none installed a dialog works on no database, as it does when
// there is no data module.
#include <QString>

#include <memory>

class QObject;

namespace fb {
class Database;
class Transaction;
} // namespace fb

// One dialog's remembered screen values (one text per operator and screen).
class IScreenValueStore {
public:
    virtual ~IScreenValueStore() = default;
    // The operator's saved text under ARecordID; empty when there is none.
    virtual QString ValueFukugen(const QString &ARecordID) = 0;
    virtual void ValueHozon(const QString &ARecordID, const QString &AValue) = 0;
};

class IFormDataStore {
public:
    virtual ~IFormDataStore() = default;
    // The open data set's database (not connected while none is open).
    virtual fb::Database &DataDatabase() = 0;
    // The system database and its shared transaction.
    virtual fb::Database &DefDatabase() = 0;
    virtual fb::Transaction &DefTransaction() = 0;
    // Reads the open data set's company information into AccInf.
    virtual void ReadAccInfo() = 0;
    // Closes AForm (its "close" slot) once the current event is handled.
    virtual void StartFormClose(QObject *AForm) = 0;
    // A screen-value store on the system database for one dialog.
    virtual std::unique_ptr<IScreenValueStore> NewScreenValueStore() = 0;
};

// The store in use; null when none is installed.
IFormDataStore *formDataStore();
// Installs a store (not owned); answers the one installed before.
IFormDataStore *setFormDataStore(IFormDataStore *AStore);
