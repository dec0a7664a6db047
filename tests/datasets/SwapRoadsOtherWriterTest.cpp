// The roads that replace a live data set beside the rebuild, the update and
// the paste onto a data set, each while another program writes into the data
// set every 50 ms, on the engine as installed and on one set for several
// programs at once: the restore onto a data set, the copy of a data set's
// files (the shared data's take and give-back) and the paste onto a shared
// area. Every row the other program
// committed is in the data set afterwards and no sequence value is handed
// out twice, or the job refused and said why.
#include "BooksChecks.h"
#include "DataSentakuSeqFixture.h"
#include "OtherWriter.h"

#include "database/DataInfomation.h"
#include "database/DataSetHold.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/DataSetMarks.h"
#include "datasets/GassanDataCtl.h"
#include "datasets/ServerAreaList.h"
#include "datasets/ServerAreaPaste.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/PathMap.h"

namespace {

// Set in the second programs: the first program's folder, the road ("restore",
// "copy", "area") and the number of the data set there, the writer's data set.
const char *SwRoot = "TV_SWAPROADS_WRITER_ROOT";
const char *SwRoad = "TV_SWAPROADS_WRITER_ROAD";
const char *SwRec = "TV_SWAPROADS_WRITER_REC";
const char *SwWriter = "TV_SWAPROADS_WRITER_DB";

// What every road's refusal says of the other program.
const QString SwOtherProgram = QStringLiteral("他のプログラムがデータに接続");
// The restore's refusal of a data set in use at its start.
const QString SwInUse = QStringLiteral("他のオペレータが使用中");

// The shared areas (below "server" of the first program's folder), the
// source area of a paste and the area of row ARec.
const QString SwShare = QStringLiteral("S:\\zovizavidiv2");
QString swArea(int ARec)
{
    return SwShare + QStringLiteral("\\sv%1").arg(ARec, 4, 10, QLatin1Char('0'));
}

} // namespace

class SwapRoadsOtherWriterTest : public TSecondProgramFixture<DataSentakuSeqTest> {
protected:
    const char *secondProgramVariable() const override
    {
        return qEnvironmentVariableIsEmpty(SwWriter) ? SwRoot : SwWriter;
    }
    void SetUp() override
    {
        ensureCoreApp(); // the restore's worker reports its end through the event loop
        TSecondProgramFixture<DataSentakuSeqTest>::SetUp();
    }
    // A data set in the shared area of row ARec, with its information file.
    void areaDataSet(int ARec, const QString &AName)
    {
        const QString sub = QStringLiteral("server/zovizavidiv2/sv%1").arg(ARec, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir(m_root).mkpath(sub));
        copyDb("tvacc2", sub.toLatin1().constData());
        TGassanDataCtl ctl(DM);
        ctl.setParentAccDataPath(swArea(ARec));
        ctl.SetGassanDataKbn(GassanNormal, 0);
        TDataInfomation w;
        TDataInfomationRec info;
        ASSERT_EQ(w.GetDataInfoRec(swArea(ARec), info), 1);
        info.Status = vqdsNone;
        info.DataListName = AName;
        info.GassanDataKbn = GassanNormal;
        w.WriteIniFile(swArea(ARec), DataIniSectionInfo, info);
        w.WriteIniFile(swArea(ARec), DataIniSectionStatus, info);
    }
    // The writer cases of the swap (SwapWriterCases) on the road ARoad
    // ("restore": of the backup of a data set in "X:\bk"; "copy": of a data
    // set of the job's program; "area": of the area of row 1 onto another),
    // whose own step ADuring (null: none) lets the writer in meanwhile.
    void runCases(const char *ARoad, const char *ADuring);
};

// The second programs: the writer, or the job onto the first program's data
// set, stopping at its steps and answering its result and texts.
TEST_F(SwapRoadsOtherWriterTest, SecondProgram)
{
    if (!qEnvironmentVariableIsEmpty(SwWriter)) {
        tvtest::RunOtherWriter(qEnvironmentVariable(SwWriter));
        return;
    }
    PathMap::setMapping(QStringLiteral("W:"), qEnvironmentVariable(SwRoot));
    // Both programs are of one installation: its data folders are theirs.
    SetDeletableRoots({QStringLiteral("X:\\"), QStringLiteral("W:\\")});
    const QString road = qEnvironmentVariable(SwRoad);
    const int rec = qEnvironmentVariableIntValue(SwRec);
    const QString dest = QStringLiteral("W:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0'));
    TDataSetHold::SetStepHookForTests([](const char *AStep) { tvtest::OwStep(AStep); });
    bool done = false;
    if (road == QLatin1String("restore")) {
        listRow(1, rec, dest, QStringLiteral("先データ"), {{"VER_MAJOR", 17}});
        open();
        focus(dest);
        SeqListBoxes boxes; // agreed, when the data sets differ
        auto m = session->Maintenance();
        m->setWorkerRun([](TBackupRestoreThread &AWorker) {
            tvtest::OwStep("restoring");
            // Restored into its stage, before the swap.
            AWorker.OnRestoredCopy = [] {
                tvtest::OwStep("restored");
                return true;
            };
            AWorker.RunToEnd();
        });
        TDataSetMaintenance::TRestoreJob job;
        job.SourceFolder = QStringLiteral("W:\\bk");
        session->AimJobAt(job, dest, view->Row(view->FocusedRow()), false);
        job.WorkFolder = SystemDef.APPTEMP;
        done = m->Restore(job) == 1;
    } else if (road == QLatin1String("area")) {
        // The shared areas' window: the source's mark and status, then the paste.
        PathMap::setMapping(QStringLiteral("S:"), qEnvironmentVariable(SwRoot) + QStringLiteral("/server"));
        SetDeletableRoots({QStringLiteral("X:\\"), QStringLiteral("W:\\"), QStringLiteral("S:\\")});
        const QString source = swArea(1);
        TServerListReadArgs args;
        args.KyoyuDataPath = SwShare;
        ReadServerAreaList(*DM, vqrmDir, args);
        TWorkMark mark(TWorkMark::Copy, source);
        ASSERT_TRUE(mark.Take().Free());
        ASSERT_TRUE(ClaimDataStatus(*DM, vqatSA, source, vqdsCopy, false));
        TServerListRead read = ReadServerAreaList(*DM, vqrmDataBase, args);
        TDataSentakuListCtl list(DM);
        list.setAppType(vqatSA);
        list.setDataListMode(vqdlKyoyuList);
        TServerAreaPaste paste(*DM, list, vqatSA);
        paste.setTreeCopyProc([](const QString &AFrom, const QString &ATo) {
            const bool copied = CopyFolderTree(AFrom, ATo, {}, true);
            tvtest::OwStep("copied");
            return copied;
        });
        TServerAreaPaste::TJob job;
        for (TDataSentakuRec &e : read.DataList) {
            if (e.Data.DataPath == source) {
                job.SourceEntry = e;
                job.CopyData = e.Data;
                job.CopyData.DataListName = ServerCopyListName(e.Data.DataListName);
            }
            if (e.Data.DataPath == swArea(rec))
                job.DestEntry = &e;
        }
        ASSERT_NE(job.DestEntry, nullptr);
        job.SourcePath = source;
        job.DestPath = swArea(rec);
        SeqListBoxes boxes; // the comparison's agreement
        done = paste.Paste(job) == 1;
    } else {
        ASSERT_NO_FATAL_FAILURE(dataSet(1, "元データ"));
        // The copied file is written by a writer of any user once in place.
        tvtest::OpenToWriters(PathMap::toLocal(folder(1)) + QStringLiteral("/tvacc2.fdb"));
        done = CopyDataSetFiles(folder(1), dest);
    }
    TDataSetHold::SetStepHookForTests({});
    tvtest::OwSay(QStringLiteral("@answer %1 ").arg(int(done)) + texts().join(QLatin1Char('|')));
}

void SwapRoadsOtherWriterTest::runCases(const char *ARoad, const char *ADuring)
{
    const bool restore = QByteArray(ARoad) == "restore";
    const bool area = QByteArray(ARoad) == "area";
    if (area) {
        PathMap::setMapping(QStringLiteral("S:"), local(QStringLiteral("server")));
        ASSERT_NO_FATAL_FAILURE(areaDataSet(1, QStringLiteral("元データ")));
        tvtest::OpenToWriters(PathMap::toLocal(swArea(1)) + QStringLiteral("/tvacc2.fdb"));
    }
    if (restore) {
        // The backup restored: of a data set open to writers of any user.
        ASSERT_NO_FATAL_FAILURE(dataSet(2, "元データ"));
        tvtest::OpenToWriters(PathMap::toLocal(folder(2)) + QStringLiteral("/tvacc2.fdb"));
        ASSERT_NO_FATAL_FAILURE(backUpRow(2));
        session.reset();
    }
    const tvtest::TClassicEngineRoot classicEngine;
    const QString &classic = classicEngine.root();
    ASSERT_FALSE(classic.isEmpty());
    // The pastes lose a write made and gone during them, the restore one of
    // a program there at its start; the restore's placed data set is kept
    // from another program until the restore has read it again.
    QList<tvtest::TWriterCase> cases =
        tvtest::SwapWriterCases(ADuring, area ? tvtest::TWriterVisit::Once : tvtest::TWriterVisit::HeldAtStart);
    if (restore)
        cases += {"installed, once placed", false, "placed"};
    for (int i = 0; i < cases.size(); ++i) {
        const tvtest::TWriterCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const int rec = 3 + i;
        if (area) {
            ASSERT_NO_FATAL_FAILURE(areaDataSet(rec, QStringLiteral("先データ")));
        } else {
            ASSERT_NO_FATAL_FAILURE(dataSet(rec, "先データ"));
        }
        const QString dest = area ? swArea(rec) : folder(rec);
        const QString db = PathMap::toLocal(dest) + QStringLiteral("/tvacc2.fdb");

        tvtest::TWriterRun run;
        ASSERT_NO_FATAL_FAILURE(
            tvtest::RunWriterCase(c, classic,
                                  {.test = QStringLiteral("SwapRoadsOtherWriterTest.SecondProgram"),
                                   .job = ARoad,
                                   .writerVariable = QString::fromLatin1(SwWriter),
                                   .db = db,
                                   .jobEnv = {{QString::fromLatin1(SwRoot), m_root},
                                              {QString::fromLatin1(SwRoad), QString::fromLatin1(ARoad)},
                                              {QString::fromLatin1(SwRec), QString::number(rec)}}},
                                  &run));
        const QString &text = run.text;
        EXPECT_TRUE(tvtest::WholeDatabase(db));
        EXPECT_EQ(status(dest), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(dest)), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        if (c.visit == tvtest::TWriterVisit::HeldAtStart) {
            // It had the data set when the job began (also through an engine
            // of its own): refused then, whatever it did later.
            EXPECT_FALSE(run.done);
            EXPECT_TRUE(text.contains(restore ? SwInUse : SwOtherProgram)) << text.toStdString();
        } else if (c.visit == tvtest::TWriterVisit::Once) {
            // It came, wrote and went before the swap: the swap sees the write.
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(run.done);
            EXPECT_TRUE(text.contains(SwOtherProgram)) << text.toStdString();
        } else if (QLatin1String(c.attachAt) == QLatin1String("placed")) {
            // The restore read its data set again before the other program
            // got it, and no box says otherwise.
            EXPECT_TRUE(run.done) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("接続処理に失敗"))) << text.toStdString();
        } else if (!*c.attachAt) {
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(run.done);
            EXPECT_FALSE(text.isEmpty());
        } else if (QLatin1String(c.attachAt) == QLatin1String("after")) {
            // Nobody came: the job's own attachments alone keep nothing out.
            EXPECT_TRUE(run.done) << text.toStdString();
        } else if (QLatin1String(c.attachAt) == QLatin1String("shut")) {
            // Shut down to everyone, its owner too: kept out until the new
            // data set is in place, which it then writes into.
            EXPECT_FALSE(run.attached);
            EXPECT_TRUE(run.done) << text.toStdString();
        } else if (c.classic) {
            // The other program was let in: its attachment keeps the new data set out.
            EXPECT_TRUE(run.attached);
            EXPECT_FALSE(run.done);
            EXPECT_TRUE(text.contains(SwOtherProgram)) << text.toStdString();
        } else {
            // The embedded engine keeps the file to the job's program while
            // it holds it; one that comes as the hold goes keeps the copy out.
            EXPECT_TRUE(run.done || text.contains(SwOtherProgram)) << text.toStdString();
        }
    }
}

// The writer attaches before the restore, once it restored into its stage,
// at the hold's last look before the swap, once the old file is shut down for
// it, or once the restore is over; or it writes once and leaves meanwhile, or
// it has the data set at the restore's start and leaves meanwhile.
TEST_F(SwapRoadsOtherWriterTest, TheRestoreKeepsEveryCommittedRowOrSaysWhy)
{
    runCases("restore", "restored");
}

// The same around the paste of one shared area onto another.
TEST_F(SwapRoadsOtherWriterTest, ThePasteOntoAnAreaKeepsEveryCommittedRowOrSaysWhy)
{
    runCases("area", "copied");
}

// The same around the copy of a data set's files onto the data set.
TEST_F(SwapRoadsOtherWriterTest, TheDataSetCopyKeepsEveryCommittedRowOrSaysWhy)
{
    runCases("copy", nullptr);
}
