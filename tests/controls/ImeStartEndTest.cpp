// Composition start and end notifications from input-method events.
#include "controls/ImeStartEnd.h"

#include "GuiTestApp.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Defaulted equality lets whole lists be compared at once, so a wrong receiver, widget, flag,
// count or order fails the same check.
struct Call {
    QString who;
    QObject *wnd;
    bool start;
    bool operator==(const Call &) const = default;
};
// All listeners append to this one list rather than to lists of their own, which keeps the order
// between handlers visible. SetUp empties it for each test.
QList<Call> g_calls;

class Listener : public QObject {
public:
    explicit Listener(const QString &name) : m_name(name) {}
    void ImeStartEndNotify(QObject *AWnd, bool AStart) { g_calls.append({m_name, AWnd, AStart}); }
    // Same signature as ImeStartEndNotify; the suffix shows in g_calls which of the two routines
    // ran.
    void Other(QObject *AWnd, bool AStart) { g_calls.append({m_name + QStringLiteral("/other"), AWnd, AStart}); }

private:
    QString m_name;
};

// A handler on an object that is not a QObject.
struct PlainListener {
    int calls = 0;
    void Notify(QObject *, bool) { ++calls; }
};

// Delivers one input-method event synchronously, so its effects can be checked on return. A
// preedit text means a composition is under way, an empty preedit with a commit text finishes it,
// and both empty stands for a cancelled one.
void compose(QObject *target, const QString &preedit, const QString &commit = QString())
{
    QInputMethodEvent event(preedit, {});
    if (!commit.isEmpty())
        event.setCommitString(commit);
    QCoreApplication::sendEvent(target, &event);
}

class ImeStartEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(guiTestApp(), nullptr);
        ASSERT_TRUE(InstallIMEStartEndHook());
        g_calls.clear();
    }
    // Removes all three registrations whether or not the test made them, since an unknown removal
    // does nothing. Handlers on objects local to a test are not covered here.
    void TearDown() override
    {
        RemoveIMEStartEndNotify(&a, &Listener::ImeStartEndNotify);
        RemoveIMEStartEndNotify(&b, &Listener::ImeStartEndNotify);
        RemoveIMEStartEndNotify(&a, &Listener::Other);
        RemoveIMEStartEndHook();
    }

    Listener a{QStringLiteral("a")};
    Listener b{QStringLiteral("b")};
};

TEST_F(ImeStartEndTest, RegisteringTwiceKeepsOneEntryAndUnknownRemovalsDoNothing)
{
    // Counts are compared with this starting value, so the test does not depend on an empty
    // registry.
    const int before = IMEStartEndNotifyCount();
    AddIMEStartEndNotify(&a, &Listener::ImeStartEndNotify);
    AddIMEStartEndNotify(&a, &Listener::ImeStartEndNotify);
    EXPECT_EQ(IMEStartEndNotifyCount(), before + 1);
    // Same object, another routine: a handler of its own.
    AddIMEStartEndNotify(&a, &Listener::Other);
    EXPECT_EQ(IMEStartEndNotifyCount(), before + 2);
    RemoveIMEStartEndNotify(&b, &Listener::ImeStartEndNotify);
    EXPECT_EQ(IMEStartEndNotifyCount(), before + 2);
    RemoveIMEStartEndNotify(&a, &Listener::Other);
    EXPECT_EQ(IMEStartEndNotifyCount(), before + 1);

    QLineEdit edit;
    compose(&edit, QStringLiteral("か"));
    // One event gives a single call although the handler was added twice, and the removed second
    // routine stays silent.
    EXPECT_EQ(g_calls, (QList<Call>{{QStringLiteral("a"), &edit, true}}));
}

TEST_F(ImeStartEndTest, EveryHandlerHearsStartOngoingAndEndInOrder)
{
    AddIMEStartEndNotify(&a, &Listener::ImeStartEndNotify);
    AddIMEStartEndNotify(&b, &Listener::ImeStartEndNotify);
    QLineEdit first;
    QWidget second;

    compose(&first, QStringLiteral("か"));
    compose(&first, QStringLiteral("かん"));
    compose(&first, QString(), QStringLiteral("漢"));
    // A plain commit without a composition is not a composition end.
    compose(&first, QString(), QStringLiteral("字"));
    // Any widget's composition reaches every handler; a cancelled one ends too.
    compose(&second, QStringLiteral("x"));
    compose(&second, QString());

    // Five notifications times two handlers make ten entries: true, true, false for the first
    // widget, then true, false for the second. A growing preedit repeats the start flag, and the
    // plain commit adds nothing.
    const QList<Call> expected = {
        {QStringLiteral("a"), &first, true},   {QStringLiteral("b"), &first, true},
        {QStringLiteral("a"), &first, true},   {QStringLiteral("b"), &first, true},
        {QStringLiteral("a"), &first, false},  {QStringLiteral("b"), &first, false},
        {QStringLiteral("a"), &second, true},  {QStringLiteral("b"), &second, true},
        {QStringLiteral("a"), &second, false}, {QStringLiteral("b"), &second, false},
    };
    EXPECT_EQ(g_calls, expected);
}

TEST_F(ImeStartEndTest, NothingIsHeardWithoutTheHookOrAfterRemoval)
{
    AddIMEStartEndNotify(&a, &Listener::ImeStartEndNotify);
    PlainListener plain;
    AddIMEStartEndNotify(&plain, &PlainListener::Notify);
    QLineEdit edit;

    // Only the hook goes; both handlers stay registered and are heard again once it is
    // reinstalled, without a new Add call.
    RemoveIMEStartEndHook();
    EXPECT_FALSE(IMEStartEndHookInstalled());
    compose(&edit, QStringLiteral("あ"));
    EXPECT_TRUE(g_calls.isEmpty());
    EXPECT_EQ(plain.calls, 0);

    ASSERT_TRUE(InstallIMEStartEndHook());
    compose(&edit, QStringLiteral("あ"));
    EXPECT_EQ(g_calls.size(), 1);
    EXPECT_EQ(plain.calls, 1);

    RemoveIMEStartEndNotify(&a, &Listener::ImeStartEndNotify);
    // This object has no QObject lifetime to follow, so it must be unregistered before it leaves
    // scope.
    RemoveIMEStartEndNotify(&plain, &PlainListener::Notify);
    // This commit would end the open composition, so unchanged counts show that removal also takes
    // effect in the middle of one.
    compose(&edit, QString(), QStringLiteral("亜"));
    EXPECT_EQ(g_calls.size(), 1);
    EXPECT_EQ(plain.calls, 1);
}

TEST_F(ImeStartEndTest, HandlerOfADestroyedObjectIsNotCalled)
{
    const int before = IMEStartEndNotifyCount();
    auto gone = std::make_unique<Listener>(QStringLiteral("gone"));
    AddIMEStartEndNotify(gone.get(), &Listener::ImeStartEndNotify);
    AddIMEStartEndNotify(&a, &Listener::ImeStartEndNotify);
    EXPECT_EQ(IMEStartEndNotifyCount(), before + 2);
    // Destruction alone must drop the entry. It was registered ahead of the other listener, whose
    // entry has to survive.
    gone.reset();
    EXPECT_EQ(IMEStartEndNotifyCount(), before + 1);

    QLineEdit edit;
    compose(&edit, QStringLiteral("さ"));
    EXPECT_EQ(g_calls, (QList<Call>{{QStringLiteral("a"), &edit, true}}));

    // A new object at whatever address registers normally.
    auto next = std::make_unique<Listener>(QStringLiteral("next"));
    AddIMEStartEndNotify(next.get(), &Listener::ImeStartEndNotify);
    EXPECT_EQ(IMEStartEndNotifyCount(), before + 2);
    // TearDown knows only the two fixture listeners, so this one is removed here.
    RemoveIMEStartEndNotify(next.get(), &Listener::ImeStartEndNotify);
}

} // namespace
