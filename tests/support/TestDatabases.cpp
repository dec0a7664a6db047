/*
 * Builds Firebird database files by running SQL scripts through isql-fb, keeps them as templates
 * and hands out copies for tests to change. A request goes from TestDatabases to
 * TemplateBuilder::ensure, which returns a fresh template at once or takes a lock file, looks
 * again and builds under a temporary name that is renamed into place. Queries use the same route
 * to isql: the SQL goes into a temporary script and the list output is parsed back into rows. The
 * builder reports trouble through an error string, which the facade's template, copy and query
 * calls turn into exceptions. useEmbeddedEnvironment has to come before the first use of the
 * engine in the process.
 */
#include "TestDatabases.h"
#include "TestWorkWaiter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#ifdef TV_HAVE_PLATFORM_FB
#include "platform/fb/EmbeddedEnv.h"
#endif

namespace tvtest {

namespace {

// 600,000 ms, ten minutes for one isql run; a template build puts all its scripts into a single
// run.
constexpr int kIsqlTimeoutMs = 10 * 60 * 1000;
// As long as one isql run may take, because a process waiting here sits through another one's
// template build or demo generation.
constexpr int kLockTimeoutMs = 10 * 60 * 1000;

// The first candidate found on the PATH wins. An empty result means that none is installed, and
// callers test for that.
QString findTool(const QStringList &candidates)
{
    for (const QString &name : candidates) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The lookup happens once per process and its answer is kept, a miss included, so a later change
// of PATH has no effect here.
QString isqlTool()
{
    // Only the Firebird name: a plain "isql" may well be another database's tool.
    static const QString tool = findTool({QStringLiteral("isql-fb")});
    return tool;
}

// A string literal for isql scripts: quotes doubled.
QString sqlLiteral(const QString &text)
{
    QString quoted = text;
    // A folder named it's gives 'it''s', so the quote inside the path does not end the literal
    // early.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Child processes need a lock folder even when this process never set one;
// they share ours when it is set, so both agree on the locks of a file.
QProcessEnvironment childEnvironment(QTemporaryDir &fallback)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The fallback counts when FIREBIRD_LOCK is absent, and it then sets FIREBIRD_TMP too, even
    // over an existing value. The caller owns the folder and must keep it until the child has
    // ended, since QTemporaryDir removes it on destruction.
    if (!env.contains(QStringLiteral("FIREBIRD_LOCK")) && fallback.isValid()) {
        QDir(fallback.path()).mkpath(QStringLiteral("lock"));
        QDir(fallback.path()).mkpath(QStringLiteral("tmp"));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), fallback.filePath(QStringLiteral("lock")));
        env.insert(QStringLiteral("FIREBIRD_TMP"), fallback.filePath(QStringLiteral("tmp")));
    }
    return env;
}

// Runs isql on a script file; database may be empty when the script creates one.
IsqlResult runIsqlFile(const QString &database, const QString &scriptPath)
{
    // Starts out as a failure (ok false, exit code -1), so the early returns below need to fill in
    // the reason and nothing else.
    IsqlResult result;
    const QString tool = isqlTool();
    if (tool.isEmpty()) {
        result.errors = QStringLiteral("isql-fb not found");
        return result;
    }
    // Declared before the process so that it is destroyed after it: the lock folder must not
    // vanish while isql may still use it.
    QTemporaryDir fallback;
    QProcess process;
    process.setProcessEnvironment(childEnvironment(fallback));
    // -b makes isql stop at the first error and end with a failing exit code. -ch UTF8 matches the
    // encoding in which runIsqlText writes scripts and in which the output is decoded below.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                     QStringLiteral("-b")};
    // Without a database argument isql starts unconnected, as build needs it for a script whose
    // first task is CREATE DATABASE.
    if (!database.isEmpty())
        args << database;
    args << QStringLiteral("-i") << scriptPath;
    process.start(tool, args);
    if (!process.waitForStarted()) {
        result.errors = QStringLiteral("isql-fb could not be started");
        return result;
    }
    process.waitForFinished(kIsqlTimeoutMs);
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // A crashed isql has no meaningful exit code, so it is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Both conditions count: a message on stderr makes the run a failure even when isql ends with
    // 0.
    result.ok = result.exitCode == 0 && result.errors.isEmpty();
    return result;
}

// Goes through a file instead of standard input, so texts and ready scripts share runIsqlFile. The
// temporary file is deleted when this function returns, which is after isql has been waited for.
IsqlResult runIsqlText(const QString &database, const QString &sql)
{
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/tv-isql-XXXXXX.sql"));
    if (!script.open()) {
        IsqlResult result;
        result.errors = QStringLiteral("cannot write the isql script");
        return result;
    }
    script.write(sql.toUtf8());
    // Ends the last line of the text, whether or not the caller did.
    script.write("\n");
    // isql opens the file by name, so what is still in this process's buffer has to be written out
    // first.
    script.flush();
    return runIsqlFile(database, script.fileName());
}

// An invalid time stands for a missing script as well as for an empty list, so callers check
// isValid() once for both. One missing script is enough, even when the others exist.
QDateTime newestScriptTime(const QString &schemaDir, const QStringList &scripts)
{
    QDateTime newest;
    for (const QString &script : scripts) {
        const QFileInfo info(QDir(schemaDir).filePath(script));
        if (!info.exists())
            return {};
        if (!newest.isValid() || info.lastModified() > newest)
            newest = info.lastModified();
    }
    return newest;
}

// Parses isql's "SET LIST ON" output: one "NAME value" line per column,
// records separated by blank lines.
QStringList parseListOutput(const QString &output)
{
    QStringList rows;
    QStringList current;
    // Closes the current record. Several blank lines in a row give no empty records, because
    // nothing has been collected between them.
    const auto flush = [&] {
        if (!current.isEmpty())
            rows << current.join(QLatin1Char('|'));
        current.clear();
    };
    for (const QString &rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine;
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        // The first blank ends the column name and the rest, trimmed, is the value. "NUM 0",
        // "LOGINCODE 10", "JOBLEVEL 9" become the row "0|10|9". A line without a blank still adds
        // an empty value, so later columns keep their places.
        const qsizetype gap = line.indexOf(QLatin1Char(' '));
        QString value = gap < 0 ? QString() : line.mid(gap).trimmed();
        // NULL becomes an empty text, so callers cannot tell it from an empty string; a query that
        // cares has to ask for it in SQL.
        if (value == QLatin1String("<null>"))
            value.clear();
        current << value;
    }
    // The output need not end with a blank line, and without this the last record would be lost.
    flush();
    return rows;
}

} // namespace

// ---------------------------------------------------------------- builder

TemplateBuilder::TemplateBuilder(QString schemaDir, QString templateDir)
    : m_schemaDir(QDir(schemaDir).absolutePath()), m_templateDir(QDir(templateDir).absolutePath())
{
}

// The order matters: the tables come first, then the procedures, the seed rows and, for the two
// convert templates, one script more. An empty list is how build and ensure recognise an unknown
// name. TestDatabases::names() lists the same names separately, so a new template goes into both.
QStringList TemplateBuilder::scriptsFor(const QString &name)
{
    if (name == QLatin1String("tvaccdef2"))
        return {QStringLiteral("tvaccdef2.sql"), QStringLiteral("tvaccdef2_seed.sql")};
    if (name == QLatin1String("tvacc2"))
        return {QStringLiteral("tvacc2.sql"), QStringLiteral("tvacc2_procs.sql"),
                QStringLiteral("tvacc2_seed.sql")};
    if (name == QLatin1String("tvfileman"))
        return {QStringLiteral("tvfileman.sql")};
    // The data set with the objects a migration switches, per list.
    if (name == QLatin1String("tvacc2_cvstd"))
        return {QStringLiteral("tvacc2.sql"), QStringLiteral("tvacc2_procs.sql"),
                QStringLiteral("tvacc2_seed.sql"), QStringLiteral("tvacc2_convert_std.sql")};
    if (name == QLatin1String("tvacc2_cvmed"))
        return {QStringLiteral("tvacc2.sql"), QStringLiteral("tvacc2_procs.sql"),
                QStringLiteral("tvacc2_seed.sql"), QStringLiteral("tvacc2_convert_med.sql")};
    return {};
}

// Works out the path without looking at the disk: "tvacc2" gives tvacc2.fdb in the template
// folder, whether or not it has been built.
QString TemplateBuilder::templatePath(const QString &name) const
{
    return QDir(m_templateDir).filePath(name + QStringLiteral(".fdb"));
}

// Compares the template's time with its newest script; equal times count as fresh. With scripts of
// 10:00 and 10:05, a template of 10:05 is fresh and one of 10:04 is stale. A missing script makes
// the answer false, which sends ensure on to build, where the error message is made.
bool TemplateBuilder::isFresh(const QString &name) const
{
    const QFileInfo info(templatePath(name));
    if (!info.exists() || info.size() == 0)
        return false;
    const QDateTime newest = newestScriptTime(m_schemaDir, scriptsFor(name));
    return newest.isValid() && info.lastModified() >= newest;
}

// Does all the work on a temporary file beside outPath and renames it at the end. Each failure
// after the creation step deletes that file, so an earlier file at outPath stays as it was until a
// complete one replaces it.
bool TemplateBuilder::build(const QString &name, const QString &outPath, QString *error) const
{
    // Lets each failing step end with one return; error may be null.
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const QStringList scripts = scriptsFor(name);
    if (scripts.isEmpty())
        return fail(QStringLiteral("unknown test database \"%1\"").arg(name));
    if (!newestScriptTime(m_schemaDir, scripts).isValid())
        return fail(QStringLiteral("a script of \"%1\" is missing in %2").arg(name, m_schemaDir));

    // No lock is taken here, so process id and random number keep two builders of the same outPath
    // apart, as in tvacc2.fdb.4711-98765.tmp. Staying in the folder of outPath keeps the final
    // rename within one file system.
    const QString work = outPath + QStringLiteral(".%1-%2.tmp")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(QRandomGenerator::global()->generate());
    // CREATE DATABASE refuses a file that already exists.
    QFile::remove(work);

    // Create the empty database, switch forced writes off, then run the
    // scripts: with every DDL commit synced to disk a build takes ten times
    // longer, and copies of a template are throw-away test files anyway.
    const IsqlResult created = runIsqlText(
        QString(), QStringLiteral("SET SQL DIALECT 3;\n"
                                  "CREATE DATABASE %1 PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;\n")
                       .arg(sqlLiteral(work)));
    if (!created.ok) {
        QFile::remove(work);
        return fail(QStringLiteral("creating \"%1\" failed: %2").arg(name, created.errors));
    }
    // gfix is optional and its result is not looked at: without the switch the build goes on and
    // takes longer.
    const QString gfix = findTool({QStringLiteral("gfix")});
    if (!gfix.isEmpty()) {
        QTemporaryDir fallback;
        QProcess process;
        process.setProcessEnvironment(childEnvironment(fallback));
        process.start(gfix, {QStringLiteral("-write"), QStringLiteral("async"), work});
        process.waitForFinished(60000);
    }

    // One script pulls in the others through INPUT, so they run in a single isql session in the
    // order of scriptsFor. The closing COMMIT keeps what the last script left open.
    QString wrapper = QStringLiteral("SET SQL DIALECT 3;\nSET BAIL ON;\n");
    for (const QString &script : scripts)
        wrapper += QStringLiteral("INPUT %1;\n").arg(sqlLiteral(QDir(m_schemaDir).filePath(script)));
    wrapper += QStringLiteral("COMMIT;\n");

    const IsqlResult result = runIsqlText(work, wrapper);
    if (!result.ok) {
        QFile::remove(work);
        // isql stops at the first error, so the end of its output shows how far it came; 2000
        // characters of it keep the message readable.
        return fail(QStringLiteral("building \"%1\" failed: %2 %3")
                        .arg(name, result.errors, result.output.right(2000)));
    }

    std::error_code ec;
    // This rename replaces an existing outPath in one step, where QFile::rename would refuse. A
    // process reading the old template keeps its file.
    std::filesystem::rename(QFile::encodeName(work).toStdString(),
                            QFile::encodeName(outPath).toStdString(), ec);
    if (ec) {
        QFile::remove(work);
        return fail(QStringLiteral("cannot move the built \"%1\" into place: %2")
                        .arg(name, QString::fromStdString(ec.message())));
    }
    return true;
}

// Looks at freshness twice, before and after taking the lock. The first look needs no lock, since
// a template appears under its name by a rename of the finished file; the second spares a waiting
// process a build that has just been done.
QString TemplateBuilder::ensure(const QString &name, QString *error) const
{
    if (scriptsFor(name).isEmpty()) {
        if (error)
            *error = QStringLiteral("unknown test database \"%1\"").arg(name);
        return {};
    }
    if (isFresh(name))
        return templatePath(name);
    // The lock file lies in this folder, so the folder has to exist before the lock is tried.
    if (!QDir().mkpath(m_templateDir)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(m_templateDir);
        return {};
    }
    // One lock per template name, so different templates can be built side by side.
    QLockFile lock(QDir(m_templateDir).filePath(name + QStringLiteral(".lock")));
    lock.setStaleLockTime(0); // a build may take long; only a dead holder frees the lock
    if (!lock.tryLock(kLockTimeoutMs)) {
        if (error)
            *error = QStringLiteral("timed out waiting for the build of \"%1\"").arg(name);
        return {};
    }
    if (isFresh(name)) // another process finished it while we waited
        return templatePath(name);
    if (!build(name, templatePath(name), error))
        return {};
    return templatePath(name);
}

// ----------------------------------------------------------------- facade

QStringList TestDatabases::names()
{
    return {QStringLiteral("tvaccdef2"), QStringLiteral("tvacc2"), QStringLiteral("tvfileman"),
            QStringLiteral("tvacc2_cvstd"), QStringLiteral("tvacc2_cvmed")};
}

// The environment variable wins over the compiled-in folder, and an empty variable counts as
// unset. It is read at each call.
QString TestDatabases::schemaDir()
{
    const QString fromEnv = qEnvironmentVariable("TV_SCHEMA_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(TV_SCHEMA_DIR_DEFAULT) : fromEnv;
}

// Looks at every file of the schema folder, where isFresh looks at one template's scripts. The
// demo cache needs this: demo_journal.sql belongs to no template, yet a change to it has to make
// kept data sets stale. Equal times count as made after the schema.
bool TestDatabases::madeAfterSchema(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return false;
    const QFileInfoList scripts = QDir(schemaDir()).entryInfoList(QDir::Files);
    for (const QFileInfo &script : scripts)
        if (script.lastModified() > info.lastModified())
            return false;
    return true;
}

QString TestDatabases::templateDir()
{
    const QString fromEnv = qEnvironmentVariable("TV_TESTDB_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(TV_TESTDB_DIR_DEFAULT) : fromEnv;
}

// Turns the builder's empty path into an exception. A call that finds the template stale lasts as
// long as the build.
QString TestDatabases::templatePath(const QString &name)
{
    QString error;
    const QString path = TemplateBuilder(schemaDir(), templateDir()).ensure(name, &error);
    if (path.isEmpty())
        throw std::runtime_error(error.toStdString());
    return path;
}

QString TestDatabases::copyTo(const QString &name, const QDir &target)
{
    const QString source = templatePath(name);
    if (!QDir().mkpath(target.absolutePath()))
        throw std::runtime_error("cannot create " + target.absolutePath().toStdString());
    const QString copy = target.absoluteFilePath(name + QStringLiteral(".fdb"));
    // QFile::copy does not overwrite, so a copy left from an earlier call has to go first.
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        throw std::runtime_error("cannot copy " + source.toStdString() + " to "
                                 + copy.toStdString());
    // The copy takes over the template's permissions; a read-only template would otherwise give a
    // file that tests cannot write.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner | QFile::ReadOwner);
    return copy;
}

// The waiter is installed on each call, the environment once. An exception inside call_once leaves
// the flag unset, so the next call tries again.
void TestDatabases::useEmbeddedEnvironment()
{
    installTestWorkWaiter();
    static std::once_flag once;
    std::call_once(once, [] {
        // A second program on the first one's engine set for several programs
        // at once shares its lock tables, or the two would not see each other.
        if (!qEnvironmentVariableIsEmpty("TV_TEST_SHARED_ENGINE") && !qEnvironmentVariableIsEmpty("FIREBIRD")
            && !qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
#ifdef TV_RESTORE_HELPER_BUILT
            // A helper path set from outside is kept. The early return skips the same setting
            // further down, hence its repetition here.
            if (qEnvironmentVariableIsEmpty("TV_RESTORE_HELPER"))
                qputenv("TV_RESTORE_HELPER", QByteArrayLiteral(TV_RESTORE_HELPER_BUILT));
#endif
            return;
        }
        // Lives until the process exits; its destructor removes the folder.
        static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tv-fbenv-XXXXXX"));
        if (!dir.isValid())
            throw std::runtime_error("cannot create the Firebird lock folder");
#ifdef TV_HAVE_PLATFORM_FB
        if (!fb::useEmbeddedTempEnvironment(dir.path()))
            throw std::runtime_error("cannot prepare the Firebird lock folder");
#else
        // The same two folders that childEnvironment makes, but put into this process's own
        // environment, so the engine in this process and the isql children agree on them.
        QDir base(dir.path());
        base.mkpath(QStringLiteral("lock"));
        base.mkpath(QStringLiteral("tmp"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(base.filePath(QStringLiteral("lock"))));
        qputenv("FIREBIRD_TMP", QFile::encodeName(base.filePath(QStringLiteral("tmp"))));
#endif
#ifdef TV_RESTORE_HELPER_BUILT
        if (qEnvironmentVariableIsEmpty("TV_RESTORE_HELPER"))
            qputenv("TV_RESTORE_HELPER", QByteArrayLiteral(TV_RESTORE_HELPER_BUILT));
#endif
    });
}

// Does not throw: the caller reads ok and errors itself.
IsqlResult TestDatabases::runIsql(const QString &database, const QString &sql)
{
    return runIsqlText(database, sql);
}

QStringList TestDatabases::queryRows(const QString &database, const QString &selectSql)
{
    // isql runs a statement once its terminator is read, so a missing semicolon is added. The text
    // may hold several statements, and the rows of all its SELECTs come back in one list.
    QString sql = selectSql.trimmed();
    if (!sql.endsWith(QLatin1Char(';')))
        sql += QLatin1Char(';');
    const IsqlResult result = runIsqlText(database, QStringLiteral("SET LIST ON;\n") + sql);
    if (!result.ok)
        throw std::runtime_error(("isql failed: " + result.errors + " for: " + selectSql)
                                     .toStdString());
    return parseListOutput(result.output);
}

// Empty for no row, for NULL and for an empty text alike.
QString TestDatabases::queryValue(const QString &database, const QString &selectSql)
{
    const QStringList rows = queryRows(database, selectSql);
    if (rows.isEmpty())
        return {};
    return rows.first().section(QLatin1Char('|'), 0, 0);
}

// A missing script is reported by its path before isql is started. error is written on failure and
// left alone on success.
bool TestDatabases::applyScript(const QString &database, const QString &scriptName,
                                QString *error)
{
    const QString path = QDir(schemaDir()).filePath(scriptName);
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("no script %1").arg(path);
        return false;
    }
    const IsqlResult result = runIsqlFile(database, path);
    if (!result.ok && error)
        *error = result.errors;
    return result.ok;
}

// Keeps one generated data set per combination of arguments below the template folder and copies
// it out, with the same double look around a lock as TemplateBuilder::ensure.
QString TestDatabases::createDemoDataSet(const QDir &target, int lines, int fiscalYear, int seed)
{
    if (lines < 0 || fiscalYear < 1900 || fiscalYear > 2999)
        throw std::invalid_argument("demo data set: lines must be >= 0 and the year 1900..2999");
    // Has to come before the freshness test: it rebuilds a stale template, whose time the kept
    // file is then compared with.
    const QString source = templatePath(QStringLiteral("tvacc2"));
    const QDir kept(QDir(templateDir()).filePath(QStringLiteral("demo")));
    // The arguments are the cache key: 1000 lines, year 2024 and seed 1 give demo-1000-2024-1. A
    // new argument that changes the data has to go into this name.
    const QString name = QStringLiteral("demo-%1-%2-%3").arg(lines).arg(fiscalYear).arg(seed);
    const QString keptFile = kept.filePath(name + QStringLiteral("/tvacc2.fdb"));
    const auto fresh = [&] {
        return madeAfterSchema(keptFile) && QFileInfo(keptFile).lastModified() >= QFileInfo(source).lastModified();
    };
    if (!fresh()) {
        if (!kept.mkpath(QStringLiteral(".")))
            throw std::runtime_error("cannot create " + kept.absolutePath().toStdString());
        QLockFile lock(kept.filePath(name + QStringLiteral(".lock")));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(kLockTimeoutMs))
            throw std::runtime_error("timed out waiting for the demo data set " + name.toStdString());
        if (!fresh()) {
            // Generated beside the kept file and renamed over it, so a reader
            // never copies half of one.
            const QDir work(kept.filePath(name + QStringLiteral(".work")));
            const QString made = generateDemoDataSet(work, lines, fiscalYear, seed);
            // The kept file's own folder must exist before the rename can put the file there.
            kept.mkpath(name);
            std::error_code ec;
            std::filesystem::rename(QFile::encodeName(made).toStdString(), QFile::encodeName(keptFile).toStdString(), ec);
            // Runs before ec is looked at, so a failed rename leaves no work folder either.
            QDir(work).removeRecursively();
            if (ec)
                throw std::runtime_error("cannot keep the demo data set: " + ec.message());
        }
    }
    if (!QDir().mkpath(target.absolutePath()))
        throw std::runtime_error("cannot create " + target.absolutePath().toStdString());
    const QString copy = target.absoluteFilePath(QStringLiteral("tvacc2.fdb"));
    QFile::remove(copy);
    if (!QFile::copy(keptFile, copy))
        throw std::runtime_error("cannot copy " + keptFile.toStdString() + " to " + copy.toStdString());
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner | QFile::ReadOwner);
    return copy;
}

// Works on a new copy of the tvacc2 template without lock or cache, so callers sharing a target
// folder have to keep out of each other's way themselves.
QString TestDatabases::generateDemoDataSet(const QDir &target, int lines, int fiscalYear, int seed)
{
    if (lines < 0 || fiscalYear < 1900 || fiscalYear > 2999)
        throw std::invalid_argument("demo data set: lines must be >= 0 and the year 1900..2999");
    const QString database = copyTo(QStringLiteral("tvacc2"), target);
    // The procedure takes lines, seed and start date, another order than this method's parameters.
    // 1000 lines, year 2024 and seed 1 give TV_DEMO_JOURNAL(1000, 1, DATE '2024-04-01'). It is
    // dropped afterwards, so the data set keeps the same procedures as its template.
    const QString sql =
        QStringLiteral("SET BAIL ON;\nINPUT %1;\n"
                       "EXECUTE PROCEDURE TV_DEMO_JOURNAL(%2, %3, DATE '%4-04-01');\nCOMMIT;\n"
                       "DROP PROCEDURE TV_DEMO_JOURNAL;\nCOMMIT;\n")
            .arg(sqlLiteral(QDir(schemaDir()).filePath(QStringLiteral("demo_journal.sql"))))
            .arg(lines)
            .arg(seed)
            .arg(fiscalYear, 4, 10, QLatin1Char('0'));
    const IsqlResult result = runIsqlText(database, sql);
    if (!result.ok)
        throw std::runtime_error(("demo journal failed: " + result.errors).toStdString());
    return database;
}

} // namespace tvtest
