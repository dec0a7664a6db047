// Comparison of data sets and the cloud records kept in a data set.
#include "communication/DataTusinCore.h"

#include "database/DataModule.h"
#include "foundation/DateTexts.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/NumberText.h"
#include "foundation/ProductConstants.h"
#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString MsgConnect = QStringLiteral(
    "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。");

// The form's own connection to the data set of a folder, for one method.
class OwnConnection {
public:
    // Connects and starts the transaction, so a finished object is ready for queries. A failure
    // shows its message here and is thrown on, which is why the callers' outer catch blocks stay
    // silent.
    explicit OwnConnection(const QString &AFolder) : m_tr(m_db)
    {
        const QString host = SystemDef.SERVERNAME;
        const bool server = TDM::UseServerName(AppType, host);
        fb::ConnectParams p;
        p.database = TDM::EngineDatabaseName(server, host, AFolder, ProductConst.DataFile);
        p.user = SystemDef.IBUSER;
        p.password = SystemDef.PASWORD;
        p.charSet = DbCharSet;
        p.dialect = 3;
        p.localOnly = !server;
        try {
            m_db.connect(p);
            m_tr.start();
        } catch (const fb::Error &e) {
            IBErrorProc(e, QStringLiteral("Bunsan DatConnected"), MsgConnect);
            throw;
        } catch (const std::exception &e) {
            ShowDetailMessage(MsgConnect, QString::fromUtf8(e.what()));
            throw;
        }
    }
    // Commits what is still open, so a method that neither commits nor rolls back keeps its
    // changes; fnGassanKbnWrite relies on this. Errors are swallowed because an exception leaving
    // a destructor would end the program. A method that must report a failed commit therefore has
    // to commit itself.
    ~OwnConnection()
    {
        try {
            if (m_tr.inTransaction())
                m_tr.commit();
            m_db.disconnect();
        } catch (const std::exception &) {
        }
    }
    fb::Transaction &tr() { return m_tr; }
    // Must run before the object goes out of scope after a failed statement, as the destructor
    // would otherwise commit the part that had succeeded. Its own failure is swallowed so that the
    // handler can still report the first error.
    void rollback()
    {
        try {
            if (m_tr.inTransaction())
                m_tr.rollback();
        } catch (const std::exception &) {
        }
    }

    // Version of row 1; false without the row.
    bool version(int &AMajor, int &AMinor1, int &AMinor2)
    {
        fb::Query q(m_tr);
        q.setSql(QStringLiteral("SELECT * FROM ACCVERSION") + QStringLiteral("\nWHERE REC=:REC"));
        q.paramByName(QStringLiteral("REC")).setInt(1);
        q.open();
        const bool found = !q.eof();
        // Without the row the three outputs keep the values the caller gave them; hasCloudColumns
        // therefore starts them at 0.
        if (found) {
            AMajor = q.fieldByName(QStringLiteral("MAJOR")).asInt();
            AMinor1 = q.fieldByName(QStringLiteral("MINOR1")).asInt();
            AMinor2 = q.fieldByName(QStringLiteral("MINOR2")).asInt();
        }
        q.close();
        return found;
    }
    // Whether the data set carries the cloud columns (11.0.1 and later).
    bool hasCloudColumns()
    {
        int ma = 0, mi1 = 0, mi2 = 0;
        version(ma, mi1, mi2);
        // 11.0.1 passes by the last test, 11.1.0 by the second and 12.0.0 by the first, while
        // 11.0.0 and 10.9.9 fail. A missing version row leaves 0.0.0, which fails too.
        return ma >= 12 || (ma >= 11 && mi1 >= 1) || (ma >= 11 && mi1 == 0 && mi2 >= 1);
    }

private:
    // The database must stay declared before the transaction: the transaction is built on it, and
    // members are destroyed in reverse order, so the transaction goes first.
    fb::Database m_db;
    fb::Transaction m_tr;
};

// For the message lines only; fnDataSyougou compares the texts as stored. In era display the
// stored text is parsed and formatted anew.
QString periodText(const QString &AStored)
{
    if (!IsEraDisplay())
        return AStored;
    return HizukeToStr(QStringLiteral("yy/mm/dd"), 2, ParseDateTimeText(AStored));
}

} // namespace

// The three named versions must be tested before the general minor rule, or 15.1 would come out as
// "15.1". With minor 0 the name is the major plus 8: 6.0 gives 14版 and 12.0 gives 20版. Major 1 has
// its own case because the sum would lack the leading zero.
QString TDataTusinCore::GetDataVerText(int AMajor, int AMinor)
{
    if (AMajor == 15 && AMinor == 1)
        return QStringLiteral("23消改版");
    if (AMajor == 11 && AMinor == 1)
        return QStringLiteral("19消改版");
    if (AMajor == 6 && AMinor == 1)
        return QStringLiteral("14消改版");
    if (AMinor != 0)
        return QStringLiteral("%1.%2").arg(AMajor).arg(AMinor);
    if (AMajor == 1)
        return QStringLiteral("09版");
    if (AMajor == 2)
        return QStringLiteral("10版");
    return QString::number(AMajor + 8) + QStringLiteral("版");
}

// True without differences, otherwise the user's answer; an unset Agree hook counts as a refusal.
// A record is refused only when the company name and both period texts are all empty. Entry counts
// are compared one way: source 100 against destination 120 is reported, the reverse is not.
bool TDataTusinCore::fnDataSyougou(const QString &AProcName, const TDataInfomationRec &ASource,
                                   const TDataInfomationRec &ADest)
{
    auto warn = [](const QString &t) { ShowMessageBox(t + QStringLiteral("\r"), MsgType::Warning, MsgButtons::Yes); };
    if (ASource.Shougou.isEmpty() && ASource.Kishu.isEmpty() && ASource.Kimatu.isEmpty()) {
        warn(QStringLiteral("%1処理元のデータ情報が不正です。").arg(AProcName));
        return false;
    }
    if (ADest.Shougou.isEmpty() && ADest.Kishu.isEmpty() && ADest.Kimatu.isEmpty()) {
        warn(QStringLiteral("%1処理先のデータ情報が不正です。").arg(AProcName));
        return false;
    }
    FMessageList.clear();
    auto pair = [&](const QString &head, const QString &src, const QString &dst) {
        FMessageList << head << QStringLiteral("　【%1元】：%2").arg(AProcName, src)
                     << QStringLiteral("　【%1先】：%2").arg(AProcName, dst);
    };
    if (ASource.Shougou != ADest.Shougou)
        pair(QStringLiteral("会社名に違いがありました。"), ASource.Shougou, ADest.Shougou);
    if (ASource.Kishu != ADest.Kishu)
        pair(QStringLiteral("期首に違いがありました。"), periodText(ASource.Kishu), periodText(ADest.Kishu));
    if (ASource.Kimatu != ADest.Kimatu)
        pair(QStringLiteral("期末に違いがありました。"), periodText(ASource.Kimatu), periodText(ADest.Kimatu));
    if (ASource.TotalSiwake < ADest.TotalSiwake)
        FMessageList << QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。")
                     << QStringLiteral("　【%1元】：%2 件").arg(AProcName, IntToCommaStr(ASource.TotalSiwake))
                     << QStringLiteral("　【%1先】：%2 件").arg(AProcName, IntToCommaStr(ADest.TotalSiwake));
    if (FMessageList.isEmpty())
        return true;
    if (!Hooks.Agree)
        return false;
    return Hooks.Agree(QStringLiteral("データ照合チェックの結果"), QStringLiteral("以下の項目に違いが検出されました。"),
                       FMessageList, QStringLiteral("データ%1処理の続行に同意します。").arg(AProcName));
}

// Reads both records by folder and hands them to fnDataSyougou. A destination without its folder
// or data file has nothing to compare, so it passes before the source is read; a missing folder is
// made on the way.
bool TDataTusinCore::fnDataSyougouPath(const QString &AProcName, const QString &AServerName, const QString &ADestPath,
                                       const QString &ASourcePath)
{
    FMessageList.clear();
    auto warn = [](const QString &t) { ShowMessageBox(t + QStringLiteral("\r"), MsgType::Warning, MsgButtons::Yes); };
    if (ASourcePath.isEmpty()) {
        warn(QStringLiteral("%1処理元のデータパスが不正です。").arg(AProcName));
        return false;
    }
    if (ADestPath.isEmpty()) {
        warn(QStringLiteral("%1処理先のデータパスが不正です。").arg(AProcName));
        return false;
    }
    if (!FDM.AccDirectoryExists(ADestPath, AppType)) {
        FDM.AccMakeDirectory(ADestPath, AppType);
        return true;
    }
    if (!FDM.AccFileExists(ADestPath + QLatin1Char('\\') + ProductConst.DataFile, AppType))
        return true;
    TDataInfomationRec dest, source;
    // The destination's record from its database; the source from its INI
    // rebuilt the same way.
    FDataInfomation.setAppType(AppType);
    if (!FDataInfomation.GetDataInfoRec(ADestPath, dest))
        TDataInfomation::InitRecord(dest);
    // The source is read through the same data module, so a connection still open there is closed
    // first.
    if (FDM.IBDatabaseDAT.isConnected())
        FDM.fnAccDatDisConnected();
    // A separate object takes the source's vqatSA setting, so FDataInfomation keeps AppType.
    TDataInfomation src(&FDM);
    src.setAppType(vqatSA);
    (void)AServerName;
    if (!src.GetDataInfoRec(ASourcePath, source))
        TDataInfomation::InitRecord(source);
    return fnDataSyougou(AProcName, source, dest);
}

// The check of fnDataSyougouPath for a caller that already holds the source's record; only the
// destination is looked up, under the same rules.
bool TDataTusinCore::fnDataSyougouRec(const QString &AProcName, const TDataInfomationRec &ASource,
                                      const QString &ADestPath)
{
    FMessageList.clear();
    if (ADestPath.isEmpty()) {
        ShowMessageBox(QStringLiteral("%1処理先のデータパスが不正です。").arg(AProcName) + QStringLiteral("\r"),
                       MsgType::Warning, MsgButtons::Yes);
        return false;
    }
    if (!FDM.AccDirectoryExists(ADestPath, AppType)) {
        FDM.AccMakeDirectory(ADestPath, AppType);
        return true;
    }
    if (!FDM.AccFileExists(ADestPath + QLatin1Char('\\') + ProductConst.DataFile, AppType))
        return true;
    TDataInfomationRec dest;
    FDataInfomation.setAppType(AppType);
    if (!FDataInfomation.GetDataInfoRec(ADestPath, dest))
        TDataInfomation::InitRecord(dest);
    if (FDM.IBDatabaseDAT.isConnected())
        FDM.fnAccDatDisConnected();
    return fnDataSyougou(AProcName, ASource, dest);
}

// A missing row gives an empty text. The answer is true even after a failure, so it tells nothing:
// fnDataJyusin clears both fields first and takes an empty gassanKb as not read.
bool TDataTusinCore::fnGassanKbnRead()
{
    try {
        OwnConnection c(DataFolder());
        try {
            fb::Query q(c.tr());
            q.setSql(QStringLiteral("SELECT * FROM ACCREG") + QStringLiteral("\nWHERE AGROUP=:AGROUP and ACODE=:ACODE"));
            auto read = [&](const QString &code, QString &field) {
                q.paramByName(QStringLiteral("AGROUP")).setString(QStringLiteral("基本設定"));
                q.paramByName(QStringLiteral("ACODE")).setString(code);
                q.open();
                field = q.eof() ? QString() : q.fieldByName(QStringLiteral("ATEXT")).asString();
                q.close();
            };
            // Both rows are read into locals first, so an error on the second leaves both fields
            // as they were rather than one new and one old.
            QString kb, su;
            read(QStringLiteral("合算データ区分"), kb);
            read(QStringLiteral("合算データ数"), su);
            gassanKb = kb;
            gassanSu = su;
        } catch (const std::exception &) {
            c.rollback();
        }
    } catch (const std::exception &) {
    }
    return true;
}

// Uses UPDATE alone, so a row missing from ACCREG is not added. Both updates share one
// transaction: an error rolls both back, otherwise the destructor of OwnConnection commits them.
bool TDataTusinCore::fnGassanKbnWrite()
{
    try {
        OwnConnection c(DataFolder());
        try {
            fb::Query q(c.tr());
            q.setSql(QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT") +
                     QStringLiteral("\nWHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
            auto write = [&](const QString &code, const QString &value) {
                q.paramByName(QStringLiteral("ATEXT")).setString(value);
                q.paramByName(QStringLiteral("AGROUP")).setString(QStringLiteral("基本設定"));
                q.paramByName(QStringLiteral("ACODE")).setString(code);
                q.execute();
            };
            write(QStringLiteral("合算データ区分"), gassanKb);
            write(QStringLiteral("合算データ数"), gassanSu);
        } catch (const std::exception &) {
            c.rollback();
        }
    } catch (const std::exception &) {
    }
    return true;
}

// Tells whether any row of SIWAKE_VIEW has a SHONIN_OPCODE other than 0. A failed connection or
// query also gives false.
bool TDataTusinCore::fnSyouninUmu()
{
    bool result = false;
    try {
        OwnConnection c(DataFolder());
        try {
            fb::Query q(c.tr());
            q.setSql(QStringLiteral("SELECT COUNT(*) ") + QStringLiteral("FROM SIWAKE_VIEW WHERE (SHONIN_OPCODE <> 0) "));
            q.open();
            result = !q.eof() && q.field(0).asInt() > 0;
            q.close();
        } catch (const fb::Error &e) {
            c.rollback();
            IBErrorProc(e, QStringLiteral("SIWAKE_VIEW"), QStringLiteral("基本情報の取得に失敗しました。\r"), true);
        }
    } catch (const std::exception &) {
    }
    return result;
}

// With AReadVer it loads the version into the itDataVer fields, otherwise it sets CLOUD_LINE to 0
// where the column exists; a data set without it counts as done. The commit stands inside the try
// so that its failure can be reported and answered with false, which the destructor would hide.
bool TDataTusinCore::fnDataVerCloudLine(bool AReadVer)
{
    try {
        OwnConnection c(DataFolder());
        try {
            if (AReadVer) {
                c.version(itDataVerMajor, itDataVerMinor1, itDataVerMinor2);
            } else if (c.hasCloudColumns()) {
                fb::Query q(c.tr());
                // The second condition leaves a row that already holds 0 untouched.
                q.setSql(QStringLiteral(
                    "UPDATE ACCDEF1 SET CLOUD_LINE=:CLOUD_LINE WHERE (REC=:REC) and (CLOUD_LINE<>:CLOUD_LINE) "));
                q.paramByName(QStringLiteral("REC")).setInt(1);
                q.paramByName(QStringLiteral("CLOUD_LINE")).setInt(0);
                q.execute();
            }
            c.tr().commit();
            return true;
        } catch (const fb::Error &e) {
            c.rollback();
            IBErrorProc(e, QStringLiteral("Cloud_Crear"), QStringLiteral("クラウドシェア"), true);
        }
    } catch (const std::exception &) {
    }
    return false;
}

// True also when the data set is too old for the column and nothing was written, so an old data
// set does not stop a send or receive. False means that connecting, writing or committing failed.
bool TDataTusinCore::fnCloudTimeWrite(TDateTime ATime)
{
    try {
        OwnConnection c(DataFolder());
        try {
            if (c.hasCloudColumns()) {
                fb::Query q(c.tr());
                q.setSql(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_TIME=:CLOUD_TIME WHERE REC=:REC "));
                q.paramByName(QStringLiteral("REC")).setInt(1);
                q.paramByName(QStringLiteral("CLOUD_TIME")).setDateTime(ATime);
                q.execute();
            }
            c.tr().commit();
            return true;
        } catch (const fb::Error &e) {
            c.rollback();
            IBErrorProc(e, QStringLiteral("Cloud_Time"), QStringLiteral("クラウドシェア"), true);
        }
    } catch (const std::exception &) {
    }
    return false;
}
