#include "foundation/MessageSink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

// The platform's standard message box.
class StandardMessageSink final : public IMessageSink {
public:
    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override
    {
        QString shown = text;
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QString title = caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;

        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // No widgets to show a box with (a console run): leave the text on
            // stderr and take the box as confirmed.
            std::fprintf(stderr, "%s\n", qPrintable(shown));
            return FirstButtonResult(buttons);
        }

        QMessageBox box;
        box.setWindowTitle(title);
        box.setText(shown);
        switch (type) {
        case MsgType::Plain: box.setIcon(QMessageBox::NoIcon); break;
        case MsgType::Information: box.setIcon(QMessageBox::Information); break;
        case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
        }
        QMessageBox::StandardButtons set;
        switch (buttons) {
        case MsgButtons::Ok: set = QMessageBox::Ok; break;
        case MsgButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
        case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case MsgButtons::Yes: set = QMessageBox::Yes; break;
        }
        box.setStandardButtons(set);
        switch (box.exec()) {
        case QMessageBox::Ok: return mrOk;
        case QMessageBox::Yes: return mrYes;
        case QMessageBox::No: return mrNo;
        case QMessageBox::Cancel: return mrCancel;
        default:
            // Closed with Escape or the window's close button.
            return set.testFlag(QMessageBox::Cancel) ? mrCancel : FirstButtonResult(buttons);
        }
    }
};

StandardMessageSink g_standardSink;
IMessageSink *g_sink = nullptr;

} // namespace

IMessageSink *messageSink()
{
    return g_sink ? g_sink : &g_standardSink;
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
