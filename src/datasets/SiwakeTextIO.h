#pragma once
// Journal-entry text transfer: the tab-separated journal-entry text file, its
// export from a query over SIWAKE_VIEW and its import through the
// journal-entry writer (TSiwakeWrite).
//
// The file: UTF-8 with a byte-order mark and CR LF when written; read as
// Shift_JIS when its head says so, else UTF-8 (LF-only lines accepted).
// First line the company name, then one entry per line with 30 fields, 41 in
// merge mode (GassanIO). "//" lines are comments; ".Lock" marks a file that
// an import has taken in.
//
// Transactions of the import: when the transaction given is already active
// (a caller's transaction, as in the merge back of branch data sets), the
// import works under a savepoint, undoes its own writes on failure and never
// ends that transaction. Otherwise it starts the transaction itself and
// commits only a run that did not fail. Either way a failure leaves nothing
// of the run in the data set. The lock marker goes on at the end of a run
// that wrote at least one entry (under a caller's transaction, before the
// caller commits).
#include "foundation/JournalRecs.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace fb {
class Query;
class Transaction;
} // namespace fb

// A file error of the text-file layer; Code is the system's errno (0 when
// none applies).
class ETextFileError : public std::runtime_error {
public:
    ETextFileError(const QString &AMessage, int ACode);
    int Code() const { return FCode; }

private:
    int FCode;
};

// One text file opened for reading ('R'), appending ('A') or writing anew
// ('W'). 'W' writes a temporary file beside the target and puts it in place
// only when it is closed without error, so a failed write never leaves a cut
// file where a complete one was.
class TTextFile {
public:
    TTextFile();
    ~TTextFile();
    TTextFile(const TTextFile &) = delete;
    TTextFile &operator=(const TTextFile &) = delete;

    // False for an unknown mode; a file error raises ETextFileError.
    bool Open(const QString &APath, char AMode, bool AWriteBom = false);
    bool IsOpen() const { return FMode != 0; }
    char Mode() const { return FMode; }
    // The next physical line without its line end (and without a byte-order
    // mark at the start of the file); false at the end of the file.
    // AClean is false when its bytes do not decode in the file's code page.
    bool ReadRawLine(QString &ALine, bool &AClean);
    bool AtEnd() const;
    // Physical lines read so far (the number of the last line read).
    int LineNo() const { return FLineNo; }
    void WriteLine(const QString &ALine);
    // 'A' and 'W' flush ('W' then puts the file in place); false for a mode
    // that does not match.
    bool Close(char AMode);
    // Drops a 'W' file without putting it in place.
    void Abandon();
    int CodePage() const { return FCodePage; }

private:
    void fail(const QString &AWhat, const QString &APath);
    QString FPath;
    char FMode = 0;
    int FCodePage = 65001;
    int FLineNo = 0;
    bool FFirstRead = true;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<QSaveFile> FSave;
    QStringList FDecoded; // UTF-16 files are decoded whole
    int FDecodedPos = 0;
};

class TTextIO {
public:
    TTextIO();
    virtual ~TTextIO();
    TTextIO(const TTextIO &) = delete;
    TTextIO &operator=(const TTextIO &) = delete;

    void SetIBTransaction(fb::Transaction *Value);
    fb::Transaction *IBTransaction() const { return FIBTransaction; }

    void SetSCODE(const QString &AValue) { FSCODE = AValue; }
    bool LogTxtWrite = false;
    QString LogTxtPath() const { return FLogTxtPath; }
    const QStringList &LogList() const { return FLogList; }
    int OKCount() const { return FOKCount; }
    int ErrCount() const { return FErrCount; }
    bool Locked() const { return FLocked; }
    bool ShougouOK() const { return FShougouOK; }
    // Where the progress text goes: the progress dialog's information line
    // and a label's caption. The transfer handles no events itself: a screen
    // runs it on a worker behind its window, so these may be called from a
    // worker thread.
    using TProgressProc = std::function<void(const QString &AText)>;
    void SetProgressBox(TProgressProc AProc) { FProgressBox = std::move(AProc); }
    void SetMessageCtl(TProgressProc AProc) { FMessageCtl = std::move(AProc); }
    QString MessageText() const { return FMessageText; }
    void SetSeparator(const QString &AValue) { FSeparator = AValue; }
    QString Separator() const { return FSeparator; }
    int LogFormatType = 0;
    bool WriteBom = false;

    // The lock-marker and company-name tests; a file that cannot be read
    // shows "ファイルの参照に失敗しました。" and answers what was found so far.
    bool IsLockedFile(const QString &APath, const QString &ASeparator);
    bool IsShougouFile(const QString &APath, const QString &ASeparator);

    // The fields of a line: split at every separator, empty fields kept (also
    // a last one); a field opened by a double quote runs on to the field that
    // closes it, its parts joined with ","; every double quote is removed
    // from a taken field; an unclosed quoted field is dropped with the rest.
    static QStringList pcSplitFields(const QString &ALine, const QString &ASeparator);

    // The next line that is not a "//" comment, the first U+FEFF in it
    // removed; empty at the end of the file. AClean as TTextFile::ReadRawLine.
    static void pcReadTextLine(TTextFile &F, QString &ALine, bool &AClean);
    static void pcReadTextLine(TTextFile &F, QString &ALine);

protected:
    bool fnOpenTextFile(TTextFile &F, const QString &APath, char AMode);
    static void pcWriteTextLine(TTextFile &F, const QString &ALine) { F.WriteLine(ALine); }
    static bool fnCloseTextFile(TTextFile &F, char AMode) { return F.Close(AMode); }
    void SetProgress(const QString &AText);

    fb::Transaction *FIBTransaction = nullptr;
    std::unique_ptr<fb::Query> FIBSQL1;
    std::unique_ptr<fb::Query> FIBSQL_Siwake2;
    QString FSCODE;
    QString FCurrentDir;
    QString FLogTxtPath;
    QStringList FLogList;
    int FOKCount = 0;
    int FErrCount = 0;
    bool FLocked = false;
    bool FShougouOK = false;
    QString FMessageText;
    TProgressProc FMessageCtl;
    TProgressProc FProgressBox;
    QString FSeparator = QStringLiteral(",");

private:
    template <class Test>
    bool scanFile(const QString &APath, Test &&ATest);
};

// Column map: the 0-based field index of each item in a record line.
struct TSWKIMPREC {
    int HIZUKE = 0, KESSAN = 0, DNUM = 0, SNUM = 0, SCODE = 0;
    int L_KGROUP = 0, L_KCODE = 0, L_USERCODE = 0, L_HCODE = 0, L_BCODE = 0, L_TAXCODE = 0, L_TAXUH = 0,
        L_TAXDC = 0;
    int R_KGROUP = 0, R_KCODE = 0, R_USERCODE = 0, R_HCODE = 0, R_BCODE = 0, R_TAXCODE = 0, R_TAXUH = 0,
        R_TAXDC = 0;
    int KINGAKU = 0, ZEIGAKU = 0, ZEIRITUNO = 0, AUTCALCU = 0, TAXCALCU = 0, OLDRATE = 0;
    int TEKTEXT = 0, TORTEXT = 0, FUSEN1 = 0, FUSEN2 = 0, COMMENT = 0, AO_COMMENT = 0, DENPYOU_NO = 0;
    int KANSADATE = 0, EDITDATE = 0;
    int L_KNAME = 0, L_HNAME = 0, L_BNAME = 0, L_SIKIN = 0, R_KNAME = 0, R_HNAME = 0, R_BNAME = 0, R_SIKIN = 0;
    int SYOUNIN_OPCODE = 0, SYOUNIN_OPNAME = 0, SYOUNIN_HIZUKE = 0;
    int ITEMCOUNT = 0;
    bool operator==(const TSWKIMPREC &) const = default;
};

// Text columns outside merge mode: tab, CR and LF removed, a double quote
// written as an apostrophe and an apostrophe read as a double quote (other
// programs write such files). Merge mode escapes instead, losslessly: "\"
// as "\\", a double quote as "\q", an apostrophe as "\a".
QString EncodeTextItem(const QString &AText, bool AMerge = false);
QString DecodeTextItem(const QString &AText, bool AMerge = false);
// "0", or "振:n" / "入:n" / "出:n" for the voucher kinds 12, 13 and 14 with n > 0.
QString LinkToText(int AKind, int ANumber);
bool TextToLink(const QString &AText, int &AKind, int &ANumber);

class TSiwakeTextIO : public TTextIO {
public:
    TSiwakeTextIO();
    ~TSiwakeTextIO() override;

    bool HokaSitenGet = false;
    bool WriteLock = true;
    bool GassanIO = false;

    virtual void InitSwkImpRec();
    virtual void InitSwkExpRec();
    const TSWKIMPREC &SwkImpRec() const { return FSWKIMPREC; }

    // Imports the file into the data set of the transaction (see the head of
    // this file for the transaction rule). True when the file was read to its
    // end (refused lines included); false for a locked file (with WriteLock)
    // or one of another company. Any failure raises after the run's writes
    // are undone; OKCount is then 0.
    bool fnSiwakeInput(const QString &_Path, const QString &_Separator);

    // Binds the export statement's parameters; the statement's text takes no
    // values spliced in.
    using TParamBinder = std::function<void(fb::Query &)>;
    // Writes the rows of the SELECT into _Path (always tab-separated). True
    // when every row was written; false when the file is in use (after the
    // in-use box). Other failures raise; an earlier file at _Path then stays
    // as it was.
    bool fnSiwakeOutput(const QString &_Path, const QString &_Separator, const QString &_SQL,
                        const TParamBinder &ABind = {});

    // The merge back's export statement: the valid entries (one row each) of
    // the data set, every one carrying the facility bound to :SCODE.
    static QString MergeExportSql();

    // The import's log file of a folder for today.
    static QString ImportLogPath(const QString &AFolder);

protected:
    TSWKREC FSWKREC;
    TSWKIMPREC FSWKIMPREC;

private:
    struct ImportRun;
    bool importRecord(ImportRun &R, const QString &ALine, bool AClean);
    void refuse(ImportRun &R, const QString &ALine, bool AWarning, int ANo, const QString &AText);
    QString exportLine(fb::Query &q) const;
};
