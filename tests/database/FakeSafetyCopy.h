#pragma once
// A safety copy for the data-version gate that takes and restores as told.
#include "database/DbUpdateGate.h"
#include "platform/os/PathMap.h"

#include <QFile>

// Takes and restores the safety backup as told, recording the calls; a call
// may be held back until the test releases it.
class FakeSafetyCopy : public IDbSafetyCopy {
public:
    void start(int AProcType, int, const QString &ADataBase, const QString &AFile,
               std::function<void(bool, const TErrInfomation &)> ADone) override
    {
        calls << AProcType;
        const bool ok = AProcType == 0 ? backupOk : restoreOk;
        if (ok && copiesFile) {
            // The closed database's file itself is the copy, as a backup
            // tool would overwrite it.
            const QString from = PathMap::toLocal(AProcType == 0 ? ADataBase : AFile);
            const QString to = PathMap::toLocal(AProcType == 0 ? AFile : ADataBase);
            QFile::remove(to);
            QFile::copy(from, to);
        } else if (AProcType == 0 && ok) {
            QFile f(PathMap::toLocal(AFile));
            f.open(QIODevice::WriteOnly);
            f.write(content);
        }
        TErrInfomation err;
        if (!ok) {
            err.ErrResult = true;
            err.ErrNo = AProcType == 0 ? QStringLiteral("100") : QStringLiteral("200");
            err.ErrMessage1 = QStringLiteral("失敗一");
            err.ErrMessage2 = QStringLiteral("失敗二");
        }
        pending = [ADone, ok, err] { ADone(ok, err); };
        if (!hold)
            release();
    }
    void release()
    {
        auto p = std::move(pending);
        pending = nullptr;
        if (p)
            p();
    }
    QList<int> calls;
    bool backupOk = true;
    bool restoreOk = true;
    bool hold = false;
    QByteArray content = "safety"; // what the backup writes
    bool copiesFile = false;       // copies the database's file instead
    std::function<void()> pending;
};
