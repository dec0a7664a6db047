/*
 * Joins a dialog for one record with thin access to the table that holds such records. The dialog
 * side works on its own copy, m_rec, which passes through m_form to the widgets and back; the
 * table side forwards to m_store and works on the record the caller points to. The two meet only
 * in the caller, which loads a record, has it edited and stores it.
 */
#pragma once
// "検索条件の設定": edits the search conditions of a data-set list. The
// table routines are public so the lists also use them without showing the
// dialog. Created once by its caller and kept (closing only hides it).
#include "controls/DialogBase.h"
#include "datasets/DataKensaku.h"

#include <memory>

class QLabel;
class TDM;
class TxCheckBox;
class TxComboBox;
class TxEdit;
class TxPlButton;

class TDataListKensakuBox : public TBSDI {
    Q_OBJECT
public:
    explicit TDataListKensakuBox(TDM &ADM, QWidget *AParent = nullptr);
    ~TDataListKensakuBox() override;

    void setPrepar(bool AValue);
    // The type goes to the store, so it concerns the table routines below and not the fields on
    // the screen.
    void setProcType(int AValue) { m_store.setProcType(AValue); }
    TDataKensakuRec DataKensakuRec() const { return m_rec; }
    // Changes the record but not the widgets; setPrepar(true) has to follow to show it.
    void setDataKensakuRec(const TDataKensakuRec &AValue) { m_rec = AValue; }
    // Kept for the callers; they do not affect the dialog.
    void setDataPath(const QString &AValue) { m_dataPath = AValue; }
    QString ListName() const { return m_listName; }
    void setListName(const QString &AValue) { m_listName = AValue; }
    bool StatusClear() const { return m_statusClear; }
    void setStatusClear(bool AValue) { m_statusClear = AValue; }

    void InitRecord(PDataKensakuRec ARec) const { m_store.InitRecord(ARec); }
    int SelectRecord(PDataKensakuRec ARec) { return m_store.SelectRecord(ARec); }
    int UpdateRecord(PDataKensakuRec ARec) { return m_store.UpdateRecord(ARec); }
    int UpdateRecordSortField(PDataKensakuRec ARec) { return m_store.UpdateRecordSortField(ARec); }
    // The leading "::" picks the free function. Without it the name would resolve to this member,
    // which would then call itself without end.
    static int ConvReadSortCol(int ASortCol) { return ::ConvReadSortCol(ASortCol); }
    static int ConvWriteSortCol(int ASortCol) { return ::ConvWriteSortCol(ASortCol); }

    TxEdit *txtCode() const { return m_txtCode; }
    TxComboBox *cmbDataKbn() const { return m_cmbDataKbn; }
    TxEdit *txtListName() const { return m_txtListName; }
    TxComboBox *cmbTanto() const { return m_cmbTanto; }
    TxComboBox *cmbDataVer() const { return m_cmbDataVer; }
    TxCheckBox *cboxYukou() const { return m_cboxYukou; }
    TxPlButton *btnOK() const { return m_btnOK; }
    TxPlButton *btnCancel() const { return m_btnCancel; }

protected:
    void onFirstShow() override;
    void showEvent(QShowEvent *e) override;

private:
    void okClicked();

    TDataListKensakuStore m_store;
    TDataListKensakuForm m_form;
    TDataKensakuRec m_rec;
    QString m_dataPath;
    QString m_listName;
    bool m_statusClear = false;

    // The widgets are created in the constructor as children of the dialog, so Qt deletes them
    // with it and the destructor has nothing to free.
    TxEdit *m_txtCode;
    TxComboBox *m_cmbDataKbn;
    TxEdit *m_txtListName;
    TxComboBox *m_cmbTanto;
    TxComboBox *m_cmbDataVer;
    TxCheckBox *m_cboxYukou;
    QLabel *m_hintArea;
    TxPlButton *m_btnOK;
    TxPlButton *m_btnCancel;
};
