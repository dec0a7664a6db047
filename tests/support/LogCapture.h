#pragma once
// The Qt messages a test's code lets through, kept while a LogCapture lives
// (from any thread) instead of going to the terminal. Filter rules a test sets
// with QLoggingCategory::setFilterRules are dropped again when it ends.
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

namespace tvtest {

class LogCapture {
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        self() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        QLoggingCategory::setFilterRules(QString());
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(m_previous);
        self() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The texts of CATEGORY's messages of TYPE, in the order they came.
    QStringList texts(const char *category, QtMsgType type) const
    {
        QMutexLocker lock(&mutex());
        QStringList out;
        for (const Message &m : m_messages)
            if (m.type == type && m.category == QLatin1String(category))
                out << m.text;
        return out;
    }

private:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        QMutexLocker lock(&mutex());
        if (self())
            self()->m_messages.append({type, QString::fromLatin1(context.category), text});
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static LogCapture *&self()
    {
        static LogCapture *current = nullptr;
        return current;
    }

    QtMessageHandler m_previous = nullptr;
    QList<Message> m_messages;
};

} // namespace tvtest
