/*
 * Carries journal entries between the database and a tab-separated text file. An export writes a
 * heading and one line per row of the caller's query, through a temporary file that takes the
 * target's place only at the end. An import scans the file for its marker and heading, then reads
 * it line by line, checks and numbers each entry and hands it to the journal writer, all in one
 * transaction or savepoint. A refused line is logged and counted while the run goes on; an
 * exception undoes the whole run. The import's column map and the export's column order must stay
 * in step.
 */
#include "datasets/SiwakeTextIO.h"

#include "database/SitenList.h"
#include "datasets/SiwakeWrite.h"
#include "foundation/AccInfRec.h"
#include "foundation/DateFormat.h"
#include "foundation/FormatSettings.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/Rounding.h"
#include "foundation/SystemDefRec.h"
#include "foundation/TextCodePage.h"
#include "foundation/TextUtils.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/Cp932.h"
#include "tax/SiwakeTaxCode.h"
#include "tax/ZeiRitu.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Stands on a line of its own in a file that has been imported: fnSiwakeInput appends it,
// IsLockedFile looks for it, and a later run can refuse the file.
const QString LockMarker = QStringLiteral(".Lock");
const QString RefMessage = QStringLiteral("ファイルの参照に失敗しました。");
const QString TooManyText = QStringLiteral("セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が多いです。");
const QString TooFewText = QStringLiteral("セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が足りません。");
const QString NotPermittedText =
    QStringLiteral("本・支店コードが登録されていない または オペレータ権限外の本・支店の仕訳です。");
const QString OtherFacilityText = QStringLiteral("処理中の本・支店以外の仕訳です。");
const QString UndecodableText = QStringLiteral("文字コードを変換できない文字が含まれています。");
const QString SavepointName = QStringLiteral("TV_SIWAKE_TEXT_IMPORT");

// Bad value of a column: warning 4, undecodable line: warning 5.
constexpr int WarnBadValue = 4;
constexpr int WarnUndecodable = 5;

QString badValueText(const QString &ACaption)
{
    return QStringLiteral("%1の値が正しくありません。").arg(ACaption);
}

void execSql(fb::Transaction &tr, const QString &sql)
{
    fb::Query q(tr);
    q.setSql(sql);
    q.execute();
}

} // namespace

// ---------------------------------------------------------------- TTextFile

ETextFileError::ETextFileError(const QString &AMessage, int ACode)
    : std::runtime_error(AMessage.toStdString()), FCode(ACode)
{
}

TTextFile::TTextFile() = default;

TTextFile::~TTextFile()
{
    Abandon();
}

void TTextFile::fail(const QString &AWhat, const QString &APath)
{
    // errno is taken before anything else, because building the message may change it. Callers
    // clear errno ahead of their file operations, so an old error of some other call is not
    // reported as the cause.
    const int code = errno;
    throw ETextFileError(QStringLiteral("%1: %2 (%3)").arg(AWhat, APath, QString::fromLocal8Bit(std::strerror(code))),
                         code);
}

bool TTextFile::Open(const QString &APath, char AMode, bool AWriteBom)
{
    if (AMode != 'R' && AMode != 'A' && AMode != 'W')
        return false;
    Abandon();
    FPath = APath;
    FLineNo = 0;
    FFirstRead = true;
    FDecoded.clear();
    FDecodedPos = 0;
    if (AMode == 'R') {
        const TTextEncoding enc = AssignFileAutoEncoding(APath).encoding;
        FCodePage = enc.codePage();
        FFile = std::make_unique<QFile>(APath);
        errno = 0;
        if (!FFile->open(QIODevice::ReadOnly)) {
            FFile.reset();
            fail(QStringLiteral("Cannot open"), APath);
        }
        // UTF-16 is decoded whole at opening: readLine cuts at the byte 0x0A, which is only half
        // of a line end here and also occurs inside other characters. AtEnd and ReadRawLine then
        // walk FDecoded by position.
        if (enc.kind() == TTextEncoding::Utf16Le || enc.kind() == TTextEncoding::Utf16Be) {
            QByteArray all = FFile->readAll();
            if (all.startsWith(enc.preamble()))
                all.remove(0, enc.preamble().size());
            QString text = enc.getString(all);
            FDecoded = text.split(u'\n');
            // The split after a final line end yields one empty string that is no line: "a\nb\n"
            // gives a, b and an empty part.
            if (!FDecoded.isEmpty() && FDecoded.last().isEmpty())
                FDecoded.removeLast();
            for (QString &l : FDecoded)
                if (l.endsWith(u'\r'))
                    l.chop(1);
        }
    } else if (AMode == 'A') {
        FCodePage = 65001;
        FFile = std::make_unique<QFile>(APath);
        errno = 0;
        if (!FFile->open(QIODevice::ReadWrite)) {
            FFile.reset();
            fail(QStringLiteral("Cannot open"), APath);
        }
        // A last line without its line end gets one, so that what follows
        // starts a line of its own.
        const qint64 size = FFile->size();
        char last = '\n';
        if (size > 0 && (!FFile->seek(size - 1) || FFile->read(&last, 1) != 1))
            fail(QStringLiteral("Cannot read"), APath);
        if (!FFile->seek(size))
            fail(QStringLiteral("Cannot seek"), APath);
        if (last != '\n' && FFile->write("\r\n", 2) != 2)
            fail(QStringLiteral("Cannot write"), APath);
    } else {
        FCodePage = 65001;
        FSave = std::make_unique<QSaveFile>(APath);
        // In a folder where no temporary file can be made, opening fails instead of writing
        // straight over the target, which would lose the old content when a run breaks off.
        FSave->setDirectWriteFallback(false);
        errno = 0;
        if (!FSave->open(QIODevice::WriteOnly)) {
            FSave.reset();
            fail(QStringLiteral("Cannot create"), APath);
        }
        if (AWriteBom && FSave->write(Utf8Preamble) != Utf8Preamble.size())
            fail(QStringLiteral("Cannot write"), APath);
    }
    // Set last: when a step above throws, the mode is still 0 from Abandon, and reading and
    // writing are refused.
    FMode = AMode;
    return true;
}

bool TTextFile::AtEnd() const
{
    if (FMode != 'R')
        return true;
    if (!FFile)
        return true;
    if (FFile->size() > 0 && (FCodePage == 1200 || FCodePage == 1201))
        return FDecodedPos >= FDecoded.size();
    return FFile->atEnd();
}

bool TTextFile::ReadRawLine(QString &ALine, bool &AClean)
{
    ALine.clear();
    AClean = true;
    if (FMode != 'R' || !FFile)
        return false;
    if (FCodePage == 1200 || FCodePage == 1201) {
        if (FDecodedPos >= FDecoded.size())
            return false;
        ALine = FDecoded.at(FDecodedPos++);
        ++FLineNo;
        return true;
    }
    if (FFile->atEnd())
        return false;
    errno = 0;
    // Cutting at the byte 0x0A works for UTF-8 and code page 932, since neither uses that byte
    // inside a multi-byte character.
    QByteArray bytes = FFile->readLine();
    if (bytes.isEmpty() && FFile->error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read"), FPath);
    ++FLineNo;
    // First the LF, then the CR: in the other order the CR of a CR LF pair would stay on the line.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (FFirstRead && FCodePage != 932 && bytes.startsWith(Utf8Preamble))
        bytes.remove(0, Utf8Preamble.size());
    FFirstRead = false;
    if (FCodePage == 932) {
        ALine = cp932::decode(bytes);
        // For code page 932 the replacement character U+FFFD is the sign of a bad byte. For UTF-8
        // the decoder's own error state is asked, so a U+FFFD that stands in the file itself does
        // not count as damage.
        AClean = !ALine.contains(QChar(0xFFFD));
    } else {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        ALine = decoder.decode(bytes);
        AClean = !decoder.hasError();
    }
    return true;
}

void TTextFile::WriteLine(const QString &ALine)
{
    QIODevice *dev = FSave ? static_cast<QIODevice *>(FSave.get()) : FFile.get();
    if (!dev || (FMode != 'A' && FMode != 'W'))
        throw ETextFileError(QStringLiteral("File not open for writing: %1").arg(FPath), EBADF);
    QByteArray bytes = ALine.toUtf8();
    bytes.append("\r\n");
    errno = 0;
    if (dev->write(bytes) != bytes.size())
        fail(QStringLiteral("Cannot write"), FPath);
}

bool TTextFile::Close(char AMode)
{
    // AMode is only checked for being one of the three letters; what is finished depends on how
    // the file was opened. So the import log is closed with 'A' although a new one was opened with
    // 'W'. FMode is cleared before anything can throw, which leaves the object closed after a
    // failure too.
    if (AMode != 'R' && AMode != 'A' && AMode != 'W')
        return false;
    const char mode = FMode;
    FMode = 0;
    if (FSave) {
        errno = 0;
        // A buffered write's failure at the flush does not stop the commit:
        // a cut file would take the place of the whole one.
        const bool flushed = FSave->flush();
        if (!flushed)
            FSave->cancelWriting();
        // commit has to run even after a failed flush: with the writing cancelled it discards the
        // temporary file and answers false, and the target stays as it was.
        const bool ok = FSave->commit() && flushed;
        FSave.reset();
        if (!ok)
            fail(QStringLiteral("Cannot write"), FPath);
    }
    if (FFile) {
        errno = 0;
        const bool ok = mode == 'R' || FFile->flush();
        FFile->close();
        FFile.reset();
        if (!ok)
            fail(QStringLiteral("Cannot write"), FPath);
    }
    return true;
}

void TTextFile::Abandon()
{
    // This takes back a 'W' completely but not an 'A': lines appended so far stay in the file.
    if (FSave) {
        FSave->cancelWriting();
        FSave.reset(); // removes the temporary file
    }
    if (FFile)
        FFile.reset();
    FMode = 0;
}

// ------------------------------------------------------------------ TTextIO

TTextIO::TTextIO() = default;

TTextIO::~TTextIO() = default;

void TTextIO::SetIBTransaction(fb::Transaction *Value)
{
    // The queries belong to the transaction they were made on, so both are made anew whenever it
    // is set. After a null value none is left, and import and export throw at their start.
    FIBTransaction = Value;
    FIBSQL1.reset();
    FIBSQL_Siwake2.reset();
    if (Value) {
        FIBSQL1 = std::make_unique<fb::Query>(*Value);
        FIBSQL_Siwake2 = std::make_unique<fb::Query>(*Value);
    }
}

bool TTextIO::fnOpenTextFile(TTextFile &F, const QString &APath, char AMode)
{
    // The preamble is asked for only with 'W'; an append would put it in the middle of the file.
    return F.Open(APath, AMode, AMode == 'W' && WriteBom);
}

void TTextIO::pcReadTextLine(TTextFile &F, QString &ALine, bool &AClean)
{
    // Lines that begin with "//" are passed over, which covers the remarks that refuse puts in
    // front of refused lines. At the end of the file the caller gets an empty, clean line, so a
    // file that ends in remarks gives its reader one blank line to skip.
    for (;;) {
        if (!F.ReadRawLine(ALine, AClean)) {
            ALine.clear();
            AClean = true;
            return;
        }
        const qsizetype bom = ALine.indexOf(QChar(0xFEFF));
        if (bom >= 0)
            ALine.remove(bom, 1);
        if (!ALine.startsWith(QStringLiteral("//")))
            return;
    }
}

void TTextIO::pcReadTextLine(TTextFile &F, QString &ALine)
{
    bool clean = true;
    pcReadTextLine(F, ALine, clean);
}

template <class Test>
bool TTextIO::scanFile(const QString &APath, Test &&ATest)
{
    // The test gets the lines that are not blank, sets the result and returns true to stop. An
    // error is shown in a message and ends the scan with the result reached so far, so a file that
    // cannot be opened counts as neither locked nor headed.
    bool result = false;
    try {
        TTextFile F;
        fnOpenTextFile(F, APath, 'R');
        QString line;
        while (!F.AtEnd()) {
            pcReadTextLine(F, line);
            if (TrimText(line).isEmpty())
                continue;
            if (ATest(line, result))
                break;
        }
        F.Close('R');
    } catch (const std::exception &e) {
        ShowDetailMessage(RefMessage, QString::fromUtf8(e.what()));
    }
    return result;
}

bool TTextIO::IsLockedFile(const QString &APath, const QString &ASeparator)
{
    // The marker may stand on any line, so a file without one is read to its end.
    return scanFile(APath, [&](const QString &line, bool &result) {
        if (GetTextPart(line, ASeparator, 1) != LockMarker)
            return false;
        result = true;
        return true;
    });
}

bool TTextIO::IsShougouFile(const QString &APath, const QString &ASeparator)
{
    return scanFile(APath, [&](const QString &line, bool &result) {
        result = GetTextPart(line, ASeparator, 1) == AccInf.SHOUGOU;
        return true;
    });
}

QStringList TTextIO::pcSplitFields(const QString &ALine, const QString &ASeparator)
{
    // The line is cut at each separator first, and pieces of a quoted text are joined again with a
    // comma in the separator's place. With a tab as separator, the quoted text a, tab, b arrives
    // as the pieces "a and b" and becomes the one field a,b. The quotes themselves are removed
    // from the result.
    QStringList out;
    if (ASeparator.isEmpty()) {
        out << QString(ALine).remove(u'"');
        return out;
    }
    const QStringList raw = ALine.split(ASeparator, Qt::KeepEmptyParts);
    QString pending;
    for (QString t : raw) {
        const qsizetype n = t.size();
        const bool opens = n > 0 && t.front() == u'"';
        const bool closes = n > 0 && t.back() == u'"';
        if (n == 0) {
            if (!pending.isEmpty()) {
                pending += QStringLiteral(",");
                continue;
            }
        } else if (n == 1 && opens) {
            // A lone quote either opens a text that begins with the separator or closes one that
            // ends with it; pending tells which.
            if (pending.isEmpty()) {
                pending = t + u',';
                continue;
            }
            t = pending + t;
            pending.clear();
        } else if (opens && !closes) {
            pending += t + u',';
            continue;
        } else if (!opens && closes) {
            t = pending + t;
            pending.clear();
        } else if (!opens && !closes && !pending.isEmpty()) {
            pending += t + u',';
            continue;
        }
        out << t.remove(u'"');
    }
    return out;
}

void TTextIO::SetProgress(const QString &AText)
{
    FMessageText = AText;
    if (FProgressBox)
        FProgressBox(AText);
    if (FMessageCtl)
        FMessageCtl(AText);
}

// ------------------------------------------------------------ unit routines

QString EncodeTextItem(const QString &AText, bool AMerge)
{
    // A quote cannot stand inside a field, because pcSplitFields reads it as a border and deletes
    // it. The plain form puts an apostrophe in its place. The merge form escapes quote, apostrophe
    // and backslash, so 5"\a becomes 5\q\\a and can be restored.
    QString t = DeleteTabCrLf(AText);
    if (!AMerge)
        return t.replace(u'"', u'\'');
    QString out;
    out.reserve(t.size() + 8);
    for (QChar c : t) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\q");
        else if (c == u'\'')
            out += QStringLiteral("\\a");
        else
            out += c;
    }
    return out;
}

QString DecodeTextItem(const QString &AText, bool AMerge)
{
    QString t = DeleteTabCrLf(AText);
    if (!AMerge)
        return t.replace(u'\'', u'"');
    QString out;
    out.reserve(t.size());
    // Escapes are read in pairs from left to right: \\q is an escaped backslash followed by the
    // letter q and gives \q. Separate replacements one after another could take the second
    // backslash for the start of an escaped quote.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'\\' && i + 1 < t.size()) {
            const QChar n = t.at(i + 1);
            if (n == u'\\' || n == u'q' || n == u'a') {
                out += n == u'\\' ? u'\\' : n == u'q' ? u'"' : u'\'';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString LinkToText(int AKind, int ANumber)
{
    // A number below 1 means no voucher; the "0" written for it has no colon, so TextToLink reads
    // it back as no link. Kind 12 with number 25 becomes 振:25.
    if (ANumber <= 0)
        return QStringLiteral("0");
    switch (AKind) {
    case 12:
        return QStringLiteral("振:%1").arg(ANumber);
    case 13:
        return QStringLiteral("入:%1").arg(ANumber);
    case 14:
        return QStringLiteral("出:%1").arg(ANumber);
    default:
        return QStringLiteral("0");
    }
}

bool TextToLink(const QString &AText, int &AKind, int &ANumber)
{
    // Both outputs change from 0 only when everything fits: an unknown head, a number below 1 or
    // text that is no number returns false with zeros.
    AKind = 0;
    ANumber = 0;
    const qsizetype colon = AText.indexOf(u':');
    if (colon < 0)
        return false;
    const QString head = TrimZenHan(AText.left(colon));
    bool ok = false;
    const int number = AText.mid(colon + 1).toInt(&ok);
    int kind = 0;
    if (head == QStringLiteral("振"))
        kind = 12;
    else if (head == QStringLiteral("入"))
        kind = 13;
    else if (head == QStringLiteral("出"))
        kind = 14;
    if (kind == 0 || !ok || number < 1)
        return false;
    AKind = kind;
    ANumber = number;
    return true;
}

// ------------------------------------------------------------ TSiwakeTextIO

TSiwakeTextIO::TSiwakeTextIO()
{
    WriteBom = true;
}

TSiwakeTextIO::~TSiwakeTextIO() = default;

void TSiwakeTextIO::InitSwkImpRec()
{
    TSWKIMPREC &m = FSWKIMPREC;
    m = TSWKIMPREC();
    m.HIZUKE = 0;
    m.KESSAN = 1;
    m.DNUM = 2;
    m.SNUM = 3;
    m.SCODE = 4;
    m.L_KGROUP = 5;
    m.L_KCODE = m.L_USERCODE = 6;
    m.L_HCODE = 7;
    m.L_BCODE = 8;
    m.L_TAXCODE = 9;
    m.R_KGROUP = 10;
    m.R_KCODE = m.R_USERCODE = 11;
    m.R_HCODE = 12;
    m.R_BCODE = 13;
    m.R_TAXCODE = 14;
    int *const mid[] = {&m.KINGAKU, &m.ZEIGAKU, &m.ZEIRITUNO, &m.AUTCALCU, &m.TAXCALCU,
                        &m.OLDRATE, &m.TEKTEXT, &m.TORTEXT,   &m.FUSEN1,   &m.FUSEN2,
                        &m.COMMENT, &m.AO_COMMENT, &m.DENPYOU_NO, &m.KANSADATE, &m.EDITDATE};
    // The array is the column order: positions 15 to 29 are dealt out in turn, which makes
    // ITEMCOUNT 30, and the merge form goes on with 30 to 40 and reaches 41. An item inserted here
    // moves those after it, and exportLine has to change in the same way.
    int i = 15;
    for (int *p : mid)
        *p = i++;
    m.ITEMCOUNT = m.EDITDATE + 1;
    if (GassanIO) {
        int *const merge[] = {&m.L_KNAME, &m.L_HNAME, &m.L_BNAME, &m.L_SIKIN, &m.R_KNAME, &m.R_HNAME,
                              &m.R_BNAME, &m.R_SIKIN, &m.SYOUNIN_OPCODE, &m.SYOUNIN_OPNAME, &m.SYOUNIN_HIZUKE};
        for (int *p : merge)
            *p = i++;
        m.ITEMCOUNT = 41;
    }
}

void TSiwakeTextIO::InitSwkExpRec()
{
    // The export writes its fixed column order; nothing reads a map for it.
}

QString TSiwakeTextIO::MergeExportSql()
{
    // exportLine fetches its columns by name, so the names here must stay as they are. SCODE is
    // not read from the view: the caller binds it, and each row carries the same value.
    return QStringLiteral(
        "SELECT HIZUKE,KESSAN,SDAYNUM,DNUM,SNUM,CAST(:SCODE AS VARCHAR(4)) AS SCODE,KGROUP,KCODE,USERCODE,HCODE,"
        "BCODE,TAXCODE,RIT,R_KGROUP,R_KCODE,R_USERCODE,R_HCODE,R_BCODE,R_TAXCODE,R_RIT,KINGAKU,ZEIGAKU,"
        "ZEIRITUNO,AUTCALCU,TAXCALCU,OLDRATE,TEKTEXT,TORTEXT,FUSEN1,FUSEN2,LINKKEY,LINKKUB,LINKREC,CTIME,"
        "RTIME,COMMENT,AO_COMMENT,KNAME,HNAME,BNAME,SIKIN,R_KNAME,R_HNAME,R_BNAME,R_SIKIN,SHONIN_OPCODE,"
        "SHONIN_NAME,SHONIN_HIZUKE FROM SIWAKE_VIEW\n"
        "WHERE (DELFLG=0)AND(TAISHAKU=1)\n"
        "ORDER BY REC");
}

QString TSiwakeTextIO::ImportLogPath(const QString &AFolder)
{
    // The name changes by the day, so later runs of the same day in the same folder find the file
    // and append to it.
    return QDir(AFolder).filePath(QStringLiteral("importlog%1.txt")
                                      .arg(FormatDateTime(QStringLiteral("yymmdd"), TDateTime::now())));
}

namespace {

// The time stamp and approval of a stretch of entries the run wrote one
// after another (consecutive SWKREC) with the same values: one UPDATE per
// table sets them for the whole stretch.
struct TImportStampStretch {
    int first = 0, last = -1; // the empty stretch matches no row
    TDateTime rtime;
    int approver = 0;
    QString approverName;
    TDateTime approved;

    bool takes(int swkrec, const TSWKREC &S) const
    {
        // A stretch of records 100 to 104 takes only 105, and only when all four values are equal.
        // Across a gap, the BETWEEN of the update would also touch entries that are not part of
        // the stretch.
        return swkrec == last + 1 && S.RTIME == rtime && S.SYOUNIN_OPCODE == approver &&
               S.SYOUNIN_OPNAME == approverName && S.SYOUNIN_HIZUKE == approved;
    }
};

// The stretches of a run, written a batch at a time by one statement
// prepared once: a statement per entry costs more than the updates.
class TImportStamps {
public:
    // One block holds 16 stretches with 6 parameters each, 96 in all. A smaller batch is filled up
    // with empty stretches, so the statement text stays the same.
    static constexpr int Batch = 16;

    explicit TImportStamps(fb::Query &q) : m_q(q) {}

    void add(int swkrec, const TSWKREC &S)
    {
        // The open stretch only grows in memory; nothing reaches the database before 16 stretches
        // are closed or flush is called. No destructor writes, so a run that leaves out flush
        // loses the stamps still held.
        if (m_open && m_current.takes(swkrec, S)) {
            m_current.last = swkrec;
            return;
        }
        close();
        m_open = true;
        m_current = {swkrec, swkrec, S.RTIME, S.SYOUNIN_OPCODE, S.SYOUNIN_OPNAME, S.SYOUNIN_HIZUKE};
    }
    // Everything held goes to the database.
    void flush()
    {
        close();
        if (!m_ready.empty())
            write();
    }

private:
    void close()
    {
        if (!m_open)
            return;
        m_open = false;
        m_ready.push_back(m_current);
        if (int(m_ready.size()) == Batch)
            write();
    }
    void prepare()
    {
        QString params, body;
        QStringList names;
        for (int i = 0; i < Batch; ++i) {
            const QString n = QString::number(i);
            params += QStringLiteral("%1F%2 TYPE OF COLUMN SIWAKE.SWKREC = ?, L%2 TYPE OF COLUMN SIWAKE.SWKREC = ?,\n"
                                     "T%2 TYPE OF COLUMN SIWAKE.RTIME = ?, O%2 TYPE OF COLUMN SIWAKE2.SHONIN_OPCODE = ?,\n"
                                     "N%2 TYPE OF COLUMN SIWAKE2.SHONIN_NAME = ?, H%2 TYPE OF COLUMN SIWAKE2.SHONIN_HIZUKE = ?")
                          .arg(i == 0 ? QString() : QStringLiteral(",\n"), n);
            body += QStringLiteral("  UPDATE SIWAKE SET RTIME = :T%1 WHERE SWKREC BETWEEN :F%1 AND :L%1;\n"
                                   "  UPDATE SIWAKE2 SET SHONIN_OPCODE = :O%1, SHONIN_NAME = :N%1, SHONIN_HIZUKE = :H%1\n"
                                   "  WHERE SWKREC BETWEEN :F%1 AND :L%1;\n")
                        .arg(n);
            // The names must come in the order of the ? markers above, and write relies on the
            // same order when it sets parameters i * 6 to i * 6 + 5.
            for (const char *k : {"F", "L", "T", "O", "N", "H"})
                names << QString::fromLatin1(k) + n;
        }
        m_q.setSql(QStringLiteral("EXECUTE BLOCK (\n%1)\nAS\nBEGIN\n%2END").arg(params, body));
        // The body reads its inputs with ":": the markers are bound by these names.
        m_q.setParamCheck(false);
        m_q.setMarkerNames(names);
    }
    void write()
    {
        // Empty SQL is the sign that the block is not built yet: fnSiwakeInput clears the query at
        // the start of a run, and later batches reuse the statement.
        if (m_q.sql().isEmpty())
            prepare();
        for (int i = 0; i < Batch; ++i) {
            // Past the stretches held, empty ones: they match no row.
            const TImportStampStretch p = i < int(m_ready.size()) ? m_ready[size_t(i)] : TImportStampStretch();
            m_q.param(i * 6).setInt(p.first);
            m_q.param(i * 6 + 1).setInt(p.last);
            m_q.param(i * 6 + 2).setDateTime(p.rtime);
            m_q.param(i * 6 + 3).setInt(p.approver);
            m_q.param(i * 6 + 4).setString(p.approverName);
            // An entry without approval stores NULL as its date, which exportLine reads back as
            // not approved.
            if (p.approved.isZero())
                m_q.param(i * 6 + 5).setNull();
            else
                m_q.param(i * 6 + 5).setDateTime(p.approved);
        }
        m_q.execute();
        m_q.close();
        m_ready.clear();
    }

    fb::Query &m_q;
    bool m_open = false;
    TImportStampStretch m_current;
    std::vector<TImportStampStretch> m_ready;
};

} // namespace

// What one import run holds.
struct TSiwakeTextIO::ImportRun {
    QString path;
    TSiwakeWrite writer;
    std::unique_ptr<TSitenList> sitens;
    // The key is the number in the file, the value the one this run gave out. The map lasts for
    // one run, so importing the same lines again makes new groups.
    QHash<int, int> groups;
    QHash<int, int> vouchers[3]; // kinds 12, 13, 14
    // The last numbers this run gave out. The database is asked at the run's
    // first new number only: its maximum is a scan of the whole journal, and
    // after that the run's own numbers are the highest the run writes.
    int lastGroup = 0;
    int lastVoucher[3] = {0, 0, 0};
    std::unique_ptr<TImportStamps> stamps;
    TTextFile log;
    bool logOpen = false;
    int lineNo = 0;
};

void TSiwakeTextIO::refuse(ImportRun &R, const QString &ALine, bool AWarning, int ANo, const QString &AText)
{
    // These two warnings come before the fields are parsed, so FSWKREC is still empty and only the
    // line itself can be shown.
    const bool fileForm = AWarning && (ANo == 1 || ANo == WarnUndecodable);
    if (LogFormatType == 1) {
        if (fileForm)
            FLogList << QStringLiteral("(ファイル形式) ") + AText;
        else
            FLogList << QStringLiteral("(日付:%1 科目:%2/%3 摘要:%4 金額:%5) %6")
                            .arg(FormatDateTime(QStringLiteral("yyyy/mm/dd"), FSWKREC.HIZUKE), FSWKREC.LK.KCODE,
                                 FSWKREC.RK.KCODE, FSWKREC.TEKTEXT, FSWKREC.KINGAKU.toString(), AText);
    } else if (fileForm) {
        FLogList << AText << QStringLiteral("// ") + ALine;
    } else {
        // The "//" in front of the reason makes it a line that pcReadTextLine skips, while the
        // refused line follows as it was read.
        FLogList << QStringLiteral("// %1").arg(AText) << ALine;
    }
    if (R.logOpen)
        pcWriteTextLine(R.log, QStringLiteral("%1 %2 %3行目 %4-%5:%6")
                                   .arg(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), TDateTime::now()),
                                        R.path)
                                   .arg(R.lineNo)
                                   .arg(AWarning ? QStringLiteral("W") : QStringLiteral("E"))
                                   .arg(ANo)
                                   .arg(AText));
}

bool TSiwakeTextIO::importRecord(ImportRun &R, const QString &ALine, bool AClean)
{
    FSWKREC = TSWKREC();
    if (!AClean) {
        refuse(R, ALine, true, WarnUndecodable, UndecodableText);
        return false;
    }
    const QStringList f = pcSplitFields(ALine, FSeparator);
    // The count must be exact, 30 plain or 41 merged, because the fields are fetched by fixed
    // position from here on.
    if (f.size() != FSWKIMPREC.ITEMCOUNT) {
        refuse(R, ALine, true, 1, f.size() > FSWKIMPREC.ITEMCOUNT ? TooManyText : TooFewText);
        return false;
    }
    const TSWKIMPREC &m = FSWKIMPREC;
    QString badCaption;
    // A blank counts as 0 and is accepted. For text that is no number the lambda notes the
    // caption, unless one is noted already, and goes on with 0; the line is refused once the
    // columns are read, naming the first bad one.
    const auto number = [&](int AIndex, const char *ACaption) {
        const QString t = f.at(AIndex).trimmed();
        if (t.isEmpty())
            return 0;
        bool ok = false;
        const int v = t.toInt(&ok);
        if (!ok && badCaption.isEmpty())
            badCaption = QString::fromUtf8(ACaption);
        return ok ? v : 0;
    };
    const auto amount = [&](int AIndex, const char *ACaption) {
        const QString t = f.at(AIndex).trimmed();
        if (t.isEmpty())
            return Currency();
        const std::optional<Currency> v = Currency::parse(t);
        if (!v && badCaption.isEmpty())
            badCaption = QString::fromUtf8(ACaption);
        return v ? HasuuSyori(0, *v) : Currency();
    };
    // A date-time field: empty gives ADefault.
    const auto stamp = [&](int AIndex, const char *ACaption, TDateTime ADefault) {
        const QString t = f.at(AIndex).trimmed();
        TDateTime v;
        if (t.isEmpty())
            return ADefault;
        if (!TryStrToDateTime(t, v, FormatSettings)) {
            if (badCaption.isEmpty())
                badCaption = QString::fromUtf8(ACaption);
            return ADefault;
        }
        return v;
    };

    TSWKREC &S = FSWKREC;
    TSiwakeWrite::InitSiwakeRec(S, 0, TDateTime());
    S.REC = S.SWKREC = S.SWKNO = S.DELFLG = 0;
    S.TAISHAKU = 1;
    {
        TDateTime d;
        if (!TryStrToDate(f.at(m.HIZUKE).trimmed(), d, FormatSettings)) {
            badCaption = QStringLiteral("日付");
            d = TDateTime();
        }
        S.HIZUKE = d;
    }
    S.MNUM = 0;
    S.KESSAN = number(m.KESSAN, "決算区分");
    const int oldGroup = number(m.DNUM, "仕訳グループ番号");
    S.SNUM = number(m.SNUM, "証憑番号");
    S.SCODE = f.at(m.SCODE);
    const auto side = [&](TSwkBalance &K, int AGroup, int ACode, int AH, int AB, int ATax, const char *ACaption) {
        K.KGROUP = f.at(AGroup);
        K.KCODE = f.at(ACode).trimmed();
        K.HCODE = f.at(AH).trimmed();
        // A missing sub-account is held as one space, not as an empty string; the tax lookup
        // further down therefore trims the code before testing it.
        if (K.HCODE.isEmpty())
            K.HCODE = QStringLiteral(" ");
        K.BCODE = f.at(AB).trimmed();
        K.KNAME.clear();
        K.HNAME.clear();
        K.BNAME.clear();
        K.TAXCODE = number(ATax, ACaption);
        K.NUK = K.ZEI = K.RIT = Currency();
        K.SIKIN = 0;
    };
    side(S.LK, m.L_KGROUP, m.L_USERCODE, m.L_HCODE, m.L_BCODE, m.L_TAXCODE, "借方消費税コード");
    side(S.RK, m.R_KGROUP, m.R_USERCODE, m.R_HCODE, m.R_BCODE, m.R_TAXCODE, "貸方消費税コード");
    S.KINGAKU = amount(m.KINGAKU, "金額");
    S.ZEIGAKU = amount(m.ZEIGAKU, "消費税額");
    S.ZEIRITUNO = number(m.ZEIRITUNO, "税率番号");
    S.AUTCALCU = number(m.AUTCALCU, "自動計算区分");
    S.TAXCALCU = number(m.TAXCALCU, "税入力区分");
    S.OLDRATE = number(m.OLDRATE, "税率区分");
    S.TEKCODE = 0;
    // The escapes are decoded before the length is set, so an escaped pair counts as one character
    // and cannot be cut in half. The other texts below follow the same order.
    S.TEKTEXT = TrimZenHan(LeftJustify(DecodeTextItem(f.at(m.TEKTEXT), GassanIO), 50));
    S.TORCODE = 0;
    S.TORTEXT = TrimZenHan(LeftJustify(DecodeTextItem(f.at(m.TORTEXT), GassanIO), 40));
    S.FUSEN1 = number(m.FUSEN1, "付箋1");
    S.FUSEN2 = number(m.FUSEN2, "付箋2");
    S.FUSEN3 = S.FUSEN4 = S.FUSEN5 = 0;
    S.CTIME = TDateTime();
    S.COMMENT = TrimZenHan(LeftJustify(DecodeTextItem(f.at(m.COMMENT), GassanIO), 100));
    S.AO_COMMENT = TrimZenHan(LeftJustify(DecodeTextItem(f.at(m.AO_COMMENT), GassanIO), 100));
    S.LINKKEY.clear();
    S.LINKKUB = S.LINKREC = 0;
    int linkKind = 0, linkNumber = 0;
    const bool linked = TextToLink(f.at(m.DENPYOU_NO), linkKind, linkNumber);
    S.LOCALFLG = S.RESERVE1 = S.RESERVE2 = 0;
    S.RTIME = TDateTime::now();
    S.OPCODE = SystemDef.OPCODE;

    // Normalised as the data set expects.
    if (S.KESSAN != 1)
        S.KESSAN = 0;
    S.ZEIRITUNO = 0;
    if (S.AUTCALCU != 0)
        S.AUTCALCU = 1;
    if (S.TAXCALCU < 0 || S.TAXCALCU > 2)
        S.TAXCALCU = AccInf.TAXDEFUH;
    if (S.FUSEN1 < 0 || S.FUSEN1 > 3)
        S.FUSEN1 = 0;

    // The time in the file counts only in the merge form; a plain import keeps the time of the run
    // and does not read that column.
    TDateTime editTime = TDateTime::now();
    if (GassanIO) {
        editTime = stamp(m.EDITDATE, "更新日時", TDateTime::now());
        S.LK.KNAME = DecodeTextItem(f.at(m.L_KNAME), true);
        S.LK.HNAME = DecodeTextItem(f.at(m.L_HNAME), true);
        S.LK.BNAME = DecodeTextItem(f.at(m.L_BNAME), true);
        S.LK.SIKIN = number(m.L_SIKIN, "借方資金区分");
        S.RK.KNAME = DecodeTextItem(f.at(m.R_KNAME), true);
        S.RK.HNAME = DecodeTextItem(f.at(m.R_HNAME), true);
        S.RK.BNAME = DecodeTextItem(f.at(m.R_BNAME), true);
        S.RK.SIKIN = number(m.R_SIKIN, "貸方資金区分");
        S.SYOUNIN_OPCODE = 0;
        S.SYOUNIN_OPNAME.clear();
        S.SYOUNIN_HIZUKE = TDateTime();
        // The approval is taken only together with a date: for an entry without one exportLine
        // writes three empty quoted fields, which arrive here as empty strings.
        if (!f.at(m.SYOUNIN_HIZUKE).isEmpty()) {
            S.SYOUNIN_OPCODE = number(m.SYOUNIN_OPCODE, "承認者コード");
            S.SYOUNIN_OPNAME = DecodeTextItem(f.at(m.SYOUNIN_OPNAME), true);
            S.SYOUNIN_HIZUKE = stamp(m.SYOUNIN_HIZUKE, "承認日時", TDateTime::now());
        }
    }
    if (!badCaption.isEmpty()) {
        refuse(R, ALine, true, WarnBadValue, badValueText(badCaption));
        return false;
    }

    // The facility: permitted for the operator, and the one being processed.
    QString sc = S.SCODE;
    // exportLine trims the code, so a blank one arrives empty; for the comparison with the
    // facility list and FSCODE it becomes a single space again.
    if (sc.isEmpty())
        sc = QStringLiteral(" ");
    // Permission is reported first: a line from a facility that is both barred and not the current
    // one gets warning 3, not 2. HokaSitenGet lifts only the second condition.
    const bool permitted = R.sitens->GetListIndex(sc, 2) >= 0;
    const bool target = HokaSitenGet || sc == FSCODE;
    if (!permitted) {
        refuse(R, ALine, true, 3, NotPermittedText);
        return false;
    }
    if (!target) {
        refuse(R, ALine, true, 2, OtherFacilityText);
        return false;
    }

    TSiwakeWrite &w = R.writer;
    w.TransStart = false;
    if (S.SCODE != w.SCODE) {
        w.SCODE = S.SCODE;
        w.ExecuteKamokuList(S.SCODE);
    }
    // Lines that shared an old number share the new one.
    if (oldGroup != 0) {
        // With old numbers 7, 7 and 9 in the file and 120 as the next free number, the lines get
        // 120, 120 and 121. An old number 0 means no group and is not mapped, so such lines are
        // not tied together.
        const auto it = R.groups.constFind(oldGroup);
        if (it != R.groups.constEnd()) {
            S.DNUM = *it;
        } else {
            if (R.lastGroup == 0) {
                w.TransStart = false;
                R.lastGroup = w.GetNextGroupNumber();
            } else {
                ++R.lastGroup;
            }
            S.DNUM = R.lastGroup;
            R.groups.insert(oldGroup, S.DNUM);
        }
    }
    if (linked) {
        // Each kind numbers its vouchers by itself: 振:5 and 入:5 in the file are different vouchers
        // with separate new numbers.
        QHash<int, int> &map = R.vouchers[linkKind - 12];
        const auto it = map.constFind(linkNumber);
        S.LINKKUB = linkKind;
        if (it != map.constEnd()) {
            S.LINKREC = *it;
        } else {
            int &last = R.lastVoucher[linkKind - 12];
            if (last == 0) {
                w.TransStart = false;
                last = w.GetNextDenpyouNumber(linkKind);
            } else {
                ++last;
            }
            S.LINKREC = last;
            map.insert(linkNumber, S.LINKREC);
        }
    }
    // A tax code 0 takes the code of the account (or its sub-account).
    const auto taxFromMaster = [&](TSwkBalance &K, bool ADebit) {
        if (K.TAXCODE != 0)
            return;
        if (w.GetFindKamoku(K.KCODE, K.HCODE, K.BCODE)) {
            const TKamokuRec k = w.GetKamokuRecArr(w.KamokuIndex);
            K.KNAME = k.KAMOKU.KNAME;
            K.TAXCODE = ADebit ? k.KAMOKU.TAX_LCODE : k.KAMOKU.TAX_RCODE;
            K.HNAME = k.HOJO.HNAME;
            K.BNAME = k.BUMON.BNAME;
            if (!TrimText(K.HCODE).isEmpty())
                K.TAXCODE = ADebit ? k.HOJO.TAX_LCODE : k.HOJO.TAX_RCODE;
        } else {
            // 910 also meets the limit of 810 tested below, so an entry with two unknown accounts
            // ends up with TAXCALCU 2.
            K.TAXCODE = 910;
        }
    };
    // Copied before the lookup, which writes the names from the account list over those from the
    // file.
    const TSwkBalance fileL = S.LK, fileR = S.RK;
    taxFromMaster(S.LK, true);
    taxFromMaster(S.RK, false);
    if (GassanIO) {
        // The file's names stand.
        for (auto [K, F] : {std::pair{&S.LK, &fileL}, std::pair{&S.RK, &fileR}}) {
            K->KNAME = F->KNAME;
            K->HNAME = F->HNAME;
            K->BNAME = F->BNAME;
        }
    }
    if (S.LK.TAXCODE >= 810 && S.RK.TAXCODE >= 810)
        S.TAXCALCU = 2;
    if (S.OLDRATE < ZeirituIdxMin || S.OLDRATE > ZeirituIdxMax)
        S.OLDRATE = 0;
    S.LK.ZEIRITUKBN = S.RK.ZEIRITUKBN = S.OLDRATE;
    // This comes after the voucher link on purpose of order: for these texts the 9 replaces the
    // kind that the link has set in LINKKUB.
    if (GassanIO && (S.TEKTEXT.startsWith(QStringLiteral("一括税抜")) || S.TEKTEXT == QStringLiteral("消費税振替"))) {
        S.LINKKUB = 9;
        S.FUSEN5 = 9;
    }

    int errNo = 0;
    QString errText;
    w.TransStart = false;
    // The entry is tested first, then its tax is calculated, and only then is it written, so a
    // line refused here has written no entry. Numbers already given to its group or voucher stay
    // used, and later lines of that group still get them.
    if (!w.TestSiwake(S, errNo, errText)) {
        refuse(R, ALine, false, errNo, errText);
        return false;
    }
    if (!KeisanSiwakeZeigaku(S)) {
        refuse(R, ALine, false, 0, SiwakeZeigakuErrorMessage);
        return false;
    }
    // Both rates were set to zero while the fields were read, so this test says something only
    // after the calculation above.
    if (S.LK.RIT.isZero() && S.RK.RIT.isZero())
        S.TAXCALCU = 2;
    w.IsYuukoKobetuGenkaSiwake(S);
    w.TransStart = false;
    if (w.PutSiwake(S) <= 0) {
        refuse(R, ALine, false, 0, QString());
        return false;
    }
    if (GassanIO) {
        // The file's time stamp and approval replace the writer's. The run
        // only adds entries (each a new SWKREC) and reads neither value, so
        // they are written per stretch of entries, before the commit.
        S.RTIME = editTime;
        // SWKREC was set to 0 above and is known only once PutSiwake has stored the entry, so this
        // step has to follow the write.
        R.stamps->add(S.SWKREC, S);
    }
    return true;
}

bool TSiwakeTextIO::fnSiwakeInput(const QString &_Path, const QString &_Separator)
{
    // False means that no entry was read: the file is marked while WriteLock is on, or its heading
    // is not the expected one. True only says that the run was completed; refused lines are
    // counted in FErrCount. Failures during the run leave as exceptions after the undo.
    if (!FIBTransaction)
        throw std::logic_error("TSiwakeTextIO: no transaction set");
    FMessageText.clear();
    FLocked = IsLockedFile(_Path, _Separator);
    if (WriteLock && FLocked)
        return false;
    FShougouOK = IsShougouFile(_Path, _Separator);
    if (!FShougouOK)
        return false;
    FCurrentDir = QFileInfo(_Path).absolutePath();
    FLogTxtPath = ImportLogPath(FCurrentDir);
    FOKCount = 0;
    FErrCount = 0;
    InitSwkImpRec();

    fb::Transaction &tr = *FIBTransaction;
    // Inside a caller's transaction the run is bracketed by a savepoint, so its undo can leave the
    // caller's earlier work alone and the commit stays with the caller. Otherwise the run starts
    // and commits the transaction itself.
    const bool inCaller = tr.inTransaction();
    if (inCaller)
        execSql(tr, QStringLiteral("SAVEPOINT ") + SavepointName);
    else
        tr.start();

    ImportRun R;
    R.path = _Path;
    TTextFile F;
    const auto undo = [&] {
        try {
            if (inCaller)
                execSql(tr, QStringLiteral("ROLLBACK TO SAVEPOINT ") + SavepointName);
            else
                fb::rollbackQuietly(tr);
        } catch (const std::exception &) {
            fb::rollbackQuietly(tr); // the caller's transaction cannot keep a half run
        }
    };
    QString line;
    try {
        R.writer.WriteType = wtKousin;
        R.writer.SetIBTransaction(&tr);
        R.writer.SetLookupRun(true);
        R.writer.TransStart = false;
        R.writer.SCODE = SystemDef.OPSCODE;
        R.writer.ExecuteKamokuList(SystemDef.OPSCODE);
        R.writer.TransStart = false;
        R.writer.ExecuteKobetuGenkaList();
        TSiwakeTestItem items;
        TSiwakeWrite::InitSiwakeTestItem(&items);
        if (GassanIO) {
            items.Kamoku = false;
            items.Syounin = false;
            R.writer.SiwakeTestItem = items;
        }
        FIBSQL_Siwake2->setSql(QString());
        R.stamps = std::make_unique<TImportStamps>(*FIBSQL_Siwake2);
        R.sitens = std::make_unique<TSitenList>(tr);
        R.sitens->SetReadType(TVqSitenListSet{vqslSiten});
        R.sitens->Execute(SystemDef.OPCODE);

        fnOpenTextFile(F, _Path, 'R');
        if (LogTxtWrite) {
            R.log.Open(FLogTxtPath, QFileInfo::exists(FLogTxtPath) ? 'A' : 'W', true);
            R.logOpen = true;
        }
        while (!F.AtEnd()) {
            bool clean = true;
            pcReadTextLine(F, line, clean);
            R.lineNo = F.LineNo();
            const QString trimmed = TrimText(line);
            if (trimmed.isEmpty() || trimmed == LockMarker || trimmed == AccInf.SHOUGOU)
                continue;
            const bool written = importRecord(R, line, clean);
            if (written)
                ++FOKCount;
            else
                ++FErrCount;
            const int n = FOKCount + FErrCount;
            if (n == 1 || n % 50 == 0) {
                SetProgress(QStringLiteral("\"%1\"件をｲﾝﾎﾟｰﾄ中です…").arg(n));
            }
        }
        // Has to come before the commit: up to 15 closed stretches and the open one may still be
        // only in memory.
        R.stamps->flush();
        F.Close('R');

        // The marker goes with the data: it is taken off again when the
        // commit fails.
        qint64 sizeBefore = -1;
        // A run without a written entry leaves the file unmarked, so it can be corrected and tried
        // again; a file already marked gets no second marker.
        if (FOKCount > 0 && !FLocked) {
            sizeBefore = QFileInfo(_Path).size();
            fnOpenTextFile(F, _Path, 'A');
            // Written before the commit: when the marker cannot be added, the exception undoes the
            // entries, so none are kept without it.
            pcWriteTextLine(F, LockMarker);
            fnCloseTextFile(F, 'A');
        }
        try {
            if (inCaller)
                execSql(tr, QStringLiteral("RELEASE SAVEPOINT ") + SavepointName);
            else
                tr.commit();
        } catch (...) {
            if (sizeBefore >= 0)
                QFile::resize(_Path, sizeBefore);
            throw;
        }
    } catch (const std::exception &e) {
        F.Abandon();
        undo();
        QString text;
        if (const auto *fe = dynamic_cast<const fb::Error *>(&e))
            text = QStringLiteral("[IB例外] ") + QStringLiteral("Code=%1 %2").arg(fe->code()).arg(fe->message());
        else
            text = QStringLiteral("[例外] ") + QString::fromUtf8(e.what());
        // One log line per refusal: the engine's message runs over several lines.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
        FOKCount = 0; // nothing of the run stays
        try {
            refuse(R, line, false, 0, text);
            if (R.logOpen)
                R.log.Close('A');
        } catch (const std::exception &) {
            // The run's own failure is the one to pass on.
        }
        // Passes on the exception of the run itself; one caught by the inner block is finished by
        // then and does not take its place.
        throw;
    }
    if (R.logOpen)
        R.log.Close('A');
    return true;
}

// ------------------------------------------------------------------ export

namespace {

// Whether another process holds the file (an advisory lock on it).
bool fileInUse(const QString &APath)
{
    // Tries an exclusive flock without waiting and gives it back at once. Only programs that use
    // flock are noticed; a file that cannot be opened, for example because it does not exist yet,
    // counts as free.
    const QByteArray name = QFile::encodeName(APath);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool busy = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        busy = errno == EWOULDBLOCK;
    else
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return busy;
}

} // namespace

QString TSiwakeTextIO::exportLine(fb::Query &q) const
{
    const auto text = [&](const char *n) {
        fb::Field f = q.fieldByName(QString::fromLatin1(n));
        return f.isNull() ? QString() : f.asString();
    };
    const auto quoted = [&](const char *n) { return u'"' + EncodeTextItem(text(n), GassanIO) + u'"'; };
    const auto amount = [&](const char *n) {
        fb::Field f = q.fieldByName(QString::fromLatin1(n));
        return f.isNull() ? QString() : f.asCurrency().toString();
    };
    const auto date = [&](const char *n, const QString &format) {
        fb::Field f = q.fieldByName(QString::fromLatin1(n));
        return f.isNull() ? QString() : FormatDateTime(format, f.asDateTime());
    };
    QStringList l;
    l.reserve(41);
    // The order is the column map of InitSwkImpRec: HIZUKE is position 0, the voucher link 27, the
    // empty string keeps place 28, which the import does not read, and RTIME is 29. Adding or
    // moving a column here needs the same change there.
    l << date("HIZUKE", QStringLiteral("yyyy/mm/dd")) << text("KESSAN") << text("DNUM") << text("SNUM")
      << text("SCODE").trimmed() << text("KGROUP") << text("USERCODE") << text("HCODE") << text("BCODE")
      << text("TAXCODE") << text("R_KGROUP") << text("R_USERCODE") << text("R_HCODE") << text("R_BCODE")
      << text("R_TAXCODE") << amount("KINGAKU") << amount("ZEIGAKU") << text("ZEIRITUNO") << text("AUTCALCU")
      << text("TAXCALCU") << text("OLDRATE") << quoted("TEKTEXT") << quoted("TORTEXT") << text("FUSEN1")
      << text("FUSEN2") << quoted("COMMENT") << quoted("AO_COMMENT")
      << u'"' + LinkToText(q.fieldByName(QStringLiteral("LINKKUB")).asInt(),
                           q.fieldByName(QStringLiteral("LINKREC")).asInt()) + u'"'
      << QString()
      << date("RTIME", GassanIO ? QStringLiteral("yyyy/mm/dd hh:nn:ss") : QStringLiteral("yyyy/mm/dd"));
    if (GassanIO) {
        l << quoted("KNAME") << quoted("HNAME") << quoted("BNAME") << text("SIKIN") << quoted("R_KNAME")
          << quoted("R_HNAME") << quoted("R_BNAME") << text("R_SIKIN");
        fb::Field approved = q.fieldByName(QStringLiteral("SHONIN_HIZUKE"));
        // A null or zero date means not approved: code and name are then left blank too, whatever
        // the row holds in them.
        if (approved.isNull() || approved.asDateTime().value() <= 0) {
            l << QStringLiteral("\"\"") << QStringLiteral("\"\"") << QStringLiteral("\"\"");
        } else {
            l << u'"' + text("SHONIN_OPCODE") + u'"' << quoted("SHONIN_NAME")
              << u'"' + FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), approved.asDateTime()) + u'"';
        }
    }
    return l.join(u'\t');
}

bool TSiwakeTextIO::fnSiwakeOutput(const QString &_Path, const QString &_Separator, const QString &_SQL,
                                   const TParamBinder &ABind)
{
    Q_UNUSED(_Separator); // always a tab
    if (!FIBTransaction)
        throw std::logic_error("TSiwakeTextIO: no transaction set");
    FMessageText.clear();
    FOKCount = 0;
    InitSwkExpRec();
    // Tested before anything is opened, because replacing the target at the end would go through
    // even while another program holds the old file.
    if (fileInUse(_Path)) {
        ShowMessageBox(QFileInfo(_Path).fileName() + QStringLiteral(" は使用中です。") + u'\r' +
                           QStringLiteral("他のアプリケーションでファイルを開いている場合は、該当のアプリケーションを閉じてください。"),
                       MsgType::Information, MsgButtons::Ok);
        return false;
    }
    fb::OwnTransaction own(*FIBTransaction);
    TTextFile F;
    fb::Query &q = *FIBSQL1;
    try {
        fnOpenTextFile(F, _Path, 'W');
        pcWriteTextLine(F, AccInf.SHOUGOU);
        q.close();
        q.setSql(_SQL);
        if (ABind)
            ABind(q);
        for (q.open(); !q.eof(); q.next()) {
            pcWriteTextLine(F, exportLine(q));
            ++FOKCount;
            if (FOKCount == 1 || FOKCount % 50 == 0) {
                SetProgress(QStringLiteral("\"%1\"件をｴｸｽﾎﾟｰﾄ中です…").arg(FOKCount));
            }
        }
        q.close();
        // Only this step puts the new file in the target's place; an error before it leaves the
        // old file as it was.
        fnCloseTextFile(F, 'W');
    } catch (...) {
        F.Abandon();
        q.close();
        fb::commitQuietly(own);
        throw;
    }
    own.commit();
    return true;
}
