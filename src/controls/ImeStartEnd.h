#pragma once
// Tells interested objects when the input method starts and ends composing
// text in any widget of the program's main thread.
//
// An application-wide event filter watches the input-method events: an event
// that carries a pre-edit text means a composition starts or goes on (the
// handlers get true), the first event without one after that means the
// composition ended (committed or cancelled; the handlers get false). Every
// registered handler is told, whichever widget received the event. Handlers
// register when their object is created and unregister when it is destroyed.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeindex>

// A handler bound to an object: AWnd is the object that received the event,
// AStart true for a starting or ongoing composition and false for its end.
// The object must be alive when the handler is made; a QObject that is
// destroyed while registered drops out of the list by itself.
class TIMEStartEndNotifyEvent {
public:
    template <class T>
    TIMEStartEndNotifyEvent(T *object, void (T::*method)(QObject *AWnd, bool AStart))
        : m_object(object), m_class(typeid(T)), m_method(reinterpret_cast<const char *>(&method), sizeof(method)),
          m_call([object, method](QObject *wnd, bool start) { (object->*method)(wnd, start); })
    {
        if constexpr (std::is_base_of_v<QObject, T>) {
            m_guard = object;
            m_guarded = true;
        }
    }

    // Same routine and same object.
    bool operator==(const TIMEStartEndNotifyEvent &other) const
    {
        return m_object == other.m_object && m_class == other.m_class && m_method == other.m_method;
    }

    // False once its object (a QObject) is gone.
    bool isAlive() const { return !m_guarded || !m_guard.isNull(); }

    // Calls the handler unless its object is gone.
    void operator()(QObject *AWnd, bool AStart) const
    {
        if (isAlive())
            m_call(AWnd, AStart);
    }

private:
    const void *m_object;
    std::type_index m_class;
    QByteArray m_method;
    std::function<void(QObject *, bool)> m_call;
    QPointer<QObject> m_guard;
    bool m_guarded = false;
};

// Appends the handler unless the same one is registered already.
void AddIMEStartEndNotify(const TIMEStartEndNotifyEvent &AEvent);
// Removes the handler when present.
void RemoveIMEStartEndNotify(const TIMEStartEndNotifyEvent &AEvent);
// Number of registered handlers.
int IMEStartEndNotifyCount();

template <class T>
void AddIMEStartEndNotify(T *object, void (T::*method)(QObject *, bool))
{
    AddIMEStartEndNotify(TIMEStartEndNotifyEvent(object, method));
}

template <class T>
void RemoveIMEStartEndNotify(T *object, void (T::*method)(QObject *, bool))
{
    RemoveIMEStartEndNotify(TIMEStartEndNotifyEvent(object, method));
}

// Installs the event filter on the running application (once; needs an
// application object). The program does this right after creating it.
bool InstallIMEStartEndHook();
// Removes the filter; the handler list stays.
void RemoveIMEStartEndHook();
bool IMEStartEndHookInstalled();
