/*
 * Swaps the start of Windows-form paths for local folders and back, using one process-wide list of
 * prefix/folder pairs, and cuts up path text in the winpath helpers. The pairs come from an INI
 * file or from setMapping(), normalised the same way by both routes, so the matching code can rely
 * on their form. The mutex in State guards the list and the loaded flag; code running under it
 * must not call a public function that locks again, since QMutex is not recursive. The winpath
 * helpers work on their arguments alone and need no lock.
 */
#include "platform/os/PathMap.h"

#include "platform/os/IniFile.h"
#include "platform/os/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Neither field is ever empty: loadLocked() and setMapping() drop such pairs. An empty prefix
// would match any path that starts with a separator.
struct Mapping {
    QString prefix;  // as given, normalised to "\" and without trailing "\"
    QString local;   // "/"-separated, without trailing "/" (except "/")
};

struct State {
    QMutex mutex;
    // True once the list counts as settled, even if it is empty; only reset() turns it back.
    bool loaded = false;
    QList<Mapping> mappings;
};

State &state()
{
    static State s;
    return s;
}

bool isSep(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

QString normalisePrefix(const QString &prefix)
{
    QString p = prefix.trimmed();
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Stopping at two characters keeps the "\\" of a bare UNC start, while "C:\" still shrinks to
    // "C:".
    while (p.size() > 2 && p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    if (p.size() == 3 && p.at(1) == QLatin1Char(':') && p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    return p;
}

QString normaliseLocal(const QString &local)
{
    QString p = QDir::fromNativeSeparators(local.trimmed());
    // On Unix fromNativeSeparators() leaves "\" alone, so it is replaced here.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// "a\\b//c" -> "a/b/c"; a leading pair of separators (a UNC name nobody
// mapped) is left as it is.
QString toSlashes(const QString &path)
{
    QString out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (isSep(c)) {
            // Positions 0 and 1 are exempt, which is what keeps a leading pair: "\\srv\\x" becomes
            // "//srv/x".
            if (i >= 2 && out.endsWith(QLatin1Char('/')))
                continue;
            out += QLatin1Char('/');
        } else {
            out += c;
        }
    }
    return out;
}

// The caller holds the mutex. The old list goes first and loaded is set before the file is opened,
// so a missing file leaves an empty list and is not tried again on each lookup. found may be null;
// it tells whether the file could be opened, not whether it held usable pairs.
void loadLocked(State &s, const QString &file, bool *found)
{
    s.mappings.clear();
    s.loaded = true;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        if (found)
            *found = false;
        return;
    }
    const IniDocument doc = IniDocument::fromBytes(f.readAll());
    const QString section = QStringLiteral("PathMap");
    for (const QString &key : doc.keys(section)) {
        const QString prefix = normalisePrefix(key);
        const QString local = normaliseLocal(doc.value(section, key, QString()));
        if (!prefix.isEmpty() && !local.isEmpty())
            s.mappings.append({prefix, local});
    }
    if (found)
        *found = true;
}

void ensureLoaded(State &s)
{
    if (!s.loaded)
        loadLocked(s, PathMap::defaultSettingsFile(), nullptr);
}

// Length of the prefix of path that a mapping with this prefix covers, or -1.
qsizetype matchPrefix(const QString &path, const QString &prefix)
{
    if (path.size() < prefix.size())
        return -1;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const QChar a = path.at(i), b = prefix.at(i);
        if (isSep(a) && isSep(b))
            continue;
        if (a.toCaseFolded() != b.toCaseFolded())
            return -1;
    }
    // A drive "C:" covers "C:", "C:\x" and the drive-relative "C:x"; a UNC
    // prefix only whole name parts.
    const bool drive = prefix.size() == 2 && prefix.at(1) == QLatin1Char(':');
    // The equal-length test must come first, as path.at(prefix.size()) would be out of range
    // there. With the 14-character prefix "\\server\share", "\\server\share2" fails because a "2"
    // follows instead of a separator.
    if (path.size() == prefix.size() || drive || isSep(path.at(prefix.size())))
        return prefix.size();
    return -1;
}

} // namespace

QString PathMap::toLocal(const QString &winPath)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    ensureLoaded(s);
    const Mapping *best = nullptr;
    qsizetype bestLen = -1;
    for (const Mapping &m : s.mappings) {
        const qsizetype n = matchPrefix(winPath, m.prefix);
        // Strictly greater, so of two equally long prefixes the earlier one in the list wins.
        if (n > bestLen) {
            bestLen = n;
            best = &m;
        }
    }
    if (!best)
        return toSlashes(winPath);
    // With C: mapped to /srv/c, "C:\Data\x.ini" has bestLen 2; the rest loses its leading
    // separator and the result is "/srv/c/Data/x.ini". Dropping the separators also makes the
    // drive-relative "C:x" give "/srv/c/x".
    QString rest = winPath.mid(bestLen);
    while (!rest.isEmpty() && isSep(rest.front()))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return best->local;
    // Only the folder "/" still ends with a slash; adding another would give "//".
    const QString base = best->local.endsWith(QLatin1Char('/')) ? best->local : best->local + QLatin1Char('/');
    return base + toSlashes(rest);
}

QString PathMap::fromLocal(const QString &localPath)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    ensureLoaded(s);
    const QString path = QDir::fromNativeSeparators(localPath);
    const Mapping *best = nullptr;
    for (const Mapping &m : s.mappings) {
        // Local file names are case-sensitive.
        const bool under = path == m.local
            || (path.startsWith(m.local)
                && (m.local.endsWith(QLatin1Char('/')) || path.at(m.local.size()) == QLatin1Char('/')));
        if (under && (!best || m.local.size() > best->local.size()))
            best = &m;
    }
    QString out;
    if (best) {
        QString rest = path.mid(best->local.size());
        // Under the folder "/" the rest of "/x" is "x" without a slash, so one is put back before
        // the prefix is joined on.
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
            rest.prepend(QLatin1Char('/'));
        out = best->prefix + rest;
        // "C:" alone would mean the current folder of that drive, so the mapped folder itself
        // comes back as "C:\".
        if (rest.isEmpty() && out.size() == 2 && out.at(1) == QLatin1Char(':'))
            out += QLatin1Char('\\');
    } else {
        out = path;
    }
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return out;
}

bool PathMap::load(const QString &settingsFile)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    bool found = false;
    loadLocked(s, settingsFile, &found);
    return found;
}

void PathMap::setMapping(const QString &prefix, const QString &localFolder)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // Loading first keeps the pairs from the file, and keeps a later lazy load from wiping the one
    // added here. The change stays in memory; the file is not written.
    ensureLoaded(s);
    const QString p = normalisePrefix(prefix);
    if (p.isEmpty())
        return;
    // Compared after normalising and without case, so "c:\" replaces an existing "C:". The new
    // pair goes to the end of the list.
    s.mappings.removeIf([&p](const Mapping &m) { return m.prefix.compare(p, Qt::CaseInsensitive) == 0; });
    const QString local = normaliseLocal(localFolder);
    if (!local.isEmpty())
        s.mappings.append({p, local});
}

void PathMap::clear()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.mappings.clear();
    // Leaving this false, as reset() does, would bring the default file's pairs back on the next
    // use.
    s.loaded = true;
}

void PathMap::reset()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.mappings.clear();
    s.loaded = false;
}

QString PathMap::defaultSettingsFile()
{
    // A variable that is set but empty counts as unset.
    const QString env = qEnvironmentVariable("TV_PATHMAP");
    if (!env.isEmpty())
        return env;
    return SpecialFolders::commonAppData() + QStringLiteral("/pathmap.ini");
}

// Returns a copy made under the lock, so the caller can walk it freely. Prefixes appear
// normalised: one given as "C:/" is listed as "C:".
QList<QPair<QString, QString>> PathMap::mappings()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    ensureLoaded(s);
    QList<QPair<QString, QString>> out;
    for (const Mapping &m : s.mappings)
        out.append({m.prefix, m.local});
    return out;
}

// ---------------------------------------------------------------------------

namespace winpath {
namespace {

bool isDelim(QChar c)
{
    return c == PathDelim || c == QLatin1Char('/');
}

// Index of the last "\", "/" or ":" (the classic LastDelimiter("\:")), or -1.
qsizetype lastPathDelimiter(const QString &s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (isDelim(s.at(i)) || s.at(i) == DriveDelim)
            return i;
    return -1;
}

} // namespace

bool IsPathDelimiter(const QString &s, qsizetype index)
{
    // The range test lets callers pass size() - 1 for an empty text, which is -1.
    return index >= 0 && index < s.size() && isDelim(s.at(index));
}

QString IncludeTrailingPathDelimiter(const QString &s)
{
    return IsPathDelimiter(s, s.size() - 1) ? s : s + PathDelim;
}

QString ExcludeTrailingPathDelimiter(const QString &s)
{
    return IsPathDelimiter(s, s.size() - 1) ? s.left(s.size() - 1) : s;
}

QString ExtractFilePath(const QString &fileName)
{
    // Without a delimiter the index is -1, so left(0) gives an empty text; ExtractFileName() then
    // returns the whole name by the same sum.
    return fileName.left(lastPathDelimiter(fileName) + 1);
}

QString ExtractFileDir(const QString &fileName)
{
    qsizetype i = lastPathDelimiter(fileName);
    // Keep the delimiter of a root ("C:\", "\") and of a bare drive.
    if (i > 0 && isDelim(fileName.at(i)) && !isDelim(fileName.at(i - 1)) && fileName.at(i - 1) != DriveDelim)
        --i;
    return fileName.left(i + 1);
}

QString ExtractFileName(const QString &fileName)
{
    return fileName.mid(lastPathDelimiter(fileName) + 1);
}

QString ExtractFileExt(const QString &fileName)
{
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == QLatin1Char('.'))
            return fileName.mid(i);
        // Stops at the folder part, so the dot in "C:\a.b\c" is not taken for an extension.
        if (isDelim(c) || c == DriveDelim)
            break;
    }
    return QString();
}

// Uses the same backward scan as ExtractFileExt(): "C:\a.b\c" with ".ini" becomes "C:\a.b\c.ini".
// An empty extension strips the old one, dot included.
QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == QLatin1Char('.'))
            return fileName.left(i) + extension;
        if (isDelim(c) || c == DriveDelim)
            break;
    }
    return fileName + extension;
}

QString ExtractFileDrive(const QString &fileName)
{
    if (fileName.size() >= 2 && fileName.at(1) == DriveDelim)
        return fileName.left(2);
    if (fileName.size() >= 2 && isDelim(fileName.at(0)) && isDelim(fileName.at(1))) {
        // "\\server\share": up to (not including) the separator after share.
        int seps = 0;
        qsizetype i = 2;
        for (; i < fileName.size(); ++i) {
            // Counting starts after the leading pair, so the second separator found is the one
            // behind the share. If there are fewer, the whole text is returned.
            if (isDelim(fileName.at(i)) && ++seps == 2)
                break;
        }
        return fileName.left(i);
    }
    return QString();
}

// An empty folder returns name untouched, leading delimiters included, so a relative name does not
// become rooted.
QString Combine(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    qsizetype skip = 0;
    while (skip < name.size() && isDelim(name.at(skip)))
        ++skip;
    return IncludeTrailingPathDelimiter(folder) + name.mid(skip);
}

bool IsDriveRoot(const QString &path)
{
    // The length test must come first: it keeps the at() calls below in range.
    if (path.size() != 2 && path.size() != 3)
        return false;
    const QChar letter = path.at(0).toUpper();
    return letter >= QLatin1Char('A') && letter <= QLatin1Char('Z') && path.at(1) == DriveDelim &&
           (path.size() == 2 || isDelim(path.at(2)));
}

} // namespace winpath
