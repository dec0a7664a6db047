#pragma once
// Reading a written link file back on its own, for every test that writes
// one (the end-to-end export, the wizard's walks): strict code page 932,
// well-formed as declared and as code page 932, "REPORT" with "SYSTEM",
// "BASIC" and "DATA" in this order, and the leaves of a group. Header-only;
// the user links libxml2 and GoogleTest.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <iconv.h>

#include <memory>
#include <optional>

namespace tvtest::linkfile {

// Strict code page 932 to text through the C library's converter; nothing
// when a byte sequence is not code page 932.
inline std::optional<QString> decodeCp932(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QByteArray out(bytes.size() * 3 + 16, '\0');
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *o = out.data();
    size_t outLeft = size_t(out.size());
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

struct DocDeleter {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocDeleter>;

inline Doc parse(const QByteArray &bytes, const char *encoding)
{
    return Doc(xmlReadMemory(bytes.constData(), int(bytes.size()), "link.xml", encoding,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

inline QString nameOf(const xmlNode *n)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(n->name));
}

inline QList<const xmlNode *> elements(const xmlNode *parent)
{
    QList<const xmlNode *> out;
    for (const xmlNode *c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.append(c);
    return out;
}

inline const xmlNode *child(const xmlNode *parent, const QString &name)
{
    for (const xmlNode *c : elements(parent))
        if (nameOf(c) == name)
            return c;
    return nullptr;
}

inline QString textOf(const xmlNode *n)
{
    xmlChar *content = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(content));
    xmlFree(content);
    return s;
}

using Leaves = QList<QPair<QString, QString>>;

inline Leaves leavesOf(const xmlNode *parent)
{
    Leaves out;
    for (const xmlNode *c : elements(parent))
        out.append({nameOf(c), textOf(c)});
    return out;
}

// The file's frame: declared as "1.0" / "Shift_JIS", every byte code page
// 932, well-formed both as declared and as code page 932, "REPORT" holding
// "SYSTEM", "BASIC" and "DATA". Answers the document (read as UTF-8) for the
// caller's own checks of the leaves; null after a failure (reported).
inline Doc readLinkFile(const QByteArray &bytes)
{
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));
    const std::optional<QString> decoded = decodeCp932(bytes);
    if (!decoded.has_value()) {
        ADD_FAILURE() << "not code page 932";
        return nullptr;
    }
    EXPECT_TRUE(parse(bytes, nullptr)) << "not well-formed as declared";
    Doc doc = parse(decoded->toUtf8(), "UTF-8");
    if (!doc) {
        ADD_FAILURE() << "not well-formed";
        return nullptr;
    }
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(nameOf(root), QStringLiteral("REPORT"));
    QStringList top;
    for (const xmlNode *n : elements(root))
        top << nameOf(n);
    EXPECT_EQ(top, (QStringList{QStringLiteral("SYSTEM"), QStringLiteral("BASIC"), QStringLiteral("DATA")}));
    return doc;
}

} // namespace tvtest::linkfile
