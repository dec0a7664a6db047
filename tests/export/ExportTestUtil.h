#pragma once
// Reading back what the link writer saved: the file's bytes are decoded from
// code page 932 and parsed by libxml2 on their own, independent of the
// writer's tree.
#include "platform/os/Cp932.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace exporttest {

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

struct DocDeleter {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using ParsedDoc = std::unique_ptr<xmlDoc, DocDeleter>;

// Parses CP932 bytes (whatever their declaration says); nullptr when the text
// is not well-formed.
inline ParsedDoc parseCp932(const QByteArray &bytes)
{
    const QByteArray utf8 = cp932::decode(bytes).toUtf8();
    return ParsedDoc(xmlReadMemory(utf8.constData(), int(utf8.size()), "link.xml", "UTF-8",
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

inline QString str(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

inline QString name(const xmlNode *n)
{
    return str(n->name);
}

// The child elements of a node.
inline QList<xmlNode *> elements(const xmlNode *parent)
{
    QList<xmlNode *> out;
    for (xmlNode *c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.append(c);
    return out;
}

inline QStringList elementNames(const xmlNode *parent)
{
    QStringList names;
    for (const xmlNode *c : elements(parent))
        names.append(name(c));
    return names;
}

inline xmlNode *child(const xmlNode *parent, const QString &childName)
{
    for (xmlNode *c : elements(parent))
        if (name(c) == childName)
            return c;
    return nullptr;
}

// The text of an element as the parser decoded it.
inline QString text(const xmlNode *node)
{
    if (!node)
        return QStringLiteral("<missing>");
    xmlChar *content = xmlNodeGetContent(node);
    const QString s = str(content);
    xmlFree(content);
    return s;
}

inline QString attr(const xmlNode *node, const char *attrName)
{
    xmlChar *v = xmlGetProp(node, reinterpret_cast<const xmlChar *>(attrName));
    if (!v)
        return QStringLiteral("<none>");
    const QString s = str(v);
    xmlFree(v);
    return s;
}

// (name, text) of every child element.
inline QList<QPair<QString, QString>> leaves(const xmlNode *parent)
{
    QList<QPair<QString, QString>> out;
    for (const xmlNode *c : elements(parent))
        out.append({name(c), text(c)});
    return out;
}

} // namespace exporttest
