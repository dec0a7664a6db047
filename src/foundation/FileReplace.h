#pragma once
// The one way a file, a folder or a set of them takes the place of another
// that other programs (other users of the installation) read: the new one is
// made beside the old under a name of this job alone and written to the disk,
// then put in place by renames, the folder that names it synced after. The
// old one is only read until then, and a job killed between two steps leaves
// a record that the next look finishes or undoes. Names in Windows or local
// form. (FileReplaceCopy.cpp: one file; FileReplaceStage.cpp: the stage;
// FileReplaceLook.cpp: the look.)
#include "platform/os/ReplacePart.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class TFileLock;

// One file takes the place of another. The copy is written beside the target
// under a name made for it alone ("~<target name>.~cp_" and a random tail),
// locked while it is written (a look removes only a part nobody holds),
// written to the disk, renamed over the target, and the folder is synced:
// until the rename the target is untouched, and a failure (a kill, a full
// disk, a failing read) leaves at most the copy's own part. A file is never
// copied onto itself. The new file keeps the mode and group of the file it
// replaces (a group this user is no member of stays the folder's); a new one
// has the source's mode and the folder's group. The part is
// platform/os/ReplacePart.h's. 0, or the system's error.
int CopyFileReplacing(const QString &AFromFile, const QString &AToFile);
// The whole of AContent as the file AFile (settings, information files, the
// link file) the same way: written into a part beside it, renamed over it,
// keeping its mode and group; a new file gets AMode (replacepart::TMode: the
// mode less the umask, or exactly with the folder's group). A target this user
// may not write is refused (EACCES). 0, or the system's error, the file then
// as it was and no part left.
int WriteFileReplacing(const QString &AFile, const QByteArray &AContent, replacepart::TMode AMode = {});
// A move of one file onto a name that may be taken: the source written to the
// disk and renamed over the target; across file systems (EXDEV) a
// CopyFileReplacing, after which the source goes. 0, or the system's error.
int MoveFileReplacing(const QString &AFromFile, const QString &AToFile);
// What follows the target's name in a copy's part ("~tvacc2.fdb.~cp_1x2y3z").
extern const QString ReplaceCopySuffix;

// Writes a file, or a folder with everything in it, to the disk (local
// path; links are not followed). 0, or the system's error.
int SyncToDisk(const QString &ALocal);

// Tests: the steps of the above. Rename: before a move's rename of the source
// (APath); Written: after each block written into a copy's part (APath);
// Record: before a stage's record, or its undo's line, is written (APath: the
// mark); Place: before
// a stage's item is put in place, PutBack: before one is put back (APath: the
// target, at a commit, an undo and a look alike); Exchange: before two names
// are exchanged, Link: before an old file gets a second name in the stage
// (APath: the target), a non-zero answer at these two standing for a file
// system that cannot. A non-zero answer fails the step with that system error.
enum class TFileReplaceStep { Rename, Written, Place, Exchange, Link, PutBack, Record };
void SetFileReplaceHookForTests(std::function<int(TFileReplaceStep AStep, const QString &APath)> AHook);
// The hook for as long as it lives.
class TFileReplaceHookForTests {
public:
    explicit TFileReplaceHookForTests(std::function<int(TFileReplaceStep AStep, const QString &APath)> AHook)
    {
        SetFileReplaceHookForTests(std::move(AHook));
    }
    ~TFileReplaceHookForTests() { SetFileReplaceHookForTests({}); }
    TFileReplaceHookForTests(const TFileReplaceHookForTests &) = delete;
    TFileReplaceHookForTests &operator=(const TFileReplaceHookForTests &) = delete;
};

// A replacement of the items (files or folders) AItems of the folder AFolder.
// Make() takes the job's mark "~<first item>.~sw_<random>.lock" in AFolder
// (a lock held while the job runs; the kernel drops it with the process) and
// makes the stage folder beside it under the same name without ".lock"; the
// job builds each new item in the stage under the item's own name (Item()).
// Commit() puts a token "<stage name>.new" into each new folder, writes the
// stage to the disk, records in the mark what it is to put in place (each
// item, a folder or a file, and whether its target was there), syncs the
// folder that holds the mark and puts each item in place: a file by one
// rename (the old one kept under a second name in the stage, or moved there
// where the file system has no such names), a folder by exchanging the two
// names where the file system can, else by moving the old one into the stage
// first; then the folder is synced. Once the record is written the
// replacement is decided: a kill after it is finished by the next look, which
// tells the new items from the old ones by the stage's names and the tokens,
// never by device numbers (so also after a remount, from another computer and
// in a copy of the folder); a kill before it leaves the old items and a stage
// the next look removes. An undo (a failed later item, a refusal, Undo()) is
// added to the record before its first step, so that a kill during it is
// finished as an undo; one that cannot be added does not begin. Every item is
// checked where it was put; the stage goes only when every item is found in
// place (new, or old after an undo): what cannot be put in place or back
// stays in the stage with its mark.
class TReplaceStage {
public:
    TReplaceStage(const QString &AFolder, const QStringList &AItems);
    // Not committed: the stage goes, then its mark.
    ~TReplaceStage();
    TReplaceStage(const TReplaceStage &) = delete;
    TReplaceStage &operator=(const TReplaceStage &) = delete;
    // 0, or the system's error when no stage could be made. A missing
    // AFolder is made.
    int Make();
    bool Made() const { return m_lock != nullptr; }
    // The stage folder and an item in it, in the form AFolder was given in.
    const QString &Folder() const { return m_stage; }
    QString Item(const QString &AName) const;
    // The target of an item, in the same form.
    QString Target(const QString &AName) const;
    // Puts every item in place. 0, or the system's error (a full disk's, at
    // the record too): the targets are then as they were (an item missing
    // from the stage fails with ENOENT before anything is touched) and the
    // stage stays for Discard(); should an item not go back, or its undo not
    // be recorded, Made() is false and the stage stays with its mark for the
    // next look. AKeep, when given, is asked once every item is in place and
    // before the old ones go: false puts the old ones back (Undo) and fails
    // the commit with EBUSY.
    int Commit(const std::function<bool()> &AKeep = {});
    // As Commit(), but the old items stay in the stage, and the mark with its
    // record, for a step the job takes after the commit (its list rows): then
    // Finish() lets them go, or Undo() puts them back. A kill in between is
    // finished by the next look as after Commit().
    int CommitKeepingOld();
    // After CommitKeepingOld(): the old items back in place, nothing decided;
    // what stays of the new ones in the stage goes with Discard(). 0, or the
    // system's error of an item that could not go back (the stage and its
    // mark then stay, recorded as an undo, for the next look to finish), or
    // of the undo's line that could not be written and synced (the undo then
    // does not begin: the new items stay in place, the stage and its mark
    // stay recorded as a commit, which the next look finishes).
    int Undo();
    // After CommitKeepingOld(): the stage with the old items goes, then the mark.
    void Finish();
    bool Committed() const { return m_committed; }
    // After a Commit() or Undo() that failed: whether the stage stays
    // recorded as a commit (an item failed, or the commit was refused, and
    // the undo's line could not be written), so that the next look puts the
    // new items in place. The targets are then neither as they were nor yet
    // all new: the words after it say the replacement is completed later
    // (CommitLeftText), never that the data is unchanged.
    bool CommitLeftToLook() const { return m_leftToLook; }
    // The system's error of the last Make(), commit or Undo() that failed (a
    // full disk's: ENOSPC, EDQUOT), for the words that tell it; 0 when none.
    int Error() const { return m_error; }
    // The stage goes, then its mark.
    void Discard();

private:
    int make();
    int commit(bool AKeepOld);
    int commitSteps(bool AKeepOld);
    int putAllBack();

    QString m_folder;
    QStringList m_items;
    QString m_stage;
    std::unique_ptr<TFileLock> m_lock;
    bool m_committed = false;
    bool m_leftToLook = false;
    int m_error = 0;
    // What the commit found of each item (a folder, a target there).
    QList<int> m_placed;
};

// The next look at AFolder (Windows form or local): the stage of every
// replacement whose mark nobody holds is finished as its record says (the
// new items put in place, or the old ones back after an undo) and goes with
// its mark once every item is found in place; one that was not decided goes
// too; a copy's part nobody holds goes. A stage whose record cannot be
// finished (an item that cannot be put in place, a record it cannot read)
// stays whole with its mark: the answer lists these stages (in the form
// AFolder was given in), for the user to be told. AItem: only the
// replacements of that item (the first of their items) and the parts of
// copies onto it; empty: all of the folder.
QStringList FinishLeftReplacements(const QString &AFolder, const QString &AItem = QString());
// The words that tell the user of the stages AStages a look kept.
QString KeptReplacementsText(const QStringList &AStages);
// The words after a replacement in AFolder whose commit was left to the next
// look (TReplaceStage::CommitLeftToLook()).
QString CommitLeftText(const QString &AFolder);
// Whether AName is a work name of a replacement or of a copy's part, which no
// look takes for a data set or a file of one.
bool IsReplaceWorkName(const QString &AName);
// Whether a folder named AName is a job's and never a data set, a branch or a
// shared area of its own: a work name of this program (any name that starts
// with "~": stages, work places, marks) or a copy an older program kept
// beside a data set while it pasted ("<name>.cp_", "<name>.ol_", "<name>.bad").
bool IsWorkFolderName(const QString &AName);
