#pragma once
// Dialogs started by a process name instead of by their class.
//
// Code that must not depend on a dialog's unit (the data module, the data-set
// selection, the communication forms) opens the dialog by name: the dialog
// class implements IProcShow and is entered into the form-class registry under
// its process name when the program starts; the launcher (ProcessLauncher.h)
// looks the name up, creates the class and talks to it only through IProcShow.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <typeindex>

class QObject;

enum TIShowType : int {
    istShow = 0,      // show without blocking the caller
    istShowModal = 1, // show modally
};

// Identity of the interface, kept for code that names interfaces by id.
inline constexpr const char *IProcShowIID = "{42B77FEA-D7D9-48D1-A3A2-095AB52ACC8A}";

// The interface of a dialog that can be started by process name. The dialog's
// owner frees it, never an interface user.
class IProcShow {
public:
    // Shows the dialog in the given way; the result goes back to whoever
    // started it (the modal result, 1 for a modeless show, -1 when refused).
    virtual int ShowDisplay(TIShowType AShowType) = 0;
    // Start options as name=value lines ("SyoriType=3", "FormStyle=2"),
    // handed over before the dialog is shown.
    virtual void SetOptions(const QStringList &AOptions) = 0;

protected:
    ~IProcShow() = default;
};

// Creates one instance of a registered class (its "virtual constructor").
using TSyoriFormFactory = std::function<QObject *()>;

// The registry: classes in registration order with a parallel list of process
// names (looked up without regard to case; the first entry of a name wins).
class TSyoriClassList {
public:
    // Appends the class under AName unless the class is already registered
    // (then the first name stays in effect); true when it was appended.
    bool Register(std::type_index AClass, TSyoriFormFactory AFactory, const QString &AName);

    // Index of the name (case-insensitive), -1 when not registered.
    int IndexOfName(const QString &AName) const;
    int IndexOfClass(std::type_index AClass) const;
    int Count() const { return int(m_entries.size()); }
    QString NameAt(int AIndex) const;
    std::type_index ClassAt(int AIndex) const;

    // Creates the class registered under AName with the application as owner
    // (freed when the application quits unless it frees itself earlier);
    // nullptr when the name is not registered.
    QObject *CreateForm(const QString &AName) const;

private:
    struct Entry {
        std::type_index cls;
        TSyoriFormFactory factory;
        QString name;
    };
    QList<Entry> m_entries;
};

// The program's registry (created on first use, so registrations made while
// other units start up always find it).
TSyoriClassList &SyoriClassList();

// Enters a class into the program's registry.
bool RegisterSyoriClass(std::type_index AClass, TSyoriFormFactory AFactory, const QString &AName);

template <class T>
bool RegisterSyoriClass(const QString &AName)
{
    return RegisterSyoriClass(std::type_index(typeid(T)), [] { return static_cast<QObject *>(new T()); }, AName);
}

// Creates the form registered under AName in the program's registry; nullptr
// when it is not registered.
QObject *CreateSyoriForm(const QString &AName);

// Hands an object to the application: it is deleted when the application quits
// unless it is deleted earlier. Without an application nothing changes.
void AdoptByApplication(QObject *AObject);
