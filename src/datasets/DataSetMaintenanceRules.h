#pragma once
// The rules that every operation overwriting or removing a whole data set
// shares (paste, restore, delete, new data, branch and area additions): the
// merge-kind check, the comparison of two data sets' information, the merge
// settings a destination receives, the containment and delete guards on
// folders, the data-area name check and the folder history of the backup
// choosers. Plain functions, no widgets, no database.
#include "database/DataSetStatus.h"
#include "datasets/DataListRecords.h"
#include "datasets/DataSentakuLogic.h"
#include "foundation/AccEnums.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// ------------------------------------------------------------ merge kinds

// Whether a data set of kind ASource may not overwrite one of kind ADest:
// normal or branch onto merged, merged onto merged head-and-branches and back.
bool IsForbiddenGassanCombination(std::uint8_t ASource, std::uint8_t ADest);
// The warning of a forbidden combination (AOperation "貼り付け" or "復元").
TListMessage GassanKbnWarning(const QString &AOperation);

// ------------------------------------------------------------- comparison

// The lines of the differences between the data set that comes (ASource) and
// the one it replaces (ADest): company, period start and end (era form with
// AEraForm), and fewer journals. AMergedDestNote adds the note that the
// destination's branch data sets go. Empty: no difference.
QStringList CompareDataInfoLines(const QString &AOperation, const TDataInfomationRec &ASource,
                                 const TDataInfomationRec &ADest, bool AMergedDestNote, bool AEraForm);
// The refusal text of a record without company or period (empty when sound).
QString DataInfoInvalidMessage(const QString &AOperation, const TDataInfomationRec &AInfo, bool ASource);
// The box that asks for the operator's agreement to the differences.
TListMessage CompareDataInfoMessage(const QString &AOperation, const QStringList &ALines);

// ------------------------------------------------------ merge settings

struct TGassanSettings {
    std::uint8_t Kind = 0;
    int Count = 0;
    bool operator==(const TGassanSettings &) const = default;
};
// The merge kind and branch count written into a destination that received a
// data set of kind ASource; nothing for the combinations that keep what the
// destination holds.
std::optional<TGassanSettings> DecideGassanSettings(TVqAppType AAppType, std::uint8_t ASource, std::uint8_t ADest,
                                                   int ADestCount);

// ----------------------------------------------------- folders and names

// A path compared as the file system sees it: "/" and "\" alike, no trailing
// delimiter, "." and ".." resolved, upper case.
QString NormalizeDataPath(const QString &APath);
// Whether AInner is AOuter itself or lies below it (case ignored).
bool IsSameOrInsidePath(const QString &AOuter, const QString &AInner);
// Whether AInner lies strictly below AOuter.
bool IsInsidePath(const QString &AOuter, const QString &AInner);
// Whether AFolder is exactly one level below AParent.
bool IsDirectChildPath(const QString &AParent, const QString &AFolder);

// Whether a folder may be deleted as a data set: strictly below one of the
// roots (the data root, a data place) and named as a row's folder. The caller
// also checks that it holds the data set's files.
bool IsDeletableDataFolder(const QString &AFolder, const QStringList &ARoots);
// Whether a branch folder may be deleted: directly below its parent and
// named by two or three digits.
bool IsDeletableBranchFolder(const QString &AParent, const QString &AFolder);

// The copy's list name: the name and "～コピー", cut to 40 characters and
// trimmed of half- and full-width blanks.
QString CopyDataListName(const QString &AName);

// The refusal text of a new data-area folder name (empty when it is fine):
// empty, longer than 8, "." or "..", separators or forbidden characters.
QString CheckAreaFolderName(const QString &AName);
inline constexpr int AreaNameMaxLength = 8;

// ------------------------------------------------------- folder history

inline constexpr int FolderHistoryMax = 8;
// The remembered folders of a section text (each "name=value" line's value,
// in file order).
QStringList FolderHistoryFromSection(const QString &ASectionText);
// AFolder moved to the front (case ignored), the list cut to eight.
QStringList FolderHistoryPush(const QStringList &AHistory, const QString &AFolder);
// "HIST%d=%s" lines numbered from 1, at most eight.
QStringList FolderHistoryLines(const QStringList &AHistory);
