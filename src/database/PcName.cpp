#include "database/PcName.h"

#include "foundation/GlobalRecords.h"

#include <QSysInfo>

QString GetPcName()
{
    if (AppType == vqatSBC)
        return SystemDef.SYSUSER.isEmpty() ? QStringLiteral("ANONYMOUS") : SystemDef.SYSUSER;
    const QString name = QSysInfo::machineHostName();
    // The name is taken into a buffer of 200 characters; a longer one does not fit.
    if (name.isEmpty() || name.size() >= 200)
        return QStringLiteral("PCNAME-ERROR");
    return name;
}
