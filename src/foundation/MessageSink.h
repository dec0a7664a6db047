#pragma once
// The one way the shared code shows a simple message box.
//
// Every routine that has to tell the user something goes through the process-wide
// sink instead of creating a message box itself: the program installs the message
// box of the screen library at start, tests install a recorder and script the
// answers; with nothing installed the text goes to stderr and the box counts as
// confirmed. Texts use "\r" for line breaks as they are written throughout the
// system; the sinks turn them into real line breaks when they show them.
#include "foundation/Message2Info.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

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
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Shows text (caption empty: the application's title) and answers the
    // button pressed (a MsgResult).
    virtual int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) = 0;
    // Shows a composed message and answers the button's modal result (2 for
    // Escape or the close button); AgreeCheck of the record receives the
    // agreement box's final state. The default flattens the record (preset
    // applied) into show(): the title as caption, Message2Text, and the
    // nearest icon and button set.
    virtual int showMessage2(TMessage2InfoRec &rec);
};

// The icon kind and button set of a simple box nearest to a composed record
// (only the set's first three buttons count; a set without a simple
// counterpart gives Ok).
MsgType Message2SimpleType(TMsgDlgType type);
MsgButtons Message2SimpleButtons(TMsgDlgButtons buttons);

// Shows a composed message through the installed sink (see showMessage2).
int ExecuteMessageBox2(TMessage2InfoRec &Rec);

// The sink in use; never null (the console sink when none is set).
IMessageSink *messageSink();
// Installs a sink (not owned); nullptr goes back to the console sink.
// Answers the sink that was installed before.
IMessageSink *setMessageSink(IMessageSink *sink);

// Shorthand for messageSink()->show().
int ShowMessageBox(const QString &text, MsgType type, MsgButtons buttons = MsgButtons::Ok,
                   const QString &caption = QString());

// The text of a box about a failure: the Japanese heading that names what
// failed, and the exception's own text (often English) on the line below it.
QString FailureMessage(const QString &AHeading, const std::exception &AError);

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
        // For a composed message: the record as the caller gave it.
        std::optional<TMessage2InfoRec> record;
    };

    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override;
    // Records the flattened text and the record; answers from the queue, else
    // with the first shown button's result.
    int showMessage2(TMessage2InfoRec &rec) override;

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
