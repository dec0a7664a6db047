#pragma once
// INI files with the semantics of the Windows profile API, on any platform.
//
// - Sections and keys are matched without regard to case; the first
//   occurrence of a duplicated section or key wins for reads and writes,
//   while deleteKey()/eraseSection() remove every copy so none resurfaces.
// - Values are trimmed of blanks; one pair of matching quotes ("..." or
//   '...') around a value is removed.
// - Lines starting with ";" are comments; lines without "=" are kept but are
//   not keys.
// - Encoding on read comes from the byte-order mark (UTF-16LE FF FE,
//   UTF-16BE FE FF, UTF-8 EF BB BF); without one the file is code page 932.
//   A rewrite keeps the file's encoding (unless the caller forces one); a new
//   or empty file gets the encoding passed to the constructor. UTF-8 and
//   UTF-16 are always written with their byte-order mark. Lines end in CR LF.
// - Files are replaced atomically, keeping their mode and group: written to a
//   part beside the target and renamed over it (platform/os/ReplacePart.h).
//
// TIniFile goes to the file for every call (reads see changes made by other
// programs, each write is saved at once). TMemIniFile reads the file once and
// writes it back on updateFile().
//
// The file name is a local path; map Windows-form paths with
// PathMap::toLocal() first.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

enum class IniEncoding { Cp932, Utf8, Utf16LE, Utf16BE };

// Whether a rewrite keeps the encoding found in the file or converts the file
// to the encoding given to the constructor.
enum class IniEncodingMode { KeepExisting, Force };

// Raised when a file cannot be written (missing folder, no rights, ...).
// error(): the system's error (errno) of the failure, 0 when none is known.
class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const QString &message, int AError = 0);
    QString message() const { return QString::fromUtf8(what()); }
    int error() const { return m_error; }

private:
    int m_error;
};

// Parsed INI text: the lines of the file plus case-insensitive lookups.
// Keeps comments, blank lines and the order of everything it does not change.
class IniDocument {
public:
    IniDocument();
    ~IniDocument();
    IniDocument(const IniDocument &other);
    IniDocument &operator=(const IniDocument &other);

    // Decodes the bytes of a file (byte-order mark or CP932) and parses them.
    // *encoding (when given) receives the encoding found; empty bytes give
    // the default.
    static IniDocument fromBytes(const QByteArray &bytes, IniEncoding *encoding = nullptr,
                                 IniEncoding defaultEncoding = IniEncoding::Cp932);
    static IniDocument fromText(const QString &text);
    // The lines joined with CR LF (a final CR LF included when not empty).
    QString toText() const;
    // The text encoded, with the byte-order mark for UTF-8/UTF-16.
    QByteArray toBytes(IniEncoding encoding) const;

    // Raw value (trimmed, quotes kept) and found flag.
    bool rawValue(const QString &section, const QString &key, QString *value) const;
    QString value(const QString &section, const QString &key, const QString &def) const;
    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    void setValue(const QString &section, const QString &key, const QString &value);
    // Adds an empty section unless it exists; true when added.
    bool addSection(const QString &section);
    // True when something was removed.
    bool removeKey(const QString &section, const QString &key);
    bool removeSection(const QString &section);
    void clear();

    // The lines of the file, as they are (comments and blank lines included).
    QStringList lines() const;
    void setLines(const QStringList &lines);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString &fileName, IniEncoding encoding = IniEncoding::Cp932,
                            IniEncodingMode mode = IniEncodingMode::KeepExisting);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile &) = delete;
    TCustomIniFile &operator=(const TCustomIniFile &) = delete;

    const QString &fileName() const { return m_fileName; }
    // Encoding for a new file (or for every write in Force mode).
    IniEncoding encoding() const { return m_encoding; }

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // Decimal, or hex with "$" / "0x"; anything else (or out of range) gives def.
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    // readInteger() != 0; a value that is not a number gives def.
    bool readBool(const QString &section, const QString &key, bool def = false) const;

    // Writers raise EIniFileException when the file cannot be written.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    // Key names of a section, in file order.
    QStringList readSection(const QString &section) const;
    // Section names, in file order.
    QStringList readSections() const;
    // "key=value" for every key of the section (values as readString gives them).
    QStringList readSectionValues(const QString &section) const;
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

    // Parses a number like readInteger() does; false when it is not one.
    static bool parseInteger(const QString &text, int *value);

protected:
    // The current content (TIniFile reads the file, TMemIniFile its copy).
    virtual IniDocument document() const = 0;
    // Applies a change (TIniFile re-reads, changes and saves at once). The
    // edit answers whether it changed anything; nothing changed, nothing saved.
    virtual void change(const std::function<bool(IniDocument &)> &edit) = 0;

    // Reads the file; a missing file gives an empty document. *writeEncoding
    // gets the encoding to write with (the file's or, when the file is new or
    // empty or the mode is Force, the one given to the constructor).
    IniDocument loadFile(IniEncoding *writeEncoding) const;
    // Writes the document atomically; raises EIniFileException on failure.
    void saveFile(const IniDocument &doc, IniEncoding encoding) const;

private:
    QString m_fileName;
    IniEncoding m_encoding;
    IniEncodingMode m_mode;
};

class TIniFile : public TCustomIniFile {
public:
    using TCustomIniFile::TCustomIniFile;

protected:
    IniDocument document() const override;
    void change(const std::function<bool(IniDocument &)> &edit) override;
};

class TMemIniFile : public TCustomIniFile {
public:
    // Reads the file (if it exists) into memory.
    explicit TMemIniFile(const QString &fileName, IniEncoding encoding = IniEncoding::Cp932,
                         IniEncodingMode mode = IniEncodingMode::KeepExisting);
    ~TMemIniFile() override;

    // Writes the content back (always, even when unchanged); raises
    // EIniFileException on failure.
    void updateFile();
    // Drops the content and reads the file again.
    void reload();
    void clear();
    // The whole content as lines / replaces it.
    QStringList getStrings() const;
    void setStrings(const QStringList &lines);

protected:
    IniDocument document() const override;
    void change(const std::function<bool(IniDocument &)> &edit) override;

private:
    IniDocument m_doc;
    IniEncoding m_writeEncoding;
};
