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

// The test hook's answer for a step (0: go on).
int replaceStep(TFileReplaceStep AStep, const QString &APath);
QByteArray enc(const QString &APath);
QString randomTail();
// The local form of a path; false when it names no place on this computer.
bool toLocal(const QString &APath, QString *ALocal);
// The folder of a path in its own spelling (Windows form or local).
QString joinIn(const QString &AFolder, const QString &AName);
int syncFd(int AFd);
void syncFolderOf(const QString &ALocal);

struct TItemId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const TItemId &) const = default;
};
bool idOf(const QString &ALocal, TItemId *AId, bool *AIsDir = nullptr);

// How one item was put in place, for putting it back.
enum class TPlaced { New, Linked, Exchanged, Moved };
int putInPlace(const QString &ANew, const QString &ATarget, const QString &AOld, bool AIsDir, TPlaced *AHow);
bool readRecord(const QString &AMark, QStringList *AItems, QList<TItemId> *AIds);

} // namespace filereplace
