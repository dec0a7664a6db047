#pragma once
// What the data-set list dialogs (selection and shared-server areas) share:
// the grid (whole rows, one at a time, read only, fixed row height,
// clickable headers), its row colours, the hint panel, the incremental
// search edit, the function-key release test and their button slots.
#include "datasets/DataSentakuLogic.h"
#include "foundation/MessageSink.h"

#include <array>
#include <exception>
#include <functional>

class QAbstractItemModel;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTimer;
class TxCalloutPopup;
class QPushButton;
class QStyleOptionViewItem;
class QTableView;
class QWidget;

QTableView *NewDataListGrid(QWidget *AParent, QAbstractItemModel *AModel);

// Damaged rows take the damaged style's colours; blocked rows the prohibited
// style's text colour, drawn disabled.
void StyleDataListRow(QStyleOptionViewItem *AOption, bool ADamaged, bool ABlocked);

// The framed hint panel under the grid, four lines high.
QLabel *NewDataListHint(QWidget *AParent);

// The long part of a "short|long" hint, with CR LF made plain line breaks.
QString DataListLongHint(const QString &AHint);

// The panel under the grid: that hint panel over the function buttons (Esc
// to F8, a gap, F12) captioned from ACaptions; a click calls AClick with the
// button's TdsKey.
QWidget *NewDataListBottom(QWidget *AParent, const std::array<QString, dskCount> &ACaptions, QLabel *&AHint,
                           std::array<QPushButton *, dskCount> &AKeys, const std::function<void(int)> &AClick);

// The read-only edit the incremental search shows in its callout.
QLineEdit *NewIncSearchEdit();
// Shows the key typed so far in the callout at AGrid and restarts the wait,
// longer with each key, from ATime, the time of the key that was typed.
void ShowIncSearchKey(TIncSearchKey &AKey, QLineEdit *AEdit, TxCalloutPopup *ACallout, QWidget *AGrid, QTimer *ATimer,
                      quint64 ATime);
// Ends an incremental search: the wait stopped and reset, key, edit and
// callout cleared.
void EndIncSearch(TIncSearchKey &AKey, QLineEdit *AEdit, TxCalloutPopup *ACallout, QTimer *ATimer);
// Escape while a search is open (the callout shown or a key waiting): ends
// the search without a jump and answers true, so that only the next Escape
// reaches the dialog.
bool EscapeEndsIncSearch(TIncSearchKey &AKey, QLineEdit *AEdit, TxCalloutPopup *ACallout, QTimer *ATimer);
// The same for Escape's first press (no Shift, Ctrl or Alt), which the
// dialogs see before their key-up acts on its release: the press counts as
// having acted (ButtonKeys.h), so that its release, however late it comes,
// closes nothing more. False for any other key event.
bool EscapePressEndsIncSearch(const QKeyEvent *APress, TIncSearchKey &AKey, QLineEdit *AEdit,
                              TxCalloutPopup *ACallout, QTimer *ATimer);

// Before a dialog takes a key press, the press's own time sets its code
// search straight, however late the program gets to the key or to the
// search's timer. Pressed after the wait's end while the search still shows:
// AWaitRanOut (the dialog's end of the wait) runs first. Pressed before the
// end of a wait that ran out already: the search is open again as it was and
// the answer is the row it jumped from, to focus again (-1 otherwise); the
// key then acts on the open search, and a key that neither ends nor extends
// it leaves the wait to end right after it.
int IncSearchKeyTime(const QKeyEvent *APress, TIncSearchKey &AKey, QLineEdit *AEdit, QTimer *ATimer,
                     const std::function<void()> &AWaitRanOut);

// A release of Esc, F1..F8 or F12 with no Shift, Ctrl or Alt held and not
// auto-repeated: the keys the dialogs route to their function buttons.
bool IsFunctionKeyRelease(const QKeyEvent *AKey);
// The function button (TdsKey) of such a key; -1 for any other key.
int FunctionKeyButton(int AKey);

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
