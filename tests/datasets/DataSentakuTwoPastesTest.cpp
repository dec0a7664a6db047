// Two programs whose pastes, or a paste and a restore, meet on one
// destination data set, the second starting while the first is inside its
// job (each past its own window's status check): one is refused, or both are
// applied in order; nothing of one is removed under the other.
#include "BooksChecks.h"
#include "DataSentakuSeqFixture.h"
#include "SecondProgram.h"

#include "database/BackupEngine.h"
#include "datasets/DataSentakuCopyPaste.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

// Set in the second program: the first one's test folder, and its job there
// ("paste" or "restore" onto the first's data set 2).
const char *TpFirstRoot = "TV_TWO_PASTES_ROOT";
const char *TpSecondJob = "TV_TWO_PASTES_JOB";
const QString TpPaused = QStringLiteral("@paused");
const QString TpAnswered = QStringLiteral("@answered ");

const QString TpDestCompany = QStringLiteral("先の会社");
const QString TpFirstCompany = QStringLiteral("第一商事");
const QString TpSecondCompany = QStringLiteral("第二商事");

// Reads the second program's output into AOut until it paused inside its
// job (true) or answered (false, its answer line in AAnswer).
bool tpPausedOrAnswered(QProcess &AChild, QString &AOut, QString &AAnswer)
{
    const auto answered = [&] {
        const qsizetype at = AOut.indexOf(TpAnswered);
        return at >= 0 && AOut.indexOf(QLatin1Char('\n'), at) > 0;
    };
    while (!AOut.contains(TpPaused) && !answered() && AChild.waitForReadyRead(120000))
        AOut += QString::fromUtf8(AChild.readAllStandardOutput());
    if (AOut.contains(TpPaused))
        return true;
    const qsizetype at = AOut.indexOf(TpAnswered);
    if (at >= 0)
        AAnswer = AOut.mid(at + TpAnswered.size(), AOut.indexOf(QLatin1Char('\n'), at) - at - TpAnswered.size());
    return false;
}

// Says that this program is inside its job, then waits for the line that lets it go on.
void tpPauseHere()
{
    std::printf("%s\n", TpPaused.toLatin1().constData());
    std::fflush(stdout);
    char line[16];
    ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
}

} // namespace

class TwoPastesBase : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        ensureCoreApp(); // the restore's worker reports its end through the event loop
        DataSentakuSeqTest::SetUp();
    }

    // This program's own data set 1 of the company ACompany, backed up when
    // AForRestore.
    void ownSource(const QString &ACompany, bool AForRestore)
    {
        ASSERT_NO_FATAL_FAILURE(dataSet(1, "元データ"));
        tvtest::SetCompany(local(QStringLiteral("DATA/0001/tvacc2.fdb")), ACompany);
        if (AForRestore) {
            ASSERT_NO_FATAL_FAILURE(backUpRow(1));
        }
    }

    // The job onto the data set ADest (Windows form); APause runs inside it:
    // a paste once its copy is made, a restore before its engine runs.
    // 1 done, else refused or failed.
    int job(const QString &AKind, const QString &ADest, const std::function<void()> &APause)
    {
        open();
        focus(ADest);
        const TDataSentakuRow row = view->Row(view->FocusedRow());
        auto m = session->Maintenance();
        SeqListBoxes boxes; // the comparison's agreement
        if (AKind == QLatin1String("restore")) {
            m->setWorkerRun([&](TBackupRestoreThread &w) {
                APause();
                w.RunToEnd();
            });
            TDataSetMaintenance::TRestoreJob restore;
            restore.SourceFolder = BackupFolder;
            session->AimJobAt(restore, ADest, row, false);
            restore.WorkFolder = SystemDef.APPTEMP;
            return m->Restore(restore);
        }
        // The paste as F2 runs it once its window's checks have passed.
        m->setTreeCopyProc([&](const QString &AFrom, const QString &ATo) {
            const bool copied = CopyFolderTree(AFrom, ATo, {}, true);
            APause();
            return copied;
        });
        TDataSetMaintenance::TPasteJob paste;
        paste.SourcePath = folder(1);
        paste.Source = session->FDataList[view->Row(view->rowOf(folder(1))).ParentIndex];
        paste.Source.Data.DataListName = CopyDataListName(paste.Source.Data.DataListName);
        session->AimJobAt(paste, ADest, row, false);
        return m->Paste(paste);
    }
};

class TwoPastesTest : public TSecondProgramFixture<TwoPastesBase> {
protected:
    const char *secondProgramVariable() const override { return TpFirstRoot; }
};

// The body of the second program: its own data set of its own company onto
// the first program's data set 2.
TEST_F(TwoPastesTest, SecondProgram)
{
    const QString first = qEnvironmentVariable(TpFirstRoot);
    const QString kind = qEnvironmentVariable(TpSecondJob);
    ASSERT_NO_FATAL_FAILURE(ownSource(TpSecondCompany, kind == QLatin1String("restore")));
    PathMap::setMapping(QStringLiteral("W:"), first);
    // Both programs are of one installation: its data folders are theirs.
    SetDeletableRoots({QStringLiteral("X:\\"), QStringLiteral("W:\\")});
    const QString dest = QStringLiteral("W:\\DATA\\0002");
    listRow(1, 2, dest, QStringLiteral("先データ"), {{"VER_MAJOR", 17}});
    const int result = job(kind, dest, [] { tpPauseHere(); });
    std::printf("%s%d %s\n", TpAnswered.toLatin1().constData(), int(result == 1),
                texts().join(QLatin1Char('|')).toUtf8().constData());
    std::fflush(stdout);
}

TEST_F(TwoPastesTest, OneIsRefusedOrBothAreAppliedInOrder)
{
    struct Case {
        const char *name;
        const char *first;  // the job of this program, inside which the second starts
        const char *second; // the second program's job
        QString refusal;    // the words of the second's refusal
    };
    const QList<Case> cases = {
        {"a paste while a paste copies", "paste", "paste", QStringLiteral("このデータは貼り付け中のため処理が行えません。")},
        {"a restore while a paste copies", "paste", "restore", QStringLiteral("このデータは貼り付け中のため処理が行えません。")},
        {"a paste while a restore is before its engine", "restore", "paste",
         QStringLiteral("このデータは復元中のため処理が行えません。")},
    };
    ASSERT_NO_FATAL_FAILURE(ownSource(TpFirstCompany, true));
    const QString dest = folder(2);
    const QString destDb = local(QStringLiteral("DATA/0002/tvacc2.fdb"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(m_def, QStringLiteral("DELETE FROM DATALIST WHERE GROUPID=1 AND REC=2"));
        RemoveFolderTree(local(QStringLiteral("DATA/0002")));
        ASSERT_NO_FATAL_FAILURE(dataSet(2, "先データ"));
        tvtest::SetCompany(destDb, TpDestCompany);
        sink.clear();
        QProcess second;
        second.setProcessChannelMode(QProcess::SeparateChannels);
        QString out, answer;
        bool paused = false;
        const int firstResult = job(QString::fromLatin1(c.first), dest, [&] {
            StartSecondProgram(second, QStringLiteral("TwoPastesTest.SecondProgram"),
                               {{QString::fromLatin1(TpFirstRoot), m_root},
                                {QString::fromLatin1(TpSecondJob), QString::fromLatin1(c.second)}});
            paused = tpPausedOrAnswered(second, out, answer);
        });
        const QString firstTexts = texts().join(QLatin1Char('|'));
        if (paused) {
            // The second is inside its job while the first ended: it goes on now.
            second.write("go\n");
            second.waitForBytesWritten();
            tpPausedOrAnswered(second, out = out.mid(out.indexOf(TpPaused) + TpPaused.size()), answer);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(second, out));
        const bool secondOk = answer.startsWith(QLatin1Char('1'));
        EXPECT_EQ(firstResult, 1) << firstTexts.toStdString();
        // The second was refused with the words of the job that ran, or it
        // was applied after the first.
        if (!secondOk) {
            EXPECT_TRUE(answer.contains(c.refusal)) << "second: " << answer.toStdString();
        }
        ASSERT_TRUE(tvtest::WholeDatabase(destDb));
        EXPECT_EQ(tvtest::CompanyOf(destDb), firstResult != 1 ? TpDestCompany
                                             : secondOk       ? TpSecondCompany
                                                              : TpFirstCompany)
            << "first: " << firstTexts.toStdString() << "\nsecond: " << answer.toStdString();
        EXPECT_EQ(status(dest), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("DATA/0002"))), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        EXPECT_EQ(QDir(local(QStringLiteral("DATA"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"0001", "0002", "tvaccdef2.fdb"}));
    }
}
