#pragma once
// The widgets of the data selection dialog and their layout: the buttons and
// the data place above the grid, the grid over the list model, the key row
// with its hint area and the incremental search's callout. The dialog wires
// them; nothing here calls the dialog.
#include "datasets/DataSentakuLogic.h"

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QWidget;
class TDataSentakuModel;
class TxCalloutPopup;

struct TDataSentakuWidgets {
    TDataSentakuModel *Model = nullptr;
    QTableView *Grid = nullptr;
    std::array<QPushButton *, dskCount> Keys{};
    QPushButton *KyoyuDown = nullptr, *Info = nullptr, *ListUpdate = nullptr, *KyoyuUp = nullptr,
                *SearchCancel = nullptr, *Search = nullptr, *Cloud = nullptr, *Convert = nullptr, *DataMan = nullptr;
    QWidget *PnlDataMan = nullptr;
    QWidget *Bottom = nullptr;
    QComboBox *CmbDataMan = nullptr;
    QCheckBox *CboxAuto = nullptr;
    QLabel *HintArea = nullptr;
    QLineEdit *TxtIncSerch = nullptr;
    TxCalloutPopup *Callout = nullptr;
    QTimer *IncTimer = nullptr;
};

// Makes the widgets on AOwner and lays them out; AKeyClick receives the
// function button (TdsKey) clicked.
void BuildDataSentakuWidgets(QWidget *AOwner, TDataSentakuWidgets &AW, std::function<void(int)> AKeyClick);
// The hints of the buttons, the data place and the automation box.
void SetDataSentakuHints(const TDataSentakuWidgets &AW);
