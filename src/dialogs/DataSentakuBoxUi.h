#pragma once
// The windows the selection dialog's sequences open (IDataSentakuUi): the
// progress windows, the folder choosers of save and restore, the area name
// input, the take-out box, the shared-area chooser, the cloud settings and
// the migration's converter run. Owned by the dialog; knows only its owner
// window and the widgets it switches off, never the dialog's own methods.
#include "datasets/DataSentakuSession.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class TDM;
class TFileOperationBox;
class TFileOperationBoxEx1;
class TInputDlgBox;
class TDataSyosaiInfoBox;

class TDataSentakuBoxUi : public IDataSentakuUi {
public:
    TDataSentakuBoxUi(TDM &ADM, QWidget *AOwner);
    ~TDataSentakuBoxUi() override;

    // The controls SetBusy switches off: every one, and the list-only subset.
    void setBusyWidgets(QList<QWidget *> AAll, QList<QWidget *> AList);

    std::unique_ptr<IProgress> Progress(const QString &ACaption, const QString &AInfo) override;
    void SetBusy(bool AOn, bool AListOnly) override;
    void RunSteps(const QString &ACaption, const QString &AInfo, const TStep &AStep) override;
    void RunWork(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork) override;
    qint64 WindowHandle() const override;
    bool ChooseBackupFolder(QString &AFolder) override;
    bool ChooseRestoreSource(QString &AFolder, bool &ADefaultPlace) override;
    bool AskAreaName(QString &AName) override;
    int ChooseTakeOutKind(bool ALocked) override;
    bool HasKyoyuAreaChooser() const override;
    bool ChooseKyoyuArea(QString &ADrive, QString &APath, QString &AName) override;
    bool HasCloud() const override;
    int CloudSet(const QString &AFolder, int &ACloudLine, bool &AKara) override;
    int CloudSend(const QString &AFolder) override;
    TConvertRunResult RunConverter(const QString &AProgram, const QStringList &AArgs) override;
    bool ConvertFb30(const TConvertFb30Rec &ARec) override;
    void BlockInput(bool AOn) override;
    void ShowDetail(TDataSentakuDetailEdit &AEdit) override;

    // Key and mouse input is ignored while the converter runs.
    bool InputBlocked() const override { return m_inputBlock; }
    TFileOperationBox *FileOperationBox();
    TFileOperationBoxEx1 *FileOperationBoxEx1();
    TInputDlgBox *InputDlg();
    TDataSyosaiInfoBox *DataSyosaiInfoBox();

private:
    TDM &m_dm;
    QWidget *m_owner;
    QList<QWidget *> m_busyAll;
    QList<QWidget *> m_busyList;
    QList<QList<QPair<QPointer<QWidget>, bool>>> m_busyStack;
    bool m_inputBlock = false;
    QPointer<QObject> m_blocker;
    TFileOperationBox *m_fileBox = nullptr;
    TFileOperationBoxEx1 *m_fileBoxEx1 = nullptr;
    TInputDlgBox *m_inputDlg = nullptr;
    TDataSyosaiInfoBox *m_syosaiBox = nullptr;
};
