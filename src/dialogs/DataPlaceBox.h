#pragma once
// "データの場所の設定": names, renames, releases and orders the data places
// of a server installation; the same class answers the selection dialog's
// look-ups between list positions, slots, names and folders. Every change is
// written at once. Created once by its caller and kept.
#include "controls/DialogBase.h"
#include "database/AccessGates.h"
#include "datasets/DataPlace.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class TDM;
class TInputDlgPrompt;

// The slots as a grid: REC and order (hidden), No, name, folder.
class TDataPlaceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColRec, ColOrder, ColNo, ColName, ColPath, ColumnCount };
    explicit TDataPlaceModel(QObject *AParent = nullptr) : QAbstractTableModel(AParent) {}
    void setList(const TDataPlaceList &AList);
    int rowCount(const QModelIndex &AParent = {}) const override;
    int columnCount(const QModelIndex &AParent = {}) const override;
    QVariant data(const QModelIndex &AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;

private:
    TDataPlaceList m_list;
};

class TDataPlaceBox : public TBSDI {
    Q_OBJECT
public:
    // Asks for a name; false when cancelled. By default the input dialog
    // (one for the box's life); tests inject their own.
    using TNamePrompt = std::function<bool(const TInputDlgRequest &ARequest, QString &AText)>;

    explicit TDataPlaceBox(TDM &ADM, QWidget *AParent = nullptr);
    ~TDataPlaceBox() override;

    void setPrepar(bool AValue);
    void setProcType(int AValue) { m_procType = AValue; }
    void setNamePrompt(TNamePrompt APrompt) { m_prompt = std::move(APrompt); }

    QString GetItemList() { return m_man.GetItemList(); }
    int SelectRec(int AIndex) const { return m_man.SelectRec(AIndex); }
    QString SelectName(int AIndex) const { return m_man.SelectName(AIndex); }
    QString SelectPath(int AIndex) const { return m_man.SelectPath(AIndex); }
    int RecToIndex(int ARec) const { return m_man.RecToIndex(ARec); }
    QString RecToPath(int ARec) const { return m_man.RecToPath(ARec); }
    int PathToIndex(const QString &APath) const { return m_man.PathToIndex(APath); }
    int PathToRec(const QString &APath) const { return m_man.PathToRec(APath); }

    QTableView *cxGrid1() const { return m_grid; }
    QPushButton *F2() const { return m_f2; }
    QPushButton *F3() const { return m_f3; }
    QPushButton *F5() const { return m_f5; }
    QPushButton *F6() const { return m_f6; }
    QPushButton *F7() const { return m_f7; }
    QPushButton *btnOK() const { return m_btnOK; }
    int focusedRow() const;

protected:
    void showEvent(QShowEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    void refresh(int AFocusRow);
    void UpdateFunctionKeys();
    void F2Click();
    void F3Click();
    void F5Click();
    void move(int ADelta);
    // Runs an operation that writes; a failed save is reported here.
    void guarded(const std::function<void()> &AOperation);

    TDataPlaceMan m_man;
    TDataPlaceModel *m_model;
    int m_procType = 0;
    std::unique_ptr<TInputDlgPrompt> m_inputDlg;
    TNamePrompt m_prompt;
    QTableView *m_grid;
    QLabel *m_hintArea;
    QPushButton *m_f1, *m_f2, *m_f3, *m_f5, *m_f6, *m_f7, *m_btnOK, *m_btnCancel;
};
