#pragma once
// A job's place of its own in the program's work folder (SystemDef.APPTEMP),
// which the programs of every user of the installation share: restores,
// rebuilds, the data update's safety copy and the communication's receive
// each work in a folder "~wp_XXXXXXXX" under a name made for that job alone,
// and beside it its mark "~wp_XXXXXXXX.lock", locked (made exclusively) from
// before the folder is made until the folder is gone. The kernel drops the
// lock when the program ends, so a place whose mark nobody holds is what an
// ended job left.
#include <QString>

#include <memory>

class TFileLock;

class TWorkPlace {
public:
    explicit TWorkPlace(const QString &AWorkFolder);
    // The place goes (folder first, then its mark) unless Keep() was called.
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

private:
    QString m_workFolder;
    QString m_folder;
    std::unique_ptr<TFileLock> m_lock;
};

// Removes what ended jobs left in the work folder: places whose mark nobody
// holds (at every job's start and the program's start), never a running job's
// place, nor a kept one. The fixed names older programs used without a mark
// ("tvacc2.fbk", "tvacc2.fdb", "tvacc2.ini", "tvacc2.fb_", "cpacc.fbk3" and
// the folder "receive") go only once nothing in them has been written for a
// day; "dataup.fbk", an older program's safety copy that a failed update may
// have kept, stays.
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
