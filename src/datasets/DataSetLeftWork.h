#pragma once
// What killed jobs and an older program left in a data folder, finished or
// put back by every look at it before its marks (DataSetMarks.h).
#include <QString>
#include <QStringList>

#include <functional>

// The next look at the data folder AFolder (Windows form or local) finishes
// what killed jobs left there: the replacements of its files, of its branch
// folders and of the folder itself (foundation/FileReplace.h) whose jobs no
// longer run, the parts an older program's data-set copy left
// (RemoveLeftCopyParts), an older program's receive folder "~rcv" (a database
// missing at its name comes back from it, "tvacc2.prev" first; the folder goes
// once the data set is whole at its name), what an older program's paste kept
// (a data set missing beside its "<folder>.ol_" or "<folder>.bad", a branch's
// "tvacc2.fdb" missing beside its "tvacc2.ol_", all put back; those copies and
// the half copy "<folder>.cp_" then go, never the only whole copy; the status
// 7 of a folder where such a paste was killed goes back), the half writes of
// its information file, and a data set a killed job left shut down for its
// swap (BringKilledShutdownsOnline), and the safety copy of a data update
// killed once its data set was whole at the new version
// (RemoveSafetyCopiesOfDataSet). ClearKilledWork runs it first; it also
// runs for a folder that is missing, whose data set it may put back. ARestoreMarkHeld:
// the caller holds the folder's restore mark (a job's look), under which the
// older program's receive is put back too. The answer: the stages of
// replacements it could not finish, kept whole (KeptReplacementsText).
// ANoAnswer gets the words of each data set there left shut down whose
// engine did not answer in time (BringKilledShutdownsOnline).
QStringList FinishLeftWork(const QString &AFolder, bool ARestoreMarkHeld = false, QStringList *ANoAnswer = nullptr);

// Tests: called with the folder as each FinishLeftWork begins.
void SetLeftWorkHookForTests(std::function<void(const QString &AFolder)> AHook);
