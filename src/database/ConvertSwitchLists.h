#pragma once
// The fixed lists of schema objects that a migration switches off before it
// loads converted rows into a freshly restored empty data set, and on again
// afterwards: the triggers, the foreign keys and the large indexes that the
// empty-database templates carry. Data types 1 (corporation) and 2
// (individual) share one trigger and one constraint list; every other data
// type (in practice 3, medical corporation) uses the other. The index list is
// the same for all. Only statement texts are made here; running them is the
// migration's business (DataConvertFb30.h).
#include <QString>
#include <QStringList>

#include <span>

enum class FkRule {
    Cascade,       // ON UPDATE CASCADE ON DELETE CASCADE
    SetNull,       // ON UPDATE CASCADE ON DELETE SET NULL
    NoAction,      // ON UPDATE CASCADE ON DELETE NO ACTION
    UpdateCascade, // ON UPDATE CASCADE
    DeleteCascade, // ON DELETE CASCADE
};

// Which constraint list holds a constraint.
enum class FkLists { Both, Standard, Medical };

struct TConvertConstraint {
    const char *Table;
    const char *Name;
    const char *Columns;    // "A,B"
    const char *RefTable;
    const char *RefColumns; // "A,B"
    FkRule Rule;
    FkLists Lists;
};

// Whether a data type takes the list of data types 1 and 2.
bool ConvertUsesStandardLists(int ADataType);

// Names, in the order the statements run.
QStringList ConvertTriggerNames(int ADataType);
QStringList ConvertIndexNames();
// Every constraint of both lists, in ascending order of table and name by
// character code ("TEKDICTI_2" before "TEKDIC_2").
std::span<const TConvertConstraint> ConvertAllConstraints();
// The constraint list of a data type, in the same order.
QList<TConvertConstraint> ConvertConstraints(int ADataType);

QString FkRuleText(FkRule ARule);
// ALTER TRIGGER "NAME" INACTIVE / ACTIVE
QString TriggerSwitchStatement(const QString &AName, bool AActive);
// ALTER INDEX "NAME" INACTIVE / ACTIVE
QString IndexSwitchStatement(const QString &AName, bool AActive);
// ALTER TABLE "T" DROP CONSTRAINT "N"
QString ConstraintDropStatement(const TConvertConstraint &C);
// ALTER TABLE "T" ADD CONSTRAINT "N" FOREIGN KEY (...) REFERENCES "R" (...) rule;
QString ConstraintAddStatement(const TConvertConstraint &C);

// The statements of one switch, in order. Constraint mode 0 drops, 1 adds,
// any other mode gives nothing.
QStringList TriggerSwitchStatements(int ADataType, bool AActive);
QStringList ConstraintSwitchStatements(int ADataType, int AMode);
QStringList IndexSwitchStatements(bool AActive);
