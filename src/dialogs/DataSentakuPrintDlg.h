#pragma once
// "データリストの印刷": the print dialog of the data-set list and of the
// shared-server list: the reports' print dialog without its colour, first-page
// and double-sided areas, plus the paper orientation ("縦" / "横"), which
// lives on in the print record's other settings as "P010=%d" and, through
// the remembered row of the report "DataSentakuList", between uses.
#include "datasets/PrDataList.h"
#include "printui/PrintDlgBox.h"

#include <optional>

class QLabel;
class TxRadioButton;

// The orientation kept in an other-settings text (missing or bad: 0).
int SonotaYousiHoukou(const QString &ASonota);
// The other-settings text with "P010=%d" as its one orientation line.
QString SonotaWithYousiHoukou(const QString &ASonota, int AYousiHoukou);
// What the list layout takes of the dialog's print record.
TDataListPrintRec DataListPrintRecOf(const TDefaultPrintRec &ARec);

// What the list's print dialog was closed with and the orientation chosen.
struct TDataListPrintChoice {
    TVqPrintModalResult Result = vqprNone;
    int YousiHoukou = 0;
};
// Runs the list's print dialog over ARec, set up as the report
// "DataSentakuList"; nothing when it is not closed with OK.
std::optional<TDataListPrintChoice> AskDataListPrint(QWidget *AParent, TDM *ADM, TDefaultPrintRec &ARec,
                                                     const QString &ATitle, const QString &AMessage);
// The list job of APrintType over both lists: ARec's print settings, the
// chosen orientation, the application-data folder and the net colours.
TPrDataList DataListPrintJob(const TDefaultPrintRec &ARec, int APrintType, int AYousiHoukou,
                             const TDataSentakuRecArray &AAll, const TDataSentakuRecDispArray &AShown);

class TDataSentakuPrintDlg : public TPrintDlgBox {
    Q_OBJECT
public:
    explicit TDataSentakuPrintDlg(QWidget *AParent = nullptr, TDM *ADM = nullptr);
    ~TDataSentakuPrintDlg() override;

    void setPrintRec(TDefaultPrintRec *ARec) { setDefaultPrintRec(ARec); }
    void setTitle(const QString &AValue) { setWindowTitleText(AValue); }
    void setMessage(const QString &AValue) { setMainCaption(AValue); }
    int YousiHoukou() const { return FYousiHoukou; }
    void setYousiHoukou(int AValue) { FYousiHoukou = AValue; }

    QLabel *lblYousi;
    TxRadioButton *btnYousiTate;
    TxRadioButton *btnYousiYoko;

protected:
    void SetPrepare(bool AValue) override;
    void InitDisplay() override;
    void InitHints() override;
    void GamenValueProc(const QString &AMode) override;
    void onFirstShow() override;

private:
    int FYousiHoukou = 0;
};
