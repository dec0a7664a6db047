#pragma once
// What the data-set list dialogs (selection and shared-server areas) share:
// the grid (whole rows, one at a time, read only, fixed row height,
// clickable headers) and their button slots.
#include "foundation/MessageSink.h"

#include <exception>

class QAbstractItemModel;
class QTableView;
class QWidget;

QTableView *NewDataListGrid(QWidget *AParent, QAbstractItemModel *AModel);

// A slot running AProc on AObj; what it throws is shown instead of leaving
// the event loop.
template <typename T>
auto GuardedSlot(T *AObj, void (T::*AProc)())
{
    return [AObj, AProc] {
        try {
            (AObj->*AProc)();
        } catch (const std::exception &ex) {
            ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
        }
    };
}
