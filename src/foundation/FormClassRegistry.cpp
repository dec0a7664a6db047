/*
 * Keeps a list of dialog classes with their factories and names, and builds a dialog from its name
 * alone. A class has to be registered before its name can be created; the free functions pass both
 * steps to one program-wide list. A created object is tied to the application's quit signal, which
 * deletes it if nothing did so earlier.
 */
#include "foundation/FormClassRegistry.h"

#include <QCoreApplication>
#include <QObject>

bool TSyoriClassList::Register(std::type_index AClass, TSyoriFormFactory AFactory, const QString &AName)
{
    // Only the class must be unique. Two classes may share a name, and CreateForm then builds the
    // one registered first.
    if (IndexOfClass(AClass) >= 0)
        return false;
    m_entries.append(Entry{AClass, std::move(AFactory), AName});
    return true;
}

int TSyoriClassList::IndexOfName(const QString &AName) const
{
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (m_entries[i].name.compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TSyoriClassList::IndexOfClass(std::type_index AClass) const
{
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (m_entries[i].cls == AClass)
            return i;
    }
    return -1;
}

QString TSyoriClassList::NameAt(int AIndex) const
{
    return (AIndex >= 0 && AIndex < Count()) ? m_entries[AIndex].name : QString();
}

std::type_index TSyoriClassList::ClassAt(int AIndex) const
{
    // typeid(void) marks an index out of range, since std::type_index has no empty value.
    return (AIndex >= 0 && AIndex < Count()) ? m_entries[AIndex].cls : std::type_index(typeid(void));
}

QObject *TSyoriClassList::CreateForm(const QString &AName) const
{
    const int index = IndexOfName(AName);
    // Calling an empty std::function would throw, so an entry without a factory is treated like an
    // unknown name.
    if (index < 0 || !m_entries[index].factory)
        return nullptr;
    QObject *form = m_entries[index].factory();
    AdoptByApplication(form);
    return form;
}

TSyoriClassList &SyoriClassList()
{
    static TSyoriClassList list;
    return list;
}

bool RegisterSyoriClass(std::type_index AClass, TSyoriFormFactory AFactory, const QString &AName)
{
    return SyoriClassList().Register(AClass, std::move(AFactory), AName);
}

QObject *CreateSyoriForm(const QString &AName)
{
    return SyoriClassList().CreateForm(AName);
}

void AdoptByApplication(QObject *AObject)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!AObject || !app)
        return;
    // Widgets cannot be children of the application object; deleting them once
    // the event loop has ended gives the same lifetime. The connection goes
    // away by itself when the object is deleted first.
    QObject::connect(app, &QCoreApplication::aboutToQuit, AObject, &QObject::deleteLater);
}
