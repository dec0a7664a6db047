#pragma once
// The writer through which every element of the link file is made: one XML
// document (libxml2) with operations to create the document element, add
// child and leaf elements with optional attributes, find a child by name,
// change a leaf, and save the document.
//
// Every text handed to the writer (names, texts, attribute names and values,
// searched names) is escaped first by fnXmlConvKinsokuWord and then escaped
// once more when the document is saved, so "&" in a value reaches the file as
// "&amp;amp;". The importing product reads the file that way today.
//
// Saving writes the XML declaration as given to the constructor and encodes
// the document in the declared encoding. For Shift_JIS the Windows code page
// 932 mapping is used (the importing product runs on Windows), and a
// character that code page cannot hold becomes a numeric character
// reference. The file is replaced only after the whole document is written.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

struct _xmlDoc;
struct _xmlNode;

// An element of the document, owned by the document; nullptr is "no node".
using TXmlNode = _xmlNode *;

struct TXmlNodeAttr {
    QString Attr;  // attribute name
    QString Value; // attribute value
};
using TXmlNodeAttrs = QList<TXmlNodeAttr>;

// Raised for anything the document refuses: an invalid element or attribute
// name, a missing parent or document element, an unknown encoding, a file
// that cannot be written.
class EXmlDocError : public std::runtime_error {
public:
    explicit EXmlDocError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

class TXmlSaveDoc {
public:
    // The declaration's version, encoding and (when not empty) standalone text.
    TXmlSaveDoc(const QString &_Ver, const QString &_Encoding, const QString &_Standalone = QString());
    ~TXmlSaveDoc();
    TXmlSaveDoc(const TXmlSaveDoc &) = delete;
    TXmlSaveDoc &operator=(const TXmlSaveDoc &) = delete;

    // Replaces "&", "<", ">", '"' and "'" by their entities ("&" first).
    static QString fnXmlConvKinsokuWord(const QString &_Text);

    // Makes a new element the document element; _Value is its namespace
    // (empty: none). A document element made before is dropped.
    TXmlNode fnXmlNewRootNode(const QString &_NodeText, const QString &_Value = QString());
    // Appends an element under _pNode (the document element when nullptr).
    // _Value is only the value of the attribute _Attr, set when _Attr is not
    // empty; the element gets no text.
    TXmlNode fnXmlNewChildNode(TXmlNode _pNode, const QString &_NodeText, const QString &_Attr = QString(),
                               const QString &_Value = QString());
    // Appends a leaf with the text _Value (empty: an empty element) under the
    // element _pNode and sets the attribute _Attr when it is not empty.
    // Always answers nullptr. A nullptr parent raises EXmlDocError.
    TXmlNode fnXmlNewChildBottomNode(TXmlNode _pNode, const QString &_NodeText, const QString &_Value,
                                     const QString &_Attr = QString(), const QString &_AttrValue = QString());
    // In the first child of _pNode named _NodeText: replaces the text when
    // _Value is not empty and sets the attribute when _Attr is not empty.
    // Always answers nullptr. A missing child raises EXmlDocError.
    TXmlNode fnXmlNodeValueChange(TXmlNode _pNode, const QString &_NodeText, const QString &_Value,
                                  const QString &_Attr = QString(), const QString &_AttrValue = QString());
    // fnXmlNewChildNode with a list of attributes; each entry is escaped, the
    // escaped texts are stored back into the caller's list, and entries whose
    // escaped name is empty are skipped.
    TXmlNode fnXmlNewChildNodeA(TXmlNode _pNode, const QString &_NodeText, TXmlNodeAttrs &_XmlNodeAttrs);
    // fnXmlNewChildBottomNode with a list of attributes (handled as above).
    TXmlNode fnXmlNewChildBottomNodeA(TXmlNode _pNode, const QString &_NodeText, TXmlNodeAttrs &_XmlNodeAttrs,
                                      const QString &_Value);
    // The first child element of _pNode (of the document element when
    // nullptr) named _NodeText; nullptr when there is none.
    TXmlNode fnXmlGetNode(TXmlNode _pNode, const QString &_NodeText) const;

    // Writes the document to the file (a Windows-form path is mapped to the
    // local one). The document goes to a part beside the target, the one
    // replacement's ("~<name>.~cp_" and a tail, platform/os/ReplacePart.h),
    // that replaces the target only once it is complete and keeps its mode
    // and group; on any failure the target stays as it was, the part goes
    // and EXmlDocError is raised with the system's reason. Every save first
    // removes what killed saves left in the folder (RemoveLeftLinkFileParts).
    // Once the program ends from under its loop (foundation/WorkWait.h) no
    // file is put in place any more: the save fails and the target stays as
    // it was.
    void pcXmlSaveToFile(const QString &_Text) const;

    // The bytes pcXmlSaveToFile writes: the declaration, CR LF, the document
    // element, CR LF, in the declared encoding.
    QByteArray fnXmlDocumentBytes() const;
    // The declaration line as saved, without line break.
    QString fnXmlDeclaration() const;

    // The document element; nullptr before fnXmlNewRootNode.
    TXmlNode documentElement() const;

    // One line per element whose text or attribute lost characters that XML
    // 1.0 cannot hold (they are dropped, so the file stays readable).
    const QStringList &Notices() const { return m_notices; }

private:
    TXmlNode requireParent(TXmlNode node) const;

    _xmlDoc *xmlDoc = nullptr;
    QString m_version;
    QString m_encoding;
    QString m_standalone;
    QStringList m_notices;
};

// What killed saves left in AFolder (Windows form or local): the parts of
// copies nobody holds (foundation/FileReplace.h's look), and an older
// program's temporary files "<name>.xml.tmp-" and six letters or digits that
// no running save holds. The next save and the program's start call it on the
// output folder.
void RemoveLeftLinkFileParts(const QString &AFolder);
