/*
 * Loads and saves the member server settings under one registry key of the local machine. Reading
 * starts from defaults and replaces a field only when a usable value is stored, so a missing or
 * bad entry never stops the load. Writing tries every value and reports one combined result.
 */
#include "communication/TusinSettings.h"

#include "database/DbAdminSettings.h"
#include "platform/os/RegistryStore.h"

QString DefaultPackagePrefix()
{
    // Six letters and digits shared with the member server's own tools.
    return QStringLiteral("Kv3Rn8");
}

TTusinSettings ReadTusinSettings()
{
    namespace N = TusinSettingNames;
    TTusinSettings s;
    s.PackagePrefix = DefaultPackagePrefix();
    RegistryStore reg(RegistryStore::Root::LocalMachine);
    if (!reg.openKeyReadOnly(DbAdminSettingsKey()))
        return s;
    // An empty text counts as not set and leaves the default.
    auto text = [&](const QString &name, QString &field) {
        const std::optional<QString> v = reg.readText(name);
        if (v && !v->isEmpty())
            field = *v;
    };
    // Accepts a number stored as integer or as text. A value out of range is ignored, not clamped:
    // port 70000 keeps the default.
    auto number = [&](const QString &name, int &field, int min, int max) {
        bool ok = false;
        const int v = reg.readInteger(name, 0, &ok);
        if (!ok) {
            const QString t = reg.readString(name).trimmed();
            const int n = t.toInt(&ok);
            if (ok && n >= min && n <= max)
                field = n;
            return;
        }
        if (v >= min && v <= max)
            field = v;
    };
    text(N::Host, s.Host);
    number(N::Port, s.Port, 1, 65535);
    text(N::Sserial, s.Sserial);
    text(N::Sfolder, s.Sfolder);
    text(N::CaFile, s.CaFile);
    number(N::FtpPort, s.FtpPort, 1, 65535);
    // Any other text, even a misspelled one, leaves the default mode.
    if (reg.readString(N::FtpTls).trimmed().compare(QLatin1String("required"), Qt::CaseInsensitive) == 0)
        s.FtpTls = TTusinFtpTls::Required;
    number(N::ConnectTimeout, s.ConnectTimeoutMs, 1, 3600000);
    number(N::ReadTimeout, s.ReadTimeoutMs, 1, 3600000);
    text(N::PackagePrefix, s.PackagePrefix);
    // Zero is allowed here, unlike for the time-outs, and means no pause.
    number(N::StepPause, s.StepPauseMs, 0, 10000);
    return s;
}

bool WriteTusinSettings(const TTusinSettings &s)
{
    namespace N = TusinSettingNames;
    RegistryStore reg(RegistryStore::Root::LocalMachine);
    if (!reg.openKey(DbAdminSettingsKey(), true))
        return false;
    // In the lines below the write stands left of "&&", so it runs even after an earlier failure.
    // False means that at least one value was not saved, while others may have been.
    bool ok = reg.writeString(N::Host, s.Host);
    ok = reg.writeInteger(N::Port, s.Port) && ok;
    ok = reg.writeString(N::Sserial, s.Sserial) && ok;
    ok = reg.writeString(N::Sfolder, s.Sfolder) && ok;
    ok = reg.writeString(N::CaFile, s.CaFile) && ok;
    ok = reg.writeInteger(N::FtpPort, s.FtpPort) && ok;
    ok = reg.writeString(N::FtpTls, s.FtpTls == TTusinFtpTls::Required ? QStringLiteral("required")
                                                                        : QStringLiteral("try")) && ok;
    ok = reg.writeInteger(N::ConnectTimeout, s.ConnectTimeoutMs) && ok;
    ok = reg.writeInteger(N::ReadTimeout, s.ReadTimeoutMs) && ok;
    ok = reg.writeString(N::PackagePrefix, s.PackagePrefix) && ok;
    ok = reg.writeInteger(N::StepPause, s.StepPauseMs) && ok;
    return ok;
}
