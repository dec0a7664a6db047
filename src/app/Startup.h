#pragma once
// Start-up of the link program up to the log-on, without widgets: the
// caller's argument, the single-instance locks, the application settings,
// the export object and the version check, the folders, the connection
// settings file and the data module. Every refusal shows its box through the
// message sink and leaves EndState 2; Report() tells the caller the outcome.
#include "app/StartupArgs.h"
#include "platform/os/InstanceLock.h"

#include <QString>
#include <memory>

class TComDataExport;

namespace StartupTexts {
inline const QString BadArgs = QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。");
inline const QString InitFailed = QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。");
inline const QString NoDataFolder =
    QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。");
inline const QString NoIniFile = QStringLiteral("アプリケーションの初期設定がおこなわれていないため\r%1を終了します。");
// Below NoIniFile: the file and the system's reason.
inline const QString IniFileUnusable = QStringLiteral("設定ファイルを読み書きできません。\r%1\r(%2)");
// The program's name in its words (SystemDef.AppName from the start on).
inline const QString ProgramName = QStringLiteral("星匠連動コンポーネント");
inline const QString NoTarget = QStringLiteral("起動情報の初期化に失敗しました。アプリケーションを強制終了します。");
inline const QString AlreadyRunning = QStringLiteral("アプリケーションは既に起動しています。");
inline const QString ProductRunning = QStringLiteral("タヴレル財務が起動しています。同時に起動することは出来ません。");
inline const QString ToolsRunning = QStringLiteral("タヴレル財務ツールが起動しています。同時に起動することは出来ません。");
inline const QString BadOutputPath =
    QStringLiteral("連動ファイルの出力先が正しくありません。\r%1\r\rアプリケーションを強制終了します。");
} // namespace StartupTexts

class TSeisyouStartup {
public:
    // AProgramFile: the running program (its folder holds "AppInfo.ini").
    explicit TSeisyouStartup(const QString &AProgramFile);
    ~TSeisyouStartup();

    // Argument, locks, settings, export object, version, output path. False:
    // the box was shown, the program ends (Report() with EndState 2).
    bool Begin(const QStringList &AArgs);
    // Folders, connection settings file, data module. False after its box.
    bool InitForm();

    const TStartupArgs &Args() const { return m_args; }
    bool HasCaller() const { return m_args.PHandle != 0; }
    TComDataExport *DataExpInfo() const { return m_export.get(); }
    int EndState = 2;

    // The lines of every way out, once: RAISE, ENABLE, RESULT. Nothing when
    // the argument was refused (no valid caller to answer).
    void Report();
    // The sending side of the caller link (tests read what was sent).
    const TCallerLink &Link() const { return m_link; }

    // Fills the SystemDef folders and the connection settings (InitSystemFolders).
    void InitSystemFolders();

private:
    bool checkOutputPath();

    QString m_programFile;
    TStartupArgs m_args;
    TCallerLink m_link{0};
    std::unique_ptr<TNamedLock> m_lock;
    std::unique_ptr<TComDataExport> m_export;
    bool m_argsValid = false;
    bool m_reported = false;
    QString m_errorMessage;
};
