#pragma once
// Tax codes of the data set's tax master (TAXMST) and their lookup.
//
// The process keeps one list, TaxKbnList, filled once in code order by the
// data module from the open data set. A lookup on an empty list first asks
// the loader that the data module installs; without a loader, or when the
// loader fails, the lookup finds nothing.
#include <QList>
#include <QString>

#include <functional>

struct TTaxKbnRec {
    int TCODE = 0;
    QString TNAME;              // name
    QString GNAME;              // group name
    int SinkokuKbn = 0;         // declaration kind (TAX_HOUSIKI); 9 when unknown
    int KariukeKaribaraiKbn = 0; // suspense receipt/payment kind (TAX_UH)
    int TaishakuKbn = 0;        // debit/credit nature (TAX_DAC)
    int ClassKbn = 0;           // see TaxCodeClassKbn

    bool operator==(const TTaxKbnRec &) const = default;
};

using TTaxKbnList = QList<TTaxKbnRec>;

extern TTaxKbnList TaxKbnList;

// The class of a tax code: 1 for 100..499 and 600..699 (sales side),
// 2 for 500..599 and 700..799 (purchase side), 0 otherwise.
int TaxCodeClassKbn(int taxCode);

// Fills an empty list from the open data set; false on a database error.
using TTaxKbnListLoader = std::function<bool(TTaxKbnList &)>;
// Installs (or, with an empty function, removes) the loader.
void SetTaxKbnListLoader(TTaxKbnListLoader loader);

// Looks a code up. Not found: gname "Error", tname empty, sinkokuKbn 9, the
// other kinds 0, result false.
bool GetTaxKbnInfo(int taxCode, QString &gname, QString &tname, int &sinkokuKbn,
                   int &kariukeKaribaraiKbn, int &taishakuKbn);

// Looks a code up into a record. Not found: TCODE the code, names empty,
// SinkokuKbn 9, the other kinds 0, result false.
bool GetTaxKbnRec(int taxCode, TTaxKbnRec &rec);
