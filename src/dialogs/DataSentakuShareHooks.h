#pragma once
// What the selection dialog's shared-data, cloud and migration buttons call
// outside the dialog: the shared-server areas dialog (an area chooser), the
// cloud-share settings and send of the member-server communication, and the
// converter run of the migration. The program installs the real ones; tests
// script them. Each setter answers the previous one (not owned).
#include "datasets/DataConvertRun.h"

#include <QString>

class QWidget;

// "共有データの選択": on true ADrive, ADataPath and ADataName hold the chosen
// area (ADrive comes in as the drive last used).
class IKyoyuAreaChooser {
public:
    virtual ~IKyoyuAreaChooser() = default;
    virtual bool Choose(QWidget *AParent, QString &ADrive, QString &ADataPath, QString &ADataName) = 0;
};
IKyoyuAreaChooser *SetKyoyuAreaChooser(IKyoyuAreaChooser *AChooser);
IKyoyuAreaChooser *KyoyuAreaChooser();

// The cloud-share settings form and the send of a data set to its cloud
// area. CloudSet: 0 after the settings form (ACloudLine the data set's cloud
// line, 0 or less off; AKara the chosen area is empty), anything else when
// it did not open. CloudSend: 0 sent, 1 to 9 failed.
class IDataSentakuCloud {
public:
    virtual ~IDataSentakuCloud() = default;
    virtual int CloudSet(QWidget *AParent, const QString &AFolder, int &ACloudLine, bool &AKara) = 0;
    virtual int CloudSend(QWidget *AParent, const QString &AFolder) = 0;
};
IDataSentakuCloud *SetDataSentakuCloud(IDataSentakuCloud *ACloud);
IDataSentakuCloud *DataSentakuCloud();

// Replaces the converter run (empty: the child process under the progress
// window with its cancel button).
void SetConverterRunForTests(TConvertRunProc AProc);
