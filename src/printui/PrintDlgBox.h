#pragma once
// The print dialog the reports open before they print: what is printed,
// monochrome or colour with the report's colours, the number of the first
// page and the double-sided margin adjustment; it ends with print, preview,
// copy or cancel. It fills the caller's TDefaultPrintRec and, with
// UserColorUse, remembers the colours and switches per operator and report in
// STYLECOLOR under "020-" + the report name. Descendants override SetPrepare,
// InitDisplay, InitHints and GamenValueProc and call the base versions.
#include "controls/DialogBase.h"
#include "foundation/AccEnums.h"
#include "print/DefaultPrintRec.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class TDM;
class TPrnColorSetBox;
class TxCheckBox;
class TxPlButton;
class TxRadioButton;

class TPrintDlgBox : public TBSDI {
    Q_OBJECT
public:
    explicit TPrintDlgBox(TDM *ADM, QWidget *AParent = nullptr);
    ~TPrintDlgBox() override;

    // The defaults of a print record (InitDefRecord of DefaultPrintRec.h).
    void InitDefRecord(TDefaultPrintRec &APrintRec);

    void setPrepare(bool AValue) { SetPrepare(AValue); }
    int ProcType() const { return FProcType; }
    void setProcType(int AValue) { FProcType = AValue; }
    bool UserColorUse() const { return FUserColorUse; }
    void setUserColorUse(bool AValue) { FUserColorUse = AValue; }
    TDefaultPrintRec *DefaultPrintRec() const { return FpDefaultPrintRec; }
    void setDefaultPrintRec(TDefaultPrintRec *AValue) { FpDefaultPrintRec = AValue; }
    void setWindowTitleText(const QString &AValue) { FWindowTitle = AValue; }
    void setMainCaption(const QString &AValue) { FMainCaption = AValue; }
    void setMainCaptionColor(const QColor &AValue) { FMainCaptionColor = AValue; }
    void setMainHint(const QString &AValue) { FMainHint = AValue; }
    bool ColorArea() const { return FColorArea; }
    void setColorArea(bool AValue) { FColorArea = AValue; }
    bool StartPageArea() const { return FStartPageArea; }
    void setStartPageArea(bool AValue) { FStartPageArea = AValue; }
    bool BothArea() const { return FBothArea; }
    void setBothArea(bool AValue) { FBothArea = AValue; }
    bool PreviewButton() const { return FPreviewButton; }
    void setPreviewButton(bool AValue) { FPreviewButton = AValue; }
    bool CopyButton() const { return FCopyButton; }
    void setCopyButton(bool AValue) { FCopyButton = AValue; }
    TVqPrintModalResult PrintResult() const { return FPrintResult; }
    // The STYLECOLOR key of the last read or write.
    QString RecordID() const { return FRecordID; }

    // F12 presses OK.
    void SetOKButtonToF12();
    void GetStyleColorRec();
    bool PutStyleColorRec();

    // Handlers.
    void btnOKClick(QObject *ASender);
    void btnCancelClick();
    void btnColorSelectClick();

    // Shows the colour dialog modally; tests script it (empty: exec()).
    static void SetColorSetBoxExec(std::function<int(TPrnColorSetBox &)> AExec);

    QLabel *lblMain;
    QLabel *lblColor;
    QGroupBox *grpColor;
    TxRadioButton *btnMono;
    TxRadioButton *btnColor;
    TxPlButton *btnColorSelect;
    QLabel *lblStartPage;
    QLineEdit *txtStartPage;
    TxCheckBox *chkBoth;
    QLabel *HintArea;
    TxPlButton *btnPreview;
    TxPlButton *btnCopy;
    TxPlButton *btnOK;
    TxPlButton *btnCancel;

protected:
    virtual void SetPrepare(bool AValue);
    virtual void InitDisplay();
    virtual void InitHints();
    virtual void GamenValueProc(const QString &AMode);

    void onFirstShow() override;
    void onClose() override;

    TDM *m_dm;
    bool FPrepare = false;
    int FProcType = 0;
    bool FUserColorUse = false;
    TDefaultPrintRec *FpDefaultPrintRec = nullptr;
    QString FWindowTitle;
    QString FMainCaption;
    QColor FMainCaptionColor;
    QString FMainHint;
    bool FColorArea = false;
    bool FStartPageArea = false;
    bool FBothArea = false;
    bool FPreviewButton = false;
    bool FCopyButton = false;
    TVqPrintModalResult FPrintResult = vqprNone;
    QString FPrefixID;
    QString FRecordID;
    QStringList FSonotaList;
    // Where a descendant puts its own controls (above the hint area).
    QWidget *pnlClient;

private:
    void SetRecordID(const QString &AName);
};
