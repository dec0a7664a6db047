// The migration from the older database generation on the embedded engine:
// the steps of one data set on a template database, and whole runs from the
// converter stand-in's export to the placed data sets.
#include "ConvertStandIn.h"
#include "DataModuleFixture.h"
#include "database/CompanyInfo.h"
#include "database/ConvertSqlReader.h"
#include "database/ConvertSwitchLists.h"
#include "database/DataConvertFb30.h"
#include "foundation/GlobalRecords.h"
#include "platform/os/Cp932.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <unistd.h>

namespace {

using tvtest::ConvertStandIn;

// Stores the labels in the order they arrive, so a test can check the first, the last or the whole
// sequence. The callback runs inside SetInfoLabel, after the label is stored, which lets a test
// act at an exact point of a running conversion.
class RecordingProgress : public IConvertProgress {
public:
    void SetInfoLabel(const QString &AValue) override
    {
        labels << AValue;
        if (onLabel)
            onLabel(AValue);
    }
    QStringList labels;
    // Empty unless a test sets it. Calling an empty std::function throws, hence the check in
    // SetInfoLabel.
    std::function<void(const QString &)> onLabel;
};

// Base of the tests here. It maps a temporary root to drive X:, fills the global operator data,
// fixes the clock and offers the helpers of a whole run: export to "cv", write the information
// file, build the record, then read back the log and what is left in "new". In their paths,
// local("new") and "X:\new" mean the same folder.
class ConvertTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        ensureCoreApp();
        // KilledRunLeavesNoDataSetInPlace starts this program again with the variable set. The
        // child then drops the mapping of its own set-up and points X: at the parent's root, so
        // that both processes see the same export, information file and stage.
        const QByteArray childRoot = qgetenv("TV_CONVERT_CHILD_ROOT");
        if (!childRoot.isEmpty()) { // a child run works in its parent's folder
            m_root = QString::fromLocal8Bit(childRoot);
            PathMap::clear();
            PathMap::setMapping(QStringLiteral("X:"), m_root);
        }
        SystemDef.ROOT = QStringLiteral("X:");
        SystemDef.OPCODE2 = 100001;
        SystemDef.OPNAME = QStringLiteral("山田");
        SystemDef.PCNAME = QStringLiteral("PC01");
        // A fixed time makes text that contains it comparable: the version row's memo is expected
        // to start with "2024/03/05 09:07:02". The clock in force before is kept and put back in
        // TearDown, because it is global to the process.
        m_oldClock = SetConvertClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)); });
        // Both globals start at values that the information file of
        // MigratesADataSetEqualToItsSource does not use (7 and 0), so that test can tell that the
        // run itself set them.
        Fb15OpCode = 0;
        Fb15AppType = -1;
    }
    void TearDown() override
    {
        SetConvertClock(m_oldClock);
        DataModuleTest::TearDown();
    }

    // ------------------------------------------------------- whole runs
    static QString sourceDb()
    {
        // One exported source per test process: building it takes a while.
        static QTemporaryDir dir;
        // Static locals are set up once, in this order, on the first call. The folder object lives
        // until the process ends, so the returned path stays valid for all later tests. Tests
        // share this database and must only read it.
        static QString db = ConvertStandIn::createSourceDataSet(QDir(dir.path()), 400);
        return db;
    }
    // Exports the source into the converter folder (or its sub-folder).
    int exportTo(const QString &sub = QString())
    {
        // An empty sub-folder name exports to "cv", "005" exports to "cv/005". The result is the
        // number of statements written, which callers pass on as the expected count of a data set
        // or add to their own row counts.
        return ConvertStandIn::exportDataSet(sourceDb(), QDir(local(sub.isEmpty() ? QStringLiteral("cv")
                                                                                 : QStringLiteral("cv/") + sub)));
    }
    // Sets up everything a run expects to find: the templates, both folders and the information
    // file. FailuresLeaveNothingBehind calls it again for each case, because a failed run removes
    // "new" and each case needs other information. mkpath also succeeds when the folder is already
    // there.
    void prepareRun(tvtest::ConvertInfoFile info)
    {
        ConvertStandIn::installTemplates(m_root);
        QDir(m_root).mkpath(QStringLiteral("cv"));
        QDir(m_root).mkpath(QStringLiteral("new")); // the caller makes the new folder
        ConvertStandIn::writeInfo(QDir(local("cv")), info);
    }
    // The paths are in the drive notation the converter gets and resolve through the X: mapping.
    // AppType is read at the time of the call, so a test that changes this global must put it
    // back.
    TConvertFb30Rec rec() const
    {
        TConvertFb30Rec r;
        r.SelDataNo = 3;
        r.SelDataPath = QStringLiteral("X:\\new");
        r.AppType = AppType;
        r.Fb15Folder = QStringLiteral("X:\\cv");
        r.Fb15InfoFile = QStringLiteral("X:\\cv\\convert_info.txt");
        return r;
    }
    // Every file of the converter folder with its hash, "convert.log" left out.
    QMap<QString, QByteArray> converterFiles() const
    {
        // The map is sorted by path, so two snapshots compare equal whatever order the iterator
        // delivers. Comparing one from before a run with one from after it shows that the run
        // changed, added or removed no input file. The log has to stay out because the run itself
        // writes it into this folder.
        QMap<QString, QByteArray> out;
        QDirIterator it(local("cv"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName() == ConvertLogFileName)
                continue;
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            out.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
        return out;
    }
    // A log that does not exist gives an empty list. Each line ends with CR LF, so splitting
    // "a\r\nb\r\n" gives "a", "b" and an empty third item. That last one is dropped, so that
    // last() and indexes counted from the end refer to real lines.
    QStringList logLines() const
    {
        QFile f(local("cv/convert.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = cp932::decode(f.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The migrated data set holds what the source held, table by table, apart
    // from the repaired tables (checked by the callers).
    void expectSameAsSource(const QString &migrated)
    {
        // Both sides are read with the source's column list. Columns that exist only in the
        // migrated database are therefore not compared, and a different column order there does no
        // harm.
        const QMap<QString, QStringList> source = ConvertStandIn::tableColumns(sourceDb());
        const QMap<QString, QStringList> target = ConvertStandIn::tableColumns(migrated);
        // These tables are excluded by name. A repair that starts to change another table makes
        // the row comparison fail until that table is listed here, and its result then needs a
        // check of its own in the caller.
        const QStringList repaired{"ACCVERSION", "ACCREG", "TUSIN_ID", "OPMENU", "UTIWAKE06", "UTIWAKE14",
                                   "AO_FUDOUSAN", "MK_JYUNSHISAN_HENDO"};
        int compared = 0;
        for (auto it = source.begin(); it != source.end(); ++it) {
            if (repaired.contains(it.key()))
                continue;
            // An ASSERT in a helper leaves only the helper. The failure is recorded, but the
            // calling test goes on with its next statement.
            ASSERT_TRUE(target.contains(it.key())) << it.key().toStdString();
            const QStringList a = ConvertStandIn::tableRows(sourceDb(), it.key(), it.value());
            const QStringList b = ConvertStandIn::tableRows(migrated, it.key(), it.value());
            EXPECT_EQ(a, b) << it.key().toStdString();
            compared += a.size();
        }
        // Guards against an empty success: with no tables or only empty ones, every comparison
        // above would hold without proving anything.
        EXPECT_GT(compared, 400);
    }
    // The stage of a run in the new folder, as the log names it.
    static bool isStageLine(const QString &ALine, const QString &ABranch = QString())
    {
        // The characters after "~sw_" differ from run to run, so the line is matched by pattern.
        // The optional group holds the branch sub-folder with its backslash:
        // "X:\new\~tvacc2.fdb.~sw_a1\005" matches branch "005", while without a branch the group
        // must be empty. A branch line is thus not taken for the main data set's line.
        static const QRegularExpression re(QStringLiteral("^X:\\\\new\\\\~tvacc2\\.fdb\\.~sw_[0-9a-z]+(\\\\.+)?$"));
        const QRegularExpressionMatch m = re.match(ALine);
        return m.hasMatch() && m.captured(1) == (ABranch.isEmpty() ? QString() : QStringLiteral("\\") + ABranch);
    }
    // What the new folder holds besides the data sets.
    QStringList workLeft() const
    {
        // Hidden and system entries have to be asked for, or a leftover with such an attribute
        // would go unnoticed. The list comes sorted by name, which KilledRunLeavesNoDataSetInPlace
        // relies on when it takes the first entry as the stage.
        return QDir(local("new")).entryList({QStringLiteral("~*"), ConvertWorkFolderName},
                                             QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    static QStringList dataSetSteps()
    {
        // Each step logs a request line and then a success line, so the four names give eight
        // lines, in the order the steps must run.
        QStringList out;
        for (const char *s : {"トリガーの無効化", "制約の無効化", "インデックスの無効化", "ビルトインレコードの削除"})
            out << QString::fromUtf8(s) + QStringLiteral("要求") << QString::fromUtf8(s) + QStringLiteral("成功");
        return out;
    }

    TConvertClock m_oldClock;
};

// ---------------------------------------------------------------- steps

// A template database connected as the open data set.
class ConvertStepTest : public ConvertTest {
protected:
    // Puts a fresh copy of the named template at dat/tvacc2.fdb and connects it. QFile::rename
    // does not replace an existing file, so a database left by an earlier round is removed first.
    // The "cv" folder is made here because writeFile and append only create files, not folders.
    void connectTemplate(const char *name)
    {
        const QString copy = tvtest::TestDatabases::copyTo(QString::fromLatin1(name), QDir(local("dat")));
        if (copy != local("dat/tvacc2.fdb")) {
            QFile::remove(local("dat/tvacc2.fdb"));
            ASSERT_TRUE(QFile::rename(copy, local("dat/tvacc2.fdb")));
        }
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\dat"), false));
        QDir(m_root).mkpath(QStringLiteral("cv"));
    }
    // Returns a session on which Begin has already run; the caller has to call End. Progress, log
    // and trace are members of the fixture and keep growing over several sessions, so a test that
    // counts entries clears them first.
    std::unique_ptr<TConvertFb30Session> session(const TConvertInfo &info)
    {
        auto s = std::make_unique<TConvertFb30Session>(*DM, info, &m_progress, m_log);
        s->Fb15Folder = QStringLiteral("X:\\cv");
        s->Trace = &m_trace;
        s->Begin();
        return s;
    }
    // Writes the bytes as they are, replacing the old content. Encoding and line ends are up to
    // the caller, which is how a test can supply an empty or a broken file.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(local(QStringLiteral("cv/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    RecordingProgress m_progress;
    QStringList m_log;
    QStringList m_trace;
};

TEST_F(ConvertStepTest, SwitchListsRunOnTheTemplatesBothWays)
{
    struct Case {
        const char *templ;
        int dataType;
        int triggers;
        int constraints;
    };
    // The data type must fit the template, because it decides which switch lists the session uses.
    // The two counts are what the lists have to cover: 51 triggers and 169 foreign keys for type
    // 1, 50 and 202 for type 3.
    for (const Case &c : {Case{"tvacc2_cvstd", 1, 51, 169}, Case{"tvacc2_cvmed", 3, 50, 202}}) {
        SCOPED_TRACE(c.templ);
        connectTemplate(c.templ);
        TConvertInfo info;
        info.DataType = c.dataType;
        auto s = session(info);
        s->SwitchTriggers(false);
        s->SwitchConstraints(0);
        s->SwitchIndexes(false);
        s->SwitchConstraints(2);
        // The trace must hold 51 + 169 + 13 = 233 entries for the first template and 50 + 202 + 13
        // = 265 for the second. A statement added to or missing from a list changes the sum.
        EXPECT_EQ(m_trace.size(), c.triggers + c.constraints + 13);
        s->CommitRetaining();
        // Switching off makes a trigger inactive but does not drop it, so it must still be found
        // after the commit. Switching on again then needs no trigger source.
        EXPECT_EQ(DM->fnExistence_Trigger(QStringLiteral("SIWAKE_AFTER_INSERT")), true);
        s->SwitchTriggers(true);
        s->SwitchConstraints(1);
        s->SwitchIndexes(true);
        s->End();
        const QString db = local("dat/tvacc2.fdb");
        DM->fnAccDatDisConnected(QStringLiteral("X:\\dat"));
        // Counted in the engine's own system tables. The number of foreign keys must be the full
        // number again, so a key that was dropped and not added back shows up here; the next query
        // does the same for triggers that stayed inactive.
        EXPECT_EQ(rows(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE "
                                          "RDB$CONSTRAINT_TYPE='FOREIGN KEY'")),
                  QStringList{QString::number(c.constraints)});
        EXPECT_EQ(rows(db, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG=0 AND "
                                          "RDB$TRIGGER_INACTIVE=0")),
                  QStringList{QString::number(c.triggers)});
        // The next template's count starts from an empty trace; otherwise the 233 entries of the
        // first round would be added to it.
        m_trace.clear();
    }
    // A list object the database lacks stops the routine at that statement.
    connectTemplate("tvacc2");
    TConvertInfo info;
    info.DataType = 1;
    auto s = session(info);
    EXPECT_THROW(s->SwitchTriggers(false), fb::Error);
    // One entry out of a list of 51: the error leaves the routine at once, and the remaining
    // triggers are not tried.
    EXPECT_EQ(m_trace.size(), 1);
    s->End();
}

TEST_F(ConvertStepTest, LoaderCommitsCountsAndLabels)
{
    connectTemplate("tvacc2_cvstd");
    TConvertInfo info;
    info.DataType = 1;
    auto s = session(info);
    // The template brings rows of its own, and their keys could collide with the loaded ones. A
    // migration empties the tables before loading for the same reason.
    s->DeleteBuiltinRecords();
    s->CommitAndRestart();
    QByteArray big;
    // 4500 rows cross two blocks of 2000 after the first statement. That gives commits after
    // statement 1, 2001 and 4001, and a last one at the end of the file after 4500, which is no
    // block boundary.
    for (int i = 1; i <= 4500; ++i)
        big += QStringLiteral("INSERT INTO UTIWAKE12 (REC,KUBUN) VALUES (%1,'k%1');\r\n").arg(i).toLatin1();
    writeFile(QStringLiteral("UTIWAKE12.sql"), big);
    writeFile(QStringLiteral("UTIWAKE06.sql"), QByteArray());
    // Two traps for the statement reader. %CL% inside a text stands for a line break and must
    // become CR LF. In the second row the text itself contains ");" at the end of a line, so the
    // statement must not end there but only after the quote is closed on the next line. The first
    // row also checks a quoted table name.
    writeFile(QStringLiteral("UTIWAKE14.sql"),
              cp932::encode(QStringLiteral("INSERT INTO \"UTIWAKE14\" (REC,KINMU) VALUES (1,'勤務%CL%終了 );');\r\n"
                                           "INSERT INTO UTIWAKE14 (REC,KINMU) VALUES (2,'a);\r\nb');\r\n")));
    // Drops the statements that emptied the tables, so the trace below holds just the load.
    m_trace.clear();
    s->Fb15SqlCount = 4503;
    s->LoadConvertSql();
    // Commit points in UTIWAKE12: after its 1st, 2001st and 4001st statement and at its end.
    QList<int> commitsAfter;
    // Works out the commit points from the trace. Each UTIWAKE12 insert raises the counter, and a
    // commit marker is recorded with the count reached so far. A statement of another table ends
    // the section, while other markers in angle brackets do not, so the commit at the end of the
    // file still counts for UTIWAKE12.
    int statements = 0;
    bool inBig = false;
    for (const QString &t : m_trace) {
        if (t.startsWith(QLatin1String("INSERT INTO UTIWAKE12"))) {
            inBig = true;
            ++statements;
        } else if (t == QLatin1String("<commit retaining>") && inBig) {
            commitsAfter << statements;
        } else if (!t.startsWith(QLatin1String("<"))) {
            inBig = false;
        }
    }
    EXPECT_EQ(commitsAfter, (QList<int>{1, 2001, 4001, 4500}));
    EXPECT_TRUE(m_log.contains(QStringLiteral("4500件登録")));
    // The file exists but is empty. It must still log its request, a count of 0 and its end, in
    // three consecutive lines.
    const qsizetype u06 = m_log.indexOf(QStringLiteral("UTIWAKE06テーブルのレコード登録要求"));
    ASSERT_GE(u06, 0);
    EXPECT_EQ(m_log[u06 + 1], QStringLiteral("0件登録"));
    EXPECT_EQ(m_log[u06 + 2], QStringLiteral("UTIWAKE06テーブルのレコード登録終了"));
    // A count line is written for each file found, here three. The end line is written for every
    // table of the list, including those without a file, so the two numbers differ.
    EXPECT_EQ(m_log.filter(QStringLiteral("件登録")).size(), 3);
    EXPECT_EQ(m_log.filter(QStringLiteral("テーブルのレコード登録終了")).size(), s->TableList().size());
    // Percentages at the commit points (counter 2, 2002, 4002 of 4503 in the
    // second file; UTIWAKE06 and UTIWAKE14 run later by name).
    EXPECT_EQ(m_progress.labels.first(), QStringLiteral("データの移行前処理中…"));
    // The percentage is cut, not rounded: 2002 of 4503 is 44.46 and 4002 of 4503 is 88.87, shown
    // as 44 and 88. Rounding would turn the second into 89. At the first commit 2 of 4503 gives 0,
    // which shows no label.
    EXPECT_TRUE(m_progress.labels.contains(QStringLiteral("データの移行中( 44％ )…")));
    EXPECT_TRUE(m_progress.labels.contains(QStringLiteral("データの移行中( 88％ )…")));
    EXPECT_EQ(m_progress.labels.last(), QStringLiteral("データの移行中( 100％ )…"));
    s->End();
    EXPECT_EQ(rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT KINMU FROM UTIWAKE14 ORDER BY REC")),
              (QStringList{QStringLiteral("勤務\r\n終了 );"), QStringLiteral("a);\r\nb")}));
}

TEST_F(ConvertStepTest, LoaderWithoutExpectedCountShowsNoPercentage)
{
    connectTemplate("tvacc2_cvstd");
    TConvertInfo info;
    info.DataType = 1;
    auto s = session(info);
    s->DeleteBuiltinRecords();
    writeFile(QStringLiteral("UTIWAKE12.sql"), "INSERT INTO UTIWAKE12 (REC) VALUES (1);\r\n");
    s->Prefix = QStringLiteral("分散");
    // With an expected count of 0 no percentage can be worked out, and the load must not fail over
    // the division. Only the label before the load and the closing 100 % remain, both with the
    // prefix in front.
    s->Fb15SqlCount = 0;
    EXPECT_NO_THROW(s->LoadConvertSql());
    EXPECT_EQ(m_progress.labels, (QStringList{QStringLiteral("分散データの移行前処理中…"),
                                              QStringLiteral("分散データの移行中( 100％ )…")}));
    // 10000 expected: the first statement gives 0 %, so no label either.
    m_progress.labels.clear();
    // The same file is loaded a second time. Without emptying the tables again, its row with REC 1
    // would violate the key.
    s->DeleteBuiltinRecords();
    s->Fb15SqlCount = 10000;
    s->LoadConvertSql();
    EXPECT_EQ(m_progress.labels.size(), 2);
    s->End();
}

TEST_F(ConvertStepTest, LoaderRefusesForeignStatementsNamingFileAndLine)
{
    connectTemplate("tvacc2_cvstd");
    TConvertInfo info;
    info.DataType = 1;
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *where;
    };
    for (const Case &c : {Case{"other table", "INSERT INTO UTIWAKE12 (REC) VALUES (1);\r\nINSERT INTO TUSIN_ID (REC) VALUES (9);\r\n", "2 行目"},
                          Case{"update", "UPDATE ACCDEF1 SET ENTTEXT='x';\r\n", "1 行目"},
                          Case{"unterminated", "INSERT INTO UTIWAKE12 (REC) VALUES (1);\r\nINSERT INTO UTIWAKE12 (REC) VALUES (2\r\n", "2 行目"}}) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        auto s = session(info);
        s->DeleteBuiltinRecords();
        writeFile(QStringLiteral("UTIWAKE12.sql"), c.bytes);
        // Only the reader's own error is expected here. Any other exception leaves the test as a
        // failure, and a load that accepts the file reaches ADD_FAILURE.
        try {
            s->LoadConvertSql();
            ADD_FAILURE() << "no error";
        } catch (const EConvertSqlError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("UTIWAKE12.sql"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.where))) << e.message().toStdString();
        }
        // The file's count still goes to the log; nothing of another table changed.
        EXPECT_EQ(m_log.last(), QStringLiteral("%1件登録").arg(QByteArray(c.name) == "update" ? 0 : 1));
        s->End();
        EXPECT_EQ(rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT COUNT(*) FROM TUSIN_ID")), QStringList{"0"});
        // All rounds use the same database file, so the data set is connected again for the
        // session of the next round, which first empties the tables.
        DM->fnAccDatConnected(QString(), QStringLiteral("X:\\dat"), false);
    }
}

// Loads the files of the converter folder into a fresh template, with the
// rows' values bound or every statement as written; answers the database, or
// the error the load raised.
struct LoadResult {
    QString database;
    QString error;
    // How many inserts ran with bound values and how many as plain statement text. Together they
    // give the number of statements loaded.
    qint64 bound = 0;
    qint64 written = 0;
    QStringList log;
};

// Loads the same files twice, once as written and once with bound values, and compares the two
// databases. The plain statements serve as the reference: binding is only a faster way and may not
// change a value, a log line or an error.
class ConvertBindingTest : public ConvertStepTest {
protected:
    // With switchOff the triggers, keys and indexes go off and the template's
    // own rows are deleted first, as in a migration.
    LoadResult load(bool prepared, const QString &name, bool switchOff = true)
    {
        LoadResult r;
        connectTemplate("tvacc2_cvstd");
        TConvertInfo info;
        info.DataType = 1;
        m_log.clear();
        {
            // The inner block ends the session object before the data set is disconnected and its
            // file renamed below.
            auto s = session(info);
            s->PreparedInserts = prepared;
            if (switchOff) {
                // Triggers, constraints and indexes go off in the same order that the log of a
                // whole run shows, each followed by its own commit, before any record is deleted.
                s->SwitchTriggers(false);
                s->CommitRetaining();
                s->SwitchConstraints(0);
                s->CommitRetaining();
                s->SwitchIndexes(false);
                s->CommitRetaining();
                s->DeleteBuiltinRecords();
                s->CommitAndRestart();
            }
            try {
                // Errors of the engine and of the statement reader are both kept as text, so the
                // failure tests can compare the messages of the two modes. The counters below are
                // read after a failed load too.
                s->LoadConvertSql();
            } catch (const fb::Error &e) {
                r.error = e.message();
            } catch (const EConvertSqlError &e) {
                r.error = e.message();
            }
            r.bound = s->BoundInserts;
            r.written = s->WrittenInserts;
            s->End();
        }
        r.log = m_log;
        DM->fnAccDatDisConnected(QStringLiteral("X:\\dat"));
        r.database = local(name);
        // Failure tests reuse the two result names for each case, and a rename does not overwrite.
        // The earlier result has to go first.
        QFile::remove(r.database);
        EXPECT_TRUE(QFile::rename(local("dat/tvacc2.fdb"), r.database));
        return r;
    }
    // Adds to a file that the export may have written already, or creates it. Every list item
    // becomes one CP932 line with CR LF, so a statement spread over several items gets real line
    // breaks inside its text.
    void append(const QString &file, const QStringList &lines)
    {
        QFile f(local(QStringLiteral("cv/") + file));
        ASSERT_TRUE(f.open(QIODevice::Append));
        for (const QString &line : lines)
            f.write(cp932::encode(line) + "\r\n");
    }
    // Every table (or the given ones) of both databases, row by row and
    // value by value.
    static int expectSameTables(const QString &a, const QString &b, const QStringList &only = {})
    {
        // The column lists of both databases must be equal before rows are compared. The number of
        // compared rows is returned so that a caller can make sure the comparison was not empty.
        const QMap<QString, QStringList> tables = ConvertStandIn::tableColumns(a);
        EXPECT_EQ(tables, ConvertStandIn::tableColumns(b));
        int compared = 0;
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            if (!only.isEmpty() && !only.contains(it.key()))
                continue;
            const QStringList ra = ConvertStandIn::tableRows(a, it.key(), it.value());
            const QStringList rb = ConvertStandIn::tableRows(b, it.key(), it.value());
            EXPECT_EQ(ra, rb) << it.key().toStdString();
            compared += ra.size();
        }
        return compared;
    }
};

TEST_F(ConvertBindingTest, BoundRowsEqualTheStatementsAsWritten)
{
    const int exported = exportTo();
    const QString kanji60 = QString(60, QChar(0x9AD9));                    // 髙 x 60: a full VARCHAR(60)
    // 400 characters once stored. In the statement the closing quote is doubled, so the literal
    // there is one character longer than the value.
    const QString long400 = QString(399, QChar(0x3042)) + QStringLiteral("'"); // 400 characters, a quote last
    const QString ins = QStringLiteral("INSERT INTO SIWAKE (REC,HIZUKE,KNAME,NUK,ZEI,CTIME,TAXCODE,COMMENT) VALUES (");
    // Each row holds literals that binding must convert as the engine does. Four decimals are kept
    // and halves are rounded away from zero: 1.00005 gives 1.0001, 1.5 gives 2 and -2.5 gives -3
    // in TAXCODE. '03/05/2024' and '5.3.2024' both mean 5 March. Row 900005 runs over three lines,
    // with a doubled quote and ");" inside its text: 5 + 2 + 10 + 2 + 5 = 24 characters.
    append(QStringLiteral("SIWAKE.sql"),
           {ins + QStringLiteral("900001,DATE '2024-03-05','髙橋①～ソ表',1234.5,-0.0001,TIMESTAMP '2024-03-05 09:07:02.1234',910,'it''s');"),
            ins + QStringLiteral("900002,'2024-03-05','',0,.5,TIMESTAMP '2024-03-05 09:07:02.1',-1,NULL);"),
            ins + QStringLiteral("900003,'03/05/2024',NULL,1.00005,-1.00005,DATE '2024-03-05',1.5,'   ');"),
            ins + QStringLiteral("900004,'5.3.2024','a  ',99999999999999.9999,-99999999999999.9999,'2024-03-05 23:59:59.9999',-2.5,'a%CL%b);');"),
            ins + QStringLiteral("900005,TIMESTAMP '2024-02-29 23:59:59',12.50,2147483648,-2147483648,NULL,'12','first"),
            QStringLiteral("second '');"),
            QStringLiteral("third');"),
            ins + QStringLiteral("900006,DATE '2024-02-29','") + kanji60 + QStringLiteral("',007.50,12345678901234.56789,")
                + QStringLiteral("TIMESTAMP '2024-03-05',2147483647,'") + QString(long400).replace(QLatin1String("'"), QLatin1String("''"))
                + QStringLiteral("');"),
            ins + QStringLiteral("900007,NULL,'%%CL%%',+7,'  12.5 ',NULL,-0,'1e3');"),
            // Numbers with an exponent are left to the engine as written.
            ins + QStringLiteral("900008,DATE '2024-03-05','xy',1.5E3,-2.5e-1,NULL,910,'');")});
    // Column names may be quoted or not, and columns may be left out, so the two rows have
    // different shapes. At four decimals 0.00005 becomes 0.0001, while 99999.99994 is rounded down
    // to 99999.9999.
    append(QStringLiteral("HOJOMST.sql"),
           {QStringLiteral("INSERT INTO HOJOMST (KCODE,HCODE,HNAME,WARI1,WARI2,WARI3) VALUES ('Z1','H1','補助',12345.6789,0.00005,-0.00005);"),
            QStringLiteral("INSERT INTO \"HOJOMST\" (\"KCODE\",\"HCODE\",WARI1,WARI2) VALUES ('Z1','H2',99999.99994,'0.5');")});
    // Long texts, where characters and bytes differ. 4000 kanji take three bytes each, 12000 in
    // all. The mixed text has 500 repeats of two letters, two kanji and a line break: 500 x 6 =
    // 3000 characters and 500 x 10 = 5000 bytes. The third statement has its trailing comma cut
    // off before the semicolon is added.
    append(QStringLiteral("ACCREG.sql"),
           {QStringLiteral("INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('長文','漢字','文字','") + QString(4000, QChar(0x9AD9)) + QStringLiteral("');"),
            QStringLiteral("INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('長文','混在','文字','")
                + QStringLiteral("ab漢字%CL%").repeated(500) + QStringLiteral("');"),
            QStringLiteral("INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('空','空文字','',''),")
                .chopped(1) + QStringLiteral(";")});
    // Values for a binary column: hex digits in small and capital letters, an empty value, plain
    // text and NULL. The large one has 16 x 2000 = 32000 digits, which makes 16000 bytes.
    append(QStringLiteral("ACCREG_BLOB_BINARY.sql"),
           {QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP,FKEY,FTYPE,FVALUE) VALUES ('B','hex','x',X'00ff2729');"),
            QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP,FKEY,FTYPE,FVALUE) VALUES ('B','empty','x',X'');"),
            QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP,FKEY,FTYPE,FVALUE) VALUES ('B','text','x','テキスト');"),
            QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP,FKEY,FTYPE,FVALUE) VALUES ('B','null','x',NULL);"),
            QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP,FKEY,FTYPE,FVALUE) VALUES ('B','big','x',X'")
                + QStringLiteral("0123456789ABCDEF").repeated(2000) + QStringLiteral("');")});

    // 128 shapes of one table (a text or a DATE literal in each of seven text
    // columns): more than the session keeps prepared at a time.
    QStringList shapes;
    // The seven bits of k choose the literal of each column, which gives 2^7 = 128 different
    // statements. k = 0 has only texts (t0 to t6), k = 1 a date in KNAME alone, and k = 127 dates
    // in all seven columns. The three records 910000, 910001 and 910127 are checked further down
    // through the first and the last of these columns.
    for (int k = 0; k < 128; ++k) {
        QStringList values{QString::number(910000 + k)};
        for (int bit = 0; bit < 7; ++bit)
            values << ((k >> bit) & 1 ? QStringLiteral("DATE '2024-01-0%1'").arg(bit + 1) : QStringLiteral("'t%1'").arg(bit));
        shapes << QStringLiteral("INSERT INTO SIWAKE (REC,KNAME,HNAME,BNAME,R_KNAME,R_HNAME,R_BNAME,TEKTEXT) VALUES (")
                      + values.join(QLatin1Char(',')) + QStringLiteral(");");
    }
    append(QStringLiteral("SIWAKE.sql"), shapes);

    const LoadResult written = load(false, QStringLiteral("written.fdb"));
    const LoadResult bound = load(true, QStringLiteral("bound.fdb"));
    ASSERT_TRUE(written.error.isEmpty()) << written.error.toStdString();
    ASSERT_TRUE(bound.error.isEmpty()) << bound.error.toStdString();
    EXPECT_EQ(bound.log, written.log);
    // The rows appended above: 8 in SIWAKE, the 128 shapes, 2 in HOJOMST, 3 in ACCREG and 5 in
    // ACCREG_BLOB_BINARY, 146 together.
    const int added = 8 + 128 + 2 + 3 + 5;
    EXPECT_EQ(written.bound, 0);
    EXPECT_EQ(written.written, exported + added);
    // Only the statement with exponents runs as written; all else is bound.
    EXPECT_EQ(bound.written, 1);
    EXPECT_EQ(bound.bound, exported + added - 1);
    EXPECT_GT(expectSameTables(written.database, bound.database), exported);

    // The edge rows are there as the engine reads the literals.
    EXPECT_EQ(rows(bound.database, QStringLiteral("SELECT REC||'|'||COALESCE(HIZUKE,'-')||'|'||COALESCE(KNAME,'<null>')||'|'||NUK||'|'||ZEI||'|'"
                                                  "||COALESCE(CTIME,'-')||'|'||TAXCODE||'|'||COALESCE(CHAR_LENGTH(COMMENT),-1) "
                                                  "FROM SIWAKE WHERE REC BETWEEN 900000 AND 909999 ORDER BY REC")),
              (QStringList{QStringLiteral("900001|2024-03-05|髙橋①～ソ表|1234.5000|-0.0001|2024-03-05 09:07:02.1234|910|4"),
                           QStringLiteral("900002|2024-03-05||0.0000|0.5000|2024-03-05 09:07:02.1000|-1|-1"),
                           QStringLiteral("900003|2024-03-05|<null>|1.0001|-1.0001|2024-03-05 00:00:00.0000|2|3"),
                           QStringLiteral("900004|2024-03-05|a  |99999999999999.9999|-99999999999999.9999|2024-03-05 23:59:59.9999|-3|6"),
                           QStringLiteral("900005|2024-02-29|12.50|2147483648.0000|-2147483648.0000|-|12|24"),
                           QStringLiteral("900006|2024-02-29|") + kanji60 + QStringLiteral("|7.5000|12345678901234.5679|2024-03-05 00:00:00.0000|2147483647|400"),
                           QStringLiteral("900007|-|%\r\n%|7.0000|12.5000|-|0|3"),
                           QStringLiteral("900008|2024-03-05|xy|1500.0000|-0.2500|-|910|0")}));
    EXPECT_EQ(rows(bound.database, QStringLiteral("SELECT KNAME||TEKTEXT FROM SIWAKE WHERE REC IN (910000,910001,910127) ORDER BY REC")),
              (QStringList{QStringLiteral("t0t6"), QStringLiteral("2024-01-01t6"), QStringLiteral("2024-01-012024-01-07")}));
    EXPECT_EQ(rows(bound.database, QStringLiteral("SELECT COMMENT FROM SIWAKE WHERE REC IN (900004,900005,900006) ORDER BY REC")),
              (QStringList{QStringLiteral("a\r\nb);"), QStringLiteral("first\r\nsecond ');\r\nthird"), long400}));
    EXPECT_EQ(rows(bound.database, QStringLiteral("SELECT HCODE||'|'||WARI1||'|'||WARI2||'|'||COALESCE(WARI3,0) FROM HOJOMST WHERE KCODE='Z1' ORDER BY 1")),
              (QStringList{QStringLiteral("H1|12345.6789|0.0001|-0.0001"), QStringLiteral("H2|99999.9999|0.5000|0.0000")}));
    EXPECT_EQ(rows(bound.database, QStringLiteral("SELECT ACODE||'|'||CHAR_LENGTH(ATEXT)||'|'||OCTET_LENGTH(ATEXT) FROM ACCREG WHERE AGROUP IN ('長文','空') ORDER BY 1")),
              (QStringList{QStringLiteral("混在|3000|5000"), QStringLiteral("漢字|4000|12000"), QStringLiteral("空文字|0|0")}));
}

TEST_F(ConvertBindingTest, AFailingRowFailsAsTheStatementAsWrittenFails)
{
    struct Case {
        const char *name;
        const char *file;
        QString statement;
    };
    // Each statement must be refused in both modes. The last case is the one where binding could
    // hide the limit: 5 x 1024 x 1024 + 10 bytes need twice as many hex digits, so the statement
    // text passes 10 MiB by 20 digits even before its other words, while the bound value is only
    // half as long.
    const QList<Case> cases = {
        {"text too long", "UTIWAKE12.sql", QStringLiteral("INSERT INTO UTIWAKE12 (REC,KUBUN) VALUES (9,'") + QString(41, QLatin1Char('x')) + QStringLiteral("');")},
        {"number too big", "HOJOMST.sql", QStringLiteral("INSERT INTO HOJOMST (KCODE,HCODE,WARI1) VALUES ('Z','Z',300000.0);")},
        {"no such date", "SIWAKE.sql", QStringLiteral("INSERT INTO SIWAKE (REC,HIZUKE) VALUES (9,DATE '2024-02-30');")},
        {"text not a number", "SIWAKE.sql", QStringLiteral("INSERT INTO SIWAKE (REC,NUK) VALUES (9,'1,000');")},
        {"no such column", "UTIWAKE12.sql", QStringLiteral("INSERT INTO UTIWAKE12 (REC,NOPE) VALUES (9,1);")},
        {"duplicate key", "UTIWAKE12.sql", QStringLiteral("INSERT INTO UTIWAKE12 (REC) VALUES (1);")},
        {"statement over 10 MiB", "ACCREG_BLOB_BINARY.sql",
         QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY (FGROUP,FKEY,FVALUE) VALUES ('B','big',X'") + QStringLiteral("00").repeated(5 * 1024 * 1024 + 10) + QStringLiteral("');")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty folder; otherwise the failing statement of the case
        // before would be loaded again.
        QDir(local("cv")).removeRecursively();
        QDir(m_root).mkpath(QStringLiteral("cv"));
        // UTIWAKE12 loads last: its rows before the failing one stay counted.
        const QStringList around{QStringLiteral("INSERT INTO UTIWAKE12 (REC,KUBUN) VALUES (1,'a');"),
                                 QStringLiteral("INSERT INTO UTIWAKE12 (REC,KUBUN) VALUES (2,'b');")};
        // When the failing statement belongs to UTIWAKE12, it goes between two good rows: the
        // first is counted and the second is not reached. For the duplicate key the first row also
        // supplies the REC that the failing one repeats.
        if (QByteArray(c.file) == "UTIWAKE12.sql") {
            append(QString::fromLatin1(c.file), {around[0], c.statement, around[1]});
        } else {
            append(QString::fromLatin1(c.file), {c.statement});
            append(QStringLiteral("UTIWAKE12.sql"), around);
        }
        // Triggers, keys and indexes stay on here, so a duplicate key is refused at its own
        // insert. The template's own rows stay as well.
        const LoadResult written = load(false, QStringLiteral("written.fdb"), false);
        const LoadResult bound = load(true, QStringLiteral("bound.fdb"), false);
        // Without this check two loads that both succeed would have equal, empty messages and
        // pass.
        EXPECT_FALSE(written.error.isEmpty());
        EXPECT_EQ(bound.error, written.error);
        EXPECT_EQ(bound.log, written.log);
        expectSameTables(written.database, bound.database,
                         {QStringLiteral("UTIWAKE12"), QString::fromLatin1(c.file).chopped(4)});
    }
}

TEST_F(ConvertStepTest, RepairsByAppTypeMergeKindAndDataType)
{
    struct Case {
        TVqAppType appType;
        int mergeKind;
        int branches;
        int dataType;
        QStringList remaining; // ACCREG codes left of the three
    };
    // The expected rest depends on three inputs. With vqatSA, 合算データ区分 is removed only for merge
    // kind 10 without branches; one branch or merge kind 0 keeps it. With vqatCS and vqatSBC both
    // merge codes go. The cloud code goes in every case, so it is in none of the lists.
    const QList<Case> cases = {
        {vqatSA, 10, 0, 1, {QStringLiteral("合算データ数")}},
        {vqatSA, 10, 1, 1, {QStringLiteral("合算データ区分"), QStringLiteral("合算データ数")}},
        {vqatSA, 0, 0, 2, {QStringLiteral("合算データ区分"), QStringLiteral("合算データ数")}},
        {vqatCS, 0, 0, 1, {}},
        {vqatSBC, 10, 0, 3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3/%4").arg(int(c.appType)).arg(c.mergeKind).arg(c.branches).arg(c.dataType).toStdString());
        connectTemplate(c.dataType == 3 ? "tvacc2_cvmed" : "tvacc2_cvstd");
        TConvertInfo info;
        info.DataType = c.dataType;
        info.GassanDataKbn = c.mergeKind;
        // Only the number of branches matters to this test; no folder of that name has to exist.
        for (int i = 0; i < c.branches; ++i)
            info.Branches << TConvertBranch{QStringLiteral("C:\\d\\00%1").arg(i), 1};
        auto s = session(info);
        // After this, the rows inserted below are the only ones in their tables, so the checks can
        // expect exact contents.
        s->DeleteBuiltinRecords();
        for (const QString &sql :
             {QStringLiteral("INSERT INTO ACCREG (AGROUP,ACODE,ATEXT) VALUES ('基本設定','合算データ区分','10')"),
              QStringLiteral("INSERT INTO ACCREG (AGROUP,ACODE,ATEXT) VALUES ('基本設定','合算データ数','1')"),
              QStringLiteral("INSERT INTO ACCREG (AGROUP,ACODE,ATEXT) VALUES ('通信設定','クラウド区分','1')"),
              QStringLiteral("INSERT INTO TUSIN_ID (REC) VALUES (1)"), QStringLiteral("INSERT INTO TUSIN_ID (REC) VALUES (2)"),
              QStringLiteral("INSERT INTO ACCDEF1 (REC,CLOUD_LINE,CLOUD_TIME) VALUES (1,5,CURRENT_TIMESTAMP)"),
              QStringLiteral("INSERT INTO MK_JYUNSHISAN_HENDO (NUM,REC) VALUES (0,7)"),
              QStringLiteral("INSERT INTO AO_FUDOUSAN (REC,KUBUN,YOUTO,SHOZAITI,TINSYAKU) VALUES (1,' a ',' b ','東京都千代田区丸の内一丁目二番三号ビル',NULL)"),
              QStringLiteral("INSERT INTO OPMENU (CLASS,OPTIONS) VALUES ('VqAoYosanKihonRule','')"),
              QStringLiteral("INSERT INTO OPMENU (CLASS,OPTIONS) VALUES ('VqYojitsuSender','SyoriType=1')"),
              QStringLiteral("INSERT INTO OPMENU (CLASS,OPTIONS) VALUES ('VqYojitsuSender','SyoriType=2')"),
              QStringLiteral("INSERT INTO UTIWAKE15A (REC,KUBUN) VALUES (1,'  x  ')"),
              // The converter's copy of the old version row: replaced, not added.
              QStringLiteral("INSERT INTO ACCVERSION (REC,MAJOR,MINOR1,MINOR2,MEMO) VALUES (1,11,0,1,'old')")})
            s->ExecSQLLines({sql});
        AppType = c.appType; // only the repairs read it
        s->FixConvertedData();
        s->End();
        // AppType is global and outlives the test. rec() copies it into every whole run, so it
        // must be back at this value.
        AppType = vqatSA;
        DM->fnAccDatDisConnected(QStringLiteral("X:\\dat"));
        const QString db = local("dat/tvacc2.fdb");
        QStringList remaining = rows(db, QStringLiteral("SELECT ACODE FROM ACCREG ORDER BY ACODE"));
        QStringList expected = c.remaining;
        expected.sort();
        EXPECT_EQ(remaining, expected);
        EXPECT_EQ(rows(db, QStringLiteral("SELECT REC FROM TUSIN_ID")), QStringList{"2"});
        EXPECT_EQ(rows(db, QStringLiteral("SELECT CLOUD_LINE, CLOUD_TIME FROM ACCDEF1")), QStringList{"0|"});
        // Of the two VqYojitsuSender rows the one inserted later stays. VqAoYosanKihonRule is
        // gone, and VqHensaiYoteihyo is there with empty options.
        EXPECT_EQ(rows(db, QStringLiteral("SELECT CLASS||':'||OPTIONS FROM OPMENU ORDER BY 1")),
                  (QStringList{QStringLiteral("VqHensaiYoteihyo:"), QStringLiteral("VqYojitsuSender:SyoriType=2")}));
        EXPECT_EQ(rows(db, QStringLiteral("SELECT '['||KUBUN||']' FROM UTIWAKE15A")), QStringList{"[x]"});
        const QString addr = QStringLiteral("東京都千代田区丸の内一丁目二番三号ビル");
        // Data type 3 takes NUM from REC (0 becomes 7) and leaves the AO_FUDOUSAN texts as they
        // were, blanks included. The other types do the opposite: NUM stays 0 and the texts are
        // trimmed.
        if (c.dataType == 3) {
            EXPECT_EQ(rows(db, QStringLiteral("SELECT NUM FROM MK_JYUNSHISAN_HENDO")), QStringList{"7"});
            EXPECT_EQ(rows(db, QStringLiteral("SELECT '['||KUBUN||']'||SHOZAITI FROM AO_FUDOUSAN")),
                      QStringList{QStringLiteral("[ a ]") + addr});
        } else {
            EXPECT_EQ(rows(db, QStringLiteral("SELECT NUM FROM MK_JYUNSHISAN_HENDO")), QStringList{"0"});
            // The address has 19 characters. It is split after the 11th, and 11 blanks are put in
            // between, so the remaining 8 start at position 23. TINSYAKU was NULL and must now be
            // an empty text; a NULL would make the whole joined line NULL.
            EXPECT_EQ(rows(db, QStringLiteral("SELECT '['||KUBUN||']['||YOUTO||']['||SHOZAITI||']['||TINSYAKU||']' FROM AO_FUDOUSAN")),
                      QStringList{QStringLiteral("[a][b][") + addr.left(11) + QString(11, QLatin1Char(' ')) + addr.mid(11) + QStringLiteral("][]")});
        }
        // Exactly one row is expected, so the inserted 11.0.1 row was replaced. The memo joins the
        // fixed clock, OPCODE2, OPNAME and PCNAME from SetUp with the word for the conversion.
        EXPECT_EQ(rows(db, QStringLiteral("SELECT MAJOR||'.'||MINOR1||'.'||MINOR2||'|'||MEMO FROM ACCVERSION")),
                  QStringList{QStringLiteral("17.0.0|2024/03/05 09:07:02,100001,山田,PC01,コンバート")});
    }
}

// ----------------------------------------------------------- whole runs

TEST_F(ConvertTest, MigratesADataSetEqualToItsSource)
{
    tvtest::ConvertInfoFile info;
    info.opcode = 7;
    info.apptype = 0;
    // The export has to come before prepareRun, because its statement count goes into the
    // information file.
    info.sqlcount = exportTo();
    prepareRun(info);
    const auto before = converterFiles();
    RecordingProgress progress;
    ASSERT_TRUE(DataConvertFb30(*DM, rec(), &progress)) << logLines().join(QLatin1Char('\n')).toStdString();
    // Both values come from the information file; SetUp had set them to 0 and -1.
    EXPECT_EQ(Fb15OpCode, 7);
    EXPECT_EQ(Fb15AppType, 0);
    EXPECT_EQ(converterFiles(), before);
    EXPECT_TRUE(QFileInfo::exists(local("new/tvacc2.fdb")));
    EXPECT_EQ(workLeft(), QStringList());

    const QString migrated = local("new/tvacc2.fdb");
    expectSameAsSource(migrated);
    // The repairs on the source's rows.
    EXPECT_EQ(rows(migrated, QStringLiteral("SELECT REC FROM TUSIN_ID")), QStringList{"2"});
    EXPECT_EQ(rows(migrated, QStringLiteral("SELECT ACODE FROM ACCREG WHERE AGROUP='通信設定' ORDER BY 1")),
              QStringList{QStringLiteral("残す")});
    // Percent signs alone are no line break mark, so this text must arrive unchanged.
    EXPECT_EQ(rows(migrated, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='残す'")), QStringList{"%%x%%"});
    // Line ends inside a text must survive as they are: CR LF, a single LF and a single CR stay
    // different in the first row, and the second holds ");" after a line break.
    EXPECT_EQ(rows(migrated, QStringLiteral("SELECT OPTIONS FROM OPMENU WHERE CLASS LIKE 'VqKeep%' ORDER BY CLASS")),
              (QStringList{QStringLiteral("x\r\ny\nz\rw"), QStringLiteral("p\r\nq);"), QStringLiteral("r\r\ns")}));
    EXPECT_EQ(rows(migrated, QStringLiteral("SELECT COUNT(*) FROM OPMENU WHERE CLASS='VqDataTusin'")), QStringList{"0"});
    EXPECT_EQ(rows(migrated, QStringLiteral("SELECT KUBUN FROM UTIWAKE06")), QStringList{QStringLiteral("区分")});
    EXPECT_EQ(rows(migrated, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE='FOREIGN KEY'")),
              QStringList{"169"});

    // The converter's version row (11.0.0 in the source) is replaced by the new one.
    EXPECT_EQ(rows(sourceDb(), QStringLiteral("SELECT MAJOR FROM ACCVERSION")), QStringList{"11"});
    EXPECT_EQ(rows(migrated, QStringLiteral("SELECT REC||'|'||MAJOR||'.'||MINOR1||'.'||MINOR2 FROM ACCVERSION")),
              QStringList{"1|17.0.0"});

    // The data set opens as a current one.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\new"), false));
    EXPECT_EQ(DM->fnGetDataBaseVer(), QStringLiteral("17.0.0"));
    EXPECT_TRUE(fnGetAccInfo(*DM));
    DM->fnAccDatDisConnected(QStringLiteral("X:\\new"));

    // The log in the order of a successful run.
    const QStringList log = logLines();
    // The pair 1,1 in the third line appears again in the name of the template, init_acc11.fbK.
    // The stage line changes with every run, so it is checked by pattern and then replaced by a
    // fixed word; the whole head can then be compared in one go.
    QStringList head{QStringLiteral("コンバート情報ファイルの参照要求"), QStringLiteral("X:\\cv\\convert_info.txt"),
                     QStringLiteral("データ体系: 1,1"), QStringLiteral("X:\\bin_convert\\init\\init_acc11.fbK"),
                     QStringLiteral("コンバート情報ファイルの参照成功"), QStringLiteral("初期化データベースのリストア要求"),
                     QStringLiteral("<stage>"), QStringLiteral("初期化データベースのリストア成功"),
                     QStringLiteral("データベースの接続要求"), QStringLiteral("データベースの接続成功")};
    head << dataSetSteps() << QStringLiteral("コンバートデータの登録要求");
    // Stops the test when the log is too short, because index 6 below would lie outside the list.
    ASSERT_GE(log.size(), head.size());
    QStringList logHead = log.mid(0, head.size());
    EXPECT_TRUE(isStageLine(logHead[6])) << logHead[6].toStdString();
    logHead[6] = QStringLiteral("<stage>");
    EXPECT_EQ(logHead, head);
    QStringList tail;
    for (const char *s : {"コンバートデータの登録", "トリガーの有効化", "制約の有効化", "インデックスの有効化",
                          "ジェネレーター値の更新", "データバージョンの書き込み"}) {
        // The request line of the first step is left out: it closes the head, and the lines of the
        // single tables stand between it and its success line. Six steps therefore give 11 lines.
        if (!tail.isEmpty())
            tail << QString::fromUtf8(s) + QStringLiteral("要求");
        tail << QString::fromUtf8(s) + QStringLiteral("成功");
    }
    EXPECT_EQ(log.mid(log.size() - tail.size()), tail);
    EXPECT_TRUE(log.contains(QStringLiteral("SIWAKEテーブルのレコード登録要求")));
    EXPECT_EQ(progress.labels.first(), QStringLiteral("データベースの作成中…"));
    EXPECT_TRUE(progress.labels.contains(QStringLiteral("データの移行中( 100％ )…")));
    EXPECT_EQ(progress.labels.last(), QStringLiteral("終了処理中…"));
}

TEST_F(ConvertTest, TwoBranchesGoIntoTheirSubFolders)
{
    tvtest::ConvertInfoFile info;
    info.sqlcount = exportTo();
    // Only the last part of each path counts: both the drive path and the network path lead to
    // sub-folders, 005 and 006, in the converter folder and in the new one.
    info.branchData = {QStringLiteral("C:\\old\\data\\005"), QStringLiteral("\\\\srv\\d\\006")};
    info.branchCounts = {exportTo(QStringLiteral("005")), 0};
    exportTo(QStringLiteral("006"));
    info.gassandatakbn = 10;
    prepareRun(info);
    RecordingProgress progress;
    ASSERT_TRUE(DataConvertFb30(*DM, rec(), &progress)) << logLines().join(QLatin1Char('\n')).toStdString();
    for (const char *f : {"new/tvacc2.fdb", "new/005/tvacc2.fdb", "new/006/tvacc2.fdb"})
        EXPECT_TRUE(QFileInfo::exists(local(f))) << f;
    expectSameAsSource(local("new/006/tvacc2.fdb"));
    const QStringList log = logLines();
    // The main data set is converted first, then the branches one after another, numbered from 1.
    // Two lines after a branch's heading comes its stage, which is the run's stage plus the
    // sub-folder.
    const qsizetype b1 = log.indexOf(QStringLiteral("分散データのコンバート要求  ※1"));
    const qsizetype b2 = log.indexOf(QStringLiteral("分散データのコンバート要求  ※2"));
    ASSERT_GT(b1, 0);
    ASSERT_GT(b2, b1);
    EXPECT_TRUE(isStageLine(log[b1 + 2], QStringLiteral("005"))) << log[b1 + 2].toStdString();
    EXPECT_EQ(workLeft(), QStringList());
    EXPECT_EQ(log[b2 - 1], QStringLiteral("分散データのコンバート成功"));
    EXPECT_EQ(log.last(), QStringLiteral("分散データのコンバート成功"));
    // Each data set counts from 1 against its own expected count: branch 005
    // has as many statements as the main data set, so a counter carried over
    // would pass 100 %; branch 006 (count 0) shows no percentage but its end.
    const QRegularExpression pct(QStringLiteral("^(分散)?データの移行中\\( (\\d+)％ \\)…$"));
    int branchPercentages = 0;
    for (const QString &label : progress.labels) {
        const QRegularExpressionMatch m = pct.match(label);
        if (!m.hasMatch())
            continue;
        EXPECT_LE(m.captured(2).toInt(), 100) << label.toStdString();
        // Adds 1 for each branch label below 100. At least one is required, which proves that
        // branch 005 was measured against its own count.
        branchPercentages += !m.captured(1).isEmpty() && m.captured(2) != QLatin1String("100");
    }
    EXPECT_GT(branchPercentages, 0);
    EXPECT_GE(progress.labels.count(QStringLiteral("分散データの移行中( 100％ )…")), 2);
    EXPECT_TRUE(progress.labels.contains(QStringLiteral("分散データベースの作成中…")));
}

TEST_F(ConvertTest, FailuresLeaveNothingBehind)
{
    exportTo();
    exportTo(QStringLiteral("005"));
    exportTo(QStringLiteral("006"));
    // Breaks a foreign key once the constraints are added again.
    QFile extra(local("cv/006/KAMOKU_SZ.sql"));
    ASSERT_TRUE(extra.open(QIODevice::Append));
    extra.write("INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES (' ','ZZZZ',' ',' ');\r\n");
    extra.close();
    QFile bad(local("cv/005/UTIWAKE12.sql"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("INSERT INTO UTIWAKE12 (REC) VALUES (1);\r\nDROP TABLE SIWAKE;\r\n");
    bad.close();

    struct Case {
        const char *name;
        QStringList branches;
        int datatype;
        int codetype;
        const char *logLine;
    };
    // The first two cases fail while the template is being chosen, and the last two because of the
    // branch's folder name: ".." would lead out of the new folder, and an empty name would mean
    // the folder itself. The two in between fail during the work, one at a foreign statement and
    // one only after another branch was already converted.
    const QList<Case> cases = {
        {"no template", {}, 2, 5, "データ体系不明"},
        {"no data type", {}, -1, 1, "データ体系不明"},
        {"second branch breaks a key", {QStringLiteral("C:\\o\\005x"), QStringLiteral("C:\\o\\006")}, 1, 1, "例外エラー: "},
        {"branch with a foreign statement", {QStringLiteral("C:\\o\\005")}, 1, 1, "例外エラー: "},
        {"branch ..", {QStringLiteral("C:\\o\\..")}, 1, 1, "例外エラー: 分散データのフォルダ名が正しくありません: C:\\o\\.."},
        {"empty branch name", {QStringLiteral("C:\\o\\")}, 1, 1, "例外エラー: 分散データのフォルダ名が正しくありません"},
    };
    // "005x" has no files: an empty branch that converts fine before 006 fails.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tvtest::ConvertInfoFile info;
        info.datatype = c.datatype;
        info.codetype = c.codetype;
        info.branchData = c.branches;
        // The run of the case before removed "new", so the folder is made again here along with
        // the information of this case.
        prepareRun(info);
        // Something of the data root that a wrong delete would take with it.
        QFile keep(local("keep.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.close();
        const auto before = converterFiles();
        m_sink.clear();
        // These failures are reported by the result and the log, not by an exception, and a run
        // without a progress object must work as well.
        EXPECT_FALSE(DataConvertFb30(*DM, rec(), nullptr));
        EXPECT_FALSE(QFileInfo::exists(local("new"))) << "the new folder stays";
        EXPECT_TRUE(QFileInfo::exists(local("keep.txt")));
        EXPECT_TRUE(QFileInfo::exists(local("cv/005/SIWAKE.sql")));
        EXPECT_EQ(converterFiles(), before);
        const QStringList log = logLines();
        EXPECT_FALSE(log.filter(QString::fromUtf8(c.logLine)).isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
        // After a failure the connection must be closed, or the next run in this process would
        // start on an open data set.
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    }
}

TEST_F(ConvertTest, MissingInformationFileRaisesAfterCleaningUp)
{
    ConvertStandIn::installTemplates(m_root);
    QDir(m_root).mkpath(QStringLiteral("cv"));
    QDir(m_root).mkpath(QStringLiteral("new"));
    // Unlike the failures above, a missing information file is passed on as an exception. The new
    // folder must still be gone by then, and the log holds only the request without a success
    // line.
    EXPECT_THROW(DataConvertFb30(*DM, rec(), nullptr), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(local("new")));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("コンバート情報ファイルの参照要求")});
}

TEST_F(ConvertTest, FailedTemplateRestoreAndBadDataFolder)
{
    tvtest::ConvertInfoFile info;
    info.sqlcount = exportTo();
    prepareRun(info);
    // Has to come after prepareRun, which installs the templates. The run then gets as far as the
    // restore and fails there.
    QFile::remove(local("bin_convert/init/init_acc11.fbK"));
    const auto before = converterFiles();
    EXPECT_FALSE(DataConvertFb30(*DM, rec(), nullptr));
    EXPECT_FALSE(QFileInfo::exists(local("new")));
    EXPECT_EQ(converterFiles(), before);
    const QStringList log = logLines();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[log.size() - 3], QStringLiteral("初期化データベースのリストア要求"));
    EXPECT_TRUE(isStageLine(log[log.size() - 2])) << log[log.size() - 2].toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("初期化データベースのリストア失敗"));

    // A data folder that is no folder of its own is never removed.
    for (const char *path : {"", "X:\\", "X:"}) {
        TConvertFb30Rec r = rec();
        r.SelDataPath = QString::fromUtf8(path);
        EXPECT_FALSE(DataConvertFb30(*DM, r, nullptr)) << path;
        EXPECT_TRUE(QFileInfo::exists(local("cv/convert_info.txt")));
        EXPECT_TRUE(QFileInfo::exists(local("bin_convert")));
    }
}

// Run only as the child of KilledRunLeavesNoDataSetInPlace: dies half way.
TEST_F(ConvertTest, ChildRunKilledHalfWay)
{
    // In a normal run of all tests the variable is not set, and the test is skipped instead of
    // killing the process.
    if (qEnvironmentVariableIsEmpty("TV_CONVERT_CHILD_ROOT"))
        GTEST_SKIP() << "child part of KilledRunLeavesNoDataSetInPlace";
    RecordingProgress progress;
    // This label ends the load of the branch, so at this point the main data set and the branch
    // are built but nothing is in place yet. SIGKILL cannot be caught, so neither a destructor nor
    // TearDown cleans up, as in a power cut.
    progress.onLabel = [](const QString &label) {
        if (label == QStringLiteral("分散データの移行中( 100％ )…"))
            ::kill(::getpid(), SIGKILL);
    };
    DataConvertFb30(*DM, rec(), &progress);
    ADD_FAILURE() << "the run was not killed";
}

TEST_F(ConvertTest, KilledRunLeavesNoDataSetInPlace)
{
    tvtest::ConvertInfoFile info;
    info.sqlcount = exportTo();
    // No count is given for the branch, but the closing 100 % label comes without one as well, and
    // that is the label the child waits for.
    info.branchData = {QStringLiteral("C:\\o\\005")};
    exportTo(QStringLiteral("005"));
    prepareRun(info);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TV_CONVERT_CHILD_ROOT"), m_root);
    child.setProcessEnvironment(env);
    // Starts this same test program, limited to the child test. The root is handed over through
    // the environment, which SetUp reads.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ConvertTest.ChildRunKilledHalfWay")});
    ASSERT_TRUE(child.waitForFinished(300000));
    // On this platform an end by a signal is reported as CrashExit. A child that skipped its test,
    // failed or finished the run would exit normally and stop the test here.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
    // The main data set and the branch were built in the run's stage, but
    // neither is in place.
    const QStringList left = workLeft();
    ASSERT_EQ(left.size(), 2) << left.join(QLatin1Char(' ')).toStdString(); // the stage and its mark
    EXPECT_TRUE(QFileInfo::exists(local("new/") + left.first() + QStringLiteral("/tvacc2.fdb")));
    EXPECT_FALSE(QFileInfo::exists(local("new/tvacc2.fdb")));
    EXPECT_FALSE(QFileInfo::exists(local("new/005/tvacc2.fdb")));

    // Runs again on the folder as the killed run left it. It must succeed despite the old stage
    // and clear that away together with its own.
    ASSERT_TRUE(DataConvertFb30(*DM, rec(), nullptr)) << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(local("new/tvacc2.fdb")));
    EXPECT_TRUE(QFileInfo::exists(local("new/005/tvacc2.fdb")));
    EXPECT_EQ(workLeft(), QStringList());
}

} // namespace
