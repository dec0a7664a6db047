#pragma once
// TBSDI: the common base of the data dialogs.
//
// One protocol for every derived dialog:
//   creation   the base constructor does the shared set-up; the derived
//              constructor sets its own flags and, as its last step,
//              InitFlg = true. A dialog that never got there is refused by
//              fnShowDisplayCheck.
//   first show the base work runs once (job history, company information,
//              size table and zoom, remembered size), then onFirstShow().
//   close      done() writes the remembered size and the job history once,
//              then onClose(); unless ManualFree the dialog frees itself
//              (deleteLater), so allocate it with new and hold a QPointer.
// A launchable dialog's ShowDisplay calls RunShowDisplay (check, prepare,
// place, show).
//
// Placement: at every opening the window's frame goes on the free area of its
// screen, at the place asked for (the screen centre, the remembered place,
// which is the frame's) or else where the window stands; and again once the
// window manager has framed the window, which may first put it up with its
// title bar above the screen. A dialog with no remembered place yet opens at
// the screen centre.
//
// Layout: a text that wraps to more lines (the hint under the fields) makes
// the shown window taller rather than squeezing the other fields below their
// height.
//
// Keys: Escape closes a dialog-border form; F12 presses Child_OKButton there
// (after moving the focus to it with Child_OKButton_FocusMove) and closes a
// sizeable form; Enter presses the focused push button (ButtonKeys.h); a
// caption's letter only moves the focus to its field (ButtonKeys.h). Right
// mouse buttons on the dialog's own widgets are dropped unless
// MouseRButtonEnable.
//
// Nothing thrown by the base's database work crosses the event loop: errors
// of the size table and the job history are logged through IBErrorProc and
// stop there.
#include "controls/DialogBaseLogic.h"
#include "controls/DialogSizeTable.h"
#include "foundation/BalanceRecs.h"
#include "foundation/FormClassRegistry.h"
#include "foundation/JournalRecs.h"
#include "foundation/MojiBunkatu.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLineEdit;
class IFormDataStore;
class IScreenValueStore;

namespace fb {
class Transaction;
}

// The window the base treats as the program's main form (placement and the
// maximised size); the shell sets it, tests may.
void SetApplicationMainForm(QWidget *AForm);
QWidget *ApplicationMainForm();

class TBSDI : public QDialog {
    Q_OBJECT
public:
    // The border kind sets HistAdd, MultiShow, FormSize, AccDefRead and Zoom
    // (true for a sizeable form). The installed form-data store (the data
    // module's, foundation/FormDataStore.h) is used when present.
    explicit TBSDI(QWidget *AParent = nullptr, TBSDIBorder ABorder = TBSDIBorder::Dialog);
    ~TBSDI() override;

    TBSDIBorder Border() const { return m_border; }

    // ----------------------------------------------------------- protocol
    // 1 when the dialog may be shown; -1 (after the message and a deferred
    // close) when it must not.
    int fnShowDisplayCheck(TIShowType AShowType);
    // The whole ShowDisplay of a launchable dialog: the check, then for a
    // modal show APrepare (which ends with FirstTimeFlg = false), placement at
    // the screen centre and exec(); a modeless show answers 1.
    int RunShowDisplay(TIShowType AShowType, const std::function<void()> &APrepare);
    void SetDaialogShowPlace(int ALeft, int ATop, int AWidth, int AHeight, TsdiDaialogShowPlace AShowPlace);
    // The long hint (after "|") of the active control into AHintObject (a
    // label or a text edit).
    void SetHint(QWidget *AActiveObject, QWidget *AHintObject);
    void SetParentHandle(QWidget *AValue);
    QWidget *ParentHandle() const { return m_parentHandle; }
    int ShowHtmlHelp();
    void ZenkaiGamenValueFukugen();
    void GamenValueHozon();

    // ----------------------------------------------------------- state
    QString ParentTitle;
    bool ShowHint = false; // the operator's setting: hints (tool tips) shown
    int DataType = 0;
    bool MenuMin = false;
    bool HistAdd = false;
    bool MultiShow = false;
    bool FormSize = false;
    bool AccDefRead = false;
    bool Zoom = false;
    int ZoomRank = 0;
    bool CreateCancelFlg = false;
    bool InitFlg = false;
    bool ShoweEventExecFlg = false;
    bool FirstTimeFlg = true;
    bool BtnExecFlg = false;
    bool ImeOnFlg = false;
    QPointer<QWidget> HintObject;
    bool ManualFree = false;
    bool FGkitInit = false;
    bool LockMode = false;
    int FLastKey = 0;
    bool GridReSize = false;
    bool UpdateSiten = false, UpdateKamoku = false, UpdateHojo = false, UpdateBumon = false,
         UpdateKobetuGenka = false;
    QString GamenValue;
    int GamenMode = 0;
    bool MouseRButtonEnable = false;
    QPointer<QAbstractButton> Child_OKButton;
    bool Child_OKButton_FocusMove = true;
    bool DeactivateFlg = false;
    int CBOX_DEFNUM = 0;
    int KikanPanelStno = 0;
    QString HelpFile;
    TBALANCE CKMKREC{};
    TSWKREC CSWKREC{};
    std::vector<TQSORT> QSDIM;
    std::vector<TBALANCE> KMKDIM;
    TMojiBunkatu MojiBunkatu;

    // ----------------------------------------------------- size and zoom
    const TSize &SizePar() const { return m_size; }
    TSize &SizePar() { return m_size; }
    int ZoomDpi = 0;
    double ZoomRaito = 0.0; // 0 until the first show
    TBSDIStyles Styles;     // the form's own grid styles
    // Records every widget's designed geometry and grid measures; sets the
    // size constraints; rewrites labels for medical-corporation data sets.
    void SetFSizeParUIControl();
    // Zooms to the operator's font and gives the styles its font and colours.
    void InitFormProperty();
    // The current column widths of every grid into the table.
    void ResetFSizeParGridUIControl();
    // Rescales one grid whose columns were rebuilt (row heights too with
    // ADefValueChange 1).
    void ResetSizeGridUIControl(QWidget *ASender, int ADefValueChange);
    void FreeControlSize();
    const TControlSize *ControlSize(const QWidget *AWidget) const;

    // ----------------------------------------------- period panels, dates
    // Sets up the panels named "KikanPanel16", "KikanPanel12", "KikanPanel4"
    // and "KikanPanel2" and the era date edits of the dialog from AccInf and
    // the operator's settings. The constructor runs it; a derived dialog that
    // adds its panels later calls it again.
    void InitKikanControls();

    // -------------------------------------------------- settings services
    QString RegGroup() const { return m_regGroup; }
    void SetRegGroup(const QString &AValue);
    QVariant fnGetAccReg(const QString &AGroup, const QString &AField, const QString &AType, const QString &AVal);
    void pcPutAccReg(const QString &AGroup, const QString &AField, const QString &AType, const QVariant &AVal);
    QVariant fnGetSisetuItem(const QString &ASCODE, const QString &AGroup, const QString &AField,
                             const QString &AType, const QVariant &AVal);
    void pcPutSisetuItem(const QString &ASCODE, const QString &AGroup, const QString &AField, const QString &AType,
                         const QVariant &AVal);
    QString fnGetSysKCODE(const QString &APar);
    QString fnGetSysKNAME(const QString &APar);
    bool fnChangePermission() const { return false; }
    QChar KeyRestrict(int AMode, QChar AKey, const QString &ABuff) const { return fnKeyRestrict(AMode, AKey, ABuff); }
    int GetFinNo(int ACode) const { return fnGetFinNo(ACode); }
    // The text ASender (a line edit) would hold with AText put in at its
    // caret; empty for anything else.
    QString CaretPosAddText(QObject *ASender, const QString &AText) const;
    int IsKansaZumiHizuke(int AProcType, TDateTime AHizuke, int AKessan, int AShowMessage);
    // Makes this operator's remembered-size row of the dialog (0 width and
    // height: the dialog's). With AReSet an existing row is replaced.
    void SetInitFormSize(int ATop, int ALeft, int AWidth, int AHeight, bool AReSet);
    // The cache lists (REGLIST3 stays empty).
    QStringList REGLIST1, REGLIST2, REGLIST3;

    // The dialog's own transaction on the open data set; null without one.
    fb::Transaction *IBTransactionDAT() const { return m_trDat.get(); }

    // Closing work done (for tests and derived dialogs).
    bool CloseWorkDone() const { return m_closeDone; }

    void done(int r) override;

protected:
    // Ends every focus-change connection made for this dialog. Children are
    // destroyed after the dialog's own destructors ran and move the focus as
    // they go, so a dialog that tracks the focus calls this in its destructor.
    void StopFocusTracking();

    // The job-history row of the dialog's title: 0 started, 1 ended (in the
    // dialog's own data-set transaction; nothing without one).
    void PutProcRirekiInfo(int AState);

    // Derived dialogs hook here instead of calling base handlers.
    virtual void onFirstShow() {}
    virtual void onClose() {}

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void FormShow();
    bool handleKeyUp(QKeyEvent *e);
    void GetFormSize();
    void PutFormSize();
    void ImeStartEndNotify(QObject *AWnd, bool AStart);
    void onFocusChanged(QWidget *AOld, QWidget *ANew);
    void closeLater();
    IFormDataStore *store() const;
    // The opening's place of the frame's top-left corner: applied at once when
    // shown, else at the show.
    void placeFrame(const QPoint &AFrameTopLeft);
    void placeAsFirstShow();
    // Keeps the frame at the opening's place on its screen's free area while
    // the window manager frames and shows the window: placed with the real
    // frame once known, and put back wherever the platform reports it before
    // the window is up (it may report a place nobody asked for, and a resize
    // then moves the window there). Once the window is active, a move that
    // keeps the frame on the area is taken as the place.
    void keepFramePlace();
    // The opening ends at the operator's first key or click in the window.
    void endOpening();
    // The window manager's frame once known (AKnown), else another framed
    // window's of the program as a guess.
    QMargins frameMarginsOrGuess(bool *AKnown = nullptr) const;

    TBSDIBorder m_border;
    QPointer<QWidget> m_parentHandle;
    TSize m_size;
    std::unique_ptr<IScreenValueStore> m_gamenKeyValue;
    std::unique_ptr<fb::Transaction> m_trDat;
    QString m_regGroup;
    bool m_closeDone = false;
    bool m_shownOnce = false;
    bool m_centreAfterFirstShow = false;
    std::optional<QPoint> m_framePlace; // while an opening is being placed
    bool m_openingActive = false;       // activated during the opening
    bool m_fitting = false;
};
