#pragma once
// A safety copy for the data-version gate that takes and restores as told.
#include "database/DbUpdateGate.h"
#include "platform/os/PathMap.h"

#include <QFile>

// Takes and restores the safety backup as told, recording the calls; a call
// may be held back until the test releases it. A restore runs the steps it is
// given (the update on a copy) once the copy would be there, that is when
// restoreOk; it answers their outcome.
class FakeSafetyCopy : public IDbSafetyCopy {
public:
    void start(int AProcType, int, const QString &, const QString &AFile, std::function<bool()> AOnCopy,
               std::function<void(bool, const TErrInfomation &)> ADone) override
    {
        calls << AProcType;
        const bool ok = AProcType == 0 ? backupOk : restoreOk;
        if (AProcType == 0 && ok) {
            QFile f(PathMap::toLocal(AFile));
            f.open(QIODevice::WriteOnly);
            f.write(content);
        }
        pending = [ADone, ok, AProcType, AOnCopy] {
            const bool done = ok && (!AOnCopy || AOnCopy());
            TErrInfomation err;
            if (!done) {
                err.ErrResult = true;
                err.ErrNo = AProcType == 0 ? QStringLiteral("100") : QStringLiteral("200");
                err.ErrMessage1 = QStringLiteral("失敗一");
                err.ErrMessage2 = QStringLiteral("失敗二");
            }
            ADone(done, err);
        };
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
    std::function<void()> pending;
};
