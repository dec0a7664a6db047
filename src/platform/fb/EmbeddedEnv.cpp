#include "platform/fb/EmbeddedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace fb {

namespace {

const QString ConfName = QStringLiteral("firebird.conf");

bool linkInto(const QString &ATarget, const QString &ALink)
{
    const QFileInfo link(ALink);
    if (link.isSymLink()) {
        if (link.symLinkTarget() == QFileInfo(ATarget).absoluteFilePath())
            return true;
        // A link left by an earlier installation.
        if (!QFile::remove(ALink))
            return false;
    } else if (link.exists()) {
        return false;
    }
    return QFile::link(ATarget, ALink);
}

QByteArray confText(const QString &AInstalledConf, const QByteArray &AMore)
{
    QFile installed(AInstalledConf);
    if (!installed.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression ownLimit(QStringLiteral("^\\s*TempCacheLimit\\s*="),
                                             QRegularExpression::MultilineOption
                                                 | QRegularExpression::CaseInsensitiveOption);
    QByteArray text = "# Written by the program at its start: the installed settings and its own\n"
                      "# limit of the in-memory share of sorts.\n"
                      "include "
                      + QFile::encodeName(AInstalledConf) + '\n';
    // A limit set in the installed file is kept; a key given twice would leave
    // the engine to pick one.
    if (!ownLimit.match(QString::fromUtf8(installed.readAll())).hasMatch())
        text += "TempCacheLimit = " + QByteArray::number(EngineTempCacheLimit) + '\n';
    return text + AMore;
}

} // namespace

QString installedEngineRoot()
{
    return QStringLiteral(TV_FIREBIRD_ROOT);
}

bool useEngineRoot(const QString &dir, const QString &installedRoot, const QByteArray &moreSettings)
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD"))
        return true;
    const QDir source(installedRoot);
    const QString installedConf = source.absoluteFilePath(ConfName);
    if (installedRoot.isEmpty() || !QFileInfo(installedConf).isFile())
        return false;
    const QByteArray text = confText(installedConf, moreSettings);
    QDir root(dir);
    if (text.isEmpty() || !root.mkpath(QStringLiteral(".")))
        return false;
    // Messages, plug-in list, aliases and the rest as installed.
    const QStringList entries = source.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        if (name != ConfName && !linkInto(source.absoluteFilePath(name), root.absoluteFilePath(name)))
            return false;
    }
    const QString conf = root.absoluteFilePath(ConfName);
    QFile current(conf);
    if (!current.open(QIODevice::ReadOnly) || current.readAll() != text) {
        current.close();
        QSaveFile out(conf);
        // Unbuffered, so that a failed write stops the commit.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(text) != text.size() || !out.commit())
            return false;
    }
    qputenv("FIREBIRD", QFile::encodeName(root.absolutePath()));
    return true;
}

bool useEmbeddedTempEnvironment(const QString &dir)
{
    QDir base(dir);
    if (!base.mkpath(QStringLiteral("lock")) || !base.mkpath(QStringLiteral("tmp")))
        return false;
    qputenv("FIREBIRD_LOCK", QFile::encodeName(base.absoluteFilePath(QStringLiteral("lock"))));
    qputenv("FIREBIRD_TMP", QFile::encodeName(base.absoluteFilePath(QStringLiteral("tmp"))));
    // Without an installed root the engine runs with the installed settings.
    // Such an engine opens and closes small databases again and again: a page
    // cache of the default size costs more to set up at each open than the
    // reads it saves, and a garbage-collector thread is started and stopped
    // with every open.
    useEngineRoot(base.absoluteFilePath(QStringLiteral("root")), installedEngineRoot(),
                  "DefaultDbCachePages = " + QByteArray::number(ShortLivedEngineCachePages)
                      + "\nGCPolicy = cooperative\n");
    return true;
}

} // namespace fb
