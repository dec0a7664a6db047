#pragma once
// A hold on a live database while a job makes its replacement from it (a
// backup and restore, a copy): an attachment of the job's own to the database
// with a transaction that reserves every user table for protected reading.
// Others may still read; no other transaction may write, and one that has
// writes pending keeps the hold from being had. The embedded engine of a
// stand-alone installation opens a file for one process only, so there no
// other program attaches at all while the hold is had. The job's own backup
// reads through its own attachment as before.
//
// An engine set for several programs at once (Classic, SuperClassic, a
// server) lets another program attach while the hold is had: it cannot write
// then, but it may take sequence values, and once the hold is gone its writes
// go into whatever file it has open. So the hold is not had while another
// program is attached, and the replacement is put in place with the old file
// shut down by the engine to everyone (Place): nobody attaches to it from the
// shutdown on, and its header, read then, tells whether anybody came between
// the last look and the shutdown.
// While a local file is shut down the job holds a mark beside it
// ("~<file>.sd_.lock"); a job killed meanwhile leaves the file shut down and
// the mark unheld, and the next look brings it back online
// (BringKilledShutdownsOnline).
#include "database/BackupEngine.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace fb {
class Database;
class Transaction;
} // namespace fb
class TFileLock;

// The mark beside the local database file ALocalDb while a job has it shut
// down.
QString ShutdownMarkOf(const QString &ALocalDb);

// The look at a data folder (Windows form or local): each database there
// whose shutdown mark nobody holds (its job was killed with it shut down) is
// brought back online by this computer's engine, and the mark goes. A mark
// with no shut database at its name (the job had put the new one in place,
// the file is missing or holds no database) only goes, unless a replacement
// not finished there names the file (the look kept it: its undo may bring
// the old file back shut down). The engine's call is bounded in time
// (ShutdownLook.h): one that does not answer leaves the data set shut down
// with its mark for the next look, and ANoAnswer gets the words that tell the
// user which programs to close. The answer: the file and the engine's (or
// those) words of each that stays shut down.
QStringList BringKilledShutdownsOnline(const QString &AFolder, QStringList *ANoAnswer = nullptr);

// A job's start on a live data set, read once before its first step: when it
// began, the database's transaction count then, and whether another program
// had the file. What the job's swap compares (TDataSetHold::Take).
struct TJobStart {
    enum class State {
        NoDatabase,   // no file at the name, or one that holds no database: replaced as before
        Free,         // read, nobody else attached
        OtherProgram, // another program has it (attached, its engine keeps the file, shut down)
        Unreadable,   // it could not be read otherwise (the engine's words)
    };
    State state = State::NoDatabase;
    QDateTime time;
    qint64 transaction = -1; // the transaction count when Free, else -1
    QString error;           // the engine's words when not Free
    bool otherProgram() const { return state == State::OtherProgram; }
};

class TDataSetHold {
public:
    enum class Result {
        Held,
        InUse,  // another program has it open or has writes pending in it
        Failed, // it could not be attached or read (its text in the error)
    };
    // Who kept the job from its swap: a program there before the hold was
    // taken, or one that came while the job ran.
    enum class Visitor { None, Before, During };
    TDataSetHold();
    ~TDataSetHold();
    TDataSetHold(const TDataSetHold &) = delete;
    TDataSetHold &operator=(const TDataSetHold &) = delete;

    // The job's start on ADataBase (a path as the engine of ATarget names
    // it): one attachment of its own, gone again on return. A file another
    // engine instance keeps open, or one shut down or being shut down, is
    // another program there, never a damaged file. The job must not attach
    // to the database itself from then until its Take.
    static TJobStart Start(const TEngineTarget &ATarget, const QString &ADataBase);
    // Attaches to ADataBase and reserves its user tables; AError: the
    // engine's words when not held. InUse when another program had it at
    // AStart (Came() Before), or when another attachment is there now or a
    // transaction was begun since AStart (a write made and gone meanwhile):
    // Came() During unless it was there at AStart. A database that can be
    // attached now though it could not be read at AStart came meanwhile too.
    // Failed when it cannot be attached (no database: replaced as before).
    Result Take(const TEngineTarget &ATarget, const QString &ADataBase, const TJobStart &AStart,
                QString *AError = nullptr);
    bool Held() const;
    // The attachments to the database other than the hold's own (the engine's
    // own workers not counted), read afresh; -1 when they cannot be read.
    int OthersAttached();
    // Puts the replacement in place through APlace (0, or the system's error
    // with the old file as it was) with nobody else on the old file: the
    // hold's last look (one snapshot) finds no other attachment and the
    // sequences as they were when it was taken, the hold goes, the old file
    // is shut down to everyone (no attachment of any user is let in), and
    // its header, read once it is shut, shows that no transaction began
    // since that look. Once placed the old file is left shut down (it goes
    // with the stage); otherwise it is brought back online. 0 placed; EBUSY
    // another program is or was there (Came() tells which); EIO the engine
    // failed, or the old file could not be brought back online (Error() has
    // its words; the file then stays shut down with its mark for the next
    // look); else APlace's error. The attachment goes in every case; the
    // mark goes with the hold, unless the file at its name is shut down.
    int Place(const std::function<int()> &APlace);
    // Asked before Place(): right as the new file is in place (before
    // anything else) the hold attaches to it at its name and keeps that
    // attachment (without a reservation) until Release(), so that the job's
    // program keeps the data set until it has connected it again: the engine
    // as installed lets one program at a time open a file, and another one
    // would take it in between. The job releases the hold once connected,
    // and on every way out.
    void KeepPlacedAttached() { m_keepPlaced = true; }
    // After Place(): the old file back at its name (a step after the swap
    // failed and put it back) is brought online. False, with Error(), when
    // it could not be (its mark then stays for the next look).
    bool BringBackOnline();
    // After Place(): the old file may come back shut down later (an undo that
    // could not be finished now): the mark stays for the look that finishes
    // it.
    void KeepShutdownMark();
    // After Place(): the old file is gone with its stage (no undo can bring
    // it back), so its shutdown mark goes now; a placed attachment stays.
    void DropShutdownMark() { dropShutdownMark(); }
    Visitor Came() const { return m_came; }
    QString Error() const { return m_error; }
    // The reservation ends and the attachment goes; the shutdown mark goes
    // unless the file could not be brought back online. Never throws.
    void Release();

    // Called at the steps of Start() and Place(), for tests that let another
    // program in just then: "started" once a job's start is read, "looking"
    // inside the last look's snapshot, "looked" after it and before the hold
    // goes, "released" once it went, "shutting" as the engine's services are
    // about to shut the file down (an fb::Error thrown there is the
    // shutdown's), "shut" once the file is shut down, and with
    // KeepPlacedAttached "placed" once the new file is in place.
    using TStepHook = std::function<void(const char *AStep)>;
    static void SetStepHookForTests(TStepHook AHook);

private:
    static TJobStart readStart(const TEngineTarget &ATarget, const QString &ADataBase, bool ALookFirst);
    // The other attachments read afresh: those from before the hold's own
    // and those after it; false when they cannot be read.
    bool others(int *ABefore, int *AAfter);
    int placeShutOut(const std::function<int()> &APlace);
    void releaseAttachment();
    // The held file back online (one online already counts, and with
    // AInUseIsOnline one another engine keeps open); false, with Error() and
    // the mark kept, when it cannot be.
    bool bringOnline(bool AInUseIsOnline = false);
    // The shutdown mark of the held file taken; EBUSY another job has it,
    // EIO it could not be made (Error()).
    int takeShutdownMark();
    void dropShutdownMark();

    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::Database> m_placedDb; // KeepPlacedAttached(): the new file
    std::unique_ptr<fb::Transaction> m_reserve;
    TEngineTarget m_target;
    QString m_dataBase;
    QMap<QString, qint64> m_sequences;
    std::unique_ptr<TFileLock> m_shutMark;
    bool m_keepShutMark = false; // the file is still shut down
    bool m_placed = false;       // Place() put the new file in place
    bool m_keepPlaced = false;   // KeepPlacedAttached()
    Visitor m_came = Visitor::None;
    QString m_error;
};
