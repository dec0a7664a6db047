// A program whose end ProgramEndTest watches.
//   engine DATABASE   creates DATABASE through the database layer, writes one
//                     row, and calls exit(1) with errno at EINTR, attached
//   program FILE ARG  the program's own start (SeisyouProgramMain) standing
//                     for FILE, with the program's argument ARG; logs on as
//                     operator 10 and writes "page1" on its standard output
//                     once the wizard's first page shows
#include "LogonDriver.h"
#include "app/SeisyouMain.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void exec(fb::Database &ADb, const char *ASql)
{
    fb::Transaction tr(ADb);
    tr.start();
    {
        fb::Query q(tr);
        q.setSql(QString::fromLatin1(ASql));
        q.execute();
    }
    tr.commit();
}

int attachedExit(const char *ADatabase)
{
    fb::Database db;
    db.create(fb::ConnectParams(QString::fromLocal8Bit(ADatabase), QStringLiteral("SYSDBA"), QString()));
    exec(db, "CREATE TABLE T (A INTEGER)");
    exec(db, "INSERT INTO T VALUES (1)");
    // As a signal that interrupted the caller leaves it.
    errno = EINTR;
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "engine") == 0)
        return attachedExit(argv[2]);
    if (argc != 4 || std::strcmp(argv[1], "program") != 0) {
        std::fprintf(stderr, "usage: %s engine DATABASE | program FILE ARG\n", argv[0]);
        return 64;
    }
    const QString programFile = QString::fromLocal8Bit(argv[2]);
    TSeisyouRunHooks hooks;
    hooks.onForm = [](TSeisyouForm &) {
        onLogon([](TLogonBox &box) {
            QTest::keyClicks(box.txtOpCode, QStringLiteral("10"));
            box.OKBtn->click();
        });
    };
    hooks.onPage1 = [](TSeisyouForm &) {
        std::printf("page1\n");
        std::fflush(stdout);
    };
    char *programArgv[] = {argv[0], argv[3], nullptr};
    int programArgc = 2;
    return SeisyouProgramMain(programArgc, programArgv, hooks, programFile);
}
