#pragma once
// What the log-on dialog does when OK is pressed, without the dialog: checks
// the entered code, connects the system database of the chosen connection
// type, asks the system database whether the operator may log on
// (LOGONUSERTEST) and fills the operator's fields of SystemDef.
#include <QString>

class TDM;

struct TLogonOutcome {
    enum Kind {
        LoggedOn,  // SystemDef holds the operator; the dialog ends with OK
        StayOpen,  // a box (or nothing) was shown; the dialog stays open
        FocusCode, // as StayOpen, and the focus goes to the code field
        Failed,    // a database error: the dialog ends with Cancel
    };
    Kind kind = StayOpen;
};

namespace LogonLogic {

inline const QString WrongCodeText =
    QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
inline const QString AlreadyLoggedOnText =
    QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。");

// Connection type by the radio choice: 1 client/server, else 0 (stand-alone).
int ConType(bool AClientServer);

// The OK step. ACode and APassword as typed; APassword is never logged.
TLogonOutcome Check(TDM &ADM, bool AClientServer, const QString &ACode, const QString &APassword);

// Connects the system database afresh; on failure shows why and answers false.
bool ConnectSystemDatabase(TDM &ADM);

} // namespace LogonLogic
