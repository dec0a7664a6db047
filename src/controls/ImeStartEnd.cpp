#include "controls/ImeStartEnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QList>
#include <QSet>

namespace {

// The registered handlers, without those whose object is gone (an entry of
// a destroyed object could otherwise be mistaken for a new object that gets
// the same address).
QList<TIMEStartEndNotifyEvent> &notifyList()
{
    static QList<TIMEStartEndNotifyEvent> list;
    list.removeIf([](const TIMEStartEndNotifyEvent &e) { return !e.isAlive(); });
    return list;
}

void notifyAll(QObject *wnd, bool start)
{
    // A handler may unregister itself (or another) while being told.
    const QList<TIMEStartEndNotifyEvent> handlers = notifyList();
    for (const TIMEStartEndNotifyEvent &handler : handlers)
        handler(wnd, start);
}

class ImeStartEndFilter final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::InputMethod)
            return false;
        const auto *ime = static_cast<const QInputMethodEvent *>(event);
        if (!ime->preeditString().isEmpty()) {
            if (!m_composing.contains(watched)) {
                m_composing.insert(watched);
                connect(watched, &QObject::destroyed, this, [this, watched] { m_composing.remove(watched); });
            }
            notifyAll(watched, true);
        } else if (m_composing.remove(watched)) {
            QObject::disconnect(watched, nullptr, this, nullptr);
            notifyAll(watched, false);
        }
        return false;
    }

private:
    // Objects with a composition under way.
    QSet<QObject *> m_composing;
};

QPointer<ImeStartEndFilter> g_filter;

} // namespace

void AddIMEStartEndNotify(const TIMEStartEndNotifyEvent &AEvent)
{
    if (!notifyList().contains(AEvent))
        notifyList().append(AEvent);
}

void RemoveIMEStartEndNotify(const TIMEStartEndNotifyEvent &AEvent)
{
    notifyList().removeOne(AEvent);
}

int IMEStartEndNotifyCount()
{
    return int(notifyList().size());
}

bool InstallIMEStartEndHook()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (g_filter)
        return true;
    g_filter = new ImeStartEndFilter;
    g_filter->setParent(app);
    app->installEventFilter(g_filter);
    return true;
}

void RemoveIMEStartEndHook()
{
    delete g_filter.data();
}

bool IMEStartEndHookInstalled()
{
    return !g_filter.isNull();
}
