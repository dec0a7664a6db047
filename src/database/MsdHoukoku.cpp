/*
 * Reads single answers from MSD_HOUKOKU by group and code, and stores the default for one that has
 * no row yet. ReadMsdHoukoku does the lookup, the insert and the conversion to the wanted type;
 * the two yes/no questions go through houkokuText and compare the text they get. Asking a question
 * can therefore write to the data set.
 */
#include "database/MsdHoukoku.h"

#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "foundation/SettingText.h"
#include "platform/fb/TransactionGuard.h"

namespace {

// Fixes the group and the text type, so callers give only the code and the default to store if the
// row is missing.
QString houkokuText(const QString &code, const QString &def)
{
    QVariant value;
    ReadMsdHoukoku(MsdGroupHoujinGaiyou, code, settingtype::Text, def, value);
    return value.toString();
}

} // namespace

void ReadMsdHoukoku(const QString &AGroup, const QString &ACode, const QString &ATypeName, const QString &ADefault,
                    QVariant &AValue)
{
    TDM &dm = CurrentDataModule();
    // Only a transaction started here is committed or rolled back: ending
    // the caller's transaction would commit or drop work the caller has not
    // finished.
    fb::OwnTransaction own(dm.IBTransactionDAT);
    QString text;
    {
        // The inner block destroys the query before own.commit() runs.
        fb::Query q(dm.IBDatabaseDAT, dm.IBTransactionDAT);
        q.setSql(QStringLiteral("SELECT MDTEXT1 FROM MSD_HOUKOKU WHERE MDGROUP=:MDGROUP AND MDCODE=:MDCODE "));
        q.paramByName(QStringLiteral("MDGROUP")).setString(AGroup);
        q.paramByName(QStringLiteral("MDCODE")).setString(ACode);
        q.open();
        if (!q.eof()) {
            // A row that exists wins even when its text is empty; ADefault counts only when there
            // is no row.
            text = q.fieldByName(QStringLiteral("MDTEXT1")).asString();
        } else {
            text = ADefault;
            q.setSql(QStringLiteral("INSERT INTO MSD_HOUKOKU(MDGROUP,MDCODE,MDTYPE,MDTEXT1) "
                                    "VALUES(:MDGROUP,:MDCODE,:MDTYPE,:MDTEXT1)"));
            q.paramByName(QStringLiteral("MDGROUP")).setString(AGroup);
            q.paramByName(QStringLiteral("MDCODE")).setString(ACode);
            // The type name is stored only on insert. The conversion below uses the caller's
            // ATypeName, not the MDTYPE of an existing row.
            q.paramByName(QStringLiteral("MDTYPE")).setString(ATypeName);
            q.paramByName(QStringLiteral("MDTEXT1")).setString(ADefault);
            q.execute();
        }
    }
    own.commit();
    AValue = SettingTextToValue(TSettingTable::MsdHoukoku, ATypeName, text);
}

bool IsZaidanHojin()
{
    // Both answers are read (and so created when missing) whatever the first says.
    const QString zaidan = houkokuText(QStringLiteral("財団社団"), QString());
    const QString iryou = houkokuText(QStringLiteral("医療法人"), QString());
    return zaidan == QStringLiteral("財団") || iryou == QStringLiteral("社会") || iryou == QStringLiteral("特定");
}

bool IsKikinAri()
{
    return houkokuText(QStringLiteral("基金"), QStringLiteral("無")) == QStringLiteral("有");
}
