#pragma once
// Taking a client/server data set out to this computer and bringing it back,
// without a window. For the time of the local choice the installation turns
// stand-alone (AppType, server name, data root, data path, system-database
// version) and the system database is connected locally; a scope guard puts
// every saved value and the server connection back on every way out, also
// when the nested selection dialog or a reconnection throws.
#include "foundation/AccEnums.h"

#include <QString>

#include <functional>

class TDM;

// The server-related values of the installation that a local choice changes.
struct TServerContext {
    TVqAppType AppType = vqatSA;
    QString ServerName;
    QString IBPathDef;
    QString IBPathDat;
    int VerMajor = 0;
    int VerMinor = 0;
    int VerRev = 0;
    int KyoyuDataAutoCopy = 0;
    bool operator==(const TServerContext &) const = default;
};
TServerContext CurrentServerContext();
void ApplyServerContext(const TServerContext &AContext);

// The stand-alone data root of this computer: the common data folder, the
// product's home folder and "data" in Windows form; empty without a common
// data folder.
QString LocalDataRoot();

// Closes the system database (ending its transaction) and connects it again
// with the current SystemDef, then reads its version. False when it could
// not be connected (reported by the data module).
bool ReconnectSystemDb(TDM &ADM);

// Switches to the local installation and back.
class TStandAloneScope {
public:
    // Saves the context; Enter() switches.
    explicit TStandAloneScope(TDM &ADM);
    ~TStandAloneScope();
    TStandAloneScope(const TStandAloneScope &) = delete;
    TStandAloneScope &operator=(const TStandAloneScope &) = delete;

    // Stand-alone with the local data root, connected locally. False when the
    // root cannot be found (after the error box) or the local system database
    // does not connect; the context is then back already.
    bool Enter();
    // Puts the saved values back and reconnects to the server: true when the
    // server connection stands. Runs once; the destructor calls it when it
    // was not called.
    bool Leave();
    const TServerContext &Saved() const { return m_saved; }

    // How the connection is made (tests count or fail it); default
    // ReconnectSystemDb.
    using TConnectProc = std::function<bool(TDM &ADM)>;
    static TConnectProc SetConnectProcForTests(TConnectProc AProc);

private:
    TDM &m_dm;
    TServerContext m_saved;
    bool m_left = true;
    bool m_serverConnected = false;
};

namespace TakeOutTexts {
inline const QString CloudRefused = QStringLiteral("クラウドシェアデータのため持ち出し処理は行えません。");
inline const QString TakeOutNext =
    QStringLiteral("続いて、このコンピュータのデータリストを表示します。\r持ち出し先を選んで下さい。");
inline const QString BringBackNext = QStringLiteral("このコンピュータのデータリストを表示します。\r持ち帰ったデータを選んで下さい。");
inline const QString NoDataFolder =
    QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。");
inline const QString NoRight = QStringLiteral("このデータを扱う権限がありません。");
inline const QString LockedMeanwhile =
    QStringLiteral("このデータは他のオペレータによりロックされました。\r持ち出し処理を中止しました。");
} // namespace TakeOutTexts

// The two halves on the focused server row; the dialog fills the hooks.
class TTakeOutBringBack {
public:
    explicit TTakeOutBringBack(TDM &ADM) : m_dm(ADM) {}

    // Backup of the server row into AFolder (1 done).
    std::function<int(const QString &AFolder)> Backup;
    // Restore of AFolder's backup into the server row (1 done, -1 failed).
    std::function<int(const QString &AFolder)> Restore;
    // The local selection dialog with its option lines (default: the launch
    // hook with "VaZizeViderov", modal).
    std::function<int(const QString &AOptions)> Launch;
    // The row lock: (lock, user; 0 = this operator). Answers whether the row
    // ended so: a lock another operator took first answers false.
    std::function<bool(bool ALock, int AUser)> SetLock;
    // The operator's right to the row's data set.
    std::function<bool()> HasRight;

    // 1 taken out (the row locked), 0 not (nothing changed on the server; also
    // when another operator locked the row while the local list was open).
    int TakeOut();
    // 1 brought back, 0 not done, -1 the restore failed (the row locked again
    // for AFormerUser). ARowLocked: the row carries a lock now.
    int BringBack(bool ARowLocked, int AFormerUser);

private:
    int launch(const QString &AOptions);
    TDM &m_dm;
};
