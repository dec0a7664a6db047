#pragma once
// A job's place of its own in the program's work folder (SystemDef.APPTEMP),
// which the programs of every user of the installation share: restores,
// rebuilds, the data update's safety copy and the communication's receive
// each work in a folder "~wp_XXXXXXXX" under a name made for that job alone,
// and beside it its mark "~wp_XXXXXXXX.lock", locked (made exclusively) from
// before the folder is made until the folder is gone. The kernel drops the
// lock when the program ends, so a place whose mark nobody holds is what an
// ended job left, unless a record in it ("~kept") says the place outlives its
// job (KeepIfKilled). A clean-up only opens a mark that is there, never makes
// one.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class TFileLock;

class TWorkPlace {
public:
    explicit TWorkPlace(const QString &AWorkFolder);
    // The place goes (its record first, then the folder, then its mark)
    // unless Keep() was called.
    ~TWorkPlace();
    TWorkPlace(const TWorkPlace &) = delete;
    TWorkPlace &operator=(const TWorkPlace &) = delete;
    // 0, or the system's error when no place could be made. A missing work
    // folder is made; one on a drive without a mapping is refused (ENOENT).
    int Make();
    bool Made() const { return m_lock != nullptr; }
    // The folder in the work folder's own form (Windows form or local).
    const QString &Folder() const { return m_folder; }
    // A name in the place, in the same form.
    QString File(const QString &AName) const;
    // The folder stays and its mark goes (a copy a box names as the only one
    // of a data set, which the operator takes away): no clean-up removes it.
    void Keep();
    // From now on the place also outlives a kill of its job (a safety copy
    // that may become the only whole one): everything in it is written to the
    // disk, then the record ARecord is put into it in one step, which every
    // clean-up respects though the mark is free. The end of this object takes
    // the record away first; Keep() leaves it. 0, or the system's error.
    int KeepIfKilled(const QByteArray &ARecord);
    // Takes over the place AFolder of this work folder that a killed job kept
    // (KeptPlacesOfKilledJobs): its mark is taken as this job's own, and the
    // place is this object's as if it had made it. 0, or the system's error
    // (EBUSY: another job holds it; ENOENT: it is no kept place any more).
    int Adopt(const QString &AFolder);

private:
    QString m_workFolder;
    QString m_folder;
    std::unique_ptr<TFileLock> m_lock;
    bool m_recorded = false;
};

// A place a killed job kept, and its record.
struct TKeptPlace {
    QString Folder; // in the work folder's own form
    QByteArray Record;
};
// The places of AWorkFolder that carry a record of KeepIfKilled and whose
// mark nobody holds: their jobs were killed.
QList<TKeptPlace> KeptPlacesOfKilledJobs(const QString &AWorkFolder);

// Removes what ended jobs left in the work folder: places whose mark nobody
// holds (at every job's start and the program's start), never a running job's
// place, nor a kept one (by Keep(), or a killed job's with its record). The
// fixed names older programs used without a mark ("tvacc2.fbk", "tvacc2.fdb",
// "tvacc2.ini", "tvacc2.fb_", "cpacc.fbk3" and the folder "receive") go only
// once nothing in them has been written for a day; "dataup.fbk", an older
// program's safety copy that a failed update may have kept, stays.
void RemoveLeftWorkPlaces(const QString &AWorkFolder);

// The temporary folder's local name: SystemDef.TEMP, which the start sets to
// the user's own (SpecialFolders::temp()), else that one. Empty when there is
// none.
QString LocalTempFolder();
// The program's folder ASub of the temporary folder (SystemDef.TEMP, else the
// user's own), which the programs of one user share: the relay sends ("ComS",
// also the backup tool's logs) and receives ("ComR") work there in places of
// their own. Windows or local form; empty when there is no temporary folder.
QString TempWorkFolder(const QString &ASub);
