/*
 * Reads, writes and copies what is known about an accounting data set: its summary record, the
 * status marks in the information file beside the database, and the files themselves. FAppType
 * picks the route: vqatSA reads the information file, while vqatCS and vqatSBC read the list
 * tables and the database and write no file. Methods that take a data path mostly connect the data
 * module to it, work in a transaction of their own and disconnect. DataDownLoad copies a shared
 * data set to a local folder and marks it taken; DataUpLoad copies it back and frees both sides.
 * FDataInfoRec is shared by the read, write and share methods, so each of those calls may replace
 * what an earlier one left there.
 */
#include "database/DataInfomation.h"

#include "database/AccReg.h"
#include "database/AccessGates.h"
#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "database/DataSetHold.h"
#include "database/JournalQueries.h"
#include "database/LiveCopy.h"
#include "database/SitenList.h"
#include "foundation/FileReplace.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "foundation/VersionRec.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// Firebird's "Dynamic SQL Error": a statement the data set does not know is
// the caller's to handle.
constexpr int DynamicSqlError = 335544569;

// Two parallel triples, each a status plus the code and name of whoever set it: the first for the
// data set's own state, the SHARE_ one for a shared copy that an operator has taken. The readers
// and writers below share these names; with a changed spelling, existing files would read as
// "none" and 0.
const QString KeyStatus = QStringLiteral("STATUS");
const QString KeyOpCode = QStringLiteral("OPCODE");
const QString KeyOperator = QStringLiteral("OPERATOR");
const QString KeyShareStatus = QStringLiteral("SHARE_STATUS");
const QString KeyShareOpCode = QStringLiteral("SHARE_OPCODE");
const QString KeyShareOperator = QStringLiteral("SHARE_OPERATOR");
const QString KeyUpdateLock = QStringLiteral("UPDATE_LOCK");
const QString KeyReadOnly = QStringLiteral("READ_ONLY");

const QString MsgGetInfo = QStringLiteral("基本情報の取得に失敗しました。\r(iniファイル)");
const QString MsgLockInfo = QStringLiteral("ロック情報の取得に失敗しました。");
const QString MsgUpdateInfo = QStringLiteral("データ情報の更新に失敗しました。");
const QString MsgUpdateListName = QStringLiteral("データリスト名の更新に失敗しました。");
const QString MsgKengenError = QStringLiteral("データ使用権限の問い合わせに失敗しました。");
const QString MsgPasswordError = QStringLiteral("データのパスワード認証に失敗しました。");
const QString MsgAreaDeleted = QStringLiteral(
    "共有サーバー上のデータ領域が削除された可能性があります。\r現在の領域設定情報でデータ領域を作成します。");
const QString MsgDamaged = QStringLiteral(
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString MsgServerGone = QStringLiteral(
    "共有サーバーが起動していない、接続が切断されている \rまたは 共有サーバー上のデータ領域が削除された可能性があります。\r"
    "処理を中止します。");
const QString MsgFolderFailed = QStringLiteral("\"%1\"の作成に失敗しました。");

// Holds the one replaceable copy procedure of the process. An empty function means the standard
// copy. As a local static it is constructed at the first call, so it can also be set while other
// static objects are still being initialised. Nothing here guards it against a change during a
// copy.
TDataSetFilesCopyProc &copyProcSlot()
{
    static TDataSetFilesCopyProc proc;
    return proc;
}

int iniInt(const IniDocument &ADoc, const QString &ASection, const QString &AKey, int ADefault)
{
    int value = ADefault;
    // The default is returned itself, not through value, so whatever a refused parse leaves in
    // value does not matter. A missing key arrives as an empty text and goes the same way.
    if (!TCustomIniFile::parseInteger(ADoc.value(ASection, AKey, QString()), &value))
        return ADefault;
    return value;
}

QString iniText(const IniDocument &ADoc, const QString &ASection, const QString &AKey)
{
    return ADoc.value(ASection, AKey, QString());
}

QString dateText(const QDate &ADate)
{
    // An invalid date becomes an empty text, not a zero date; 1 April 2024 becomes "2024/04/01",
    // the form in which KISHU and KIMATU are kept in the record and in the information file.
    return ADate.isValid() ? ADate.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QString versionText(int AMajor, int AMinor, int ARevision)
{
    // No padding: 12, 0, 3 gives "12.0.3". The version gates compare this text, and VERSION1
    // stores it, so the dots must stay for readDataInfoSection to split at.
    return QStringLiteral("%1.%2.%3").arg(AMajor).arg(AMinor).arg(ARevision);
}

// The list name as ACCDEF1 keeps it: 40 characters at most, without blanks
// at either end.
QString cutListName(const QString &AName)
{
    // Cutting comes before trimming: a blank that lands at the new end through the cut is removed
    // too, so the result may be shorter than 40 characters.
    return TrimZenHan(LeftJustify(AName, 40));
}

// A failed admission check: the error is shown (others than database errors
// without details) only when the check's own transaction had begun, and that
// transaction is then ended.
void reportCheckError(const std::exception &E, fb::OwnTransaction &ATx, const QString &AContext, const QString &AMessage)
{
    if (!ATx.started())
        return;
    // The callers catch std::exception, so database errors are told apart here; only they carry an
    // engine error that IBErrorProc can show.
    if (const auto *dbError = dynamic_cast<const fb::Error *>(&E))
        IBErrorProc(*dbError, AContext, AMessage, true);
    else
        ShowDetailMessage(AMessage, QString(), MsgType::Error);
    fb::commitQuietly(ATx);
}

bool folderExists(const QString &APath)
{
    // A blank path is answered before it is mapped, and a plain file of that name does not count.
    return !APath.trimmed().isEmpty() && QFileInfo(PathMap::toLocal(APath)).isDir();
}

// A kind-2 message: information, a single Yes button, titled "情報".
void showInfoMessage(const QString &ALine1, const QString &ALine2)
{
    ShowMessageBox(ALine1 + QLatin1Char('\r') + ALine2, MsgType::Information, MsgButtons::Yes, QStringLiteral("情報"));
}

// The parts an older program's copy wrote beside the target files before it
// renamed them in one by one ("~tvacc2.ini.part"): each only a copy of a
// source file, never the only copy of anything.
bool isOlderCopyPart(const QString &AName)
{
    // With the data file's base name tvacc2 the prefix is "~tvacc2." (8 characters) and ".part"
    // adds 5, so a match needs more than 13. "~tvacc2.ini.part" has 16 and matches; "~tvacc2.part"
    // has 12, passes both text tests with its single dot counted twice, and is kept out by the
    // length.
    const QString base = QLatin1Char('~') + winpath::ChangeFileExt(ProductConst.DataFile, QStringLiteral("."));
    return AName.startsWith(base, Qt::CaseInsensitive) && AName.endsWith(QStringLiteral(".part"), Qt::CaseInsensitive)
           && AName.size() > base.size() + 5;
}

// Another program may write the source's database meanwhile: the engine
// copies it, and a file it cannot take is not copied at all (on a
// stand-alone installation; see LocalEngineCopiesDataSets). AWhy: the
// engine's or the system's words of a failure.
bool copyDataSetFile(const QString &AFrom, const QString &ATo, bool ADataBase, QString &AWhy)
{
    // Only the database goes through the engine; its sibling files are copied as plain files. A
    // result other than Copied or Failed leaves the switch and falls through to the plain copy
    // below. AFrom is already a local path, since standardCopy builds it from a mapped QDir, while
    // ATo still has to be mapped for the engine.
    if (ADataBase && LocalEngineCopiesDataSets()) {
        const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
        switch (CopyLiveDataBase(engine, AFrom, PathMap::toLocal(ATo), &AWhy)) {
        case TLiveCopyResult::Copied: return true;
        case TLiveCopyResult::Failed:
            WriteOperationLog(QStringLiteral("FileOperation.log"),
                              {QStringLiteral("データのコピーに失敗しました。"), AFrom, AWhy});
            return false;
        }
    }
    // The answer is 0 or a system error number, which strerror turns into the words the user sees.
    // The text is in the system's own encoding, hence fromLocal8Bit.
    const int error = CopyFileReplacing(AFrom, ATo);
    if (error != 0)
        AWhy = QString::fromLocal8Bit(std::strerror(error));
    return error == 0;
}

// A failed copy says why, as a paste does; the destination is as it was.
void showCopyFailed(const QString &AWhy)
{
    // The text promises an unchanged destination, so this may be called only before the stage is
    // committed, as standardCopy does.
    QString text = QStringLiteral("データのコピーに失敗しました。\rコピー先のデータは変更されていません。");
    if (!AWhy.isEmpty())
        text += QStringLiteral("\r[詳細]\r") + AWhy;
    ShowMessageBox(text, MsgType::Warning);
}

// What a killed copy (or another replacement) left in a data folder is
// finished or undone before a copy reads or replaces its files.
void finishLeftCopies(const QString &AFolder)
{
    FinishLeftReplacements(AFolder);
    BringKilledShutdownsOnline(AFolder);
    EndKilledCopyBackups(AFolder);
    RemoveLeftCopyParts(AFolder);
}

QString copyOtherProgramText(bool ABefore)
{
    // Only the first half depends on the moment: Begin passes true, Place passes false. Both end
    // with the statement that the destination is unchanged.
    return (ABefore ? QStringLiteral("コピーの前から他のプログラムがデータに接続していたため、")
                    : QStringLiteral("コピー中に他のプログラムがデータに接続したため、"))
           + QStringLiteral("コピーは行いませんでした。\rコピー先のデータは変更されていません。");
}

// The copy's hold on its destination: another program on the data set there
// would go on writing into the old file once the copy is in place. Its start,
// read with nobody attached, lets the swap see a write made and gone
// meanwhile. A file that holds no database is replaced as before.
class TCopyDestination {
public:
    // Stores the target and the path and opens nothing. Begin has to come before Place, because
    // Place judges the destination by the start that Begin read.
    explicit TCopyDestination(const QString &AFolder)
        : m_engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD},
          m_db(winpath::Combine(AFolder, ProductConst.DataFile))
    {
    }
    // At the copy's start; false (said) when another program has the data set.
    bool Begin()
    {
        m_start = TDataSetHold::Start(m_engine, m_db);
        // The right side runs only when another program is there: refuse shows the message and
        // gives the false that makes the copy stop.
        return !m_start.otherProgram() || refuse(true);
    }
    // Puts the stage in place through ACommit (AError: 0 or its error), with
    // the data set held and shut down when it was live at the start. The
    // answer: the words of a refusal (another program is there or came), the
    // destination then as it was; empty otherwise. Shown by the caller, out of
    // the information file's lock.
    QString Place(const std::function<int()> &ACommit, int *AError)
    {
        *AError = EBUSY;
        // Nothing was there at the start and no file has appeared since, so there is nothing to
        // hold. A file that turned up in between fails this test and goes through the hold below.
        // The EBUSY set beforehand stays until a commit has run, so an early refusal cannot be
        // read as success.
        if (m_start.state == TJobStart::State::NoDatabase && !QFileInfo(PathMap::toLocal(m_db)).isFile()) {
            *AError = ACommit();
            return QString();
        }
        // Nobody was attached at the start: whoever is there came meanwhile,
        // also one whose engine keeps the file to itself.
        QString why;
        const TDataSetHold::Result held = m_hold.Take(m_engine, m_db, m_start, &why);
        if (held == TDataSetHold::Result::Failed && m_start.state != TJobStart::State::Free) {
            // No database at the start nor now: replaced as before.
            *AError = ACommit();
            return QString();
        }
        // Failed gets this far only when the data set was Free at the start. A database known to
        // be good that cannot be held now is refused rather than overwritten.
        switch (held) {
        case TDataSetHold::Result::Held: break;
        case TDataSetHold::Result::InUse: return copyOtherProgramText(false);
        case TDataSetHold::Result::Failed: return notReplacedText(why);
        }
        *AError = m_hold.Place(ACommit);
        // EBUSY alone could also be the commit's own error. Only together with a recorded visitor
        // is it put down to another program; otherwise the number is left for the caller without
        // words.
        if (*AError == EBUSY && m_hold.Came() != TDataSetHold::Visitor::None)
            return copyOtherProgramText(false);
        // The engine failed at the swap (the file may stay shut down for the
        // next look): its words.
        if (*AError == EIO && !m_hold.Error().isEmpty())
            return notReplacedText(m_hold.Error());
        // Empty words do not mean success: the commit may have failed, and the caller has to look
        // at AError as well.
        return QString();
    }

private:
    static QString notReplacedText(const QString &AWhy)
    {
        return QStringLiteral("コピー先のデータを置き換えられませんでした。\rコピー先のデータは変更されていません。\r") + AWhy;
    }
    static bool refuse(bool ABefore)
    {
        // The result is false in every case, so that Begin can use the call as the right side of
        // its condition.
        ShowMessageBox(copyOtherProgramText(ABefore), MsgType::Warning);
        return false;
    }

    const TEngineTarget m_engine;
    const QString m_db;
    // Filled by Begin and read by Place, both for its state and for the comparison that Take
    // makes.
    TJobStart m_start;
    // Lives as long as this object. standardCopy declares the object before its stage, so on
    // return the stage is destroyed first and the hold after it.
    TDataSetHold m_hold;
};

// Works in a fixed order: finish leftovers, list the source, look at the destination, fill a
// stage, then swap under the information file's lock. Each failure before the swap returns with
// the target files untouched by this copy. Some failures return false without a message, such as a
// bad path, an empty source or a stage that cannot be made, so callers must act on the result.
bool standardCopy(const QString &AFromFolder, const QString &AToFolder)
{
    if (!IsOperablePath(AFromFolder) || !IsOperablePath(AToFolder))
        return false;
    const QString fromFolder = ExcludePathDelimiter(AFromFolder);
    const QString toFolder = ExcludePathDelimiter(AToFolder);
    const QDir from(PathMap::toLocal(fromFolder));
    if (!from.exists())
        return false;
    // Before the listing, because finishing a half-done replacement can change which files the
    // source folder holds.
    finishLeftCopies(fromFolder);
    // Takes every file that shares the database's base name, such as "tvacc2.*". The information
    // file travels along this way with its status marks, which DataUpLoad and DataDownLoad clear
    // afterwards. Sub-folders are not copied.
    const QString pattern = winpath::ChangeFileExt(ProductConst.DataFile, QStringLiteral(".*"));
    QStringList files = from.entryList({pattern}, QDir::Files | QDir::Hidden);
    // Another copy's lock of the source is no file of the data set.
    files.removeIf([](const QString &AName) { return IsCopyLockDelta(AName); });
    // Without a single matching file there is no data set here, and an empty stage must not be
    // committed over the destination.
    if (files.isEmpty())
        return false;
    // The stage is named after the database, as a restore's is.
    if (files.removeOne(ProductConst.DataFile))
        files.prepend(ProductConst.DataFile);
    // Before dest.Begin, so that the start it reads belongs to the finished files and not to
    // something this clean-up changes later. A folder that does not exist yet has no leftovers.
    if (QFileInfo(PathMap::toLocal(toFolder)).isDir())
        finishLeftCopies(toFolder);
    // Nothing of this copy attaches to the destination until its swap.
    TCopyDestination dest(toFolder);
    if (!dest.Begin())
        return false;
    // Every file is copied whole into a stage beside the target files, and all
    // of them are put in place by one commit: a failure or a kill leaves the
    // target files all old or (once the commit is recorded, finished by the
    // next look) all new.
    TReplaceStage stage(toFolder, files);
    if (stage.Make() != 0)
        return false;
    // Everything goes to the stage, so a return from this loop gives up the whole copy and not
    // just one file. Only the name equal to the data file is copied as a database.
    for (const QString &name : std::as_const(files)) {
        QString why;
        if (!copyDataSetFile(from.filePath(name), stage.Item(name), name == ProductConst.DataFile, why)) {
            showCopyFailed(why);
            return false;
        }
    }
    // Between two changes of the target's information file, never under one.
    int err = EIO;
    // err starts as EIO and refused as empty, so if Place does not get to set them the copy still
    // counts as failed.
    try {
        QString refused;
        TDataIniFile(toFolder).runLocked([&] { refused = dest.Place([&] { return stage.Commit(); }, &err); });
        // Half in place and not undone: the next look completes the copy.
        if (err != 0 && stage.CommitLeftToLook())
            refused = CommitLeftText(toFolder);
        // Shown here and not inside runLocked: a message box waits for the user, and the
        // information file would stay locked for others all that time.
        if (!refused.isEmpty()) {
            ShowMessageBox(refused, MsgType::Warning);
            return false;
        }
    } catch (const EIniFileException &) {
        return false;
    }
    // An error of the commit that brought no words ends here as a plain false.
    return err == 0;
}

} // namespace

// toStdString gives UTF-8, so what() has to be decoded as UTF-8 for the Japanese text to be
// readable.
EDataInfomationError::EDataInfomationError(const QString &AMessage) : std::runtime_error(AMessage.toStdString())
{
}

bool CopyDataSetFiles(const QString &AFromFolder, const QString &AToFolder)
{
    // A procedure that has been set replaces the standard copy completely; the path checks, the
    // hold on the destination and the stage then do not happen unless it does them itself.
    if (copyProcSlot())
        return copyProcSlot()(AFromFolder, AToFolder);
    return standardCopy(AFromFolder, AToFolder);
}

bool StandardCopyDataSetFiles(const QString &AFromFolder, const QString &AToFolder)
{
    // Bypasses the slot, so a replacement procedure can call this for the real copy without
    // calling itself.
    return standardCopy(AFromFolder, AToFolder);
}

void RemoveLeftCopyParts(const QString &AFolder)
{
    const QDir dir(PathMap::toLocal(ExcludePathDelimiter(AFolder)));
    // Hidden and system entries are listed too, so that a part with such an attribute is found. A
    // part that cannot be removed is passed over without an error and is met again at the next
    // call.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QFileInfo part(dir.filePath(name));
        // The name alone decides, and a symbolic link of that name is left alone, since it is not
        // a part written by a copy.
        if (isOlderCopyPart(name) && !part.isSymLink())
            QFile::remove(part.filePath());
    }
}

TDataSetFilesCopyProc SetDataSetFilesCopyProc(TDataSetFilesCopyProc AProc)
{
    // The previous procedure is moved out before the new one goes in, and the caller gets it to
    // put back later. Passing an empty one brings back the standard copy.
    TDataSetFilesCopyProc previous = std::move(copyProcSlot());
    copyProcSlot() = std::move(AProc);
    return previous;
}

// ------------------------------------------------------------------- object

namespace {
TDM &dataModuleOf(TDM *ADM)
{
    // A module passed in wins over the global DM, and with neither the constructor fails here.
    // Nothing in this class frees the module, so it has to stay alive as long as the object uses
    // it.
    if (ADM)
        return *ADM;
    if (!DM)
        throw fb::Error::usage(QStringLiteral("TDataInfomation: there is no data module"));
    return *DM;
}
} // namespace

TDataInfomation::TDataInfomation(TDM *ADM) : FDM(dataModuleOf(ADM))
{
    // Loaded once for the object's life; GetSeihinText looks product names up in it without asking
    // again.
    FSeihinVerList.Execute(vqstAsc);
}

TDataInfomation::~TDataInfomation() = default;

void TDataInfomation::InitRecord(TDataInfomationRec &ADataInfoRec)
{
    // Assigning a fresh record resets every field at once, so nothing of a data set read earlier
    // can show through when a later read finds less.
    ADataInfoRec = TDataInfomationRec();
}

bool TDataInfomation::writesIni() const
{
    // Names the two types that keep no information file instead of asking for vqatSA. Every write
    // method asks this first and does nothing when the answer is false.
    return FAppType != vqatCS && FAppType != vqatSBC;
}

QString TDataInfomation::dataFile(const QString &ADataPath) const
{
    // The trailing delimiter is dropped first, so a folder given with or without one leads to the
    // same file.
    return winpath::Combine(ExcludePathDelimiter(ADataPath), ProductConst.DataFile);
}

bool TDataInfomation::localDataFileExists(const QString &AFolder) const
{
    // Asks the file system of this machine directly, without the data module and without regard to
    // the application type, which is what a test for a local working copy needs.
    return QFileInfo(PathMap::toLocal(dataFile(AFolder))).isFile();
}

QString TDataInfomation::GetSeihinText(int AMajor, int AMinor, const QString &) const
{
    // The revision plays no part: 12.0.3 is looked up as "12.0". The comparison is by text, so
    // "11.1" does not match "11.10". A version that is not in the list is shown as its own number.
    const QString text = QStringLiteral("%1.%2").arg(AMajor).arg(AMinor);
    for (int i = 0; i < FSeihinVerList.ItemCount(); ++i) {
        if (FSeihinVerList.ItemVersion(i) == text)
            return FSeihinVerList.ItemSeihin(i);
    }
    return text;
}

// ------------------------------------------------------------- open data set

int TDataInfomation::GetDataInfoRec(TDataInfomationRec &ADataInfoRec)
{
    // Answers 1 when the record was filled and 0 on a failure. The record is reset before the
    // connection is tried. connectedHere remembers who opened the data set, so that the failure
    // paths close a connection made here but leave the caller's alone.
    InitRecord(ADataInfoRec);
    bool connectedHere = false;
    if (!FDM.IBDatabaseDAT.isConnected()) {
        if (!FDM.fnAccDatConnected(QString(), QString(), false))
            return 0;
        connectedHere = true;
    }
    fb::OwnTransaction tx(FDM.IBTransactionDAT);
    try {
        fb::Query q(FDM.IBDatabaseDAT, FDM.IBTransactionDAT);
        q.setSql(QStringLiteral("SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,KIMATU,SITEN,BUMON,DATALOCK\n"
                                "FROM ACCDEF1\nWHERE REC=1"));
        q.open();
        // Without the row the fields keep their reset values, and the reading goes on.
        if (!q.eof()) {
            ADataInfoRec.DataListName = q.fieldByName(QStringLiteral("ENTTEXT")).asString();
            ADataInfoRec.Code = q.fieldByName(QStringLiteral("SCODE1")).asString();
            ADataInfoRec.DataKbn = q.fieldByName(QStringLiteral("DATATYPE")).asInt();
            ADataInfoRec.CodeKbn = q.fieldByName(QStringLiteral("CODETYPE")).asInt();
            ADataInfoRec.Shougou = q.fieldByName(QStringLiteral("SHOUGOU")).asString();
            ADataInfoRec.Kana = q.fieldByName(QStringLiteral("SKANA")).asString();
            ADataInfoRec.Nendo = q.fieldByName(QStringLiteral("NENDO")).asInt();
            ADataInfoRec.Kishu = dateText(q.fieldByName(QStringLiteral("KISHU")).asDate());
            ADataInfoRec.Kimatu = dateText(q.fieldByName(QStringLiteral("KIMATU")).asDate());
            ADataInfoRec.Tanto = q.fieldByName(QStringLiteral("TANTOU")).asInt();
            ADataInfoRec.SitenKanri = q.fieldByName(QStringLiteral("SITEN")).asInt();
            ADataInfoRec.BumonKanri = q.fieldByName(QStringLiteral("BUMON")).asInt();
            // In ACCDEF1 the column DATALOCK is the update lock. In the list tables that
            // ReadIniFile queries, a column of the same name tells which operator has the data
            // set, and the update lock is UPDATE_LOCK there.
            ADataInfoRec.UpdateLock = q.fieldByName(QStringLiteral("DATALOCK")).asInt();
        }
        q.close();

        const QString group = QStringLiteral("基本設定");
        const QString integer = QStringLiteral("整数");
        QVariant value;
        ReadAccReg(group, QStringLiteral("合算データ区分"), integer, QStringLiteral("0"), value);
        ADataInfoRec.GassanDataKbn = std::uint8_t(value.toInt());

        q.setSql(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nWHERE REC=1\nORDER BY MAJOR,MINOR1,MINOR2"));
        q.open();
        // One row is used, the lowest version if there are several. With none the version stays at
        // its reset value.
        if (!q.eof()) {
            ADataInfoRec.VerMajor = q.fieldByName(QStringLiteral("MAJOR")).asInt();
            ADataInfoRec.VerMinor = q.fieldByName(QStringLiteral("MINOR1")).asInt();
            ADataInfoRec.VerRevision = q.fieldByName(QStringLiteral("MINOR2")).asInt();
            ADataInfoRec.VerText = GetSeihinText(ADataInfoRec.VerMajor, ADataInfoRec.VerMinor);
        }
        q.close();

        // Runs on the same query object, so the statement before must be closed, and each text
        // passed in has to name its count RECCNT.
        auto count = [&](const QString &sql) {
            q.setSql(sql);
            q.open();
            const int n = q.eof() ? 0 : q.fieldByName(QStringLiteral("RECCNT")).asInt();
            q.close();
            return n;
        };
        // The counts are made only where the data set uses that kind of management; otherwise they
        // stay at the reset value. Rows with a blank code are left out.
        if (ADataInfoRec.SitenKanri > 0)
            ADataInfoRec.SitenCnt = count(QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST\nWHERE SCODE <> ''"));
        if (ADataInfoRec.BumonKanri > 0)
            ADataInfoRec.BumonCnt = count(QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE <> ''"));

        ADataInfoRec.Siwake = GetYukouSiwakeCount(FDM, QString());
        ADataInfoRec.TotalSiwake = GetSiwakeCount(FDM, QString());

        ReadAccReg(group, QStringLiteral("合算データ区分"), integer, QStringLiteral("0"), value);
        ADataInfoRec.GassanDataKbn = std::uint8_t(value.toInt());
        ReadAccReg(group, QStringLiteral("＃USE"), integer, QStringLiteral("0"), value);
        ADataInfoRec.UseMyNumberKbn = value.toInt();

        // Newer columns are asked for only where the version has them, since a statement with an
        // unknown column fails as a whole. At 11.0.0 neither is read, at 11.0.1 only CLOUD_LINE
        // (and only with cloud sharing on), from 12.0.0 READ_ONLY as well: the first gate excludes
        // its limit, the second includes it.
        const QString version = versionText(ADataInfoRec.VerMajor, ADataInfoRec.VerMinor, ADataInfoRec.VerRevision);
        if (IsCloudShare(false) && IsVersionGreater(version, QStringLiteral("11.0.0"))) {
            q.setSql(QStringLiteral("SELECT CLOUD_LINE\nFROM ACCDEF1\nWHERE REC=1"));
            q.open();
            ADataInfoRec.CloudShare =
                (!q.eof() && q.fieldByName(QStringLiteral("CLOUD_LINE")).asInt() > 0) ? vqcsUse : vqcsUnUse;
            q.close();
        }
        if (IsVersionGreaterEqual(version, QStringLiteral("12.0.0"))) {
            q.setSql(QStringLiteral("SELECT READ_ONLY\nFROM ACCDEF1\nWHERE REC=1"));
            q.open();
            ADataInfoRec.ReadOnly = q.eof() ? 0 : q.fieldByName(QStringLiteral("READ_ONLY")).asInt();
            q.close();
        }
        tx.commit();
        return 1;
    } catch (const fb::Error &e) {
        // The transaction is ended and an own connection closed before anything is thrown or
        // shown, so both ways out leave the data module as it was found. The rethrown error keeps
        // its type and code; the record may be partly filled by then.
        fb::commitQuietly(tx);
        if (connectedHere)
            FDM.fnAccDatDisConnected(QString(), false, false, false);
        if (e.code() == DynamicSqlError)
            throw;
        IBErrorProc(e, QStringLiteral("TDataInfomation.GetDataInfoRec"), MsgGetInfo, true);
    } catch (const std::exception &) {
        // Errors that are not the engine's have no code to judge by, so they are reported without
        // details and are not passed on.
        fb::commitQuietly(tx);
        if (connectedHere)
            FDM.fnAccDatDisConnected(QString(), false, false, false);
        ShowDetailMessage(MsgGetInfo, QString(), MsgType::Error);
    }
    return 0;
}

int TDataInfomation::GetDataInfoRec(const QString &ADataPath, TDataInfomationRec &ADataInfoRec)
{
    // On this return and the next the record is left as the caller passed it: it is reset only by
    // the other overload, which has not run yet.
    if (!FDM.AccFileExists(dataFile(ADataPath), FAppType))
        return 0;
    if (!FDM.fnAccDatConnected(QString(), ADataPath, false))
        return 0;
    // Disconnects on every way out, also when the overload below rethrows. That overload finds the
    // data set connected and so does not close it itself.
    struct Disconnect {
        TDM &dm;
        const QString &path;
        ~Disconnect() { dm.fnAccDatDisConnected(path, false, false, false); }
    } disconnect{FDM, ADataPath};
    return GetDataInfoRec(ADataInfoRec);
}

// ------------------------------------------------------------ reading the INI

void TDataInfomation::readStatusSection(const IniDocument &ADoc, TDataInfomationRec &ARec) const
{
    // All values come from one document read at one moment, so a status and its operator belong
    // together. Missing or unreadable numbers give "none" or 0; a number outside the enumeration
    // is cast as it is and matches none of the named states.
    const QString s = DataIniSectionStatus;
    ARec.Status = TVqDataStatus(iniInt(ADoc, s, KeyStatus, vqdsNone));
    ARec.OpCode = iniInt(ADoc, s, KeyOpCode, 0);
    ARec.OpName = iniText(ADoc, s, KeyOperator);
    ARec.KyoyuStatus = TVqKyoyuStatus(iniInt(ADoc, s, KeyShareStatus, vqksNone));
    ARec.KyoyuOpCode = iniInt(ADoc, s, KeyShareOpCode, 0);
    ARec.KyoyuOpName = iniText(ADoc, s, KeyShareOperator);
    ARec.UpdateLock = iniInt(ADoc, s, KeyUpdateLock, 0);
    ARec.ReadOnly = iniInt(ADoc, s, KeyReadOnly, 0);
}

void TDataInfomation::readDataInfoSection(const IniDocument &ADoc, TDataInfomationRec &ARec) const
{
    const QString s = DataIniSectionInfo;
    ARec.Shougou = iniText(ADoc, s, QStringLiteral("SHOUGOU"));
    ARec.DataListName = iniText(ADoc, s, QStringLiteral("DATALISTNAME"));
    // Needs SHOUGOU to be read already: a file without a list name is shown under that text
    // instead of a blank.
    if (ARec.DataListName.isEmpty())
        ARec.DataListName = ARec.Shougou;
    ARec.Code = iniText(ADoc, s, QStringLiteral("CODE"));
    ARec.DataKbn = iniInt(ADoc, s, QStringLiteral("DATAKBN"), 0);
    ARec.CodeKbn = iniInt(ADoc, s, QStringLiteral("CODEKBN"), 0);
    ARec.Kana = iniText(ADoc, s, QStringLiteral("KANA"));
    ARec.Nendo = iniInt(ADoc, s, QStringLiteral("NENDO"), 0);
    ARec.Kishu = iniText(ADoc, s, QStringLiteral("KISHU"));
    ARec.Kimatu = iniText(ADoc, s, QStringLiteral("KIMATU"));
    ARec.Tanto = iniInt(ADoc, s, QStringLiteral("TANTO"), 0);
    ARec.SitenKanri = iniInt(ADoc, s, QStringLiteral("SITEN"), 0);
    ARec.SitenCnt = iniInt(ADoc, s, QStringLiteral("SITENCNT"), 0);
    ARec.BumonKanri = iniInt(ADoc, s, QStringLiteral("BUMON"), 0);
    ARec.BumonCnt = iniInt(ADoc, s, QStringLiteral("BUMONCNT"), 0);
    ARec.Siwake = iniInt(ADoc, s, QStringLiteral("SIWAKE"), 0);
    ARec.TotalSiwake = iniInt(ADoc, s, QStringLiteral("TOTALSIWAKE"), 0);
    // "12.0.3" gives 12, 0 and 3. A shorter text such as "12.1" gives revision 0, because value()
    // answers an absent part with an empty string; a part that is not a number counts as 0 too.
    const QStringList parts = iniText(ADoc, s, QStringLiteral("VERSION1")).split(QLatin1Char('.'));
    auto part = [&](int i) {
        bool ok = false;
        const int n = parts.value(i).trimmed().toInt(&ok);
        return ok ? n : 0;
    };
    ARec.VerMajor = part(0);
    ARec.VerMinor = part(1);
    ARec.VerRevision = part(2);
    ARec.VerText = iniText(ADoc, s, QStringLiteral("VERSION2"));
    ARec.GassanDataKbn = std::uint8_t(iniInt(ADoc, s, QStringLiteral("GASSANKBN"), 0));
    ARec.UseMyNumberKbn = iniInt(ADoc, s, QStringLiteral("USEMYNUMBER"), 0);
    // Exactly 1 counts as use; a missing key or another number is "not in use".
    ARec.CloudShare = iniInt(ADoc, s, QStringLiteral("CLOUD_SHARE"), 0) == 1 ? vqcsUse : vqcsUnUse;
}

int TDataInfomation::ReadIniFile(const QString &ADataPath, TDataInfomationRec &ADataInfoRec)
{
    return ReadIniFile(SystemDef.SERVERNAME, ADataPath, ADataInfoRec);
}

int TDataInfomation::ReadIniFile(const QString &AHostName, const QString &ADataPath, TDataInfomationRec &ADataInfoRec)
{
    // The answer is not plain success. 0 means that nothing was found or, on a server, that an
    // operator holds the data set, with the record then filled from the list. 1 means the record
    // can be used, which includes an empty path (a blank record) and a data set that could not be
    // opened (Status is vqdsError).
    InitRecord(ADataInfoRec);
    if (ADataPath.isEmpty())
        return 1;

    if (FAppType == vqatSA) {
        const TDataIniFile ini(ADataPath);
        const bool hasData = FDM.AccFileExists(dataFile(ADataPath), vqatSA);
        // Either one is enough: an information file without its database is still read.
        if (!hasData && !ini.exists())
            return 0;
        if (hasData && !ini.exists() && GetUNCPath(ADataPath) == ADataPath) {
            // Opening and closing the data set makes the data module write the
            // file; a folder on a mapped network drive is left as it is.
            if (!FDM.fnAccDatConnected(AHostName, ADataPath, true)) {
                ADataInfoRec.Status = vqdsError;
                return 1;
            }
            FDM.fnAccDatDisConnected(ADataPath, true, false, false);
        }
        // Read after the file may just have been created, and once for both sections, so that they
        // show the same state of the file.
        const IniDocument doc = ini.read();
        readStatusSection(doc, ADataInfoRec);
        readDataInfoSection(doc, ADataInfoRec);
        return 1;
    }
    // For other application types there is neither file nor list to ask; the answer is a blank
    // record.
    if (FAppType != vqatCS && FAppType != vqatSBC)
        return 1;

    // A folder below a "\DATA\" component in any case belongs to DATALIST, another to DATALIST_EX:
    // "D:\acc\Data\001" goes to the first, "E:\keep\001" to the second. The name is one of these
    // two constants, which is why it can be put into the SQL text while path and group are bound.
    const QString table =
        ADataPath.toUpper().contains(QStringLiteral("\\DATA\\")) ? QStringLiteral("DATALIST") : QStringLiteral("DATALIST_EX");
    const bool defWasConnected = FDM.IBDatabaseDEF.isConnected();
    // Closes the definition database on every return below, but only if it was not connected when
    // the call began; a connection of the caller stays.
    struct DefRestore {
        TDM &dm;
        bool wasConnected;
        ~DefRestore()
        {
            if (!wasConnected && dm.IBDatabaseDEF.isConnected())
                dm.IBDatabaseDEF.disconnect();
        }
    } restore{FDM, defWasConnected};
    if (!defWasConnected)
        FDM.fnAccDefConnected(AHostName, true);

    // If the definition database cannot be reached, the lock question is skipped and the data set
    // itself is read further down.
    if (FDM.IBDatabaseDEF.isConnected()) {
        fb::OwnTransaction tx(FDM.IBTransactionDEF);
        try {
            fb::Query q(FDM.IBDatabaseDEF, FDM.IBTransactionDEF);
            // Finds a row only while DATALOCK is not 0, so no row means that no operator is
            // entered. The left join keeps a lock whose operator record no longer exists, and both
            // sides of the path comparison are in upper case.
            q.setSql(QStringLiteral("SELECT D.DATALOCK,O.OPCODE,O.OPNAME,\n"
                                    "D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,D.TANTOU,D.UPDATE_LOCK,D.VER_TEXT\n"
                                    ",D.VER_MAJOR,D.VER_MINOR1,D.VER_MINOR2\n,D.CLOUD\n,D.READ_ONLY\nFROM ")
                     + table
                     + QStringLiteral(" D\nLEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND D.DATALOCK=O.OPCODE)\n"
                                      "WHERE (D.DATALOCK<>0)AND(UPPER(D.PASNAME)=:PASNAME)AND(D.GROUPID=:GROUPID)"));
            q.paramByName(QStringLiteral("PASNAME")).setString(ADataPath.toUpper());
            q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
            for (q.open(); !q.eof(); q.next()) {
                ADataInfoRec.Status = vqdsLock;
                // Operator codes repeat between groups, so the group is put in front: operator 12
                // of group 3 becomes 30012.
                ADataInfoRec.OpCode = q.fieldByName(QStringLiteral("OPCODE")).asInt() + SystemDef.GROUPID * 10000;
                ADataInfoRec.OpName = q.fieldByName(QStringLiteral("OPNAME")).asString();
                // A row with data type 0 supplies the lock and its operator but no summary.
                if (q.fieldByName(QStringLiteral("DATATYPE")).asInt() != 0) {
                    ADataInfoRec.DataListName = q.fieldByName(QStringLiteral("ENTTEXT")).asString();
                    ADataInfoRec.Code = q.fieldByName(QStringLiteral("DATACODE")).asString();
                    ADataInfoRec.DataKbn = q.fieldByName(QStringLiteral("DATATYPE")).asInt();
                    ADataInfoRec.CodeKbn = q.fieldByName(QStringLiteral("CODETYPE")).asInt();
                    ADataInfoRec.Shougou = q.fieldByName(QStringLiteral("SHOUGOU")).asString();
                    ADataInfoRec.Nendo = q.fieldByName(QStringLiteral("NENDO")).asInt();
                    ADataInfoRec.Kishu = dateText(q.fieldByName(QStringLiteral("KISHU")).asDate());
                    ADataInfoRec.Kimatu = dateText(q.fieldByName(QStringLiteral("KIMATU")).asDate());
                    ADataInfoRec.Tanto = q.fieldByName(QStringLiteral("TANTOU")).asInt();
                    ADataInfoRec.UpdateLock = q.fieldByName(QStringLiteral("UPDATE_LOCK")).asInt();
                    ADataInfoRec.VerMajor = q.fieldByName(QStringLiteral("VER_MAJOR")).asInt();
                    ADataInfoRec.VerMinor = q.fieldByName(QStringLiteral("VER_MINOR1")).asInt();
                    ADataInfoRec.VerRevision = q.fieldByName(QStringLiteral("VER_MINOR2")).asInt();
                    ADataInfoRec.VerText = q.fieldByName(QStringLiteral("VER_TEXT")).asString();
                    ADataInfoRec.CloudShare =
                        q.fieldByName(QStringLiteral("CLOUD")).asInt() > 0 ? vqcsUse : vqcsUnUse;
                    ADataInfoRec.ReadOnly = q.fieldByName(QStringLiteral("READ_ONLY")).asInt();
                }
            }
            q.close();
            tx.commit();
        } catch (const fb::Error &e) {
            fb::commitQuietly(tx);
            IBErrorProc(e, QStringLiteral("TDataInfomation.ReadIniFile"), MsgLockInfo, true);
        } catch (const std::exception &) {
            fb::commitQuietly(tx);
        }
    }
    // The record already holds what the list knows, so a data set in someone's hands is not opened
    // at all.
    if (ADataInfoRec.Status == vqdsLock)
        return 0;
    if (!FDM.AccFileExists(dataFile(ADataPath), FAppType))
        return 0;
    if (!FDM.fnAccDatConnected(AHostName, ADataPath, false)) {
        ADataInfoRec.Status = vqdsError;
        return 1;
    }
    // Resets the whole record, so Status can be set only after this call.
    GetDataInfoRec(ADataInfoRec);
    FDM.fnAccDatDisConnected(ADataPath, false, false, false);
    // Asked after the disconnect above, so that the connection made for reading is not taken for
    // someone using the data set.
    ADataInfoRec.Status = FDM.AccDatInConnection(1, AHostName, ADataPath, false) ? vqdsExec : vqdsNone;
    return 1;
}

QVariant TDataInfomation::ReadIniValue(const QString &ADataPath, const QString &ASection, const QString &AKey)
{
    // Only the stand-alone type reads the file; elsewhere the answer is an empty text, the same as
    // for a missing key.
    if (ADataPath.isEmpty() || FAppType != vqatSA)
        return QString();
    return TDataIniFile(ADataPath).read().value(ASection, AKey, QString());
}

// ------------------------------------------------------------ writing the INI

void TDataInfomation::WriteIniValue(const QString &ADataPath, const QString &ASection, const QString &AKey,
                                    const QVariant &AValue, bool ADelete)
{
    if (ADataPath.isEmpty() || !writesIni())
        return;
    // With ADelete the value is ignored and the key goes. Returning true has the change written;
    // false would leave the file as it is, as ReleaseIniFileDataStatus uses it.
    TDataIniFile(ADataPath).update([&](TMemIniFile &ini) {
        if (ADelete)
            ini.deleteKey(ASection, AKey);
        else
            ini.writeString(ASection, AKey, AValue.toString());
        return true;
    });
}

namespace {

void clearOperatorKeys(TMemIniFile &ini, const QString &AOpCodeKey, const QString &AOperatorKey)
{
    // Removed keys read back as code 0 and an empty name, which is how "nobody" looks to the
    // readers. The key names are parameters so that both triples can use this.
    ini.deleteKey(DataIniSectionStatus, AOpCodeKey);
    ini.deleteKey(DataIniSectionStatus, AOperatorKey);
}

// A status and who set it change together in one locked rewrite; a cleared
// status takes its operator keys with it.
void writeStatusMark(const QString &ADataPath, const QString &AStatusKey, int AStatus, bool ACleared,
                     const QString &AOpCodeKey, const QString &AOperatorKey)
{
    // The operator written is the one logged in (SystemDef), not one from a record, so a mark can
    // be set only in one's own name.
    TDataIniFile(ADataPath).update([&](TMemIniFile &ini) {
        ini.writeInteger(DataIniSectionStatus, AStatusKey, AStatus);
        if (ACleared) {
            clearOperatorKeys(ini, AOpCodeKey, AOperatorKey);
        } else {
            ini.writeInteger(DataIniSectionStatus, AOpCodeKey, SystemDef.OPCODE);
            ini.writeString(DataIniSectionStatus, AOperatorKey, SystemDef.OPNAME);
        }
        return true;
    });
}

} // namespace

void TDataInfomation::WriteIniFileDataStatus(const QString &ADataPath, TVqDataStatus AStatus)
{
    if (ADataPath.isEmpty() || !writesIni())
        return;
    // vqdsNone is the one state without an owner; each other status is signed with the operator.
    writeStatusMark(ADataPath, KeyStatus, int(AStatus), AStatus == vqdsNone, KeyOpCode, KeyOperator);
}

void TDataInfomation::ReleaseIniFileDataStatus(const QString &ADataPath)
{
    if (ADataPath.isEmpty() || !writesIni())
        return;
    // The test and the change happen in one locked update: with a read beforehand, a mark that
    // someone else sets in between would be wiped out. Only a vqdsExec of this operator is taken
    // back; a vqdsPaste, or another operator's mark, makes the function answer false and stays.
    TDataIniFile(ADataPath).update([](TMemIniFile &ini) {
        if (ini.readInteger(DataIniSectionStatus, KeyStatus, vqdsNone) != vqdsExec
            || ini.readInteger(DataIniSectionStatus, KeyOpCode, 0) != SystemDef.OPCODE)
            return false;
        ini.writeInteger(DataIniSectionStatus, KeyStatus, vqdsNone);
        clearOperatorKeys(ini, KeyOpCode, KeyOperator);
        return true;
    });
}

void TDataInfomation::WriteIniFileKyoyuDataStatus(const QString &ADataPath, TVqKyoyuStatus AStatus)
{
    if (ADataPath.isEmpty() || !writesIni())
        return;
    // Touches only the share keys; the data set's own STATUS and its operator stay as they are.
    writeStatusMark(ADataPath, KeyShareStatus, int(AStatus), AStatus == vqksNone, KeyShareOpCode, KeyShareOperator);
}

namespace {

void writeStatusSection(TMemIniFile &ini, const TDataInfomationRec &r)
{
    const QString s = DataIniSectionStatus;
    // The section is emptied first because the operator keys are written only for a code other
    // than 0. Without this, the former operator would remain beside a status that has none.
    ini.eraseSection(s);
    ini.writeInteger(s, KeyStatus, int(r.Status));
    if (r.OpCode != 0) {
        ini.writeInteger(s, KeyOpCode, r.OpCode);
        ini.writeString(s, KeyOperator, r.OpName);
    }
    ini.writeInteger(s, KeyShareStatus, int(r.KyoyuStatus));
    if (r.KyoyuOpCode != 0) {
        ini.writeInteger(s, KeyShareOpCode, r.KyoyuOpCode);
        ini.writeString(s, KeyShareOperator, r.KyoyuOpName);
    }
    ini.writeInteger(s, KeyUpdateLock, r.UpdateLock);
    ini.writeInteger(s, KeyReadOnly, r.ReadOnly);
}

void writeInfoSection(TMemIniFile &ini, const TDataInfomationRec &r)
{
    const QString s = DataIniSectionInfo;
    // Everything in the section is replaced, so a key that is not written below is lost. A new
    // field has to be added here and in readDataInfoSection together.
    ini.eraseSection(s);
    ini.writeString(s, QStringLiteral("DATALISTNAME"), r.DataListName);
    ini.writeString(s, QStringLiteral("CODE"), r.Code);
    ini.writeInteger(s, QStringLiteral("DATAKBN"), r.DataKbn);
    ini.writeInteger(s, QStringLiteral("CODEKBN"), r.CodeKbn);
    ini.writeString(s, QStringLiteral("SHOUGOU"), r.Shougou);
    ini.writeString(s, QStringLiteral("KANA"), r.Kana);
    ini.writeInteger(s, QStringLiteral("NENDO"), r.Nendo);
    ini.writeString(s, QStringLiteral("KISHU"), r.Kishu);
    ini.writeString(s, QStringLiteral("KIMATU"), r.Kimatu);
    ini.writeInteger(s, QStringLiteral("TANTO"), r.Tanto);
    ini.writeInteger(s, QStringLiteral("SITEN"), r.SitenKanri);
    ini.writeInteger(s, QStringLiteral("SITENCNT"), r.SitenCnt);
    ini.writeInteger(s, QStringLiteral("BUMON"), r.BumonKanri);
    ini.writeInteger(s, QStringLiteral("BUMONCNT"), r.BumonCnt);
    ini.writeInteger(s, QStringLiteral("SIWAKE"), r.Siwake);
    ini.writeInteger(s, QStringLiteral("TOTALSIWAKE"), r.TotalSiwake);
    ini.writeString(s, QStringLiteral("VERSION1"), versionText(r.VerMajor, r.VerMinor, r.VerRevision));
    ini.writeString(s, QStringLiteral("VERSION2"), r.VerText);
    ini.writeInteger(s, QStringLiteral("GASSANKBN"), r.GassanDataKbn);
    ini.writeInteger(s, QStringLiteral("USEMYNUMBER"), r.UseMyNumberKbn);
    ini.writeInteger(s, QStringLiteral("CLOUD_SHARE"), int(r.CloudShare));
}

} // namespace

void TDataInfomation::WriteIniFile(const QString &ADataPath, const QString &ASection,
                                   const TDataInfomationRec &ADataInfomationRec)
{
    // Taken over before the checks, so FDataInfoRec holds the record even when nothing is written
    // to a file.
    FDataInfoRec = ADataInfomationRec;
    if (ADataPath.isEmpty() || !writesIni())
        return;
    // An empty section name stands for both sections; a name that is neither of the two writes
    // nothing.
    const bool status = ASection.isEmpty() || ASection == DataIniSectionStatus;
    const bool info = ASection.isEmpty() || ASection == DataIniSectionInfo;
    if (!status && !info)
        return;
    TDataIniFile(ADataPath).update([&](TMemIniFile &ini) {
        if (status)
            writeStatusSection(ini, FDataInfoRec);
        if (info)
            writeInfoSection(ini, FDataInfoRec);
        return true;
    });
}

void TDataInfomation::WriteIniFileKeepShare(const QString &ADataPath, const TDataInfomationRec &ARec)
{
    FDataInfoRec = ARec;
    if (ADataPath.isEmpty() || !writesIni())
        return;
    // The share fields are taken from the file inside the lock and not from ARec. A record read
    // earlier may be out of date, and writing its share state back would free a copy that was
    // taken meanwhile, or take one that was freed.
    TDataIniFile(ADataPath).update([&](TMemIniFile &ini) {
        TDataInfomationRec rec = ARec;
        int value = 0;
        rec.KyoyuStatus = TCustomIniFile::parseInteger(ini.readString(DataIniSectionStatus, KeyShareStatus), &value)
                              ? TVqKyoyuStatus(value)
                              : vqksNone;
        rec.KyoyuOpCode = ini.readInteger(DataIniSectionStatus, KeyShareOpCode, 0);
        rec.KyoyuOpName = ini.readString(DataIniSectionStatus, KeyShareOperator);
        // Keeps what really goes into the file, so the object's record agrees with it on the share
        // state too.
        FDataInfoRec = rec;
        writeStatusSection(ini, rec);
        writeInfoSection(ini, rec);
        return true;
    });
}

int TDataInfomation::CopyIniFile(const QString &AMotoDataPath, const QString &ASakiDataPath, const QString &ASection)
{
    TDataInfomationRec rec;
    // On 0 the target's file is not touched. The value returned is that of the read and says
    // nothing about the write.
    const int result = ReadIniFile(AMotoDataPath, rec);
    if (result == 1)
        WriteIniFile(ASakiDataPath, ASection, rec);
    return result;
}

void TDataInfomation::InitIniFile(const QString &ADataPath, const QString &ASection)
{
    if (ADataPath.isEmpty() || !writesIni())
        return;
    if (!ASection.isEmpty()) {
        // For the information section the fresh record is filled from the database; for the status
        // section it stays blank, which clears both marks and their operators.
        InitRecord(FDataInfoRec);
        if (ASection == DataIniSectionInfo) {
            if (FDM.fnAccDatConnected(QString(), ADataPath, false)) {
                GetDataInfoRec(FDataInfoRec);
                FDM.fnAccDatDisConnected(ADataPath, false, false, false);
            }
        }
        // The record passed is FDataInfoRec itself. WriteIniFile then assigns it to itself, which
        // changes nothing.
        WriteIniFile(ADataPath, ASection, FDataInfoRec);
        return;
    }
    // With no section named, the file is left to the data module, which writes it when the data
    // set is opened and closed. As in ReadIniFile, this is not done on a mapped network drive.
    if (GetUNCPath(ADataPath) == ADataPath) {
        if (FDM.fnAccDatConnected(QString(), ADataPath, true))
            FDM.fnAccDatDisConnected(ADataPath, true, false, false);
    }
}

// --------------------------------------------------------- writing the data set

void TDataInfomation::UpdateDataInfomation(const QString &AHostName, const QString &ADataPath,
                                           PDataInfomationRec ADataInfoRec)
{
    // The record is input and output: the list name and the version in it are brought up to date
    // for the caller. The block below ends the transaction object before the data set is
    // disconnected.
    if (!ADataInfoRec || !FDM.fnAccDatConnected(AHostName, ADataPath, false))
        return;
    {
        fb::OwnTransaction tx(FDM.IBTransactionDAT);
        try {
            fb::Query q(FDM.IBDatabaseDAT, FDM.IBTransactionDAT);
            // A name of nothing but blanks means "keep": the data set's own name is fetched and
            // written back, so the one UPDATE below serves both cases.
            if (TrimZenHan(ADataInfoRec->DataListName).isEmpty()) {
                q.setSql(QStringLiteral("SELECT ENTTEXT FROM ACCDEF1\nWHERE REC=1"));
                q.open();
                if (!q.eof())
                    ADataInfoRec->DataListName = q.fieldByName(QStringLiteral("ENTTEXT")).asString();
                q.close();
            }
            // Cut in the record and not in a copy, so the caller goes on with exactly the name
            // that is stored.
            ADataInfoRec->DataListName = cutListName(ADataInfoRec->DataListName);
            q.setSql(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nWHERE REC=1"));
            q.open();
            // The version in the database replaces the one passed in, because it decides below
            // whether the column READ_ONLY exists. Without a version row the caller's version
            // decides.
            if (!q.eof()) {
                ADataInfoRec->VerMajor = q.fieldByName(QStringLiteral("MAJOR")).asInt();
                ADataInfoRec->VerMinor = q.fieldByName(QStringLiteral("MINOR1")).asInt();
                ADataInfoRec->VerRevision = q.fieldByName(QStringLiteral("MINOR2")).asInt();
            }
            q.close();
            const bool readOnly = IsVersionGreaterEqual(
                versionText(ADataInfoRec->VerMajor, ADataInfoRec->VerMinor, ADataInfoRec->VerRevision),
                QStringLiteral("12.0.0"));
            q.setSql(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK")
                     + (readOnly ? QStringLiteral(",READ_ONLY=:READ_ONLY") : QString()) + QStringLiteral("\nWHERE REC=1"));
            q.paramByName(QStringLiteral("ENTTEXT")).setString(ADataInfoRec->DataListName);
            q.paramByName(QStringLiteral("DATALOCK")).setInt(ADataInfoRec->UpdateLock);
            // Bound under the same condition that put it into the statement; before 12.0.0 the
            // statement has no such parameter.
            if (readOnly)
                q.paramByName(QStringLiteral("READ_ONLY")).setInt(ADataInfoRec->ReadOnly);
            q.execute();
            tx.commit();
        } catch (const std::exception &e) {
            // The single UPDATE is the only change made here, and it applies whole or not at all,
            // so ending the transaction with a commit keeps nothing half done.
            fb::commitQuietly(tx);
            ReportError(e, QStringLiteral("TDM.UpdateDataInfomation"), MsgUpdateInfo, true);
        }
    }
    FDM.fnAccDatDisConnected(ADataPath, false, false, false);
}

void TDataInfomation::UpdateDataListName(const QString &AHostName, const QString &ADataPath, QString &AName)
{
    if (!FDM.fnAccDatConnected(AHostName, ADataPath, false))
        return;
    {
        fb::OwnTransaction tx(FDM.IBTransactionDAT);
        try {
            fb::Query q(FDM.IBDatabaseDAT, FDM.IBTransactionDAT);
            // AName sets the direction: a name is cut and stored, an empty one is filled from the
            // data set. Either way the caller ends up with the cut form.
            if (!AName.isEmpty()) {
                AName = cutListName(AName);
                q.setSql(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT\nWHERE REC=1"));
                q.paramByName(QStringLiteral("ENTTEXT")).setString(AName);
                q.execute();
            } else {
                q.setSql(QStringLiteral("SELECT ENTTEXT FROM ACCDEF1\nWHERE REC=1"));
                q.open();
                if (!q.eof())
                    AName = cutListName(q.fieldByName(QStringLiteral("ENTTEXT")).asString());
                q.close();
            }
            tx.commit();
        } catch (const std::exception &e) {
            fb::commitQuietly(tx);
            ReportError(e, QStringLiteral("TDM.UpdateDataListName"), MsgUpdateListName, true);
        }
    }
    // After the block, so that the transaction object is gone before its connection is.
    FDM.fnAccDatDisConnected(ADataPath, false, false, false);
}

// ------------------------------------------------------------- share state

int TDataInfomation::SetKyouyuState(const QString &AKyoyuPath, TVqKyoyuStatus AKyoyuStatus)
{
    // FDataInfoRec is refreshed even when the request is then turned down. 1 means the mark was
    // written; 0 means that the state was already as asked or that the value is not one of the two
    // allowed. Who set an equal state is not looked at.
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    if (AKyoyuStatus != vqksExec && AKyoyuStatus != vqksNone)
        return 0;
    if (FDataInfoRec.KyoyuStatus == AKyoyuStatus)
        return 0;
    // FDataInfoRec keeps the state read before this write; a caller that needs the new one has to
    // read again.
    WriteIniFileKyoyuDataStatus(AKyoyuPath, AKyoyuStatus);
    return 1;
}

TVqKyoyuStatus TDataInfomation::GetKyouyuState(const QString &AKyoyuPath)
{
    // The answer of the read is not used: when nothing is found, the reset record supplies the
    // state.
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    return FDataInfoRec.KyoyuStatus;
}

bool TDataInfomation::isOwnWorkingCopy(const QString &ALocalPath) const
{
    if (!localDataFileExists(ALocalPath))
        return false;
    // Reads the file directly and not through ReadIniFile, which would open the data set to create
    // a missing file. Both the state and the operator have to match, for a copy taken by a
    // colleague on this machine is not this operator's.
    const IniDocument doc = TDataIniFile(ALocalPath).read();
    return iniInt(doc, DataIniSectionStatus, KeyShareStatus, vqksNone) == vqksExec
           && iniInt(doc, DataIniSectionStatus, KeyShareOpCode, 0) == SystemDef.OPCODE;
}

int TDataInfomation::DataUpLoad(const QString &AKyoyuPath, const QString &ALocalPath, int ASilent)
{
    // Answers 1 when the data was put back, 0 for an empty path or a failed copy, and -1 when
    // another operator has taken the server's copy. ASilent of 1 keeps this method's own message
    // away.
    if (AKyoyuPath.isEmpty() || ALocalPath.isEmpty())
        return 0;
    // A server copy that another operator has taken is not overwritten.
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    if (FDataInfoRec.KyoyuStatus == vqksExec && FDataInfoRec.KyoyuOpCode != SystemDef.OPCODE)
        return -1;
    // Set before the copy so that others can see the data set being replaced. A mark that cannot
    // be written does not stop the upload; the copy is still tried.
    try {
        WriteIniFileDataStatus(AKyoyuPath, vqdsPaste);
    } catch (const EIniFileException &) {
        if (ASilent != 1)
            ShowMessageBox(MsgAreaDeleted, MsgType::Information, MsgButtons::Ok);
    }
    if (!CopyDataSetFiles(ALocalPath, AKyoyuPath)) {
        // The server keeps its data and the copy stays taken.
        try {
            // Takes the paste mark back, but only where the folder exists. An error here is
            // dropped because the failed copy is already the answer.
            if (folderExists(AKyoyuPath))
                WriteIniFileDataStatus(AKyoyuPath, vqdsNone);
        } catch (const EIniFileException &) {
        }
        return 0;
    }
    // The working copy's information file travelled along; both sides are
    // free again.
    WriteIniFileDataStatus(ALocalPath, vqdsNone);
    WriteIniFileKyoyuDataStatus(ALocalPath, vqksNone);
    // The file that just arrived here is the working copy's and still says "taken by this
    // operator", as DataDownLoad had written it there; this call and the next remove both of its
    // marks.
    WriteIniFileDataStatus(AKyoyuPath, vqdsNone);
    WriteIniFileKyoyuDataStatus(AKyoyuPath, vqksNone);
    // Leaves FDataInfoRec with the freed state instead of the one read before the upload.
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    return 1;
}

int TDataInfomation::DataDownLoad(const QString &AKyoyuPath, const QString &ALocalPath, int ASilent)
{
    if (AKyoyuPath.isEmpty() || ALocalPath.isEmpty())
        return 0;
    // The caller makes the folder beforehand; its absence is reported as a failed creation. The
    // method answers 1 when a working copy is in place, 0 when nothing was copied, and -1 when the
    // shared data is damaged, taken or, while marked taken, no longer reachable.
    if (!DirectoryExistsEx(ALocalPath)) {
        if (ASilent != 1)
            ShowMessageBox(MsgFolderFailed.arg(ALocalPath), MsgType::Warning, MsgButtons::Yes);
        return 0;
    }
    ReadIniFile(AKyoyuPath, FDataInfoRec);
    // Damaged data must not replace a local copy, so this comes before every other decision. A
    // silent caller gets -1, another the exception with the text to show.
    if (FDataInfoRec.Status == vqdsHason) {
        if (ASilent == 1)
            return -1;
        throw EDataInfomationError(MsgDamaged);
    }
    if (FDataInfoRec.KyoyuStatus == vqksExec) {
        if (!folderExists(AKyoyuPath)) {
            if (ASilent != 1)
                throw EDataInfomationError(MsgServerGone);
            return -1;
        }
        // Already taken: this operator's own working copy here holds the newer
        // data and is kept; a copy taken elsewhere is not touched.
        if (FDataInfoRec.KyoyuOpCode == SystemDef.OPCODE && isOwnWorkingCopy(ALocalPath))
            return 1;
        return -1;
    }
    // Here the silent answer is 0 and not -1, since the data set was not marked as taken.
    if (!folderExists(AKyoyuPath)) {
        if (ASilent != 1)
            throw EDataInfomationError(MsgServerGone);
        return 0;
    }
    WriteIniFileDataStatus(AKyoyuPath, vqdsPaste);
    const bool copied = CopyDataSetFiles(AKyoyuPath, ALocalPath);
    // Taken back whether or not the copy succeeded, so a failed download does not leave the shared
    // data set marked as being pasted.
    WriteIniFileDataStatus(AKyoyuPath, vqdsNone);
    if (!copied)
        return 0; // nothing is marked: the local folder is no working copy
    // The paste mark was in the shared information file while it was copied, so it arrived here
    // with it and has to be cleared on this side too.
    WriteIniFileDataStatus(ALocalPath, vqdsNone);
    WriteIniFileKyoyuDataStatus(ALocalPath, vqksExec);
    // The shared side is marked last, once the local copy is complete and marked; a failure before
    // this leaves it free for others.
    SetKyouyuState(AKyoyuPath, vqksExec);
    return 1;
}

// --------------------------------------------------------- admission checks

bool TDataInfomation::IsDataSiyouKengen(const QString &ADataPath)
{
    // Whatever cannot be found out is "not allowed".
    if (ADataPath.isEmpty() || !FDM.AccFileExists(dataFile(ADataPath), FAppType))
        return false;
    // Decided before anything is opened: where access is not restricted, the facilities need not
    // be compared.
    if (IsDataAccessSeigenNasi())
        return true;
    if (!FDM.fnAccDatConnected(QString(), ADataPath, false))
        return false;
    bool result = false;
    {
        fb::OwnTransaction tx(FDM.IBTransactionDAT);
        try {
            // Without a default facility there is no right; company information
            // that cannot be read has been reported already and gives none.
            bool determined = true;
            // The second call runs only if the first said yes, so determined turns false in just
            // one case: the company information could not be read. A missing default facility
            // leaves it true and counts as a real refusal.
            if (fnGetExistsOpeDefSisetu(FDM) && (determined = fnGetAccInfo(FDM))) {
                TSitenList all(FDM);
                // Both lists read in the check's own transaction, so they are compared within the
                // same one.
                all.SetTransaction(FDM.IBTransactionDAT);
                all.SetReadType(TVqSitenListSet{vqslSiten});
                all.Execute(-1);
                TSitenList own(FDM);
                own.SetTransaction(FDM.IBTransactionDAT);
                own.SetReadType(TVqSitenListSet{vqslSiten});
                own.Execute(SystemDef.OPCODE);
                // The operator needs the right to every facility, and the counts show it: 5 of 5
                // is allowed, 4 of 5 is not. Execute(-1) gives the full list, Execute with the
                // operator's code gives that operator's part.
                result = all.ItemCount() == own.ItemCount();
            }
            if (!result && determined)
                showInfoMessage(QStringLiteral("このデータを扱う権限がありません、他のデータを選択して下さい。"),
                                QStringLiteral("権限を付与するには管理者でログインし、「オペレータ登録」より"
                                               "[選択中のデータを処理します]にチェックを入れて下さい。"));
            tx.commit();
        } catch (const std::exception &e) {
            // The result may already be true when the commit fails, so it is set back: a check
            // that did not end properly admits nobody.
            result = false;
            reportCheckError(e, tx, QStringLiteral("TDataInfomation.IsDataSiyouKengen"), MsgKengenError);
        }
    }
    // Reached after success, refusal and error alike, with the transaction object already gone.
    FDM.fnAccDatDisConnected(ADataPath, false, false, false);
    return result;
}

bool TDataInfomation::IsDataPasswordAuth(int AHandle, const QString &ADataPath)
{
    if (ADataPath.isEmpty() || !FDM.AccFileExists(dataFile(ADataPath), FAppType))
        return false;
    if (!FDM.fnAccDatConnected(QString(), ADataPath, false))
        return false;
    bool result = false;
    {
        fb::OwnTransaction tx(FDM.IBTransactionDAT);
        try {
            // IsDataPassword gets nothing but the window handle, so the company information of the
            // open data set is read first. If that fails the answer is false without the mismatch
            // message, because no password was compared.
            if (fnGetAccInfo(FDM)) {
                result = IsDataPassword(AHandle);
                if (!result)
                    showInfoMessage(QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。"),
                                    QStringLiteral("他のデータを選択して下さい。"));
            }
            tx.commit();
        } catch (const std::exception &e) {
            // As in the check above, an error after a correct password still refuses the data set.
            result = false;
            reportCheckError(e, tx, QStringLiteral("TDataInfomation.IsDataPasswordAuth"), MsgPasswordError);
        }
    }
    FDM.fnAccDatDisConnected(ADataPath, false, false, false);
    return result;
}
