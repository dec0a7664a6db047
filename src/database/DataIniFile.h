#pragma once
// The information file of a data folder: "tvacc2.ini" beside the data set's
// database "tvacc2.fdb" (the database file name with the extension ".ini").
// It is UTF-16 little-endian with a byte-order mark; readers take the
// encoding from the mark.
//
// Several programs may share one data folder, so every change is a
// read-change-write under the folder's lock, and the file is replaced
// atomically: two programs never lose each other's update and a reader never
// sees half a file. The lock is a lock on the file "~tvacc2.ini.lock" (flock),
// which the kernel drops when its program ends: a killed writer holds nobody
// up. Its name does not start with the data-set file name, so copying a data
// set's files never takes the lock along.
#include "platform/os/IniFile.h"

#include <QString>

#include <functional>

class TDataIniFile {
public:
    // ADataFolder: the data folder in Windows form (or local).
    explicit TDataIniFile(const QString &ADataFolder);

    // "tvacc2.ini": the data-set file name with the extension ".ini".
    static QString IniFileName();
    // The information file in Windows form / on the local file system.
    QString fileName() const { return m_fileName; }
    QString localFileName() const;
    bool exists() const;

    // The current content (empty when the file is missing or unreadable).
    IniDocument read() const;
    // Runs AEdit on the content under the folder's lock and writes the result
    // back when AEdit answers true. Raises EIniFileException when the folder
    // is missing, the lock is not had within ALockWaitMs, or the file cannot
    // be written. A file that holds what AEdit writes already is left alone,
    // without the lock.
    void update(const std::function<bool(TMemIniFile &)> &AEdit, int ALockWaitMs = 10000);
    // Runs AWork under the folder's lock: what replaces the file as a whole
    // (a copy of the data set's files put in place) then comes between two
    // changes, never under one. Raises EIniFileException as update() does.
    void runLocked(const std::function<void()> &AWork, int ALockWaitMs = 10000) const;
    // Removes the half writes ("tvacc2.ini.XXXXXX") a killed writer left, under
    // the lock; nothing while another program writes.
    void removeLeftWrites() const;

private:
    // Whether AEdit, run on the file as it is, would change nothing in it.
    bool holds(const std::function<bool(TMemIniFile &)> &AEdit) const;

    QString m_folder;
    QString m_fileName;
};
