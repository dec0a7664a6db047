// The link-file XML writer: escaping, declaration, code page 932 output,
// tree operations and the all-or-nothing save.
#include "export/XmlSaveDoc.h"
#include "platform/os/FileSync.h"
#include "platform/os/PathMap.h"

#include "ExportTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace exporttest;

namespace {

// The declaration as text: a saved Shift_JIS document without standalone starts with it, followed
// by CR LF. It is plain ASCII, so its length in characters is also its length in bytes.
const QString Decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>");

// A writer with "REPORT" as document element.
struct LinkDoc {
    // The order of these two members matters: root is initialised by a call on doc, and members
    // are constructed in the order they are declared.
    TXmlSaveDoc doc{QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString()};
    TXmlNode root = doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
};

// The saved bytes decoded back to text.
QString savedText(const TXmlSaveDoc &doc)
{
    // Fits Shift_JIS documents only, since the bytes are always decoded as code page 932. The
    // UTF-8 case below therefore compares raw bytes.
    return cp932::decode(doc.fnXmlDocumentBytes());
}

// The ampersand has to go first. If it came last, "<" would first become "&lt;" and then
// "&amp;lt;", because the ampersand just added would itself be replaced.
TEST(XmlSaveDocEscape, FiveCharactersAreReplacedAmpersandFirst)
{
    const struct {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"", u""},
        {u"株式会社テスト 123", u"株式会社テスト 123"},
        {u"&", u"&amp;"},
        {u"<", u"&lt;"},
        {u">", u"&gt;"},
        {u"\"", u"&quot;"},
        {u"'", u"&apos;"},
        {u"A&B<C>D\"E'F", u"A&amp;B&lt;C&gt;D&quot;E&apos;F"},
        // Entities added by the later passes are not touched again, text that
        // already holds one is escaped once more.
        {u"<&>", u"&lt;&amp;&gt;"},
        {u"&lt;", u"&amp;lt;"},
        {u"&&", u"&amp;&amp;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TXmlSaveDoc::fnXmlConvKinsokuWord(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

// Values pass two stages: fnXmlConvKinsokuWord runs on the value, then the XML serialisation
// escapes the ampersands that the first stage added. "A&B" becomes "A&amp;B" in the tree and
// "A&amp;amp;B" in the file. A parser undoes only the second stage, so a reader is left with
// "A&amp;B". The tests pin this form, so dropping either stage changes what readers of the file
// get.
TEST(XmlSaveDocEscape, SpecialCharactersReachTheFileEscapedTwice)
{
    const struct {
        const char16_t *value;
        const char16_t *inFile;  // the element as written
        const char16_t *decoded; // what a reader gets after one decoding
    } cases[] = {
        {u"A&B", u"<V>A&amp;amp;B</V>", u"A&amp;B"},
        {u"a<b", u"<V>a&amp;lt;b</V>", u"a&lt;b"},
        {u"a>b", u"<V>a&amp;gt;b</V>", u"a&gt;b"},
        {u"say \"hi\"", u"<V>say &amp;quot;hi&amp;quot;</V>", u"say &quot;hi&quot;"},
        {u"it's", u"<V>it&amp;apos;s</V>", u"it&apos;s"},
        {u"plain", u"<V>plain</V>", u"plain"},
    };
    for (const auto &c : cases) {
        LinkDoc d;
        d.doc.fnXmlNewChildBottomNode(d.root, QStringLiteral("V"), QString::fromUtf16(c.value));
        const QString text = savedText(d.doc);
        EXPECT_TRUE(text.contains(QString::fromUtf16(c.inFile))) << text.toStdString();
        auto parsed = parseCp932(d.doc.fnXmlDocumentBytes());
        ASSERT_TRUE(parsed);
        // The local variable text hides the helper function of the same name, hence the qualified
        // call.
        EXPECT_EQ(exporttest::text(child(xmlDocGetRootElement(parsed.get()), QStringLiteral("V"))),
                  QString::fromUtf16(c.decoded));
    }
}

// The apostrophe would need no escaping inside a double-quoted attribute. It appears as
// "&amp;apos;" because the first stage treats attribute values exactly like element text.
TEST(XmlSaveDocEscape, AttributeValuesAreEscapedTwiceAsWell)
{
    LinkDoc d;
    d.doc.fnXmlNewChildBottomNode(d.root, QStringLiteral("V"), QString(), QStringLiteral("name"),
                                  QStringLiteral("A&B'C"));
    auto parsed = parseCp932(d.doc.fnXmlDocumentBytes());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(attr(child(xmlDocGetRootElement(parsed.get()), QStringLiteral("V")), "name"),
              QStringLiteral("A&amp;B&apos;C"));
    EXPECT_TRUE(savedText(d.doc).contains(QStringLiteral("name=\"A&amp;amp;B&amp;apos;C\"")));
}

// Comparing the whole document pins what a substring check would miss: CR LF after the declaration
// and at the end of the file, and no white space between elements.
TEST(XmlSaveDocOutput, DeclarationAndLayout)
{
    {
        LinkDoc d;
        // A nullptr parent stands for the document element, so SYSTEM lands directly under REPORT.
        TXmlNode sys = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("SYSTEM"));
        d.doc.fnXmlNewChildBottomNode(sys, QStringLiteral("VERSION"), QStringLiteral("1"));
        d.doc.fnXmlNewChildBottomNode(sys, QStringLiteral("EMPTY"), QString());
        // Elements back to back, no indentation; an empty value is an empty element.
        EXPECT_EQ(savedText(d.doc),
                  Decl + QStringLiteral("\r\n<REPORT><SYSTEM><VERSION>1</VERSION><EMPTY/></SYSTEM></REPORT>\r\n"));
    }
    {
        // A non-empty third argument adds the standalone attribute to the declaration. An empty
        // one, as in LinkDoc, leaves it out.
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QStringLiteral("yes"));
        doc.fnXmlNewRootNode(QStringLiteral("R"));
        EXPECT_TRUE(savedText(doc).startsWith(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?>\r\n<R/>")));
    }
    {
        // Other encodings are written by libxml2's encoder for them.
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("UTF-8"), QString());
        TXmlNode r = doc.fnXmlNewRootNode(QStringLiteral("R"));
        // U+9AD9 takes the three bytes E9 AB 99 in UTF-8. It is written as it is, and the line
        // ends stay CR LF in this encoding too.
        doc.fnXmlNewChildBottomNode(r, QStringLiteral("V"), QStringLiteral("髙"));
        EXPECT_EQ(doc.fnXmlDocumentBytes(),
                  QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<R><V>\xE9\xAB\x99</V></R>\r\n"));
    }
}

// These characters tell the Windows table from stricter Shift_JIS tables: ㈱, 髙 and ① lie in vendor
// extensions outside JIS X 0208, and the full-width minus and tilde are mapped differently
// elsewhere. An encoder that follows another table would fail on them or write references instead
// of the expected bytes.
TEST(XmlSaveDocOutput, WindowsCodePage932Bytes)
{
    const struct {
        const char16_t *text;
        QByteArray bytes;
    } cases[] = {
        {u"㈱", QByteArray("\x87\x8A")},
        {u"髙", QByteArray("\xFB\xFC")},
        {u"－", QByteArray("\x81\x7C")},
        {u"～", QByteArray("\x81\x60")},
        {u"①", QByteArray("\x87\x40")},
        {u"ｱ", QByteArray("\xB1")},
    };
    for (const auto &c : cases) {
        LinkDoc d;
        // The same character goes into the text and into an attribute, so one search of the bytes
        // covers both ways out of the tree.
        d.doc.fnXmlNewChildBottomNode(d.root, QStringLiteral("V"), QString::fromUtf16(c.text), QStringLiteral("a"),
                                      QString::fromUtf16(c.text));
        const QByteArray bytes = d.doc.fnXmlDocumentBytes();
        EXPECT_TRUE(bytes.contains("<V a=\"" + c.bytes + "\">" + c.bytes + "</V>"))
            << QString::fromUtf16(c.text).toStdString() << " " << bytes.toHex(' ').toStdString();
    }
}

// A character without a code page 932 form is written as a decimal character reference, and its
// ampersand is not escaped again. The "A&B" at the end of the value shows the difference, since it
// still goes through both escaping stages.
TEST(XmlSaveDocOutput, CharactersOutsideCodePage932BecomeReferences)
{
    LinkDoc d;
    // U+20BB7 (a surrogate pair), U+00E9 and U+20AC have no CP932 form.
    const QString value = QStringLiteral("吉田𠮷é€") + QStringLiteral("A&B");
    d.doc.fnXmlNewChildBottomNode(d.root, QStringLiteral("NAME"), value, QStringLiteral("kana"), QStringLiteral("é"));
    const QByteArray bytes = d.doc.fnXmlDocumentBytes();
    // The surrogate pair must give one reference for the whole code point: 0x20BB7 is 134071. Two
    // references, one for each half, would not be well-formed XML. 0xE9 is 233 and 0x20AC is 8364.
    EXPECT_TRUE(bytes.contains("&#134071;&#233;&#8364;A&amp;amp;B")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("kana=\"&#233;\""));
    // A question mark is the usual substitute for a character that cannot be encoded. The
    // declaration is skipped because it contains question marks itself, and the second byte of a
    // code page 932 character is never 0x3F, so a hit would be a real substitute.
    EXPECT_FALSE(bytes.mid(Decl.size()).contains('?')) << "a character was dropped";

    // One reading gives the characters back (and the first-stage entity).
    auto parsed = parseCp932(bytes);
    ASSERT_TRUE(parsed);
    xmlNode *name = child(xmlDocGetRootElement(parsed.get()), QStringLiteral("NAME"));
    EXPECT_EQ(text(name), QStringLiteral("吉田𠮷é€A&amp;B"));
    EXPECT_EQ(attr(name, "kana"), QStringLiteral("é"));
}

// Takes a document through the disk and a parser, where the other output tests look at the bytes
// in memory.
TEST(XmlSaveDocOutput, SavedFileIsWellFormedAndHoldsTheTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LinkDoc d;
    TXmlNode basic = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("BASIC"), QStringLiteral("kind"),
                                             QStringLiteral("一般"));
    // The full-width ampersand is an ordinary character and stays as it is; only the two ASCII
    // angle brackets are escaped.
    d.doc.fnXmlNewChildBottomNode(basic, QStringLiteral("KOMONSAKINAME"), QStringLiteral("㈱髙橋＆<商店>"));
    d.doc.fnXmlNewChildBottomNode(basic, QStringLiteral("LINES"), QStringLiteral("a\r\nb\tc"));
    TXmlNode data = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"));
    for (int i = 0; i < 3; ++i)
        d.doc.fnXmlNewChildBottomNode(data, QStringLiteral("ROW"), QString::number(i * 1000));
    const QString file = dir.filePath(QStringLiteral("link.xml"));
    d.doc.pcXmlSaveToFile(file);

    const QByteArray bytes = readBytes(file);
    ASSERT_TRUE(bytes.startsWith(Decl.toLatin1() + "\r\n"));
    auto parsed = parseCp932(bytes);
    ASSERT_TRUE(parsed) << "not well-formed";
    EXPECT_EQ(str(parsed->version), QStringLiteral("1.0"));
    xmlNode *root = xmlDocGetRootElement(parsed.get());
    EXPECT_EQ(name(root), QStringLiteral("REPORT"));
    EXPECT_EQ(elementNames(root), QStringList({QStringLiteral("BASIC"), QStringLiteral("DATA")}));
    xmlNode *b = child(root, QStringLiteral("BASIC"));
    EXPECT_EQ(attr(b, "kind"), QStringLiteral("一般"));
    EXPECT_EQ(text(child(b, QStringLiteral("KOMONSAKINAME"))), QStringLiteral("㈱髙橋＆&lt;商店&gt;"));
    // A parser turns a raw CR LF into a single LF. The CR comes back here only because it was
    // written as a character reference.
    EXPECT_EQ(text(child(b, QStringLiteral("LINES"))), QStringLiteral("a\r\nb\tc"));
    // Each leaf is a pair with the text as its second part. The rows were added as 0, 1000 and
    // 2000, so the last one also proves that the order of insertion is kept.
    const auto rows = leaves(child(root, QStringLiteral("DATA")));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].second, QStringLiteral("2000"));
}

TEST(XmlSaveDocTree, ChildNodesAttributesAndLookups)
{
    LinkDoc d;
    // nullptr parent: the document element; empty attribute name: no attribute;
    // _Value is only an attribute value, never text.
    TXmlNode a = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("A"), QString(), QStringLiteral("ignored"));
    TXmlNode b = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("B"), QStringLiteral("id"), QStringLiteral("7"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Adding a leaf answers nullptr even when it succeeds, so the result says nothing about
    // failure; errors arrive as EXmlDocError. A caller that needs the leaf afterwards has to look
    // it up with fnXmlGetNode.
    EXPECT_EQ(d.doc.fnXmlNewChildBottomNode(a, QStringLiteral("LEAF"), QStringLiteral("x")), nullptr);
    d.doc.fnXmlNewChildBottomNode(b, QStringLiteral("LEAF"), QStringLiteral("y"));
    EXPECT_EQ(savedText(d.doc), Decl + QStringLiteral("\r\n<REPORT><A><LEAF>x</LEAF></A><B id=\"7\"><LEAF>y</LEAF></B></REPORT>\r\n"));

    // The lookup hands back the same node that was returned at creation, so either handle can be
    // used as a parent.
    EXPECT_EQ(d.doc.fnXmlGetNode(nullptr, QStringLiteral("B")), b);
    EXPECT_EQ(d.doc.fnXmlGetNode(nullptr, QStringLiteral("A")), a);
    // Only the direct children of the document element are searched.
    EXPECT_EQ(d.doc.fnXmlGetNode(nullptr, QStringLiteral("LEAF")), nullptr);
    // Names are compared with regard to case: "B" exists, "b" does not.
    EXPECT_EQ(d.doc.fnXmlGetNode(nullptr, QStringLiteral("b")), nullptr);
    EXPECT_NE(d.doc.fnXmlGetNode(b, QStringLiteral("LEAF")), nullptr);
    EXPECT_EQ(d.doc.fnXmlGetNode(b, QStringLiteral("NONE")), nullptr);
}

TEST(XmlSaveDocTree, ValueChange)
{
    LinkDoc d;
    TXmlNode basic = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("BASIC"));
    d.doc.fnXmlNewChildBottomNode(basic, QStringLiteral("KAZEIKUBUN"), QStringLiteral("1"));
    // A second element of the same name, there to show that a change stops at the first match.
    d.doc.fnXmlNewChildBottomNode(basic, QStringLiteral("KAZEIKUBUN"), QStringLiteral("9"));
    d.doc.fnXmlNewChildBottomNode(basic, QStringLiteral("EMPTY"), QString());
    const QString before = savedText(d.doc);

    // Empty value and empty attribute: nothing changes.
    EXPECT_EQ(d.doc.fnXmlNodeValueChange(basic, QStringLiteral("KAZEIKUBUN"), QString()), nullptr);
    EXPECT_EQ(savedText(d.doc), before);

    // Only the first child of that name changes; the value is escaped as always.
    d.doc.fnXmlNodeValueChange(basic, QStringLiteral("KAZEIKUBUN"), QStringLiteral("2&3"));
    // One call can set the text of an empty element and add an attribute to it.
    d.doc.fnXmlNodeValueChange(basic, QStringLiteral("EMPTY"), QStringLiteral("now"), QStringLiteral("k"),
                               QStringLiteral("v"));
    // An attribute alone leaves the text.
    d.doc.fnXmlNodeValueChange(basic, QStringLiteral("KAZEIKUBUN"), QString(), QStringLiteral("m"), QStringLiteral("n"));
    EXPECT_EQ(savedText(d.doc),
              Decl + QStringLiteral("\r\n<REPORT><BASIC><KAZEIKUBUN m=\"n\">2&amp;amp;3</KAZEIKUBUN>"
                                    "<KAZEIKUBUN>9</KAZEIKUBUN><EMPTY k=\"v\">now</EMPTY></BASIC></REPORT>\r\n"));
}

// The attribute list is an in-out argument: each named entry's value is overwritten with its
// first-stage escaped form. Passing the same list to a second call would escape it again, so "1&2"
// would go from "1&amp;2" to "1&amp;amp;2". Callers that want to reuse a list need a fresh copy.
TEST(XmlSaveDocTree, AttributeListsAreEscapedBackIntoTheCallersList)
{
    LinkDoc d;
    TXmlNodeAttrs attrs = {{QStringLiteral("a"), QStringLiteral("1&2")},
                           {QString(), QStringLiteral("skipped")},
                           {QStringLiteral("b"), QStringLiteral("<x>")}};
    TXmlNode n = d.doc.fnXmlNewChildNodeA(nullptr, QStringLiteral("N"), attrs);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(attrs[0].Value, QStringLiteral("1&amp;2"));
    // An entry with an empty name produces no attribute, and its value comes back unchanged.
    EXPECT_EQ(attrs[1].Value, QStringLiteral("skipped"));
    EXPECT_EQ(attrs[2].Value, QStringLiteral("&lt;x&gt;"));

    TXmlNodeAttrs leafAttrs = {{QStringLiteral("c"), QStringLiteral("'")}};
    EXPECT_EQ(d.doc.fnXmlNewChildBottomNodeA(n, QStringLiteral("L"), leafAttrs, QStringLiteral("v")), nullptr);
    EXPECT_EQ(leafAttrs[0].Value, QStringLiteral("&apos;"));

    EXPECT_EQ(savedText(d.doc),
              Decl + QStringLiteral("\r\n<REPORT><N a=\"1&amp;amp;2\" b=\"&amp;lt;x&amp;gt;\">"
                                    "<L c=\"&amp;apos;\">v</L></N></REPORT>\r\n"));
}

TEST(XmlSaveDocTree, RootNamespaceAndReplacedRoot)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"));
    doc.fnXmlNewRootNode(QStringLiteral("OLD"));
    // A second call replaces the document element instead of adding a sibling, so OLD is missing
    // from the output below. The second argument becomes the default namespace.
    TXmlNode root = doc.fnXmlNewRootNode(QStringLiteral("R"), QStringLiteral("urn:link"));
    EXPECT_EQ(doc.documentElement(), root);
    doc.fnXmlNewChildNode(nullptr, QStringLiteral("C"));
    EXPECT_EQ(savedText(doc), Decl + QStringLiteral("\r\n<R xmlns=\"urn:link\"><C/></R>\r\n"));
    auto parsed = parseCp932(doc.fnXmlDocumentBytes());
    ASSERT_TRUE(parsed);
    // C was created without naming a namespace and is written without a prefix. On reading it
    // falls under the default namespace of its parent, which is why its ns is set.
    xmlNode *c = child(xmlDocGetRootElement(parsed.get()), QStringLiteral("C"));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->ns, nullptr);
    EXPECT_EQ(str(c->ns->href), QStringLiteral("urn:link"));
}

TEST(XmlSaveDocTree, RefusedOperationsRaise)
{
    // Without a document element there is nothing to attach to or to write, so both calls raise. A
    // lookup in the same state just answers nullptr.
    TXmlSaveDoc empty(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"));
    EXPECT_THROW(empty.fnXmlNewChildNode(nullptr, QStringLiteral("A")), EXmlDocError);
    EXPECT_THROW(empty.fnXmlDocumentBytes(), EXmlDocError);
    EXPECT_EQ(empty.fnXmlGetNode(nullptr, QStringLiteral("A")), nullptr);

    LinkDoc d;
    // An escaped special character makes a name invalid, as does a blank.
    EXPECT_THROW(d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("A&B")), EXmlDocError);
    EXPECT_THROW(d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("A B")), EXmlDocError);
    EXPECT_THROW(d.doc.fnXmlNewChildNode(nullptr, QString()), EXmlDocError);
    // Attribute names obey the XML name rules too, and a name cannot begin with a digit.
    EXPECT_THROW(d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("A"), QStringLiteral("1x"), QStringLiteral("v")),
                 EXmlDocError);
    // Unlike fnXmlNewChildNode, the call for leaves does not take nullptr as the document element.
    EXPECT_THROW(d.doc.fnXmlNewChildBottomNode(nullptr, QStringLiteral("L"), QStringLiteral("v")), EXmlDocError);
    // Changing a value never creates the element; a missing child is an error.
    EXPECT_THROW(d.doc.fnXmlNodeValueChange(d.root, QStringLiteral("MISSING"), QStringLiteral("v")), EXmlDocError);
    TXmlNode parent = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("P"));
    d.doc.fnXmlNewChildBottomNode(parent, QStringLiteral("L"), QStringLiteral("v"));
    // P already holds the element L, and giving text to an element with child elements is refused.
    EXPECT_THROW(d.doc.fnXmlNodeValueChange(d.root, QStringLiteral("P"), QStringLiteral("text")), EXmlDocError);

    // An unknown encoding name passes the constructor and the building of the tree. It raises only
    // when the bytes are produced, so a caller must expect the error at the save.
    TXmlSaveDoc unknown(QStringLiteral("1.0"), QStringLiteral("X-NO-SUCH-ENCODING"));
    unknown.fnXmlNewRootNode(QStringLiteral("R"));
    EXPECT_THROW(unknown.fnXmlDocumentBytes(), EXmlDocError);
}

// Gives each test its own temporary folder, so a listing of that folder shows everything a save
// has left there. A folder that could not be created fails in SetUp, and the test body is then
// skipped.
class XmlSaveDocFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The path mappings are shared by the whole process. Without the reset, the drive set by one
    // test would still apply in the next.
    void TearDown() override { PathMap::clear(); }

    QStringList folderEntries(const QString &path) const
    {
        // Hidden entries are included so that a leftover temporary file with a leading dot would
        // be noticed too.
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};

TEST_F(XmlSaveDocFile, SaveReplacesAnExistingFileAndMapsWindowsPaths)
{
    const QString file = dir.filePath(QStringLiteral("link.xml"));
    writeBytes(file, "old content");
    LinkDoc d;
    d.doc.pcXmlSaveToFile(file);
    // The file must hold exactly the bytes of fnXmlDocumentBytes, which also means that producing
    // them twice from an unchanged tree gives the same result.
    EXPECT_EQ(readBytes(file), d.doc.fnXmlDocumentBytes());
    EXPECT_EQ(folderEntries(dir.path()), QStringList({QStringLiteral("link.xml")}));

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // With this mapping "X:\out\連動.xml" resolves to out/連動.xml in the temporary folder: the drive
    // is replaced and the backslashes become separators.
    PathMap::setMapping(QStringLiteral("X:"), dir.path());
    d.doc.pcXmlSaveToFile(QStringLiteral("X:\\out\\連動.xml"));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("out/連動.xml"))), d.doc.fnXmlDocumentBytes());
}

TEST_F(XmlSaveDocFile, MissingFolderOrDirectoryTargetLeavesNothingBehind)
{
    LinkDoc d;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/link.xml"));
    EXPECT_THROW(d.doc.pcXmlSaveToFile(missing), EXmlDocError);
    // The save does not create missing folders; not even the first level, "no", may appear.
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());

    // A target that is a folder stays a folder, and no temporary file is left.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("link.xml")));
    EXPECT_THROW(d.doc.pcXmlSaveToFile(dir.filePath(QStringLiteral("link.xml"))), EXmlDocError);
    EXPECT_EQ(folderEntries(dir.path()), QStringList({QStringLiteral("link.xml")}));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("link.xml"))).isDir());

    EXPECT_THROW(d.doc.pcXmlSaveToFile(QString()), EXmlDocError);
}

TEST_F(XmlSaveDocFile, DocumentThatCannotBeWrittenKeepsTheOldFile)
{
    const QString file = dir.filePath(QStringLiteral("link.xml"));
    writeBytes(file, "previous link file");
    // The encoding makes the save fail while the bytes are being produced, so the old file must
    // survive a failure that comes before any writing.
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("X-NO-SUCH-ENCODING"));
    doc.fnXmlNewRootNode(QStringLiteral("R"));
    EXPECT_THROW(doc.pcXmlSaveToFile(file), EXmlDocError);
    EXPECT_EQ(readBytes(file), QByteArray("previous link file"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList({QStringLiteral("link.xml")}));
}

TEST_F(XmlSaveDocFile, WriteFailureHalfWayKeepsTheOldFile)
{
    const QString file = dir.filePath(QStringLiteral("link.xml"));
    writeBytes(file, "previous link file");
    LinkDoc d;
    TXmlNode data = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"));
    // The tags alone take 17 bytes a row, so 5000 rows give at least 85,000 bytes. That is well
    // over the 64 KiB checked below and several times the limit set for the write, so the failure
    // falls in the middle of the data.
    for (int i = 0; i < 5000; ++i)
        d.doc.fnXmlNewChildBottomNode(data, QStringLiteral("AMOUNT"), QString::number(i * 12345));
    ASSERT_GT(d.doc.fnXmlDocumentBytes().size(), 64 * 1024);

    // A file-size limit stands in for a full disk: writes beyond 16 KiB fail.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, the write that crosses the
    // limit fails with EFBIG instead, and the save can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise
    // the soft one again afterwards.
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The outcome is stored here and judged only after the limit is lifted, because the limit
    // covers every file the process writes, a log of the test output included.
    bool raised = false;
    QString message;
    try {
        d.doc.pcXmlSaveToFile(file);
    } catch (const EXmlDocError &e) {
        raised = true;
        message = QString::fromStdString(e.what());
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    // The system's reason for the short write, not a generic one.
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << message.toStdString();
    // The path has to be in the message as well, so that a user can tell which file failed.
    EXPECT_TRUE(message.contains(file)) << message.toStdString();
    EXPECT_EQ(readBytes(file), QByteArray("previous link file"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList({QStringLiteral("link.xml")}));
}

} // namespace

// Characters XML 1.0 cannot hold are dropped from texts and attribute values,
// with one notice per element; everything else (emoji and characters outside
// code page 932 included) is kept, so the file always parses.
TEST(XmlSaveDocOutput, CharactersXmlCannotHoldAreDroppedWithANotice)
{
    // The value as passed in, what a reader must get back, and how many characters the notice has
    // to report as removed.
    struct Case { const char *label; QString value; QString kept; int dropped; };
    // Built from numbers because a string literal cannot name a lone surrogate by its code point.
    // A proper pair, as in the emoji case, is kept.
    const QChar loneHigh(char16_t(0xD800)), loneLow(char16_t(0xDC00));
    const Case cases[] = {
        {"U+0001", QStringLiteral("㈱A") + QChar(0x01) + QStringLiteral("B"), QStringLiteral("㈱AB"), 1},
        {"U+000B", QStringLiteral("A") + QChar(0x0B), QStringLiteral("A"), 1},
        {"U+000C", QChar(0x0C) + QStringLiteral("A"), QStringLiteral("A"), 1},
        {"U+001F", QStringLiteral("A") + QChar(0x1F) + QChar(0x1F), QStringLiteral("A"), 2},
        {"U+FFFE/U+FFFF", QStringLiteral("A") + QChar(0xFFFE) + QChar(0xFFFF), QStringLiteral("A"), 2},
        {"lone surrogates", QStringLiteral("A") + loneHigh + QStringLiteral("B") + loneLow, QStringLiteral("AB"), 2},
        {"tab, CR LF", QStringLiteral("A\tB\r\nC"), QStringLiteral("A\tB\r\nC"), 0},
        {"emoji and 𠮷", QStringLiteral("😀𠮷野家"), QStringLiteral("😀𠮷野家"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        LinkDoc d;
        // The same value is used as an attribute of BASIC and as the text of its child, so each
        // bad case touches two elements.
        TXmlNode basic = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("BASIC"), QStringLiteral("kind"), c.value);
        d.doc.fnXmlNewChildBottomNode(basic, QStringLiteral("KOMONSAKINAME"), c.value);
        auto parsed = parseCp932(d.doc.fnXmlDocumentBytes());
        ASSERT_TRUE(parsed) << "not well-formed";
        xmlNode *b = child(xmlDocGetRootElement(parsed.get()), QStringLiteral("BASIC"));
        EXPECT_EQ(text(child(b, QStringLiteral("KOMONSAKINAME"))), c.kept);
        EXPECT_EQ(attr(b, "kind"), c.kept);
        if (c.dropped == 0) {
            EXPECT_TRUE(d.doc.Notices().isEmpty());
        } else {
            // One notice for each element, in the order of the calls, however many characters were
            // removed: two U+001F in one text give a single notice with the count 2.
            ASSERT_EQ(d.doc.Notices().size(), 2);
            EXPECT_TRUE(d.doc.Notices()[0].contains(QStringLiteral("「BASIC」")));
            EXPECT_TRUE(d.doc.Notices()[1].contains(QStringLiteral("「KOMONSAKINAME」")));
            EXPECT_TRUE(d.doc.Notices()[1].contains(QString::number(c.dropped) + QStringLiteral("文字")));
        }
    }
}

// When the new bytes cannot be flushed to the disk the old file stays and the
// save fails, instead of a rename that a crash could turn into an empty file.
TEST_F(XmlSaveDocFile, FailedSyncToDiskKeepsTheOldFileAndFails)
{
    const QString file = dir.filePath(QStringLiteral("link.xml"));
    writeBytes(file, "previous link file");
    LinkDoc d;
    d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"));
    // The hook takes the place of the real flush for the whole process, and -1 stands for a failed
    // one. It must be taken out again below, or every later save would fail.
    filesync::setSyncHookForTests([](int) { return -1; });
    EXPECT_THROW(d.doc.pcXmlSaveToFile(file), EXmlDocError);
    filesync::setSyncHookForTests(nullptr);
    EXPECT_EQ(readBytes(file), QByteArray("previous link file"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList({QStringLiteral("link.xml")}));
    // With the disk answering again the same document replaces it.
    d.doc.pcXmlSaveToFile(file);
    // Only the start of the tag is searched for, because an element without content is written as
    // <DATA/>.
    EXPECT_TRUE(readBytes(file).contains("<DATA"));
}

// A run killed after writing and before the rename leaves its complete part
// beside the target; the next save into the folder removes it, whatever file
// it writes, and an older program's temporary files of a link file, but
// never a look-alike of the user's, a link, a folder or the part of a save
// still running.
TEST_F(XmlSaveDocFile, LeftoverOfAKilledRunIsRemovedByTheNextSave)
{
    const QString file = dir.filePath(QStringLiteral("連動.xml"));
    writeBytes(file, "previous link file");
    LinkDoc d;
    d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"));
    // Kept to compare with the part the killed process leaves, which must be complete.
    const QByteArray bytes = d.doc.fnXmlDocumentBytes();

    // The save runs in a child process so that SIGKILL ends only the child. The hook is set in the
    // child's copy of the memory, so saves in this process still flush normally.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // Dies where a crash or kill would: the bytes written, not yet renamed.
        filesync::setSyncHookForTests([](int) -> int {
            ::raise(SIGKILL);
            return 0;
        });
        try {
            d.doc.pcXmlSaveToFile(file);
        } catch (...) {
        }
        // Reached only if the save came back without being killed. _exit skips the destructors, so
        // the child cannot delete the temporary folder the parent still needs, nor go on running
        // tests.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Ending by SIGKILL proves that the save got as far as the flush; a normal exit fails here.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QStringList left = folderEntries(dir.path());
    left.removeOne(QStringLiteral("連動.xml"));
    ASSERT_EQ(left.size(), 1) << "the killed run leaves its part";
    const QString leftover = left.first();
    // A part is named after its target: "~", the file name, ".~cp_" and a suffix that differs from
    // run to run. The suffix is unknown here, so only the start is compared.
    ASSERT_TRUE(leftover.startsWith(QStringLiteral("~連動.xml.~cp_"))) << leftover.toStdString();
    EXPECT_EQ(readBytes(dir.filePath(leftover)), bytes);
    EXPECT_EQ(readBytes(file), QByteArray("previous link file"));

    // What goes: an older program's temporary files of link files.
    const QStringList older = {QStringLiteral("連動.xml.tmp-AbC123"), QStringLiteral("別.XML.tmp-zzzzzz")};
    for (const QString &o : older)
        writeBytes(dir.filePath(o), "older program's half write");
    // What stays: the user's look-alikes.
    const QStringList keep = {
        QStringLiteral("連動.xml.backup"),      QStringLiteral("連動.xml.ABCDEF"),    QStringLiteral("連動.xml.tmp-AbC12"),
        QStringLiteral("連動.txt.tmp-AbC123"),  QStringLiteral("~連動.xml.~cp_"),     leftover + QStringLiteral("X"),
        QStringLiteral("x") + leftover,
    };
    // Each of these misses the pattern by a little: five characters after ".tmp-" where the
    // removed ones have six, .txt in place of .xml, no suffix after ".~cp_", one character too
    // many at the end, or something in front of the "~".
    for (const QString &k : keep)
        writeBytes(dir.filePath(k), "user data");
    // The link and the folder carry names built like a part's, so it is their kind that has to
    // protect them. The file behind the link is checked at the end as well.
    const QString linkName = QStringLiteral("~別.xml.~cp_link1");
    writeBytes(dir.filePath(QStringLiteral("target.txt")), "link target");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("target.txt")), dir.filePath(linkName)));
    const QString folderName = QStringLiteral("~別.xml.~cp_folder1");
    ASSERT_TRUE(QDir(dir.path()).mkdir(folderName));

    // While another save holds the part, it stays.
    {
        // A lock taken with flock belongs to the open file, not to the process. The child shares
        // this descriptor, but a fresh open of the part during its save is a separate one and
        // meets the lock.
        const int fd = ::open(QFile::encodeName(dir.filePath(leftover)).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        const pid_t saver = fork();
        ASSERT_NE(saver, -1);
        if (saver == 0) {
            // Another process, as a second program run would be.
            try {
                d.doc.pcXmlSaveToFile(file);
            } catch (...) {
                _exit(2);
            }
            // The exit code carries the result to the parent: 0 when the part is still there, 1
            // when it was removed, 2 when the save raised.
            _exit(QFileInfo::exists(dir.filePath(leftover)) ? 0 : 1);
        }
        ASSERT_EQ(waitpid(saver, &status, 0), saver);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        ::close(fd);
    }

    // The next save, of another file.
    d.doc.pcXmlSaveToFile(dir.filePath(QStringLiteral("次.xml")));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("次.xml"))), bytes);
    // The leftover part and the older program's files are absent from this list although none of
    // them belonged to 次.xml: the cleaning covers the folder, not just the target. The lock had
    // ended with the close above, since the child had already exited.
    QStringList expected = keep;
    expected << QStringLiteral("連動.xml") << QStringLiteral("次.xml") << QStringLiteral("target.txt") << linkName
             << folderName;
    // Both lists are sorted the same way, because a folder listing may use another order than
    // QStringList::sort.
    expected.sort();
    QStringList now = folderEntries(dir.path());
    now.sort();
    EXPECT_EQ(now, expected);
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("target.txt"))), QByteArray("link target"));
    for (const QString &k : keep)
        EXPECT_EQ(readBytes(dir.filePath(k)), QByteArray("user data")) << k.toStdString();
}

// The save keeps the mode and group of the file it replaces (another user of
// the group reads the link file too); a new file gets the usual ones.
TEST_F(XmlSaveDocFile, TheReplacedFileKeepsItsModeAndGroup)
{
    // The save puts a new file in the place of the old one, and a new file brings its own mode and
    // group. They are kept only if the save carries them over.
    const QString file = dir.filePath(QStringLiteral("link.xml"));
    writeBytes(file, "old");
    const QByteArray name = QFile::encodeName(file);
    // Root may give a file to any group, so the test can pick a foreign one. Other users may only
    // choose among their own groups, and the current one is used.
    const gid_t other = ::geteuid() == 0 ? gid_t(65530) : ::getegid();
    // A user id of -1 leaves the owner unchanged.
    ASSERT_EQ(::chown(name.constData(), uid_t(-1), other), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    LinkDoc d;
    d.doc.pcXmlSaveToFile(file);
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits and the three
    // special bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, other);
    EXPECT_EQ(readBytes(file), d.doc.fnXmlDocumentBytes());
}
