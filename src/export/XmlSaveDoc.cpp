#include "export/XmlSaveDoc.h"

#include "foundation/FileReplace.h"
#include "foundation/WorkWait.h"
#include "platform/os/Cp932.h"
#include "platform/os/PathMap.h"
#include "platform/os/ReplacePart.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

EXmlDocError::EXmlDocError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

const xmlChar *xc(const QByteArray &utf8)
{
    return reinterpret_cast<const xmlChar *>(utf8.constData());
}

QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// The save writes the document into a part beside its target, the one
// replacement's ("~<name>.~cp_<tail>", platform/os/ReplacePart.h), locked
// until it is renamed over the target or removed: a run killed in between
// leaves a part that any look at the folder removes (foundation/FileReplace.h).
[[noreturn]] void failSave(const QString &APath, const QString &AReason)
{
    throw EXmlDocError(QStringLiteral("Cannot write \"%1\": %2").arg(APath, AReason));
}

// The system's text for an error number ("No space left on device").
QString systemReason(int AError)
{
    return qt_error_string(AError);
}

// Writes through symbolic links to the file they name, as before.
QString resolvedTarget(const QString &APath)
{
    QFileInfo fi(APath);
    if (!fi.isSymLink())
        return APath;
    int depth = 128;
    while (--depth && fi.isSymLink())
        fi.setFile(fi.symLinkTarget());
    return depth > 0 ? fi.filePath() : APath;
}

// The encodings written with the Windows code page 932 mapping. libxml2's own
// Shift_JIS encoder follows JIS X 0208 and would turn "－", "～", "①", "㈱"
// and the extension kanji into references or other characters.
bool isCp932Family(const QString &encoding)
{
    static const char *const names[] = {"shift_jis", "shift-jis", "sjis",        "x-sjis",
                                        "cp932",     "ms932",     "windows-31j", "ms_kanji"};
    const QString e = encoding.trimmed().toLower();
    for (const char *n : names)
        if (e == QLatin1String(n))
            return true;
    return false;
}

QString qualifiedName(const xmlNode *node)
{
    const QString local = fromXml(node->name);
    if (node->ns && node->ns->prefix)
        return fromXml(node->ns->prefix) + QLatin1Char(':') + local;
    return local;
}

void checkName(const QString &name, const char *what)
{
    const QByteArray utf8 = name.toUtf8();
    if (name.isEmpty() || xmlValidateName(xc(utf8), 0) != 0)
        throw EXmlDocError(QStringLiteral("Invalid %1 name \"%2\"").arg(QLatin1String(what), name));
}

xmlNodePtr newElement(xmlDocPtr doc, xmlNodePtr parent, const QString &name)
{
    checkName(name, "element");
    xmlNodePtr node = xmlNewDocNode(doc, parent ? parent->ns : nullptr, xc(name.toUtf8()), nullptr);
    if (!node)
        throw EXmlDocError(QStringLiteral("Cannot create the element \"%1\"").arg(name));
    if (parent)
        xmlAddChild(parent, node);
    return node;
}

// Drops what XML 1.0 cannot hold (C0 controls but tab, LF and CR; U+FFFE,
// U+FFFF; unpaired surrogates), so a stray character in the data never makes
// the whole file unreadable. Each element that lost characters gets a notice.
QString xmlSafeText(const QString &text, const xmlNode *node, QStringList &notices)
{
    QString out;
    out.reserve(text.size());
    int dropped = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out += text.at(i);
                out += text.at(++i);
            } else {
                ++dropped;
            }
            continue;
        }
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800) ||
                             (c >= 0xE000 && c <= 0xFFFD);
        if (allowed)
            out += text.at(i);
        else
            ++dropped;
    }
    if (dropped > 0)
        notices << QStringLiteral("「%1」からXMLファイルに書き込めない文字（制御文字など）を%2文字削除しました。")
                       .arg(qualifiedName(node))
                       .arg(dropped);
    return out;
}

// Text goes in as a plain text node: libxml2's content setters would read
// entity references in it, which would undo the first escaping stage.
void appendText(xmlNodePtr node, const QString &rawText, QStringList &notices)
{
    const QString text = xmlSafeText(rawText, node, notices);
    if (text.isEmpty())
        return;
    xmlNodePtr t = xmlNewDocText(node->doc, xc(text.toUtf8()));
    if (!t)
        throw EXmlDocError(QStringLiteral("Cannot create a text node"));
    xmlAddChild(node, t);
}

void setAttribute(xmlNodePtr node, const QString &name, const QString &rawValue, QStringList &notices)
{
    checkName(name, "attribute");
    const QString value = xmlSafeText(rawValue, node, notices);
    // xmlSetProp keeps the value as plain text (no entity parsing).
    if (!xmlSetProp(node, xc(name.toUtf8()), xc(value.toUtf8())))
        throw EXmlDocError(QStringLiteral("Cannot set the attribute \"%1\"").arg(name));
}

xmlNodePtr findChild(xmlNodePtr parent, const QString &name)
{
    for (xmlNodePtr c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && qualifiedName(c) == name)
            return c;
    return nullptr;
}

struct BufferDeleter {
    void operator()(xmlBuffer *b) const { xmlBufferFree(b); }
};

} // namespace

TXmlSaveDoc::TXmlSaveDoc(const QString &_Ver, const QString &_Encoding, const QString &_Standalone)
    : m_version(_Ver.isEmpty() ? QStringLiteral("1.0") : _Ver)
    , m_encoding(_Encoding)
    , m_standalone(_Standalone)
{
    xmlInitParser();
    xmlDoc = xmlNewDoc(xc(m_version.toUtf8()));
    if (!xmlDoc)
        throw EXmlDocError(QStringLiteral("Cannot create the XML document"));
    // The tree holds UTF-8; with no encoding set libxml2 would write every
    // non-ASCII character of an attribute value as a reference.
    xmlDoc->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>("UTF-8"));
}

TXmlSaveDoc::~TXmlSaveDoc()
{
    xmlFreeDoc(xmlDoc);
}

QString TXmlSaveDoc::fnXmlConvKinsokuWord(const QString &_Text)
{
    QString s = _Text;
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    s.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return s;
}

TXmlNode TXmlSaveDoc::documentElement() const
{
    return xmlDocGetRootElement(xmlDoc);
}

TXmlNode TXmlSaveDoc::requireParent(TXmlNode node) const
{
    if (node)
        return node;
    TXmlNode root = documentElement();
    if (!root)
        throw EXmlDocError(QStringLiteral("The document has no document element"));
    return root;
}

TXmlNode TXmlSaveDoc::fnXmlNewRootNode(const QString &_NodeText, const QString &_Value)
{
    const QString name = fnXmlConvKinsokuWord(_NodeText);
    const QString ns = fnXmlConvKinsokuWord(_Value);
    xmlNodePtr node = newElement(xmlDoc, nullptr, name);
    if (!ns.isEmpty()) {
        xmlNsPtr n = xmlNewNs(node, xc(ns.toUtf8()), nullptr);
        xmlSetNs(node, n);
    }
    if (xmlNodePtr old = xmlDocSetRootElement(xmlDoc, node))
        xmlFreeNode(old);
    return node;
}

TXmlNode TXmlSaveDoc::fnXmlNewChildNode(TXmlNode _pNode, const QString &_NodeText, const QString &_Attr,
                                        const QString &_Value)
{
    xmlNodePtr parent = requireParent(_pNode);
    xmlNodePtr node = newElement(xmlDoc, parent, fnXmlConvKinsokuWord(_NodeText));
    const QString attr = fnXmlConvKinsokuWord(_Attr);
    if (!attr.isEmpty())
        setAttribute(node, attr, fnXmlConvKinsokuWord(_Value), m_notices);
    return node;
}

TXmlNode TXmlSaveDoc::fnXmlNewChildBottomNode(TXmlNode _pNode, const QString &_NodeText, const QString &_Value,
                                              const QString &_Attr, const QString &_AttrValue)
{
    if (!_pNode)
        throw EXmlDocError(QStringLiteral("No parent element for \"%1\"").arg(_NodeText));
    xmlNodePtr node = newElement(xmlDoc, _pNode, fnXmlConvKinsokuWord(_NodeText));
    appendText(node, fnXmlConvKinsokuWord(_Value), m_notices);
    const QString attr = fnXmlConvKinsokuWord(_Attr);
    if (!attr.isEmpty())
        setAttribute(node, attr, fnXmlConvKinsokuWord(_AttrValue), m_notices);
    return nullptr;
}

TXmlNode TXmlSaveDoc::fnXmlNodeValueChange(TXmlNode _pNode, const QString &_NodeText, const QString &_Value,
                                           const QString &_Attr, const QString &_AttrValue)
{
    if (!_pNode)
        throw EXmlDocError(QStringLiteral("No parent element for \"%1\"").arg(_NodeText));
    const QString name = fnXmlConvKinsokuWord(_NodeText);
    xmlNodePtr node = findChild(_pNode, name);
    if (!node)
        throw EXmlDocError(QStringLiteral("No element \"%1\" to change").arg(name));
    const QString value = fnXmlConvKinsokuWord(_Value);
    if (!value.isEmpty()) {
        for (xmlNodePtr c = node->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                throw EXmlDocError(QStringLiteral("The element \"%1\" is not a leaf").arg(name));
        while (xmlNodePtr c = node->children) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        appendText(node, value, m_notices);
    }
    const QString attr = fnXmlConvKinsokuWord(_Attr);
    if (!attr.isEmpty())
        setAttribute(node, attr, fnXmlConvKinsokuWord(_AttrValue), m_notices);
    return nullptr;
}

TXmlNode TXmlSaveDoc::fnXmlNewChildNodeA(TXmlNode _pNode, const QString &_NodeText, TXmlNodeAttrs &_XmlNodeAttrs)
{
    xmlNodePtr parent = requireParent(_pNode);
    xmlNodePtr node = newElement(xmlDoc, parent, fnXmlConvKinsokuWord(_NodeText));
    for (TXmlNodeAttr &a : _XmlNodeAttrs) {
        a.Attr = fnXmlConvKinsokuWord(a.Attr);
        a.Value = fnXmlConvKinsokuWord(a.Value);
        if (!a.Attr.isEmpty())
            setAttribute(node, a.Attr, a.Value, m_notices);
    }
    return node;
}

TXmlNode TXmlSaveDoc::fnXmlNewChildBottomNodeA(TXmlNode _pNode, const QString &_NodeText,
                                               TXmlNodeAttrs &_XmlNodeAttrs, const QString &_Value)
{
    if (!_pNode)
        throw EXmlDocError(QStringLiteral("No parent element for \"%1\"").arg(_NodeText));
    xmlNodePtr node = newElement(xmlDoc, _pNode, fnXmlConvKinsokuWord(_NodeText));
    appendText(node, fnXmlConvKinsokuWord(_Value), m_notices);
    for (TXmlNodeAttr &a : _XmlNodeAttrs) {
        a.Attr = fnXmlConvKinsokuWord(a.Attr);
        a.Value = fnXmlConvKinsokuWord(a.Value);
        if (!a.Attr.isEmpty())
            setAttribute(node, a.Attr, a.Value, m_notices);
    }
    return nullptr;
}

TXmlNode TXmlSaveDoc::fnXmlGetNode(TXmlNode _pNode, const QString &_NodeText) const
{
    xmlNodePtr parent = _pNode ? _pNode : documentElement();
    if (!parent)
        return nullptr;
    return findChild(parent, fnXmlConvKinsokuWord(_NodeText));
}

QString TXmlSaveDoc::fnXmlDeclaration() const
{
    QString decl = QStringLiteral("<?xml version=\"%1\"").arg(m_version);
    if (!m_encoding.isEmpty())
        decl += QStringLiteral(" encoding=\"%1\"").arg(m_encoding);
    if (!m_standalone.isEmpty())
        decl += QStringLiteral(" standalone=\"%1\"").arg(m_standalone);
    decl += QStringLiteral("?>");
    return decl;
}

QByteArray TXmlSaveDoc::fnXmlDocumentBytes() const
{
    xmlNodePtr root = documentElement();
    if (!root)
        throw EXmlDocError(QStringLiteral("The document has no document element"));

    // The code-page-932 family is serialised as UTF-8 and converted here;
    // anything else goes through libxml2's encoder for that encoding.
    const bool cp932Out = isCp932Family(m_encoding);
    const QByteArray libEncoding = (cp932Out || m_encoding.isEmpty()) ? QByteArray("UTF-8") : m_encoding.toLatin1();

    // The declaration and line breaks are written as ASCII bytes, which the
    // wide encodings cannot take.
    const QByteArray upper = libEncoding.toUpper();
    if (upper.startsWith("UTF-16") || upper.startsWith("UTF-32") || upper.startsWith("UCS"))
        throw EXmlDocError(QStringLiteral("Unsupported encoding \"%1\"").arg(m_encoding));

    // Asked first so that an unknown name is refused without libxml2's own
    // error output.
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(libEncoding.constData());
    if (!handler)
        throw EXmlDocError(QStringLiteral("Unknown encoding \"%1\"").arg(m_encoding));
    xmlCharEncCloseFunc(handler);

    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    if (!buffer)
        throw EXmlDocError(QStringLiteral("Out of memory"));
    xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer.get(), libEncoding.constData(), XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (!ctxt)
        throw EXmlDocError(QStringLiteral("Unknown encoding \"%1\"").arg(m_encoding));
    const long written = xmlSaveTree(ctxt, root);
    const int closed = xmlSaveClose(ctxt);
    if (written < 0 || closed < 0)
        throw EXmlDocError(QStringLiteral("The document cannot be serialised"));
    const QByteArray body(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                          xmlBufferLength(buffer.get()));

    const QString declaration = fnXmlDeclaration() + QStringLiteral("\r\n");
    if (cp932Out)
        return cp932::encodeWithCharRefs(declaration + QString::fromUtf8(body) + QStringLiteral("\r\n"));
    return declaration.toLatin1() + body + QByteArray("\r\n");
}

void TXmlSaveDoc::pcXmlSaveToFile(const QString &_Text) const
{
    // Serialise first: a document that cannot be written leaves no trace.
    const QByteArray bytes = fnXmlDocumentBytes();
    const QString path = PathMap::toLocal(_Text);
    if (path.isEmpty())
        failSave(path, QStringLiteral("no file name"));
    const QFileInfo existing(path);
    if (existing.isDir())
        failSave(path, QStringLiteral("the name is a folder"));
    if (existing.exists() && !existing.isWritable())
        failSave(path, QStringLiteral("the file is not writable"));
    const QString target = resolvedTarget(path);
    // What killed exports left in the folder, whatever file they wrote.
    RemoveLeftLinkFileParts(QFileInfo(target).absolutePath());

    // An existing file keeps its mode and group; a new one gets the usual ones.
    replacepart::TPart part(target);
    if (!part.ok())
        failSave(path, systemReason(part.error()));
    if (const int err = part.write(bytes))
        failSave(path, systemReason(err));
    // A file whose bytes may not be on the disk must not replace the old one.
    if (part.sync() != 0)
        failSave(path, QStringLiteral("the data could not be flushed to the disk"));
    // Once the program ends from under its loop, its answer tells what is on
    // the disk: the file is put in place before that end begins, or never.
    int renameError = 0;
    const bool putInPlace = RunUnlessProgramEnding([&] { renameError = part.putInPlace(); });
    if (!putInPlace)
        failSave(path, QStringLiteral("the program is ending"));
    if (renameError != 0)
        failSave(path, systemReason(renameError));
}

void RemoveLeftLinkFileParts(const QString &AFolder)
{
    const QString folder = PathMap::toLocal(AFolder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    FinishLeftReplacements(folder);
    // An older program's own temporary files ("<name>.xml.tmp-AbC123"): a
    // plain file that no running save holds.
    static const QRegularExpression older(QStringLiteral("^.+\\.xml\\.tmp-[A-Za-z0-9]{6}$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR *d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return;
    }
    while (const dirent *e = ::readdir(d)) {
        if (!older.match(QFile::decodeName(e->d_name)).hasMatch())
            continue;
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}
