/*
 * Manages branch data sets kept as numbered subfolders below one merged parent data set, and adds
 * their content back into the parent. Reading the parent fills a list of expected branches
 * (FGassanChildMaster) and one of existing branches (FGassanChildData); adding and deleting
 * folders brings the second in line with the first. For the merge, DataGassanClear empties the
 * parent, then DataGassan checks one branch and adds its departments, accounts, balances and
 * journal entries inside a transaction. These steps share the data module's connection, the global
 * AccInf and a log that decides the run's status, so the parent must be the open data set while
 * merging.
 */
#include "datasets/GassanDataCtl.h"

#include "database/AccReg.h"
#include "database/BumonList.h"
#include "database/CompanyInfo.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/KamokuList.h"
#include "database/LiveCopy.h"
#include "datasets/DataSentakuListCtl.h"
#include "datasets/SiwakeTextIO.h"
#include "foundation/DateTexts.h"
#include "foundation/FileReplace.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "foundation/WorkPlace.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Both runClearing (on a fresh branch) and SetGassanDataKbn (on the parent) write these keys, so a
// changed text here must keep matching what is already stored in existing data sets.
const QString Group = QStringLiteral("基本設定");
const QString KeyKind = QStringLiteral("合算データ区分");
const QString KeyCount = QStringLiteral("合算データ数");
const QString TypeInt = QStringLiteral("整数");
const QString MsgSyokika = QStringLiteral("分散入力用データの初期化に失敗しました。");

// Paths are kept in Windows form with a backslash, whatever the platform. They have to go through
// PathMap::toLocal before Qt's file classes can use them, as the callers below do.
QString gassanJoin(const QString &AFolder, const QString &AName)
{
    return ExcludePathDelimiter(AFolder) + QLatin1Char('\\') + AName;
}

// The trailing delimiter is cut first, since the part after the last backslash of "D:\Data\0012\"
// would otherwise be empty instead of "0012".
QString lastFolderName(const QString &APath)
{
    return winpath::ExtractFileName(ExcludePathDelimiter(APath));
}

// Compares spelling without regard to case or a trailing delimiter. It does not resolve a drive
// letter to its share, which is why ReadGassanData tests a list row's DataPath and its LocalPath
// separately.
bool gassanSamePath(const QString &a, const QString &b)
{
    return ExcludePathDelimiter(a).compare(ExcludePathDelimiter(b), Qt::CaseInsensitive) == 0;
}

// The engine's name of the data-set database in AFolder.
QString engineName(const QString &AFolder)
{
    // OpenDataSetKeeper compares this text with the name of the open connection, so names given to
    // a connection and names compared with it must come from the same rule.
    const QString host = SystemDef.SERVERNAME;
    return TDM::EngineDatabaseName(TDM::UseServerName(AppType, host), host, AFolder, ProductConst.DataFile);
}

// A data set's database that another program may have open is copied by the
// engine that serves it (the server's on an installation with one, whose
// files this computer's engine never opens through a share), never as a
// file. The words of a failure go to the file-operation log.
bool copyLiveDataSet(const QString &AFrom, const QString &ATo)
{
    // An empty host in the engine target stands for an installation where the server name is not
    // used; otherwise the copy is ordered from the named server.
    const QString host = SystemDef.SERVERNAME;
    const TEngineTarget engine{TDM::UseServerName(AppType, host) ? host : QString(), SystemDef.IBUSER,
                               SystemDef.PASWORD};
    QString words;
    if (CopyLiveDataBase(engine, AFrom, ATo, &words) == TLiveCopyResult::Copied)
        return true;
    // The caller gets just false, so the engine's own words would be lost if they were not logged
    // here together with the source path.
    WriteOperationLog(QStringLiteral("FileOperation.log"),
                      {QStringLiteral("データのコピーに失敗しました。"), AFrom, words});
    return false;
}

// Remembers the data set open in the data module (and AccInf) and puts it
// back when it goes out of scope.
class OpenDataSetKeeper {
public:
    // Takes its snapshot at construction, so it has to be created before the first connect or
    // disconnect of the method that uses it. AccInf is copied whole because connecting to another
    // data set and reading its information overwrites it.
    explicit OpenDataSetKeeper(TDM &ADM)
        : m_dm(ADM), m_was(ADM.IBDatabaseDAT.isConnected()), m_name(ADM.IBDatabaseDAT.name()), m_acc(AccInf)
    {
    }
    // Restoring in the destructor covers every return and exception of the using method. Copying
    // is forbidden below because a second copy would restore the connection once more at a
    // different time.
    ~OpenDataSetKeeper() { restore(); }
    OpenDataSetKeeper(const OpenDataSetKeeper &) = delete;
    OpenDataSetKeeper &operator=(const OpenDataSetKeeper &) = delete;

    // Whether the data set in AFolder was the open one.
    bool wasOpen(const QString &AFolder) const { return m_was && m_name == engineName(AFolder); }
    // Closes the data module's connection when it is attached to AFolder's file.
    void release(const QString &AFolder)
    {
        // Another data set that happens to be open stays connected. Callers use this before the
        // file in AFolder is copied, moved or deleted, when a connection of this module must not
        // be holding it.
        if (m_dm.IBDatabaseDAT.isConnected() && m_dm.IBDatabaseDAT.name() == engineName(AFolder))
            m_dm.IBDatabaseDAT.disconnect();
    }

private:
    // Called from the destructor, so a failure to reconnect is reported here and not passed on: an
    // exception leaving a destructor would end the program.
    void restore()
    {
        try {
            fb::Database &db = m_dm.IBDatabaseDAT;
            // Three cases: nothing was open before, so whatever is open now is closed; the same
            // data set is still open, so nothing is done; or the connection is closed or on
            // another file, and the remembered one is connected again with the standard
            // parameters.
            if (!m_was) {
                if (db.isConnected())
                    db.disconnect();
            } else if (!db.isConnected() || db.name() != m_name) {
                db.disconnect();
                fb::ConnectParams p;
                p.database = m_name;
                p.user = SystemDef.IBUSER;
                p.password = SystemDef.PASWORD;
                p.charSet = DbCharSet;
                p.dialect = 3;
                db.connect(p);
            }
        } catch (const std::exception &e) {
            ReportError(e, QStringLiteral("TGassanDataCtl"), QStringLiteral("会計データの再接続に失敗しました。"));
        }
        // Stands outside the try block so that the accounting information is put back even when
        // the reconnect failed.
        AccInf = m_acc;
    }

    TDM &m_dm;
    bool m_was;
    QString m_name;
    TACCINF m_acc;
};

} // namespace

// The limit follows from the folder naming: branch folders have at most three digits, so 999 is
// the highest number GetChildDirName can give out.
EGassanFolderLimit::EGassanFolderLimit() : std::runtime_error("作成できるフォルダ名は[999]までです。") {}

// Without a data module of its own the object works on the global DM, which must exist by then
// because it is dereferenced here. Both helper objects get the same module and the same
// installation type, so list rows and data-set information come from one place.
TGassanDataCtl::TGassanDataCtl(TDM *ADM)
    : FDM(ADM ? *ADM : *DM), FDataList(std::make_unique<TDataSentakuListCtl>(&FDM)),
      FDataInfomation(std::make_unique<TDataInfomation>(&FDM))
{
    FDataList->setAppType(AppType);
    FDataInfomation->setAppType(AppType);
}

// Closing the branch can throw from the database layer, and a destructor must not let that out.
// The branch connection and its work folder are thus cleaned up even if a merge was abandoned.
TGassanDataCtl::~TGassanDataCtl()
{
    try {
        DisconnectBranch();
    } catch (const std::exception &) {
    }
}

// The trailing delimiter is dropped before the comparison, so "D:\Data\0012\" after "D:\Data\0012"
// is no change. A real change clears FPrepare because the lists still describe the former parent;
// nothing is read again until setPrepare(true).
void TGassanDataCtl::setParentAccDataPath(const QString &AValue)
{
    const QString v = ExcludePathDelimiter(AValue);
    if (v != FParentAccDataPath) {
        FParentAccDataPath = v;
        FPrepare = false;
    }
}

// The same rule as for the path: a new record number marks the lists as out of date without
// reading them.
void TGassanDataCtl::setParentDataRec(int AValue)
{
    if (AValue != FParentDataRec) {
        FParentDataRec = AValue;
        FPrepare = false;
    }
}

// Setting true reads the parent again even if the flag was already set, so it also serves as a
// refresh. Setting false just clears the flag and leaves the lists as they are.
void TGassanDataCtl::setPrepare(bool AValue)
{
    FPrepare = AValue;
    if (FPrepare)
        ReadGassanData();
}

// A transaction handed in by the caller takes precedence over the data module's. Clearing and
// merging test whether it is already running and commit or roll back just what they started
// themselves.
fb::Transaction &TGassanDataCtl::datTransaction() const
{
    return FTransaction ? *FTransaction : FDM.IBTransactionDAT;
}

// Without a callback the text is dropped, so the callers need not test for one.
void TGassanDataCtl::progress(const QString &AText) const
{
    if (FProgressBox)
        FProgressBox(AText);
}

// Accepts two or three ASCII digits: "07" and "012" pass, while "7", "1000" and names with dots or
// backslashes do not. AddChildData and DeleteChildData rely on this to keep the joined path
// directly below the parent.
bool TGassanDataCtl::IsBranchFolderName(const QString &AName)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{2,3}$"));
    return re.match(AName).hasMatch();
}

// Finds the highest numeric subfolder and adds AInc. With 001 and 003 present, AInc 1 gives "004"
// (the gap is not filled) and AInc 0 gives "003", the last branch. A parent folder that does not
// exist gives an empty name, which the callers refuse.
QString TGassanDataCtl::GetChildDirName(const QString &APath, int AInc)
{
    if (!QFileInfo(PathMap::toLocal(APath)).isDir())
        return QString();
    int m = 0;
    for (const QString &name : GetSubFolderList(APath, 1)) {
        bool ok = false;
        const int n = name.toInt(&ok);
        if (ok && n > m)
            m = n;
    }
    // Checked before formatting, since 999 + 1 would give the four-digit name "1000", which is no
    // branch folder name.
    if (m + AInc > 999)
        throw EGassanFolderLimit();
    return QStringLiteral("%1").arg(m + AInc, 3, 10, QLatin1Char('0'));
}

// Gives -1 when no entry has the path; AddChildData then appends a new entry and DeleteChildData
// skips the list part.
int TGassanDataCtl::IndexOfChildData(const QString &APath) const
{
    for (int i = 0; i < FGassanChildData.size(); ++i)
        if (gassanSamePath(FGassanChildData[i].DataPath, APath))
            return i;
    return -1;
}

// The search starts at -1, so an empty list gives 0 for AInc 1; AddChildData raises that to 1.
// With rows 1, 2 and 5 the next is 6, so gaps are not reused.
int TGassanDataCtl::GetNextRowNo(int AInc) const
{
    int m = -1;
    for (const TGassanChildDataRec &e : FGassanChildData)
        m = std::max(m, e.RowNo);
    return m + AInc;
}

// Reads the branch rows registered for one parent record in the own operator group. A database
// error counts as having no rows: the result is emptied again because the failed call may have
// filled part of it.
void TGassanDataCtl::readChildRows(int ARec, std::uint8_t AKind, TDataSentakuRec &ASel)
{
    ASel = TDataSentakuRec();
    ASel.Data.Rec = ARec;
    ASel.Data.Group = SystemDef.GROUPID;
    ASel.Data.GassanDataKbn = AKind;
    try {
        FDataList->GetDataListChildRecord(ASel, false);
    } catch (const std::exception &) {
        ASel.ChildData.clear();
        ASel.ChildDataCnt = 0;
    }
}

// ------------------------------------------------------------------ reading

void TGassanDataCtl::ReadGassanData()
{
    // Reads the parent's list row, then its database and subfolders. Nothing is done without a
    // parent path or outside a stand-alone installation, and the lists then keep their former
    // content.
    if (FParentAccDataPath.isEmpty() || FDataList->AppType() != vqatSA)
        return;
    const QString P = FParentAccDataPath;
    FDataList->LocalPathToDataListRecNo(P, FParentDataRec);
    FGassanData = TGassanDataRec();
    FGassanData.RecNo = FParentDataRec;
    TDataListRec row;
    FDataList->InitDataListRecord(row, P);
    row.Rec = FParentDataRec;
    FDataList->GetDataListRecord(vqrkRec, row, true);
    // The row's share flag decides how branch rows are registered later: with 1, AddChildData and
    // DeleteChildData build the row's path from the shared parent path kept here and not from the
    // local one.
    FKyoyuKbn = row.NetDrive;
    FKyoyuParentAccDataPath = FKyoyuKbn == 1 ? row.DataPath : QString();
    FGassanData.DataPath = P;
    // Emptied before the connection is tried, so a parent that cannot be opened leaves empty lists
    // and not those of the previous parent.
    FGassanChildData.clear();
    FGassanChildMaster.clear();

    // The keeper must exist before the connect below. It puts AccInf back when the method returns,
    // which is why the values needed later are copied from AccInf into members.
    OpenDataSetKeeper keep(FDM);
    const bool wasOpen = keep.wasOpen(P);
    if (!FDM.fnAccDatConnected(SystemDef.SERVERNAME, P, false))
        return;
    fnGetAccInfo(FDM);
    // runClearing reads this later, when AccInf already belongs to another data set again or to
    // the branch.
    FParentZaimuDataType = AccInf.ZaimuDataType;
    if (IsGassanParent(AccInf.GassanDataKbn)) {
        FGassanData.SitenKanri = AccInf.SITEN_KANRI;
        FGassanData.SitenCount = AccInf.GassanChildCnt;
        // With branch management the facility codes of the database name the expected folders;
        // without it the stored branch count does.
        if (AccInf.SITEN_KANRI != 0) {
            QStringList codes;
            try {
                fb::readInOwn(datTransaction(), [&] {
                    fb::Query q(FDM.IBDatabaseDAT, datTransaction());
                    q.setSql(QStringLiteral("SELECT SCODE FROM SISETUMST\nWHERE SCODE<>''\nORDER BY SCODE"));
                    for (q.open(); !q.eof(); q.next())
                        codes << q.fieldByName(QStringLiteral("SCODE")).asString().trimmed();
                    q.close();
                });
            } catch (const std::exception &e) {
                ReportError(e, QStringLiteral("TGassanDataCtl.ReadGassanData"), QStringLiteral("施設情報の取得に失敗しました。"));
            }
            // A code that was blank before trimming is taken out. Joined to the parent path it
            // would give the parent's own folder, and the parent would be listed as its own
            // branch.
            codes.removeAll(QString());
            // The number of codes replaces the stored branch count, so the expected list and the
            // count cannot differ.
            FGassanData.SitenCount = int(codes.size());
            for (int i = 0; i < codes.size(); ++i)
                FGassanChildMaster.append({FParentDataRec, i + 1, codes[i], gassanJoin(P, codes[i])});
        } else {
            // A stored count of 3 gives the expected folders 001, 002 and 003.
            for (int i = 1; i <= FGassanData.SitenCount; ++i)
                FGassanChildMaster.append({FParentDataRec, i, QString(),
                                           gassanJoin(P, QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')))});
        }
        // From here on the list of existing branches is built from the disk, independent of what
        // the database expects. Subfolders with other than numeric names are passed over.
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        for (const QString &name : GetSubFolderList(P, 1)) {
            if (!digits.match(name).hasMatch())
                continue;
            const int n = name.toInt();
            // Number 0 is no branch, except for the folder "00" of a vqztJorvaKesh data set, where
            // it is a facility code.
            if (n <= 0 && !(AccInf.ZaimuDataType == vqztJorvaKesh && name == QStringLiteral("00")))
                continue;
            TGassanChildDataRec e;
            e.RecNo = FParentDataRec;
            // A provisional number in the order of the folders; the loop over the registered rows
            // below replaces it when the branch has a list row.
            e.RowNo = int(FGassanChildData.size()) + 1;
            if (AccInf.SITEN_KANRI != 0) {
                // Rebuilt from the number in the width the expected list uses, two digits with
                // branch management and three without, so that both lists can be compared by path:
                // 5 gives "05" here and "005" below.
                e.SCODE = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
                e.DataPath = gassanJoin(P, e.SCODE);
            } else {
                e.DataPath = gassanJoin(P, QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
            }
            FGassanChildData.append(e);
        }
        TDataSentakuRec sel;
        readChildRows(FParentDataRec, AccInf.GassanDataKbn, sel);
        for (TGassanChildDataRec &e : FGassanChildData) {
            for (const TDataListRec &r : std::as_const(sel.ChildData)) {
                // The row of a shared parent carries the shared path in DataPath, while the entry
                // was built from the local one, so either match counts.
                if (gassanSamePath(r.DataPath, e.DataPath) || gassanSamePath(r.LocalPath, e.DataPath)) {
                    e.RowNo = r.RowNo;
                    break;
                }
            }
        }
    } else {
        // The database does not call itself a merged parent, so the folders are not searched. The
        // branches come just from the registered rows, and the expected list stays empty.
        TDataSentakuRec sel;
        readChildRows(FParentDataRec, GassanMerged, sel);
        for (const TDataListRec &r : std::as_const(sel.ChildData))
            FGassanChildData.append({r.Rec, r.RowNo, QString(), r.LocalPath});
    }
    // If the parent was already the open data set, it stays connected; otherwise it is closed here
    // before the keeper restores the earlier connection.
    if (!wasOpen)
        FDM.fnAccDatDisConnected(P, true, false, false);
}

bool TGassanDataCtl::GetChildDataList(const QString &ALocalPath, TDataListArray &AChildData)
{
    // Reads the registered branches of the data set at ALocalPath without opening that data set.
    // False means a blank path; outside a stand-alone installation the answer is true with an
    // empty list.
    AChildData.clear();
    if (ALocalPath.trimmed().isEmpty())
        return false;
    if (FDataList->AppType() != vqatSA)
        return true;
    // Differs from the given path when that lies on a network drive, which matters for the choice
    // of the lookup below.
    const QString unc = GetUNCPath(ALocalPath);
    fb::OwnTransaction own(FDM.IBTransactionDEF);
    fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
    // The path is compared in upper case on both sides, so the spelling in the list does not
    // matter.
    const QString byPath = QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
    auto bindPath = [&] {
        q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
        q.paramByName(QStringLiteral("PASNAME")).setString(ALocalPath.toUpper());
    };
    q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST\n") + byPath);
    bindPath();
    q.open();
    const int cnt = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt();
    q.close();
    int rec = 0;
    QString stored;
    // The parent is looked up by its path if a row has it or if the path is a shared one. Just a
    // local path unknown to the list falls back to the folder's name as record number: a folder
    // "0012" is taken as record 12.
    if (cnt != 0 || unc != ALocalPath) {
        q.setSql(QStringLiteral("SELECT REC,PASNAME FROM DATALIST\n") + byPath);
        bindPath();
        for (q.open(); !q.eof(); q.next()) {
            rec = q.fieldByName(QStringLiteral("REC")).asInt();
            stored = q.fieldByName(QStringLiteral("PASNAME")).asString();
        }
        q.close();
    } else {
        // A folder name that is no number gives record 0.
        rec = lastFolderName(ALocalPath).toInt();
        // Record numbers repeat in every operator group: only the own one.
        q.setSql(QStringLiteral("SELECT PASNAME FROM DATALIST\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
        q.paramByName(QStringLiteral("REC")).setInt(rec);
        q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
        for (q.open(); !q.eof(); q.next())
            stored = q.fieldByName(QStringLiteral("PASNAME")).asString();
        q.close();
    }
    q.setSql(QStringLiteral("SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
                            "DATALOCK,KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN FROM CHILD_DATALIST\n"
                            "WHERE (REC=:REC AND GROUPID=:GROUPID)\nORDER BY PASNAME"));
    q.paramByName(QStringLiteral("REC")).setInt(rec);
    q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
    for (q.open(); !q.eof(); q.next()) {
        TDataListRec r;
        auto i = [&q](const char *n) { return q.fieldByName(QString::fromLatin1(n)).asInt(); };
        auto s = [&q](const char *n) { return q.fieldByName(QString::fromLatin1(n)).asString(); };
        r.Rec = i("REC");
        r.RowNo = i("ROWNO");
        r.Group = SystemDef.GROUPID;
        r.DataListName = s("ENTTEXT");
        r.Shougou = s("SHOUGOU");
        r.Nendo = i("NENDO");
        const QDate kishu = q.fieldByName(QStringLiteral("KISHU")).asDate();
        const QDate kimatu = q.fieldByName(QStringLiteral("KIMATU")).asDate();
        r.Kikan = QStringLiteral("%1 ～ %2").arg(kishu.toString(QStringLiteral("yyyy/MM/dd")),
                                                 kimatu.toString(QStringLiteral("yyyy/MM/dd")));
        r.Kishu = TDateTime::fromDate(kishu);
        r.Kimatu = TDateTime::fromDate(kimatu);
        r.NetDrive = i("NETDRIVE");
        r.DataPath = s("PASNAME");
        r.Tanto = i("TANTOU");
        r.DataKbn = i("DATATYPE");
        r.CodeKbn = i("CODETYPE");
        r.DataLock = i("DATALOCK");
        r.KyoyuLock = i("KYOYULOCK");
        r.VerMajor = i("VER_MAJOR");
        r.VerMinor = i("VER_MINOR1");
        r.VerRevision = i("VER_MINOR2");
        r.VerText = s("VER_TEXT");
        r.GassanDataKbn = std::uint8_t(i("GASSAN"));
        r.Display_DataListName = r.DataListName;
        // Swaps the stored parent path for the one the caller uses: with "\\srv\acc\0005" stored
        // and "Z:\0005" given, a branch at "\\srv\acc\0005\001" becomes "Z:\0005\001". The test
        // for an empty stored path is needed because QString::replace with an empty search text
        // inserts the replacement between the characters.
        r.LocalPath = stored.isEmpty() ? r.DataPath : QString(r.DataPath).replace(stored, ALocalPath, Qt::CaseInsensitive);
        AChildData.append(r);
    }
    q.close();
    own.commit();
    return true;
}

// ------------------------------------------------------------------ clearing

void TGassanDataCtl::runClearing()
{
    // Empties a copied parent so that it can start as a branch. It neither starts nor ends a
    // transaction: AccDataSyokika holds one around the whole, so a failing statement undoes the
    // earlier ones. FParentZaimuDataType must have been read from the parent before, as it decides
    // on the facility part at the end.
    fb::Query q(FDM.IBDatabaseDAT, datTransaction());
    // Steps do not arrive in rising order. This method reports 1 to 10, then 14 and, for one data
    // kind, 15 and 16; the generator reset in AccDataSyokika follows with 11 to 13.
    auto step = [this](int n) {
        if (FClearingStepProc)
            FClearingStepProc(n);
    };
    // Without a branch code there is no name to show, so nothing is reported.
    auto say = [this](const char *what) {
        if (!FChildSCODE.isEmpty())
            progress(QStringLiteral("分散データ[%1]の作成中です(%2)…").arg(FChildSCODE, QString::fromUtf8(what)));
    };
    auto run = [&q](const QString &sql) {
        q.setSql(sql);
        q.execute();
        q.close();
    };
    say("監査情報クリア");
    step(1);
    // The copy brings the parent's audit dates and audit lock with it; both dates go back to a
    // default TDateTime and the lock to 0.
    q.setSql(QStringLiteral("UPDATE ACCDEF1\nSET KANSA_FIXDATE=:KANSA_FIXDATE,KANSA_DATE=:KANSA_DATE,KANSA_LOCK=:KANSA_LOCK\n"
                            "WHERE REC=1"));
    q.paramByName(QStringLiteral("KANSA_FIXDATE")).setDateTime(TDateTime());
    q.paramByName(QStringLiteral("KANSA_DATE")).setDateTime(TDateTime());
    q.paramByName(QStringLiteral("KANSA_LOCK")).setInt(0);
    q.execute();
    q.close();

    say("残高クリア");
    step(2);
    // Builds the column list in pairs: n=1 gives KOMIZAN_1 and KOMIZAN_2, n=15 the columns 15 and
    // 16, so four names with 16 columns make 64. Each pair ends with a comma, which is why
    // TRIGGER_SWITCH=1 has to close the statement.
    QString kakozan = QStringLiteral("UPDATE KAKOZAN SET KISHU=0,\n");
    for (const char *col : {"KOMIZAN", "NUKIZAN", "IKKATSU", "HAIBUN"})
        for (int n = 1; n <= 16; n += 2)
            kakozan += QStringLiteral("%1_%2=0,%1_%3=0,\n").arg(QString::fromLatin1(col)).arg(n).arg(n + 1);
    run(kakozan + QStringLiteral("TRIGGER_SWITCH=1"));
    step(3);
    // KAKOZAN has to be zeroed here by hand, because the trigger that would carry the past
    // balances into this table is kept quiet by the statement before.
    run(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,\n"
                       "HAIBUN01=0,HAIBUN02=0,HAIBUN03=0,HAIBUN04=0,HAIBUN05=0,HAIBUN06=0,\n"
                       "HAIBUN07=0,HAIBUN08=0,HAIBUN09=0,HAIBUN10=0,HAIBUN11=0,HAIBUN12=0,\n"
                       "HAIBUN13=0,HAIBUN14=0,HAIBUN15=0,HAIBUN16=0,KAKOZAN=0,KISHU_KOMI=0,KISHU_NUKI=0"));
    step(4);
    run(QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAS_NUK=0,KAS_TAX=0,\n"
                       "BYOSAN=0,BYOSOKU=0,RYOSAN=0,KAR_IKKATSU=0,KAS_IKKATSU=0"));
    step(5);
    run(QStringLiteral("UPDATE KAMOKU_TAX SET KAR=0,KAS=0"));
    step(6);
    run(QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=0"));

    say("仕訳クリア");
    step(7);
    // The second rows go with the lines: left behind, they would collide
    // with the record numbers the branch draws after the reset below.
    run(QStringLiteral("DELETE FROM SIWAKE2"));
    run(QStringLiteral("DELETE FROM SIWAKE"));
    step(8);
    run(QStringLiteral("DELETE FROM KAKOSIWAKE1"));
    step(9);
    run(QStringLiteral("DELETE FROM KAKOSIWAKE2"));
    step(10);
    run(QStringLiteral("DELETE FROM KS_SISAN"));

    step(14);
    // Both settings go through the clearing's transaction, so a rollback takes them back too. The
    // copied count is the parent's, and a branch has no branches of its own.
    WriteAccRegIn(datTransaction(), Group, KeyKind, TypeInt, QStringLiteral("10"));
    WriteAccRegIn(datTransaction(), Group, KeyCount, TypeInt, QStringLiteral("0"));

    if (FParentZaimuDataType == vqztJorvaKesh) {
        say("施設調整");
        step(15);
        // Keeps the branch's own facility and the blank one. The code is bound as a parameter,
        // unlike the fixed statements above.
        q.setSql(QStringLiteral("DELETE FROM SISETUMST\nWHERE (SCODE NOT IN (' ', :SCODE))"));
        q.paramByName(QStringLiteral("SCODE")).setString(FChildSCODE);
        q.execute();
        q.close();
        // Facility "00" additionally loses balance rows that exist for the blank facility alone. A
        // combination of account, sub-account and department held by ' ' and '01' counts 2 and
        // stays; one held by ' ' alone counts 1 and goes. One held by '01' alone also counts 1,
        // but the delete with SCODE ' ' finds no such row.
        if (FChildSCODE == QStringLiteral("00")) {
            step(16);
            struct Key {
                QString s, k, h, b;
            };
            // The keys are collected first because the same query object then runs the deletes,
            // and because rows should not be removed from a table while the grouping over it is
            // still being read.
            QList<Key> keys;
            q.setSql(QStringLiteral("SELECT ' ' AS SCODE,KCODE,HCODE,BCODE FROM KAMOKU_SZ\nGROUP BY KCODE,HCODE,BCODE\n"
                                    "HAVING COUNT(SCODE)=1"));
            for (q.open(); !q.eof(); q.next())
                keys.append({q.fieldByName(QStringLiteral("SCODE")).asString(), q.fieldByName(QStringLiteral("KCODE")).asString(),
                             q.fieldByName(QStringLiteral("HCODE")).asString(), q.fieldByName(QStringLiteral("BCODE")).asString()});
            q.close();
            q.setSql(QStringLiteral("DELETE FROM KAMOKU_SZ\nWHERE SCODE=:SCODE AND KCODE=:KCODE AND HCODE=:HCODE AND BCODE=:BCODE"));
            for (const Key &k : std::as_const(keys)) {
                q.paramByName(QStringLiteral("SCODE")).setString(k.s);
                q.paramByName(QStringLiteral("KCODE")).setString(k.k);
                q.paramByName(QStringLiteral("HCODE")).setString(k.h);
                q.paramByName(QStringLiteral("BCODE")).setString(k.b);
                q.execute();
            }
            q.close();
        }
    }
}

void TGassanDataCtl::AccDataSyokika(const QString &AChildPath, const QString &AChildSCODE)
{
    // Turns the copied database in AChildPath into an empty branch in two phases: first the
    // clearing in a transaction, then, after its commit, the generators. An empty path is ignored
    // without an error; other failures reach the caller as exceptions. The data set is
    // disconnected at the end, on success as on failure.
    if (AChildPath.isEmpty())
        return;
    FChildAccDataPath = AChildPath;
    FChildSCODE = AChildSCODE;
    const QString ctx = QStringLiteral("TGassanDataCtl.AccDataSyokika");
    if (!FDM.fnAccDatConnected(SystemDef.SERVERNAME, FChildAccDataPath, true))
        throw std::runtime_error(MsgSyokika.toStdString());
    fb::Transaction &tr = datTransaction();
    // Everything that a rollback can undo runs in one transaction; nothing
    // of it is kept unless all of it worked.
    auto fail = [&](bool own, const std::exception &e) {
        // A transaction the caller had started is neither rolled back nor reported on here; the
        // exception passed on leaves both to the caller. The disconnect follows in either case, so
        // the staged file is not held open.
        if (own) {
            // A database error goes through the common database error handling, another exception
            // is shown with its own text.
            if (const auto *fe = dynamic_cast<const fb::Error *>(&e))
                IBErrorProc(*fe, ctx, MsgSyokika, true);
            else
                ShowDetailMessage(MsgSyokika, QString::fromUtf8(e.what()));
            fb::rollbackQuietly(tr);
        }
        FDM.fnAccDatDisConnected(FChildAccDataPath, true, false, false);
    };
    // Must be asked before the start below, since afterwards it could not be told who began the
    // transaction.
    const bool own = !tr.inTransaction();
    try {
        if (own)
            tr.start();
        runClearing();
        if (own)
            tr.commit();
    } catch (const std::exception &e) {
        fail(own, e);
        throw;
    }
    // Generators are not undone by a rollback: reset only after the commit.
    try {
        // The reset comes after the journal tables were emptied, so numbering from the start
        // cannot meet a number still in use.
        fb::OwnTransaction gen(tr);
        fb::Query q(FDM.IBDatabaseDAT, tr);
        auto step = [this](int n) {
            if (FClearingStepProc)
                FClearingStepProc(n);
        };
        // Makes 102 names: the record generator, SIWAKE00_GEN to SIWAKE99_GEN, and KSSISAN_GEN.
        // The loop reports step 11 for the first, 12 for the hundred in between and 13 for the
        // last.
        QStringList names{QStringLiteral("SIWAKE_REC_GEN")};
        for (int i = 0; i < 100; ++i)
            names << QStringLiteral("SIWAKE%1_GEN").arg(i, 2, 10, QLatin1Char('0'));
        names << QStringLiteral("KSSISAN_GEN");
        for (int i = 0; i < names.size(); ++i) {
            step(i == 0 ? 11 : i == names.size() - 1 ? 13 : 12);
            // SQL takes no parameter for a generator's name, so it is put into the text; the names
            // come just from the list built above.
            q.setSql(QStringLiteral("SET GENERATOR %1 TO 0").arg(names[i]));
            q.execute();
            q.close();
        }
        gen.commit();
    } catch (const std::exception &e) {
        fail(true, e);
        throw;
    }
    // AddChildData fills the branch's list row from FSelDataInfo, so this must be read after the
    // clearing to show the branch's state and not the parent's.
    FDataInfomation->ReadIniFile(FChildAccDataPath, FSelDataInfo);
    FDM.fnAccDatDisConnected(FChildAccDataPath, true, false, false);
}

// ---------------------------------------------------------- add and remove

bool TGassanDataCtl::AddChildData(const QString &AFolder)
{
    // Makes one branch: copy into a stage, clear there, commit the stage, write the list row,
    // finish the stage. False means nothing was added; an exception from writing the row is passed
    // on after the folder was put back. AFolder is the facility code with branch management;
    // without it an empty AFolder takes the next free number.
    const QString P = FParentAccDataPath;
    if (P.isEmpty())
        return false;
    QString N;
    if (FGassanData.SitenKanri != 0) {
        N = AFolder;
        FChildSCODE = AFolder;
    } else {
        N = AFolder.isEmpty() ? GetChildDirName(P, 1) : AFolder;
        FChildSCODE.clear();
    }
    // A name that is not a branch folder would put the copy elsewhere.
    if (N.isEmpty() || !IsBranchFolderName(N)) {
        // The code was set above, before the name was tested, so it has to be cleared on this way
        // out too.
        FChildSCODE.clear();
        return false;
    }
    // Created after the argument checks and before the first change of the connection, so each
    // return below reopens what the user had open.
    OpenDataSetKeeper keep(FDM);
    const QString child = gassanJoin(P, N);
    FChildAccDataPath = child;
    // FChildAccDataPath and FChildSCODE hold the branch being worked on just for this call;
    // runClearing reads the code for its texts and its facility part. Every way out from here
    // resets both.
    auto clear = [this] {
        FChildAccDataPath.clear();
        FChildSCODE.clear();
    };
    // The branch is copied and emptied in a stage beside its folder and put in
    // place in one step: a killed addition never leaves a half-emptied copy of
    // the merged data set under a branch's name, and the next look at the
    // merged data set's folder finishes or removes its stage.
    // The branch goes into a folder of its name (a folder made for it is
    // taken in); anything else standing there is not ours to move aside.
    if (const QFileInfo there(PathMap::toLocal(child)); there.isSymLink() || (there.exists() && !there.isDir())) {
        clear();
        return false;
    }
    TReplaceStage stage(P, {N});
    if (stage.Make() != 0) {
        clear();
        return false;
    }
    // From here to the commit the work is done on this path inside the stage, not on the branch's
    // final one.
    const QString built = stage.Item(N);
    if (!DirectoryExistsEx(built)) {
        clear();
        return false;
    }
    // Copy the parent's file only while no connection of ours is attached to it.
    keep.release(P);
    // The source is the parent's full database, so the new branch starts with the same accounts,
    // departments and settings, which the later structure check compares.
    const QString from = gassanJoin(P, ProductConst.DataFile);
    const QString to = gassanJoin(built, ProductConst.DataFile);
    // A copy procedure set from outside replaces the live copy; it must answer true for success as
    // copyLiveDataSet does.
    if (!(FCopyProc ? FCopyProc(from, to) : copyLiveDataSet(from, to))) {
        clear();
        return false;
    }
    try {
        // This sets FChildAccDataPath to the stage, so the final path has to be assigned again
        // afterwards.
        AccDataSyokika(built, FChildSCODE);
    } catch (const std::exception &) {
        // The clearing may have failed with the staged database still attached, and its file could
        // then not be removed with the stage.
        keep.release(built);
        clear();
        return false;
    }
    // The commit below moves the folder, which needs its database file closed.
    keep.release(built);
    FChildAccDataPath = child;
    // Read before the new entry is appended. An empty list gives 0, which is raised to 1 as the
    // first row number.
    const int rowNo = std::max(GetNextRowNo(1), 1);
    // For a shared parent the row carries the shared path with the same folder name, plus the
    // share flag and the share lock; a local parent gets the local path.
    if (FKyoyuKbn != 0) {
        FDataList->InitDataListRecord(FSelData, gassanJoin(FKyoyuParentAccDataPath, N));
        FSelData.NetDrive = FKyoyuKbn;
        FSelData.KyoyuLock = 1;
    } else {
        FDataList->InitDataListRecord(FSelData, child);
    }
    FSelData.Rec = FGassanData.RecNo;
    FSelData.RowNo = rowNo;
    FSelData.GassanDataKbn = GassanBranch;
    // The order matters: the path, record, row number and kind are set first, then the data-set
    // information read by AccDataSyokika is added to the row.
    FDataList->DataInfoRecToDataListRec(FSelDataInfo, FSelData);
    // The list row follows the folder: a row that cannot be written puts the
    // folder back as it was (a kill in between leaves the branch in place,
    // and the look at the merged data set's row lists it).
    if (stage.CommitKeepingOld() != 0) {
        clear();
        return false;
    }
    // A false answer and an exception are told apart, but both lead to Undo, so a folder without
    // its list row does not remain.
    bool listed = false;
    try {
        listed = FDataList->UpdateDataListChildRecord(FSelData, 0, true);
    } catch (...) {
        stage.Undo();
        clear();
        throw;
    }
    if (!listed) {
        stage.Undo();
        clear();
        return false;
    }
    // Comes after the row is written, since Undo needs what the commit kept of the old folder.
    stage.Finish();
    // An entry with this path may already exist, for example when the branch is made again; it is
    // then updated in place, so one folder does not appear twice.
    int idx = IndexOfChildData(child);
    if (idx < 0) {
        FGassanChildData.append(TGassanChildDataRec());
        idx = int(FGassanChildData.size()) - 1;
    }
    TGassanChildDataRec &e = FGassanChildData[idx];
    e.RecNo = FGassanData.RecNo;
    e.RowNo = rowNo;
    e.SCODE = FGassanData.SitenKanri != 0 ? N : QString();
    e.DataPath = child;
    clear();
    return true;
}

bool TGassanDataCtl::DeleteChildData(const QString &AFolder)
{
    // Deletes one branch folder and its list row. Without branch management an empty AFolder means
    // the highest number, so with 001 to 003 present the branch 003 goes.
    const QString P = FParentAccDataPath;
    if (P.isEmpty())
        return false;
    QString N;
    if (FGassanData.SitenKanri != 0) {
        N = AFolder;
        FChildSCODE = AFolder;
    } else {
        N = AFolder.isEmpty() ? GetChildDirName(P, 0) : AFolder;
        FChildSCODE.clear();
    }
    if (N.isEmpty() || !IsBranchFolderName(N)) {
        FChildSCODE.clear();
        return false;
    }
    OpenDataSetKeeper keep(FDM);
    const QString child = gassanJoin(P, N);
    FChildAccDataPath = child;
    // The data module may have this very branch open, and its file could not be deleted then. The
    // keeper tries to restore the former connection at the end.
    keep.release(child);
    // The return value tells of the folder alone; the list entry and the row are handled below
    // whatever the outcome was.
    const bool result = SHFileDelete(child, shfoDelete, false, false);
    const int idx = IndexOfChildData(child);
    if (idx >= 0) {
        const TGassanChildDataRec e = FGassanChildData[idx];
        // The path must be built by the same rule as in AddChildData, since it belongs to the row
        // that was registered there.
        if (FKyoyuKbn != 0) {
            FDataList->InitDataListRecord(FSelData, gassanJoin(FKyoyuParentAccDataPath, N));
            FSelData.NetDrive = FKyoyuKbn;
        } else {
            FDataList->InitDataListRecord(FSelData, child);
        }
        FSelData.Rec = e.RecNo;
        FSelData.RowNo = e.RowNo;
        FSelData.GassanDataKbn = GassanBranch;
        try {
            // An error here is swallowed so that the entry still leaves the list in memory; the
            // result keeps telling of the folder.
            FDataList->DeleteDataListChildRecord(FSelData, false);
        } catch (const std::exception &) {
        }
        FGassanChildData.removeAt(idx);
    }
    FChildAccDataPath.clear();
    FChildSCODE.clear();
    return result;
}

bool TGassanDataCtl::ChildDataSaisakusei()
{
    // Brings the existing branches in line with the expected ones, as ReadGassanData left both
    // lists. Without branch management just the number counts; with it the folders are compared by
    // path.
    auto has = [](const TGassanChildDataArray &list, const QString &path) {
        return std::any_of(list.cbegin(), list.cend(),
                           [&](const TGassanChildDataRec &e) { return gassanSamePath(e.DataPath, path); });
    };
    if (FGassanData.SitenKanri == 0) {
        progress(QStringLiteral("分散データの整合処理中です…"));
        // Positive when branches are missing, negative when there are too many. With 5 expected
        // and 3 present, two are added at the end; with 2 expected and 4 present, the two highest
        // numbers are deleted.
        const int missing = int(FGassanChildMaster.size()) - int(FGassanChildData.size());
        // The count was fixed before the loop, so an addition that fails does not make it run on.
        for (int i = 0; i < missing; ++i)
            AddChildData(QString());
        for (int i = 0; i < -missing; ++i)
            DeleteChildData(QString());
        return false;
    }
    // Missing branches are made first, then the surplus ones removed.
    const TGassanChildDataArray master = FGassanChildMaster;
    for (const TGassanChildDataRec &m : master) {
        if (has(FGassanChildData, m.DataPath))
            continue;
        progress(QStringLiteral("分散データ[%1]の作成中です…").arg(m.SCODE));
        AddChildData(m.SCODE);
    }
    // There is no step in the loop head: after a successful delete the next entry has moved to
    // index i. The index moves on for a branch that is kept, or when the delete left the list
    // unchanged, without which the loop would not end.
    for (int i = 0; i < FGassanChildData.size();) {
        const TGassanChildDataRec e = FGassanChildData[i];
        if (has(master, e.DataPath)) {
            ++i;
            continue;
        }
        progress(QStringLiteral("分散データ[%1]の削除中です…").arg(e.SCODE));
        const int before = int(FGassanChildData.size());
        DeleteChildData(e.SCODE);
        if (FGassanChildData.size() == before)
            ++i;
    }
    return false;
}

bool TGassanDataCtl::ChildDataZenSakujyo()
{
    // Removes the branches registered for the parent. It reads the parent's row by path and
    // rebuilds the list itself, so it does not depend on an earlier ReadGassanData.
    if (FParentAccDataPath.isEmpty())
        return false;
    TDataListRec row;
    FDataList->InitDataListRecord(row, FParentAccDataPath);
    FDataList->GetDataListRecord(vqrkPath, row, true);
    // DeleteChildData needs the share flag and the shared path set here to build the paths of the
    // list rows.
    FParentDataRec = row.Rec;
    FKyoyuKbn = row.NetDrive;
    FKyoyuParentAccDataPath = FKyoyuKbn == 1 ? row.DataPath : QString();
    FGassanChildData.clear();
    FGassanChildMaster.clear();
    TDataSentakuRec sel;
    // Branches are taken from the list rows, so a folder without a row is not touched.
    readChildRows(FParentDataRec, GassanMerged, sel);
    for (const TDataListRec &r : std::as_const(sel.ChildData))
        FGassanChildData.append({r.Rec, r.RowNo, QString(), r.LocalPath});
    // Runs backwards because each deletion takes its entry out of the list. The call stands before
    // the && so that one failure does not skip the remaining branches; the result is true if every
    // folder was deleted.
    bool all = true;
    for (int i = int(FGassanChildData.size()) - 1; i >= 0; --i)
        all = DeleteChildData(lastFolderName(FGassanChildData[i].DataPath)) && all;
    return all;
}

void TGassanDataCtl::SetGassanDataKbn(std::uint8_t AGassanDataKbn, int ACount)
{
    // Writes the data set's merge kind and branch count into the parent's own settings. A parent
    // that cannot be opened leaves them unchanged and raises no error from here.
    if (FParentAccDataPath.isEmpty())
        return;
    OpenDataSetKeeper keep(FDM);
    if (!FDM.fnAccDatConnected(SystemDef.SERVERNAME, FParentAccDataPath, false))
        return;
    // A normal data set and a branch have no branches below them, so the given count is replaced
    // by 0 for these kinds.
    if (AGassanDataKbn == GassanNormal || AGassanDataKbn == GassanBranch)
        ACount = 0;
    try {
        WriteAccReg(Group, KeyKind, TypeInt, QString::number(AGassanDataKbn));
        WriteAccReg(Group, KeyCount, TypeInt, QString::number(ACount));
    } catch (...) {
        // The parent is closed on the error path as well, before the keeper reopens what was open
        // earlier.
        FDM.fnAccDatDisConnected(FParentAccDataPath, true, true, false);
        throw;
    }
    FDM.fnAccDatDisConnected(FParentAccDataPath, true, true, false);
}

// ------------------------------------------------------------------ merge back

namespace {

// Marks the log entries written by logEntry as belonging to the merge.
const QString GassanID = QStringLiteral("DataGassan");

// Guards the generator names, which are built from the code as text. A blank code, "7" or "123"
// has no generator of its own.
bool isTwoDigitCode(const QString &ACode)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{2}$"));
    return re.match(ACode).hasMatch();
}

} // namespace

// Names the department setting for the message of CheckDataTaikei; a value outside 0 to 2 gives an
// empty text.
QString GetBumonKanriName(int AKbn)
{
    switch (AKbn) {
    case 0:
        return QStringLiteral("使用しない");
    case 1:
        return QStringLiteral("損益科目");
    case 2:
        return QStringLiteral("全科目");
    default:
        return QString();
    }
}

// Status 0 means that neither an error nor the success entry has been logged yet.
void TGassanDataCtl::ClearGassanLog()
{
    FSyoriLog.clear();
    FStatus = 0;
}

// The status is worked out again from the whole log after each entry, so FStatus follows the log
// and is not set by the merge steps themselves.
void TGassanDataCtl::AddGassanLog()
{
    FSyoriLog.append(FSyoriInfo);
    FStatus = GetGassanStatus();
}

// Takes the code of the last entry, but stops at the first error or at code 1. Codes 0, -110
// (error), 0 give -110, so an error cannot be covered by what is logged later; 0, 0, 1 give 1.
// Since 1 also stops the search, the success entry has to be the last of a run. An empty log gives
// 0.
int TGassanDataCtl::GetGassanStatus() const
{
    int status = 0;
    for (const TCorvaneSyoriInfo &e : FSyoriLog) {
        status = e.StatusCode;
        if (e.StatusType == vqstError || e.StatusCode == 1)
            break;
    }
    return status;
}

// The one way the merge steps report: errors use negative codes, progress and warnings 0, and
// success 1. The step's return value comes from the status this call updates.
void TGassanDataCtl::logEntry(TVqStatusType AType, int ACode, const QString &AText)
{
    FSyoriInfo.ID = GassanID;
    FSyoriInfo.StatusType = AType;
    FSyoriInfo.StatusCode = ACode;
    FSyoriInfo.Text = AText;
    AddGassanLog();
}

// Puts back what DataGassanClear remembered in FSavedGenerators, which it needs because a rollback
// leaves generators changed. With nothing remembered it does nothing.
void TGassanDataCtl::RestoreGeneratorValues()
{
    for (const auto &g : std::as_const(FSavedGenerators))
        FDM.SetGeneratorValue(g.first, g.second);
}

// Prepares the merged data set for a merge by zeroing its amounts and deleting its entries, for
// one facility or, with an empty ASCODE, for the whole data set. A structure check needs no
// clearing and returns at once. AccInf must describe the open merged data set.
bool TGassanDataCtl::DataGassanClear(const QString &ASCODE, TVqGassanKbn AGassanKbn)
{
    FGassanKbn = AGassanKbn;
    if (AGassanKbn == vqgkDataCheck)
        return true;
    fb::Transaction &tr = datTransaction();
    // If the caller already has a transaction running, the commit or rollback stays with the
    // caller.
    const bool started = !tr.inTransaction();
    const TACCINF accBefore = AccInf;
    // Emptied first, so that a failure before the generators are read does not put back values
    // from an earlier call.
    FSavedGenerators.clear();
    try {
        if (started)
            tr.start();
        fb::Query q(FDM.IBDatabaseDAT, tr);
        // The condition is appended to the statements run through the helper below, so those
        // tables need an SCODE column. Statements without one are executed directly.
        const bool byCode = !ASCODE.isEmpty();
        const QString where = byCode ? QStringLiteral("\nWHERE SCODE=:SCODE") : QString();
        auto step = [this](int n) {
            if (FClearingStepProc)
                FClearingStepProc(n);
        };
        auto run = [&](const QString &sql) {
            q.setSql(sql + where);
            if (byCode)
                q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
            q.execute();
            q.close();
        };

        step(1);
        // AccInf is changed together with the table, so the program sees the same audit state as
        // the database. The copy taken above undoes this if a statement fails.
        AccInf.KANSA_FIXDATE = TDateTime();
        AccInf.KANSA_DATE = TDateTime();
        AccInf.KANSA_LOCK = 0;
        q.setSql(QStringLiteral("UPDATE ACCDEF1\nSET KANSA_FIXDATE=:KANSA_FIXDATE,KANSA_DATE=:KANSA_DATE,KANSA_LOCK=:KANSA_LOCK\n"
                                "WHERE REC=1"));
        q.paramByName(QStringLiteral("KANSA_FIXDATE")).setDateTime(AccInf.KANSA_FIXDATE);
        q.paramByName(QStringLiteral("KANSA_DATE")).setDateTime(AccInf.KANSA_DATE);
        q.paramByName(QStringLiteral("KANSA_LOCK")).setInt(AccInf.KANSA_LOCK);
        q.execute();
        q.close();

        // Past balances are cleared just for the full merge, the same kind for which GassanZandaka
        // adds them again; clearing them for another kind would lose them.
        if (AGassanKbn == vqgkDataGassan) {
            step(2);
            // TRIGGER_SWITCH=1 keeps KAKOZAN_AFTER_UPDATE quiet; the trigger's
            // work (KAMOKU_SZ.KAKOZAN) is zeroed by the next statement.
            QString kakozan = QStringLiteral("UPDATE KAKOZAN SET KISHU=0,\n");
            // Three names with 16 columns make 48. The HAIBUN columns are left out here, unlike in
            // runClearing, so those values stay in the merged data set.
            for (const char *col : {"KOMIZAN", "NUKIZAN", "IKKATSU"})
                for (int n = 1; n <= 16; n += 2)
                    kakozan += QStringLiteral("%1_%2=0,%1_%3=0,\n").arg(QString::fromLatin1(col)).arg(n).arg(n + 1);
            run(kakozan + QStringLiteral("TRIGGER_SWITCH=1"));
            run(QStringLiteral("UPDATE KAMOKU_SZ SET KAKOZAN=0"));
        }
        step(3);
        run(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,KISHU_KOMI=0,KISHU_NUKI=0"));
        step(4);
        run(QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAS_NUK=0,KAS_TAX=0,\nBYOSAN=0,KAR_IKKATSU=0,KAS_IKKATSU=0"));
        step(5);
        run(QStringLiteral("UPDATE KAMOKU_TAX SET KAR=0,KAS=0"));
        step(6);
        run(QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=0"));
        // SIWAKE2 is cleared by looking up the facility in SIWAKE through the record number. It
        // has to run before SIWAKE is emptied, or the EXISTS test would find nothing and the
        // second rows would remain.
        step(7);
        // The entries' second rows go with them: left behind, they would
        // collide with the record numbers the merge draws after the reset.
        q.setSql(byCode ? QStringLiteral("DELETE FROM SIWAKE2 S2\n"
                                         "WHERE EXISTS (SELECT 1 FROM SIWAKE S WHERE S.REC=S2.REC AND S.SCODE=:SCODE)")
                        : QStringLiteral("DELETE FROM SIWAKE2"));
        if (byCode)
            q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.execute();
        q.close();
        run(QStringLiteral("DELETE FROM SIWAKE"));

        step(8);
        // Generators are not transactional: remember each value first so a
        // rollback can put it back.
        QStringList gens;
        // For a single facility the record generator is left alone: the other facilities keep
        // their entries, and starting again at 0 would give out numbers they still use.
        if (byCode) {
            // Only a two-digit code names a generator.
            if (isTwoDigitCode(ASCODE))
                gens << QStringLiteral("SIWAKE%1_GEN").arg(ASCODE);
        } else {
            gens << QStringLiteral("SIWAKE_REC_GEN");
            for (int n = 0; n <= 99; ++n)
                gens << QStringLiteral("SIWAKE%1_GEN").arg(n, 2, 10, QLatin1Char('0'));
        }
        // All values are read before the first one is set to 0, so a failure halfway through the
        // resetting still finds the full list to put back.
        for (const QString &g : std::as_const(gens))
            FSavedGenerators.append({g, FDM.GetGeneratorValue(g)});
        for (const QString &g : std::as_const(gens))
            FDM.SetGeneratorValue(g, 0);

        // This table is emptied without regard to the facility, also when a code was given.
        if (AccInf.KobetuGenka_Use == 1) {
            step(9);
            q.setSql(QStringLiteral("DELETE FROM KOBETU"));
            q.execute();
            q.close();
        }
        if (started)
            tr.commit();
    } catch (const std::exception &) {
        // AccInf goes back in either case. The database and the generators are put back here just
        // for an own transaction; with the caller's transaction the remembered values stay in
        // FSavedGenerators.
        AccInf = accBefore;
        if (started) {
            fb::rollbackQuietly(tr);
            try {
                RestoreGeneratorValues();
            } catch (const std::exception &) {
            }
        }
        // Logged after the rollback, then the original exception is passed on. Errors while
        // putting the generators back are swallowed above so that they do not replace it.
        logEntry(vqstError, -101, QStringLiteral("会計データのクリア処理に失敗しました。"));
        throw;
    }
    return true;
}

// Opens the branch as the read side of the merge: a work folder, a connection and a read-only
// transaction. An exception can leave a part of these behind; DisconnectBranch, called by
// DataGassan's error path, the next connect and the destructor, clears them.
void TGassanDataCtl::ConnectBranch(const QString &AAccPath)
{
    DisconnectBranch();
    if (!FBunsanIBDatabase)
        FBunsanIBDatabase = std::make_unique<fb::Database>();
    // The run works in a folder of its own (the branch copy, the journal
    // file), removed when the branch is closed.
    const QString tempRoot = LocalTempFolder();
    // An empty or relative temp path would put the work folder below the current directory of the
    // process, so it is refused.
    if (!QDir::isAbsolutePath(tempRoot))
        throw std::runtime_error("cannot create the merge work folder");
    QDir().mkpath(tempRoot);
    // The random part of the name keeps two runs at the same time out of each other's copy and
    // journal file.
    FWorkDir = std::make_unique<QTemporaryDir>(QDir(tempRoot).filePath(QStringLiteral("Gassan-XXXXXX")));
    if (!FWorkDir->isValid()) {
        FWorkDir.reset();
        throw std::runtime_error("cannot create the merge work folder");
    }
    fb::ConnectParams p;
    const QString host = SystemDef.SERVERNAME;
    // With a server the branch is attached directly under its engine name; no copy is made.
    if (TDM::UseServerName(AppType, host)) {
        p.database = engineName(AAccPath);
    } else {
        // Every attachment writes into the database file; a copy keeps the
        // branch data set itself untouched by the merge. Another program may
        // write the branch meanwhile: the engine copies it.
        const QString copy = FWorkDir->filePath(ProductConst.DataFile);
        if (!copyLiveDataSet(gassanJoin(AAccPath, ProductConst.DataFile), copy))
            throw std::runtime_error("cannot copy the branch data set");
        // The copy may carry over restrictive file rights, but the engine has to write into the
        // file it attaches.
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        p.database = copy;
    }
    p.user = SystemDef.IBUSER;
    p.password = SystemDef.PASWORD;
    p.charSet = DbCharSet;
    p.dialect = 3;
    p.localOnly = !TDM::UseServerName(AppType, host);
    FBunsanIBDatabase->connect(p);
    // A snapshot shows the same state for the whole run, so accounts, balances and entries read
    // one after another fit together even if someone changes the branch meanwhile.
    FBunsanIBTransaction = std::make_unique<fb::Transaction>(*FBunsanIBDatabase, fb::TransactionKind::Snapshot);
    FBunsanIBTransaction->setReadOnly(true);
    FBunsanIBTransaction->start();
}

// The order is fixed: end the transaction, close the connection, then remove the folder, because
// the copied database in it is in use until the connection is closed. Each part is tested first,
// so a call without an open branch or a second call does nothing.
void TGassanDataCtl::DisconnectBranch()
{
    if (FBunsanIBTransaction && FBunsanIBTransaction->inTransaction())
        fb::rollbackQuietly(*FBunsanIBTransaction);
    FBunsanIBTransaction.reset();
    if (FBunsanIBDatabase && FBunsanIBDatabase->isConnected())
        FBunsanIBDatabase->disconnect();
    FWorkDir.reset();
}

bool TGassanDataCtl::BranchConnected() const
{
    return FBunsanIBDatabase && FBunsanIBDatabase->isConnected();
}

// The sorting puts the highest version first, and just that row is read. Without a row the version
// counts as 0.0.0 and is refused. The return value is the run's status, negative after an error.
int TGassanDataCtl::CheckDataVersion()
{
    fb::Query q(*FBunsanIBDatabase, *FBunsanIBTransaction);
    q.setSql(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
    q.open();
    int major = 0, minor = 0, rev = 0;
    if (!q.eof()) {
        major = q.fieldByName(QStringLiteral("MAJOR")).asInt();
        minor = q.fieldByName(QStringLiteral("MINOR1")).asInt();
        rev = q.fieldByName(QStringLiteral("MINOR2")).asInt();
    }
    q.close();
    // Both tests can log an entry for the same branch; the status then comes from the first.
    if (SystemDef.AppVerMajor >= 6 && major < 6)
        logEntry(vqstError, -100, QStringLiteral("データバージョンがVer6.0.0に達していません。"));
    // 10.0.3 is refused, while 10.0.4 and 10.1.0 pass, since the last number counts just within
    // 10.0.
    if (major < 10 || (major == 10 && minor == 0 && rev < 4))
        logEntry(vqstError, -100, QStringLiteral("データバージョンがVer10.0.4に達していません。"));
    return FStatus;
}

// Compares the branch's basic settings with those of the merged data set in AccInf, which must be
// current. Differences are logged one by one without stopping, so the user sees them together. The
// branch's facility and department settings are kept for the later steps.
int TGassanDataCtl::CheckDataTaikei()
{
    fb::Query q(*FBunsanIBDatabase, *FBunsanIBTransaction);
    q.setSql(QStringLiteral("SELECT DATATYPE,CODETYPE,SHOUGOU,KISHU,KIMATU,SIME,KAISINO,SITEN,BUMON,SHOUHYOU FROM ACCDEF1"));
    int dataType = 0, sime = 0, kaisino = 0, siten = 0, bumon = 0;
    TDateTime kishu, kimatu;
    for (q.open(); !q.eof(); q.next()) {
        dataType = q.fieldByName(QStringLiteral("DATATYPE")).asInt();
        kishu = q.fieldByName(QStringLiteral("KISHU")).asDateTime();
        kimatu = q.fieldByName(QStringLiteral("KIMATU")).asDateTime();
        sime = q.fieldByName(QStringLiteral("SIME")).asInt();
        kaisino = q.fieldByName(QStringLiteral("KAISINO")).asInt();
        siten = q.fieldByName(QStringLiteral("SITEN")).asInt();
        bumon = q.fieldByName(QStringLiteral("BUMON")).asInt();
    }
    q.close();
    const QString kindName = fnGetDataTypeName(dataType);

    // A setting of the branch: its number, AIfNotNumber for another text and
    // AIfMissing without a row.
    auto setting = [&](const char *ACode, int AIfNotNumber, int AIfMissing) {
        // Example with the digits of the cost code, called with 3 and 0: the text "8" gives 8, a
        // text such as "x" gives 3, and no row at all gives 0.
        q.setSql(QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG\nWHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
        q.paramByName(QStringLiteral("AGROUP")).setString(QStringLiteral("基本設定"));
        q.paramByName(QStringLiteral("ACODE")).setString(QString::fromUtf8(ACode));
        bool found = false;
        QString text;
        for (q.open(); !q.eof(); q.next()) {
            found = true;
            text = q.fieldByName(QStringLiteral("ATEXT")).asString();
        }
        q.close();
        if (!found)
            return AIfMissing;
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok ? v : AIfNotNumber;
    };
    auto diff = [this](const QString &AMessage, const QString &ADetail) {
        logEntry(vqstError, -110, AMessage + ADetail);
    };
    auto pair = [](const QString &a, const QString &b) { return QStringLiteral("（%1≠%2）").arg(a, b); };
    auto date = [](TDateTime d) { return HizukeToStr(QStringLiteral("yyyy/mm/dd"), 2, d); };

    if (AccInf.DATATYPE != dataType)
        diff(QStringLiteral("データ区分に違いがありました。"), pair(AccInf.DATATYPENAME, kindName));
    if (AccInf.KISHU != kishu)
        diff(QStringLiteral("会計期間（期首）に違いがありました。"), pair(date(AccInf.KISHU), date(kishu)));
    if (AccInf.KIMATU != kimatu)
        diff(QStringLiteral("会計期間（期末）に違いがありました。"), pair(date(AccInf.KIMATU), date(kimatu)));
    if (AccInf.SIME != sime)
        diff(QStringLiteral("締日に違いがありました。"), QStringLiteral("（%1日≠%2日）").arg(AccInf.SIME).arg(sime));
    if (AccInf.KAISINO != kaisino)
        diff(QStringLiteral("開始月に違いがありました。"), QStringLiteral("（%1≠%2）").arg(AccInf.KAISINO).arg(kaisino));
    if (AccInf.BUMON_KANRI != bumon)
        diff(QStringLiteral("部門管理区分に違いがありました。"), pair(GetBumonKanriName(AccInf.BUMON_KANRI), GetBumonKanriName(bumon)));
    // The digit settings are compared just for these two product flags. A missing row counts as 0
    // for the sub-account code but as 1 for the department code.
    if (MervaDataFlg == 1 || MervaDataFlg == 2) {
        if (int(AccInf.HCodeLenMode) != setting("補助コード桁数", 0, 0))
            diff(QStringLiteral("補助コードの最大桁数の設定に違いがありました。"), QString());
        if (int(AccInf.BCodeLenMode) != setting("部門コード桁数", 0, 1))
            diff(QStringLiteral("部門コードの最大桁数の設定に違いがありました。"), QString());
    }
    // The digits of the cost code matter just when both data sets use individual costing; if one
    // does not, the differing use is the message and the digits are not compared.
    const int kobetu = setting("個別原価使用区分", 0, 0);
    if (AccInf.KobetuGenka_Use != kobetu)
        diff(AccInf.KobetuGenkaAlias + QStringLiteral("管理区分に違いがありました。"), QString());
    else if (kobetu == 1 && int(AccInf.KobetuGenkaLenMode) != setting("個別原価コード桁数", 3, 0))
        diff(AccInf.KobetuGenkaAlias + QStringLiteral("コードの最大桁数の設定に違いがありました。"), QString());
    // Not compared with the merged data set here. ReadSitenList, GassanBumon and GassanKamoku read
    // them to know where the branch keeps its rows.
    FGassanSitenKbn = siten;
    FGassanBumonKbn = bumon;
    return FStatus;
}

// Lists the branch's own facilities as "code=name", from which GassanKamoku cuts the code again,
// and finds the kind of business they share. Without facilities in the branch the list stays
// empty.
int TGassanDataCtl::ReadSitenList()
{
    FGassanSitenList.clear();
    const bool medical = AccInf.ZaimuDataType == vqztJorvaKesh;
    bool mixed = false;
    if (FGassanSitenKbn == 1) {
        fb::Query q(*FBunsanIBDatabase, *FBunsanIBTransaction);
        // The kind column is read just for vqztJorvaKesh data; the other query supplies a constant
        // 0 under the same name, so the loop needs no distinction.
        q.setSql(medical ? QStringLiteral("SELECT SCODE,SNAME,JK_JIGYOU AS JIGYOKBN FROM SISETUMST\nWHERE SCODE<>''")
                         : QStringLiteral("SELECT SCODE,SNAME,0 AS JIGYOKBN FROM SISETUMST\nWHERE SCODE<>''"));
        bool first = true;
        for (q.open(); !q.eof(); q.next()) {
            FGassanSitenList << q.fieldByName(QStringLiteral("SCODE")).asString() + QLatin1Char('=') +
                                    q.fieldByName(QStringLiteral("SNAME")).asString();
            const int kind = q.fieldByName(QStringLiteral("JIGYOKBN")).asInt();
            // Each kind is compared with the one before: 1, 1, 2 is mixed at the third row. The
            // first row has no predecessor, so a value left from an earlier branch must not count.
            if (!first && kind != FGassanJigyoKbn)
                mixed = true;
            FGassanJigyoKbn = kind;
            first = false;
        }
        q.close();
    }
    if (mixed)
        logEntry(vqstError, -110,
                 QStringLiteral("分散データ内の支店ごとの事業区分が混在しています。（例：「病院」と「老人保健」施設が混在）"));
    // GassanKamoku filters accounts by this value for vqztJorvaKesh data. The value 16 for mixed
    // kinds switches that filter off, so the account messages still cover the whole branch
    // although the run already counts as failed.
    if (!medical)
        FGassanJigyoKbn = 1;
    else if (mixed)
        FGassanJigyoKbn = 16;
    return FStatus;
}

// ------------------------------------------------------------ merge run

namespace {

const QString KeyKobetuUse = QStringLiteral("個別原価使用区分");

// Codes can be stored as blanks of some length, so " " counts as empty just as "" does.
bool isBlank(const QString &ACode)
{
    return ACode.trimmed().isEmpty();
}

// The journal generators a run can draw from: the record number, the
// fallback of codes without a generator and the run's own code.
QStringList runGenerators(const QString &ASCODE)
{
    // For "05" this gives SIWAKE_REC_GEN, SIWAKE00_GEN and SIWAKE05_GEN. Code "00" adds nothing,
    // as it would be listed twice, and a blank code has no generator of its own.
    QStringList gens{QStringLiteral("SIWAKE_REC_GEN"), QStringLiteral("SIWAKE00_GEN")};
    if (isTwoDigitCode(ASCODE) && ASCODE != QStringLiteral("00"))
        gens << QStringLiteral("SIWAKE%1_GEN").arg(ASCODE);
    return gens;
}

QString detail(const QString &AUserCode, const QString &AName)
{
    return QStringLiteral("（%1: %2）").arg(AUserCode, AName);
}

} // namespace

// Merges one branch into the facility ASCODE of the open merged data set and returns true when the
// log ends with success. The order counts: departments and accounts must exist before balances and
// entries can be added to them. A structure check stops after those two steps, and what they added
// is committed when it succeeds. Outcomes the checks find are logged; exceptions are logged and
// passed on.
bool TGassanDataCtl::DataGassan(const QString &ASCODE, const QString &ADataName, const QString &AAccPath,
                                TVqGassanKbn AGassanKbn)
{
    FGassanAccPath = gassanJoin(AAccPath, ProductConst.DataFile);
    // A blank facility is written as a single space, the form in which the steps below bind it and
    // insert it into new rows.
    FGassanSCODE = isBlank(ASCODE) ? QStringLiteral(" ") : ASCODE;
    FGassanKbn = AGassanKbn;
    ClearGassanLog();

    QString display = AAccPath;
    // Shortens the path for the log. An empty data folder is left out because replacing an empty
    // text would insert "~" between the characters.
    if (!SystemDef.APPDATA.isEmpty())
        display.replace(SystemDef.APPDATA, QStringLiteral("~"), Qt::CaseInsensitive);
    const QString what = AGassanKbn == vqgkDataCheck ? QStringLiteral("データ体系チェック") : QStringLiteral("データ合算");
    const QString failedText = QStringLiteral("『%1』の%2中にエラーが発生しました。").arg(ADataName, what);
    logEntry(vqstInformation, 0, QStringLiteral("『%1』の%2を開始します。（%3）").arg(ADataName, what, display));

    if (!QFileInfo::exists(PathMap::toLocal(FGassanAccPath))) {
        logEntry(vqstError, -102, QStringLiteral("指定された分散データパスに会計データがありませんでした。（%1）").arg(display));
        return false;
    }

    fb::Transaction &tr = datTransaction();
    // With a transaction of the caller, the commit, the rollback, AccInf and the generators are
    // all left to the caller.
    const bool started = !tr.inTransaction();
    const TACCINF accBefore = AccInf;
    // Generators do not follow a rollback: remember them for putting back.
    QList<QPair<QString, qint64>> gens;
    bool ok = false;
    try {
        // Read before the merge draws its first number, so the values are those to return to.
        if (started)
            for (const QString &g : runGenerators(FGassanSCODE))
                gens.append({g, FDM.GetGeneratorValue(g)});
        // Connected before the own transaction starts, so a branch that cannot be copied or opened
        // leaves no transaction to undo.
        ConnectBranch(AAccPath);
        if (started)
            tr.start();

        CheckDataVersion();
        // The structure is compared just for a data version that passed; an older one may lack
        // what the comparison reads.
        if (FStatus >= 0)
            CheckDataTaikei();
        // These three run one after another even if one logs an error, so that a single run shows
        // as many differences as possible. Their additions are rolled back then.
        if (FStatus >= 0) {
            ReadSitenList();
            GassanBumon();
            GassanKamoku();
        }
        if (FStatus < 0) {
            logEntry(vqstError, -110, failedText);
        } else {
            // Balances and entries are reached just when no structure error was logged, because
            // they rely on matching accounts and departments.
            if (AGassanKbn != vqgkDataCheck) {
                GassanZandaka();
                if (AccInf.KobetuGenka_Use == 1)
                    GassanKobetuGenka();
                GassanSiwake();
            }
            if (FStatus < 0)
                logEntry(vqstError, -120, failedText);
            else
                logEntry(vqstInformation, 1, QStringLiteral("『%1』の%2は正常に行われました。").arg(ADataName, what));
        }
        // Status 1 can come just from the success entry above; it is read before the commit, so
        // the commit depends on it.
        ok = FStatus == 1;
        // The branch is closed before the commit. Should closing fail, the error path below still
        // finds the own transaction open and rolls it back.
        DisconnectBranch();
        if (started) {
            if (ok) {
                tr.commit();
            } else {
                // The generators are set back after the rollback, when no inserted row uses the
                // drawn numbers any more.
                tr.rollback();
                AccInf = accBefore;
                for (const auto &g : std::as_const(gens))
                    FDM.SetGeneratorValue(g.first, g.second);
            }
        }
    } catch (const std::exception &) {
        if (started) {
            // The exception may come from before the start or from the commit itself, so it is not
            // certain that a transaction is running.
            if (tr.inTransaction())
                fb::rollbackQuietly(tr);
            AccInf = accBefore;
            try {
                for (const auto &g : std::as_const(gens))
                    FDM.SetGeneratorValue(g.first, g.second);
            } catch (const std::exception &) {
            }
        }
        // Has a try block of its own, so that an error while closing does not replace the
        // exception that is passed on below.
        try {
            DisconnectBranch();
        } catch (const std::exception &) {
        }
        logEntry(vqstError, -120, failedText);
        throw;
    }
    return ok;
}

int TGassanDataCtl::GassanBumon()
{
    // Without department management in the merged data set there is nothing to compare or add.
    // DataGassan ignores this return value and goes by the status.
    if (AccInf.BUMON_KANRI == 0)
        return 1;
    fb::Transaction &tr = datTransaction();
    fb::Query b(*FBunsanIBDatabase, *FBunsanIBTransaction);
    fb::Query q(FDM.IBDatabaseDAT, tr);

    b.setSql(QStringLiteral("SELECT SCODE,BUMEX FROM SISETUMST\nWHERE SCODE<>''\nORDER BY SCODE"));
    bool first = true;
    int bumex = 0;
    bool mixed = false;
    for (b.open(); !b.eof(); b.next()) {
        const int v = b.fieldByName(QStringLiteral("BUMEX")).asInt();
        // Compared with the facility before: the branch has to use departments in all of its
        // facilities or in none, because they are merged into one facility.
        if (!first && v != bumex)
            mixed = true;
        bumex = v;
        first = false;
    }
    b.close();
    if (mixed) {
        logEntry(vqstError, -110,
                 QStringLiteral("分散データ内の支店ごとの部門使用区分が混在しています。（\"使用する\"と\"使用しない\"が混在）"));
        return FStatus;
    }

    TBumonList all(FDM);
    all.SetTransaction(tr);
    all.SetZentai(true);
    all.Execute(FGassanSCODE);
    b.setSql(QStringLiteral("SELECT BCODE,BNAME FROM BUMONMST\nWHERE BCODE<>''\nORDER BY BCODE"));
    // Departments unknown to the merged data set are collected by code; for known codes its own
    // name stays, even if the branch calls them differently.
    QList<QPair<QString, QString>> missing;
    for (b.open(); !b.eof(); b.next()) {
        const QString code = b.fieldByName(QStringLiteral("BCODE")).asString();
        if (all.GetListIndex(code, 1) < 0)
            missing.append({code, b.fieldByName(QStringLiteral("BNAME")).asString()});
    }
    b.close();
    q.setSql(QStringLiteral("INSERT INTO BUMONMST(BCODE,BNAME,XSTR)\nVALUES(:BCODE,:BNAME,'')"));
    for (const auto &m : std::as_const(missing)) {
        q.paramByName(QStringLiteral("BCODE")).setString(m.first);
        q.paramByName(QStringLiteral("BNAME")).setString(m.second);
        q.execute();
    }
    q.close();

    TBumonList own(FDM);
    own.SetTransaction(tr);
    own.SetZentai(true);
    own.Execute2(FGassanSCODE);
    // Counts the entries of type 1 with a code, that is without the blank one, to see whether the
    // target facility has departments at all.
    int ownCount = 0;
    for (int i = 0; i < own.ItemCount(); ++i)
        if (own.ItemGetterType(i) == 1 && !own.ItemGetterCode(i).isEmpty())
            ++ownCount;
    // A branch without facilities keeps its departments under the blank facility code.
    const QString where = FGassanSitenKbn != 0 ? QStringLiteral("WHERE SCODE<>''") : QStringLiteral("WHERE SCODE=''");
    b.setSql(QStringLiteral("SELECT COUNT(DISTINCT BCODE) AS RECCNT FROM SISETUBUM\n") + where);
    b.open();
    const int n = b.fieldByName(QStringLiteral("RECCNT")).asInt();
    b.close();
    // From here four cases follow: neither side has departments, so nothing is to do; just the
    // branch has some, so the facility is switched to using them; just the merged side has some,
    // which is an error; or both have some, and the lists are joined.
    if (ownCount == 0 && n == 0)
        return FStatus;
    if (ownCount == 0) {
        q.setSql(QStringLiteral("UPDATE SISETUMST SET BUMEX=:BUMEX\nWHERE SCODE=:SCODE"));
        q.paramByName(QStringLiteral("BUMEX")).setInt(1);
        q.paramByName(QStringLiteral("SCODE")).setString(FGassanSCODE);
        q.execute();
        q.close();
    } else if (n == 0) {
        logEntry(vqstError, -110,
                 QStringLiteral("合算データと分散データの部門使用区分が混在しています。（\"使用する\"と\"使用しない\"が混在）"));
        return FStatus;
    }
    b.setSql(QStringLiteral("SELECT DISTINCT BCODE FROM SISETUBUM\n") + where + QStringLiteral("\nORDER BY BCODE"));
    // With 01 and 02 in the merged facility and 02 and 03 in the branch, just 03 is inserted.
    QStringList add;
    for (b.open(); !b.eof(); b.next()) {
        const QString code = b.fieldByName(QStringLiteral("BCODE")).asString();
        if (own.GetListIndex(code, 1) < 0)
            add << code;
    }
    b.close();
    q.setSql(QStringLiteral("INSERT INTO SISETUBUM(SCODE,BCODE)\nVALUES(:SCODE,:BCODE)"));
    for (const QString &code : std::as_const(add)) {
        q.paramByName(QStringLiteral("SCODE")).setString(FGassanSCODE);
        q.paramByName(QStringLiteral("BCODE")).setString(code);
        q.execute();
    }
    q.close();
    return FStatus;
}

int TGassanDataCtl::GassanKamoku()
{
    // Matches the branch's accounts with the merged ones by the code the user sees, since the
    // internal KCODE may differ. Accounts and sub-accounts the target facility lacks are added
    // together with zero balance rows, which GassanZandaka later needs to add its amounts.
    fb::Transaction &tr = datTransaction();
    fb::Query b(*FBunsanIBDatabase, *FBunsanIBTransaction);
    fb::Query b2(*FBunsanIBDatabase, *FBunsanIBTransaction);
    fb::Query q(FDM.IBDatabaseDAT, tr);
    fb::Query q2(FDM.IBDatabaseDAT, tr);
    const bool medical = AccInf.ZaimuDataType == vqztJorvaKesh;

    // Sub-account use must agree between the branch's own branches. The
    // columns are named by position and the codes bound.
    if (FGassanSitenList.size() > 1) {
        // Builds one 0/1 column per facility telling whether it has the account's sub-accounts.
        // With two facilities of which just the first has them, the columns are 1 and 0, and the
        // gap is an error. These columns must stay in front, because they are read by position.
        QString sql = QStringLiteral("SELECT ");
        for (int i = 0; i < FGassanSitenList.size(); ++i)
            sql += QStringLiteral("CASE WHEN SUM(CASE WHEN SCODE=:S%1 THEN 1 ELSE 0 END) >= 1 THEN 1 ELSE 0 END AS SIT%1,\n")
                       .arg(i + 1);
        sql += QStringLiteral("GROUPM0,KCODE,USERCODE,KNAME FROM KAMOKU_VIEW\nWHERE HCODE<>''\n"
                              "GROUP BY GROUPM0,KCODE,USERCODE,KNAME\nORDER BY GROUPM0,USERCODE");
        b.setSql(sql);
        for (int i = 0; i < FGassanSitenList.size(); ++i) {
            const QString line = FGassanSitenList.at(i);
            b.paramByName(QStringLiteral("S%1").arg(i + 1)).setString(line.left(line.indexOf(QLatin1Char('='))));
        }
        bool any = false;
        for (b.open(); !b.eof(); b.next()) {
            bool gap = false;
            for (int i = 0; i < FGassanSitenList.size(); ++i)
                if (b.field(i).asInt() == 0)
                    gap = true;
            if (gap) {
                any = true;
                logEntry(vqstError, -110,
                         QStringLiteral("分散データ内の支店ごとの補助使用区分が混在しています。") +
                             detail(b.fieldByName(QStringLiteral("USERCODE")).asString(),
                                    b.fieldByName(QStringLiteral("KNAME")).asString()));
            }
        }
        b.close();
        // The comparison with the merged data set below takes the branch as a whole, so it makes
        // no sense while its facilities disagree.
        if (any)
            return FStatus;
    }

    TKamokuList accounts(FDM);
    accounts.SetTransaction(tr);
    accounts.Execute(FGassanSCODE);

    struct Account {
        QString group, kcode, usercode, name, kana;
        int use = 0, dac = 0;
    };
    QList<Account> branchAccounts;
    QString cond = QStringLiteral("WHERE USE>0");
    // USE is a set of bits, one for each kind of business. For kind 4 an account with USE 6 is
    // taken, because 6 and 4 have the bit in common, and one with USE 3 is not. The casts give the
    // parameters a type the engine could not work out in this place.
    const bool byKind = medical && FGassanJigyoKbn != 16;
    if (byKind)
        cond = QStringLiteral("WHERE CAST(:JIGYO1 AS INTEGER)=BIN_AND(USE,CAST(:JIGYO2 AS INTEGER))");
    b.setSql(QStringLiteral("SELECT GROUPM0,KCODE,USERCODE,KNAME,KKANA,USE,HOJOSW,DAC\nFROM KAMOKUMST\n") + cond +
             QStringLiteral("\nORDER BY GROUPM0,USERCODE"));
    if (byKind) {
        b.paramByName(QStringLiteral("JIGYO1")).setInt(FGassanJigyoKbn);
        b.paramByName(QStringLiteral("JIGYO2")).setInt(FGassanJigyoKbn);
    }
    for (b.open(); !b.eof(); b.next()) {
        Account a;
        a.group = b.fieldByName(QStringLiteral("GROUPM0")).asString();
        a.kcode = b.fieldByName(QStringLiteral("KCODE")).asString();
        a.usercode = b.fieldByName(QStringLiteral("USERCODE")).asString();
        a.name = b.fieldByName(QStringLiteral("KNAME")).asString();
        a.kana = b.fieldByName(QStringLiteral("KKANA")).asString();
        a.use = b.fieldByName(QStringLiteral("USE")).asInt();
        a.dac = b.fieldByName(QStringLiteral("DAC")).asInt();
        branchAccounts.append(a);
    }
    b.close();

    auto count = [](fb::Query &AQuery) {
        AQuery.open();
        const int n = AQuery.eof() ? 0 : AQuery.fieldByName(QStringLiteral("RECCNT")).asInt();
        AQuery.close();
        return n;
    };
    // Number of sub-account groups of a balance-row query, cut at 2.
    auto hojoGroups = [](fb::Query &AQuery) {
        // 0 means that the account has no balance rows, 1 that it has a single sub-account group,
        // and 2 that there are several. How many more there are does not matter for the
        // comparison, so reading stops.
        int n = 0;
        for (AQuery.open(); !AQuery.eof() && n < 2; AQuery.next())
            ++n;
        AQuery.close();
        return n;
    };
    auto insertBalanceRow = [&](const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                                const QString &ABCODE, const QString &AGroup) {
        // Adds a zero balance row, or none if the account keeps no departments. With setting 1
        // just groups from "4000" to below "8000" have departments, so group "5100" gets a row for
        // department 01 and group "1100" does not; setting 2 covers all groups. The row for the
        // blank department is made in each case.
        QString bcode;
        bool rates100 = false;
        if (isBlank(ABCODE)) {
            bcode = QStringLiteral(" ");
        } else if ((FGassanBumonKbn == 1 && AGroup >= QStringLiteral("4000") && AGroup < QStringLiteral("8000")) ||
                   FGassanBumonKbn == 2) {
            bcode = ABCODE;
            // Department "00" gets 100 in the 16 HAIBUN columns and the others 0.
            rates100 = ABCODE == QStringLiteral("00");
        } else {
            return;
        }
        QString cols, vals;
        for (int n = 1; n <= 16; ++n) {
            cols += QStringLiteral(",HAIBUN%1").arg(n, 2, 10, QLatin1Char('0'));
            vals += QStringLiteral(",:HAIBUN%1").arg(n, 2, 10, QLatin1Char('0'));
        }
        // This runs on q2, so a caller must not have a result open on q2 when it calls.
        q2.setSql(QStringLiteral("INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE,KAISIZAN%1,KAKOZAN,KISHU_KOMI,KISHU_NUKI)\n"
                                 "VALUES(:SCODE,:KCODE,:HCODE,:BCODE,0%2,0,0,0)")
                      .arg(cols, vals));
        q2.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        q2.paramByName(QStringLiteral("KCODE")).setString(AKCODE);
        q2.paramByName(QStringLiteral("HCODE")).setString(AHCODE);
        q2.paramByName(QStringLiteral("BCODE")).setString(bcode);
        for (int n = 1; n <= 16; ++n)
            q2.paramByName(QStringLiteral("HAIBUN%1").arg(n, 2, 10, QLatin1Char('0')))
                .setCurrency(Currency::fromUnits(rates100 ? 100 : 0));
        q2.execute();
        q2.close();
    };

    // A mismatch is logged and the loop goes on to the next account, so one run lists them all.
    for (const Account &a : std::as_const(branchAccounts)) {
        const QString det = detail(a.usercode, a.name);
        q.setSql(QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST\nWHERE GROUPM0=:GROUPM0 AND USERCODE=:USERCODE"));
        q.paramByName(QStringLiteral("GROUPM0")).setString(a.group);
        q.paramByName(QStringLiteral("USERCODE")).setString(a.usercode);
        if (count(q) <= 0) {
            logEntry(vqstError, -110, QStringLiteral("合算データに科目コードが登録されていないか、科目分類に違いがありました。") + det);
            continue;
        }
        // The group was compared above; here the debit or credit side of the account must agree as
        // well, or amounts would be added with the wrong sign.
        q.setSql(QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST\nWHERE DAC=:DAC AND USERCODE=:USERCODE"));
        q.paramByName(QStringLiteral("DAC")).setInt(a.dac);
        q.paramByName(QStringLiteral("USERCODE")).setString(a.usercode);
        if (count(q) <= 0) {
            logEntry(vqstError, -110, QStringLiteral("科目の貸借区分に違いがありました。") + det);
            continue;
        }
        QString m;
        const int idx = accounts.GetListIndex(a.usercode);
        // Found in the target facility's list, the account is taken as it is. Otherwise it is
        // known to the master but not in that list, and is switched on with the branch's name and
        // reading.
        if (idx >= 0) {
            m = accounts.ItemGetterCode(idx);
        } else {
            int use = 0;
            if (!medical && AccInf.ZaimuDataType == vqztBasic) {
                use = 1;
            } else if (medical) {
                q2.setSql(QStringLiteral("SELECT USE FROM KAMOKUMST\nWHERE (USERCODE=:USERCODE)"));
                q2.paramByName(QStringLiteral("USERCODE")).setString(a.usercode);
                int mergedUse = 0;
                for (q2.open(); !q2.eof(); q2.next())
                    mergedUse = q2.fieldByName(QStringLiteral("USE")).asInt();
                q2.close();
                // Joins the bits of both sides, so kinds already using the account keep it: merged
                // 1 and branch 4 give 5.
                use = a.use | mergedUse;
            }
            q.setSql(QStringLiteral("UPDATE KAMOKUMST SET KNAME=:KNAME,KKANA=:KKANA,USE=:USE,OPCODE=:OPCODE,RTIME=:RTIME\n"
                                    "WHERE USERCODE=:USERCODE"));
            q.paramByName(QStringLiteral("KNAME")).setString(a.name);
            q.paramByName(QStringLiteral("KKANA")).setString(a.kana);
            q.paramByName(QStringLiteral("USE")).setInt(use);
            q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
            q.paramByName(QStringLiteral("RTIME")).setDateTime(TDateTime::now());
            q.paramByName(QStringLiteral("USERCODE")).setString(a.usercode);
            q.execute();
            q.close();
            // The merged data set's own internal code is fetched, as the branch's KCODE would
            // point to another account here.
            q.setSql(QStringLiteral("SELECT KCODE,USERCODE FROM KAMOKUMST\nWHERE USERCODE=:USERCODE"));
            q.paramByName(QStringLiteral("USERCODE")).setString(a.usercode);
            for (q.open(); !q.eof(); q.next())
                m = q.fieldByName(QStringLiteral("KCODE")).asString();
            q.close();
        }

        q.setSql(QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT,HCODE FROM KAMOKU_SZ\n"
                                "WHERE (SCODE=:SCODE) AND (KCODE=:KCODE)\nGROUP BY HCODE"));
        q.paramByName(QStringLiteral("SCODE")).setString(FGassanSCODE);
        q.paramByName(QStringLiteral("KCODE")).setString(m);
        // Compares how the target facility and the branch use the account: 1 against 2 means that
        // one side divides it into sub-accounts and the other does not, and the balances could not
        // be assigned.
        const int mergedGroups = hojoGroups(q);
        b.setSql(QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT,HCODE FROM KAMOKU_SZ\nWHERE (KCODE=:KCODE)\nGROUP BY HCODE"));
        b.paramByName(QStringLiteral("KCODE")).setString(a.kcode);
        if (hojoGroups(b) != mergedGroups) {
            logEntry(vqstError, -110, QStringLiteral("科目または補助の使用区分に違いがありました。") + det);
            continue;
        }

        THojoList subs(FDM);
        subs.SetTransaction(tr);
        subs.Execute(FGassanSCODE, a.usercode);
        b.setSql(QStringLiteral("SELECT DISTINCT H.KCODE,H.HCODE,H.HNAME,H.HKANA,H.REC,H.TAX_LCODE,H.TAX_RCODE,H.TAX_NUM,H.BPFLG "
                                "FROM KAMOKU_SZ SZ\nINNER JOIN HOJOMST H ON(SZ.KCODE=H.KCODE AND SZ.HCODE=H.HCODE)\n"
                                "WHERE (SZ.KCODE=:KCODE)AND(SZ.HCODE<>'')\nORDER BY SZ.KCODE,SZ.HCODE"));
        b.paramByName(QStringLiteral("KCODE")).setString(a.kcode);
        struct Sub {
            QString hcode, name, kana, bpflg;
            int rec = 0, lcode = 0, rcode = 0, num = 0;
        };
        // Collects the branch's sub-accounts that the target facility does not have yet; known
        // ones keep the merged data set's name and tax settings.
        QList<Sub> newSubs;
        for (b.open(); !b.eof(); b.next()) {
            Sub s;
            s.hcode = b.fieldByName(QStringLiteral("HCODE")).asString();
            if (subs.GetListIndex(s.hcode) >= 0)
                continue;
            s.name = b.fieldByName(QStringLiteral("HNAME")).asString();
            s.kana = b.fieldByName(QStringLiteral("HKANA")).asString();
            s.rec = b.fieldByName(QStringLiteral("REC")).asInt();
            s.lcode = b.fieldByName(QStringLiteral("TAX_LCODE")).asInt();
            s.rcode = b.fieldByName(QStringLiteral("TAX_RCODE")).asInt();
            s.num = b.fieldByName(QStringLiteral("TAX_NUM")).asInt();
            s.bpflg = b.fieldByName(QStringLiteral("BPFLG")).asString();
            newSubs.append(s);
        }
        b.close();

        for (const Sub &s : std::as_const(newSubs)) {
            q.setSql(QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM HOJOMST\nWHERE KCODE=:KCODE AND HCODE=:HCODE"));
            q.paramByName(QStringLiteral("KCODE")).setString(m);
            q.paramByName(QStringLiteral("HCODE")).setString(s.hcode);
            // The sub-account may already be in the master because another facility uses it; then
            // just the balance rows below are missing.
            if (count(q) <= 0) {
                q.setSql(QStringLiteral("INSERT INTO HOJOMST(KCODE,HCODE,HNAME,HKANA,REC,TAX_LCODE,TAX_RCODE,TAX_NUM,BPFLG,XSTR,RTIME,OPCODE)\n"
                                        "VALUES(:KCODE,:HCODE,:HNAME,:HKANA,:REC,:TAX_LCODE,:TAX_RCODE,:TAX_NUM,:BPFLG,:XSTR,:RTIME,:OPCODE)"));
                q.paramByName(QStringLiteral("KCODE")).setString(m);
                q.paramByName(QStringLiteral("HCODE")).setString(s.hcode);
                q.paramByName(QStringLiteral("HNAME")).setString(s.name);
                q.paramByName(QStringLiteral("HKANA")).setString(s.kana);
                q.paramByName(QStringLiteral("REC")).setInt(s.rec);
                q.paramByName(QStringLiteral("TAX_LCODE")).setInt(s.lcode);
                q.paramByName(QStringLiteral("TAX_RCODE")).setInt(s.rcode);
                q.paramByName(QStringLiteral("TAX_NUM")).setInt(s.num);
                q.paramByName(QStringLiteral("BPFLG")).setString(s.bpflg);
                q.paramByName(QStringLiteral("XSTR")).setString(QString());
                q.paramByName(QStringLiteral("RTIME")).setDateTime(TDateTime::now());
                q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
                q.execute();
                q.close();
            }
            b2.setSql(QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT FROM KAMOKU_SZ\nWHERE (KCODE=:KCODE) AND (HCODE=:HCODE)"));
            b2.paramByName(QStringLiteral("KCODE")).setString(a.kcode);
            b2.paramByName(QStringLiteral("HCODE")).setString(s.hcode);
            if (count(b2) <= 0)
                continue;
            q.setSql(QStringLiteral("SELECT DISTINCT BCODE FROM KAMOKU_SZ\nWHERE (SCODE=:SCODE) AND (KCODE=:KCODE)\nORDER BY BCODE"));
            q.paramByName(QStringLiteral("SCODE")).setString(FGassanSCODE);
            q.paramByName(QStringLiteral("KCODE")).setString(m);
            // The new sub-account gets rows for the departments the account already has in the
            // target facility. They are read completely before the inserts, which go into the same
            // table.
            QStringList depts;
            for (q.open(); !q.eof(); q.next())
                depts << q.fieldByName(QStringLiteral("BCODE")).asString();
            q.close();
            for (const QString &dept : std::as_const(depts)) {
                insertBalanceRow(FGassanSCODE, m, s.hcode, dept, a.group);
                // With branch management there is also a row for the blank facility. For
                // vqztJorvaKesh data it exists without departments, so one with a department is
                // passed over.
                if (AccInf.SITEN_KANRI != 1 || (medical && !isBlank(dept)))
                    continue;
                q2.setSql(QStringLiteral("SELECT COUNT(DISTINCT SCODE) AS RECCNT FROM KAMOKU_SZ\n"
                                         "WHERE (SCODE=:SCODE) AND (KCODE=:KCODE) AND (HCODE=:HCODE) AND (BCODE=:BCODE)"));
                q2.paramByName(QStringLiteral("SCODE")).setString(QStringLiteral(" "));
                q2.paramByName(QStringLiteral("KCODE")).setString(m);
                q2.paramByName(QStringLiteral("HCODE")).setString(s.hcode);
                q2.paramByName(QStringLiteral("BCODE")).setString(isBlank(dept) ? QStringLiteral(" ") : dept);
                // The blank facility is shared by the branches, so an earlier merge may have made
                // this row already.
                if (count(q2) <= 0)
                    insertBalanceRow(QStringLiteral(" "), m, s.hcode, dept, a.group);
            }
        }
    }
    return FStatus;
}

// Called when an UPDATE changed no row: the branch has an amount for which the merged data set has
// no place. The amount is named so that the user can enter it by hand.
void TGassanDataCtl::warnDropped(const QString &AWhat, const QString &AUserCode, const QString &AHCODE,
                                 const QString &ABCODE, const QString &AAmount)
{
    // Code 0 keeps the run's status as it is; the entry only tells.
    logEntry(vqstWarning, 0,
             QStringLiteral("合算データに対応する残高の行がないため、%1を合算しませんでした。（科目%2 補助%3 部門%4 金額%5）")
                 .arg(AWhat, AUserCode, AHCODE.trimmed(), ABCODE.trimmed(), AAmount));
}

int TGassanDataCtl::GassanZandaka()
{
    // Adds the branch's balances and budgets to existing rows of the target facility; nothing is
    // inserted. A row with 1000 and a branch amount of 250 gives 1250, so merging a branch a
    // second time without DataGassanClear would count it twice.
    fb::Transaction &tr = datTransaction();
    fb::Query b(*FBunsanIBDatabase, *FBunsanIBTransaction);
    fb::Query q(FDM.IBDatabaseDAT, tr);
    // The subselect finds the merged data set's internal account code from the user's code. The
    // UP_ names keep the key parameters apart from those for the amounts.
    const QString key = QStringLiteral("WHERE SCODE=:UP_SCODE AND KCODE=(SELECT KCODE FROM KAMOKUMST WHERE USERCODE=:UP_KCODE) "
                                       "AND HCODE=:UP_HCODE AND BCODE=:UP_BCODE");
    auto bindKey = [&](const QString &AUser) {
        // The branch row's own facility code is not used: whatever facility it has inside the
        // branch, it goes to the facility chosen for this run.
        q.paramByName(QStringLiteral("UP_SCODE")).setString(FGassanSCODE);
        q.paramByName(QStringLiteral("UP_KCODE")).setString(AUser);
        q.paramByName(QStringLiteral("UP_HCODE")).setString(b.fieldByName(QStringLiteral("HCODE")).asString());
        q.paramByName(QStringLiteral("UP_BCODE")).setString(b.fieldByName(QStringLiteral("BCODE")).asString());
    };

    // Opening balances.
    q.setSql(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,\nKISHU_KOMI=KISHU_KOMI+:KISHU_KOMI,\nKISHU_NUKI=KISHU_NUKI+:KISHU_NUKI\n") +
             key);
    b.setSql(QStringLiteral("SELECT SZ.SCODE,SZ.KCODE,K.USERCODE,SZ.HCODE,SZ.BCODE,SZ.KAISIZAN,SZ.KISHU_KOMI,SZ.KISHU_NUKI "
                            "FROM KAMOKU_SZ SZ\nINNER JOIN KAMOKUMST K ON (SZ.KCODE=K.KCODE)\n"
                            "WHERE (SZ.KISHU_KOMI<>0) OR (SZ.KISHU_NUKI<>0)\nORDER BY SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE"));
    for (b.open(); !b.eof(); b.next()) {
        const QString user = b.fieldByName(QStringLiteral("USERCODE")).asString();
        const Currency komi = b.fieldByName(QStringLiteral("KISHU_KOMI")).asCurrency();
        q.paramByName(QStringLiteral("KISHU_KOMI")).setCurrency(komi);
        q.paramByName(QStringLiteral("KISHU_NUKI")).setCurrency(b.fieldByName(QStringLiteral("KISHU_NUKI")).asCurrency());
        bindKey(user);
        // The number of changed rows is the sole sign that the key was not found, since an UPDATE
        // without a match raises no error.
        if (q.execute() == 0)
            warnDropped(QStringLiteral("期首残高"), user, b.fieldByName(QStringLiteral("HCODE")).asString(),
                        b.fieldByName(QStringLiteral("BCODE")).asString(), komi.toString());
    }
    b.close();
    q.close();

    // Past balances.
    if (FGassanKbn == vqgkDataGassan) {
        QString sel = QStringLiteral("SELECT KZ.NENDO,KZ.SCODE,KZ.KCODE,K.USERCODE,KZ.HCODE,KZ.BCODE,KZ.KISHU");
        QString set = QStringLiteral("UPDATE KAKOZAN SET\nKISHU=KISHU+:KISHU,\n");
        // The 48 names serve for the SELECT, the SET list and the binding alike, so the three
        // cannot drift apart.
        QStringList cols;
        for (int n = 1; n <= 16; ++n)
            for (const char *c : {"KOMIZAN", "NUKIZAN", "IKKATSU"})
                cols << QStringLiteral("%1_%2").arg(QString::fromLatin1(c)).arg(n);
        for (const QString &c : std::as_const(cols)) {
            sel += QStringLiteral(",KZ.") + c;
            set += QStringLiteral("%1=%1+:%1,\n").arg(c);
        }
        sel += QStringLiteral("\nFROM KAKOZAN KZ\nINNER JOIN KAMOKUMST K ON (KZ.KCODE=K.KCODE)\n"
                              "ORDER BY KZ.SCODE,KZ.KCODE,KZ.HCODE,KZ.BCODE");
        // The first six characters of the key are "WHERE ", so the year is put in right behind
        // them: "WHERE NENDO=:UP_NENDO AND SCODE=...". A changed beginning of the key would break
        // this cut.
        q.setSql(set + QStringLiteral("TRIGGER_SWITCH=1\n") + key.left(6) + QStringLiteral("NENDO=:UP_NENDO AND ") + key.mid(6));
        b.setSql(sel);
        for (b.open(); !b.eof(); b.next()) {
            const QString user = b.fieldByName(QStringLiteral("USERCODE")).asString();
            const Currency kishu = b.fieldByName(QStringLiteral("KISHU")).asCurrency();
            q.paramByName(QStringLiteral("KISHU")).setCurrency(kishu);
            for (const QString &c : std::as_const(cols))
                q.paramByName(c).setCurrency(b.fieldByName(c).asCurrency());
            q.paramByName(QStringLiteral("UP_NENDO")).setInt(b.fieldByName(QStringLiteral("NENDO")).asInt());
            bindKey(user);
            if (q.execute() == 0)
                warnDropped(QStringLiteral("過年度残高"), user, b.fieldByName(QStringLiteral("HCODE")).asString(),
                            b.fieldByName(QStringLiteral("BCODE")).asString(), kishu.toString());
        }
        b.close();
        q.close();
    }

    // Budgets.
    q.setSql(QStringLiteral("UPDATE KAMOKU_MS SET\nBYOSAN=BYOSAN+:BYOSAN\n") + key + QStringLiteral(" AND MNUM=:UP_MNUM"));
    b.setSql(QStringLiteral("SELECT MS.SCODE,MS.KCODE,K.USERCODE,MS.HCODE,MS.BCODE,MS.MNUM,MS.BYOSAN FROM KAMOKU_MS MS\n"
                            "INNER JOIN KAMOKUMST K ON (MS.KCODE=K.KCODE)\nWHERE BYOSAN<>0\n"
                            "ORDER BY MS.SCODE,MS.KCODE,MS.HCODE,MS.BCODE,MS.MNUM"));
    for (b.open(); !b.eof(); b.next()) {
        const QString user = b.fieldByName(QStringLiteral("USERCODE")).asString();
        const Currency byosan = b.fieldByName(QStringLiteral("BYOSAN")).asCurrency();
        q.paramByName(QStringLiteral("BYOSAN")).setCurrency(byosan);
        q.paramByName(QStringLiteral("UP_MNUM")).setInt(b.fieldByName(QStringLiteral("MNUM")).asInt());
        bindKey(user);
        if (q.execute() == 0)
            warnDropped(QStringLiteral("予算"), user, b.fieldByName(QStringLiteral("HCODE")).asString(),
                        b.fieldByName(QStringLiteral("BCODE")).asString(), byosan.toString());
    }
    b.close();
    q.close();
    return FStatus;
}

int TGassanDataCtl::GassanKobetuGenka()
{
    // Adds the codes missing in the merged data set first, then the opening balances, which refer
    // to them. DataGassan calls this just when the use setting is 1.
    if (AccInf.KobetuGenka_Use == 0)
        return FStatus;
    fb::Transaction &tr = datTransaction();
    fb::Query b(*FBunsanIBDatabase, *FBunsanIBTransaction);
    fb::Query q(FDM.IBDatabaseDAT, tr);
    fb::Query q2(FDM.IBDatabaseDAT, tr);

    // Both statements on the merged side are set once and run again for each code with new
    // parameters.
    q2.setSql(QStringLiteral("SELECT COUNT(KOBETUCODE) AS RECCNT FROM KOBETU\nWHERE KOBETUCODE=:KOBETUCODE"));
    q.setSql(QStringLiteral("INSERT INTO KOBETU(KOBETUCODE,KOBETUCODESTR,KOBETUNAME,KURIKOSIKUBUN)\n"
                            "VALUES(:KOBETUCODE,:KOBETUCODESTR,:KOBETUNAME,:KURIKOSIKUBUN)"));
    b.setSql(QStringLiteral("SELECT KOBETUCODE,KOBETUCODESTR,KOBETUNAME,KURIKOSIKUBUN\nFROM KOBETU\nORDER BY KOBETUCODE"));
    for (b.open(); !b.eof(); b.next()) {
        const int code = b.fieldByName(QStringLiteral("KOBETUCODE")).asInt();
        q2.paramByName(QStringLiteral("KOBETUCODE")).setInt(code);
        q2.open();
        const int n = q2.eof() ? 0 : q2.fieldByName(QStringLiteral("RECCNT")).asInt();
        q2.close();
        // An existing code keeps its name and carry-over setting from the merged data set.
        if (n > 0)
            continue;
        q.paramByName(QStringLiteral("KOBETUCODE")).setInt(code);
        q.paramByName(QStringLiteral("KOBETUCODESTR")).setString(b.fieldByName(QStringLiteral("KOBETUCODESTR")).asString());
        q.paramByName(QStringLiteral("KOBETUNAME")).setString(b.fieldByName(QStringLiteral("KOBETUNAME")).asString());
        q.paramByName(QStringLiteral("KURIKOSIKUBUN")).setInt(b.fieldByName(QStringLiteral("KURIKOSIKUBUN")).asInt());
        q.execute();
    }
    b.close();
    q.close();

    // Accounts are matched by user code: the internal codes differ between
    // the data sets.
    q.setSql(QStringLiteral("UPDATE KOBETU_KAMOKU SET\nKAISIZAN=KAISIZAN+:KAISIZAN\n"
                            "WHERE KOBETUCODE=:KOBETUCODE AND KCODE=(SELECT KCODE FROM KAMOKUMST WHERE USERCODE=:USERCODE)"));
    b.setSql(QStringLiteral("SELECT KK.KOBETUCODE,K.USERCODE,KK.KAISIZAN\nFROM KOBETU_KAMOKU KK\n"
                            "INNER JOIN KAMOKUMST K ON (KK.KCODE=K.KCODE)\nORDER BY KK.KOBETUCODE,KK.KCODE"));
    for (b.open(); !b.eof(); b.next()) {
        const QString user = b.fieldByName(QStringLiteral("USERCODE")).asString();
        const Currency amount = b.fieldByName(QStringLiteral("KAISIZAN")).asCurrency();
        q.paramByName(QStringLiteral("KAISIZAN")).setCurrency(amount);
        q.paramByName(QStringLiteral("KOBETUCODE")).setInt(b.fieldByName(QStringLiteral("KOBETUCODE")).asInt());
        q.paramByName(QStringLiteral("USERCODE")).setString(user);
        // The query also delivers rows with a zero amount. For those a missing target row loses
        // nothing, so they are not reported.
        if (q.execute() == 0 && !amount.isZero())
            warnDropped(AccInf.KobetuGenkaAlias + QStringLiteral("の期首残高"), user, QString(), QString(),
                        amount.toString());
    }
    b.close();
    q.close();
    return FStatus;
}

int TGassanDataCtl::GassanSiwake()
{
    // The journal file needs the work folder that ConnectBranch creates, and the export needs its
    // transaction; a call without them is an error in the calling order.
    if (!FWorkDir)
        throw std::logic_error("GassanSiwake needs a connected branch");
    // Lies beside the branch copy and is removed with the folder by DisconnectBranch, whether the
    // run succeeds or not.
    const QString file = FWorkDir->filePath(QStringLiteral("GassanSwk01.txt"));

    // The entries travel through a text file: one object writes them out from the branch, then is
    // switched to the merged data set and reads them in.
    TSiwakeTextIO io;
    io.SetSeparator(QStringLiteral("\t"));
    io.SetProgressBox({});
    io.SetMessageCtl(FMessageCtl);
    // The export must read through the branch's snapshot, so that the entries fit the balances
    // already taken from it.
    io.SetIBTransaction(FBunsanIBTransaction.get());
    io.GassanIO = true;
    // The lambda below binds this code into the export's query; the copy lives until the call has
    // returned.
    const QString scode = FGassanSCODE;
    if (!io.fnSiwakeOutput(file, QStringLiteral("\t"), TSiwakeTextIO::MergeExportSql(),
                           [&scode](fb::Query &q) { q.paramByName(QStringLiteral("SCODE")).setString(scode); }))
        return 0;

    fb::Transaction &tr = datTransaction();
    io.SetSeparator(QStringLiteral("\t"));
    io.SetProgressBox({});
    io.SetMessageCtl(FMessageCtl);
    // From here the object works on the merged data set. The transaction has to be changed before
    // the import, since the branch's is read-only.
    io.SetIBTransaction(&tr);
    io.SetSCODE(FGassanSCODE);
    io.HokaSitenGet = false;
    io.WriteLock = false;
    io.LogTxtWrite = false;
    io.LogFormatType = 1;
    io.GassanIO = true;
    io.fnSiwakeInput(file, QStringLiteral("\t"));
    // DataGassan ends the transaction after this step with a commit or rollback, so one has to be
    // running when this returns.
    if (!tr.inTransaction())
        tr.start();
    // Each line of the import's log becomes an error entry. The first turns the status negative,
    // and DataGassan then rolls back the balances together with the entries.
    if (io.ErrCount() > 0)
        for (const QString &line : io.LogList())
            logEntry(vqstError, -120, line);
    return 1;
}
