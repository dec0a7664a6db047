#include "datasets/GassanDataCtl.h"

#include "database/AccReg.h"
#include "database/CompanyInfo.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/DataSentakuListCtl.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "foundation/DateTexts.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString Group = QStringLiteral("基本設定");
const QString KeyKind = QStringLiteral("合算データ区分");
const QString KeyCount = QStringLiteral("合算データ数");
const QString TypeInt = QStringLiteral("整数");
const QString MsgSyokika = QStringLiteral("分散入力用データの初期化に失敗しました。");

QString join(const QString &AFolder, const QString &AName)
{
    return ExcludePathDelimiter(AFolder) + QLatin1Char('\\') + AName;
}

QString lastFolderName(const QString &APath)
{
    return winpath::ExtractFileName(ExcludePathDelimiter(APath));
}

bool samePath(const QString &a, const QString &b)
{
    return ExcludePathDelimiter(a).compare(ExcludePathDelimiter(b), Qt::CaseInsensitive) == 0;
}

// The engine's name of the data-set database in AFolder.
QString engineName(const QString &AFolder)
{
    const QString host = SystemDef.SERVERNAME;
    return TDM::EngineDatabaseName(TDM::UseServerName(AppType, host), host, AFolder, ProductConst.DataFile);
}

// Remembers the data set open in the data module (and AccInf) and puts it
// back when it goes out of scope.
class OpenDataSetKeeper {
public:
    explicit OpenDataSetKeeper(TDM &ADM)
        : m_dm(ADM), m_was(ADM.IBDatabaseDAT.isConnected()), m_name(ADM.IBDatabaseDAT.name()), m_acc(AccInf)
    {
    }
    ~OpenDataSetKeeper() { restore(); }
    OpenDataSetKeeper(const OpenDataSetKeeper &) = delete;
    OpenDataSetKeeper &operator=(const OpenDataSetKeeper &) = delete;

    // Whether the data set in AFolder was the open one.
    bool wasOpen(const QString &AFolder) const { return m_was && m_name == engineName(AFolder); }
    // Closes the data module's connection when it is attached to AFolder's file.
    void release(const QString &AFolder)
    {
        if (m_dm.IBDatabaseDAT.isConnected() && m_dm.IBDatabaseDAT.name() == engineName(AFolder))
            m_dm.IBDatabaseDAT.disconnect();
    }

private:
    void restore()
    {
        try {
            fb::Database &db = m_dm.IBDatabaseDAT;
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
        AccInf = m_acc;
    }

    TDM &m_dm;
    bool m_was;
    QString m_name;
    TACCINF m_acc;
};

} // namespace

EGassanFolderLimit::EGassanFolderLimit() : std::runtime_error("作成できるフォルダ名は[999]までです。") {}

TGassanDataCtl::TGassanDataCtl(TDM *ADM)
    : FDM(ADM ? *ADM : *DM), FDataList(std::make_unique<TDataSentakuListCtl>(&FDM)),
      FDataInfomation(std::make_unique<TDataInfomation>(&FDM))
{
    FDataList->setAppType(AppType);
    FDataInfomation->setAppType(AppType);
}

TGassanDataCtl::~TGassanDataCtl()
{
    try {
        DisconnectBranch();
    } catch (const std::exception &) {
    }
}

void TGassanDataCtl::setParentAccDataPath(const QString &AValue)
{
    const QString v = ExcludePathDelimiter(AValue);
    if (v != FParentAccDataPath) {
        FParentAccDataPath = v;
        FPrepare = false;
    }
}

void TGassanDataCtl::setParentDataRec(int AValue)
{
    if (AValue != FParentDataRec) {
        FParentDataRec = AValue;
        FPrepare = false;
    }
}

void TGassanDataCtl::setPrepare(bool AValue)
{
    FPrepare = AValue;
    if (FPrepare)
        ReadGassanData();
}

fb::Transaction &TGassanDataCtl::datTransaction() const
{
    return FTransaction ? *FTransaction : FDM.IBTransactionDAT;
}

void TGassanDataCtl::progress(const QString &AText) const
{
    if (FProgressBox)
        FProgressBox(AText);
}

bool TGassanDataCtl::IsBranchFolderName(const QString &AName)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{2,3}$"));
    return re.match(AName).hasMatch();
}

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
    if (m + AInc > 999)
        throw EGassanFolderLimit();
    return QStringLiteral("%1").arg(m + AInc, 3, 10, QLatin1Char('0'));
}

int TGassanDataCtl::IndexOfChildData(const QString &APath) const
{
    for (int i = 0; i < FGassanChildData.size(); ++i)
        if (samePath(FGassanChildData[i].DataPath, APath))
            return i;
    return -1;
}

int TGassanDataCtl::GetNextRowNo(int AInc) const
{
    int m = -1;
    for (const TGassanChildDataRec &e : FGassanChildData)
        m = std::max(m, e.RowNo);
    return m + AInc;
}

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
    FKyoyuKbn = row.NetDrive;
    FKyoyuParentAccDataPath = FKyoyuKbn == 1 ? row.DataPath : QString();
    FGassanData.DataPath = P;
    FGassanChildData.clear();
    FGassanChildMaster.clear();

    OpenDataSetKeeper keep(FDM);
    const bool wasOpen = keep.wasOpen(P);
    if (!FDM.fnAccDatConnected(SystemDef.SERVERNAME, P, false))
        return;
    fnGetAccInfo(FDM);
    FParentZaimuDataType = AccInf.ZaimuDataType;
    if (IsGassanParent(AccInf.GassanDataKbn)) {
        FGassanData.SitenKanri = AccInf.SITEN_KANRI;
        FGassanData.SitenCount = AccInf.GassanChildCnt;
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
            codes.removeAll(QString());
            FGassanData.SitenCount = int(codes.size());
            for (int i = 0; i < codes.size(); ++i)
                FGassanChildMaster.append({FParentDataRec, i + 1, codes[i], join(P, codes[i])});
        } else {
            for (int i = 1; i <= FGassanData.SitenCount; ++i)
                FGassanChildMaster.append(
                    {FParentDataRec, i, QString(), join(P, QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')))});
        }
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        for (const QString &name : GetSubFolderList(P, 1)) {
            if (!digits.match(name).hasMatch())
                continue;
            const int n = name.toInt();
            if (n <= 0 && !(AccInf.ZaimuDataType == vqztJorvaKesh && name == QStringLiteral("00")))
                continue;
            TGassanChildDataRec e;
            e.RecNo = FParentDataRec;
            e.RowNo = int(FGassanChildData.size()) + 1;
            if (AccInf.SITEN_KANRI != 0) {
                e.SCODE = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
                e.DataPath = join(P, e.SCODE);
            } else {
                e.DataPath = join(P, QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
            }
            FGassanChildData.append(e);
        }
        TDataSentakuRec sel;
        readChildRows(FParentDataRec, AccInf.GassanDataKbn, sel);
        for (TGassanChildDataRec &e : FGassanChildData) {
            for (const TDataListRec &r : std::as_const(sel.ChildData)) {
                if (samePath(r.DataPath, e.DataPath) || samePath(r.LocalPath, e.DataPath)) {
                    e.RowNo = r.RowNo;
                    break;
                }
            }
        }
    } else {
        TDataSentakuRec sel;
        readChildRows(FParentDataRec, GassanMerged, sel);
        for (const TDataListRec &r : std::as_const(sel.ChildData))
            FGassanChildData.append({r.Rec, r.RowNo, QString(), r.LocalPath});
    }
    if (!wasOpen)
        FDM.fnAccDatDisConnected(P, true, false, false);
}

bool TGassanDataCtl::GetChildDataList(const QString &ALocalPath, TDataListArray &AChildData)
{
    AChildData.clear();
    if (ALocalPath.trimmed().isEmpty())
        return false;
    if (FDataList->AppType() != vqatSA)
        return true;
    const QString unc = GetUNCPath(ALocalPath);
    fb::OwnTransaction own(FDM.IBTransactionDEF);
    fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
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
    if (cnt != 0 || unc != ALocalPath) {
        q.setSql(QStringLiteral("SELECT REC,PASNAME FROM DATALIST\n") + byPath);
        bindPath();
        for (q.open(); !q.eof(); q.next()) {
            rec = q.fieldByName(QStringLiteral("REC")).asInt();
            stored = q.fieldByName(QStringLiteral("PASNAME")).asString();
        }
        q.close();
    } else {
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
    fb::Query q(FDM.IBDatabaseDAT, datTransaction());
    auto step = [this](int n) {
        if (FClearingStepProc)
            FClearingStepProc(n);
    };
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
    q.setSql(QStringLiteral("UPDATE ACCDEF1\nSET KANSA_FIXDATE=:KANSA_FIXDATE,KANSA_DATE=:KANSA_DATE,KANSA_LOCK=:KANSA_LOCK\n"
                            "WHERE REC=1"));
    q.paramByName(QStringLiteral("KANSA_FIXDATE")).setDateTime(TDateTime());
    q.paramByName(QStringLiteral("KANSA_DATE")).setDateTime(TDateTime());
    q.paramByName(QStringLiteral("KANSA_LOCK")).setInt(0);
    q.execute();
    q.close();

    say("残高クリア");
    step(2);
    QString kakozan = QStringLiteral("UPDATE KAKOZAN SET KISHU=0,\n");
    for (const char *col : {"KOMIZAN", "NUKIZAN", "IKKATSU", "HAIBUN"})
        for (int n = 1; n <= 16; n += 2)
            kakozan += QStringLiteral("%1_%2=0,%1_%3=0,\n").arg(QString::fromLatin1(col)).arg(n).arg(n + 1);
    run(kakozan + QStringLiteral("TRIGGER_SWITCH=1"));
    step(3);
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
    run(QStringLiteral("DELETE FROM SIWAKE"));
    step(8);
    run(QStringLiteral("DELETE FROM KAKOSIWAKE1"));
    step(9);
    run(QStringLiteral("DELETE FROM KAKOSIWAKE2"));
    step(10);
    run(QStringLiteral("DELETE FROM KS_SISAN"));

    step(14);
    WriteAccRegIn(datTransaction(), Group, KeyKind, TypeInt, QStringLiteral("10"));
    WriteAccRegIn(datTransaction(), Group, KeyCount, TypeInt, QStringLiteral("0"));

    if (FParentZaimuDataType == vqztJorvaKesh) {
        say("施設調整");
        step(15);
        q.setSql(QStringLiteral("DELETE FROM SISETUMST\nWHERE (SCODE NOT IN (' ', :SCODE))"));
        q.paramByName(QStringLiteral("SCODE")).setString(FChildSCODE);
        q.execute();
        q.close();
        if (FChildSCODE == QStringLiteral("00")) {
            step(16);
            struct Key {
                QString s, k, h, b;
            };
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
        if (own) {
            if (const auto *fe = dynamic_cast<const fb::Error *>(&e))
                IBErrorProc(*fe, ctx, MsgSyokika, true);
            else
                ShowDetailMessage(MsgSyokika, QString::fromUtf8(e.what()));
            fb::rollbackQuietly(tr);
        }
        FDM.fnAccDatDisConnected(FChildAccDataPath, true, false, false);
    };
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
        fb::OwnTransaction gen(tr);
        fb::Query q(FDM.IBDatabaseDAT, tr);
        auto step = [this](int n) {
            if (FClearingStepProc)
                FClearingStepProc(n);
        };
        QStringList names{QStringLiteral("SIWAKE_REC_GEN")};
        for (int i = 0; i < 100; ++i)
            names << QStringLiteral("SIWAKE%1_GEN").arg(i, 2, 10, QLatin1Char('0'));
        names << QStringLiteral("KSSISAN_GEN");
        for (int i = 0; i < names.size(); ++i) {
            step(i == 0 ? 11 : i == names.size() - 1 ? 13 : 12);
            q.setSql(QStringLiteral("SET GENERATOR %1 TO 0").arg(names[i]));
            q.execute();
            q.close();
        }
        gen.commit();
    } catch (const std::exception &e) {
        fail(true, e);
        throw;
    }
    FDataInfomation->ReadIniFile(FChildAccDataPath, FSelDataInfo);
    FDM.fnAccDatDisConnected(FChildAccDataPath, true, false, false);
}

// ---------------------------------------------------------- add and remove

bool TGassanDataCtl::AddChildData(const QString &AFolder)
{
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
        FChildSCODE.clear();
        return false;
    }
    OpenDataSetKeeper keep(FDM);
    const QString child = join(P, N);
    FChildAccDataPath = child;
    auto clear = [this] {
        FChildAccDataPath.clear();
        FChildSCODE.clear();
    };
    if (!DirectoryExistsEx(child)) {
        clear();
        return false;
    }
    // Copy the parent's file only while no connection of ours is attached to it.
    keep.release(P);
    const QString from = join(P, ProductConst.DataFile);
    const QString to = join(child, ProductConst.DataFile);
    if (!(FCopyProc ? FCopyProc(from, to) : CopyFileOverwrite(from, to))) {
        SHFileDelete(child, shfoDelete, false, false);
        clear();
        return false;
    }
    try {
        AccDataSyokika(child, FChildSCODE);
    } catch (const std::exception &) {
        keep.release(child);
        SHFileDelete(child, shfoDelete, false, false);
        clear();
        return false;
    }
    int idx = IndexOfChildData(child);
    if (idx < 0) {
        FGassanChildData.append(TGassanChildDataRec());
        idx = int(FGassanChildData.size()) - 1;
    }
    TGassanChildDataRec &e = FGassanChildData[idx];
    e.RecNo = FGassanData.RecNo;
    e.RowNo = GetNextRowNo(1);
    e.SCODE = FGassanData.SitenKanri != 0 ? N : QString();
    e.DataPath = child;
    if (FKyoyuKbn != 0) {
        FDataList->InitDataListRecord(FSelData, join(FKyoyuParentAccDataPath, N));
        FSelData.NetDrive = FKyoyuKbn;
        FSelData.KyoyuLock = 1;
    } else {
        FDataList->InitDataListRecord(FSelData, child);
    }
    FSelData.Rec = e.RecNo;
    FSelData.RowNo = e.RowNo;
    FSelData.GassanDataKbn = GassanBranch;
    FDataList->DataInfoRecToDataListRec(FSelDataInfo, FSelData);
    FDataList->UpdateDataListChildRecord(FSelData, 0, true);
    clear();
    return true;
}

bool TGassanDataCtl::DeleteChildData(const QString &AFolder)
{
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
    const QString child = join(P, N);
    FChildAccDataPath = child;
    keep.release(child);
    const bool result = SHFileDelete(child, shfoDelete, false, false);
    const int idx = IndexOfChildData(child);
    if (idx >= 0) {
        const TGassanChildDataRec e = FGassanChildData[idx];
        if (FKyoyuKbn != 0) {
            FDataList->InitDataListRecord(FSelData, join(FKyoyuParentAccDataPath, N));
            FSelData.NetDrive = FKyoyuKbn;
        } else {
            FDataList->InitDataListRecord(FSelData, child);
        }
        FSelData.Rec = e.RecNo;
        FSelData.RowNo = e.RowNo;
        FSelData.GassanDataKbn = GassanBranch;
        try {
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
    auto has = [](const TGassanChildDataArray &list, const QString &path) {
        return std::any_of(list.cbegin(), list.cend(), [&](const TGassanChildDataRec &e) { return samePath(e.DataPath, path); });
    };
    if (FGassanData.SitenKanri == 0) {
        progress(QStringLiteral("分散データの整合処理中です…"));
        const int missing = int(FGassanChildMaster.size()) - int(FGassanChildData.size());
        for (int i = 0; i < missing; ++i)
            AddChildData(QString());
        for (int i = 0; i < -missing; ++i)
            DeleteChildData(QString());
        return false;
    }
    const TGassanChildDataArray master = FGassanChildMaster;
    for (const TGassanChildDataRec &m : master) {
        if (has(FGassanChildData, m.DataPath))
            continue;
        progress(QStringLiteral("分散データ[%1]の作成中です…").arg(m.SCODE));
        AddChildData(m.SCODE);
    }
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
    if (FParentAccDataPath.isEmpty())
        return false;
    TDataListRec row;
    FDataList->InitDataListRecord(row, FParentAccDataPath);
    FDataList->GetDataListRecord(vqrkPath, row, true);
    FParentDataRec = row.Rec;
    FKyoyuKbn = row.NetDrive;
    FKyoyuParentAccDataPath = FKyoyuKbn == 1 ? row.DataPath : QString();
    FGassanChildData.clear();
    FGassanChildMaster.clear();
    TDataSentakuRec sel;
    readChildRows(FParentDataRec, GassanMerged, sel);
    for (const TDataListRec &r : std::as_const(sel.ChildData))
        FGassanChildData.append({r.Rec, r.RowNo, QString(), r.LocalPath});
    bool all = true;
    for (int i = int(FGassanChildData.size()) - 1; i >= 0; --i)
        all = DeleteChildData(lastFolderName(FGassanChildData[i].DataPath)) && all;
    return all;
}

void TGassanDataCtl::SetGassanDataKbn(std::uint8_t AGassanDataKbn, int ACount)
{
    if (FParentAccDataPath.isEmpty())
        return;
    OpenDataSetKeeper keep(FDM);
    if (!FDM.fnAccDatConnected(SystemDef.SERVERNAME, FParentAccDataPath, false))
        return;
    if (AGassanDataKbn == GassanNormal || AGassanDataKbn == GassanBranch)
        ACount = 0;
    try {
        WriteAccReg(Group, KeyKind, TypeInt, QString::number(AGassanDataKbn));
        WriteAccReg(Group, KeyCount, TypeInt, QString::number(ACount));
    } catch (...) {
        FDM.fnAccDatDisConnected(FParentAccDataPath, true, true, false);
        throw;
    }
    FDM.fnAccDatDisConnected(FParentAccDataPath, true, true, false);
}

// ------------------------------------------------------------------ merge back

namespace {

const QString GassanID = QStringLiteral("DataGassan");

bool isTwoDigitCode(const QString &ACode)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{2}$"));
    return re.match(ACode).hasMatch();
}

} // namespace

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

void TGassanDataCtl::ClearGassanLog()
{
    FSyoriLog.clear();
    FStatus = 0;
}

void TGassanDataCtl::AddGassanLog()
{
    FSyoriLog.append(FSyoriInfo);
    FStatus = GetGassanStatus();
}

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

void TGassanDataCtl::logEntry(TVqStatusType AType, int ACode, const QString &AText)
{
    FSyoriInfo.ID = GassanID;
    FSyoriInfo.StatusType = AType;
    FSyoriInfo.StatusCode = ACode;
    FSyoriInfo.Text = AText;
    AddGassanLog();
}

void TGassanDataCtl::RestoreGeneratorValues()
{
    for (const auto &g : std::as_const(FSavedGenerators))
        FDM.SetGeneratorValue(g.first, g.second);
}

bool TGassanDataCtl::DataGassanClear(const QString &ASCODE, TVqGassanKbn AGassanKbn)
{
    FGassanKbn = AGassanKbn;
    if (AGassanKbn == vqgkDataCheck)
        return true;
    fb::Transaction &tr = datTransaction();
    const bool started = !tr.inTransaction();
    const TACCINF accBefore = AccInf;
    FSavedGenerators.clear();
    try {
        if (started)
            tr.start();
        fb::Query q(FDM.IBDatabaseDAT, tr);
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

        if (AGassanKbn == vqgkDataGassan) {
            step(2);
            // TRIGGER_SWITCH=1 keeps KAKOZAN_AFTER_UPDATE quiet; the trigger's
            // work (KAMOKU_SZ.KAKOZAN) is zeroed by the next statement.
            QString kakozan = QStringLiteral("UPDATE KAKOZAN SET KISHU=0,\n");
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
        step(7);
        run(QStringLiteral("DELETE FROM SIWAKE"));

        step(8);
        // Generators are not transactional: remember each value first so a
        // rollback can put it back.
        QStringList gens;
        if (byCode) {
            // Only a two-digit code names a generator.
            if (isTwoDigitCode(ASCODE))
                gens << QStringLiteral("SIWAKE%1_GEN").arg(ASCODE);
        } else {
            gens << QStringLiteral("SIWAKE_REC_GEN");
            for (int n = 0; n <= 99; ++n)
                gens << QStringLiteral("SIWAKE%1_GEN").arg(n, 2, 10, QLatin1Char('0'));
        }
        for (const QString &g : std::as_const(gens))
            FSavedGenerators.append({g, FDM.GetGeneratorValue(g)});
        for (const QString &g : std::as_const(gens))
            FDM.SetGeneratorValue(g, 0);

        if (AccInf.KobetuGenka_Use == 1) {
            step(9);
            q.setSql(QStringLiteral("DELETE FROM KOBETU"));
            q.execute();
            q.close();
        }
        if (started)
            tr.commit();
    } catch (const std::exception &) {
        AccInf = accBefore;
        if (started) {
            fb::rollbackQuietly(tr);
            try {
                RestoreGeneratorValues();
            } catch (const std::exception &) {
            }
        }
        logEntry(vqstError, -101, QStringLiteral("会計データのクリア処理に失敗しました。"));
        throw;
    }
    return true;
}

void TGassanDataCtl::ConnectBranch(const QString &AAccPath)
{
    DisconnectBranch();
    if (!FBunsanIBDatabase)
        FBunsanIBDatabase = std::make_unique<fb::Database>();
    fb::ConnectParams p;
    p.database = engineName(AAccPath);
    p.user = SystemDef.IBUSER;
    p.password = SystemDef.PASWORD;
    p.charSet = DbCharSet;
    p.dialect = 3;
    FBunsanIBDatabase->connect(p);
    FBunsanIBTransaction = std::make_unique<fb::Transaction>(*FBunsanIBDatabase, fb::TransactionKind::Snapshot);
    FBunsanIBTransaction->setReadOnly(true);
    FBunsanIBTransaction->start();
}

void TGassanDataCtl::DisconnectBranch()
{
    if (FBunsanIBTransaction && FBunsanIBTransaction->inTransaction())
        fb::rollbackQuietly(*FBunsanIBTransaction);
    FBunsanIBTransaction.reset();
    if (FBunsanIBDatabase && FBunsanIBDatabase->isConnected())
        FBunsanIBDatabase->disconnect();
}

bool TGassanDataCtl::BranchConnected() const
{
    return FBunsanIBDatabase && FBunsanIBDatabase->isConnected();
}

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
    if (SystemDef.AppVerMajor >= 6 && major < 6)
        logEntry(vqstError, -100, QStringLiteral("データバージョンがVer6.0.0に達していません。"));
    if (major < 10 || (major == 10 && minor == 0 && rev < 4))
        logEntry(vqstError, -100, QStringLiteral("データバージョンがVer10.0.4に達していません。"));
    return FStatus;
}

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
    if (MervaDataFlg == 1 || MervaDataFlg == 2) {
        if (int(AccInf.HCodeLenMode) != setting("補助コード桁数", 0, 0))
            diff(QStringLiteral("補助コードの最大桁数の設定に違いがありました。"), QString());
        if (int(AccInf.BCodeLenMode) != setting("部門コード桁数", 0, 1))
            diff(QStringLiteral("部門コードの最大桁数の設定に違いがありました。"), QString());
    }
    const int kobetu = setting("個別原価使用区分", 0, 0);
    if (AccInf.KobetuGenka_Use != kobetu)
        diff(AccInf.KobetuGenkaAlias + QStringLiteral("管理区分に違いがありました。"), QString());
    else if (kobetu == 1 && int(AccInf.KobetuGenkaLenMode) != setting("個別原価コード桁数", 3, 0))
        diff(AccInf.KobetuGenkaAlias + QStringLiteral("コードの最大桁数の設定に違いがありました。"), QString());
    FGassanSitenKbn = siten;
    FGassanBumonKbn = bumon;
    return FStatus;
}

int TGassanDataCtl::ReadSitenList()
{
    FGassanSitenList.clear();
    const bool medical = AccInf.ZaimuDataType == vqztJorvaKesh;
    bool mixed = false;
    if (FGassanSitenKbn == 1) {
        fb::Query q(*FBunsanIBDatabase, *FBunsanIBTransaction);
        q.setSql(medical ? QStringLiteral("SELECT SCODE,SNAME,JK_JIGYOU AS JIGYOKBN FROM SISETUMST\nWHERE SCODE<>''")
                         : QStringLiteral("SELECT SCODE,SNAME,0 AS JIGYOKBN FROM SISETUMST\nWHERE SCODE<>''"));
        bool first = true;
        for (q.open(); !q.eof(); q.next()) {
            FGassanSitenList << q.fieldByName(QStringLiteral("SCODE")).asString() + QLatin1Char('=') +
                                    q.fieldByName(QStringLiteral("SNAME")).asString();
            const int kind = q.fieldByName(QStringLiteral("JIGYOKBN")).asInt();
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
    if (!medical)
        FGassanJigyoKbn = 1;
    else if (mixed)
        FGassanJigyoKbn = 16;
    return FStatus;
}
