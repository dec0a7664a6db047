#pragma once
// The composed message: a title, an icon kind, up to fifteen lines (each with
// a colour and an optional link), up to three buttons and an optional
// agreement box, plus a catalogue of preset messages chosen by number. Plain
// data and pure functions; the screen library shows it (ExecuteMessageBox2 in
// MessageSink.h goes through the installed sink).
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

// One line: empty text means the line is not used; Color is 0x00BBGGRR (0 black).
struct TMessage2CaptionRec {
    QString Text;
    quint32 Color = 0;
    QString LinkURL;
    bool operator==(const TMessage2CaptionRec &) const = default;
};

// The icon kind.
enum TMsgDlgType {
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom,
};

// The button kinds, in the bit order of TMsgDlgButtons.
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose,
};
inline constexpr int MsgDlgBtnCount = 12;

// A set of button kinds, one bit per kind.
using TMsgDlgButtons = quint16;
constexpr TMsgDlgButtons MsgBtn(TMsgDlgBtn kind)
{
    return TMsgDlgButtons(1u << int(kind));
}
template <class... Kinds>
constexpr TMsgDlgButtons MsgBtns(Kinds... kinds)
{
    return TMsgDlgButtons((0u | ... | (1u << int(kinds))));
}

inline constexpr int Message2LineCount = 15;
inline constexpr quint32 Message2Red = 255;

struct TMessage2InfoRec {
    int MessageType = 0; // 0 free; otherwise a preset key
    TMsgDlgType DlgType = mtWarning;
    TMsgDlgButtons DlgButtons = 0;
    std::array<QString, 3> DlgButtonCaption;
    int DlgButtonFocusIdx = 0;
    QString Title;
    std::array<TMessage2CaptionRec, Message2LineCount> Caption;
    int Agree = 0; // 1: the box gates the first button; other non-zero: box only
    QString AgreeCaption;
    bool AgreeCheck = false; // in: initial state; out: state when the box closed
    bool operator==(const TMessage2InfoRec &) const = default;
};

// Resets every field and presets the kind: 0 warning "警告", 1 error "エラー",
// 2 information "情報" (each with one Yes button), 3 confirmation "確認" with
// OK and Cancel, any other kind custom with Yes and no title.
void InitMessage2InfoRec(int Kind, TMessage2InfoRec &Rec);

// The preset catalogue: key 0 leaves the record alone; any other key resets
// it as kind 2 and fills the row of that key (MessageType := key); a key
// without a row leaves the empty information box.
void SetPresetMessage(int AKey, TMessage2InfoRec &Rec);
// Whether the catalogue has a row for the key.
bool HasPresetMessage(int AKey);

// Standard caption and modal result of a button kind.
QString MsgDlgButtonCaption(TMsgDlgBtn kind);
int MsgDlgButtonResult(TMsgDlgBtn kind);
// The buttons the box shows: the first three kinds of the set in bit order.
QList<TMsgDlgBtn> ShownMsgDlgButtons(TMsgDlgButtons buttons);

// The record as it is shown: the preset of MessageType applied.
TMessage2InfoRec ShownMessage2(const TMessage2InfoRec &Rec);
// The non-empty lines joined by "\r".
QString Message2Text(const TMessage2InfoRec &Rec);
// What Ctrl+C copies: a line of 27 hyphens, the title, the hyphen line, the
// fifteen lines (unused ones empty), each followed by CR LF.
QString Message2ClipboardText(const TMessage2InfoRec &Rec);

// The box's default button (Enter): the focus index when it names one of the
// AShown buttons, else the first; -1 without buttons.
int Message2DefaultButton(int AFocusIdx, int AShown);

// Left edges of the shown buttons in a window of outer width AWidth: one
// centred; two on either side of the middle; three around a centred second,
// AGap apart.
QList<int> Message2ButtonLefts(int AWidth, const QList<int> &AButtonWidths, int AGap);
