/*
 * Maps registry-style keys and values onto the sections and lines of an INI file. A key given by
 * the caller goes through resolve() to a clean path and through sectionName() to a section with
 * the root's name in front; values go through storeText() and parseValue(). The object itself
 * holds just the file name, root, current path and read-only flag, and builds a new RegFile for
 * each access. Value calls act on the current key, so open one first; with none open they use the
 * root's own section.
 */
#include "platform/os/RegistryStore.h"

#include "platform/os/IniFile.h"
#include "platform/os/SpecialFolders.h"

namespace {

const QLatin1String kText("sz:");
const QLatin1String kInteger("dword:");
const QLatin1Char kSep('\\');

// The backing INI file with direct access to its document.
class RegFile : public TIniFile {
public:
    explicit RegFile(const QString &fileName) : TIniFile(fileName, IniEncoding::Utf8) {}
    IniDocument doc() const { return document(); }
    // False when the file could not be written.
    bool edit(const std::function<bool(IniDocument &)> &fn)
    {
        try {
            change(fn);
            return true;
        } catch (const EIniFileException &) {
            return false;
        }
    }
};

// "\A\\B\" -> "A\B"
QString cleanPath(const QString &key)
{
    const QStringList parts = key.split(kSep, Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString &p : parts) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            kept.append(t);
    }
    return kept.join(kSep);
}

// The default (unnamed) value is kept under "@", as registry exports do.
QString valueKey(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("@") : name;
}

// True for sub-keys only, not for the key itself; callers test equality separately. The separator
// test keeps "A\B2" from counting as below "A\B", and the length test before it keeps at() in
// range.
bool startsWithPath(const QString &section, const QString &prefix)
{
    return section.size() > prefix.size() && section.at(prefix.size()) == kSep
        && section.startsWith(prefix, Qt::CaseInsensitive);
}

struct Value {
    // None marks a missing value; readInteger() relies on this default when nothing was found.
    RegistryStore::DataType type = RegistryStore::DataType::None;
    QString text;
    int number = 0;
};

// "dword:12" gives the number 12 and the text "12". If the part after "dword:" is not accepted as
// an integer, the raw text is returned whole as a string, prefix included.
Value parseValue(const QString &raw)
{
    Value v;
    if (raw.startsWith(kInteger, Qt::CaseInsensitive)) {
        int n;
        if (TCustomIniFile::parseInteger(raw.mid(kInteger.size()), &n)) {
            v.type = RegistryStore::DataType::Integer;
            v.number = n;
            v.text = QString::number(n);
            return v;
        }
    }
    v.type = RegistryStore::DataType::String;
    QString t = raw.startsWith(kText, Qt::CaseInsensitive) ? raw.mid(kText.size()) : raw;
    // One pair of quotes is removed, the reverse of storeText(). The size test keeps a lone quote
    // from being taken as both ends.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    v.text = t;
    return v;
}

// Quotes keep blanks at either end (the INI trims them) and a leading quote.
QString storeText(const QString &value)
{
    // A value that itself starts with a quote gets an extra pair, so "x" with its quotes is stored
    // as ""x"" and survives the removal in parseValue(). The "sz:" in front also keeps a text such
    // as "dword:5" a text when read back.
    const bool quote = !value.isEmpty()
        && (value.front().unicode() <= 0x20 || value.back().unicode() <= 0x20
            || value.startsWith(QLatin1Char('"')));
    return kText + (quote ? QLatin1Char('"') + value + QLatin1Char('"') : value);
}

} // namespace

// The default name is worked out once, here; a later change of the environment does not move an
// existing object to another file.
RegistryStore::RegistryStore(Root root, const QString &fileName)
    : m_fileName(fileName.isEmpty() ? defaultFileName() : fileName)
    , m_root(root)
{
}

QString RegistryStore::defaultFileName()
{
    const QString env = qEnvironmentVariable("TV_REGISTRY");
    if (!env.isEmpty())
        return env;
    return SpecialFolders::commonAppData() + QStringLiteral("/registry.ini");
}

void RegistryStore::setRootKey(Root root)
{
    m_root = root;
    // The current path does not include the root, so keeping it would silently point at the same
    // path under the new root.
    closeKey();
}

QString RegistryStore::rootName(Root root)
{
    return root == Root::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

// With "A" open, "B" gives "A\B" and "\B" gives "B". An empty key names the current key itself.
QString RegistryStore::resolve(const QString &key) const
{
    if (key.startsWith(kSep) || m_current.isEmpty())
        return cleanPath(key);
    return cleanPath(m_current + kSep + key);
}

QString RegistryStore::sectionName(const QString &path) const
{
    return path.isEmpty() ? rootName(m_root) : rootName(m_root) + kSep + path;
}

bool RegistryStore::openKey(const QString &key, bool canCreate)
{
    const QString path = resolve(key);
    // The path is already resolved, and keyExists() and createKey() resolve again. The leading "\"
    // makes it absolute; without it, opening "B" under "A" would look for "A\A\B". On failure the
    // current key and the read-only flag stay as they were.
    if (!keyExists(QString(kSep) + path)) {
        if (!canCreate || !createKey(QString(kSep) + path))
            return false;
    }
    m_current = path;
    m_readOnly = false;
    return true;
}

bool RegistryStore::openKeyReadOnly(const QString &key)
{
    const QString path = resolve(key);
    if (!keyExists(QString(kSep) + path))
        return false;
    m_current = path;
    // Makes writeString(), writeInteger() and deleteValue() return false until another key is
    // opened with openKey() or this one is closed.
    m_readOnly = true;
    return true;
}

void RegistryStore::closeKey()
{
    m_current.clear();
    m_readOnly = false;
}

bool RegistryStore::keyExists(const QString &key) const
{
    const QString path = resolve(key);
    // The root exists even when the file has no section for it.
    if (path.isEmpty())
        return true;
    const QString sec = sectionName(path);
    for (const QString &s : RegFile(m_fileName).doc().sections()) {
        // A section for "A\B" alone is enough for "A" to exist, which is why createKey() adds no
        // sections for parent keys.
        if (s.compare(sec, Qt::CaseInsensitive) == 0 || startsWithPath(s, sec))
            return true;
    }
    return false;
}

bool RegistryStore::createKey(const QString &key)
{
    const QString path = resolve(key);
    if (path.isEmpty())
        return true;
    const QString sec = sectionName(path);
    return RegFile(m_fileName).edit([&](IniDocument &doc) { return doc.addSection(sec); });
}

bool RegistryStore::deleteKey(const QString &key)
{
    const QString path = resolve(key);
    if (path.isEmpty())
        return false; // a root cannot be deleted
    const QString sec = sectionName(path);
    bool removed = false;
    const bool written = RegFile(m_fileName).edit([&](IniDocument &doc) {
        for (const QString &s : doc.sections()) {
            // removeSection() has to stand first: with removed in front, the || would skip the
            // call after the first success and leave the remaining sub-keys in the file.
            if (s.compare(sec, Qt::CaseInsensitive) == 0 || startsWithPath(s, sec))
                removed = doc.removeSection(s) || removed;
        }
        return removed;
    });
    // removed may already be true when writing the file then fails, so both are needed.
    return written && removed;
}

QStringList RegistryStore::getKeyNames() const
{
    const QString sec = sectionName(m_current);
    QStringList out;
    for (const QString &s : RegFile(m_fileName).doc().sections()) {
        if (!startsWithPath(s, sec))
            continue;
        // Skips the separator and takes the first part: below "A", the sections "A\B" and "A\B\C"
        // both give "B". It is listed once, in the spelling met first.
        const QString name = s.mid(sec.size() + 1).section(kSep, 0, 0, QString::SectionSkipEmpty);
        if (!name.isEmpty() && !out.contains(name, Qt::CaseInsensitive))
            out.append(name);
    }
    return out;
}

bool RegistryStore::hasSubKeys() const
{
    return !getKeyNames().isEmpty();
}

bool RegistryStore::valueExists(const QString &name) const
{
    return RegFile(m_fileName).doc().hasKey(sectionName(m_current), valueKey(name));
}

QStringList RegistryStore::getValueNames() const
{
    QStringList names = RegFile(m_fileName).doc().keys(sectionName(m_current));
    // Turns the stored "@" back into the empty name, so each name can be passed straight to the
    // read functions.
    for (QString &n : names)
        if (n == QLatin1String("@"))
            n.clear();
    return names;
}

RegistryStore::DataType RegistryStore::getDataType(const QString &name) const
{
    QString raw;
    if (!RegFile(m_fileName).doc().rawValue(sectionName(m_current), valueKey(name), &raw))
        return DataType::None;
    return parseValue(raw).type;
}

// Tells a missing value (nullopt) from an empty one, a difference readString() drops.
std::optional<QString> RegistryStore::readText(const QString &name) const
{
    QString raw;
    if (!RegFile(m_fileName).doc().rawValue(sectionName(m_current), valueKey(name), &raw))
        return std::nullopt;
    return parseValue(raw).text;
}

QString RegistryStore::readString(const QString &name) const
{
    return readText(name).value_or(QString());
}

// Text is not converted: "sz:12" and a bare "12" both count as strings and give def. ok may be
// null.
int RegistryStore::readInteger(const QString &name, int def, bool *ok) const
{
    QString raw;
    Value v;
    if (RegFile(m_fileName).doc().rawValue(sectionName(m_current), valueKey(name), &raw))
        v = parseValue(raw);
    if (ok)
        *ok = v.type == DataType::Integer;
    return v.type == DataType::Integer ? v.number : def;
}

// A refused write returns false before the file is touched. An empty name writes the default
// value.
bool RegistryStore::writeString(const QString &name, const QString &value)
{
    // A line break would split the INI line.
    if (m_readOnly || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    const QString sec = sectionName(m_current);
    return RegFile(m_fileName).edit([&](IniDocument &doc) {
        doc.setValue(sec, valueKey(name), storeText(value));
        return true;
    });
}

bool RegistryStore::writeInteger(const QString &name, int value)
{
    if (m_readOnly)
        return false;
    const QString sec = sectionName(m_current);
    return RegFile(m_fileName).edit([&](IniDocument &doc) {
        doc.setValue(sec, valueKey(name), kInteger + QString::number(value));
        return true;
    });
}

// False also when the value did not exist, since removed then stays false.
bool RegistryStore::deleteValue(const QString &name)
{
    if (m_readOnly)
        return false;
    const QString sec = sectionName(m_current);
    bool removed = false;
    const bool written = RegFile(m_fileName).edit([&](IniDocument &doc) {
        removed = doc.removeKey(sec, valueKey(name));
        return removed;
    });
    return written && removed;
}
