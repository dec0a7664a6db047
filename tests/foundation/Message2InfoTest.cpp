// The composed message record: kinds, presets, buttons, flattening and the sink.
#include "foundation/Message2Info.h"
#include "foundation/MessageSink.h"

#include <gtest/gtest.h>

namespace {

// The record is filled with leftovers before the call, so the test proves that InitMessage2InfoRec
// overwrites a used record and does not rely on a fresh one.
TEST(Message2InfoTest, KindsPresetTheRecord)
{
    // Kinds 0 to 3 each have a title of their own. 7 and -1 lie beyond either end and fall back to
    // mtCustom with an empty title and a single Yes button. Only kind 3 offers two buttons.
    struct Case {
        int kind;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        QString title;
    } cases[] = {
        {0, mtWarning, MsgBtn(mbYes), QStringLiteral("警告")},
        {1, mtError, MsgBtn(mbYes), QStringLiteral("エラー")},
        {2, mtInformation, MsgBtn(mbYes), QStringLiteral("情報")},
        {3, mtConfirmation, MsgBtns(mbOK, mbCancel), QStringLiteral("確認")},
        {7, mtCustom, MsgBtn(mbYes), QString()},
        {-1, mtCustom, MsgBtn(mbYes), QString()},
    };
    for (const Case &c : cases) {
        TMessage2InfoRec rec;
        // Dirt in a scalar, in one caption line, in the agree fields and in a button caption. A
        // field that the reset skipped would break the comparison of whole records below.
        rec.MessageType = 5;
        rec.Caption[3].Text = QStringLiteral("残り");
        rec.Caption[3].Color = 255;
        rec.Agree = 1;
        rec.AgreeCheck = true;
        rec.DlgButtonCaption[1] = QStringLiteral("x");
        InitMessage2InfoRec(c.kind, rec);
        EXPECT_EQ(rec.DlgType, c.type) << c.kind;
        EXPECT_EQ(rec.DlgButtons, c.buttons) << c.kind;
        EXPECT_EQ(rec.Title, c.title) << c.kind;
        // The expected record is a default one with just the three preset fields filled in, so a
        // new field is covered as soon as the record's equality includes it.
        TMessage2InfoRec clean;
        clean.DlgType = c.type;
        clean.DlgButtons = c.buttons;
        clean.Title = c.title;
        EXPECT_EQ(rec, clean) << "every other field reset, kind " << c.kind;
    }
}

// Starts from a record with the caller's own lines and agree settings, then applies a known key,
// an unknown key and key 0 in turn.
TEST(Message2InfoTest, PresetsReplaceTheCallersRecord)
{
    TMessage2InfoRec rec;
    InitMessage2InfoRec(0, rec);
    rec.Caption[0].Text = QStringLiteral("呼び出し側の行");
    rec.Caption[5].Text = QStringLiteral("六行目");
    rec.Agree = 1;
    rec.AgreeCaption = QStringLiteral("同意");

    // Works on a copy, because rec has to stay untouched for the key 0 check further down.
    TMessage2InfoRec p = rec;
    SetPresetMessage(0x10002011, p);
    EXPECT_EQ(p.MessageType, 0x10002011);
    EXPECT_EQ(p.Title, QStringLiteral("確認"));
    EXPECT_EQ(p.DlgType, mtConfirmation);
    EXPECT_EQ(p.DlgButtons, MsgBtns(mbOK, mbCancel));
    EXPECT_EQ(p.Caption[0].Text, QStringLiteral("会計データと連動する項目を「自動取得」に切り替えます。"));
    // Colours belong to single lines: the second keeps the default 0 while the third is red.
    EXPECT_EQ(p.Caption[1].Color, 0u);
    EXPECT_EQ(p.Caption[2].Color, Message2Red);
    // The caller's sixth line and agree caption must be gone, since a preset replaces the record
    // and is not merged into it.
    EXPECT_TRUE(p.Caption[5].Text.isEmpty());
    EXPECT_EQ(p.Agree, 0);
    EXPECT_TRUE(p.AgreeCaption.isEmpty());

    // 0x1030 is titled as an error but carries the question icon.
    SetPresetMessage(0x1030, p);
    EXPECT_EQ(p.Title, QStringLiteral("エラー"));
    EXPECT_EQ(p.DlgType, mtConfirmation);
    EXPECT_EQ(p.DlgButtons, MsgBtn(mbOK));

    // Unknown key: the empty information box.
    SetPresetMessage(0x4242, p);
    // The expected record is kind 2 plus the key itself: SetPresetMessage stores even an unknown
    // key in MessageType.
    TMessage2InfoRec empty;
    InitMessage2InfoRec(2, empty);
    empty.MessageType = 0x4242;
    EXPECT_EQ(p, empty);
    EXPECT_FALSE(HasPresetMessage(0x4242));

    // Key 0 leaves the record alone.
    TMessage2InfoRec same = rec;
    SetPresetMessage(0, same);
    EXPECT_EQ(same, rec);

    // Each key must be known to HasPresetMessage and also give a first line. The record is new in
    // each round, so that text can only come from the preset.
    const int keys[] = {0x1010, 0x1011, 0x1012, 0x1020, 0x1030, 0x2014, 0x10001010, 0x10001011,
                        0x10001012, 0x10002010, 0x10002011, 0x10003010, 0x10003011, 0x10003020, 0x10004010};
    for (int key : keys) {
        EXPECT_TRUE(HasPresetMessage(key)) << std::hex << key;
        TMessage2InfoRec r;
        SetPresetMessage(key, r);
        EXPECT_FALSE(r.Caption[0].Text.isEmpty()) << std::hex << key;
    }
}

TEST(Message2InfoTest, ButtonsShownAndPlaced)
{
    // Of the four buttons asked for, Cancel is not shown. The second check shows that the order is
    // fixed and not that of the arguments: Close is named first, yet Abort comes first.
    EXPECT_EQ(ShownMsgDlgButtons(MsgBtns(mbYes, mbNo, mbOK, mbCancel)), (QList<TMsgDlgBtn>{mbYes, mbNo, mbOK}));
    EXPECT_EQ(ShownMsgDlgButtons(MsgBtns(mbClose, mbAbort)), (QList<TMsgDlgBtn>{mbAbort, mbClose}));
    EXPECT_TRUE(ShownMsgDlgButtons(0).isEmpty());
    // Caption and modal result per button. The results follow no order of the buttons, so they are
    // pinned one by one; Help alone gives 0.
    const struct {
        TMsgDlgBtn kind;
        const char *caption;
        int result;
    } table[] = {
        {mbYes, "はい(&Y)", 6},       {mbNo, "いいえ(&N)", 7},     {mbOK, "OK(&O)", 1},
        {mbCancel, "ｷｬﾝｾﾙ(&C)", 2},   {mbAbort, "中断(&A)", 3},    {mbRetry, "再試行(&R)", 4},
        {mbIgnore, "無視(&I)", 5},    {mbAll, "すべて(&A)", 12},   {mbNoToAll, "すべていいえ", 13},
        {mbYesToAll, "すべてはい", 14}, {mbHelp, "ヘルプ(&H)", 0}, {mbClose, "閉じる(&S)", 8},
    };
    for (const auto &t : table) {
        EXPECT_EQ(MsgDlgButtonCaption(t.kind), QString::fromUtf8(t.caption));
        EXPECT_EQ(MsgDlgButtonResult(t.kind), t.result);
    }

    // Left edges for a gap of 10. One button is centred: (516 - 75) / 2 = 220.5, cut to 220. Two
    // buttons keep 10 on either side of the centre, so 20 lie between them. With three the middle
    // one is centred and the others sit 10 away: 220 - 85 = 135 and 220 + 75 + 10 = 305. A middle
    // width of 120 gives 198, then 198 - 85 = 113 and 198 + 130 = 328.
    struct Case {
        int width;
        QList<int> widths;
        QList<int> lefts;
    } cases[] = {
        {516, {75}, {220}},
        {517, {75}, {221}},            // (517 - 75) div 2
        {517, {75, 75}, {173, 268}},   // trunc(258.5) = 258: 258 - 85, 258 + 10
        {516, {75, 75, 75}, {135, 220, 305}},
        {516, {75, 120, 75}, {113, 198, 328}}, // a wide middle button moves its neighbours
    };
    for (const Case &c : cases)
        EXPECT_EQ(Message2ButtonLefts(c.width, c.widths, 10), c.lefts) << c.width;
}

TEST(Message2InfoTest, ClipboardAndFlatText)
{
    TMessage2InfoRec rec;
    InitMessage2InfoRec(0, rec);
    rec.Caption[0].Text = QStringLiteral("一行目");
    rec.Caption[2].Text = QStringLiteral("三行目");
    // The empty second line is left out here, and the lines are joined by a bare CR.
    EXPECT_EQ(Message2Text(rec), QStringLiteral("一行目\r三行目"));
    // The clipboard form frames the title with rules of 27 dashes and, unlike the flat text, keeps
    // empty lines.
    const QString h(27, QLatin1Char('-'));
    QString expected = h + QStringLiteral("\r\n警告\r\n") + h + QStringLiteral("\r\n一行目\r\n\r\n三行目\r\n");
    // All 15 caption lines end in CR LF, used or not. The first three are written out above, so
    // twelve empty ones follow.
    for (int i = 3; i < 15; ++i)
        expected += QStringLiteral("\r\n");
    EXPECT_EQ(Message2ClipboardText(rec), expected);
}

// The sink's second call: a plain sink gets the flattened text; the recorder
// keeps the record too.
TEST(Message2InfoTest, ExecuteGoesThroughTheSink)
{
    // Overrides only the four-argument show, so a record reaches it through the base class, which
    // flattens it first. The members keep the last call for the checks below.
    struct PlainSink : IMessageSink {
        QString text, caption;
        MsgType type = MsgType::Plain;
        MsgButtons buttons = MsgButtons::Ok;
        int show(const QString &t, const QString &c, MsgType ty, MsgButtons b) override
        {
            text = t;
            caption = c;
            type = ty;
            buttons = b;
            // A fixed answer other than the first button, OK, shows that the result really comes
            // from the sink.
            return mrCancel;
        }
    } plain;
    TMessage2InfoRec rec;
    InitMessage2InfoRec(3, rec);
    rec.Caption[0].Text = QStringLiteral("削除しますか？");
    rec.Caption[1].Text = QStringLiteral("元に戻せません。");
    {
        // The inner block takes the plain sink out again before the recorder goes in.
        ScopedMessageSink scope(&plain);
        EXPECT_EQ(ExecuteMessageBox2(rec), mrCancel);
    }
    EXPECT_EQ(plain.text, QStringLiteral("削除しますか？\r元に戻せません。"));
    EXPECT_EQ(plain.caption, QStringLiteral("確認"));
    EXPECT_EQ(plain.type, MsgType::Confirmation);
    // The button set of the record, OK and Cancel, is translated into the matching MsgButtons
    // value.
    EXPECT_EQ(plain.buttons, MsgButtons::OkCancel);

    RecordingMessageSink recorder;
    ScopedMessageSink scope(&recorder);
    EXPECT_EQ(ExecuteMessageBox2(rec), mrOk); // the first shown button
    TMessage2InfoRec preset;
    // Only the key is set. ExecuteMessageBox2 has to apply the preset itself, which the caption
    // and text of entry 1 confirm below.
    preset.MessageType = 0x1011;
    EXPECT_EQ(ExecuteMessageBox2(preset), mrOk);
    TMessage2InfoRec retry;
    InitMessage2InfoRec(1, retry);
    retry.DlgButtons = MsgBtns(mbRetry, mbAbort);
    // Retry is named first in the set, but Abort is shown first and so is the default answer.
    EXPECT_EQ(ExecuteMessageBox2(retry), mrAbort);
    // A queued answer goes before the default, here for the same record as in the previous call.
    recorder.queueAnswer(mrRetry);
    EXPECT_EQ(ExecuteMessageBox2(retry), mrRetry);
    // Four calls were made: rec, the preset and retry twice. It is an ASSERT because the entries
    // are indexed next.
    ASSERT_EQ(recorder.count(), 4);
    EXPECT_EQ(recorder.entries()[0].record, rec);
    EXPECT_EQ(recorder.entries()[1].caption, QStringLiteral("情報"));
    EXPECT_TRUE(recorder.entries()[1].text.startsWith(QStringLiteral("このデータは「データの更新」")));
    EXPECT_EQ(recorder.entries()[1].buttons, MsgButtons::Ok);
    EXPECT_EQ(recorder.entries()[2].type, MsgType::Error);
    // A message shown without a record must leave the optional empty, so that a reader can tell
    // the two kinds of call apart.
    ShowMessageBox(QStringLiteral("単純"), MsgType::Information);
    EXPECT_FALSE(recorder.last().record.has_value());
}

} // namespace
