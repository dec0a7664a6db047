// Builds (or refreshes) every test database template; run by the CTest
// fixture before the database tests. Usage: tv_testdb_builder [template-dir]
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

// Brings the templates up to date one after another, reporting path and time for a success on
// standard output and the reason for a failure on standard error. The loop goes on after a
// failure, so one run names each broken template; the exit code is 1 if there was at least one.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString templateDir = args.size() > 1 ? args.at(1) : tvtest::TestDatabases::templateDir();
    const tvtest::TemplateBuilder builder(tvtest::TestDatabases::schemaDir(), templateDir);

    QTextStream out(stdout);
    int failures = 0;
    for (const QString &name : tvtest::TestDatabases::names()) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        const QString path = builder.ensure(name, &error);
        // An empty path is how ensure reports failure; the text in error is read only then.
        if (path.isEmpty()) {
            QTextStream(stderr) << name << ": " << error << Qt::endl;
            ++failures;
            continue;
        }
        out << name << ": " << path << " (" << timer.elapsed() << " ms)" << Qt::endl;
    }
    return failures == 0 ? 0 : 1;
}
