/*
 * Reads and edits INI files as a list of raw lines, parsed again for each question, so comments,
 * blank lines and order survive an edit. IniDocument holds the lines and finds sections and keys
 * in them; TCustomIniFile builds typed reads and writes on document() and change(), which its two
 * subclasses supply. TIniFile loads the file for each call and saves it only when the edit reports
 * a change. TMemIniFile edits a copy in memory, which reaches the file only through updateFile().
 */
#include "platform/os/IniFile.h"

#include "platform/os/Cp932.h"
#include "platform/os/ReplacePart.h"
#include "platform/rtl/TextLines.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <limits>

EIniFileException::EIniFileException(const QString &message, int AError)
    : std::runtime_error(message.toStdString()), m_error(AError)
{
}

// ---------------------------------------------------------------------------
// IniDocument

namespace {

// Blanks and control characters, as the profile API trims them; a full-width
// blank U+3000 is part of the value.
QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Section name when the line is a section header.
bool parseHeader(const QString &line, QStringView *name)
{
    const QStringView t = trimBlanks(line);
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    qsizetype end = t.indexOf(QLatin1Char(']'));
    // A header without "]" takes the rest of the line: "[abc" is 4 long, so mid(1, 3) gives "abc".
    // Text after a "]" is ignored.
    if (end < 0)
        end = t.size();
    *name = trimBlanks(t.mid(1, end - 1));
    return true;
}

// Key and raw value when the line is a "key=value" line.
bool parseKey(const QString &line, QStringView *key, QStringView *value)
{
    // The resulting views point into line and are valid only while that line is unchanged.
    const QStringView t = trimBlanks(line);
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return false;
    // Only the first "=" splits, so "a=b=c" has the key "a" and the value "b=c".
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = trimBlanks(t.left(eq));
    if (key->isEmpty())
        return false;
    if (value)
        *value = trimBlanks(t.mid(eq + 1));
    return true;
}

QString stripQuotes(QStringView v)
{
    // Takes off one matching pair. The size test keeps a value that is a single quote mark, where
    // front and back are the same character.
    if (v.size() >= 2 && v.front() == v.back()
        && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')))
        return v.mid(1, v.size() - 2).toString();
    return v.toString();
}

} // namespace

struct IniDocument::Data {
    QStringList lines;

    // [first line after the header, end) of the first section with this name.
    bool range(QStringView section, qsizetype *from, qsizetype *to) const
    {
        QStringView name;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (parseHeader(lines.at(i), &name) && sameName(name, section)) {
                // The section ends at the next header of any name or after the last line. For a
                // header directly followed by another, *from equals *to.
                qsizetype j = i + 1;
                QStringView other;
                while (j < lines.size() && !parseHeader(lines.at(j), &other))
                    ++j;
                *from = i + 1;
                *to = j;
                return true;
            }
        }
        return false;
    }

    qsizetype findKey(qsizetype from, qsizetype to, QStringView key, QStringView *value) const
    {
        // The first match wins, so later copies of a key are shadowed; -1 when there is none.
        // *value is a view into the stored line.
        QStringView k, v;
        for (qsizetype i = from; i < to; ++i) {
            if (parseKey(lines.at(i), &k, &v) && sameName(k, key)) {
                if (value)
                    *value = v;
                return i;
            }
        }
        return -1;
    }
};

IniDocument::IniDocument() : d(std::make_unique<Data>()) {}
IniDocument::~IniDocument() = default;
IniDocument::IniDocument(const IniDocument &other) : d(std::make_unique<Data>(*other.d)) {}
IniDocument &IniDocument::operator=(const IniDocument &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

IniDocument IniDocument::fromBytes(const QByteArray &bytes, IniEncoding *encoding, IniEncoding defaultEncoding)
{
    // A byte order mark decides the encoding and is cut off before decoding. Bytes without one are
    // read as CP932, whatever defaultEncoding is; the default is reported only for empty input,
    // such as a file that does not exist yet.
    IniEncoding enc = defaultEncoding;
    QString text;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        enc = IniEncoding::Utf16LE;
        text = QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless)(bytes.mid(2));
    } else if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        enc = IniEncoding::Utf16BE;
        text = QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless)(bytes.mid(2));
    } else if (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        enc = IniEncoding::Utf8;
        text = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless)(bytes.mid(3));
    } else if (!bytes.isEmpty()) {
        enc = IniEncoding::Cp932;
        text = cp932::decode(bytes);
    }
    if (encoding)
        *encoding = enc;
    return fromText(text);
}

IniDocument IniDocument::fromText(const QString &text)
{
    IniDocument doc;
    doc.d->lines = textlines::split(text);
    return doc;
}

QString IniDocument::toText() const
{
    QString out;
    // Every line gets its own CR LF, the last one included; a document without lines gives an
    // empty text.
    for (const QString &line : d->lines) {
        out += line;
        out += QLatin1String("\r\n");
    }
    return out;
}

QByteArray IniDocument::toBytes(IniEncoding encoding) const
{
    const QString text = toText();
    // The Unicode forms start with the byte order mark that fromBytes() looks for, so a saved file
    // is read back in the same encoding. In CP932 a character without a form there becomes "?".
    switch (encoding) {
    case IniEncoding::Cp932:
        return cp932::encode(text);
    case IniEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
    case IniEncoding::Utf16LE:
        return QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringConverter::Utf16LE)(text);
    case IniEncoding::Utf16BE:
        return QByteArray("\xFE\xFF", 2) + QStringEncoder(QStringConverter::Utf16BE)(text);
    }
    return QByteArray();
}

bool IniDocument::rawValue(const QString &section, const QString &key, QString *value) const
{
    qsizetype from, to;
    QStringView v;
    // A key with nothing after "=" is found and gives an empty value; *value is left alone when
    // the key is absent.
    if (!d->range(section, &from, &to) || d->findKey(from, to, key, &v) < 0)
        return false;
    if (value)
        *value = v.toString();
    return true;
}

QString IniDocument::value(const QString &section, const QString &key, const QString &def) const
{
    QString raw;
    return rawValue(section, key, &raw) ? stripQuotes(raw) : def;
}

bool IniDocument::hasSection(const QString &section) const
{
    qsizetype from, to;
    return d->range(section, &from, &to);
}

bool IniDocument::hasKey(const QString &section, const QString &key) const
{
    return rawValue(section, key, nullptr);
}

QStringList IniDocument::sections() const
{
    QStringList out;
    QStringView name;
    for (const QString &line : d->lines) {
        if (parseHeader(line, &name) && !out.contains(name.toString(), Qt::CaseInsensitive))
            out.append(name.toString());
    }
    return out;
}

QStringList IniDocument::keys(const QString &section) const
{
    QStringList out;
    qsizetype from, to;
    // Only the first section of this name is searched, as in rawValue(), so each key listed here
    // can be read.
    if (!d->range(section, &from, &to))
        return out;
    QStringView k, v;
    for (qsizetype i = from; i < to; ++i) {
        if (parseKey(d->lines.at(i), &k, &v) && !out.contains(k.toString(), Qt::CaseInsensitive))
            out.append(k.toString());
    }
    return out;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    // Both names are trimmed because the parser trims them too; otherwise the key just written
    // would not be found again. The value goes in as it is, so a caller has to keep line breaks
    // out, as writeString() does.
    const QString sec = trimBlanks(section).toString();
    const QString k = trimBlanks(key).toString();
    qsizetype from, to;
    if (!d->range(sec, &from, &to)) {
        d->lines.append(QLatin1Char('[') + sec + QLatin1Char(']'));
        d->lines.append(k + QLatin1Char('=') + value);
        return;
    }
    QStringView found, v;
    const qsizetype at = d->findKey(from, to, k, &v);
    if (at >= 0) {
        // Parsed again to keep the file's own spelling of the key. Indentation and blanks around
        // "=" are dropped: "  Key = old" set to "new" becomes "Key=new".
        parseKey(d->lines.at(at), &found, nullptr);
        d->lines[at] = found.toString() + QLatin1Char('=') + value;
        return;
    }
    // After the last non-blank line of the section, so blank lines that
    // separate it from the next section stay where they are.
    qsizetype insertAt = to;
    // With the lines "[A]", "x=1", a blank one and "[B]", from is 1 and to is 3; the blank line
    // moves insertAt to 2, so the new key follows "x=1".
    while (insertAt > from && trimBlanks(d->lines.at(insertAt - 1)).isEmpty())
        --insertAt;
    d->lines.insert(insertAt, k + QLatin1Char('=') + value);
}

bool IniDocument::addSection(const QString &section)
{
    if (hasSection(section))
        return false;
    d->lines.append(QLatin1Char('[') + trimBlanks(section).toString() + QLatin1Char(']'));
    return true;
}

bool IniDocument::removeKey(const QString &section, const QString &key)
{
    qsizetype from, to;
    if (!d->range(section, &from, &to))
        return false;
    bool removed = false;
    QStringView k, v;
    // Backwards, so a removal does not shift the lines still to be checked.
    for (qsizetype i = to - 1; i >= from; --i) {
        // Every copy of the key, so that a duplicate does not surface.
        if (parseKey(d->lines.at(i), &k, &v) && sameName(k, key)) {
            d->lines.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

bool IniDocument::removeSection(const QString &section)
{
    bool removed = false;
    qsizetype from, to;
    // Every copy of the section, so that a duplicate does not surface.
    while (d->range(section, &from, &to)) {
        d->lines.remove(from - 1, to - from + 1);
        removed = true;
    }
    return removed;
}

void IniDocument::clear()
{
    d->lines.clear();
}

QStringList IniDocument::lines() const
{
    return d->lines;
}

void IniDocument::setLines(const QStringList &lines)
{
    d->lines = lines;
}

// ---------------------------------------------------------------------------
// TCustomIniFile

TCustomIniFile::TCustomIniFile(const QString &fileName, IniEncoding encoding, IniEncodingMode mode)
    : m_fileName(fileName)
    , m_encoding(encoding)
    , m_mode(mode)
{
}

TCustomIniFile::~TCustomIniFile() = default;

IniDocument TCustomIniFile::loadFile(IniEncoding *writeEncoding) const
{
    // A file that cannot be opened counts as empty, so reads then give their defaults.
    QByteArray bytes;
    QFile f(m_fileName);
    if (!m_fileName.isEmpty() && f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    IniEncoding found = m_encoding;
    IniDocument doc = IniDocument::fromBytes(bytes, &found, m_encoding);
    // Force writes in the encoding given to the constructor; otherwise the file keeps the one it
    // was found in.
    if (writeEncoding)
        *writeEncoding = m_mode == IniEncodingMode::Force ? m_encoding : found;
    return doc;
}

void TCustomIniFile::saveFile(const IniDocument &doc, IniEncoding encoding) const
{
    // Other programs (other users of the installation) read it: the one way
    // of replacing such a file, which keeps its mode and group.
    const int err = m_fileName.isEmpty() ? ENOENT : replacepart::WriteReplacing(m_fileName, doc.toBytes(encoding));
    // An empty file name arrives here as ENOENT, so a save without a target is reported and not
    // dropped silently.
    if (err)
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(m_fileName), err);
}

QString TCustomIniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    return document().value(section, key, def);
}

bool TCustomIniFile::parseInteger(const QString &text, int *value)
{
    // Accepts blanks around the number, one sign, then decimal digits or hex after "$" or "0x";
    // anything else fails as a whole and leaves *value alone.
    QStringView t = trimBlanks(text);
    bool negative = false;
    if (!t.isEmpty() && (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t = t.mid(1);
    } else if (t.size() > 2 && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty())
        return false;
    quint64 v = 0;
    for (QChar c : t) {
        int digit;
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return false;
        v = v * base + digit;
        // Tested after each digit, so v is at most 0xFFFFFFFF before the next step and the 64-bit
        // product cannot overflow however long the text is.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    qint64 result;
    if (base == 16) {
        // Hex spells the 32 bits: "$FFFFFFFF" is -1.
        result = qint32(quint32(v));
        // The sign applies after the 32 bits are read as signed: "-$1" is -1, while "-$80000000"
        // would be 2147483648 and fails the next test.
        if (negative)
            result = -result;
        if (result > std::numeric_limits<int>::max())
            return false;
    } else {
        result = negative ? -qint64(v) : qint64(v);
        // Compared in 64 bits, so "-2147483648" passes and "2147483648" is refused.
        if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
            return false;
    }
    if (value)
        *value = int(result);
    return true;
}

int TCustomIniFile::readInteger(const QString &section, const QString &key, int def) const
{
    int v;
    // A missing key reads as an empty text, which parseInteger() refuses, so missing and malformed
    // values both give def.
    return parseInteger(readString(section, key, QString()), &v) ? v : def;
}

bool TCustomIniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any number but 0 is true; a word such as "true" is no number and gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void TCustomIniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break would end the value and leave a stray line behind it, so
    // each break is written as one space.
    QString flat = value;
    // The pair goes first; otherwise a CR LF would become two spaces instead of one.
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    change([&](IniDocument &doc) {
        doc.setValue(section, key, flat);
        return true;
    });
}

void TCustomIniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void TCustomIniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TCustomIniFile::sectionExists(const QString &section) const
{
    return document().hasSection(section);
}

bool TCustomIniFile::valueExists(const QString &section, const QString &key) const
{
    return document().hasKey(section, key);
}

QStringList TCustomIniFile::readSection(const QString &section) const
{
    return document().keys(section);
}

QStringList TCustomIniFile::readSections() const
{
    return document().sections();
}

QStringList TCustomIniFile::readSectionValues(const QString &section) const
{
    // Taken once, so that keys and values come from the same state of the file;
    // TIniFile::document() reads it anew on each call.
    const IniDocument doc = document();
    QStringList out;
    for (const QString &key : doc.keys(section))
        out.append(key + QLatin1Char('=') + doc.value(section, key, QString()));
    return out;
}

void TCustomIniFile::eraseSection(const QString &section)
{
    change([&](IniDocument &doc) { return doc.removeSection(section); });
}

void TCustomIniFile::deleteKey(const QString &section, const QString &key)
{
    change([&](IniDocument &doc) { return doc.removeKey(section, key); });
}

// ---------------------------------------------------------------------------
// TIniFile

IniDocument TIniFile::document() const
{
    // Nothing is cached: each read sees what other programs have written since.
    return loadFile(nullptr);
}

void TIniFile::change(const std::function<bool(IniDocument &)> &edit)
{
    // The encoding chosen by the load is handed to the save, so an edit does not convert the file
    // unless Force asks for it. When edit returns false nothing is written.
    IniEncoding enc;
    IniDocument doc = loadFile(&enc);
    if (edit(doc))
        saveFile(doc, enc);
}

// ---------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const QString &fileName, IniEncoding encoding, IniEncodingMode mode)
    : TCustomIniFile(fileName, encoding, mode)
{
    m_doc = loadFile(&m_writeEncoding);
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::updateFile()
{
    saveFile(m_doc, m_writeEncoding);
}

void TMemIniFile::reload()
{
    // Edits not yet written by updateFile() are lost.
    m_doc = loadFile(&m_writeEncoding);
}

void TMemIniFile::clear()
{
    m_doc.clear();
}

QStringList TMemIniFile::getStrings() const
{
    return m_doc.lines();
}

void TMemIniFile::setStrings(const QStringList &lines)
{
    m_doc.setLines(lines);
}

IniDocument TMemIniFile::document() const
{
    return m_doc;
}

void TMemIniFile::change(const std::function<bool(IniDocument &)> &edit)
{
    // The result is not needed here, since nothing is written before updateFile().
    edit(m_doc);
}
