#pragma once
// "課税方式設定": the dialog in which the operator edits the open data set's
// tax-method settings over four pages, started by process name
// ("VqTaxKazeiSet"). It reads and saves only through TTaxKazeiSetStore; the
// rules (enabled states, filters, checks, period cells) live in
// tax/TaxKazeiSetRules.h. A data set that may only be read lets the period
// and the branch change: OK then checks and keeps the record (KazeiSetRec)
// for the caller without writing anything.
#include "controls/DialogBase.h"
#include "foundation/FormClassRegistry.h"
#include "foundation/Message2Info.h"
#include "tax/TaxRecords.h"

#include <QStringList>

#include <memory>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDM;
class TSitenList;
class TTaxKazeiSetStore;
class TTavrelExDateEdit;
class TxCheckBox;
class TxComboBox;
class TxDateEdit;
class TxEdit;
class TxKikanPanel12;
class TxMaskEdit;
class TxPageControl;
class TxRadioButton;

inline const QString TaxKazeiSetProcessName = QStringLiteral("VqTaxKazeiSet");
// Enters the dialog into the program's registry (also done when the unit loads).
bool RegisterTaxKazeiSetBox();

class TTaxKazeiSetBox : public TBSDI, public IProcShow {
    Q_OBJECT
public:
    // On the process-wide DM, AccInf and DataAccessKbn.
    explicit TTaxKazeiSetBox(QWidget *AParent = nullptr);
    TTaxKazeiSetBox(TDM &ADM, const TACCINF &AAccInf, int ADataAccessKbn, QWidget *AParent = nullptr);
    ~TTaxKazeiSetBox() override;

    // IProcShow
    int ShowDisplay(TIShowType AShowType) override;
    void SetOptions(const QStringList &AOptions) override;
    const QStringList &Options() const { return FOptions; }

    void SetPrepare(bool AValue);
    // The working record: the settings as read, after OK as entered.
    const TTAXPAR &KazeiSetRec() const;
    bool IsReadOnlyDataSet() const;

    // Shows the working record on one page (0..3) or on all (-1).
    void DispKazeiHousikiJyoho(int APage);
    // Takes the controls into a record; nothing else changes.
    void GetDispKazeiHousikiJyoho(TTAXPAR &ARec);
    // The checks before a save; false after the box of the first failure.
    bool fnInputCheck();

    // Re-applies the enabled states of the method choices.
    void btnGensokuClick();
    void btnSanko2_1Click();
    void btnSanko3_1Click();
    void SetKazeiUri95Caption();
    void KikanPanel12MouseUp();

    // OK runs the checks and the save first; a failed check keeps it open.
    void done(int r) override;

    TxPageControl *PageControl() const { return xPageControl1; }
    QLabel *KazeiUri95Label() const { return lblKazeiUri95; }
    int KazeiUri95Top() const { return m_kazeiUri95Top; }
    QPlainTextEdit *HintArea() const { return m_hintArea; }
    // Whether the last OK wrote the settings.
    bool Saved() const { return m_saved; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void build();
    QWidget *buildPage1();
    QWidget *buildPage2();
    QWidget *buildPage3();
    QWidget *buildPage4();
    void FormCreate();
    void SetSitenList();
    void SetControlHint();
    void selectSiten(const QString &ACode, int ABLType);
    void applyReadOnly();
    void onShowing();
    void cboxKoujyoZeigakuChouseiClick();
    void cboxTokureiKeisanUriage1Click(TxCheckBox *ASender);
    void txtDaihyoExit();
    void onFocusChanged(QWidget *AOld, QWidget *ANew);
    bool saveOnOk();
    int showBox(int AKind, const QStringList &ALines, bool AYesNo);

    TDM &m_dm;
    const TACCINF &m_accInf;
    std::unique_ptr<TTaxKazeiSetStore> m_store;
    std::unique_ptr<TSitenList> FOpSitenList;
    QStringList FOptions;
    bool FPrepare = false;
    QString FSCODE;
    int FBalanceType = 2;
    TMessage2InfoRec MessageInfoRec;
    bool m_saved = false;
    int m_kazeiUri95Top = 0;

    // widgets (names as the form knows them)
    TxPageControl *xPageControl1 = nullptr;
    QPlainTextEdit *m_hintArea = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *F1 = nullptr;
    QList<QLabel *> m_headings;

    // page 1
    QWidget *pnlHousiki = nullptr;
    QWidget *grpChukan = nullptr;
    QWidget *grpSinkoku = nullptr;
    TxKikanPanel12 *KikanPanel12 = nullptr;
    TTavrelExDateEdit *txtKikanFrom = nullptr;
    TTavrelExDateEdit *txtKikanTo = nullptr;
    TxDateEdit *txtKikanStart = nullptr;
    TxDateEdit *txtKikanEnd = nullptr;
    QLabel *lblSiten = nullptr;
    TxComboBox *cmbSiten = nullptr;
    TxRadioButton *btnKani = nullptr;
    TxRadioButton *btnGensoku = nullptr;
    QLabel *lblMinasi = nullptr;
    TxEdit *txtMinasiRit[6] = {};
    QLabel *lblMinasiPct[6] = {};
    QLabel *lblKanben = nullptr;
    TxCheckBox *cboxKanben = nullptr;
    TxRadioButton *btnUriageTsumiage = nullptr;
    TxRadioButton *btnUriageWarimodoshi = nullptr;
    QLabel *lblSiireKeisan = nullptr;
    QWidget *grpSiireKeisan = nullptr;
    TxRadioButton *btnSiireTsumiage = nullptr;
    TxRadioButton *btnSiireWarimodoshi = nullptr;
    TxEdit *txtChukanNoufu = nullptr;
    TxEdit *txtChukanNoufuJyoto = nullptr;
    QLabel *lblKoujyoZeigakuChousei = nullptr;
    TxCheckBox *cboxKoujyoZeigakuChousei = nullptr;
    TxEdit *txtKazeiUriage = nullptr;
    TxRadioButton *btnSinkoku1 = nullptr;
    TxRadioButton *btnSinkoku2 = nullptr;
    TxRadioButton *btnSinkoku3 = nullptr;
    TxRadioButton *btnKikanTokurei2 = nullptr;
    TxRadioButton *btnKikanTokurei1 = nullptr;
    QWidget *pnlKoujyoZeigakuChousei2_1 = nullptr;
    QWidget *pnlKoujyoZeigakuChousei2_2 = nullptr;
    TxEdit *txtKojoZeigaku1_D = nullptr, *txtKojoZeigaku2_D = nullptr, *txtKojoZeigaku3_D = nullptr;
    TxEdit *txtKojoZeigaku1_E = nullptr, *txtKojoZeigaku2_E = nullptr, *txtKojoZeigaku3_E = nullptr;
    TxEdit *txtKojoZeigaku1 = nullptr, *txtKojoZeigaku2 = nullptr, *txtKojoZeigaku18c = nullptr;
    TxEdit *txtKojoZeigaku3 = nullptr, *txtKojoZeigaku4 = nullptr, *txtKojoZeigaku19c = nullptr;
    TxEdit *txtKojoZeigaku3_A = nullptr, *txtKojoZeigaku3_B = nullptr, *txtKojoZeigaku3_C = nullptr;

    // page 2
    TTavrelExDateEdit *txtTeisyutuHizuke = nullptr;
    TxEdit *txtNouzeichi1 = nullptr;
    TxEdit *txtNouzeichi2 = nullptr;
    TxMaskEdit *txtTel = nullptr;
    TxEdit *txtYagou = nullptr;
    TxEdit *txtYagouKana = nullptr;
    TxCheckBox *cboxYagouPrint = nullptr;
    TxEdit *txtDaihyo = nullptr;
    TxEdit *txtDaihyoKana = nullptr;
    TxEdit *txtKeiriTanto = nullptr;
    TxEdit *txtZeimusyo = nullptr;
    QLabel *lblFurikaeKeizoku = nullptr;
    TxCheckBox *cboxFurikaeKeizoku = nullptr;
    TxEdit *txtSeiriNo = nullptr;
    TTavrelExDateEdit *txtSinkokuHizuke = nullptr;
    TTavrelExDateEdit *txtSidouHizuke = nullptr;
    QList<TxEdit *> m_kazeiKikanEdits; // hidden

    // page 3
    TxCheckBox *cboxFukijiko[4] = {};
    QWidget *pnlTokurei = nullptr; // hidden
    TxCheckBox *cboxTokureiKeisanUriage1 = nullptr;
    TxCheckBox *cboxTokureiKeisanUriage2 = nullptr;
    QLabel *lblTokureiSiire = nullptr;
    TxCheckBox *cboxTokureiKeisanSiire1 = nullptr;
    QWidget *grpSanko = nullptr;
    TxRadioButton *btnSanko1_2 = nullptr;
    TxRadioButton *btnSanko1_1 = nullptr;
    QLabel *lblKazeiUri95 = nullptr;
    QWidget *grpKazeiUri95 = nullptr;
    TxRadioButton *btnSanko2_2 = nullptr;
    TxRadioButton *btnSanko2_1 = nullptr;
    QLabel *lblAnbun = nullptr;
    QWidget *grpAnbun = nullptr;
    TxRadioButton *btnSanko3_2 = nullptr;
    TxRadioButton *btnSanko3_1 = nullptr;
    TxEdit *btnSanko3_Rit = nullptr;
    QLabel *lblSanko3Pct = nullptr;
    QLabel *lblKaniFuhyo1 = nullptr;
    QLabel *lblKaniFuhyo2 = nullptr;
    QWidget *grpKaniFuhyo = nullptr;
    TxCheckBox *cboxKaniFuhyoGokeiKeisan = nullptr;
    TxCheckBox *cbox2wariTokurei = nullptr;
    TxEdit *txtMenzeiUriagegaku = nullptr;

    // page 4
    TxEdit *txtKinyu = nullptr;
    TxComboBox *cmbKinyu = nullptr;
    TxEdit *txtKinyuMise = nullptr;
    TxComboBox *cmbKinyuMise = nullptr;
    TxComboBox *cmbYokin = nullptr;
    TxEdit *txtKouzaNo = nullptr;
    TxEdit *txtYubinkyoku = nullptr;
    TxMaskEdit *txtChokinNo = nullptr;
    QLabel *lblKoukinKouza = nullptr;
    TxCheckBox *cboxKoukinKouza = nullptr;
    TxEdit *txtZeirisi1 = nullptr;
    TxEdit *txtZeirisi2 = nullptr;
    TxMaskEdit *txtZeirisiTel = nullptr;
    TxCheckBox *cboxZeirisiho30 = nullptr;
    TxCheckBox *cboxZeirisiho33_2 = nullptr;

    QList<TxEdit *> m_kingakuEdits;
    QList<QWidget *> m_pages;
};
