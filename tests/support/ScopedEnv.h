#pragma once
// An environment variable set (or, with a null value, unset) for the life of
// the object, and given its old value back after; the same for the current
// folder.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtGlobal>

class ScopedEnv {
public:
    ScopedEnv(const char *AName, const QByteArray &AValue) : m_name(AName), m_old(qgetenv(AName))
    {
        if (AValue.isNull())
            qunsetenv(AName);
        else
            qputenv(AName, AValue);
    }
    ~ScopedEnv()
    {
        if (m_old.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_old);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    QByteArray m_old;
};

class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const QString &AFolder) : m_old(QDir::currentPath()) { m_set = QDir::setCurrent(AFolder); }
    ~ScopedCurrentFolder() { QDir::setCurrent(m_old); }
    ScopedCurrentFolder(const ScopedCurrentFolder &) = delete;
    ScopedCurrentFolder &operator=(const ScopedCurrentFolder &) = delete;
    bool set() const { return m_set; }

private:
    QString m_old;
    bool m_set = false;
};
