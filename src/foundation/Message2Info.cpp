/*
 * Turns message records into what a box needs: the preset lines and buttons, the joined text, the
 * clipboard text and the button positions. A record usually starts in InitMessage2InfoRec; a
 * non-zero MessageType then makes SetPresetMessage rebuild it from the constant catalogue.
 * ShownMessage2 does this on a copy, and its result is what the text and button functions should
 * be given, since they do not apply a preset themselves. Nothing here keeps state between calls.
 */
#include "foundation/Message2Info.h"

#include <cmath>

namespace {

struct ButtonKind {
    const char *caption;
    int result;
};

// Indexed directly by TMsgDlgBtn, so the rows must stay in enum order: mbCancel is 3 and picks the
// fourth row with result 2. The help row's result 0 equals mrNone.
const ButtonKind kButtons[MsgDlgBtnCount] = {
    {"はい(&Y)", 6},   {"いいえ(&N)", 7},   {"OK(&O)", 1},      {"ｷｬﾝｾﾙ(&C)", 2},
    {"中断(&A)", 3},   {"再試行(&R)", 4},   {"無視(&I)", 5},    {"すべて(&A)", 12},
    {"すべていいえ", 13}, {"すべてはい", 14}, {"ヘルプ(&H)", 0}, {"閉じる(&S)", 8},
};

struct PresetLine {
    const char *text;
    bool red;
};

struct Preset {
    int key;
    const char *title;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    // Lines a row leaves out are value-initialized to a null text, which ends the copy early; a
    // row with four lines ends with the array instead.
    PresetLine lines[4]; // up to the first null text
};

constexpr TMsgDlgButtons OkCancel = MsgBtns(mbOK, mbCancel);
constexpr TMsgDlgButtons OkOnly = MsgBtn(mbOK);

const Preset kPresets[] = {
    {0x1010, "確認", mtConfirmation, OkCancel,
     {{"このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています。", false},
      {"データを使用するにはプログラムのバージョンアップが必要となります。", false},
      {"続行してもよろしいですか？", false},
      {"（ウィルス対策ソフトをご利用中の場合は、該当ソフトを終了してください。）", false}}},
    {0x1011, "情報", mtInformation, OkOnly,
     {{"このデータは「データの更新」処理を行うことが禁止されています。", false},
      {"データを選択したい場合は、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を開き", false},
      {"[データの更新: 禁止する]項目のチェックを外してください。", false},
      {"または、過去バージョンのプログラムを起動し選択してください。", false}}},
    {0x1012, "情報", mtInformation, OkOnly,
     {{"このデータは「仕訳の入力」が禁止されています。", false},
      {"仕訳を入力するには、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を開き", false},
      {"[仕訳の入力: 禁止する]項目のチェックを外してください。", false}}},
    {0x1020, "情報", mtInformation, OkOnly,
     {{"このデータは現金出納帳システムと通信しています。マスター情報の変更は、事前に現金出納帳システムから", false},
      {"送られた最新のデータを受信し、現金出納帳システム側の処理をストップさせてから行ってください。", false},
      {"マスター情報の変更後には必ず「現金出納帳マスター送信」を実行してください。", false}}},
    {0x1030, "エラー", mtConfirmation, OkOnly,
     {{"データ使用後検証の結果、このデータは破損している恐れがあります。", false},
      {"データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。", false},
      {"ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。", false}}},
    {0x2014, "情報", mtInformation, OkOnly,
     {{"過年度明細の取り込みが行われていません。", false},
      {"このデータに対して過年度明細を取り込むには以下の方法があります。", false},
      {"１）「過年度残高登録」の[仕訳取込]より過年度明細を取り込みます。", false},
      {"２）「繰越残高調整」で過年度明細を繰り越します。（前期のみ）", false}}},
    {0x10001010, "情報", mtInformation, OkOnly,
     {{"振替形式で作成された仕訳のため、訂正・削除を行うことはできません。", false}}},
    {0x10001011, "情報", mtInformation, OkOnly,
     {{"この仕訳は他処理で作成された自動仕訳のため、自科目訂正を行うことはできません。", false}}},
    {0x10001012, "情報", mtInformation, OkOnly,
     {{"振替形式で作成された仕訳が含まれているため、訂正・削除を行うことはできません。", false}}},
    {0x10002010, "確認", mtConfirmation, OkCancel,
     {{"会計データと連動する項目を「上書き入力」に切り替えます。", false}, {"よろしいですか？", false}}},
    {0x10002011, "確認", mtConfirmation, OkCancel,
     {{"会計データと連動する項目を「自動取得」に切り替えます。", false},
      {"よろしいですか？", false},
      {"注意）上書き入力した項目は、会計データの集計値により書き換えられます。", true}}},
    {0x10003010, "内訳書の削除", mtConfirmation, OkCancel, {{"選択行の内訳を削除します。よろしいですか？", false}}},
    {0x10003011, "内訳書の削除", mtConfirmation, OkCancel,
     {{"選択行の内訳を削除します。よろしいですか？", false},
      {"注意）削除を行うと、内訳に記述してある名称などの情報は科目情報を取り込んでも記述されません。", true},
      {"一時的に内訳書より削除したい場合は、残高を0円に訂正して印刷方法の[0円の明細を省略する]にチェックを", true},
      {"入れてください。", true}}},
    {0x10003020, "付属明細表の削除", mtConfirmation, OkCancel, {{"選択行の明細を削除します。よろしいですか？", false}}},
    {0x10004010, "情報", mtInformation, OkOnly,
     {{"「基本設定」の「消費税＞一括税抜処理区分」に[処理する]が選択されているため、消費税処理区分を[税込]へは変更出来ません。",
       false}}},
};

// A linear search in which the first match wins, so a second row with the same key would never be
// reached. The pointer refers to static data and stays valid.
const Preset *findPreset(int key)
{
    for (const Preset &p : kPresets) {
        if (p.key == key)
            return &p;
    }
    return nullptr;
}

} // namespace

void InitMessage2InfoRec(int Kind, TMessage2InfoRec &Rec)
{
    // The whole record is replaced first, so lines, agreement settings, button captions and focus
    // index from earlier use cannot leak into the new message.
    Rec = TMessage2InfoRec();
    switch (Kind) {
    case 0:
        Rec.DlgType = mtWarning;
        Rec.DlgButtons = MsgBtn(mbYes);
        Rec.Title = QStringLiteral("警告");
        break;
    case 1:
        Rec.DlgType = mtError;
        Rec.DlgButtons = MsgBtn(mbYes);
        Rec.Title = QStringLiteral("エラー");
        break;
    case 2:
        Rec.DlgType = mtInformation;
        Rec.DlgButtons = MsgBtn(mbYes);
        Rec.Title = QStringLiteral("情報");
        break;
    case 3:
        Rec.DlgType = mtConfirmation;
        Rec.DlgButtons = MsgBtns(mbOK, mbCancel);
        Rec.Title = QStringLiteral("確認");
        break;
    default:
        Rec.DlgType = mtCustom;
        Rec.DlgButtons = MsgBtn(mbYes);
        break;
    }
}

bool HasPresetMessage(int AKey)
{
    return findPreset(AKey) != nullptr;
}

void SetPresetMessage(int AKey, TMessage2InfoRec &Rec)
{
    if (AKey == 0)
        return;
    // The reset also sets MessageType back to 0, so the key has to be stored after it. AKey is a
    // copy, which keeps it intact even when the caller passes the record's own MessageType.
    InitMessage2InfoRec(2, Rec);
    Rec.MessageType = AKey;
    const Preset *p = findPreset(AKey);
    // For an unknown key the record keeps the key, the information title and the single Yes
    // button, with no lines.
    if (!p)
        return;
    Rec.Title = QString::fromUtf8(p->title);
    Rec.DlgType = p->type;
    Rec.DlgButtons = p->buttons;
    int i = 0;
    for (const PresetLine &line : p->lines) {
        if (!line.text)
            break;
        // A row has at most four lines, well inside the fifteen of the record; the rest stay empty
        // from the reset.
        Rec.Caption[i].Text = QString::fromUtf8(line.text);
        Rec.Caption[i].Color = line.red ? Message2Red : 0;
        ++i;
    }
}

QString MsgDlgButtonCaption(TMsgDlgBtn kind)
{
    return QString::fromUtf8(kButtons[kind].caption);
}

int MsgDlgButtonResult(TMsgDlgBtn kind)
{
    return kButtons[kind].result;
}

QList<TMsgDlgBtn> ShownMsgDlgButtons(TMsgDlgButtons buttons)
{
    QList<TMsgDlgBtn> shown;
    // Stops at three buttons, so a set of Yes, No, OK and Cancel yields Yes, No and OK, and Cancel
    // is dropped.
    for (int k = 0; k < MsgDlgBtnCount && shown.size() < 3; ++k) {
        if (buttons & MsgBtn(TMsgDlgBtn(k)))
            shown.append(TMsgDlgBtn(k));
    }
    return shown;
}

TMessage2InfoRec ShownMessage2(const TMessage2InfoRec &Rec)
{
    // Works on a copy, so the caller's record is untouched. With a non-zero key the caller's
    // title, lines, buttons and agreement settings do not survive in the result.
    TMessage2InfoRec shown = Rec;
    SetPresetMessage(Rec.MessageType, shown);
    return shown;
}

QString Message2Text(const TMessage2InfoRec &Rec)
{
    QStringList lines;
    for (const TMessage2CaptionRec &line : Rec.Caption) {
        if (!line.Text.isEmpty())
            lines << line.Text;
    }
    return lines.join(QLatin1Char('\r'));
}

QString Message2ClipboardText(const TMessage2InfoRec &Rec)
{
    const QString hyphens(27, QLatin1Char('-'));
    const QString crlf = QStringLiteral("\r\n");
    QString out = hyphens + crlf + Rec.Title + crlf + hyphens + crlf;
    for (const TMessage2CaptionRec &line : Rec.Caption)
        out += line.Text + crlf;
    return out;
}

int Message2DefaultButton(int AFocusIdx, int AShown)
{
    if (AShown <= 0)
        return -1;
    // The index counts shown buttons, not kinds. With two buttons, focus 1 stays 1, while focus 2
    // or -1 falls back to 0.
    return AFocusIdx >= 0 && AFocusIdx < qMin(AShown, 3) ? AFocusIdx : 0;
}

QList<int> Message2ButtonLefts(int AWidth, const QList<int> &AButtonWidths, int AGap)
{
    switch (AButtonWidths.size()) {
    case 1: return {(AWidth - AButtonWidths[0]) / 2};
    case 2: {
        // AGap lies on both sides of the middle, so the buttons stand twice AGap apart. Width 401,
        // buttons of 80 and a gap of 10 give half 200 and left edges 110 and 210.
        const int half = int(std::trunc(AWidth / 2.0));
        return {half - (AGap + AButtonWidths[0]), half + AGap};
    }
    case 3: {
        // The outer buttons are placed from the second one, so unequal widths keep the gaps equal
        // but may shift the group off centre. Width 400, buttons of 80 and a gap of 10 give 70,
        // 160 and 250.
        const int second = (AWidth - AButtonWidths[1]) / 2;
        return {second - (AGap + AButtonWidths[0]), second, second + AButtonWidths[1] + AGap};
    }
    default: return {};
    }
}
