#pragma once
// The tax-method settings of the open data set: the one row (REC = 1) of
// TAX_KAZEIHOUSIKI and the codes of the settings group "消費税設定" in ACCREG,
// read into a consumption-tax parameter record and written back. Reading
// creates what is missing with its default, except in a data set that may
// only be read, where the defaults are used in memory and nothing is written.
// A save writes the row and all the codes in one transaction.
//
// No window: the export reads the settings through it, and the settings
// dialog edits its working record (WorkRec) and saves it.
#include "foundation/AccInfRec.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "tax/TaxRecords.h"

#include <QString>

class TDM;

// The settings group of ACCREG.
inline const QString TaxKazeiSetGroup = QStringLiteral("消費税設定");

class TTaxKazeiSetStore {
public:
    // The data module's open data set, the company information and the
    // access kind (1: the data set may only be read).
    TTaxKazeiSetStore(TDM &dm, const TACCINF &accInf, int dataAccessKbn);
    // The same with the process-wide DM, AccInf and DataAccessKbn.
    TTaxKazeiSetStore();
    TTaxKazeiSetStore(const TTaxKazeiSetStore &) = delete;
    TTaxKazeiSetStore &operator=(const TTaxKazeiSetStore &) = delete;

    // Reads the settings into the working record and answers a copy with the
    // special-calculation windows narrowed. runKaisi..runOwari is the period
    // the caller computes for: the purchase window reaches to its end when it
    // contains 2020-09-30. Database errors are logged and raised again.
    TTAXPAR GetKazeiSetRec(TDateTime runKaisi, TDateTime runOwari);
    // The same with the stored period as the period computed for.
    TTAXPAR KazeiSetRec();

    // Fills a record from the table, ACCREG and the company information.
    void ReadKazeiHousikiJyoho(TTAXPAR &rec);
    // Presets the settings part of a record; reads no database.
    void InitKazeiHousikiJyoho(TTAXPAR &rec) const;
    // Writes the working record to the row and to ACCREG, all or nothing.
    // False after a reported database error (nothing is then changed), and
    // at once, without a message, for a data set that may only be read.
    bool UpdateKazeiHousikiJyoho();
    // Store the copy flags of attached forms 2-2 and 5-2; false after a
    // reported database error.
    bool UpdateFuhyo22_KazeiUriagegakuCopy(int value);
    bool UpdateFuhyo52_KazeiUriagegakuCopy(int value);
    // The facility code to use: the operator's own one without facility
    // management (or without the row), else the row's. Errors are swallowed.
    QString GetSelSCODE();
    // For an individual who prints no trade name: clears the trade name and
    // its reading when, blanks removed, it only repeats the representative.
    void ChoseiKazeiHousikiJyoho(TTAXPAR &rec) const;

    // The working record that reads fill and UpdateKazeiHousikiJyoho writes.
    TTAXPAR &WorkRec() { return FKazeiSetRec; }
    const TTAXPAR &WorkRec() const { return FKazeiSetRec; }

    bool isReadOnlyDataSet() const { return m_dataAccessKbn == 1; }

private:
    // Narrows the special-calculation windows of the working record.
    void narrowWindows(TDateTime runKaisi, TDateTime runOwari);
    bool updateCopyFlag(const QString &column, const QString &context, int value);

    TDM &m_dm;
    const TACCINF &m_accInf;
    int m_dataAccessKbn;
    fb::Transaction m_tr; // the store's own transaction on the open data set
    TTAXPAR FKazeiSetRec;
};
