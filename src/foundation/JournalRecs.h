#pragma once
// Journal-entry records exchanged by the journal readers, the tax aggregation
// and the journal write path.
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QList>
#include <QString>

#include <array>

// One side (debit or credit) of a journal entry.
struct TSwkBalance {
    QString KGROUP;
    QString KCODE;
    QString HCODE;
    QString BCODE;
    QString KNAME;
    QString HNAME;
    QString BNAME;
    int TAXCODE = 0;
    int TAXUH = 0;
    int TAXDC = 0;
    Currency NUK; // net amount
    Currency ZEI; // tax
    Currency RIT; // rate
    int SIKIN = 0;
    int ZEIRITUKBN = 0;

    bool operator==(const TSwkBalance &) const = default;
};

// One journal entry.
struct TSWKREC {
    QString PCNAME;
    int REC = 0;
    int SITREC = 0;
    int SWKREC = 0;
    int SWKNO = 0;
    int DELFLG = 0;
    int TAISHAKU = 0;
    TDateTime HIZUKE;
    int MNUM = 0;
    int KESSAN = 0;
    int SDAYNUM = 0;
    int MDAYNUM = 0;
    int DNUM = 0;
    int SNUM = 0;
    QString SCODE;
    TSwkBalance LK; // debit side
    TSwkBalance RK; // credit side
    Currency KINGAKU;
    Currency ZEIGAKU;
    int ZEIRITUNO = 0;
    int AUTCALCU = 0;
    int TAXCALCU = 0;
    int OLDRATE = 0;
    int TEKCODE = 0;
    QString TEKTEXT;
    int TORCODE = 0;
    QString TORTEXT;
    int FUSEN1 = 0;
    int FUSEN2 = 0;
    int FUSEN3 = 0;
    int FUSEN4 = 0;
    int FUSEN5 = 0;
    TDateTime CTIME;
    QString COMMENT;
    QString AO_COMMENT;
    QString LINKKEY;
    int LINKKUB = 0;
    int LINKREC = 0;
    int LOCALFLG = 0;
    int RESERVE1 = 0;
    int RESERVE2 = 0;
    TDateTime RTIME;
    int OPCODE = 0;
    TDateTime SYOUNIN_HIZUKE;
    int SYOUNIN_OPCODE = 0;
    QString SYOUNIN_OPNAME;

    bool operator==(const TSWKREC &) const = default;
};

// Debit and credit value of an entry to insert: index 0 debit, 1 credit.
using TSwkPair = std::array<QString, 2>;

// A journal entry to insert.
struct TInSWKREC {
    TDateTime HIZUKE;
    int KESSAN = 0;
    int Shohyo = 0;
    TSwkPair KCODE;
    TSwkPair HCODE;
    TSwkPair BCODE;
    TSwkPair TCODE;
    TSwkPair ZEIRITU;
    QString TEK;
    QString TOR;
    int Fusen1 = 0;
    int Fusen2 = 0;
    QString Memo;
    QString Memo2;
    Currency Kingaku;
    Currency Zeigaku;
    int TaxCalcu = 0;
    int AutoCalcu = 0;
    int OldRate = 0;
    TSwkPair KNAME;

    bool operator==(const TInSWKREC &) const = default;
};

struct TSWKUPREC {
    int Handle = 0;
    int PARAM = 0;
    int Rec = 0;
    int OldRec = 0;

    bool operator==(const TSWKUPREC &) const = default;
};
using TSWKUPLIST = QList<TSWKUPREC>;
