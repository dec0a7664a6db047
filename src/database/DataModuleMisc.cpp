/*
 * Reads small pieces of accounting data and settings for other parts of the program. Eras and
 * data-list numbers come through the DEF connection, the server clock and the balance warm-up
 * through the DAT connection, each with one query object inside an OwnTransaction that is
 * committed once the reading is done. The other functions work on strings or on the globals
 * AccInf, SystemDef, AppType and MervaDataFlg, which must be filled before the calls. Two helpers
 * are shared: one line search serves the extra fields, one edition test the default codes.
 */
#include "database/DataModuleMisc.h"

#include "database/AccReg.h"
#include "database/DataModule.h"
#include "foundation/BitFlags.h"
#include "foundation/EraCalendar.h"
#include "foundation/GlobalRecords.h"
#include "foundation/GridStyles.h"
#include "foundation/ProductConstants.h"
#include "foundation/TextUtils.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/rtl/TextLines.h"

#include <QStringList>

#include <array>
#include <exception>
#include <optional>

namespace {

// Index of the first line named key ("key=..."), -1 when none.
qsizetype indexOfName(const QStringList &lines, const QString &key)
{
    // A line without '=' is passed over. Only the text before the first '=' counts as the name,
    // and it is not trimmed, so " key=1" does not match "key".
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(lines[i]).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool isPartnerEdition()
{
    return MervaDataFlg == 1 || MervaDataFlg == 2;
}

} // namespace

// ------------------------------------------------------------------ era table

void SetGengoRecord(TDM &ADM)
{
    // Rows collect here and reach the global only after the commit, so a read that throws halfway
    // cannot leave a half-filled era list.
    TGengoArray table;
    {
        fb::OwnTransaction own(ADM.IBTransactionDEF);
        fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS RECCNT FROM GENGO"));
        q.open();
        // The count only sizes the reservation; the loop below appends whatever rows it meets, so
        // a differing count does no harm.
        table.reserve(q.fieldByName(QStringLiteral("RECCNT")).asInt());
        q.close();
        q.setSql(QStringLiteral("SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO\nORDER BY YEAROFFSET DESC"));
        for (q.open(); !q.eof(); q.next()) {
            TGengoRec era;
            era.Name = q.fieldByName(QStringLiteral("GNAME")).asString();
            era.Sign = q.fieldByName(QStringLiteral("GSIGN")).asString();
            era.StartDate = q.fieldByName(QStringLiteral("STARTDATE")).asDateTime();
            era.YearOffSet = q.fieldByName(QStringLiteral("YEAROFFSET")).asInt();
            table.append(era);
        }
        q.close();
        own.commit();
    }
    if (table.isEmpty())
        InitGengoTable();
    else
        GengoTable = table;
    // Must follow the branch above, because the items are built from whichever table was chosen.
    SetGengoComboItems(GengoTable);
}

// ----------------------------------------------------------------- data paths

void LocalPathToDataDirName(const QString &ALocalPath, QString &ADirName, QString &AChildDirName)
{
    // Cleared first, so a path without a marker folder does not hand back the caller's old values.
    ADirName.clear();
    AChildDirName.clear();
    // Only the backslash separates: "C:\App\Data\12\3" gives "12" and "3", while the same path
    // with forward slashes stays one part and gives two empty names.
    const QStringList parts = DeleteSpaces(ALocalPath).split(QLatin1Char('\\'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString upper = parts[i].toUpper();
        if (upper != QLatin1String("DATA") && upper != QLatin1String("CB_DATA"))
            continue;
        if (i + 1 < parts.size())
            ADirName = parts[i + 1];
        if (i + 2 < parts.size())
            AChildDirName = parts[i + 2];
        // The first marker ends the search even when nothing follows it, so "DATA\CB_DATA\5" gives
        // "CB_DATA" and "5".
        return;
    }
}

void LocalPathToDataListRecNo(TDM &ADM, const QString &ALocalPath, int &ARec, int &AChildRec)
{
    ARec = 0;
    AChildRec = 0;
    if (ALocalPath.trimmed().isEmpty())
        return;
    if (AppType == vqatSA) {
        QString dirName;
        QString childDirName;
        LocalPathToDataDirName(ALocalPath, dirName, childDirName);
        bool ok = false;
        // The folder name is itself the record number: "12" gives 12, an empty or non-numeric name
        // gives 0.
        const int rec = dirName.toInt(&ok);
        ARec = ok ? rec : 0;
        const int childRec = childDirName.toInt(&ok);
        AChildRec = ok ? childRec : 0;
        return;
    }
    // Declared outside the try so that the handler can still reach it, and filled inside so that a
    // failing start is caught too and leaves it empty.
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(ADM.IBTransactionDEF);
        fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
        q.setSql(QStringLiteral("SELECT REC FROM DATALIST\nWHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
        q.paramByName(QStringLiteral("PASNAME")).setString(ALocalPath.toUpper());
        // If several rows match, the last one read wins. AChildRec stays 0 on this path.
        for (q.open(); !q.eof(); q.next())
            ARec = q.fieldByName(QStringLiteral("REC")).asInt();
        q.close();
        own->commit();
    } catch (const std::exception &) {
        // Not found is the answer; a reader has nothing to undo.
        if (own)
            fb::commitQuietly(*own);
    }
}

// --------------------------------------------------------------- extra fields

QString GetExField_Value(const QString &AExField, const QString &AKey)
{
    const QStringList lines = textlines::split(AExField);
    const qsizetype i = indexOfName(lines, AKey);
    if (i < 0)
        return QString();
    // Cuts at the first '=', so "a=b=c" yields "b=c". A caller testing isEmpty() cannot tell a
    // missing key from an empty value.
    return lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1);
}

void SetExField_Value(QString &AExField, const QString &AKey, const QString &AValue)
{
    QStringList lines = textlines::split(AExField);
    const qsizetype i = indexOfName(lines, AKey);
    if (i >= 0)
        lines.removeAt(i);
    // The key moves to the end: setting A to 3 in "A=1", "B=2" leaves "B=2", "A=3". An empty value
    // still keeps the line "AKey=".
    lines.append(AKey + QLatin1Char('=') + AValue);
    AExField = textlines::join(lines);
}

void DeleteExField_Key(QString &AExField, const QString &AKey)
{
    QStringList lines = textlines::split(AExField);
    const qsizetype i = indexOfName(lines, AKey);
    if (i >= 0)
        lines.removeAt(i);
    AExField = textlines::join(lines);
}

// ---------------------------------------------------------------- server time

TDateTime GetDBServerNow(TDM &ADM)
{
    // Also the fallback when the query below finds no row.
    TDateTime result = TDateTime::now();
    if (AppType != vqatCS)
        return result;
    fb::OwnTransaction own(ADM.IBTransactionDAT);
    fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
    q.setSql(QStringLiteral("SELECT CAST('NOW' AS TIMESTAMP) SYSDATE FROM ACCDEF1\nWHERE REC=1"));
    q.open();
    if (!q.eof())
        result = q.fieldByName(QStringLiteral("SYSDATE")).asDateTime();
    q.close();
    own.commit();
    return result;
}

// ----------------------------------------------------------- voucher titles

QString GetShouhyouTitle(int AOutKbn)
{
    // Picks the title: 0 the voucher, 1 the journal number, 2 the alias. Output kinds outside 0 to
    // 3 keep 0.
    int index = 0;
    const bool kobetu = AccInf.KobetuGenka_Use == 1;
    if (AOutKbn == 0 || AOutKbn == 2) {
        // Kinds 0 and 2 follow the setting. Forcing it into 0 to 2 keeps the array access at the
        // end in bounds, and 0 then gives way to the alias when KobetuGenka_Use is 1: a setting of
        // 5 becomes 0, then 2, while 1 stays 1.
        index = SystemDef.SyohyoKirikae;
        if (index < 0 || index > 2)
            index = 0;
        if (index == 0 && kobetu)
            index = 2;
    } else if (AOutKbn == 1 || AOutKbn == 3) {
        index = kobetu ? 2 : 0;
    }

    const QString alias = AccInf.KobetuGenkaAlias;
    std::array<QString, 3> titles;
    if (AOutKbn == 2) {
        titles = {QStringLiteral("証　憑"), QStringLiteral("仕訳番号"),
                  TrimText(alias.mid(0, 2) + QStringLiteral("　") + alias.mid(2, 2))};
    } else if (AOutKbn == 3) {
        titles = {QStringLiteral("証憑番号"), QStringLiteral("仕訳番号"), alias};
    } else {
        titles = {QStringLiteral("証憑"), QStringLiteral("仕訳番号"), LeftJustify(alias, 4)};
    }
    return titles[std::size_t(index)];
}

// ------------------------------------------------------ partner-edition codes

QString MervaDefaultHCode()
{
    if (!isPartnerEdition())
        return QString();
    return AccInf.HCodeLenMode == vqkcLen3 ? QStringLiteral("999") : QStringLiteral("9999");
}

QString MervaDefaultBCode()
{
    return isPartnerEdition() ? QStringLiteral("00") : QString();
}

// --------------------------------------------------------- balance warm-up

void GetZandakaCash(TDM &ADM, int AValue)
{
    if (AValue == -1) {
        // With both flags set, later calls with 0 or 1 run no counts.
        AccInf.CashOn_ToukiZan = true;
        AccInf.CashOn_KakoZan = true;
        const QString key = QString::number(SystemDef.OPCODE2);
        for (const char16_t *group : {u"仕訳帳＿摘要履歴", u"仕訳帳＿取引履歴", u"総勘定元帳＿摘要履歴",
                                      u"総勘定元帳＿取引履歴", u"星匠Ⅲ入力＿摘要履歴", u"星匠Ⅲ入力＿取引履歴"})
            DeleteAccRegBlob(QString::fromUtf16(group), key);
        return;
    }
    try {
        fb::OwnTransaction own(ADM.IBTransactionDAT);
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        // The counts are never read; running the statement is the whole purpose.
        auto touch = [&q](const QString &sql) {
            q.setSql(sql);
            q.open();
            q.close();
        };
        if (!AccInf.CashOn_ToukiZan) {
            touch(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_MS"));
            touch(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_SZ"));
            // Set before the next table is touched, so if KAKOZAN fails, a later call repeats only
            // that one.
            AccInf.CashOn_ToukiZan = true;
        }
        if (AValue == 1 && !AccInf.CashOn_KakoZan) {
            touch(QStringLiteral("SELECT COUNT(*) FROM KAKOZAN"));
            AccInf.CashOn_KakoZan = true;
        }
        own.commit();
    } catch (const std::exception &) {
        // Only a warm-up: a failure costs time later, nothing else.
    }
}

// -------------------------------------------------------------------- lookups

bool IsGenkaKeisanBCODE(const QString &ABCODE)
{
    bool ok = false;
    const int n = ABCODE.toInt(&ok);
    // The length test turns away "080" and "+80", which toInt reads as 80.
    return ok && ABCODE.size() == 2 && n >= 80 && n <= 99;
}

int GetIryoHojin_JigyoKbn(const QString &AJigyomei)
{
    for (const TMedicalFacilityKind &kind : MedicalFacilityKinds) {
        if (kind.Name == AJigyomei)
            return kind.Flag;
    }
    return -1;
}

QString GetKamokuUseKbnHyoukimei(int AValue)
{
    // Other layouts know a single mark, shown for exactly 1. Below, AValue is a set of bits with
    // one position each: 10 is 8 + 2 and gives "病－訪－".
    if (AccInf.ZaimuDataType != vqztJorvaKesh)
        return AValue == 1 ? QStringLiteral("○") : QString();
    const QString dash = QStringLiteral("－");
    QString marks;
    marks += (AValue & 8) ? QStringLiteral("病") : dash;
    marks += (AValue & 4) ? QStringLiteral("老") : dash;
    marks += (AValue & 2) ? QStringLiteral("訪") : dash;
    marks += (AValue & 1) ? QStringLiteral("他") : dash;
    return marks;
}

bool IsJimushoNamePrintItem(int AValue)
{
    if (SystemDef.JimushoPrint != 1)
        return false;
    if (AValue <= 8)
        return IsBitOn(SystemDef.JimushoPrintItem, AValue) == 1;
    // Items from 9 on are renumbered from 1 in the second field, so item 10 is looked up there as
    // 2.
    return IsBitOn(SystemDef.JimushoPrintItem02, AValue - 8) == 1;
}
