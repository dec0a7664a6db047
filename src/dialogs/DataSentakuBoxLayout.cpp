/*
 * Builds the controls of the data selection dialog, hands them back through one struct, and gives
 * them their hint texts. The build function fills the struct from top to bottom: buttons and the
 * data place first, then the model and its grid, then the key row, and last the incremental
 * search. The grid paints through a small delegate that asks the model's roles for the state of
 * each row. Signals stay unconnected here, apart from the key callback passed on to the key row.
 * The hint function dereferences the struct's pointers, so it must run after the build.
 */
#include "dialogs/DataSentakuBoxLayout.h"

#include "controls/CalloutPopup.h"
#include "foundation/GridStyles.h"
#include "dialogs/DataListGrid.h"
#include "dialogs/DataSentakuModel.h"
#include "foundation/GlobalRecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>
#include <utility>

namespace {

// Damaged rows take the damaged style's colours; rows that must run the data
// update first are drawn in the blocked style's text colour, disabled.
class TDataSentakuLayoutDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *AOption, const QModelIndex &AIndex) const override
    {
        // The base call must come first: it fills the option from the model and the palette, and
        // would overwrite colours set before it.
        QStyledItemDelegate::initStyleOption(AOption, AIndex);
        StyleDataListRow(AOption, AIndex.data(TDataSentakuModel::DamagedRole).toBool(),
                         AIndex.data(TDataSentakuModel::BlockedRole).toBool());
    }
};

} // namespace

// AOwner must not have a layout yet, because Qt refuses a second one on the same widget. The
// widgets made here with a parent are freed along with that parent.
void BuildDataSentakuWidgets(QWidget *AOwner, TDataSentakuWidgets &AW, std::function<void(int)> AKeyClick)
{
    // Tab reaches the buttons over the list; a click leaves the focus where it is.
    auto button = [AOwner](const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), AOwner);
        // Inside a QDialog an auto-default button would answer Enter, so a key press meant for the
        // list could set off one of these.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    AW.KyoyuDown = button("共有取得");
    AW.Info = button("情報");
    AW.ListUpdate = button("更新");
    AW.KyoyuUp = button("共有保管");
    AW.SearchCancel = button("検索解除");
    AW.Search = button("検索");
    AW.Cloud = button("ｸﾗｳﾄﾞ");
    AW.Convert = button("ﾃﾞｰﾀ移行");

    // The label, the combo box and the settings button are children of this panel, so hiding or
    // disabling the panel acts on all three.
    AW.PnlDataMan = new QWidget(AOwner);
    auto *place = new QHBoxLayout(AW.PnlDataMan);
    place->setContentsMargins(0, 0, 0, 0);
    AW.CmbDataMan = new QComboBox(AW.PnlDataMan);
    AW.CmbDataMan->setMinimumWidth(200);
    auto *placeLabel = new QLabel(QStringLiteral("データの場所:"), AW.PnlDataMan);
    placeLabel->setBuddy(AW.CmbDataMan);
    AW.DataMan = new QPushButton(QStringLiteral("設定"), AW.PnlDataMan);
    AW.DataMan->setAutoDefault(false);
    place->addWidget(placeLabel);
    place->addWidget(AW.CmbDataMan);
    place->addWidget(AW.DataMan);

    AW.CboxAuto = new QCheckBox(QStringLiteral("共有データの取得と保管を自動化する"), AOwner);
    AW.CboxAuto->setFocusPolicy(Qt::TabFocus);

    auto *top = new QHBoxLayout;
    top->addWidget(AW.PnlDataMan);
    top->addStretch();
    // The stretch added before this loop pushes the buttons to the right edge, in the order
    // listed.
    for (QPushButton *b : {AW.KyoyuDown, AW.Info, AW.ListUpdate, AW.KyoyuUp, AW.SearchCancel, AW.Search, AW.Cloud,
                           AW.Convert})
        top->addWidget(b);
    auto *autoRow = new QHBoxLayout;
    autoRow->addStretch();
    autoRow->addWidget(AW.CboxAuto);

    AW.Model = new TDataSentakuModel(AOwner);
    AW.Model->setAppData(SystemDef.APPDATA);
    AW.Grid = NewDataListGrid(AOwner, AW.Model);
    AW.Grid->setItemDelegate(new TDataSentakuLayoutDelegate(AW.Grid));
    // Columns numbered below dscol::No are work columns. They are hidden, not left out, so the
    // model still answers for them.
    for (int c = 0; c < dscol::Count; ++c) {
        if (c < dscol::No)
            AW.Grid->setColumnHidden(c, true);
        else
            AW.Grid->setColumnWidth(c, DataSentakuColumnWidth(c));
    }
    // Wide enough for every shown column without scrolling.
    AW.Grid->setMinimumSize(960, 320);
    // Tab goes through the controls over the list as they stand, then into it.
    QWidget *const order[] = {AW.CmbDataMan,   AW.DataMan, AW.KyoyuDown, AW.Info,    AW.ListUpdate, AW.KyoyuUp,
                              AW.SearchCancel, AW.Search,  AW.Cloud,     AW.Convert, AW.CboxAuto,   AW.Grid};
    // Each call links one neighbouring pair, so the 12 widgets need 11 calls and the loop starts
    // at 1.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    const std::array<QString, dskCount> captions = {
        QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:"), QStringLiteral("F3:"),
        QStringLiteral("F4:"),       QStringLiteral("F5:"),       QStringLiteral("F6:"), QStringLiteral("F7:"),
        QStringLiteral("F8:印刷"),   QStringLiteral("F12:選択")};
    // AKeyClick is moved away here, so it must not be used after this line.
    AW.Bottom = NewDataListBottom(AOwner, captions, AW.HintArea, AW.Keys, std::move(AKeyClick));

    auto *lay = new QVBoxLayout(AOwner);
    lay->addLayout(top);
    lay->addLayout(autoRow);
    // The stretch factor 1 gives the grid all spare height; the rows above and below keep theirs.
    lay->addWidget(AW.Grid, 1);
    lay->addWidget(AW.Bottom);

    // Incremental search: a read-only edit in a callout at the grid.
    AW.TxtIncSerch = NewIncSearchEdit();
    AW.Callout = new TxCalloutPopup(AOwner);
    AW.Callout->SetContent(AW.TxtIncSerch);
    AW.IncTimer = new QTimer(AOwner);
    AW.IncTimer->setSingleShot(true);
    // A single shot with interval 0 fires once, when control returns to the event loop. Starting
    // it again before then restarts it, so several starts end in one timeout.
    AW.IncTimer->setInterval(0);
}

void SetDataSentakuHints(const TDataSentakuWidgets &AW)
{
    // Each hint holds two texts parted by "|". Strings that end in "|", like this one, leave the
    // second text empty; those of Info, ListUpdate, CmbDataMan and DataMan fill both.
    AW.CboxAuto->setToolTip(QStringLiteral("ﾁｪｯｸを入れると取得・保管ﾎﾞﾀﾝを使わずに共有ﾃﾞｰﾀを処理できます。空白行に共有ﾃﾞｰﾀを割り当てる場合やLANから切り離してﾃﾞｰﾀ持ち出す場合はﾁｪｯｸを外してください。|"));
    AW.KyoyuUp->setToolTip(QStringLiteral("選択した共有ﾃﾞｰﾀを他のPCで使用可能にします。保管を行うと［共有］欄にｱｲｺﾝが付きます。|"));
    AW.KyoyuDown->setToolTip(QStringLiteral("空白行を選択してｸﾘｯｸすると［共有ﾃﾞｰﾀの選択］画面が開きます。共有ﾃﾞｰﾀ行を選択してｸﾘｯｸすると選択可能になります。（［共有］欄のｱｲｺﾝが外れます。）|"));
    AW.SearchCancel->setToolTip(QStringLiteral("検索状態を解除します。|"));
    AW.Search->setToolTip(QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    AW.Info->setToolTip(QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。|「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    AW.ListUpdate->setToolTip(QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。［F5：ﾃﾞｰﾀ削除］や［F7：復元］などの機能を使わずに移行したﾃﾞｰﾀを再表示します。|ﾃﾞｰﾀﾘｽﾄを更新します。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    AW.CmbDataMan->setToolTip(QStringLiteral("データの場所を選択します。|データの場所をドロップダウンリストより選択します。選択された場所のデータリストが表示されます。"));
    AW.DataMan->setToolTip(QStringLiteral("データの場所を設定します。|データの場所を設定する画面が開きます。"));
}
