#pragma once
// The one handler of database errors, its logs, and the small message
// helpers that go with it.
//
// Every database routine hands the client's error to IBErrorProc with a
// context ("TDM.fnAccDatConnected": class, a dot and the method) and the
// message the user should see. The handler writes two lines to the
// "ErrFbAccess" logs in SystemDef.LOG, shows the message with the engine's
// text, and ends the program after the two errors that leave the connection
// untrustworthy (network lost, internal consistency check). From then on
// (IBFatalErrorFlg) it ignores every further error while the program winds
// down.
//
// Logging is best effort: a missing log folder or a file that cannot be
// written is skipped (its lines go to the standard error output), so the
// database error itself is still reported to the user and the caller's own
// error path runs as it would without logs.
//
// The logs are shared by the users of the installation's group and name the
// installation (serial number, computer, operator, database): a new one is
// made group-writable (0660, whatever the umask) with its folder's group, an
// append keeps the file's group and mode (a log of the writer's own that is
// readable by others becomes 0660), and a replaced ".txt" is 0660 with the
// folder's group.
//
// A log name that is a symbolic link is never written through: the log is
// skipped (the target stays as it is).
//
// Log files are code page 932 with CR LF line ends. Texts shown use "\r" for
// line breaks, as everywhere in the system.
#include "foundation/IBErrorTexts.h"
#include "foundation/MessageSink.h"
#include "platform/fb/Error.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>

// Firebird codes after which the connection cannot be trusted any more.
inline constexpr int IBNetworkErrorCode = 335544721;     // connection to the server lost
inline constexpr int IBConsistencyErrorCode = 335544333; // internal consistency check failed

// Reports a database error: logs it, shows Msg (unless empty) with the
// error's details, and ends the program on a fatal code. Retry is accepted
// for the callers' sake; both conditions it concerns are fatal anyway.
void IBErrorProc(const fb::Error &E, const QString &Context, const QString &Msg, bool Retry = false);

// A message box of Text with an OK button; a non-empty Detail follows after
// an empty line and the heading "[詳細情報]". Nothing when both are empty.
void ShowDetailMessage(const QString &Text, const QString &Detail, MsgType DlgType = MsgType::Error);

// Reports an error caught by a database routine: a database error goes to
// IBErrorProc, anything else to ShowDetailMessage with its text as detail.
void ReportError(const std::exception &E, const QString &Context, const QString &Msg, bool Retry = false);

// The trial-balance code's reporter: shows Text with the error's codes,
// message (unless HideMessage) and explanation, and writes the same lines
// with the installation's details to "FB_ERROR.TXT" (replaced) and
// "FB_ERROR.LOG" (appended) in SystemDef.ROOT.
void ShowFbError(const fb::Error &E, const QString &Text, bool HideMessage);

// Appends ALines, after a line with the time, computer and operator, to the
// log AName in SystemDef.LOG (best effort, like the error logs).
void WriteOperationLog(const QString &AName, const QStringList &ALines);

// The comma-separated parts of Text, one per line, in one box with an OK
// button; parts after the 51st are left out.
void ShowCommaMessage(const QString &Text, MsgType DlgType);

// What the handler takes from its surroundings; each setter answers the one
// it replaces. An empty function puts the default back.

// The clock of the log lines (default: the current local time).
using TErrorLogClock = std::function<QDateTime()>;
TErrorLogClock SetErrorLogClock(TErrorLogClock clock);

// Ends the program after a fatal error (default: the application's event
// loop quits once the current event is done, or once the work running behind
// a progress window is over (WorkWait.h); the caller's code runs on until
// then).
using TFatalErrorQuitProc = std::function<void()>;
TFatalErrorQuitProc SetFatalErrorQuitProc(TFatalErrorQuitProc quit);

// The file name of the open data set's database, as the data module connected
// it (default: none, an empty name).
using TDataDatabaseNameProc = std::function<QString()>;
TDataDatabaseNameProc SetDataDatabaseNameProc(TDataDatabaseNameProc name);
