// Form-class registry, the process launcher and the shell hook slots.
#include "foundation/FormClassRegistry.h"
#include "foundation/MessageSink.h"
#include "foundation/ProcessLauncher.h"
#include "foundation/ScreenCursor.h"
#include "foundation/ShellHooks.h"

#include "GuiTestApp.h"

#include <QObject>
#include <QPointer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What the launchable test dialogs saw.
struct LaunchLog {
    int created = 0;
    QStringList options;
    int showType = -100;
    bool busyWhileShown = false;
    int result = 1;
    bool throwOnShow = false;
    // A QPointer turns null when its object is destroyed. So the tests can see whether a form was
    // freed, and TearDown can delete the rest without deleting one twice.
    QList<QPointer<QObject>> instances;

    // Only forgets the recorded instances and does not delete them; TearDown has to delete them
    // first.
    void reset() { *this = LaunchLog(); }
};
// Global because the factories take no arguments: the launcher creates the dialog itself, and the
// test never holds a pointer to it.
LaunchLog g_log;

// Each N is a class of its own with its own type_index, which the registry uses to tell classes
// apart. A test that registers in the program's registry needs a number no other test uses there,
// because the entry stays until the process ends.
template <int N>
class TestDialog : public QObject, public IProcShow {
public:
    TestDialog()
    {
        ++g_log.created;
        g_log.instances.append(this);
    }
    // Records what it sees before it may throw, so the log is valid for the failing start too. The
    // returned value is the one SyoriKidou must pass on to its caller.
    int ShowDisplay(TIShowType AShowType) override
    {
        g_log.showType = AShowType;
        g_log.busyWhileShown = ScreenCursor::isBusy();
        if (g_log.throwOnShow)
            throw std::runtime_error("show failed");
        return g_log.result;
    }
    void SetOptions(const QStringList &AOptions) override { g_log.options = AOptions; }
};

// A form that cannot be launched: it lacks the interface.
class PlainForm : public QObject {
public:
    PlainForm()
    {
        ++g_log.created;
        g_log.instances.append(this);
    }
};

class FormClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(guiTestApp(), nullptr);
        g_log.reset();
        // The cursor shape is shared by the whole process, and a wait cursor left by another test
        // would make the launcher refuse to start.
        ScreenCursor::setShape(Qt::ArrowCursor);
    }
    void TearDown() override
    {
        // Forms that were freed already have become null here, and deleting null does nothing.
        for (const QPointer<QObject> &p : g_log.instances)
            delete p.data();
        ScreenCursor::setShape(Qt::ArrowCursor);
        // An installed hook may hold a reference to a local variable of the finished test, so no
        // hook may remain for the next one.
        ClearShellHooks();
    }

    template <class T>
    static TSyoriFormFactory factory()
    {
        // The cast gives the registry a plain QObject pointer, although TestDialog has a second
        // base. Whether the object also offers IProcShow is found out only after it has been
        // created.
        return [] { return static_cast<QObject *>(new T()); };
    }

    RecordingMessageSink sink;
    ScopedMessageSink installSink{&sink};
};

TEST_F(FormClassRegistryTest, RegistryKeepsFirstNameOfAClassAndFindsNamesWithoutCase)
{
    TSyoriClassList list;
    EXPECT_TRUE(list.Register(typeid(TestDialog<1>), factory<TestDialog<1>>(), QStringLiteral("VaZizeViderov")));
    // A class is taken once. The second attempt is refused as a whole, so the name "Other" cannot
    // be found afterwards.
    EXPECT_FALSE(list.Register(typeid(TestDialog<1>), factory<TestDialog<1>>(), QStringLiteral("Other")));
    EXPECT_TRUE(list.Register(typeid(TestDialog<2>), factory<TestDialog<2>>(), QStringLiteral("VqTaxKazeiSet")));
    // A second class under a name already taken stands behind the first.
    EXPECT_TRUE(list.Register(typeid(TestDialog<3>), factory<TestDialog<3>>(), QStringLiteral("vqtaxkazeiset")));

    // Three of the four registrations count. The third class is stored at index 2, but its name
    // differs from the second only in case, so a lookup stops at index 1.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("Other")), -1);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("vazizeviderov")), 0);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("VAZIZEVIDEROV")), 0);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("VqTaxKazeiSet")), 1);
    EXPECT_EQ(list.ClassAt(1), std::type_index(typeid(TestDialog<2>)));
    EXPECT_EQ(list.NameAt(0), QStringLiteral("VaZizeViderov"));
    // The valid indexes are 0 to 2; one past the end gives an empty name.
    EXPECT_EQ(list.NameAt(3), QString());

    QObject *form = list.CreateForm(QStringLiteral("vazizeviderov"));
    ASSERT_NE(form, nullptr);
    EXPECT_NE(dynamic_cast<TestDialog<1> *>(form), nullptr);
    // An unknown name gives null without running a factory, so the number of created forms stays
    // at 1.
    EXPECT_EQ(list.CreateForm(QStringLiteral("ZoDaverIzo")), nullptr);
    EXPECT_EQ(g_log.created, 1);
}

TEST_F(FormClassRegistryTest, CreatedFormsBelongToTheApplicationUntilItQuits)
{
    TSyoriClassList list;
    list.Register(typeid(TestDialog<4>), factory<TestDialog<4>>(), QStringLiteral("Owned"));
    QPointer<QObject> form = list.CreateForm(QStringLiteral("Owned"));
    ASSERT_FALSE(form.isNull());
    // Emits the quit signal by name through the meta-object, so the cleanup runs while the
    // application stays alive for the tests that follow.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    // No event loop runs here, so pending deleteLater calls have to be delivered by hand before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST_F(FormClassRegistryTest, ProgramRegistryTakesTemplateRegistrations)
{
    const QString name = QStringLiteral("RegistryTemplateCase");
    // The program's registry lives as long as the process (repeated runs find
    // the class registered already).
    const bool fresh = SyoriClassList().IndexOfClass(typeid(TestDialog<5>)) < 0;
    EXPECT_EQ(RegisterSyoriClass<TestDialog<5>>(name), fresh);
    // False on a first and on a repeated run alike, since the class is registered by then under
    // its first name.
    EXPECT_FALSE(RegisterSyoriClass<TestDialog<5>>(QStringLiteral("RegistryTemplateOther")));
    EXPECT_EQ(SyoriClassList().IndexOfName(QStringLiteral("RegistryTemplateOther")), -1);
    QObject *form = CreateSyoriForm(name.toLower());
    EXPECT_NE(dynamic_cast<TestDialog<5> *>(form), nullptr);
}

struct OptionCase {
    // Becomes part of the gtest test name, so it may hold only letters and digits and must differ
    // between the cases.
    const char *name;
    int showType;
    QString options;
    QStringList expectedOptions;
    TIShowType expectedShowType;
};

// gtest finds this overload through the namespace of OptionCase, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const OptionCase &c, std::ostream *os)
{
    *os << c.name;
}

class LauncherOptionsTest : public FormClassRegistryTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(LauncherOptionsTest, PassesOptionLinesWithFormStyleAndShowType)
{
    const OptionCase &c = GetParam();
    TSyoriClassList list;
    list.Register(typeid(TestDialog<10>), factory<TestDialog<10>>(), QStringLiteral("VaZizeViderov"));
    // 42 differs from the log's default of 1 and from the launcher's failure value -1, so it can
    // only have come from ShowDisplay.
    g_log.result = 42;

    EXPECT_EQ(SyoriKidou(list, QStringLiteral("vazizeviderov"), c.showType, c.options), 42);
    EXPECT_EQ(g_log.options, c.expectedOptions);
    EXPECT_EQ(g_log.showType, c.expectedShowType);
    // The cursor is busy while the dialog is being shown and is an arrow again once the launcher
    // has returned.
    EXPECT_TRUE(g_log.busyWhileShown);
    EXPECT_EQ(ScreenCursor::shape(), Qt::ArrowCursor);
    EXPECT_EQ(sink.count(), 0);
}

// The text is split at CR LF, LF or a lone CR, and the FormStyle line is added last. Show type 1
// gives FormStyle=2 and istShowModal, while 0, 5 and -1 all give FormStyle=0 and istShow. A final
// line break adds no empty option, and an empty text leaves the FormStyle line alone.
INSTANTIATE_TEST_SUITE_P(
    ShowTypes, LauncherOptionsTest,
    ::testing::Values(
        OptionCase{"ModalWithThreeOptions", 1, QStringLiteral("SyoriType=3\r\nJyokenSet=1\r\nDataVerMajor=17"),
                   {QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"), QStringLiteral("DataVerMajor=17"),
                    QStringLiteral("FormStyle=2")},
                   istShowModal},
        OptionCase{"ModelessWithFinalLineBreak", 0, QStringLiteral("SyoriType=1\n"), {QStringLiteral("SyoriType=1"), QStringLiteral("FormStyle=0")},
                   istShow},
        OptionCase{"OtherShowTypeIsModeless", 5, QString(), {QStringLiteral("FormStyle=0")}, istShow},
        OptionCase{"NegativeShowTypeWithCrLines", -1, QStringLiteral("A=1\rB=2"), {QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("FormStyle=0")},
                   istShow}),
    [](const ::testing::TestParamInfo<OptionCase> &info) { return std::string(info.param.name); });

TEST_F(FormClassRegistryTest, LauncherRefusesUnknownNamesAndClassesWithoutTheInterface)
{
    TSyoriClassList list;
    list.Register(typeid(PlainForm), factory<PlainForm>(), QStringLiteral("Plain"));

    // The first name is not registered at all. The second finds PlainForm despite its lower case,
    // but the created object has no IProcShow. Both end in the same message and -1.
    for (const QString &name : {QStringLiteral("ZoDaverIzo"), QStringLiteral("plain")}) {
        sink.clear();
        EXPECT_EQ(SyoriKidou(list, name, 1, QStringLiteral("SyoriType=3")), -1) << qPrintable(name);
        ASSERT_EQ(sink.count(), 1);
        EXPECT_EQ(sink.last().text, QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                                   "ライブラリのロードに失敗した可能性があります。"));
        EXPECT_EQ(sink.last().type, MsgType::Error);
        EXPECT_EQ(sink.last().buttons, MsgButtons::Ok);
        EXPECT_EQ(ScreenCursor::shape(), Qt::ArrowCursor);
    }
    // The object without the interface was created and freed again.
    EXPECT_EQ(g_log.created, 1);
    // Must be fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(g_log.instances.size(), 1);
    EXPECT_TRUE(g_log.instances.first().isNull());
}

TEST_F(FormClassRegistryTest, LauncherDoesNothingForAnEmptyNameOrWhileBusy)
{
    TSyoriClassList list;
    list.Register(typeid(TestDialog<11>), factory<TestDialog<11>>(), QStringLiteral("Busy"));

    // An empty name is refused without a message, unlike an unknown one; the sink count below
    // covers this call and the busy one.
    EXPECT_EQ(SyoriKidou(list, QString(), 1, QString()), -1);
    ScreenCursor::setShape(Qt::WaitCursor);
    EXPECT_EQ(SyoriKidou(list, QStringLiteral("Busy"), 1, QString()), -1);
    // The hourglass belongs to whoever set it; the launcher leaves it alone.
    EXPECT_TRUE(ScreenCursor::isBusy());
    EXPECT_EQ(g_log.created, 0);
    EXPECT_EQ(sink.count(), 0);

    // Any other cursor does not count as busy.
    ScreenCursor::setShape(Qt::PointingHandCursor);
    // The dialog runs and returns the default result 1. Afterwards the cursor is the arrow, not
    // the pointing hand that was set before the start.
    EXPECT_EQ(SyoriKidou(list, QStringLiteral("Busy"), 0, QString()), 1);
    EXPECT_EQ(ScreenCursor::shape(), Qt::ArrowCursor);
}

TEST_F(FormClassRegistryTest, LauncherPutsTheArrowBackWhenTheDialogThrows)
{
    TSyoriClassList list;
    list.Register(typeid(TestDialog<12>), factory<TestDialog<12>>(), QStringLiteral("Thrower"));
    g_log.throwOnShow = true;
    // The exception reaches the caller unchanged, yet the cursor must be reset on the way out.
    EXPECT_THROW(SyoriKidou(list, QStringLiteral("Thrower"), 1, QString()), std::runtime_error);
    EXPECT_EQ(ScreenCursor::shape(), Qt::ArrowCursor);
    // A second start is possible afterwards.
    g_log.throwOnShow = false;
    g_log.result = 2;
    // Had the wait cursor remained, this start would be refused as busy with -1; the 2 shows that
    // the dialog really ran.
    EXPECT_EQ(SyoriKidou(list, QStringLiteral("Thrower"), 1, QString()), 2);
}

TEST_F(FormClassRegistryTest, ShellHooksAreEmptyUntilInstalledAndCallTheProgramRegistry)
{
    // The hook slots are global, so the test empties them itself before it checks the uninstalled
    // state.
    ClearShellHooks();
    EXPECT_FALSE(SyoriKidouProc);
    EXPECT_FALSE(DataHasonCheckProc);
    EXPECT_FALSE(MenuHostProc);

    QStringList validated;
    // The validator refers to the local list, so the hooks may be called only while this test
    // runs. They are cleared again at its end.
    InstallShellHooks([&validated](const QString &host, const QString &data, int silent) {
        validated << host << data << QString::number(silent);
        return QVariant(0);
    });
    ASSERT_TRUE(SyoriKidouProc);
    ASSERT_TRUE(DataHasonCheckProc);
    ASSERT_TRUE(MenuHostProc);

    // The hook takes no class list and looks in the program's registry, so the dialog must be
    // registered there. The result is ignored because a repeated run finds the class already
    // present.
    RegisterSyoriClass<TestDialog<20>>(QStringLiteral("HookLaunchCase"));
    g_log.result = 7;
    EXPECT_EQ(SyoriKidouProc(QStringLiteral("HOOKLAUNCHCASE"), 1, QStringLiteral("SyoriType=3")), 7);
    EXPECT_EQ(g_log.options, (QStringList{QStringLiteral("SyoriType=3"), QStringLiteral("FormStyle=2")}));
    EXPECT_EQ(SyoriKidouProc(QStringLiteral("NotRegisteredCase"), 1, QString()), -1);

    // The hook hands its three arguments to the validator in the same order and returns the
    // validator's answer.
    EXPECT_EQ(DataHasonCheckProc(QStringLiteral("127.0.0.1"), QStringLiteral("C:\\data\\0001"), 1).toInt(), 0);
    EXPECT_EQ(validated, (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("C:\\data\\0001"), QStringLiteral("1")}));

    for (int code : {10, 11, 4})
        EXPECT_EQ(MenuHostProc(code, QStringLiteral("CorvaneMenu")), 0);

    ClearShellHooks();
    EXPECT_FALSE(SyoriKidouProc);
    EXPECT_FALSE(DataHasonCheckProc);
    EXPECT_FALSE(MenuHostProc);
}

} // namespace
