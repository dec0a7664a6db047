#pragma once
// A small stand-in for the Windows registry: roots HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, keys like "\SOFTWARE\ZEMBRA\TAVRELZAIMU", text and
// integer values. Key and value names are matched without regard to case.
//
// Backed by an INI file (UTF-8 with byte-order mark) that tests and
// installers can read and write: one section per key with its full path,
//     [HKEY_LOCAL_MACHINE\SOFTWARE\ZEMBRA\TAVRELZAIMU]
//     Version=sz:17.2.0
//     Type=dword:1
// "sz:" marks a text value, "dword:" a decimal integer; a value without a
// prefix is read as text. Keys without values are empty sections; a key also
// exists when one of its sub-keys does. The file is env TV_REGISTRY, else
// "registry.ini" in SpecialFolders::commonAppData(). Every call goes to the
// file, so several objects and programs see each other's changes.
//
// The object follows the classic registry class: a root, a current key
// opened with openKey() (a path starting with "\" is absolute, otherwise it
// is relative to the current key) and value access on the current key.
#include <QString>
#include <QStringList>
#include <optional>

class RegistryStore {
public:
    enum class Root { LocalMachine, CurrentUser };
    enum class DataType { None, String, Integer };

    explicit RegistryStore(Root root = Root::CurrentUser, const QString &fileName = QString());

    // env TV_REGISTRY or commonAppData()/registry.ini.
    static QString defaultFileName();
    const QString &fileName() const { return m_fileName; }

    Root rootKey() const { return m_root; }
    // Changes the root and closes the current key.
    void setRootKey(Root root);
    // Name of the root as stored in the file ("HKEY_LOCAL_MACHINE").
    static QString rootName(Root root);

    // Opens a key; with canCreate a missing key is created. False when the
    // key does not exist (and was not created) or the file cannot be written.
    bool openKey(const QString &key, bool canCreate);
    bool openKeyReadOnly(const QString &key);
    void closeKey();
    // Path of the current key, "\"-separated without a leading "\"; empty
    // for the root.
    const QString &currentPath() const { return m_current; }

    // Key tests and lists; key is absolute or relative as for openKey().
    bool keyExists(const QString &key) const;
    bool createKey(const QString &key);
    // Deletes the key with all its sub-keys and values.
    bool deleteKey(const QString &key);
    // Names of the direct sub-keys of the current key (spelling as stored).
    QStringList getKeyNames() const;
    bool hasSubKeys() const;

    // Values of the current key.
    bool valueExists(const QString &name) const;
    QStringList getValueNames() const;
    DataType getDataType(const QString &name) const;
    // Text of a value: a text value as is, an integer in decimal; empty when
    // the value is missing.
    QString readString(const QString &name) const;
    // An integer value; a missing value or one that is not an integer gives
    // def and *ok = false.
    int readInteger(const QString &name, int def = 0, bool *ok = nullptr) const;
    // Either kind; nullopt when missing.
    std::optional<QString> readText(const QString &name) const;
    bool writeString(const QString &name, const QString &value);
    bool writeInteger(const QString &name, int value);
    bool deleteValue(const QString &name);

private:
    QString resolve(const QString &key) const;
    QString sectionName(const QString &path) const;

    QString m_fileName;
    Root m_root;
    QString m_current;
    bool m_readOnly = false;
};
