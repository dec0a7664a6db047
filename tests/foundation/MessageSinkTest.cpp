// The message sink: scoped installation and the recorder's scripted answers.
#include "foundation/MessageSink.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageSinkTest, ScopesNestAndPutThePreviousSinkBack)
{
    // The sink in place before the test, kept to compare with once both scopes have ended.
    IMessageSink *standard = messageSink();
    ASSERT_NE(standard, nullptr);
    RecordingMessageSink outer;
    RecordingMessageSink inner;
    {
        ScopedMessageSink a(&outer);
        EXPECT_EQ(messageSink(), &outer);
        {
            // The scopes end in reverse order, b before a, and each puts back the sink it found:
            // first outer, then the standard one.
            ScopedMessageSink b(&inner);
            ShowMessageBox(QStringLiteral("内側"), MsgType::Warning);
        }
        EXPECT_EQ(messageSink(), &outer);
        ShowMessageBox(QStringLiteral("外側"), MsgType::Information, MsgButtons::Ok, QStringLiteral("情報"));
    }
    EXPECT_EQ(messageSink(), standard);

    // Each recorder holds just the message shown while it was the current sink; nothing is passed
    // on from inner to outer.
    ASSERT_EQ(inner.count(), 1);
    EXPECT_EQ(inner.last().text, QStringLiteral("内側"));
    EXPECT_EQ(inner.last().type, MsgType::Warning);
    ASSERT_EQ(outer.count(), 1);
    EXPECT_EQ(outer.last().caption, QStringLiteral("情報"));
}

TEST(MessageSinkTest, RecorderAnswersFromItsQueueThenWithTheFirstButton)
{
    RecordingMessageSink sink;
    ScopedMessageSink scope(&sink);
    // Answers are used up in the order they were queued, one per message.
    sink.queueAnswer(mrNo);
    sink.queueAnswer(mrCancel);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("q1"), MsgType::Confirmation, MsgButtons::YesNo), mrNo);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("q2"), MsgType::Confirmation, MsgButtons::YesNoCancel), mrCancel);

    // The queue is empty by now, so each button set must yield its first button: OK or Yes.
    const struct {
        MsgButtons buttons;
        int answer;
    } defaults[] = {
        {MsgButtons::Ok, mrOk},       {MsgButtons::OkCancel, mrOk},    {MsgButtons::YesNo, mrYes},
        {MsgButtons::YesNoCancel, mrYes}, {MsgButtons::Yes, mrYes},
    };
    for (const auto &d : defaults)
        EXPECT_EQ(ShowMessageBox(QStringLiteral("x"), MsgType::Plain, d.buttons), d.answer);
    // Two queued answers and five defaults make seven; both kinds are recorded.
    EXPECT_EQ(sink.count(), 7);
    // Yes is the modal result 6 that the callers compare with.
    EXPECT_EQ(int(mrYes), 6);
}

} // namespace
