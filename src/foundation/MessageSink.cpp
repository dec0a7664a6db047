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
    m_entries.append(Entry{text, caption, type, buttons});
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return FirstButtonResult(buttons);
}
