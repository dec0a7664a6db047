#include "database/LiveCopy.h"

#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

TLiveCopyStepHook g_liveCopyHook;

// The backup's file goes whatever becomes of the copy.
class TLiveCopyBackup {
public:
    explicit TLiveCopyBackup(const QString &ALocalTo)
        : m_file(QFileInfo(ALocalTo).dir().filePath(QLatin1Char('~') + QFileInfo(ALocalTo).fileName()
                                                    + QStringLiteral(".lc_")))
    {
        removeIfThere();
    }
    ~TLiveCopyBackup() { removeIfThere(); }
    TLiveCopyBackup(const TLiveCopyBackup &) = delete;
    TLiveCopyBackup &operator=(const TLiveCopyBackup &) = delete;
    const QString &file() const { return m_file; }

private:
    void removeIfThere() const
    {
        if (QFileInfo::exists(m_file))
            QFile::remove(m_file);
    }

    QString m_file;
};

} // namespace

void SetLiveCopyStepHookForTests(TLiveCopyStepHook AHook)
{
    g_liveCopyHook = std::move(AHook);
}

TLiveCopyResult CopyLiveDataBase(const TEngineTarget &ATarget, const QString &AFrom, const QString &ATo,
                                 QString *AError)
{
    const QString from = PathMap::toLocal(AFrom);
    const QString to = PathMap::toLocal(ATo);
    // What the engine could not open was never its to copy.
    const std::optional<fb::DatabaseHeader> source = fb::ReadDatabaseHeader(from);
    if (!source)
        return TLiveCopyResult::NoDatabase;
    const auto failed = [&](const QString &AWords) {
        if (AError)
            *AError = AWords;
        if (QFileInfo::exists(to))
            QFile::remove(to);
        return TLiveCopyResult::Failed;
    };
    TLiveCopyBackup backup(to);
    try {
        bool told = false;
        EngineBackup(ATarget, from, backup.file(), [&told](const TEngineProgress &) {
            if (!told && g_liveCopyHook)
                g_liveCopyHook("backup");
            told = true;
        });
        EngineRestore(ATarget, backup.file(), to, true, {}, nullptr, source->pageSize);
        QStringList lines;
        if (EngineValidate(ATarget, to, &lines) != TValidateVerdict::Sound)
            return failed(lines.join(QLatin1Char('\n')));
        // The restore leaves its own cache setting and the engine's write mode.
        fb::Services service;
        service.attach(ATarget.serviceName(), ATarget.User, ATarget.Password);
        service.setPageBuffers(to, source->pageBuffers);
        const std::optional<fb::DatabaseHeader> copy = fb::ReadDatabaseHeader(to);
        if (!copy || copy->forcedWrites != source->forcedWrites)
            service.setForcedWrites(to, source->forcedWrites);
        service.detach();
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }
    return TLiveCopyResult::Copied;
}
