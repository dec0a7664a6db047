#pragma once
// A safety copy for the data-version gate that takes and restores as told.
#include "database/DbUpdateGate.h"
#include "platform/os/PathMap.h"

#include <QFile>

// Takes and restores the safety backup as told, recording the calls; a call
// may be held back until the test releases it.
class FakeSafetyCopy : public IDbSafetyCopy {
public:
    void start(int AProcType, int, const QString &, const QString &AFile,
               std::function<void(bool, const TErrInfomation &)> ADone) override
    {
        calls << AProcType;
        const bool ok = AProcType == 0 ? backupOk : restoreOk;
        if (AProcType == 0 && ok) {
            QFile f(PathMap::toLocal(AFile));
            f.open(QIODevice::WriteOnly);
            f.write("safety");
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
    std::function<void()> pending;
};
