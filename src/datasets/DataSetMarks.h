#pragma once
// The marks of the jobs on a data folder of a stand-alone installation and the
// order they are taken in. A job that reads or replaces a data set holds a
// lock on a mark file in its folder (TWorkMark) from before it sets its
// working status until the status is back; the kernel drops the lock with the
// process, so a mark nobody holds is what a killed job left, and the look
// (ClearKilledWork: the left work of DataSetLeftWork.h, then the marks) clears
// it with its status and work files. A paste's mark (TPasteMark) keeps every
// other job out: of two that meet, the one that took its mark second gives way.
#include "database/DataSetStatus.h"
#include "foundation/AccEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDM;
class TFileLock;

// The files of a data set in its folder.
inline const QString DataSetDbFileName = QStringLiteral("tvacc2.fdb");
inline const QString DataSetBackupFileName = QStringLiteral("tvacc2.fbk");
inline const QString DataSetIniFileName = QStringLiteral("tvacc2.ini");

// What a look at a work mark found; neither: free (or, from Take, taken).
struct TWorkMarkState {
    bool Held = false; // the job that set it runs
    QString Error;     // it could not be looked at: its file and the system's error
    bool Free() const { return !Held && Error.isEmpty(); }
};

// The mark of a job on its data folder: a lock the process holds on
// "~tvacc2.rs_.lock" (restore), "~tvacc2.fb_.lock" (backup), "~tvacc2.ps_.lock"
// (a paste onto the folder) or "~tvacc2.cs_.lock" (the folder marked as a
// copy's source) there from before it sets its working status (5, 4, 7, 6)
// until the status is back. The kernel drops the lock when the process ends,
// so a mark that is there but not held is what a killed job left. Only a
// plain file at the name is a mark: a link there is never followed. A rebuild
// holds the restore's and the backup's, and besides them "~tvacc2.rb_.lock"
// (Rebuild) while its status (5) is set, which tells its restore from a
// restore of a backup.
class TWorkMark {
public:
    enum Kind { Restore, Backup, Paste, Copy, Rebuild };
    TWorkMark(Kind AKind, const QString &AFolder);
    ~TWorkMark();
    // Local path of the mark of a folder (Windows form or local).
    static QString FileName(Kind AKind, const QString &AFolder);
    TWorkMarkState Take();
    // The mark goes, then the lock.
    void Release();
    // The lock goes, the mark stays: what a killed job leaves.
    void Leave();
    // The folder that holds the mark was renamed to AFolder (a replacement
    // put it in place): the lock is held on the mark there now.
    void Moved(const QString &AFolder);
    // The folder was replaced while the mark was held (a look finished a
    // replacement of it): the lock on the old one's mark goes and the mark at
    // the name is taken. Free when it was not moved.
    TWorkMarkState TakeAgainIfMoved();
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
    std::unique_ptr<TFileLock> m_lock;
};

// Clears what a restore killed in AFolder left (a mark nobody holds): its work
// copy, its mark and its status 5 go. Held when a restore runs there now.
// AAnyMark (the operator's recovery): anything else at the mark's name that
// is no lock (a link, a folder) goes too instead of being an error; a plain
// file there that cannot be looked at (another user's) stays an error.
TWorkMarkState ClearKilledRestore(TDM &ADM, const QString &AFolder, bool AAnyMark = false);
// The same for a backup of the data set in AFolder: its half work file
// "tvacc2.fb_" beside the database, the work copy "tvacc2.mn_" of a backup
// without the personal numbers (it still holds them), its mark and its status
// 4 go; a finished backup file stays.
TWorkMarkState ClearKilledBackup(TDM &ADM, const QString &AFolder, bool AAnyMark = false);

// The same for a paste onto the folder (its status 7) and for the folder
// marked as a copy's source (its status 6).
TWorkMarkState ClearKilledPaste(TDM &ADM, const QString &AFolder, bool AAnyMark = false);
TWorkMarkState ClearKilledCopy(TDM &ADM, const QString &AFolder, bool AAnyMark = false);

// The mark a paste holds on its destination from before its status 7 until
// the status is back. Every job that would read or replace the data set
// meanwhile (a restore or rebuild, a backup, the folder marked as a copy's
// source) takes its own mark and then looks at this one, as the paste looks at
// theirs after taking it: of two that meet, the one that took its mark second
// gives way, so none of them starts there while a paste runs.
class TPasteMark {
public:
    explicit TPasteMark(const QString &AFolder);
    // Takes the mark; false (the refusal shown, AHide first) when another
    // paste holds it, another job's mark is held or a mark cannot be looked at.
    bool Take(TDM &ADM, TVqAppType AAppType, const std::function<void()> &AHide = {});
    void Release();
    void Leave();
    // The folder was renamed to AFolder with the mark in it.
    void Moved(const QString &AFolder);
    // Takes over AOther's lock and folder, AOther this one's (a replacement
    // put AOther's folder in this one's place).
    void Adopt(TPasteMark &AOther);
    TWorkMark &Mark() { return *m_mark; }

private:
    QString m_folder;
    std::unique_ptr<TWorkMark> m_mark;
};

// The four ClearKilled* above on one folder, after FinishLeftWork
// (DataSetLeftWork.h), and the mark a killed rebuild left (its status goes
// with its restore's). FinishLeftWork is left out while a job of another
// program holds its mark there: that job looked after taking it, and nothing
// is put in place under it. A replacement the look kept is among the errors,
// with the folder where it is, and so is a data set left shut down whose
// engine did not answer in time (NoAnswer: the words that name the programs
// to close); the data set is then not to be opened.
struct TFolderWork {
    TVqDataStatus Running = vqdsNone; // vqdsPaste, vqdsRest, vqdsBack or vqdsCopy while that job holds its mark
    bool Rebuild = false;             // the restore that runs is a rebuild's
    QStringList Errors;               // the marks that could not be looked at
    QStringList NoAnswer;             // data sets whose engine did not answer (also in Errors)
    QString ErrorText() const { return Errors.join(QLatin1Char('\r')); }
};
TFolderWork ClearKilledWork(TDM &ADM, const QString &AFolder, bool AAnyMark = false);
// The same without FinishLeftWork: the marks alone.
TFolderWork ClearKilledMarks(TDM &ADM, const QString &AFolder, bool AAnyMark = false);

// The program's start: ClearKilledWork on every data folder directly below
// ARoot (the installation's data root), none of a job's own names. A data set
// whose engine did not answer is left as it is and told in one box; the
// start goes on.
void ClearKilledWorkBelow(TDM &ADM, const QString &ARoot);

// Whether a rebuild of the data set in AFolder runs now (its mark is held).
bool RebuildRunsIn(const QString &AFolder);

// Shows why a job's mark could not be taken: the running job's status
// (ARunning; a rebuild's, when one runs there) or the mark's error.
void ShowWorkMarkRefusal(TDM &ADM, TVqAppType AAppType, const TWorkMarkState &AState, const QString &AFolder,
                         TVqDataStatus ARunning);
// Takes AMark on AFolder for a job that runs there with the status ARunning:
// true when taken. Refused when another job of that kind runs there, a paste
// onto the folder holds its mark (TPasteMark) or the mark cannot be looked
// at: AHide (the progress) goes and the refusal shows.
bool TakeWorkMarkOrRefuse(TDM &ADM, TVqAppType AAppType, TWorkMark &AMark, const QString &AFolder,
                          TVqDataStatus ARunning, const std::function<void()> &AHide = {});

// The order every job on a data folder keeps: its marks first (the ones above),
// then this look with them held, then its working status. The look is
// ClearKilledWork's, what killed jobs of the marks' own kinds left cleared by
// the job itself; a mark the look took away with the folder it replaced is
// taken again. False when another job runs there or a mark could not be
// looked at: AHide goes, the refusal shows and the job's marks are released.
bool LookWithMarks(TDM &ADM, TVqAppType AAppType, const QList<TWorkMark *> &AMarks, const QString &AFolder,
                   const std::function<void()> &AHide = {});
// TakeWorkMarkOrRefuse, then LookWithMarks.
bool TakeWorkMarkAndLook(TDM &ADM, TVqAppType AAppType, TWorkMark &AMark, const QString &AFolder,
                         TVqDataStatus ARunning, const std::function<void()> &AHide = {});
