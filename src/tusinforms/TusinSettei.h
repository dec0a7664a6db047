#pragma once
// The communication settings of a data set: its communication ID and
// password, and for the cloud kinds whether the data set is cloud-shared and
// in which area. Launchable as "VqTusinSettei" (option "SyoriType": 1, 3, 4
// relay settings, 2 cash-book settings); the selection dialog opens the
// cloud-share kind 5 through Cloud_Set.
//
// The area itself is chosen by the communication form; until one is
// installed through SetTusinSetteiAreaChooser the area button chooses none.
#include "controls/DialogBase.h"
#include "foundation/FormClassRegistry.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TDM;

inline const QString TusinSetteiProcessName = QStringLiteral("VqTusinSettei");

// The answer of the communication form's area choice.
struct TCloudAreaChoice {
    bool Chosen = false; // an area was chosen (sSentaku)
    int Line = 0;        // its number 1 to 10 (iLine)
    QString Shougou;     // company name of the area's data (sShougou)
};
// AProcType 5 or 6 and the data folder; answers the choice.
using TCloudAreaChooser = std::function<TCloudAreaChoice(int AProcType, const QString &APath)>;
void SetTusinSetteiAreaChooser(TCloudAreaChooser AChooser);

bool RegisterTusinSettei();

// The cloud-share settings of the data set in AFolder on a fresh dialog over
// the data module DM (the selection dialog's CloudSet): Cloud_Set's result,
// and after 0 the area (0 off) and whether it is empty.
int RunCloudSet(QWidget *AParent, const QString &AFolder, int &ACloudLine, bool &AKara);

class TfrmTusinSettei : public TBSDI, public IProcShow {
    Q_OBJECT
public:
    explicit TfrmTusinSettei(QWidget *AParent = nullptr);
    TfrmTusinSettei(TDM &ADM, QWidget *AParent = nullptr);
    ~TfrmTusinSettei() override;

    int ShowDisplay(TIShowType AShowType) override;
    void SetOptions(const QStringList &AOptions) override;
    void SetPrepare(bool AValue);
    void SetProcType(int AValue) { FProcType = AValue; }
    int ProcType() const { return FProcType; }

    // Cloud-share settings of the data set in ASdataPath: 0 saved, 9 cancelled
    // or refused, 1 without a path. Then read CLOUD_LINE() and Kara().
    int Cloud_Set(const QString &ASdataPath);
    // The variant of kind 6 on the data set the caller has open.
    int Cloud_Set2(const QString &ASdataPath);
    int CLOUD_LINE() const { return FCLOUD_LINE; }
    bool Kara() const { return FKara; }
    // Approved journal entries in the data set of IBPATHDAT.
    bool fnSyouninKakunin() const;

    QLineEdit *txtConID, *txtConPasswd;
    QRadioButton *RadioButton1, *RadioButton2;
    QLabel *Label5;
    QPushButton *btnKyouyu, *ESC, *F1, *F12;
    QCheckBox *CheckBox1;
    QPushButton *xURLButton;
    QPlainTextEdit *HintArea;

    void reject() override;

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void build();
    void SetDisplay();
    void setArea(int ALine);
    void escClick();
    void f12Click();
    void kyouyuClick();
    // The close with saving and the questions of closing; false when the
    // dialog stays open.
    bool closeWithSave();
    bool save();
    bool isCloudKind() const { return FProcType == 5 || FProcType == 6; }
    QString maskText() const;
    bool fnCloudDatConnect();
    void fnCloudDatDisConnect();

    TDM &m_dm;
    QStringList FOptions;
    bool FPrepare = false;
    int FProcType = 0;
    QString sHTusinID;
    QString LoadTusinID, LoadTusinPass;
    int CloudKubun = 0;
    bool FDatConnected = false;
    bool DisConectyoyaku = false;
    bool FKara = false;
    int iSentakugyou = 0;
    int hSentakugyou = 0;
    int FCLOUD_LINE = 0;
    bool bCanselB = false;
    QString HIBPATHDAT;
    bool bSettei = false;
    bool m_closing = false;
};
