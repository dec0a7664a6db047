#include "platform/fb/EmbeddedEnv.h"

#include <QDir>
#include <QFile>

namespace fb {

bool useEmbeddedTempEnvironment(const QString &dir)
{
    QDir base(dir);
    if (!base.mkpath(QStringLiteral("lock")) || !base.mkpath(QStringLiteral("tmp")))
        return false;
    qputenv("FIREBIRD_LOCK", QFile::encodeName(base.absoluteFilePath(QStringLiteral("lock"))));
    qputenv("FIREBIRD_TMP", QFile::encodeName(base.absoluteFilePath(QStringLiteral("tmp"))));
    return true;
}

} // namespace fb
