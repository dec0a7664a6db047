#pragma once
// The link wizard without widgets: choosing and opening the data set (with
// the fetch of a shared working copy and the cloud step), the checks of each
// Next, the summary, the export of Finish and the give-back at the end. The
// main form drives it and shows what it decides; questions and notices go
// through the message sink, long steps through RunBusy.
#include "datasets/CloudShareService.h"
#include "foundation/MessageSink.h"
#include "foundation/WorkProgress.h"

#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TComDataExport;
class TSyohizeiDataExport;
class TDataSentakuListCtl;
class TDataInfomation;
class TDM;

namespace WizardTexts {
inline const QString ConnectFailed = QStringLiteral("データの接続に失敗しました。");
inline const QString ChooseAnother = QStringLiteral("データ選択画面を開き、別のデータを選択しますか？");
inline const QString PasswordMismatch = QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。");
inline const QString NoRight = QStringLiteral("このデータを扱う権限がありません。");
inline const QString RightsShort =
    QStringLiteral("このデータを扱う権限が不足しています。（支店毎の処理権限をすべて有していない）");
inline const QString ShareConvFailed =
    QStringLiteral("共有データパスの変換に失敗しました。データ選択画面を開きます。");
inline const QString ShareNotTaken =
    QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。");
inline const QString DataBroken =
    QStringLiteral("このデータは破損している可能性があり、基本情報が取得できませんでした。");
inline const QString ShareServerGone = QStringLiteral(
    "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。");
inline const QString SharePathLine = QStringLiteral("共有データパス: ");
inline const QString ShareConvFailedUp =
    QStringLiteral("共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。");
inline const QString BranchBroken =
    QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。");
inline const QString BranchBroken2 =
    QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
inline const QString CloudNotAvailable = QStringLiteral(
    "このデータはクラウド共有されていますが、このプログラムではクラウド共有データの受信を行えません。");
inline const QString CloudNotAvailable2 = QStringLiteral("別のデータを選択して下さい。");
inline const QString NotChosen =
    QStringLiteral("会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。");
inline const QString NoOutputFile =
    QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r");
// The root-folder refusal with the folder shown where the drive would be.
QString RootFolderRefused(const QString &ADrive);
// A folder that does not exist or cannot be written.
QString FolderRefused(const QString &AFolder);
inline const QString Created = QStringLiteral("中間ファイルが作成されました。\r");
inline const QString CreateFailed = QStringLiteral("中間ファイルの作成に失敗しました。\r");
inline const QString CancelQuestion =
    QStringLiteral("[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r");
} // namespace WizardTexts

// One row of the data information list.
using TDataInfoRow = QPair<QString, QString>;

class TLinkWizard {
public:
    // AExport: the run's export object (not owned); ADM the data module.
    TLinkWizard(TComDataExport &AExport, TDM &ADM, bool AHasCaller);
    ~TLinkWizard();
    TLinkWizard(const TLinkWizard &) = delete;
    TLinkWizard &operator=(const TLinkWizard &) = delete;

    // Runs a long step under the progress dialog (caption, information line);
    // by default the step simply runs.
    std::function<void(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork)> RunBusy;
    // Runs a step that connects or disconnects the data set (no windows of
    // its own) behind the connecting window; the form runs it off the screen
    // thread. Without it the step goes through RunBusy.
    std::function<void(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork)> RunConnect;
    // Runs work on a worker behind the progress window (caption, information
    // line), the work reporting through the window's progress hook; the form
    // runs it on the screens' runner. Without it the work runs here, shown
    // nowhere.
    std::function<void(const QString &ACaption, const QString &AInfo,
                       const std::function<void(IWorkProgress &AProgress)> &AWork)>
        RunProgress;
    // Runs the copy of the shared fetch or put-back on a worker behind its
    // progress window (caption, information line; no Cancel); the copy's
    // boxes reach the screen through the runner's sink. Without it, and when
    // the runner refuses to start (the program is ending), the copy goes
    // through RunBusy.
    std::function<void(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork)> RunCopy;
    // The pause after a disconnection that lets the database client let go
    // of the file (100 ms by default).
    std::function<void()> Pause;
    // Each give-back step of the shut-down, by name (tests record the order).
    std::function<void(const QString &AStep)> Trace;

    // ---------------------------------------------------------- page 2
    // The button "データ選択を開く": chooses and opens a data set and fills
    // the information rows; a failed choice leaves no row and nothing open.
    void DataSentakuClick();
    bool SelectAndOpenData(int ASyoriType, int AShowDialog);
    int AcquireData();
    int ReleaseCurrentData();
    int KyoyuDataJyusin(int AKyoyuAuto);
    int KyoyuDataSousin(int AKyoyuAuto);
    int CloudShareStep(int AMode);
    const QList<TDataInfoRow> &DataInfoRows() const { return m_rows; }
    bool DataSentakuFlg() const { return m_dataSentakuFlg; }
    bool DatConnected() const { return m_datConnected; }
    QString ZenkaiDataPath() const { return m_zenkaiDataPath; }

    // Leaving page 2: a data set must be chosen (else the warning); copies
    // the data set's values into the export object.
    bool CommitDataSettings();

    // Leaving page 3: the start cell corrected off a total cell; false after
    // the period notice when the end lies before the link target's limit.
    bool CheckPeriod(int &AStart, int AEnd, int ALastNo);
    // Leaving page 4: false after the warning when the field holds no usable
    // output file.
    bool CheckOutputFile(const QString &AText);
    // The folder a bare file name is written into (the Documents folder).
    QString MyDoc() const { return m_myDoc; }
    void SetMyDoc(const QString &AFolder) { m_myDoc = AFolder; }
    // The file the export writes for the field's text.
    QString OutputTarget(const QString &AText) const;

    // Commits the period and output path and answers the summary's lines.
    QStringList FillSummary(int AStart, int AEnd, int ALastNo, bool AZeikomi, const QString &AOutputText);

    // Finish: writes the link file, the export on a worker of RunProgress with
    // an attachment of its own (LinkExportRun.h); answers 1 written, 3 stopped
    // with a notice, 4 failed.
    int MakeLinkFile();
    // MakeLinkFile and its reporting; decides EndState. True when the wizard closes.
    bool Finish();
    // Replaces the write of the link file (tests make it fail or record it);
    // empty: the export above.
    using TWriteProc = std::function<void(TSyohizeiDataExport &AExport, const QString &APath)>;
    TWriteProc WriteFile;

    // The give-back: cloud send, disconnection, shared put-back, log-on row,
    // system database. Repeated calls find nothing left to do.
    void CloseConnections();
    // The log-on connected the system database.
    void SetDefConnected(bool AValue) { m_defConnected = AValue; }
    bool DefConnected() const { return m_defConnected; }

    // The run's outcome: 0 written, 1 cancelled, 2 failed or ended early.
    // Finish decides it (a written link file's 0 stays, whatever ends the
    // program afterwards); a state set here is not a Finish's decision. State
    // and decision are one value, so the end from under the loop never reads
    // one without the other.
    int EndState() const { return m_end.load() & EndStateMask; }
    void SetEndState(int AState) { m_end.store(AState & EndStateMask); }

    // The give-back at an end of the program from under its loop, where no
    // window shows and no server is asked: the chosen data set's status
    // "not in use" written (nothing else of its information), unless another
    // program marked it since; its connection is left to the end's own order,
    // as work may still use it.
    void GiveBackDataAtExit();
    // What the end from under the loop tells, once the work was told the
    // program ends (EndWorkers; from then on no link file is put in place): a
    // Finish's own outcome; else 0 when the new link file of the export under
    // way is in place, else 1.
    int EndStateAtExit() const;

private:
    void busy(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork);
    void connecting(const std::function<void()> &AWork);
    void copying(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork);
    void writeLinkFile(TSyohizeiDataExport &AExport, const QString &APath);
    void disconnectData(bool AIniWrite);
    bool ask(const QStringList &ALines);
    void trace(const QString &AStep);
    TDataSentakuListCtl &listCtl();

    TComDataExport &m_export;
    TDM &m_dm;
    bool m_hasCaller;
    QString m_myDoc;
    bool m_dataSentakuFlg = false;
    // Written by the connecting step on its worker.
    std::atomic<bool> m_datConnected{false};
    bool m_defConnected = false;
    QString m_zenkaiDataPath;
    QList<TDataInfoRow> m_rows;
    std::unique_ptr<TDataSentakuListCtl> m_listCtl;
    std::unique_ptr<TDataInfomation> m_dataInfo;

    static constexpr int EndStateMask = 0xff;
    static constexpr int EndDecidedBit = 0x100;
    std::atomic<int> m_end{2};
    // The link file the last export writes and what stood at its name before.
    struct TFileIdentity {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const TFileIdentity &) const = default;
    };
    static TFileIdentity identityOf(const QString &ALocalPath);
    QString m_exportTarget;
    TFileIdentity m_exportTargetBefore;
};
