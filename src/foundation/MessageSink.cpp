/*
 * Delivers message boxes through one process-wide sink pointer, falling back to a static console
 * sink while it is null. Simple messages go straight to show(); composed ones are first resolved
 * with ShownMessage2 and then, by default, reduced to the text, icon and buttons show()
 * understands. The recorder follows the same path but stores an entry and answers from its queue.
 */
#include "foundation/MessageSink.h"

#include <cstdio>

namespace {

// What the engine does without a screen: the text goes to stderr and the box
// counts as confirmed. The program installs the message box of the screen
// library at start.
class ConsoleMessageSink final : public IMessageSink {
public:
    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override
    {
        Q_UNUSED(type);
        QString shown = text;
        // CR LF pairs must go first; otherwise the CR replacement would turn each pair into two
        // line breaks.
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (caption.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(shown));
        else
            std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(shown));
        return FirstButtonResult(buttons);
    }
};

ConsoleMessageSink g_consoleSink;
// Null stands for the console sink, so setMessageSink may return null, and passing that back
// restores the console.
IMessageSink *g_sink = nullptr;

} // namespace

IMessageSink *messageSink()
{
    return g_sink ? g_sink : &g_consoleSink;
}

IMessageSink *setMessageSink(IMessageSink *sink)
{
    IMessageSink *previous = g_sink;
    g_sink = sink;
    return previous;
}

int ShowMessageBox(const QString &text, MsgType type, MsgButtons buttons, const QString &caption)
{
    return messageSink()->show(text, caption, type, buttons);
}

QString FailureMessage(const QString &AHeading, const std::exception &AError)
{
    // Trimming makes a blank exception text count as empty, so the heading is not followed by an
    // empty line.
    const QString detail = QString::fromUtf8(AError.what()).trimmed();
    if (detail.isEmpty())
        return AHeading;
    return AHeading + QLatin1Char('\r') + detail;
}

int FirstButtonResult(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return mrOk;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
    case MsgButtons::Yes: return mrYes;
    }
    return mrNone;
}

int RecordingMessageSink::show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons)
{
    m_entries.append(Entry{text, caption, type, buttons, std::nullopt});
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return FirstButtonResult(buttons);
}

MsgType Message2SimpleType(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return MsgType::Warning;
    case mtError: return MsgType::Error;
    case mtInformation: return MsgType::Information;
    case mtConfirmation: return MsgType::Confirmation;
    case mtCustom: return MsgType::Plain;
    }
    return MsgType::Plain;
}

MsgButtons Message2SimpleButtons(TMsgDlgButtons buttons)
{
    // Compares the shown buttons, not the full set: Yes, No, OK and Cancel shrink to Yes, No and
    // OK, which matches no case and gives Ok.
    TMsgDlgButtons shown = 0;
    for (TMsgDlgBtn kind : ShownMsgDlgButtons(buttons))
        shown |= MsgBtn(kind);
    if (shown == MsgBtn(mbYes))
        return MsgButtons::Yes;
    if (shown == MsgBtns(mbOK, mbCancel))
        return MsgButtons::OkCancel;
    if (shown == MsgBtns(mbYes, mbNo))
        return MsgButtons::YesNo;
    if (shown == MsgBtns(mbYes, mbNo, mbCancel))
        return MsgButtons::YesNoCancel;
    return MsgButtons::Ok;
}

int IMessageSink::showMessage2(TMessage2InfoRec &rec)
{
    const TMessage2InfoRec shown = ShownMessage2(rec);
    // The record is not written here, so AgreeCheck keeps the caller's value.
    return show(Message2Text(shown), shown.Title, Message2SimpleType(shown.DlgType),
                Message2SimpleButtons(shown.DlgButtons));
}

int ExecuteMessageBox2(TMessage2InfoRec &Rec)
{
    return messageSink()->showMessage2(Rec);
}

int RecordingMessageSink::showMessage2(TMessage2InfoRec &rec)
{
    const TMessage2InfoRec shown = ShownMessage2(rec);
    const MsgButtons buttons = Message2SimpleButtons(shown.DlgButtons);
    // The entry's text comes from the resolved copy, but its record is the caller's, before the
    // preset was applied.
    m_entries.append(Entry{Message2Text(shown), shown.Title, Message2SimpleType(shown.DlgType), buttons, rec});
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    const QList<TMsgDlgBtn> kinds = ShownMsgDlgButtons(shown.DlgButtons);
    // Uses the real button kinds rather than the simplified set: a lone mbClose answers 8, where
    // the simplified Ok would answer 1.
    return kinds.isEmpty() ? mrNone : MsgDlgButtonResult(kinds.first());
}
