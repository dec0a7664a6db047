#pragma once
// Master records of the accounting data: facility (branch), department,
// account, sub-account. Fields keep the column names of the master tables.
#include "foundation/RangeArray.h"
#include "platform/rtl/Currency.h"

#include <QString>

// Facility or branch.
struct TSISREC {
    QString SCODE;
    QString SNAME;
    int BUMEX = 0; // 1 when the facility has departments
    QString SCLASNAME;
    int ACCCLAS = 0;
    int SUBCLAS = 0;
    QString SADD;
    QString SNUMBER;
    bool CLASBOOL = false;

    bool operator==(const TSISREC &) const = default;
};

// Department.
struct TBUMREC {
    QString BCODE;
    QString BNAME;
    int ACCCLAS = 0;
    // Apportionment rates; kept and cleared with the record, filled by no routine here.
    TRangeArray<Currency, 0, 19> HAIBUNRITU;

    bool operator==(const TBUMREC &) const = default;
};

// Account, or a total line of a report layout.
struct TKMKREC {
    QString KCODE;
    QString USERCODE; // the code shown to the user
    int REC = 0;
    QString GROUPM1;
    QString GROUPM2;
    QString GROUPR1;
    QString GROUPR2;
    QString KKANA;
    QString KNAME;
    int USE = 0;
    int BLDAC = 0;
    int DAC = 0; // debit/credit side
    int ACCCLAS = 0;
    int CLASLOCK = 0;
    int DELFLG = 0;
    int TAX_LCODE = 0;
    int TAX_RCODE = 0;
    int TAX_NUM = 0;
    int FUN_LCODE = 0;
    int FUN_RCODE = 0;
    QString HOJOSW;
    QString BPFLG; // "B" balance-sheet line, "P" profit-and-loss line
    QString KEIHKUBU;
    int CFCODE = 0;
    int EXT1_KS = 0;
    int EXT1_A4 = 0;
    int EXT1_A3 = 0;
    int EXT2_A4 = 0;
    int EXT2_A3 = 0;
    int EXT3_A4 = 0;
    int EXT3_A3 = 0;
    int EXT4_A4 = 0;
    int EXT4_A3 = 0;
    int EXTER1 = 0;
    int EXTER2 = 0;
    int EXTER3 = 0;
    int EXTER4 = 0;
    int HOJBAN = 0;
    int USEDEF = 0;
    int ZEIRITUKBN = 0;

    bool operator==(const TKMKREC &) const = default;
};

// Sub-account.
struct THOJREC {
    QString KCODE;
    QString HCODE;
    QString HKANA;
    QString HNAME;
    int REC = 0;
    int TAX_LCODE = 0;
    int TAX_RCODE = 0;
    int ZEIRITUKBN = 0;

    bool operator==(const THOJREC &) const = default;
};

// An account as a lookup answers it, with whether a sub-account and a
// department came with it.
struct TKamokuRec {
    TKMKREC KAMOKU;
    THOJREC HOJO;
    TBUMREC BUMON;
    bool HojoUmu = false;
    bool BumonUmu = false;

    bool operator==(const TKamokuRec &) const = default;
};
