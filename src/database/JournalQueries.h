#pragma once
// Counts and checks on the journal entries and balances of the open data
// set: how many entries there are (valid, superseded, per facility, per past
// year), whether an account, sub-account, department or facility has
// entries or balances anywhere, the balances before the start month, the
// owner's capital at the start, a snapshot of the masters to detect changes,
// and the purge of superseded journal rows.
//
// The routines run on the data module's first query (IBQACC1) in the data
// set's main transaction; none may be called while another of them runs.
// Every code is a bound parameter. Transactions, per routine:
//   fresh   an active transaction is committed first, a new one started and
//           committed at the end; an error rolls it back
//   raising own transaction; a database error is logged (IBErrorProc, no
//           message), the own transaction committed and the error raised
//           again
//   quiet   own transaction; every error is swallowed after committing the
//           own transaction and the answer is what was computed so far
// An optional code takes part when it is not empty.
#include "foundation/AccMiscRecs.h"
#include "platform/rtl/Currency.h"

#include <QString>

class TDM;

// ------------------------------------------------------------ counting

// Mode 1/2/3: entries with DELFLG 1/2/0 (debit rows); 4: valid rows beyond
// the settlement cell; 5: valid rows of account KCODE and sub-account HCODE;
// other: the highest SWKREC. With Scode, of that facility only. Fresh; -1
// after an error, which is reported.
int fnGetSiwakeCount(TDM &ADM, int Mode, const QString &Scode, const QString &KCODE = QString(),
                     const QString &HCODE = QString());
// Valid entries (of facility ASCODE, or of all); product kind 3 counts the
// cash book; -1 for product kinds above 3. Raising.
int GetYukouSiwakeCount(TDM &ADM, const QString &ASCODE);
// Superseded entries (updated or deleted). Raising.
int GetUpDelSiwakeCount(TDM &ADM, const QString &ASCODE);
// Both of the above in one transaction; answers their sum. Raising.
int GetSiwakeCount(TDM &ADM, const QString &ASCODE, int &AYukouSiwake, int &AUpDelSiwake);
int GetSiwakeCount(TDM &ADM, const QString &ASCODE);
// Year 0: as above; 1 and 2: all rows of that past year's journal (quiet);
// any other year 0.
int GetSiwakeCount(TDM &ADM, int ANendo, const QString &ASCODE);
// Accounts in use by the operator's facility (SystemDef.OPSCODE); -1 after
// an error, which is reported.
int fnGetKamokuCount(TDM &ADM);

// Deletes superseded rows: without KCODE those of facility Scode with
// DELFLG 1 (mode 1) or 2 (mode 2), other modes nothing; with KCODE (and
// HCODE) those of the account (and sub-account) on either side. Fresh;
// errors are reported.
void pcSiwakeDEL(TDM &ADM, int Mode, const QString &Scode, const QString &KCODE = QString(),
                 const QString &HCODE = QString());

// ---------------------------------------------- entries and balances

// Entries in journal ANendo (0 this year, 1 and 2 the previous years).
// Raising; another year answers false.
bool GetSiwakeEntry(TDM &ADM, int ANendo, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                    const QString &ABCODE);
bool GetTounendoSiwakeEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                            const QString &ABCODE);
// Movements of this year (KAMOKU_MS). Raising.
bool GetTounendoZanEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                         const QString &ABCODE);
// Balances before the start month (KAMOKU_SZ.KAKOZAN); for a corporation
// without an account the brought-forward retained earnings do not count.
// Raising.
bool GetKanendoZanEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                        const QString &ABCODE);
// Opening balances (KAMOKU_SZ). Raising.
bool GetKaisiZanEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                      const QString &ABCODE);
// Depreciable assets. Quiet.
bool GetGenkaSyokyakuEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE);

// The same per business kind of the facilities (AJigyo 1, 2, 4 or 8; any
// other value: all facilities). All quiet.
bool GetJigyobetuTounendoSiwakeEntry(TDM &ADM, int AJigyo, const QString &AKCODE, const QString &AHCODE,
                                     const QString &ABCODE);
bool GetJigyobetuTounendoZanEntry(TDM &ADM, int AJigyo, const QString &AKCODE, const QString &AHCODE,
                                  const QString &ABCODE);
bool GetJigyobetuKanendoZanEntry(TDM &ADM, int AJigyo, const QString &AKCODE, const QString &AHCODE,
                                 const QString &ABCODE);
bool GetJigyobetuKaisiZanEntry(TDM &ADM, int AJigyo, const QString &AKCODE, const QString &AHCODE,
                               const QString &ABCODE);
bool GetJigyobetuGenkaSyokyakuEntry(TDM &ADM, int AJigyo, const QString &AKCODE);

// ------------------------------------------- balances before the start

// The last period cell (1..16) of fiscal month AMonth (1..12); 0 outside.
int LastKikanNoOfMonth(int AMonth);
// The past balances of facility pSCODE (department rows) over the cells
// before the start month (AccInf.KAISINO); 0 when the year starts with
// month 1 or after an error, which is reported.
Currency fnKanendZan(TDM &ADM, const QString &pSCODE);
// Whether account pKCODE of facility pSCODE has such balances.
bool fnSisetuKmk_KanendZan(TDM &ADM, const QString &pSCODE, const QString &pKCODE);
// The opening balance of the owner's capital (individual data only, else
// 0) in past year ANendo. Quiet.
Currency GetMotoirekinKaisizan(TDM &ADM, int ANendo, const QString &ASCODE, const QString &ABCODE);

// ------------------------------------------------------ master snapshot

// Fills the snapshot; always 0. Raising.
int GetNowMasterInfo(TDM &ADM, TSavedMasterInfoRec &ASavedMasterInfoRec);
// 2 when the masters differ (accounts in use, opening sum, last change of
// the account or sub-account master), else 1 when a journal count differs,
// else 0.
int MasterInfoHikaku(const TSavedMasterInfoRec &AMasterInfoRecA, const TSavedMasterInfoRec &AMasterInfoRecB);
