// The copy of a data set's files from one folder into another (the shared
// data's take and give-back) killed right before and right after each of its
// file steps, as the selection window and the next copy meet the folders
// afterwards; and what an older program's copy left there.
#include "BooksChecks.h"
#include "CrashSteps.h"
#include "DataSentakuSeqFixture.h"

#include "database/BackupEngine.h"
#include "foundation/WorkPlace.h"
#include "platform/fb/DatabaseHeader.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Set in a copy's child: the local folders it copies from and into.
const char DcFromVariable[] = "TV_DSCOPY_FROM";
const char DcToVariable[] = "TV_DSCOPY_TO";

const QStringList DcDataSetFiles = {QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")};

} // namespace

// The copy as the shared data's take and give-back run it, in a child.
TEST(DataSetCopyChild, Copy)
{
    TV_CRASHSTEP_CHILD_ONLY();
    EXPECT_TRUE(StandardCopyDataSetFiles(qEnvironmentVariable(DcFromVariable), qEnvironmentVariable(DcToVariable)));
}

// Row 1 holds "山田商事", row 3 "鈴木工業"; a copy of row 3's files replaces
// those of a copy of row 1.
class DataSetCopyKilledTest : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        DataSentakuSeqTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(company(1, "山田商事"));
        ASSERT_NO_FATAL_FAILURE(company(3, "鈴木工業"));
        m_oldIni = SeqFileBytes(local(QStringLiteral("DATA/0001/tvacc2.ini")));
        m_newIni = SeqFileBytes(local(QStringLiteral("DATA/0003/tvacc2.ini")));
    }

    // Row ARec's data set, named AName in its database and information file.
    void company(int ARec, const char *AName)
    {
        ASSERT_NO_FATAL_FAILURE(dataSet(ARec, AName));
        exec(dirOf(ARec) + QStringLiteral("/tvacc2.fdb"),
             QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='%1', SHOUGOU='%1' WHERE REC=1").arg(QString::fromUtf8(AName)));
        TDataInfomation w;
        TDataInfomationRec info;
        ASSERT_EQ(w.GetDataInfoRec(folder(ARec), info), 1);
        w.WriteIniFile(folder(ARec), DataIniSectionInfo, info);
    }
    // A listed copy of row 1 as row ARec.
    void destination(int ARec)
    {
        const QString sub = QStringLiteral("DATA/%1").arg(ARec, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(CopyFolderTree(local(QStringLiteral("DATA/0001")), local(sub)));
        listRow(1, ARec, folder(ARec), QStringLiteral("山田商事"));
    }
    QString dirOf(int ARec) const { return local(QStringLiteral("DATA/%1").arg(ARec, 4, 10, QLatin1Char('0'))); }
    // Each copy reads a source of its own: the engine of one program keeps a
    // database it has open from the others.
    TCrashChild child(int ARec) const
    {
        const QString from = local(QStringLiteral("src/%1").arg(ARec));
        if (!QFileInfo::exists(from)) {
            EXPECT_TRUE(CopyFolderTree(local(QStringLiteral("DATA/0003")), from));
        }
        return TCrashChild{QStringLiteral("DataSetCopyChild.Copy"),
                           {from, dirOf(ARec)},
                           {{QString::fromLatin1(DcFromVariable), from}, {QString::fromLatin1(DcToVariable), dirOf(ARec)}}};
    }
    // Which copy the data-set files of ADir are: "old" or "new" when the
    // information file is that copy's byte for byte and the database beside it
    // is whole and holds that copy's company (the copy's hold on its
    // destination attaches to the old database, so its bytes change), else
    // "mixed".
    QString copyIn(const QString &ADir) const
    {
        const QByteArray ini = SeqFileBytes(ADir + QStringLiteral("/tvacc2.ini"));
        const QString db = ADir + QStringLiteral("/tvacc2.fdb");
        if ((ini != m_oldIni && ini != m_newIni) || !tvtest::WholeDatabase(db))
            return QStringLiteral("mixed");
        fb::Database con;
        con.connect({db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        const QString name = tvtest::selectRows(con, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")).value(0);
        con.disconnect();
        if (ini == m_oldIni && name == QStringLiteral("山田商事"))
            return QStringLiteral("old");
        if (ini == m_newIni && name == QStringLiteral("鈴木工業"))
            return QStringLiteral("new");
        return QStringLiteral("mixed");
    }
    // A killed copy's folder as its names tell it: the random parts of the
    // job's names left out, each mark with whether it holds a record.
    static QString stateOf(const QString &ADir)
    {
        static const QRegularExpression random(QStringLiteral("(~sw_|~cp_)[0-9a-z]+"));
        QStringList out;
        for (const QString &e : SeqTreeEntries(ADir)) {
            QString name = QString(e).replace(random, QStringLiteral("\\1*"));
            if (e.endsWith(QLatin1String(".lock")))
                name += QFileInfo(ADir + QLatin1Char('/') + e).size() > 0 ? QStringLiteral(" (record)") : QString();
            out << name;
        }
        return out.join(QLatin1Char('|'));
    }
    QString rowName(int ARec) const
    {
        const int r = view->rowOf(folder(ARec));
        return r < 0 ? QStringLiteral("<no row>")
                     : DataSentakuColumnValue(view->Row(r), dscol::Name, SystemDef.APPDATA).toString();
    }
    void refresh(int ARec) { session->RefreshRow(view->rowOf(folder(ARec))); }

    QByteArray m_oldIni, m_newIni;
};

TEST_F(DataSetCopyKilledTest, KilledAtEveryStepTheFilesAreAllOldOrAllNewAndTheNextCopyEndsWhole)
{
    ASSERT_NO_FATAL_FAILURE(destination(99));
    const QList<TCrashStep> steps = CrashStepsOf(child(99));
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(copyIn(dirOf(99)), QStringLiteral("new"));

    // Each child copies its source through the engine: under CI the places
    // of the commit and those around the engine's lock of the source for the
    // copy (its delta file made and gone); TV_CRASHSTEPS=all runs every place.
    QList<TCrashPoint> points = CrashPointsOfCommit(steps);
    if (!CrashEveryPlace() && qEnvironmentVariableIsEmpty("TV_CRASHSTEPS")) {
        for (const TCrashPoint &p : CrashPoints(steps))
            if (steps.at(p.Step - 1).Path.endsWith(QLatin1String("/tvacc2.fdb.delta")))
                points << p;
        std::sort(points.begin(), points.end(), [](const TCrashPoint &a, const TCrashPoint &b) {
            return a.Step != b.Step ? a.Step < b.Step : a.When < b.When;
        });
    }
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const TCrashStep &s) {
        return s.Path.endsWith(QLatin1String("/tvacc2.fdb.delta"));
    })) << "the source is not locked for the copy";
    QList<TCrashChild> kills;
    for (int i = 0; i < points.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(destination(100 + i));
        kills << child(100 + i).killedAt(points.at(i));
    }
    const QList<TCrashRun> runs = RunCrashChildren(kills);
    // A fresh program: the list read anew, the start's clean-up.
    open();
    RemoveLeftWorkPlaces(SystemDef.APPTEMP);
    bool oldAgain = false, newAgain = false;
    QSet<QString> readStates;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const int rec = 100 + int(i);
        SCOPED_TRACE(runs.at(i).Child.pointText(steps).toStdString());
        ExpectKilledAt(runs.at(i), steps);

        // The folder as the kill left it is met first either by another copy
        // that reads it (the shared data's take after a killed give-back) or
        // by the look at its row; the folder right after one step is the one
        // right before the next, so each meets every state: the copy reads
        // each state once (the names the kill left, and which marks hold a
        // record), at every place with every place asked for.
        const QString state = points.at(i).When == TCrashWhen::After ? stateOf(dirOf(rec)) : QString();
        if (!state.isEmpty() && (!readStates.contains(state) || CrashEveryPlace())) {
            readStates.insert(state);
            ASSERT_TRUE(StandardCopyDataSetFiles(dirOf(rec), local(QStringLiteral("read"))));
            EXPECT_NE(copyIn(local(QStringLiteral("read"))), QStringLiteral("mixed"));
            ASSERT_TRUE(RemoveFolderTree(local(QStringLiteral("read"))));
        }

        // The look at the source's folder: the source online, out of the
        // engine's backup state, as it was, and nothing of the copy beside it.
        const QString from = local(QStringLiteral("src/%1").arg(rec));
        FinishLeftWork(from);
        const std::optional<fb::DatabaseHeader> source = fb::ReadDatabaseHeader(from + QStringLiteral("/tvacc2.fdb"));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->backup, fb::DatabaseHeader::Backup::Normal);
        EXPECT_EQ(SeqTreeEntries(from), DcDataSetFiles);
        EXPECT_EQ(copyIn(from), QStringLiteral("new"));

        // The look at the folder: both files of one copy, nothing of the job.
        FinishLeftWork(folder(rec));
        EXPECT_EQ(SeqTreeEntries(dirOf(rec)), DcDataSetFiles);
        const QString now = copyIn(dirOf(rec));
        const bool isNew = now == QStringLiteral("new");
        EXPECT_NE(now, QStringLiteral("mixed"));
        refresh(rec);
        EXPECT_EQ(rowName(rec), isNew ? QStringLiteral("鈴木工業") : QStringLiteral("山田商事"));
        EXPECT_EQ(SeqTreeEntries(dirOf(rec)), DcDataSetFiles);

        // The same copy again ends whole: once for each state the looks
        // left (after every kill with every place asked for).
        if (isNew ? newAgain : oldAgain)
            continue;
        (isNew ? newAgain : oldAgain) = !CrashEveryPlace();
        EXPECT_TRUE(StandardCopyDataSetFiles(local(QStringLiteral("DATA/0003")), dirOf(rec)));
        EXPECT_EQ(copyIn(dirOf(rec)), QStringLiteral("new"));
        EXPECT_EQ(SeqTreeEntries(dirOf(rec)), DcDataSetFiles);
    }
    EXPECT_TRUE(oldAgain || CrashEveryPlace());
    EXPECT_TRUE(newAgain || CrashEveryPlace());
    EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
}

// An older program copied every file under "~<name>.part" first and renamed
// them in one by one: killed before the renames or between them, it left its
// parts beside files that are each whole. The look removes the parts only.
TEST_F(DataSetCopyKilledTest, TheLookRemovesTheOlderProgramsCopyParts)
{
    const struct {
        const char *what;
        QStringList parts;
        bool dbRenamed; // the database was renamed in before the kill
    } cases[] = {
        {"killed before the renames", {QStringLiteral("~tvacc2.fdb.part"), QStringLiteral("~tvacc2.ini.part")}, false},
        {"killed between the renames", {QStringLiteral("~tvacc2.ini.part")}, true},
    };
    int rec = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(destination(++rec));
        for (const QString &part : c.parts) {
            const QString name = part.mid(1).chopped(5);
            ASSERT_TRUE(QFile::copy(local(QStringLiteral("DATA/0003/")) + name, dirOf(rec) + QLatin1Char('/') + part));
        }
        if (c.dbRenamed) {
            ASSERT_TRUE(QFile::remove(dirOf(rec) + QStringLiteral("/tvacc2.fdb")));
            ASSERT_TRUE(QFile::copy(local(QStringLiteral("DATA/0003/tvacc2.fdb")), dirOf(rec) + QStringLiteral("/tvacc2.fdb")));
        }
        open();
        refresh(rec);
        EXPECT_EQ(SeqTreeEntries(dirOf(rec)), DcDataSetFiles);
        EXPECT_TRUE(tvtest::WholeDatabase(dirOf(rec) + QStringLiteral("/tvacc2.fdb")));
        EXPECT_EQ(rowName(rec), c.dbRenamed ? QStringLiteral("鈴木工業") : QStringLiteral("山田商事"));
    }
}
