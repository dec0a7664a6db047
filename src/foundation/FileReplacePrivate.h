#pragma once
// What the three parts of the replacement share (FileReplaceCopy.cpp: the
// copy of one file; FileReplaceStage.cpp: the stage; FileReplaceLook.cpp: the
// look at what a killed job left). Not for other callers: FileReplace.h.
#include "foundation/FileReplace.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace filereplace {

// A stage "~<item>.~sw_<tail>" and its mark "<stage>.lock".
extern const QString StageInfix;
extern const QString StageLockSuffix;
// Inside a stage: where the old items wait for the stage to go.
extern const QString StageOldFolder;
// Inside each new folder of a stage, "<stage name><TokenSuffix>": what tells
// the new folder from the old one wherever either is (the names travel with
// the files; device and inode numbers do not).
extern const QString TokenSuffix;

// The test hook's answer for a step (0: go on).
int replaceStep(TFileReplaceStep AStep, const QString &APath);
QByteArray enc(const QString &APath);
QString randomTail();
// The local form of a path; false when it names no place on this computer.
bool toLocal(const QString &APath, QString *ALocal);
// The folder of a path in its own spelling (Windows form or local).
QString joinIn(const QString &AFolder, const QString &AName);
int syncFd(int AFd);
// fsync of the folder that names ALocal; 0 or the system's error.
int syncFolderOf(const QString &ALocal);

// The names one item of a stage can be under (local paths): its target, the
// new one's place in the stage, the old one's place in the stage.
struct TItemNames {
    QString Target;
    QString Fresh;
    QString Old;
    QString Token;       // a folder's: the path of the token inside it, relative
    bool Folder = false;
    bool HadOld = false; // something was at the target when the record was written
};
TItemNames itemNames(const QString &AFolder, const QString &AStage, const QString &AItem, bool AFolderItem,
                     bool AHadOld);

// What putting an item in place or back did. InPlace: it moved names and
// found the item where it was to be; Already: it was there; Failed: it is
// not (the error in *AErr), and the stage holds what may be the only copy.
enum class TItemPut { InPlace, Already, Failed };
// The new item at the target, the old one (if any) in the stage.
TItemPut putInPlace(const TItemNames &AItem, int *AErr);
// The old item back at the target (nothing there when there was none), the
// new one in the stage.
TItemPut putBack(const TItemNames &AItem, int *AErr);

// An older program's record: the new item AItem.Fresh in place by one
// exchange or two renames. 0 or the system's error.
int moveIn(const TItemNames &AItem);

// The record in a stage's mark.
struct TItemId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const TItemId &) const = default;
};
struct TRecordItem {
    QString Name;
    bool Folder = false;
    bool HadOld = false;
    TItemId Id; // an older program's record: what it put in place
};
struct TRecord {
    // Nothing: no whole record (nothing decided, or an undo finished);
    // Commit: the new items go in place; Undo: the old ones go back; Legacy:
    // an older program's record (its items' device and inode numbers);
    // Unclear: a whole record that cannot be read.
    enum class Kind { Nothing, Commit, Undo, Legacy, Unclear } Kind = Kind::Nothing;
    QList<TRecordItem> Items;
};
TRecord readRecord(const QString &AMark);
bool idOf(const QString &ALocal, TItemId *AId, bool *AIsDir = nullptr);

// After every item of the record was found in place (new, or old after an
// undo): the stage goes, then the tokens in the targets; false when something
// of them stays (the mark must stay too).
bool dropStage(const QString &AFolder, const QString &AStage, const QList<TRecordItem> &AItems);

} // namespace filereplace
