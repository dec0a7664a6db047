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
        FocusPassword, // as StayOpen, and the focus goes to the password field
        Failed,    // a database error: the dialog ends with Cancel
    };
    Kind kind = StayOpen;
};

namespace LogonLogic {

inline const QString WrongCodeText =
    QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
inline const QString AlreadyLoggedOnText =
    QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。");
// A stand-alone installation's embedded engine opens the system database for
// one process: the refusal of a second program.
inline const QString InstallationInUseText =
    QStringLiteral("別のプログラム（他のユーザーのものを含む）がこのインストールのデータを使用中です。\r"
                   "スタンドアロンのインストールは同時に一つのプログラムからしか使用できません。\r"
                   "そのプログラムを終了してから、もう一度ログインして下さい。");

// Connection type by the radio choice: 1 client/server, else 0 (stand-alone).
int ConType(bool AClientServer);

// The OK step. ACode and APassword as typed; APassword is never logged.
TLogonOutcome Check(TDM &ADM, bool AClientServer, const QString &ACode, const QString &APassword);

// Connects the system database afresh; on failure shows why and answers false.
bool ConnectSystemDatabase(TDM &ADM);

// ------------------------------------------------- password-only log-on
// Product kinds 1 to 3 log on as their system operator with a password only;
// this program runs as kind 0 and never does (the dialog carries the mode).

inline const QString WrongPasswordText = QStringLiteral("パスワードが違います。\r正しいパスワードを入力して下さい。");

// Whether the product kind logs on with a password only (1 to 3).
bool PasswordOnly(int ASeihinKbn);
// The system operator's code: 1 for kinds 1 and 2, 2 for kind 3, else 0.
int SystemLoginCode(int ASeihinKbn);
// The operator code of a password-only run (GROUPID * 10000 + 9999, OPCODE2 9999).
inline constexpr int PasswordOnlyOpCode2 = 9999;

// Reads the stored password of AOpCode (kinds 2 and 3; other kinds answer
// true at once). True when one is stored. A failure shows its box, sets
// *AFailed and answers false.
bool GetEntryPassword(TDM &ADM, int AOpCode, QString &APassword, bool *AFailed = nullptr);
// Stores APassword for AOpCode, creating the operator ("システムユーザー",
// job level 9) when missing (kind 1 answers true at once). False after its box.
bool UpdatePassword(TDM &ADM, int AOpCode, const QString &APassword, bool AClientServer = false);
// The OK step of the mode: LOGONUSERTEST with the system operator's code.
TLogonOutcome CheckPasswordOnly(TDM &ADM, int AOpCode, const QString &APassword);

} // namespace LogonLogic
