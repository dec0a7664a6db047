#include "datasets/DataSetMarks.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "database/ShutdownLook.h"
#include "datasets/DataSentakuLogic.h"
#include "datasets/DataSetLeftWork.h"
#include "foundation/FileReplace.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ListMessage.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <exception>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString markJoin(const QString &AFolder, const QString &AName) { return IncludePathDelimiter(AFolder) + AName; }

QString workMarkError(const QString &APath, int AError)
{
    return QStringLiteral("作業中を示すファイルを確認できませんでした。\r%1\r%2").arg(APath, qt_error_string(AError));
}

// Removes what is at a mark's name without following it: a link or a file
// goes, a folder only when it is empty. 0 or the system's error.
int removeAtMarkName(const QString &APath)
{
    const QByteArray path = QFile::encodeName(APath);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if ((S_ISDIR(st.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData())) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

bool isPlainFile(const QString &APath)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs AClear, what a killed job left, while AMark is held.
TWorkMarkState clearUnderMark(TWorkMark &AMark, const QString &AFolder, const std::function<void()> &AClear)
{
    try {
        AClear();
    } catch (const std::exception &e) {
        // The status stays (a full disk): so does the mark, for the next look.
        AMark.Leave();
        if (RoomRanOut(AFolder, e))
            return {false, RoomRunOutStatusText(AFolder, AMark.kind() == TWorkMark::Restore) + EngineErrorDetail(e)};
        return {false, QString::fromUtf8(e.what())};
    }
    return {};
}

// Takes the mark of AFolder when nobody holds it and runs AClear while it is
// held, so that no job of its kind starts there meanwhile.
TWorkMarkState clearKilledJob(TWorkMark::Kind AKind, const QString &AFolder, bool AAnyMark,
                              const std::function<void()> &AClear)
{
    if (TrimZenHan(AFolder).isEmpty())
        return {};
    const QString file = TWorkMark::FileName(AKind, AFolder);
    const QFileInfo there(file);
    if (!there.exists() && !there.isSymLink())
        return {};
    TWorkMark mark(AKind, AFolder);
    TWorkMarkState taken = mark.Take();
    if (AAnyMark && !taken.Error.isEmpty()) {
        // A plain file there is a mark, whoever made it: one that cannot be
        // looked at (another user's) may be held by a job that runs.
        if (isPlainFile(file))
            return taken;
        if (const int err = removeAtMarkName(file))
            return {false, workMarkError(file, err)};
        taken = mark.Take();
    }
    if (!taken.Free())
        return taken;
    return clearUnderMark(mark, AFolder, AClear);
}

// Sets a working status back to 1 when it is still AStatus; true when it was.
bool resetStatus(TDM &ADM, const QString &AFolder, TVqDataStatus AStatus)
{
    TDataInfomation info(&ADM);
    info.setAppType(vqatSA);
    TDataInfomationRec rec;
    info.ReadIniFile(AFolder, rec);
    if (rec.Status != AStatus)
        return false;
    info.WriteIniFileDataStatus(AFolder, vqdsNone);
    return true;
}

// A killed paste never reached its last act, the row's refresh: the
// information file takes the data set's own again (the paste's or the old
// one, as the look left it), which the list read then shows in the row.
void infoFromDataSet(TDM &ADM, const QString &AFolder)
{
    // A data set the look left shut down (its engine did not answer) is not
    // attached to: the attachment could wait for good.
    if (LeftShutDown(PathMap::toLocal(markJoin(AFolder, DataSetDbFileName))))
        return;
    TDataInfomation info(&ADM);
    info.setAppType(vqatSA);
    TDataInfomationRec rec;
    info.ReadIniFile(AFolder, rec);
    if (info.GetDataInfoRec(AFolder, rec) == 1)
        info.WriteIniFile(AFolder, DataIniSectionInfo, rec);
}

} // namespace

TWorkMark::TWorkMark(Kind AKind, const QString &AFolder)
    : m_kind(AKind), m_lock(std::make_unique<TFileLock>(FileName(AKind, AFolder)))
{
}

TWorkMark::~TWorkMark() { Release(); }

QString TWorkMark::FileName(Kind AKind, const QString &AFolder)
{
    QString name;
    switch (AKind) {
    case Restore: name = QStringLiteral("~tvacc2.rs_.lock"); break;
    case Backup: name = QStringLiteral("~tvacc2.fb_.lock"); break;
    case Paste: name = QStringLiteral("~tvacc2.ps_.lock"); break;
    case Copy: name = QStringLiteral("~tvacc2.cs_.lock"); break;
    case Rebuild: name = QStringLiteral("~tvacc2.rb_.lock"); break;
    }
    return QDir(PathMap::toLocal(ExcludePathDelimiter(AFolder))).filePath(name);
}

TWorkMarkState TWorkMark::Take()
{
    switch (m_lock->acquire()) {
    case TFileLock::Result::Taken: return {};
    case TFileLock::Result::Held: return {true, QString()};
    case TFileLock::Result::Failed: break;
    }
    return {false, workMarkError(m_lock->path(), m_lock->error())};
}

void TWorkMark::Release() { m_lock->release(true); }

void TWorkMark::Leave()
{
    m_lock->release(false);
}

void TWorkMark::Moved(const QString &AFolder)
{
    m_lock->moved(FileName(m_kind, AFolder));
}

TWorkMarkState TWorkMark::TakeAgainIfMoved()
{
    if (!m_lock->held() || m_lock->heldAtPath())
        return {};
    m_lock->release(false);
    return Take();
}

namespace {

// Whether a job holds AKind's mark on AFolder (looked at without making it).
bool workMarkHeld(TWorkMark::Kind AKind, const QString &AFolder)
{
    TFileLock probe(TWorkMark::FileName(AKind, AFolder));
    const TFileLock::Result r = probe.acquire(TFileLock::Open::Existing);
    probe.release(false);
    return r == TFileLock::Result::Held;
}

} // namespace

void ShowWorkMarkRefusal(TDM &ADM, TVqAppType AAppType, const TWorkMarkState &AState, const QString &AFolder,
                         TVqDataStatus ARunning)
{
    if (!AState.Held) {
        ShowMessageBox(AState.Error, MsgType::Warning);
        return;
    }
    TDataInfomation info(&ADM);
    info.setAppType(AAppType);
    TDataInfomationRec running;
    info.ReadIniFile(AFolder, running);
    // A paste holds the marks of the jobs it keeps out as well: it is named.
    const bool paste = workMarkHeld(TWorkMark::Paste, AFolder);
    const bool rebuild = !paste && AAppType == vqatSA && RebuildRunsIn(AFolder);
    running.Status = paste ? vqdsPaste : rebuild ? vqdsRest : ARunning;
    ShowListMessage(DataStatusMessage(AFolder, running, SystemDef.GROUPID, rebuild));
}

bool TakeWorkMarkOrRefuse(TDM &ADM, TVqAppType AAppType, TWorkMark &AMark, const QString &AFolder,
                          TVqDataStatus ARunning, const std::function<void()> &AHide)
{
    TWorkMarkState taken = AMark.Take();
    // A paste onto the folder keeps every other job out: whichever of the two
    // took its mark second gives way (the paste looks at the others' too).
    if (taken.Free() && AMark.kind() != TWorkMark::Paste && workMarkHeld(TWorkMark::Paste, AFolder)) {
        AMark.Release();
        taken = {true, QString()};
    }
    if (taken.Free())
        return true;
    if (AHide)
        AHide();
    ShowWorkMarkRefusal(ADM, AAppType, taken, AFolder, ARunning);
    return false;
}

namespace {

// What a killed job of AKind left beside its mark (its work files, its
// status), cleared while the mark is held.
std::function<void()> killedJobClear(TDM &ADM, TWorkMark::Kind AKind, const QString &AFolder)
{
    switch (AKind) {
    case TWorkMark::Restore:
        return [&ADM, AFolder] {
            // The fixed work folder of an older program's restore.
            RemoveFolderTree(markJoin(AFolder, QStringLiteral("tvacc2.rs_")), false);
            resetStatus(ADM, AFolder, vqdsRest);
        };
    case TWorkMark::Backup:
        return [&ADM, AFolder] {
            // The work name of a backup written beside the database: never the
            // finished file, which only a complete run puts in place.
            const QString db = markJoin(AFolder, DataSetDbFileName);
            QFile::remove(PathMap::toLocal(
                PlanBackup(ProtoLocal, QString(), db, markJoin(AFolder, DataSetBackupFileName), false).WorkFile));
            RemoveFolderTree(StripWorkFolder(db), false);
            resetStatus(ADM, AFolder, vqdsBack);
        };
    case TWorkMark::Paste:
        return [&ADM, AFolder] {
            // Only where a paste was killed with its status set.
            if (resetStatus(ADM, AFolder, vqdsPaste))
                infoFromDataSet(ADM, AFolder);
        };
    case TWorkMark::Copy: return [&ADM, AFolder] { resetStatus(ADM, AFolder, vqdsCopy); };
    case TWorkMark::Rebuild: break;
    }
    // A rebuild's status goes with its restore's mark; its own mark has
    // nothing else to clear.
    return [] {};
}

} // namespace

TWorkMarkState ClearKilledRestore(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return clearKilledJob(TWorkMark::Restore, AFolder, AAnyMark, killedJobClear(ADM, TWorkMark::Restore, AFolder));
}

TWorkMarkState ClearKilledBackup(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return clearKilledJob(TWorkMark::Backup, AFolder, AAnyMark, killedJobClear(ADM, TWorkMark::Backup, AFolder));
}

TWorkMarkState ClearKilledPaste(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return clearKilledJob(TWorkMark::Paste, AFolder, AAnyMark, killedJobClear(ADM, TWorkMark::Paste, AFolder));
}

TWorkMarkState ClearKilledCopy(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return clearKilledJob(TWorkMark::Copy, AFolder, AAnyMark, killedJobClear(ADM, TWorkMark::Copy, AFolder));
}

TPasteMark::TPasteMark(const QString &AFolder)
    : m_folder(AFolder), m_mark(std::make_unique<TWorkMark>(TWorkMark::Paste, AFolder))
{
}

bool TPasteMark::Take(TDM &ADM, TVqAppType AAppType, const std::function<void()> &AHide)
{
    if (!TakeWorkMarkOrRefuse(ADM, AAppType, *m_mark, m_folder, vqdsPaste, AHide))
        return false;
    // The jobs the paste keeps out, which look at its mark after taking theirs.
    const struct {
        TWorkMark::Kind kind;
        TVqDataStatus running;
    } others[] = {{TWorkMark::Restore, vqdsRest}, {TWorkMark::Backup, vqdsBack}, {TWorkMark::Copy, vqdsCopy}};
    for (const auto &o : others) {
        if (!workMarkHeld(o.kind, m_folder))
            continue;
        m_mark->Release();
        if (AHide)
            AHide();
        ShowWorkMarkRefusal(ADM, AAppType, {true, QString()}, m_folder, o.running);
        return false;
    }
    return true;
}

void TPasteMark::Release() { m_mark->Release(); }

void TPasteMark::Leave() { m_mark->Leave(); }

void TPasteMark::Adopt(TPasteMark &AOther)
{
    std::swap(m_folder, AOther.m_folder);
    std::swap(m_mark, AOther.m_mark);
}

void TPasteMark::Moved(const QString &AFolder)
{
    m_folder = AFolder;
    m_mark->Moved(AFolder);
}


bool RebuildRunsIn(const QString &AFolder)
{
    if (TrimZenHan(AFolder).isEmpty())
        return false;
    // Only looked at: a mark nobody holds goes with the next ClearKilledWork.
    TFileLock look(TWorkMark::FileName(TWorkMark::Rebuild, AFolder));
    return look.acquire(TFileLock::Open::Existing) == TFileLock::Result::Held;
}

namespace {

constexpr TWorkMark::Kind AllWorkMarks[] = {TWorkMark::Paste, TWorkMark::Restore, TWorkMark::Backup, TWorkMark::Copy,
                                            TWorkMark::Rebuild};

// The look at AFolder by a job that holds AOwn there (none: a look of its
// own, a row's or a window's); AFinish: FinishLeftWork too.
TFolderWork lookAt(TDM &ADM, const QString &AFolder, bool AAnyMark, const QList<TWorkMark *> &AOwn,
                   bool AFinish = true)
{
    const auto own = [&AOwn](TWorkMark::Kind AKind) -> TWorkMark * {
        for (TWorkMark *m : AOwn)
            if (m->kind() == AKind)
                return m;
        return nullptr;
    };
    // A job of another program holding its mark here looked when it took it
    // and owns the folder until it ends: nothing is put in place under it.
    bool othersRun = false;
    for (const TWorkMark::Kind k : AllWorkMarks)
        othersRun = othersRun || (!own(k) && workMarkHeld(k, AFolder));
    QStringList kept, noAnswer;
    if (AFinish && !othersRun)
        kept = FinishLeftWork(AFolder, own(TWorkMark::Restore) != nullptr, &noAnswer);
    // A rebuild's status goes with its restore's mark.
    TWorkMarkState states[std::size(AllWorkMarks)];
    for (std::size_t i = 0; i < std::size(AllWorkMarks); ++i) {
        const TWorkMark::Kind k = AllWorkMarks[i];
        TWorkMark *mine = own(k);
        if (!mine) {
            states[i] = clearKilledJob(k, AFolder, AAnyMark, killedJobClear(ADM, k, AFolder));
            continue;
        }
        // A replacement of the folder itself, finished just now, took the
        // job's mark away with the old folder: it is taken at the name again.
        states[i] = mine->TakeAgainIfMoved();
        if (states[i].Free())
            states[i] = clearUnderMark(*mine, AFolder, killedJobClear(ADM, k, AFolder));
    }
    const TWorkMarkState &paste = states[0], &restore = states[1], &backup = states[2], &copy = states[3],
                         &rebuild = states[4];
    TFolderWork out;
    for (const TWorkMarkState &m : states)
        if (!m.Error.isEmpty())
            out.Errors << m.Error;
    if (!kept.isEmpty())
        out.Errors << KeptReplacementsText(kept);
    out.Errors << noAnswer;
    out.NoAnswer = noAnswer;
    out.Rebuild = rebuild.Held;
    // A paste holds the others' marks too: it comes first.
    out.Running = paste.Held                    ? vqdsPaste
                  : restore.Held || rebuild.Held ? vqdsRest
                  : backup.Held                 ? vqdsBack
                  : copy.Held                   ? vqdsCopy
                                                : vqdsNone;
    return out;
}

} // namespace

TFolderWork ClearKilledWork(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return lookAt(ADM, AFolder, AAnyMark, {});
}

void ClearKilledWorkBelow(TDM &ADM, const QString &ARoot)
{
    if (TrimZenHan(ARoot).isEmpty())
        return;
    const QDir root(PathMap::toLocal(ExcludePathDelimiter(ARoot)));
    QStringList noAnswer;
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!IsWorkFolderName(name) && !QFileInfo(root.filePath(name)).isSymLink())
            noAnswer << ClearKilledWork(ADM, root.filePath(name)).NoAnswer;
    if (!noAnswer.isEmpty())
        ShowMessageBox(noAnswer.join(QStringLiteral("\r\r")), MsgType::Warning);
}

TFolderWork ClearKilledMarks(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return lookAt(ADM, AFolder, AAnyMark, {}, false);
}

bool LookWithMarks(TDM &ADM, TVqAppType AAppType, const QList<TWorkMark *> &AMarks, const QString &AFolder,
                   const std::function<void()> &AHide)
{
    const TFolderWork work = lookAt(ADM, AFolder, false, AMarks);
    if (work.Errors.isEmpty() && work.Running == vqdsNone)
        return true;
    for (TWorkMark *m : AMarks)
        m->Release();
    if (AHide)
        AHide();
    if (!work.Errors.isEmpty())
        ShowMessageBox(work.ErrorText(), MsgType::Warning);
    else
        ShowWorkMarkRefusal(ADM, AAppType, {true, QString()}, AFolder, work.Running);
    return false;
}

bool TakeWorkMarkAndLook(TDM &ADM, TVqAppType AAppType, TWorkMark &AMark, const QString &AFolder,
                         TVqDataStatus ARunning, const std::function<void()> &AHide)
{
    return TakeWorkMarkOrRefuse(ADM, AAppType, AMark, AFolder, ARunning, AHide)
           && LookWithMarks(ADM, AAppType, {&AMark}, AFolder, AHide);
}
