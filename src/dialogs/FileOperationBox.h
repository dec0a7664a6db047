#pragma once
// The folder (or folder and file) chooser of the backup and restore of the
// data selection dialog: a drop-down of the last eight places kept in an INI
// section ("HIST%d=%s", newest first), "参照" for the system's dialog, and
// "履歴削除". TFileOperationBoxEx1 adds two choices: the chosen place, or the
// program's default place.
#include "controls/DialogBase.h"

#include <QColor>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFileOperationBox : public TBSDI {
    Q_OBJECT
public:
    explicit TFileOperationBox(QWidget *AParent = nullptr);
    ~TFileOperationBox() override;

    // 0 open a file, 1 save a file, 2 and 3 choose a folder.
    int ProcType = 3;
    bool IniRead = false; // the history is read whenever its place is given
    bool IniWrite = false;
    QString IniFolder;
    QString IniFile;
    QString IniSection;
    QString WindowTitle;
    QString MainCaption;
    QColor MainCaptionColor;
    QString FileCaption;
    QString DefaultFolder;
    QString DefaultFile;
    QString FolderHint;
    QString FileHint;
    QString DefaultExt;
    QString DefaultFileFilter;
    // Folders no choice may name (the work folder); refused with a message.
    QStringList RefusedFolders;

    virtual void setPrepare(bool AValue);
    QString ResultFilePath() const { return FResultFilePath; }
    const QStringList &HistoryName() const { return FHistoryName; }

    QLabel *lblMain() const { return m_lblMain; }
    QComboBox *cmbFileSelect() const { return m_cmbFileSelect; }
    QPushButton *btnSansyo() const { return m_btnSansyo; }
    QPushButton *btnHistDelete() const { return m_btnHistDelete; }
    QLineEdit *txtFileName() const { return m_txtFileName; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

    // The file dialog behind "参照" in the file modes: the mode (0 open, 1
    // save), title, start file, filters (Qt form) and default extension;
    // answers the chosen file, empty when cancelled. Tests replace it.
    using TFileDialogProc = std::function<QString(int AProcType, const QString &ATitle, const QString &AStartFile,
                                                  const QStringList &AFilters, const QString &ADefaultExt)>;
    static void setFileDialogProc(TFileDialogProc AProc);
    // The filters of the file dialog: the given kind first, then every file.
    QStringList FileFilters() const;

    virtual void btnOKClick();
    void btnSansyoClick();
    void btnHistDeleteClick();

protected:
    virtual void InitDisplay();
    virtual void InitHints();
    void showEvent(QShowEvent *e) override;
    bool baseOk();
    static void setHintOf(QWidget *AWidget, const QString &AHint);
    QString iniFullPath() const;
    void selectFolder(const QString &AFolder);

    QLabel *m_lblMain;
    QLabel *m_lblFileSelect;
    QComboBox *m_cmbFileSelect;
    QPushButton *m_btnSansyo;
    QPushButton *m_btnHistDelete;
    QLabel *m_lblFileName;
    QLineEdit *m_txtFileName;
    QLabel *m_hint;
    QPushButton *m_btnOK;
    QPushButton *m_btnCancel;
    QWidget *m_top;
    QWidget *m_bottomChoice;
    QStringList FHistoryName;
    QString FResultFilePath;
};

class TFileOperationBoxEx1 : public TFileOperationBox {
    Q_OBJECT
public:
    explicit TFileOperationBoxEx1(QWidget *AParent = nullptr);
    QString BtnCaption1 = QStringLiteral("ファイルの場所を選択する");
    QString BtnCaption2 = QStringLiteral("既定の場所から実行する");
    int CheckedBtn() const { return FCheckedBtn; }
    void setCheckedBtn(int AValue);
    void setPrepare(bool AValue) override;
    void btnOKClick() override;
    QRadioButton *btnSelect1() const { return m_btnSelect1; }
    QRadioButton *btnSelect2() const { return m_btnSelect2; }

protected:
    void InitDisplay() override;
    void InitHints() override;

private:
    void applyEnabling();
    int FCheckedBtn = 1;
    QRadioButton *m_btnSelect1;
    QRadioButton *m_btnSelect2;
};
