// A rebuild while another program works on the same data set: what the other
// program commits meanwhile is never lost, and while the rebuild runs the
// other program's keys are refused with the rebuild and who runs it, and its
// row shows it.
#include "BooksChecks.h"
#include "DataSentakuSeqFixture.h"
#include "RebuildRun.h"
#include "SecondProgram.h"

#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuDelete.h"
#include "datasets/DataSentakuLogic.h"
#include "datasets/DataSyosaiInfo.h"
#include "platform/os/PathMap.h"

#include <QProcess>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Set in the second program: the first program's folder, and its job there
// ("writer <rec>", "attached writer <rec>", "rebuild <rec>").
const char *RoFirstRoot = "TV_REBUILD_OTHER_ROOT";
const char *RoJob = "TV_REBUILD_OTHER_JOB";
const QString RoAnswer = QStringLiteral("@answer ");
const QString RoInUse = QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間は"
                                       "データの再構築は行えません。");
const QString RoRebuilding = QStringLiteral("このデータは再構築中のため処理が行えません。");
// The rebuild's operator in the second program: code 34 of group 1.
constexpr int RoOpCode = 10034;
const QString RoOpName = QStringLiteral("再構築花子");

QString roDb(const QString &AFolder)
{
    return PathMap::toLocal(AFolder) + QStringLiteral("/tvacc2.fdb");
}

// One row of the other program in ADb, through AOpen when it keeps an
// attachment, else through one of its own: whether it was committed.
bool roWrite(fb::Database *AOpen, const QString &ADb, const QString &AKey)
{
    try {
        fb::Database own;
        if (!AOpen)
            own.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        tvtest::execSql(AOpen ? *AOpen : own,
                        QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('written', :K, '文字', 'x')"),
                        [&](fb::Query &q) { q.paramByName(QStringLiteral("K")).setString(AKey); });
        return true;
    } catch (const fb::Error &) {
        return false;
    }
}

// The line the second program answers with after AMark: what follows the mark.
QString roAnswerAfter(QProcess &AChild, const QString &AMark, QString &AOut)
{
    const auto whole = [&] {
        const qsizetype at = AOut.lastIndexOf(AMark);
        return at >= 0 && AOut.indexOf(QLatin1Char('\n'), at) > 0;
    };
    while (!whole() && AChild.waitForReadyRead(120000))
        AOut += QString::fromUtf8(AChild.readAllStandardOutput());
    const qsizetype at = AOut.lastIndexOf(AMark);
    if (at < 0)
        return QString();
    const qsizetype from = at + AMark.size();
    const QString line = AOut.mid(from, AOut.indexOf(QLatin1Char('\n'), from) - from);
    AOut.remove(0, from); // each answer is read once
    return line;
}

void roSay(const QString &ALine)
{
    std::printf("%s\n", ALine.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

class RebuildOtherProgramTest : public TSecondProgramFixture<DataSentakuSeqTest> {
protected:
    const char *secondProgramVariable() const override { return RoJob; }
    void SetUp() override
    {
        ensureCoreApp();
        TSecondProgramFixture<DataSentakuSeqTest>::SetUp();
    }
    void startSecond(QProcess &AChild, const QString &AJob)
    {
        AChild.setProcessChannelMode(QProcess::SeparateChannels);
        StartSecondProgram(AChild, QStringLiteral("RebuildOtherProgramTest.SecondProgram"),
                           {{QString::fromLatin1(RoFirstRoot), m_root}, {QString::fromLatin1(RoJob), AJob}});
    }
    QVariant column(const QString &AFolder, int ACol) const
    {
        return DataSentakuColumnValue(view->Row(view->rowOf(AFolder)), ACol, SystemDef.APPDATA);
    }
};

// The second program: writes a row into the first one's data set for each
// line it reads (through an attachment it keeps from its start, for an
// attached writer), or rebuilds it as its own operator.
TEST_F(RebuildOtherProgramTest, SecondProgram)
{
    const QString first = qEnvironmentVariable(RoFirstRoot);
    const QStringList job = qEnvironmentVariable(RoJob).split(QLatin1Char(' '));
    PathMap::setMapping(QStringLiteral("W:"), first);
    SystemDef.APPDATA = QStringLiteral("W:\\");
    SystemDef.APPTEMP = QStringLiteral("W:\\temp");
    const QString folder = QStringLiteral("W:\\DATA\\%1").arg(job.last().toInt(), 4, 10, QLatin1Char('0'));
    if (job.first() == QLatin1String("rebuild")) {
        SystemDef.OPCODE = RoOpCode;
        SystemDef.OPNAME = RoOpName;
        const bool ok = krRebuild(*DM, folder, 0, [] {
            roSay(QStringLiteral("@backed up"));
            char line[16];
            ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
        });
        roSay(RoAnswer + QString::number(int(ok)) + QLatin1Char(' ') + texts().join(QLatin1Char('|')));
        return;
    }
    std::unique_ptr<fb::Database> open;
    if (job.first() == QLatin1String("attached")) {
        open = std::make_unique<fb::Database>();
        open->connect({roDb(folder), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    }
    roSay(QStringLiteral("@ready"));
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const QString key = QString::fromUtf8(line).trimmed();
        roSay(RoAnswer + key + QLatin1Char(' ') + QString::number(int(roWrite(open.get(), roDb(folder), key))));
    }
}

// Another program writes into the data set before, during and after its
// rebuild (a row each time, at every step of the rebuild where it could):
// every row it committed is in the data set afterwards, which is whole; a
// program attached from before the rebuild has it refused at its start.
TEST_F(RebuildOtherProgramTest, AWriteOfAnotherProgramIsNeverLost)
{
    struct Case {
        const char *name;
        int form;      // the rebuild's: 0 in place, 1 on a work copy
        bool attached; // the writer keeps its attachment from before the rebuild
    };
    const QList<Case> cases = {
        {"in place", 0, false},
        {"on a work copy", 1, false},
        {"a program attached from before", 0, true},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const int rec = 3 + i;
        ASSERT_NO_FATAL_FAILURE(dataSet(rec, "鈴木工業"));
        const QString db = roDb(folder(rec));
        QProcess writer;
        startSecond(writer, QStringLiteral("%1 %2").arg(c.attached ? "attached" : "writer").arg(rec));
        QString out;
        ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(writer, QStringLiteral("@ready"), &out));
        QStringList committed, refused;
        const auto write = [&](const QString &AKey) {
            writer.write((AKey + QLatin1Char('\n')).toUtf8());
            const QString answer = roAnswerAfter(writer, RoAnswer + AKey + QLatin1Char(' '), out);
            ASSERT_FALSE(answer.isEmpty()) << AKey.toStdString();
            (answer == QLatin1String("1") ? committed : refused) << AKey;
        };
        write(QStringLiteral("before"));
        TSaikotikuRun::SetStepHookForTests([&](const char *AStep) { write(QString::fromLatin1(AStep)); });
        sink.clear();
        const bool rebuilt = krRebuild(
            *DM, folder(rec), c.form, [&] { write(QStringLiteral("backed-up")); },
            [&] { write(QStringLiteral("begun")); },
            [&](const TEngineProgress &) {
                if (!committed.contains(QStringLiteral("restoring")) && !refused.contains(QStringLiteral("restoring")))
                    write(QStringLiteral("restoring"));
            });
        TSaikotikuRun::SetStepHookForTests({});
        write(QStringLiteral("after"));
        ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(writer, out));

        QStringList in = rows(db, QStringLiteral("SELECT ACODE FROM ACCREG WHERE AGROUP='written'"));
        for (const QString &key : committed)
            EXPECT_TRUE(in.contains(key)) << key.toStdString() << " committed, not in the data set; rebuilt "
                                          << rebuilt << ": " << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(tvtest::WholeDatabase(db));
        EXPECT_EQ(status(folder(rec)), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(folder(rec))), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("temp"))), QStringList());
        // Its steps were all met; the writes between them were kept out, or
        // the rebuild was refused before it began.
        EXPECT_TRUE(committed.contains(QStringLiteral("before")));
        EXPECT_TRUE(committed.contains(QStringLiteral("after")));
        if (c.attached) {
            EXPECT_FALSE(rebuilt);
            EXPECT_EQ(texts().join(QLatin1Char('|')), RoInUse);
        } else {
            EXPECT_TRUE(rebuilt) << texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(texts().join(QLatin1Char('|')), KrRebuilt);
            QStringList steps{"begun", "backed-up", "restoring", "rename"};
            if (c.form == 1)
                steps << QStringLiteral("copied");
            steps.sort();
            refused.sort();
            EXPECT_EQ(refused, steps);
        }
    }
}

// While another program rebuilds a data set, this program's refresh shows its
// row locked by the rebuild's operator, and its restore, backup, delete and
// rebuild are refused with the rebuild and that operator; once the rebuild is
// over the row is free again.
TEST_F(RebuildOtherProgramTest, TheRefusalsNameTheRebuildAndItsOperatorAndTheRowShowsIt)
{
    ASSERT_NO_FATAL_FAILURE(dataSet(3, "鈴木工業"));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bk")));
    open();
    session->RefreshRow(view->rowOf(folder(3)));
    const QString name = column(folder(3), dscol::Name).toString();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(column(folder(3), dscol::Key).toInt(), 0);
    QProcess second;
    startSecond(second, QStringLiteral("rebuild 3"));
    QString out;
    ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(second, QStringLiteral("@backed up"), &out));

    session->RefreshRow(view->rowOf(folder(3)));
    EXPECT_EQ(column(folder(3), dscol::Key).toInt(), 1);
    EXPECT_EQ(column(folder(3), dscol::DataLockUser).toInt(), RoOpCode % 10000);
    EXPECT_EQ(column(folder(3), dscol::Name).toString(), name);
    sink.clear();
    SeqListBoxes boxes;
    focus(folder(3));
    EXPECT_EQ(TDataSentakuBackupRestore(*session).Restore(BackupFolder, false), -1);
    focus(folder(3));
    EXPECT_EQ(TDataSentakuBackupRestore(*session).Backup(BackupFolder), 0);
    focus(folder(3));
    EXPECT_FALSE(TDataSentakuDelete(*session).Run(true));
    EXPECT_FALSE(krRebuild(*DM, folder(3), 0, {})); // this program's own rebuild
    EXPECT_TRUE(boxes.asked.isEmpty());
    const QString who = QStringLiteral("【オペレータ】\r　%1\r\r【オペレータ名】\r　%2").arg(RoOpCode % 10000).arg(RoOpName);
    ASSERT_EQ(sink.count(), 4) << texts().join(QLatin1Char('|')).toStdString();
    for (const QString &text : texts()) {
        EXPECT_TRUE(text.startsWith(RoRebuilding + QLatin1Char('\r'))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(who)) << text.toStdString();
    }
    EXPECT_EQ(status(folder(3)), int(vqdsRest));

    second.write("go\n");
    EXPECT_EQ(roAnswerAfter(second, RoAnswer, out), QStringLiteral("1 ") + KrRebuilt);
    ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(second, out));
    session->RefreshRow(view->rowOf(folder(3)));
    EXPECT_EQ(column(folder(3), dscol::Key).toInt(), 0);
    EXPECT_EQ(column(folder(3), dscol::Name).toString(), name);
    EXPECT_EQ(status(folder(3)), int(vqdsNone));
    EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("DATA/0003"))), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
}
