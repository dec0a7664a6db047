#pragma once
// The one way the shared code shows a simple message box.
//
// Every routine that has to tell the user something goes through the process-wide
// sink instead of creating a message box itself: the program installs the message
// box of the screen library at start, tests install a recorder and script the
// answers; with nothing installed the text goes to stderr and the box counts as
// confirmed. Texts use "\r" for line breaks as they are written throughout the
// system; the sinks turn them into real line breaks when they show them.
#include <QList>
#include <QString>

enum class MsgType {
    Plain,        // no icon
    Information,
    Warning,
    Error,
    Confirmation, // question
};

enum class MsgButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
    Yes, // a single Yes button
};

// The button that closed the box; the values are the modal results the rest of
// the system compares with (Yes = 6).
enum MsgResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Shows text (caption empty: the application's title) and answers the
    // button pressed (a MsgResult).
    virtual int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) = 0;
};

// The sink in use; never null (the console sink when none is set).
IMessageSink *messageSink();
// Installs a sink (not owned); nullptr goes back to the console sink.
// Answers the sink that was installed before.
IMessageSink *setMessageSink(IMessageSink *sink);

// Shorthand for messageSink()->show().
int ShowMessageBox(const QString &text, MsgType type, MsgButtons buttons = MsgButtons::Ok,
                   const QString &caption = QString());

// The first button of a button set: what a box answers when it is simply confirmed.
int FirstButtonResult(MsgButtons buttons);

// A sink that records every message instead of showing it and answers from a
// queue of scripted results (the first button of the box when the queue is empty).
class RecordingMessageSink : public IMessageSink {
public:
    struct Entry {
        QString text;
        QString caption;
        MsgType type;
        MsgButtons buttons;
    };

    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override;

    // Answers to give, in order.
    void queueAnswer(int result) { m_answers.append(result); }
    const QList<Entry> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    const Entry &last() const { return m_entries.last(); }
    void clear() { m_entries.clear(); m_answers.clear(); }

private:
    QList<Entry> m_entries;
    QList<int> m_answers;
};

// Installs a sink for the lifetime of the object and puts the previous one back.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(IMessageSink *sink) : m_previous(setMessageSink(sink)) {}
    ~ScopedMessageSink() { setMessageSink(m_previous); }
    ScopedMessageSink(const ScopedMessageSink &) = delete;
    ScopedMessageSink &operator=(const ScopedMessageSink &) = delete;

private:
    IMessageSink *m_previous;
};
