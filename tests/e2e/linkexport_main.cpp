// linkexport: writes the consumption-tax link file of a data set from the
// command line, as the export step of the wizard does, without any window.
// A tool for tests, demos and measurements, not the program itself.
#include "LinkExportDriver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// Carriage returns become newlines, so a message with bare "\r" breaks prints as separate lines
// instead of overwriting itself on a terminal. A "\r\n" pair therefore leaves an empty line
// between.
void print(FILE *to, const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(to, "%s\n", t.toUtf8().constData());
}

// An absent option is valid and leaves cell as it was, so the caller's -1 survives as "not given".
// "0" and "15" pass; "16", "-1" and "x" return false.
bool cellOption(const QCommandLineParser &p, const QString &name, int &cell)
{
    if (!p.isSet(name))
        return true;
    bool ok = false;
    cell = p.value(name).toInt(&ok);
    return ok && cell >= 0 && cell <= 15;
}

} // namespace

// Exit codes: 0 when the link file was written, 1 when the export ran but wrote nothing, 2 for bad
// arguments or a data set that does not open.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("linkexport"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the consumption-tax link file of the data set in DATA_FOLDER (the folder of tvacc2.fdb) "
        "to OUTPUT_FILE. The database user is TV_DB_USER (default SYSDBA), its password TV_DB_PASSWORD; "
        "the registry and the link settings file are found as the program finds them "
        "(TV_REGISTRY, TV_COMMON_APPDATA)."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("from"), QStringLiteral("First period cell, 0..15 (default: the data set's own)."),
         QStringLiteral("cell")},
        {QStringLiteral("to"), QStringLiteral("Last period cell, 0..15 (default: the data set's own)."),
         QStringLiteral("cell")},
        {QStringLiteral("appinfo"),
         QStringLiteral("Folder holding the AppInfo.ini of the installation (default: built-in values)."),
         QStringLiteral("folder")},
    });
    parser.addPositionalArgument(QStringLiteral("DATA_FOLDER"), QStringLiteral("Folder of the data set."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT_FILE"), QStringLiteral("Link file to write."));
    // For --help or an unknown option this call ends the process itself, so the checks below see
    // known options only.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    int from = -1;
    int to = -1;
    if (args.size() != 2 || !cellOption(parser, QStringLiteral("from"), from)
        || !cellOption(parser, QStringLiteral("to"), to)) {
        print(stderr, parser.helpText());
        return 2;
    }

    // AppInfo.ini is read from the folder of the program path given.
    QString programPath;
    if (parser.isSet(QStringLiteral("appinfo")))
        programPath = QDir(parser.value(QStringLiteral("appinfo"))).filePath(QStringLiteral("linkexport"));

    linkexport::TLinkExportSession session(programPath);
    QString error;
    // Relative arguments are resolved against the current directory here, before the session sees
    // them.
    if (!session.Open(QFileInfo(args.at(0)).absoluteFilePath(), &error)) {
        print(stderr, QStringLiteral("linkexport: ") + error);
        return 2;
    }
    const QString out = QFileInfo(args.at(1)).absoluteFilePath();
    const linkexport::TLinkExportOutcome r = session.Export(out, from, to);
    // Messages and notices are printed before the result is checked, so they show on success and
    // on failure. They go to stderr, which leaves stdout with the one result line.
    for (const QString &box : r.boxes)
        print(stderr, QStringLiteral("[message] ") + box);
    for (const QString &notice : r.notices)
        print(stderr, QStringLiteral("[notice] ") + notice);
    if (!r.written) {
        print(stderr, QStringLiteral("linkexport: %1 %2 (code %3)").arg(r.message, r.context).arg(r.errorCode));
        return 1;
    }
    // The time has two decimals: 1.234 seconds prints as "1.23 s".
    print(stdout, QStringLiteral("%1 (%2 s)").arg(out).arg(r.seconds, 0, 'f', 2));
    return 0;
}
