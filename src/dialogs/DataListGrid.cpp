/*
 * Builds the widgets of a data-set list and runs the keyboard side of its incremental search. The
 * search state is spread over a TIncSearchKey, a read-only edit, a callout and a timer, which the
 * caller owns and passes in together. For a key press, IncSearchKeyTime first squares the search
 * with the time the key was pressed, ShowIncSearchKey then displays the extended key and restarts
 * the wait, and EndIncSearch resets all four. The timer's interval is part of that state: each
 * wait is computed from the one before, so it has to return to 0 when a search ends.
 */
#include "dialogs/DataListGrid.h"

#include "controls/ButtonKeys.h"
#include "controls/CalloutPopup.h"
#include "controls/GridRoutines.h"
#include "datasets/DataSentakuLogic.h"
#include "foundation/GridStyles.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

QTableView *NewDataListGrid(QWidget *AParent, QAbstractItemModel *AModel)
{
    auto *grid = new QTableView(AParent);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setModel(AModel);
    SetGridSelection(grid, false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    // Wrapped text would not fit the fixed row height set below.
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(false);
    return grid;
}

void StyleDataListRow(QStyleOptionViewItem *AOption, bool ADamaged, bool ABlocked)
{
    // Built once and kept, since the colours are needed again for each row drawn.
    static const TGridStyleRepository styles;
    // Damage wins: a row that is both damaged and blocked gets the damaged colours and is not
    // drawn disabled.
    if (ADamaged) {
        const QColor back = WinColorToQColor(styles.cxStyleHason.Color);
        const QColor text = WinColorToQColor(styles.cxStyleHason.TextColor);
        AOption->backgroundBrush = back.isValid() ? QBrush(back) : QBrush(QColor(0xFF, 0xC0, 0xC0));
        AOption->palette.setColor(QPalette::Text, text.isValid() ? text : QColor(Qt::red));
        // Set as well so that the text keeps its colour while the row is selected.
        AOption->palette.setColor(QPalette::HighlightedText, text.isValid() ? text : QColor(Qt::red));
    } else if (ABlocked) {
        const QColor text = WinColorToQColor(styles.cxStyleKinsi.TextColor);
        AOption->palette.setColor(QPalette::Text, text.isValid() ? text : QColor(Qt::gray));
        // Changes the drawing alone; the model's item flags are untouched. The colour set above
        // still applies, because setColor without a group covers the disabled group too.
        AOption->state &= ~QStyle::State_Enabled;
    }
}

QLabel *NewDataListHint(QWidget *AParent)
{
    auto *hint = new QLabel(AParent);
    hint->setWordWrap(true);
    hint->setFrameShape(QFrame::StyledPanel);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A minimum, so the panel keeps its height when a hint is short or empty; a font 15 pixels
    // high gives 4 * 15 + 8 = 68.
    hint->setMinimumHeight(hint->fontMetrics().height() * 4 + 8);
    return hint;
}

QString DataListLongHint(const QString &AHint)
{
    // Splits at the first bar: "Open|Opens the row" gives "Opens the row". Text without a bar is
    // used whole, and later bars stay in the text.
    const qsizetype bar = AHint.indexOf(QLatin1Char('|'));
    return QString(bar < 0 ? AHint : AHint.mid(bar + 1)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QWidget *NewDataListBottom(QWidget *AParent, const std::array<QString, dskCount> &ACaptions, QLabel *&AHint,
                           std::array<QPushButton *, dskCount> &AKeys, const std::function<void(int)> &AClick)
{
    auto *panel = new QWidget(AParent);
    auto *bottom = new QVBoxLayout(panel);
    bottom->setContentsMargins(0, 0, 0, 0);
    AHint = NewDataListHint(panel);
    auto *keys = new QHBoxLayout;
    for (int k = 0; k < dskCount; ++k) {
        auto *b = new QPushButton(ACaptions[std::size_t(k)], panel);
        // An auto-default button in a dialog would be pressed by Enter.
        b->setAutoDefault(false);
        // A click leaves the keyboard focus where it was, so typing goes on in the grid.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(86);
        AKeys[std::size_t(k)] = b;
        QObject::connect(b, &QPushButton::clicked, AParent, [AClick, k] { AClick(k); });
    }
    // Relies on the slots from dskEsc to dskF8 being consecutive and in display order.
    for (int k = dskEsc; k <= dskF8; ++k)
        keys->addWidget(AKeys[std::size_t(k)]);
    keys->addStretch();
    keys->addWidget(AKeys[dskF12]);
    bottom->addWidget(AHint);
    bottom->addLayout(keys);
    return panel;
}

QLineEdit *NewIncSearchEdit()
{
    // Created without a parent, so the caller has to place it in a widget or delete it.
    auto *edit = new QLineEdit;
    edit->setReadOnly(true);
    edit->setMaxLength(TIncSearchKey::MaxLength);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { color: white; font-weight: bold; background: palette(highlight); }"));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWW")) + 12);
    return edit;
}

void ShowIncSearchKey(TIncSearchKey &AKey, QLineEdit *AEdit, TxCalloutPopup *ACallout, QWidget *AGrid, QTimer *ATimer,
                      quint64 ATime)
{
    if (!ACallout->IsPopup())
        ACallout->Popup(AGrid);
    AEdit->setText(AKey.Key());
    AEdit->setCursorPosition(int(AKey.Key().size()));
    AEdit->setVisible(true);
    // Grows from the interval of the previous key, which is 0 after EndIncSearch.
    ATimer->setInterval(TIncSearchKey::NextInterval(ATimer->interval()));
    ATimer->start();
    // Recorded from the key's own time, not the present, so that later presses can be compared
    // with it by their timestamps.
    AKey.StartWait(ATime, ATimer->interval());
}

int IncSearchKeyTime(const QKeyEvent *APress, TIncSearchKey &AKey, QLineEdit *AEdit, QTimer *ATimer,
                     const std::function<void()> &AWaitRanOut)
{
    // A timestamp of 0 carries no time to compare, so such a press leaves the search as it is.
    if (APress->type() != QEvent::KeyPress || APress->timestamp() == 0)
        return -1;
    // The wait is over by the key's time, but the timer's event has not been handled yet. With a
    // wait of 800 ms begun at 1000, a press stamped 1900 belongs to a new search.
    if (!AKey.Empty() && ATimer->isActive() && AKey.WaitOverAt(APress->timestamp())) {
        AWaitRanOut();
        return -1;
    }
    // The opposite case: the timer was handled first, although the key had been pressed before the
    // wait's end.
    const std::optional<TIncSearchKey::TTakenBack> back = AKey.TakeBackEnd(APress->timestamp());
    if (!back)
        return -1;
    AEdit->setText(AKey.Key());
    // Sets the length without starting the timer, so that a key extending the search continues
    // from the former interval.
    ATimer->setInterval(back->Interval);
    // Queued to run after the current key has been handled. By then an extended search has an
    // active timer and an ended one an empty key; otherwise the wait is ended here. The call is
    // dropped if ATimer is destroyed first, so AKey has to live at least as long as the timer.
    QMetaObject::invokeMethod(
        ATimer,
        [&AKey, ATimer, AWaitRanOut] {
            if (!AKey.Empty() && !ATimer->isActive())
                AWaitRanOut();
        },
        Qt::QueuedConnection);
    return back->Row;
}

void EndIncSearch(TIncSearchKey &AKey, QLineEdit *AEdit, TxCalloutPopup *ACallout, QTimer *ATimer)
{
    ATimer->stop();
    ATimer->setInterval(0);
    AKey.Clear();
    AEdit->clear();
    ACallout->ClosePopup();
}

bool EscapeEndsIncSearch(TIncSearchKey &AKey, QLineEdit *AEdit, TxCalloutPopup *ACallout, QTimer *ATimer)
{
    // Either sign is enough, since the callout can be open without a key and a key can remain
    // without the callout.
    if (!ACallout->IsPopup() && AKey.Empty())
        return false;
    EndIncSearch(AKey, AEdit, ACallout, ATimer);
    return true;
}

bool EscapePressEndsIncSearch(const QKeyEvent *APress, TIncSearchKey &AKey, QLineEdit *AEdit,
                              TxCalloutPopup *ACallout, QTimer *ATimer)
{
    if (APress->type() != QEvent::KeyPress || APress->key() != Qt::Key_Escape || APress->isAutoRepeat()
        || (APress->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0)
        return false;
    if (!EscapeEndsIncSearch(AKey, AEdit, ACallout, ATimer))
        return false;
    // Marked only when a search was really ended; otherwise the release keeps its normal effect in
    // the dialog.
    PressActed(APress);
    return true;
}

bool IsFunctionKeyRelease(const QKeyEvent *AKey)
{
    const int key = AKey->key();
    // F9 to F11 are left out. The range test works because Qt numbers the function keys
    // consecutively.
    const bool routed = key == Qt::Key_Escape || key == Qt::Key_F12 || (key >= Qt::Key_F1 && key <= Qt::Key_F8);
    return routed && !AKey->isAutoRepeat()
           && (AKey->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

int FunctionKeyButton(int AKey)
{
    if (AKey == Qt::Key_Escape)
        return dskEsc;
    if (AKey == Qt::Key_F12)
        return dskF12;
    if (AKey >= Qt::Key_F1 && AKey <= Qt::Key_F8)
        return dskF1 + (AKey - Qt::Key_F1);
    return -1;
}
