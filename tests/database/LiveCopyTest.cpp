// The copy of a live data set's database by the engine: a quiet source comes
// out with the same rows, sequences, owner and settings, a file whose header
// cannot be read fails with words, a failed step leaves nothing behind, and a
// copy killed at any step leaves its source online and out of the backup
// state once the next look has been.
#include "BooksChecks.h"
#include "CrashSteps.h"
#include "DataModuleFixture.h"
#include "OtherWriter.h"
#include "support/TestValues.h"

#include "database/BackupEngine.h"
#include "database/DataInfomation.h"
#include "database/LiveCopy.h"
#include "foundation/FileReplace.h"
#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Services.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>

namespace {

const TEngineTarget LcEngine{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")};

// Every row of every user table (sorted: a restore may store them in
// another order), every sequence's value, and the database's owner.
QStringList lcContent(const QString &ADb)
{
    fb::Database db;
    db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    QStringList out = tvtest::selectRows(db, QStringLiteral("SELECT MON$OWNER FROM MON$DATABASE"));
    const QStringList tables = tvtest::selectRows(
        db, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS\n"
                           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
    for (const QString &t : tables) {
        QStringList rows = tvtest::selectRows(db, QStringLiteral("SELECT * FROM \"%1\"").arg(t));
        std::sort(rows.begin(), rows.end());
        for (const QString &r : rows)
            out << t + QLatin1Char(':') + r;
    }
    const QStringList sequences = tvtest::selectRows(
        db, QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                           "ORDER BY 1"));
    for (const QString &s : sequences)
        out << s + QLatin1Char('=')
                   + tvtest::selectRows(db, QStringLiteral("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(s)).value(0);
    db.disconnect();
    return out;
}

} // namespace

class LiveCopyTest : public DataModuleTest {
protected:
    void TearDown() override
    {
        SetRestoreHelperPath(QString());
        DataModuleTest::TearDown();
    }
};

namespace {

QByteArray lcBytes(const QString &AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database of its own: created by AOwner with APageSize, with rows.
QString lcOwnDatabase(const QString &AFile, const QString &AOwner, int APageSize)
{
    fb::Database db;
    db.create({AFile, AOwner, QStringLiteral("masterkey")}, APageSize);
    tvtest::execSql(db, QStringLiteral("CREATE TABLE ACCREG (AGROUP VARCHAR(20), ACODE VARCHAR(20), ATYPE VARCHAR(10), "
                                       "ATEXT VARCHAR(2000))"));
    tvtest::execSql(db, QStringLiteral("CREATE SEQUENCE SIWAKE_REC_GEN"));
    db.disconnect();
    return AFile;
}

} // namespace

// The copy holds what the source holds, its owner among it, and asks for the
// same cache and write mode; page size and dialect stay; the source is as it
// was, out of the backup state, and nothing of the copy's work is left beside
// it or the copy.
TEST_F(LiveCopyTest, AQuietSourceComesOutAsItWas)
{
    const struct {
        const char *what;
        int buffers;
        bool forced;
        const char *owner; // nullptr: the test data set, the administrator's
        int pageSize;
    } cases[] = {
        {"the engine's cache, writes forced", 0, true, nullptr, 0},
        {"a cache of its own, writes not forced", 3000, false, nullptr, 0},
        {"another user's, pages of 8 KiB", 500, true, "KEIRI", 8192},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString sub = QStringLiteral("src%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(local(sub)));
        const QString src = c.owner ? lcOwnDatabase(local(sub + QStringLiteral("/tvacc2.fdb")),
                                                    QString::fromLatin1(c.owner), c.pageSize)
                                    : tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(local(sub)));
        {
            fb::Database db;
            db.connect({src, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
            for (int i = 0; i < 50; ++i)
                tvtest::execSql(db,
                                QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                                               "VALUES ('live', :K, '文字', :T)"),
                                [&](fb::Query &q) {
                                    q.paramByName(QStringLiteral("K")).setString(QString::number(i));
                                    q.paramByName(QStringLiteral("T")).setString(QStringLiteral("会計%1").arg(i * 7));
                                });
            tvtest::selectRows(db, QStringLiteral("SELECT GEN_ID(SIWAKE_REC_GEN, 123) FROM RDB$DATABASE"));
            db.disconnect();
        }
        fb::Services svc;
        svc.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
        svc.setPageBuffers(src, c.buffers);
        svc.setForcedWrites(src, c.forced);
        svc.detach();
        const QStringList before = lcContent(src);
        if (c.owner) {
            ASSERT_EQ(before.value(0), QString::fromLatin1(c.owner));
        }
        const std::optional<fb::DatabaseHeader> srcHeader = fb::ReadDatabaseHeader(src);
        ASSERT_TRUE(srcHeader);
        ASSERT_EQ(srcHeader->pageBuffers, c.buffers);
        ASSERT_EQ(srcHeader->forcedWrites, c.forced);
        if (c.pageSize) {
            ASSERT_EQ(srcHeader->pageSize, c.pageSize);
        }

        const QString to = local(sub + QStringLiteral("/copy/tvacc2.fdb"));
        ASSERT_TRUE(QDir().mkpath(local(sub + QStringLiteral("/copy"))));
        QString words;
        ASSERT_EQ(CopyLiveDataBase(LcEngine, src, to, &words), TLiveCopyResult::Copied) << words.toStdString();
        EXPECT_EQ(EngineValidate(LcEngine, to), TValidateVerdict::Sound);
        const std::optional<fb::DatabaseHeader> copyHeader = fb::ReadDatabaseHeader(to);
        ASSERT_TRUE(copyHeader);
        EXPECT_EQ(copyHeader->pageSize, srcHeader->pageSize);
        EXPECT_EQ(copyHeader->pageBuffers, c.buffers);
        EXPECT_EQ(copyHeader->forcedWrites, c.forced);
        EXPECT_EQ(copyHeader->dialect, srcHeader->dialect);
        EXPECT_EQ(copyHeader->backup, fb::DatabaseHeader::Backup::Normal);
        EXPECT_EQ(lcContent(to), before);
        EXPECT_EQ(lcContent(src), before);
        const std::optional<fb::DatabaseHeader> srcAfter = fb::ReadDatabaseHeader(src);
        ASSERT_TRUE(srcAfter);
        EXPECT_EQ(srcAfter->backup, fb::DatabaseHeader::Backup::Normal);
        EXPECT_EQ(QDir(local(sub + QStringLiteral("/copy"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("tvacc2.fdb")});
        EXPECT_EQ(QDir(local(sub)).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("tvacc2.fdb")});
    }
}

// A file whose header cannot be read may be another engine's live database:
// the copy fails with the header reader's words and never copies the file.
// A step that fails says so in the engine's words. Neither leaves anything
// where the copy was to go, and the source stays as it was.
TEST_F(LiveCopyTest, AnUnreadableHeaderOrAFailedStepFailsWithWordsAndLeavesNothing)
{
    const QString src = copyDb("tvacc2", "dat");
    ASSERT_TRUE(QDir().mkpath(local("out")));
    QByteArray otherOds = lcBytes(src).left(16384);
    ASSERT_EQ(otherOds.size(), 16384);
    otherOds[18] = 13; // the next engine's on-disk structure
    // A database only read: the engine cannot lock it for a physical copy.
    const QString readOnly = copyDb("tvacc2", "ro");
    {
        fb::Database db;
        db.connect({readOnly, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        tvtest::execSql(
            db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('ro', '1', 'x', 'y')"));
        db.disconnect();
    }
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                   QStringLiteral("-mode"), QStringLiteral("read_only"), readOnly}),
        0);
    const struct {
        const char *what;
        QByteArray header; // written as the source's file; empty: AFrom as it is
        QString from;
        QString to;
        QString helper; // empty: the one built
        const char *words;
    } cases[] = {
        {"a damaged first page", QByteArray(8192, 'x'), local("dat/junk.fdb"), local("out/tvacc2.fdb"), QString(),
         "no database header"},
        {"an empty file", QByteArray(), local("dat/empty.fdb"), local("out/tvacc2.fdb"), QString(),
         "no database header"},
        {"another on-disk structure", otherOds, local("dat/ods13.fdb"), local("out/tvacc2.fdb"), QString(),
         "on-disk structure 13"},
        {"no folder for the copy", QByteArray(), src, local("gone/tvacc2.fdb"), QString(), ""},
        {"a read-only source whose restore cannot run", QByteArray(), readOnly, local("out/tvacc2.fdb"),
         local("no-such-helper"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.from != src && c.from != readOnly)
            tvtest::writeFile(c.from, c.header);
        const QByteArray before = lcBytes(c.from);
        SetRestoreHelperPath(c.helper);
        QString words;
        EXPECT_EQ(CopyLiveDataBase(LcEngine, c.from, c.to, &words), TLiveCopyResult::Failed);
        EXPECT_FALSE(words.isEmpty());
        EXPECT_TRUE(words.contains(QLatin1String(c.words))) << words.toStdString();
        EXPECT_EQ(QDir(local("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        if (c.from == src || c.from == readOnly) {
            // Attached meanwhile: its header changed, not its state.
            const std::optional<fb::DatabaseHeader> h = fb::ReadDatabaseHeader(c.from);
            ASSERT_TRUE(h);
            EXPECT_EQ(h->backup, fb::DatabaseHeader::Backup::Normal);
            EXPECT_FALSE(QFileInfo::exists(CopyBackupMarkOf(c.from)));
        } else {
            EXPECT_EQ(lcBytes(c.from), before);
        }
        SetRestoreHelperPath(QString());
    }
    EXPECT_TRUE(tvtest::WholeDatabase(src));
    // The read-only source goes the logical way.
    QString words;
    EXPECT_EQ(CopyLiveDataBase(LcEngine, readOnly, local("out/tvacc2.fdb"), &words), TLiveCopyResult::Copied)
        << words.toStdString();
    EXPECT_EQ(lcContent(local("out/tvacc2.fdb")), lcContent(readOnly));
}

// ------------------------------------------------------------------------
// The data-set copy of a source that another program writes in large
// transactions meanwhile, on an engine set for several programs (both
// programs share the file) and on the engine as installed (the other
// program keeps it to itself).

namespace {

// Set in the second programs: the writer's database, or the copy's folders.
const char *LcWriter = "TV_LIVECOPY_WRITER_DB";
const char *LcFrom = "TV_LIVECOPY_FROM";
const char *LcTo = "TV_LIVECOPY_TO";

} // namespace

class LiveCopyWriterTest : public TSecondProgramFixture<LiveCopyTest> {
protected:
    const char *secondProgramVariable() const override
    {
        return qEnvironmentVariableIsEmpty(LcWriter) ? LcFrom : LcWriter;
    }
};

// The second programs: the writer, or the copy, which stops while it reads
// the source's database (after each block, for a copy of the file) for the
// writer to commit a batch right then.
TEST_F(LiveCopyWriterTest, SecondProgram)
{
    if (!qEnvironmentVariableIsEmpty(LcWriter)) {
        tvtest::RunBulkWriter(qEnvironmentVariable(LcWriter));
        return;
    }
    const TFileReplaceHookForTests hook([](TFileReplaceStep AStep, const QString &APath) {
        if (AStep == TFileReplaceStep::Written && APath.contains(QLatin1String("tvacc2.fdb")))
            tvtest::OwStep("copying");
        return 0;
    });
    SetLiveCopyStepHookForTests([](const char *) { tvtest::OwStep("copying"); });
    const bool copied = StandardCopyDataSetFiles(qEnvironmentVariable(LcFrom), qEnvironmentVariable(LcTo));
    SetLiveCopyStepHookForTests({});
    tvtest::OwSay(QStringLiteral("@answer %1 ").arg(int(copied)));
}

TEST_F(LiveCopyWriterTest, TheCopyHoldsOneMomentOfTheSourceOrRefuses)
{
    const tvtest::TClassicEngineRoot classicEngine;
    ASSERT_FALSE(classicEngine.root().isEmpty());
    const struct {
        const char *what;
        bool classic;
        const char *owner; // nullptr: the test data set, the administrator's
    } cases[] = {
        {"set for several programs: the copy holds one moment of the source", true, nullptr},
        {"as installed: the writer keeps the file to itself and the copy refuses", false, nullptr},
        {"set for several programs, another user's source with settings of its own: they stay", true, "KEIRI"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString sub = QStringLiteral("w%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(local(sub + QStringLiteral("/src"))));
        const QString src =
            c.owner
                ? lcOwnDatabase(local(sub + QStringLiteral("/src/tvacc2.fdb")), QString::fromLatin1(c.owner), 8192)
                : tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(local(sub + QStringLiteral("/src"))));
        if (c.owner) {
            fb::Services svc;
            svc.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
            svc.setPageBuffers(src, 700);
            svc.setForcedWrites(src, false);
            svc.detach();
        }
        const std::optional<fb::DatabaseHeader> srcHeader = fb::ReadDatabaseHeader(src);
        ASSERT_TRUE(srcHeader);
        const QString srcOwner = lcContent(src).value(0);
        const QString dst = local(sub + QStringLiteral("/dst"));
        ASSERT_TRUE(QDir().mkpath(dst));
        tvtest::writeFile(dst + QStringLiteral("/tvacc2.ini"), "old");
        const QString root = c.classic ? classicEngine.root() : QString();

        tvtest::TBulkWriter writer;
        ASSERT_NO_FATAL_FAILURE(writer.start(QStringLiteral("LiveCopyWriterTest.SecondProgram"), QString::fromLatin1(LcWriter), src, root));
        ASSERT_NO_FATAL_FAILURE(writer.go());
        const int before = writer.last();
        QProcess job;
        job.setProcessChannelMode(QProcess::SeparateChannels);
        auto env = tvtest::EngineEnv(root);
        env.append({QString::fromLatin1(LcFrom), local(sub + QStringLiteral("/src"))});
        env.append({QString::fromLatin1(LcTo), dst});
        StartSecondProgram(job, QStringLiteral("LiveCopyWriterTest.SecondProgram"), env);
        bool during = false;
        const QString answer = tvtest::RunJobProgram(job, [&](const QString &AStep) {
            if (AStep == QLatin1String("copying")) {
                writer.next();
                during = true;
            }
        });
        writer.stop();
        const QStringList entries = QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.classic) {
            EXPECT_TRUE(answer.startsWith(QLatin1String("1 "))) << answer.toStdString();
            EXPECT_TRUE(during);
            QStringList lines;
            EXPECT_TRUE(tvtest::WholeCopyOfAWrittenDatabase(dst + QStringLiteral("/tvacc2.fdb"), &lines))
                << lines.join(QLatin1Char('\n')).toStdString();
            tvtest::ExpectOneMomentOfTheBatches(dst + QStringLiteral("/tvacc2.fdb"), before);
            EXPECT_EQ(entries, (QStringList{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")}));
            const std::optional<fb::DatabaseHeader> copyHeader =
                fb::ReadDatabaseHeader(dst + QStringLiteral("/tvacc2.fdb"));
            ASSERT_TRUE(copyHeader);
            EXPECT_EQ(copyHeader->pageSize, srcHeader->pageSize);
            EXPECT_EQ(copyHeader->pageBuffers, srcHeader->pageBuffers);
            EXPECT_EQ(copyHeader->forcedWrites, srcHeader->forcedWrites);
            EXPECT_EQ(lcContent(dst + QStringLiteral("/tvacc2.fdb")).value(0), srcOwner);
            // The source out of the backup state, nothing of the copy beside it.
            const std::optional<fb::DatabaseHeader> srcAfter = fb::ReadDatabaseHeader(src);
            ASSERT_TRUE(srcAfter);
            EXPECT_EQ(srcAfter->backup, fb::DatabaseHeader::Backup::Normal);
            EXPECT_EQ(QDir(local(sub + QStringLiteral("/src"))).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("tvacc2.fdb")});
        } else {
            EXPECT_TRUE(answer.startsWith(QLatin1String("0 "))) << answer.toStdString();
            EXPECT_EQ(entries, QStringList{QStringLiteral("tvacc2.ini")});
            QFile ini(dst + QStringLiteral("/tvacc2.ini"));
            EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
            EXPECT_EQ(ini.readAll(), QByteArray("old"));
        }
    }
}

// ------------------------------------------------------------------------
// The copy killed right before and right after each of its file steps (its
// mark beside the source, the engine's lock of the source for the backup and
// its delta file, the copy's file and its header, the lock's end): the next
// look at the source's folder finds the source online, out of the backup
// state, with every row it had and nothing of the copy beside it, and the same
// copy again ends whole. What the kill leaves of the copy's own file goes
// with the stage it was made in (the callers' TReplaceStage).

namespace {

// Set in a killed copy's program: the source and the copy.
const char *LkFrom = "TV_LIVECOPY_KILLED_FROM";
const char *LkTo = "TV_LIVECOPY_KILLED_TO";

} // namespace

TEST_F(LiveCopyTest, KilledChild)
{
    TV_CRASHSTEP_CHILD_ONLY();
    QString words;
    EXPECT_EQ(CopyLiveDataBase(LcEngine, qEnvironmentVariable(LkFrom), qEnvironmentVariable(LkTo), &words),
              TLiveCopyResult::Copied)
        << words.toStdString();
}

TEST_F(LiveCopyTest, KilledAtEveryStepTheLookLeavesTheSourceOnlineAndOutOfTheBackupState)
{
    const auto prepare = [&](const QString &ASub) {
        const QString src =
            tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(local(ASub + QStringLiteral("/src"))));
        EXPECT_TRUE(QDir().mkpath(local(ASub + QStringLiteral("/out"))));
        return src;
    };
    const auto child = [&](const QString &ASub) {
        return TCrashChild{QStringLiteral("LiveCopyTest.KilledChild"),
                           {local(ASub + QStringLiteral("/src")), local(ASub + QStringLiteral("/out"))},
                           {{QString::fromLatin1(LkFrom), local(ASub + QStringLiteral("/src/tvacc2.fdb"))},
                            {QString::fromLatin1(LkTo), local(ASub + QStringLiteral("/out/tvacc2.fdb"))}}};
    };
    const QString ref = prepare(QStringLiteral("ref"));
    const QStringList content = lcContent(ref);
    const QList<TCrashStep> steps = CrashStepsOf(child(QStringLiteral("ref")));
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(lcContent(local("ref/out/tvacc2.fdb")), content);
    // The engine's lock of the source is among the steps: its delta file.
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(),
                            [](const TCrashStep &s) { return s.Path.endsWith(QLatin1String("tvacc2.fdb.delta")); }));

    const QList<TCrashPoint> points = CrashPoints(steps);
    QList<TCrashChild> kills;
    for (const TCrashPoint &p : points) {
        prepare(p.Name());
        kills << child(p.Name()).killedAt(p);
    }
    const QList<TCrashRun> runs = RunCrashChildren(kills);
    bool lockedSeen = false;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs.at(i).Child.pointText(steps).toStdString());
        ExpectKilledAt(runs.at(i), steps);
        const QString sub = points.at(i).Name();
        const QString src = local(sub + QStringLiteral("/src/tvacc2.fdb"));
        const std::optional<fb::DatabaseHeader> left = fb::ReadDatabaseHeader(src);
        ASSERT_TRUE(left);
        lockedSeen = lockedSeen || left->backup != fb::DatabaseHeader::Backup::Normal;

        EXPECT_EQ(EndKilledCopyBackups(local(sub + QStringLiteral("/src"))), QStringList());
        const std::optional<fb::DatabaseHeader> looked = fb::ReadDatabaseHeader(src);
        ASSERT_TRUE(looked);
        EXPECT_EQ(looked->backup, fb::DatabaseHeader::Backup::Normal);
        EXPECT_EQ(QDir(local(sub + QStringLiteral("/src"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("tvacc2.fdb")});
        EXPECT_TRUE(tvtest::WholeDatabase(src));
        EXPECT_EQ(lcContent(src), content);

        // The same copy again, into a new file.
        const QString again = local(sub + QStringLiteral("/again.fdb"));
        QString words;
        EXPECT_EQ(CopyLiveDataBase(LcEngine, src, again, &words), TLiveCopyResult::Copied) << words.toStdString();
        EXPECT_EQ(lcContent(again), content);
    }
    // Some kill left the source locked for the backup: the look ended it.
    EXPECT_TRUE(lockedSeen);
}
