// The maintenance keys of the selection dialog driven through its keys and
// buttons over a stand-alone system database with two groups, and the folder
// choosers of backup and restore.
#include "DialogTestFixture.h"
#include "SecondProgram.h"
#include "TestDatabases.h"

#include "app/DataHason.h"
#include "database/BackupTrailer.h"
#include "database/DataInfomation.h"
#include "datasets/CloudShareIO.h"
#include "datasets/CloudShareService.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/DataSetStatusServices.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DataSentakuBoxUi.h"
#include "dialogs/DataSentakuModel.h"
#include "dialogs/FileOperationBox.h"
#include "dialogs/ListMessageBox.h"
#include "controls/AnimeProgressDialog.h"
#include "controls/InputDlg.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"
#include "foundation/MessageSink.h"
#include "foundation/ProcessLauncher.h"
#include "foundation/RegIniValues.h"
#include "foundation/ShellHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <optional>
#include <stdexcept>

namespace {

// Takes over both list-message hooks for its lifetime and puts the former ones back at the end.
// The hooks hold a pointer to this object, so it has to stay in place while they are installed,
// and a test declares it before it opens the dialog.
struct ListAnswers {
    // Questions and plain messages land in the same list. An empty list therefore proves that
    // neither kind appeared, while a count of one does not tell by itself which of the two it was.
    QList<TListMessage> asked;
    // Read at the moment a question comes, so a test can change it between two key presses: the
    // delete case below first declines with false, then agrees with true.
    bool answer = true;
    TListAskProc previous;
    TListMessageProc previousShow;
    ListAnswers()
    {
        previous = SetListAskProc([this](const TListMessage &m) {
            asked << m;
            return answer;
        });
        previousShow = SetListMessageProc([this](const TListMessage &m) { asked << m; });
    }
    ~ListAnswers()
    {
        SetListAskProc(previous);
        SetListMessageProc(previousShow);
    }
};

// A cloud-share service that answers from the test and records each call
// with the folder; `during` looks at the dialog while a transfer runs.
struct FakeCloud : ICloudShareService {
    // The result each of these three calls gives back. 0 counts as done; the cloud cases below
    // also use 3, 5 and 9 as failures and 10 as a result that ends the receive without a release.
    // Receive and Send have no such field and answer 0.
    int receiveLatest = 0, release = 0, sendBack = 0;
    QStringList calls;
    // May stay empty. It runs inside the call, while the dialog is still waiting for the service,
    // which is the one moment when disabled panels or a row lock can be observed.
    std::function<void()> during;
    int Receive(const QString &f) override { return record(QStringLiteral("Receive"), f, 0); }
    int Send(const QString &f) override { return record(QStringLiteral("Send"), f, 0); }
    int ReceiveLatest(const QString &f) override { return record(QStringLiteral("ReceiveLatest"), f, receiveLatest); }
    int ReleaseArea(const QString &f) override { return record(QStringLiteral("ReleaseArea"), f, release); }
    int SendBack(const QString &f) override { return record(QStringLiteral("SendBack"), f, sendBack); }
    // Logs the call as one string, such as "ReceiveLatest X:\DATA\0001", so a whole sequence
    // compares as a list. The log entry is made before the callback runs. The result was passed in
    // before that too, so a callback that changes a result field affects the next call, not the
    // current one.
    int record(const QString &what, const QString &folder, int result)
    {
        calls << what + QLatin1Char(' ') + folder;
        if (during)
            during();
        return result;
    }
};

// Installs a cloud service for one scope and puts the previous one back. It owns nothing: the
// service must be declared before this object so that it is destroyed after it. A null pointer is
// how the tests run the dialog with no service at all.
struct ScopedCloud {
    ICloudShareService *previous;
    explicit ScopedCloud(ICloudShareService *s) : previous(setCloudShareService(s)) {}
    ~ScopedCloud() { setCloudShareService(previous); }
};

// The folder as the dialog and the list name it. The same folder is reached on disk through
// local("DATA/0001"), and the tests use the first form for calls into the program and the second
// for checking files.
const QString Folder1 = QStringLiteral("X:\\DATA\\0001");

// The data set validation the program puts in, for one case.
struct ProgramValidation {
    // The flag and the hook are set together, so the validation is both asked for and available.
    // The destructor sets the flag to 0 instead of a remembered value, so two of these objects
    // must not overlap.
    ProgramValidation()
    {
        SystemDef.DataHasonCheck = 1;
        InstallShellHooks(CheckDataHason);
    }
    ~ProgramValidation()
    {
        ClearShellHooks();
        SystemDef.DataHasonCheck = 0;
    }
    // A copy would switch the validation off in its own destructor while the first object is still
    // meant to keep it on.
    ProgramValidation(const ProgramValidation &) = delete;
    ProgramValidation &operator=(const ProgramValidation &) = delete;
};

// Carries the database path from the case that starts the second program to the test that plays
// it. The holding helper of the fixture sets it for the child process; without it that test skips
// itself.
constexpr char RestoreHolderVariable[] = "TV_RESTORE_HOLDER_DB";

} // namespace

// Gives each case a group 1 with a filled row 1 and an empty row 2, and a group 2 whose row 1
// names the same folder X:\DATA\0001 under another name. The overlap is deliberate in its effect:
// an update that forgets the group would change the second row, and several cases check that its
// name survives. Cases open the dialog through run, find rows by folder and press keys, then read
// the list, the files and the recorded messages.
class DataSentakuMaintenanceTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        // Stand-alone is the starting point for all derived fixtures. The server fixture switches
        // the type only after this set-up has built its data.
        AppType = vqatSA;
        SystemDef.APPDATA = QStringLiteral("X:\\");
        SystemDef.APPTEMP = QStringLiteral("X:\\temp");
        SystemDef.INI = QStringLiteral("X:\\ini");
        SystemDef.USER = QStringLiteral("X:\\user");
        for (const char *d : {"temp", "ini", "user"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(d)));
        // F5 refuses the folder named here as the one used last time, so a value left over from
        // another case would block the deletions that are expected to work.
        SystemDef.IBPATHDAT.clear();
        SystemDef.OPLevel = 9; // every data set open to the operator
        dataSet(1, "A-01", "山田商事");
        // A row with a path but no name, and no folder behind it. It is the destination for
        // pasting, restoring and creating, and the tests treat the appearance of DATA/0002 as
        // proof that something was made.
        listRow(1, 2, QStringLiteral("X:\\DATA\\0002"), QString());
        listRow(2, 1, QStringLiteral("X:\\DATA\\0001"), QStringLiteral("別グループ"), {{"DATACODE", QStringLiteral("999")}});
    }

    // Builds a data set in the three places that describe it: its database, its list row and its
    // information file. Name and code have to agree in all of them. A restore asks for agreement
    // when it finds a difference, so a mismatch here would add questions to cases that expect
    // none.
    void dataSet(int rec, const char *code, const char *name)
    {
        // The number is padded to four digits: rec 1 gives DATA/0001 and rec 12 would give
        // DATA/0012. The path built further down for the list row pads the same way, so both point
        // to one folder.
        const QString sub = QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir(m_root).mkpath(sub));
        copyDb("tvacc2", sub.toLatin1().constData());
        // The data set names itself as its row and its file do.
        exec(local(sub + QStringLiteral("/tvacc2.fdb")),
             QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='%1', SHOUGOU='%1', SCODE1='%2' WHERE REC=1")
                 .arg(QString::fromUtf8(name), QString::fromUtf8(code)));
        const QString path = QStringLiteral("X:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0'));
        listRow(1, rec, path, QString::fromUtf8(name),
                {{"VER_MAJOR", 17}, {"VER_TEXT", QStringLiteral("17.0.0")}, {"DATACODE", QString::fromUtf8(code)}});
        TDataInfomation w;
        TDataInfomationRec info;
        // The record is first filled from the data set itself and only then are status, code and
        // list name overwritten, so the other fields match the copied database. The database has
        // to be in place before this call.
        ASSERT_EQ(w.GetDataInfoRec(path, info), 1);
        // The resting state. The status helper below reads it back as 1, the value the cases
        // expect again after each operation has ended.
        info.Status = vqdsNone;
        info.Code = QString::fromUtf8(code);
        info.DataListName = QString::fromUtf8(name);
        // Both sections are written from the same record, so the description and the status in the
        // file start out consistent.
        w.WriteIniFile(path, DataIniSectionInfo, info);
        w.WriteIniFile(path, DataIniSectionStatus, info);
    }

    // The data set in DATA\0001 shared through the cloud on line 3.
    void makeCloudShared()
    {
        // Sharing is recorded twice: as a line number for the server and folder, here 3, and as
        // the CLOUD mark of the list row. Restores are checked to keep both. Clearing the CLOUD
        // mark alone is enough to get past the delete refusal, as the F5 refusal case shows.
        ASSERT_TRUE(TCloudShareIO(DM).UpdateCloudShareLine(SystemDef.SERVERNAME, Folder1, 3));
        exec(m_def, QStringLiteral("UPDATE DATALIST SET CLOUD=1 WHERE GROUPID=1 AND REC=1"));
    }
    QStringList listDump() const
    {
        // A snapshot for comparing the list before and after an operation. The ordering makes the
        // two lists comparable entry by entry. DATALOCK and DATA_STATUS are included, so a lock
        // left behind counts as a change; SHOUGOU and the status in the information files are not,
        // and need their own checks.
        return def(QStringLiteral("SELECT GROUPID, REC, PASNAME, ENTTEXT, CLOUD, DATALOCK, DATA_STATUS, GASSAN FROM DATALIST "
                                  "ORDER BY GROUPID, REC"))
               + def(QStringLiteral("SELECT GROUPID, REC, ROWNO, PASNAME FROM CHILD_DATALIST ORDER BY GROUPID, REC, ROWNO"));
    }
    // A merged data set in DATA\%.4d with branch folders (each a copy of the
    // data set) and the branch rows; rows lists branch rows without folders.
    void mergedDataSet(int rec, const char *name, QList<int> branches, int rows = 0)
    {
        // Starts from an ordinary data set and turns it into a merged one. Branch numbers get a
        // folder, a database and a row; the extra rows get a row only. {1, 2, 3} gives three
        // complete branches, while an empty list with 99 rows gives a full data set without
        // copying 99 databases.
        dataSet(rec, "M-01", name);
        const QString path = QStringLiteral("X:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0'));
        const QString db = local(QStringLiteral("DATA/%1/tvacc2.fdb").arg(rec, 4, 10, QLatin1Char('0')));
        exec(m_def, QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE GROUPID=1 AND REC=%1").arg(rec));
        // The stored count has to equal the rows inserted below: three branches and no extra rows
        // give 3, no branches and 99 rows give 99. The limit check and the add and delete cases
        // depend on this agreement.
        const int count = int(branches.size()) + rows;
        // UPDATE OR INSERT with MATCHING works whether or not the copied database already has the
        // setting, and never leaves two entries for one key.
        for (const auto &kv : {std::pair{"合算データ区分", 1}, std::pair{"合算データ数", count}})
            exec(db, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','%1','整数','%2') "
                                    "MATCHING (AGROUP,ACODE)")
                         .arg(QString::fromUtf8(kv.first))
                         .arg(kv.second));
        TDataInfomation w;
        TDataInfomationRec info;
        // Reads back what dataSet wrote, so that only the merge kind changes and the name, code
        // and status stay. The section of the status is left as it was.
        w.ReadIniFile(path, info);
        info.GassanDataKbn = GassanMerged;
        w.WriteIniFile(path, DataIniSectionInfo, info);
        // Counts on from the branch loop into the loop of extra rows, so ROWNO has no gap and no
        // duplicate. It is a running number, not the branch number: branches {2, 5} would get rows
        // 1 and 2.
        int row = 0;
        for (int b : branches) {
            const QString sub = QStringLiteral("DATA/%1/%2").arg(rec, 4, 10, QLatin1Char('0')).arg(b, 3, 10, QLatin1Char('0'));
            ASSERT_TRUE(QDir(m_root).mkpath(sub));
            copyDb("tvacc2", sub.toLatin1().constData());
            const QString bpath = path + QStringLiteral("\\%1").arg(b, 3, 10, QLatin1Char('0'));
            // A branch starts as a copy of the merged record, so it shares name, code and status
            // and differs in its merge kind alone.
            TDataInfomationRec bi = info;
            bi.GassanDataKbn = GassanBranch;
            w.WriteIniFile(bpath, DataIniSectionInfo, bi);
            w.WriteIniFile(bpath, DataIniSectionStatus, bi);
            // The branch database is marked as well as its information file. The value is 10 here
            // against 1 in the merged data set, so each database tells by itself which of the two
            // it is.
            exec(local(sub + QStringLiteral("/tvacc2.fdb")),
                 QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','合算データ区分','整数','10') "
                                "MATCHING (AGROUP,ACODE)"));
            insert("CHILD_DATALIST", {{"REC", rec}, {"ROWNO", ++row}, {"GROUPID", 1}, {"PASNAME", bpath},
                                      {"ENTTEXT", QString::fromUtf8(name)}, {"GASSAN", int(GassanBranch)}});
        }
        for (int i = 0; i < rows; ++i) {
            ++row;
            // The folder name is taken from the running row number, so the first extra row after
            // no branches is 001 and the last of 99 is 099. No such folder is made on disk.
            insert("CHILD_DATALIST", {{"REC", rec}, {"ROWNO", row}, {"GROUPID", 1},
                                      {"PASNAME", path + QStringLiteral("\\%1").arg(row, 3, 10, QLatin1Char('0'))},
                                      {"ENTTEXT", QString::fromUtf8(name)}, {"GASSAN", int(GassanBranch)}});
        }
    }
    QString mergedSetting(int rec, const char *code) const
    {
        // Reads the merged data set's own database, not the list. A missing setting comes back as
        // an empty string through value(0), so a comparison fails cleanly instead of reading past
        // the end.
        return rows(local(QStringLiteral("DATA/%1/tvacc2.fdb").arg(rec, 4, 10, QLatin1Char('0'))),
                    QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='%1'").arg(QString::fromUtf8(code)))
            .value(0);
    }

    // Reads the status from the information file of the folder, independent of the list row and of
    // what the dialog shows. The cases meet 6 while a copy is marked, 9 while new data is being
    // created and 1 at rest.
    int status(const QString &path) const
    {
        TDataInfomation r;
        TDataInfomationRec info;
        r.ReadIniFile(path, info);
        return int(info.Status);
    }

    // Opens the dialog as the main program does and acts on it.
    void run(const std::function<void(TDataSentakuBox &)> &act)
    {
        // Makes sure the callback really ran. Without it a dialog that never opened would skip all
        // the checks inside and the case would pass.
        bool acted = false;
        // Queued before the dialog is opened, because the opening call does not return until the
        // dialog closes. The timer fires once the dialog's own event loop turns, with the dialog
        // as the active modal window.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<TDataSentakuBox *>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no selection dialog";
                return;
            }
            acted = true;
            act(*box);
            // A callback may leave the dialog open, also when a failed ASSERT leaves the callback
            // early. Closing it here lets the opening call return, so the case ends.
            if (box->isVisible())
                box->done(mrCancel);
        });
        SyoriKidou(DataSentakuProcessName, 1, QStringLiteral("SyoriType=0"));
        EXPECT_TRUE(acted);
    }
    static int rowOfFolder(TDataSentakuBox &box, const QString &folder)
    {
        // Compares the local folder without regard to case and returns the first match, or -1. A
        // shared data set is therefore found by its working folder, not by the shared path in its
        // row. Row numbers can shift when the list is read again, so cases look the row up anew
        // after an operation that changes it.
        for (int r = 0; r < box.model()->rowCount(); ++r)
            if (box.GetLocalDataPath(r).compare(folder, Qt::CaseInsensitive) == 0)
                return r;
        return -1;
    }
    static void press(TDataSentakuBox &box, int row, Qt::Key key)
    {
        // The order matters: the function keys depend on the focused row, for example F3 reads as
        // adding a branch on a merged data set. The row is focused first, the keys are brought up
        // to date, and only then is the key sent. The click is handled before this returns,
        // including any modal window it opens, so whatever should act on that window must be
        // queued beforehand.
        box.FocusRow(row);
        box.cxGrid1()->setFocus();
        box.UpdateFunctionKeys();
        QTest::keyClick(box.cxGrid1(), key);
    }
    // AKey on ARow while a second program keeps ADataBase open (the engine as
    // installed keeps the file to it): the texts shown then. A chooser that
    // opens all the same fails the case and is closed, so that the case ends.
    static QStringList pressWhileAnotherProgramHolds(TDataSentakuBox &box, int row, Qt::Key key,
                                                     const QString &ADataBase, RecordingMessageSink &sink)
    {
        QProcess other;
        // The second program is the test of this name further down, run in a process of its own.
        // The string has to match that test's suite and name; renaming one without the other
        // leaves nothing that holds the database.
        StartSecondProgram(other, QStringLiteral("DataSentakuRestoreHeldDataSet.SecondProgram"),
                           {{QString::fromLatin1(RestoreHolderVariable), ADataBase}});
        QString out;
        // Waits for the line that reports the open database. Pressing the key earlier would be a
        // race in which the file may still be free.
        WaitForSecondProgram(other, QStringLiteral("@attached"), &out);
        // A failed ASSERT inside a helper only leaves that helper, so the failure is looked up
        // here. The empty list returned then does not match the one message the callers expect.
        if (::testing::Test::HasFatalFailure())
            return {};
        bool chooserShown = false;
        // Queued before the key because a chooser would run its own event loop inside the press.
        // Cancelling it there is what lets the press return, and the flag turns the unexpected
        // window into a failure.
        QTimer::singleShot(0, [&] {
            if (auto *c = qobject_cast<TFileOperationBox *>(QApplication::activeModalWidget())) {
                chooserShown = true;
                c->btnCancel()->click();
            }
        });
        // Cleared directly before the key so that the returned texts belong to this press alone.
        // The callers compare the whole list, so a second message would fail the case too.
        sink.clear();
        press(box, row, key);
        EXPECT_FALSE(chooserShown);
        QStringList texts;
        for (const auto &m : sink.entries())
            texts << m.text;
        // The holder is dealt with only after the key has been handled and the texts are
        // collected. If it ended earlier the file would be free and the refusal would not be
        // exercised.
        ExpectSecondProgramPassed(other, out);
        return texts;
    }
};

// The second program of the cases on a held data set: keeps it open until its input ends.
TEST(DataSentakuRestoreHeldDataSet, SecondProgram)
{
    // In an ordinary run of the suite the variable is not set and the test skips itself. It has
    // work to do only when the holding helper has started it with a path.
    const QString db = qEnvironmentVariable(RestoreHolderVariable);
    if (db.isEmpty())
        GTEST_SKIP() << "runs as the second program of a two-program case";
    // Set before the database is opened, because this process starts fresh and shares no settings
    // of the process that launched it beyond the environment it was given.
    tvtest::TestDatabases::useEmbeddedEnvironment();
    KeepDatabaseOpenUntilInputEnds(db);
}

// Walks through the three ways a marked copy can end: on its own row, by Escape and by pasting.
// Each is checked on the dialog's mark and on the status file, since the mark lives in the window
// while the status 6 is visible to others and has to return to 1 every time.
TEST_F(DataSentakuMaintenanceTest, F2MarksTheSourceAndPastesOntoAnEmptyRow)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    run([&](TDataSentakuBox &box) {
        const int src = rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"));
        const int dst = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        ASSERT_GE(src, 0);
        ASSERT_GE(dst, 0);
        // Marking and pasting onto the own row ends the copy.
        press(box, src, Qt::Key_F2);
        EXPECT_TRUE(box.CopyMarked()) << box.FKey(dskF2)->text().toStdString();
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 6);
        // The same key has two meanings, and its caption is how the operator learns which one is
        // active: copy before marking, paste while a source is marked.
        EXPECT_EQ(box.FKey(dskF2)->text(), QStringLiteral("F2:貼り付け"));
        shot(&box, "data_sentaku_copy_marked");
        press(box, src, Qt::Key_F2);
        EXPECT_FALSE(box.CopyMarked());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 1);
        // Escape abandons a marked copy.
        press(box, src, Qt::Key_F2);
        QTest::keyClick(box.cxGrid1(), Qt::Key_Escape);
        EXPECT_FALSE(box.CopyMarked());
        // Escape is spent on the marked copy. It must not close the dialog as well, or the rest of
        // the case would act on a closed window.
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 1);
        // Onto the empty row.
        press(box, src, Qt::Key_F2);
        press(box, dst, Qt::Key_F2);
        EXPECT_FALSE(box.CopyMarked());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 1);
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0002")), 1);
        // Looked up again because the paste changes the list. The pasted row carries the source's
        // name with a suffix, which tells it apart from the original.
        const int pasted = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        EXPECT_EQ(box.GetRowRec(pasted).DataListName, QStringLiteral("山田商事～コピー"));
    });
    // Checked after the dialog has closed, straight from the database, so the result does not
    // depend on what the list on screen holds.
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=1 AND REC=2")),
              QStringList{QStringLiteral("山田商事～コピー")});
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=2 AND REC=1")), QStringList{QStringLiteral("別グループ")});
    EXPECT_TRUE(QFileInfo(local("DATA/0002/tvacc2.fdb")).isFile());
}

// One row is taken through three presses: refused as the data set used last, declined by the
// operator, then agreed to. The files are checked after each of the later two, so a deletion that
// starts before the answer is noticed.
TEST_F(DataSentakuMaintenanceTest, F5RefusesTheLastDataSetAndDeletesOnlyAfterAgreement)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    // Names the row's own folder as the last one used. It is cleared again inside the dialog,
    // which shows that the check reads the current value at each press instead of one kept from
    // the opening.
    SystemDef.IBPATHDAT = QStringLiteral("X:\\DATA\\0001");
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"));
        press(box, row, Qt::Key_F5);
        EXPECT_EQ(sink.last().text, QStringLiteral("このデータは前回起動データのため削除は行えません。"));
        // The refusal goes to the message sink, while the confirmation goes through the list hook.
        // The empty list proves that the operator was not asked about a deletion that cannot
        // happen.
        EXPECT_TRUE(answers.asked.isEmpty());
        SystemDef.IBPATHDAT.clear();
        answers.answer = false;
        press(box, row, Qt::Key_F5);
        ASSERT_EQ(answers.asked.size(), 1);
        EXPECT_EQ(answers.asked[0].Agree, QStringLiteral("データの削除に同意します"));
        EXPECT_TRUE(QFileInfo(local("DATA/0001/tvacc2.fdb")).isFile());
        answers.answer = true;
        press(box, row, Qt::Key_F5);
        EXPECT_FALSE(QFileInfo::exists(local("DATA/0001")));
    });
    // The row of group 2 names the very folder that was just deleted, and still keeps its name:
    // the deletion clears the list by group and number, not by path.
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=2 AND REC=1")), QStringList{QStringLiteral("別グループ")});
}

// The plain case: no creating program is set up and no launcher is replaced. The press has to end
// in a message that names the missing program, and the folder for the new data must not be left
// behind.
TEST_F(DataSentakuMaintenanceTest, NewDataWithoutItsCreatorMakesNoFolder)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        press(box, row, Qt::Key_F3);
        EXPECT_TRUE(sink.last().text.contains(QStringLiteral("ZoDaverIzo")));
    });
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0002")));
}

// The launcher is installed as in the program, but no creating program is
// registered: nothing is made and nothing is launched.
TEST_F(DataSentakuMaintenanceTest, NewDataAsksTheRegistryBeforeTheLauncher)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    int launched = 0;
    const TSyoriKidouProc previous = SyoriKidouProc;
    // Counts the launches instead of making them. The -1 is what a failed launch answers, so even
    // an unwanted call would start nothing.
    SyoriKidouProc = [&](const QString &, int, const QString &) {
        ++launched;
        return -1;
    };
    run([&](TDataSentakuBox &box) { press(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0002")), Qt::Key_F3); });
    // Put back before the checks. A failed ASSERT leaves the test at once, and the replaced
    // launcher refers to a local counter that would be gone by then.
    SyoriKidouProc = previous;
    EXPECT_EQ(launched, 0);
    ASSERT_GE(sink.count(), 1);
    EXPECT_TRUE(sink.last().text.contains(QStringLiteral("ZoDaverIzo")));
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0002")));
}

// New data through a stand-in of the creating program: the folder carries
// status 9 while it runs; a created merged data set comes with its branch
// row; an abandoned or failed creation leaves nothing of what the call made.
TEST_F(DataSentakuMaintenanceTest, NewDataKeepsOnlyWhatItsCreatorFinished)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString folder = QStringLiteral("X:\\DATA\\0002");
    // The results are 1 for created, 2 for abandoned and -1 for a failed launch. The created case
    // comes last because it fills row 2, which the other two need empty.
    struct Case {
        const char *name;
        int result;
        bool kept;
    } cases[] = {{"abandoned", 2, false}, {"launch failed", -1, false}, {"created", 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString options;
        int during = 0;
        // Runs in place of the creating program and refers to locals of this loop turn, so it is
        // taken out again right after the dialog closes.
        TDataSentakuBox::setNewDataCreatorForTests([&](const QString &name, int, const QString &opts) {
            EXPECT_EQ(name, QStringLiteral("ZoDaverIzo"));
            options = opts;
            // Taken while the creation is still going on. The expected 9 also shows that the
            // folder and its information file exist before the creating program is called.
            during = status(folder);
            if (c.result == 1) {
                // The creating program makes a merged data set with one branch and writes its rows.
                copyDb("tvacc2", "DATA/0002");
                EXPECT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0002/001")));
                copyDb("tvacc2", "DATA/0002/001");
                for (const auto &kv : {std::pair{"合算データ区分", 1}, std::pair{"合算データ数", 1}})
                    exec(local("DATA/0002/tvacc2.fdb"),
                         QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','%1','整数','%2') "
                                        "MATCHING (AGROUP,ACODE)")
                             .arg(QString::fromUtf8(kv.first))
                             .arg(kv.second));
                // The creating program writes the list rows itself, the data set's and its
                // branch's. The dialog then has to read the list again to show the branch, which
                // the callback below checks through the row of folder 001.
                exec(m_def, QStringLiteral("UPDATE DATALIST SET ENTTEXT='新会社', GASSAN=1 WHERE GROUPID=1 AND REC=2"));
                insert("CHILD_DATALIST", {{"REC", 2}, {"ROWNO", 1}, {"GROUPID", 1}, {"PASNAME", folder + QStringLiteral("\\001")},
                                          {"ENTTEXT", QStringLiteral("新会社")}, {"GASSAN", int(GassanBranch)}});
            }
            return c.result;
        });
        run([&](TDataSentakuBox &box) {
            press(box, rowOfFolder(box, folder), Qt::Key_F3);
            if (c.kept) {
                EXPECT_GE(rowOfFolder(box, folder + QStringLiteral("\\001")), 0);
            }
        });
        TDataSentakuBox::setNewDataCreatorForTests({});
        EXPECT_EQ(during, 9);
        // The options are joined with carriage returns. Only the beginning is compared, because
        // the handle after PHandle= differs from run to run.
        EXPECT_TRUE(options.startsWith(QStringLiteral("DataPath=X:\\DATA\\0002\rDataListRec=2\rPHandle="))) << options.toStdString();
        EXPECT_EQ(QFileInfo::exists(local("DATA/0002")), c.kept);
        if (c.kept) {
            // Only a finished creation still has a folder to read. Its status has to come down
            // from 9 to 1, or the new data set would look busy for good.
            EXPECT_EQ(status(folder), 1);
        }
    }
}

// Saves row 1 through the F6 chooser and restores the result into the empty row 2 through the F7
// chooser. The two halves are linked by the folder history: what the backup chose is what the
// restore proposes.
TEST_F(DataSentakuMaintenanceTest, BackupAndRestoreThroughTheChoosers)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"));
        // The work folder is refused, then the user folder is taken.
        QTimer::singleShot(0, [&] {
            auto *c = qobject_cast<TFileOperationBox *>(QApplication::activeModalWidget());
            ASSERT_TRUE(c);
            shot(c, "file_operation_backup");
            // The work folder set up as APPTEMP. OK has to refuse it with a message and keep the
            // chooser open, so the same window can take a second, valid folder.
            c->cmbFileSelect()->setEditText(QStringLiteral("X:\\temp"));
            c->btnOK()->click();
            EXPECT_TRUE(c->isVisible());
            EXPECT_EQ(sink.last().text, QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"));
            c->cmbFileSelect()->setEditText(QStringLiteral("X:\\user"));
            c->btnOK()->click();
        });
        press(box, row, Qt::Key_F6);
        EXPECT_TRUE(QFileInfo(local("user/tvacc2.fbk")).isFile());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 1);

        const int empty = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        QTimer::singleShot(0, [&] {
            auto *c = qobject_cast<TFileOperationBoxEx1 *>(QApplication::activeModalWidget());
            ASSERT_TRUE(c);
            // The folder of the backup is offered without anything being typed. It comes from the
            // history the first chooser wrote, so this fails if that entry is missing or the two
            // choosers keep separate lists.
            EXPECT_EQ(c->cmbFileSelect()->currentText(), QStringLiteral("X:\\user"));
            shot(c, "file_operation_restore");
            c->btnOK()->click();
        });
        press(box, empty, Qt::Key_F7);
        // The destination is an empty row, so there is nothing to compare with the backup and
        // nothing to agree to.
        EXPECT_TRUE(answers.asked.isEmpty());
        EXPECT_TRUE(QFileInfo(local("DATA/0002/tvacc2.fdb")).isFile());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0002")), 1);
    });
    // The newest entry is the folder that was accepted. The refused work folder, although tried
    // first, has not taken its place.
    EXPECT_EQ(ReadIniValue(QStringLiteral("X:\\ini\\history.ini"), QStringLiteral("DataBackFolder"), QStringLiteral("HIST1"), QString())
                  .toString(),
              QStringLiteral("X:\\user"));
}

// Closing a chooser leaves it for the next F6 or F7 of the same dialog: once
// the event loop has done what the close left for it, the save and the
// restore open their choosers again and run.
TEST_F(DataSentakuMaintenanceTest, TheChoosersOpenAgainInTheSameDialog)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"));
        const int empty = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        // Becomes null by itself when the window is destroyed, which makes it a test for whether
        // the chooser survived its closing.
        QPointer<QWidget> chooser;
        // The argument is a null pointer that only carries the chooser's type, so one helper
        // serves both keys. It is copied into the timer's callback, because the helper has already
        // returned when the callback runs; the QPointer outlives both and is taken by reference.
        const auto accept = [&](auto *AKind) {
            QTimer::singleShot(0, [&chooser, AKind] {
                auto *c = qobject_cast<std::remove_pointer_t<decltype(AKind)> *>(QApplication::activeModalWidget());
                ASSERT_TRUE(c);
                chooser = c;
                c->cmbFileSelect()->setEditText(QStringLiteral("X:\\user"));
                c->btnOK()->click();
            });
        };
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            // Removes the previous round's backup, so the file found after F6 was made in this
            // round. Without it the second round would pass on the old file.
            QFile::remove(local("user/tvacc2.fbk"));
            accept(static_cast<TFileOperationBox *>(nullptr));
            press(box, row, Qt::Key_F6);
            EXPECT_TRUE(QFileInfo(local("user/tvacc2.fbk")).isFile());
            // Carries out deletions that were postponed to the event loop. Without this step a
            // chooser already marked for deletion would still look alive, and the check after it
            // would prove nothing.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(chooser);

            accept(static_cast<TFileOperationBoxEx1 *>(nullptr));
            // In the second round this row holds what the first round restored. Should the dialog
            // ask before overwriting it, the list answers agree by default.
            press(box, empty, Qt::Key_F7);
            EXPECT_TRUE(QFileInfo(local("DATA/0002/tvacc2.fdb")).isFile());
            EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0002")), 1);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(chooser);
        }
    });
}


// Another program keeps the data set open (the engine as installed keeps the
// file to it) when F7 comes, with the program's validation on: the restore is
// refused at its start with words, no chooser opens, and the data set keeps
// what was written after its backup.
TEST_F(DataSentakuMaintenanceTest, ARestoreOntoADataSetAnotherProgramHoldsIsRefusedAtItsStart)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    exec(m_def, QStringLiteral("UPDATE DATALIST SET KISHU='2024-04-01', KIMATU='2025-03-31' WHERE GROUPID=1 AND REC=1"));
    const ProgramValidation validation;
    const QString db = local("DATA/0001/tvacc2.fdb");
    // Looks for an entry that is written after the backup. The backup does not contain it, so a
    // restore that went through in spite of the refusal would make it disappear.
    const QString marker = QStringLiteral("SELECT ACODE FROM ACCREG WHERE AGROUP='restore'");
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"));
        box.FocusRow(row);
        // The backup exists before the second program takes the file. The restore then has
        // something it could read, and the refusal comes from the held data set and not from a
        // missing backup.
        ASSERT_EQ(box.BackupData(QStringLiteral("X:\\user")), 1);
        exec(db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('restore', 'after', '文字', 'x')"));
        // The whole list of texts is compared with one entry, so the refusal must be the only
        // message: an error of the database shown besides it would fail here.
        EXPECT_EQ(pressWhileAnotherProgramHolds(box, row, Qt::Key_F7, db, sink),
                  QStringList{QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。")});
        EXPECT_EQ(rows(db, marker), QStringList{QStringLiteral("after")});
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 1);
    });
}

// The same on F6, with the program's validation on (it fails to open the
// file) and off (the backup's own read would fail): the backup of a data set
// another program keeps open is refused at its start with words, no chooser
// opens, no backup file is made and the status stays.
TEST_F(DataSentakuMaintenanceTest, ABackupOfADataSetAnotherProgramHoldsIsRefusedAtItsStart)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    for (const bool validated : {true, false}) {
        SCOPED_TRACE(validated ? "validation on" : "validation off");
        // Filled only in the first round and destroyed at the end of each one, so the second round
        // runs with the validation off again. It is built in place because the type cannot be
        // copied.
        std::optional<ProgramValidation> validation;
        if (validated)
            validation.emplace();
        run([&](TDataSentakuBox &box) {
            const int row = rowOfFolder(box, Folder1);
            EXPECT_EQ(pressWhileAnotherProgramHolds(box, row, Qt::Key_F6, local("DATA/0001/tvacc2.fdb"), sink),
                      QStringList{QStringLiteral("このデータは他のオペレータが使用中のためバックアップ処理は行えません。")});
            EXPECT_FALSE(QFileInfo::exists(local("user/tvacc2.fbk")));
            EXPECT_EQ(status(Folder1), 1);
        });
    }
}

// Uses the choosers alone, without the selection dialog. The first part fills the folder history
// beyond its limit; the second checks the restore chooser's other choice, which needs no folder.
TEST_F(DataSentakuMaintenanceTest, ChooserHistoryKeepsEightAndTheSecondChoiceClosesOnAnEmptyList)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    // One regular line and one with a foreign key. Both are offered as folders when the section is
    // read, but the history written later uses HIST1 to HIST8 only, so the foreign line is gone at
    // the end.
    WriteIniSectionList(QStringLiteral("X:\\ini\\history.ini"), QStringLiteral("DataBackFolder"),
                        {QStringLiteral("HIST1=X:\\f0"), QStringLiteral("FOREIGN=X:\\zz")});
    TFileOperationBox box;
    // Sets the same values before each use and lets setPrepare read the history again, as a fresh
    // opening would. Without that the list would not show what the previous OK has written.
    auto prepare = [&] {
        box.ProcType = 3;
        box.IniWrite = true;
        box.IniFolder = QStringLiteral("X:\\ini");
        box.IniFile = QStringLiteral("history.ini");
        box.IniSection = QStringLiteral("DataBackFolder");
        box.DefaultFolder = QStringLiteral("X:\\user");
        box.setPrepare(true);
    };
    prepare();
    EXPECT_EQ(box.cmbFileSelect()->count(), 3); // both remembered lines and the default
    EXPECT_EQ(box.cmbFileSelect()->itemText(1), QStringLiteral("X:\\zz"));
    // Nine choices against a limit of eight. Afterwards the history runs from f9 down to f2: f1
    // and the older entries have fallen off the end.
    for (int i = 1; i <= 9; ++i) {
        prepare();
        box.cmbFileSelect()->setEditText(QStringLiteral("X:\\f%1").arg(i));
        box.btnOK()->click();
        EXPECT_EQ(box.ResultFilePath(), QStringLiteral("X:\\f%1").arg(i));
    }
    prepare();
    // Chooses a folder that is already listed. It moves to the front instead of being added again:
    // f9 f8 f7 f6 f5 f4 f3 f2 becomes f5 f9 f8 f7 f6 f4 f3 f2, still eight lines with f2 at the
    // end.
    box.cmbFileSelect()->setEditText(QStringLiteral("X:\\f5"));
    box.btnOK()->click();
    const QString section = ReadIniSectionText(QStringLiteral("X:\\ini\\history.ini"), QStringLiteral("DataBackFolder"));
    const QStringList lines = section.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("HIST1=X:\\f5"));
    EXPECT_EQ(lines[1], QStringLiteral("HIST2=X:\\f9"));
    EXPECT_EQ(lines[7], QStringLiteral("HIST8=X:\\f2"));
    EXPECT_FALSE(section.contains(QStringLiteral("zz")));

    TFileOperationBoxEx1 ex;
    ex.ProcType = 2;
    // The second choice works without a folder, so the list is empty and disabled, and OK must not
    // insist on an entry. Going back to the first choice makes the list usable again.
    ex.setCheckedBtn(2);
    ex.setPrepare(true);
    ex.show();
    EXPECT_EQ(ex.cmbFileSelect()->count(), 0);
    EXPECT_FALSE(ex.cmbFileSelect()->isEnabled());
    ex.btnOK()->click();
    EXPECT_EQ(ex.result(), int(mrOk));
    EXPECT_EQ(ex.CheckedBtn(), 2);
    ex.setCheckedBtn(1);
    EXPECT_TRUE(ex.cmbFileSelect()->isEnabled());
}

TEST_F(DataSentakuMaintenanceTest, FileModesBrowseForAFileAndRequireItsName)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    // Keeps what the chooser would have handed to the system's file dialog. No real window opens,
    // so the test can compare the arguments and decide the answer.
    struct Asked {
        int mode;
        QString title, start;
        QStringList filters;
        QString ext;
    };
    QList<Asked> asked;
    QString answer;
    // Set for the class, not for one window, and it refers to locals of this test. It is emptied
    // again in the last line for that reason.
    TFileOperationBox::setFileDialogProc(
        [&](int mode, const QString &title, const QString &start, const QStringList &filters, const QString &ext) {
            asked << Asked{mode, title, start, filters, ext};
            return answer;
        });
    TFileOperationBox box;
    // The cases use three modes of the same window: 0 picks a file to open, 1 a file to save, 3 a
    // folder. The file name field belongs to the first two and is hidden in the third.
    box.ProcType = 0;
    box.DefaultFolder = QStringLiteral("X:\\user");
    box.DefaultFile = QStringLiteral("data.xml");
    box.DefaultExt = QStringLiteral("xml");
    box.DefaultFileFilter = QStringLiteral("連動ファイル");
    box.setPrepare(true);
    EXPECT_TRUE(box.txtFileName()->isVisibleTo(&box));
    EXPECT_EQ(box.txtFileName()->text(), QStringLiteral("data.xml"));
    box.show();
    shot(&box, "file_operation_file_mode");

    // OK without a name keeps the dialog open.
    box.txtFileName()->setText(QStringLiteral("　 "));
    box.btnOK()->click();
    EXPECT_EQ(sink.last().text, QStringLiteral("ファイル名を入力または[参照]ボタンより選択して下さい。\r"));
    EXPECT_TRUE(box.ResultFilePath().isEmpty());

    // A listed folder that is gone: the open dialog starts in the default one.
    box.cmbFileSelect()->setEditText(QStringLiteral("X:\\gone"));
    answer = local("user/picked.xml");
    box.btnSansyo()->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].mode, 0);
    EXPECT_EQ(asked[0].title, QStringLiteral("ファイルの選択"));
    // Two fallbacks meet here: the listed folder does not exist, so the default folder is used,
    // and the name field still holds only blanks, so the default file name data.xml completes the
    // path.
    EXPECT_EQ(asked[0].start, local("user/data.xml"));
    EXPECT_EQ(asked[0].filters, (QStringList{QStringLiteral("連動ファイル (*.xml *.XML)"), QStringLiteral("すべてのﾌｧｲﾙ (*)")}));
    EXPECT_EQ(asked[0].ext, QStringLiteral("xml"));
    EXPECT_EQ(box.cmbFileSelect()->currentText(), QStringLiteral("X:\\user"));
    EXPECT_EQ(box.txtFileName()->text(), QStringLiteral("picked.xml"));
    box.btnOK()->click();
    EXPECT_EQ(box.ResultFilePath(), QStringLiteral("X:\\user\\picked.xml"));

    // The save dialog starts in the default folder; a cancelled one changes nothing.
    box.ProcType = 1;
    box.setPrepare(true);
    box.cmbFileSelect()->setEditText(QStringLiteral("X:\\ini"));
    box.txtFileName()->setText(QStringLiteral("out.xml"));
    // An empty path is how a cancelled file dialog answers. Folder and name must stay as they were
    // typed, not be emptied by it.
    answer.clear();
    box.btnSansyo()->click();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].mode, 1);
    // The folder X:\ini exists and is chosen, yet the save dialog starts in the default folder.
    // The name comes from the field this time, since out.xml was typed.
    EXPECT_EQ(asked[1].start, local("user/out.xml"));
    EXPECT_EQ(box.cmbFileSelect()->currentText(), QStringLiteral("X:\\ini"));
    EXPECT_EQ(box.txtFileName()->text(), QStringLiteral("out.xml"));

    // Without a filter name only every file is offered; folder modes hide the name.
    box.DefaultFileFilter.clear();
    EXPECT_EQ(box.FileFilters(), QStringList{QStringLiteral("すべてのﾌｧｲﾙ (*)")});
    box.ProcType = 3;
    box.setPrepare(true);
    EXPECT_FALSE(box.txtFileName()->isVisibleTo(&box));
    TFileOperationBox::setFileDialogProc({});
}

// Builds the agreement message for a restore and checks the gate directly in the window: OK is
// disabled until the box is ticked. The other cases answer through the list hook and never reach
// this.
TEST(ListMessageBoxAsk, OkWaitsForTheAgreement)
{
    ensureGuiApp();
    TListMessage m = CompareDataInfoMessage(QStringLiteral("復元"), {QStringLiteral("会社名に違いがありました。")});
    TListMessageBox box(m);
    auto *agree = box.findChild<QCheckBox *>();
    ASSERT_TRUE(agree);
    EXPECT_EQ(agree->text(), QStringLiteral("データ復元処理の続行に同意します。"));
    // The button is found by its caption, so the check depends on the text OK and not on its
    // position among the buttons.
    QPushButton *ok = nullptr;
    for (QPushButton *b : box.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("OK"))
            ok = b;
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->isEnabled());
    agree->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());
    box.show();
    if (!qgetenv("TV_SHOT_DIR").isEmpty())
        box.grab().save(QString::fromLocal8Bit(qgetenv("TV_SHOT_DIR")) + QStringLiteral("/list_message_agree.png"));
}

// ------------------------------------------------------------ cloud steps

TEST_F(DataSentakuMaintenanceTest, CopyOfACloudSharedDataSetTakesTheAreasNewestCopyFirst)
{
    makeCloudShared();
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString receive = QStringLiteral("ReceiveLatest ") + Folder1, release = QStringLiteral("ReleaseArea ") + Folder1;
    // Each case gives the two results of the service, whether the copy ends up marked and the
    // exact calls. A failed receive must not be followed by a release, and a failed release must
    // not leave the copy marked. With a receive of 10 the copy goes on, but there is no area to
    // release, so only one call is expected.
    struct Case {
        const char *name;
        bool service;
        int receive, release;
        bool marked;
        QStringList calls;
    } cases[] = {
        {"received and released", true, 0, 0, true, {receive, release}},
        {"receive failed", true, 3, 0, false, {receive}},
        {"release failed", true, 0, 9, false, {receive, release}},
        {"a result above nine is done", true, 10, 0, true, {receive}},
        {"no service", false, 0, 0, false, {}},
    };
    run([&](TDataSentakuBox &box) {
        const int src = rowOfFolder(box, Folder1);
        ASSERT_GE(src, 0);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            FakeCloud cloud;
            cloud.receiveLatest = c.receive;
            cloud.release = c.release;
            // Stays true only if the grid, F2 and the list button were disabled at each call made.
            // In the case without a service no call comes and the value proves nothing there.
            bool panelsOff = true;
            cloud.during = [&] {
                panelsOff = panelsOff && !box.cxGrid1()->isEnabled() && !box.FKey(dskF2)->isEnabled()
                            && !box.btnListUpdate()->isEnabled();
            };
            // Declared after the service it points to, so it is taken out before that one is
            // destroyed at the end of the turn.
            ScopedCloud installed(c.service ? &cloud : nullptr);
            // Done before the snapshot. The key press brings the row up to date as well, and
            // differences from that must not show up as changes made by a failed copy.
            box.RefreshRow(src); // the row as the data set itself describes it
            const QStringList before = listDump();
            sink.clear();
            press(box, src, Qt::Key_F2);
            EXPECT_EQ(box.CopyMarked(), c.marked);
            EXPECT_EQ(cloud.calls, c.calls);
            EXPECT_TRUE(panelsOff);
            EXPECT_TRUE(box.cxGrid1()->isEnabled());
            EXPECT_TRUE(box.btnListUpdate()->isEnabled());
            if (c.marked) {
                EXPECT_EQ(status(Folder1), 6);
                // Releases the mark so that the next case starts from an unmarked dialog;
                // otherwise its F2 would be a paste.
                QTest::keyClick(box.cxGrid1(), Qt::Key_Escape);
                EXPECT_FALSE(box.CopyMarked());
            } else {
                EXPECT_EQ(listDump(), before);
            }
            // Holds for each case: the successful ones come back from 6 through Escape, the failed
            // ones must never stay at another value.
            EXPECT_EQ(status(Folder1), 1);
            if (!c.service) {
                EXPECT_EQ(sink.last().text,
                          QStringLiteral("このデータはクラウド共有されていますが、このプログラムではクラウド共有データの受信を行えません。"));
            }
        }
    });
}

TEST_F(DataSentakuMaintenanceTest, BackupAndRestoreOfACloudSharedDataSet)
{
    makeCloudShared();
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    FakeCloud cloud;
    ScopedCloud installed(&cloud);
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, Folder1);
        box.FocusRow(row);
        // A failed receive ends the backup before anything is written.
        cloud.receiveLatest = 5;
        EXPECT_EQ(box.BackupData(QStringLiteral("X:\\user")), 0);
        EXPECT_FALSE(QFileInfo::exists(local("user/tvacc2.fbk")));
        EXPECT_EQ(cloud.calls, QStringList{QStringLiteral("ReceiveLatest ") + Folder1});
        cloud.receiveLatest = 0;
        cloud.calls.clear();
        box.FocusRow(row);
        EXPECT_EQ(box.BackupData(QStringLiteral("X:\\user")), 1);
        EXPECT_TRUE(QFileInfo(local("user/tvacc2.fbk")).isFile());
        EXPECT_EQ(cloud.calls, (QStringList{QStringLiteral("ReceiveLatest ") + Folder1, QStringLiteral("ReleaseArea ") + Folder1}));
        EXPECT_EQ(status(Folder1), 1);

        // Only the bring-back restores over a cloud-shared data set.
        cloud.calls.clear();
        const QStringList before = listDump();
        box.FocusRow(row);
        // The second argument tells an ordinary restore (false) from the bring-back (true). The
        // ordinary one is refused with -1 before the service is called, and the list stays
        // unchanged.
        EXPECT_EQ(box.RestoreData(QStringLiteral("X:\\user"), false), -1);
        EXPECT_EQ(sink.last().text, QStringLiteral("クラウドシェアデータのため復元処理は行えません。"));
        EXPECT_TRUE(cloud.calls.isEmpty());
        EXPECT_EQ(listDump(), before);

        // The restored data set keeps its line and goes back to its area; a
        // failed send (shown by the service) leaves the restored data.
        for (const int send : {4, 0}) {
            SCOPED_TRACE(send);
            cloud.sendBack = send;
            cloud.calls.clear();
            box.FocusRow(rowOfFolder(box, Folder1));
            // The return value speaks of the restore alone. It is 1 even when the send answers 4,
            // because the data is in place by then.
            EXPECT_EQ(box.RestoreData(QStringLiteral("X:\\user"), true), 1);
            EXPECT_EQ(cloud.calls, QStringList{QStringLiteral("SendBack ") + Folder1});
            EXPECT_EQ(TCloudShareIO(DM).GetCloudShareLine(SystemDef.SERVERNAME, Folder1), 3);
            EXPECT_EQ(def(QStringLiteral("SELECT CLOUD FROM DATALIST WHERE GROUPID=1 AND REC=1")), QStringList{QStringLiteral("1")});
            EXPECT_EQ(status(Folder1), 1);
        }
        EXPECT_TRUE(answers.asked.isEmpty()); // the same data set: nothing to agree to
    });
}

TEST_F(DataSentakuMaintenanceTest, RestoreWithoutACloudServiceKeepsTheDataAndSaysWhy)
{
    makeCloudShared();
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    // The backup is made by the maintenance class directly, without the dialog and its cloud
    // steps, so the case has a file to restore although no service is installed.
    TDataSetMaintenance(*DM, *control(), vqatSA).Backup(Folder1, QStringLiteral("X:\\user"), false);
    ASSERT_TRUE(QFileInfo(local("user/tvacc2.fbk")).isFile());
    ScopedCloud none(nullptr);
    run([&](TDataSentakuBox &box) {
        box.FocusRow(rowOfFolder(box, Folder1));
        // The restore itself succeeds, hence 1, and the message afterwards explains why the data
        // did not go back to its area.
        EXPECT_EQ(box.RestoreData(QStringLiteral("X:\\user"), true), 1);
        EXPECT_EQ(sink.last().text,
                  QStringLiteral("このデータはクラウド共有されていますが、このプログラムではクラウド共有データの送信を行えません。"));
        EXPECT_EQ(TCloudShareIO(DM).GetCloudShareLine(SystemDef.SERVERNAME, Folder1), 3);
    });
}

// ------------------------------------------------- branches and deletion

TEST_F(DataSentakuMaintenanceTest, F3AddsABranchToAMergedDataSetAndRefusesTheHundredth)
{
    // Adding and deleting branches runs with these services installed. They are taken out again
    // after the dialog closes, so that other cases do not run with them.
    InstallDataSetStatusServices();
    mergedDataSet(3, "合算一", {1});
    // 99 rows and a stored count of 99, but no branch folders. The limit can be tested from the
    // rows and the count alone.
    mergedDataSet(4, "合算満杯", {}, 99);
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    run([&](TDataSentakuBox &box) {
        const int full = rowOfFolder(box, QStringLiteral("X:\\DATA\\0004"));
        ASSERT_GE(full, 0);
        box.FocusRow(full);
        box.cxGrid1()->setFocus();
        box.UpdateFunctionKeys();
        // On a merged row F3 adds a branch instead of creating a new data set, and the caption
        // shows it. The same key on an empty row starts the creation.
        EXPECT_EQ(box.FKey(dskF3)->text(), QStringLiteral("F3:分散追加"));
        sink.clear();
        QTest::keyClick(box.cxGrid1(), Qt::Key_F3);
        ASSERT_EQ(sink.count(), 1); // no question: the refusal only
        EXPECT_EQ(sink.last().text, QStringLiteral("これ以上の分散データの追加は行えません。(最大99件)"));
        EXPECT_FALSE(QFileInfo::exists(local("DATA/0004/100")));

        const int merged = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003"));
        sink.clear();
        // Answers the next question. The No is checked by the missing folder 002, and the same key
        // with Yes then shows that the earlier refusal left nothing behind that blocks the branch.
        sink.queueAnswer(mrNo);
        press(box, merged, Qt::Key_F3);
        EXPECT_EQ(sink.last().text, QStringLiteral("分散入力用のデータを追加します。\rよろしいですか？"));
        EXPECT_FALSE(QFileInfo::exists(local("DATA/0003/002")));
        sink.queueAnswer(mrYes);
        press(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0003")), Qt::Key_F3);
        // Branch 1 exists, so the new one becomes 002. The folder, the list row and the stored
        // count are checked separately because all three have to grow together.
        EXPECT_TRUE(QFileInfo(local("DATA/0003/002/tvacc2.fdb")).isFile());
        EXPECT_GE(rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\002")), 0);
    });
    UninstallDataSetStatusServices();
    // The rows in the list and the count in the data set's own database are two records of one
    // fact. 3 goes from 1 to 2 in both, 4 stays at 99 in both.
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=4")), QStringList{QStringLiteral("99")});
    EXPECT_EQ(mergedSetting(3, "合算データ数"), QStringLiteral("2"));
    EXPECT_EQ(mergedSetting(4, "合算データ数"), QStringLiteral("99"));
}

// A branch that could not be made is not counted: the merged data set keeps
// its count and its rows.
TEST_F(DataSentakuMaintenanceTest, F3BranchThatCannotBeMadeLeavesTheCount)
{
    InstallDataSetStatusServices();
    mergedDataSet(3, "合算一", {1});
    // A file stands where the next branch folder would go.
    QFile blocker(local("DATA/0003/002"));
    // An ordinary file with the name of the folder. A directory of that name cannot be created
    // while it exists, which makes the step fail after the operator has agreed.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    run([&](TDataSentakuBox &box) {
        sink.queueAnswer(mrYes);
        press(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0003")), Qt::Key_F3);
        // Looks at the first message because the failure may be reported after the question. Only
        // the question is fixed here; what matters is the state checked below.
        EXPECT_EQ(sink.entries().first().text, QStringLiteral("分散入力用のデータを追加します。\rよろしいですか？"));
    });
    UninstallDataSetStatusServices();
    EXPECT_EQ(mergedSetting(3, "合算データ数"), QStringLiteral("1"));
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{QStringLiteral("1")});
    // The failed attempt must not clean up something it did not make: the file in the way is still
    // there.
    EXPECT_TRUE(QFileInfo(local("DATA/0003/002")).isFile());
}

TEST_F(DataSentakuMaintenanceTest, DeletingOneBranchOfThreeLeavesTheOthersAndCountTwo)
{
    InstallDataSetStatusServices();
    mergedDataSet(3, "合算三", {1, 2, 3});
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    run([&](TDataSentakuBox &box) {
        // The middle branch of three. Deleting the last one would not show whether the others are
        // renumbered; here 003 has to keep its folder and its name.
        const int branch = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\002"));
        ASSERT_GE(branch, 0);
        press(box, branch, Qt::Key_F5);
        ASSERT_EQ(answers.asked.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(local("DATA/0003/002")));
        EXPECT_EQ(rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\002")), -1);
        EXPECT_GE(rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\003")), 0);
    });
    UninstallDataSetStatusServices();
    for (const char *kept : {"DATA/0003/001/tvacc2.fdb", "DATA/0003/003/tvacc2.fdb", "DATA/0003/tvacc2.fdb"})
        EXPECT_TRUE(QFileInfo(local(kept)).isFile()) << kept;
    // The count drops from 3 to 2 while the highest branch number stays 3, so the count cannot be
    // used as the number of the last branch.
    EXPECT_EQ(mergedSetting(3, "合算データ数"), QStringLiteral("2"));
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=3 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("X:\\DATA\\0003\\001"), QStringLiteral("X:\\DATA\\0003\\003")}));
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=2 AND REC=1")), QStringList{QStringLiteral("別グループ")});
}

// Each delete refusal shows its own message before the next check runs and
// leaves the data set, its branches and the rows as they were.
TEST_F(DataSentakuMaintenanceTest, F5RefusalsComeInTheirOrderAndDeleteNothing)
{
    InstallDataSetStatusServices();
    mergedDataSet(3, "合算", {1, 2});
    // Marks the second branch as damaged in its list row. Its files stay whole, so the refusal
    // rests on the recorded status, and the later check that all files are still there is
    // meaningful.
    exec(m_def, QStringLiteral("UPDATE CHILD_DATALIST SET DATA_STATUS=1 WHERE GROUPID=1 AND REC=3 AND ROWNO=2"));
    makeCloudShared();
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    const QString damagedBranch = QStringLiteral("合算・分散データに破損したデータが存在するため、データの削除を中止します。\r"
                                                 "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                                 "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");
    // The cases build on one another. The SQL of the third removes the cloud mark from the first
    // data set, so the check that was hidden behind it gets its turn.
    struct Case {
        const char *name;
        QString folder;
        QString sql; // run before the dialog opens
        QString message;
    } cases[] = {
        // The data set used last time is also cloud-shared or has a damaged branch.
        {"cloud share first", Folder1, QString(), QStringLiteral("クラウドシェアデータのため削除処理は行えません。")},
        {"damaged branch first", QStringLiteral("X:\\DATA\\0003"), QString(), damagedBranch},
        {"last used", Folder1, QStringLiteral("UPDATE DATALIST SET CLOUD=0 WHERE GROUPID=1 AND REC=1"),
         QStringLiteral("このデータは前回起動データのため削除は行えません。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.sql.isEmpty())
            exec(m_def, c.sql);
        // Each folder is also made the one used last, so two refusals apply in the first two
        // cases. The message then tells which check came first: the cloud share and the damaged
        // branch both win over the last use.
        SystemDef.IBPATHDAT = c.folder;
        // Taken after the case's own SQL, so that only changes made by the dialog can differ.
        const QStringList rowsBefore = listDump();
        answers.asked.clear();
        sink.clear();
        run([&](TDataSentakuBox &box) {
            const int row = rowOfFolder(box, c.folder);
            ASSERT_GE(row, 0);
            press(box, row, Qt::Key_F5);
        });
        ASSERT_GE(sink.count(), 1);
        EXPECT_EQ(sink.last().text, c.message);
        EXPECT_TRUE(answers.asked.isEmpty());
        EXPECT_EQ(listDump(), rowsBefore);
        for (const char *kept : {"DATA/0001/tvacc2.fdb", "DATA/0003/tvacc2.fdb", "DATA/0003/001/tvacc2.fdb", "DATA/0003/002/tvacc2.fdb"})
            EXPECT_TRUE(QFileInfo(local(kept)).isFile()) << kept;
    }
    SystemDef.IBPATHDAT.clear();
    UninstallDataSetStatusServices();
}

// A paste that the merge-kind check refuses ends the copy: the source is back
// at status 1 and the merged destination keeps its data and branches.
TEST_F(DataSentakuMaintenanceTest, APasteRefusedByTheMergeKindsEndsTheCopyAndChangesNothing)
{
    InstallDataSetStatusServices();
    mergedDataSet(3, "合算", {1, 2});
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    const QStringList rowsBefore = listDump();
    run([&](TDataSentakuBox &box) {
        press(box, rowOfFolder(box, Folder1), Qt::Key_F2);
        ASSERT_TRUE(box.CopyMarked());
        // An ordinary data set pasted onto a merged one. The kinds do not fit, and the refusal
        // also drops the mark, so the operator has to mark the source again for a new attempt.
        press(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0003")), Qt::Key_F2);
        EXPECT_FALSE(box.CopyMarked());
        EXPECT_EQ(box.FKey(dskF2)->text(), QStringLiteral("F2:コピー"));
    });
    UninstallDataSetStatusServices();
    // This refusal is shown through the list hooks, not through the message sink, so it is looked
    // for among the list answers.
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(answers.asked[0].Caption,
              QStringLiteral("貼り付け先の合算データ区分が妥当ではありません。\rデータリストの空行を選んで処理を行って下さい。"));
    EXPECT_EQ(status(Folder1), 1);
    EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0003")), 1);
    EXPECT_EQ(listDump(), rowsBefore);
    EXPECT_EQ(mergedSetting(3, "合算データ数"), QStringLiteral("2"));
    for (const char *kept : {"DATA/0003/001/tvacc2.fdb", "DATA/0003/002/tvacc2.fdb"})
        EXPECT_TRUE(QFileInfo(local(kept)).isFile()) << kept;
}

TEST_F(DataSentakuMaintenanceTest, RestoreChooserRefusesTheWorkFolderAndOpensAgain)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    ASSERT_EQ(TDataSetMaintenance(*DM, *control(), vqatSA).Backup(Folder1, QStringLiteral("X:\\user"), false), 1);
    // The work folder gets a usable backup as well. Its refusal can then only come from the rule
    // about the folder, not from a missing file.
    QFile::copy(local("user/tvacc2.fbk"), local("temp/tvacc2.fbk"));
    run([&](TDataSentakuBox &box) {
        bool refused = false;
        QTimer::singleShot(0, [&] {
            auto *c = qobject_cast<TFileOperationBoxEx1 *>(QApplication::activeModalWidget());
            ASSERT_TRUE(c);
            c->cmbFileSelect()->setEditText(QStringLiteral("X:\\temp"));
            c->btnOK()->click();
            // Collected into one flag and checked after the key press: the window has to stay open
            // and the message has to be the one about the folder.
            refused = c->isVisible() && sink.count() && sink.last().text == QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。");
            c->cmbFileSelect()->setEditText(QStringLiteral("X:\\user"));
            c->btnOK()->click();
        });
        press(box, rowOfFolder(box, QStringLiteral("X:\\DATA\\0002")), Qt::Key_F7);
        EXPECT_TRUE(refused);
    });
    EXPECT_TRUE(QFileInfo(local("DATA/0002/tvacc2.fdb")).isFile());
    EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0002")), 1);
    EXPECT_EQ(ReadIniValue(QStringLiteral("X:\\ini\\history.ini"), QStringLiteral("DataBackFolder"), QStringLiteral("HIST1"), QString())
                  .toString(),
              QStringLiteral("X:\\user"));
}

// F7 on a branch row restores into that branch only, even from a backup of
// another company: the merged data set keeps its row, count and other branches.
TEST_F(DataSentakuMaintenanceTest, RestoreOntoABranchRowKeepsTheMergedDataSet)
{
    InstallDataSetStatusServices();
    mergedDataSet(3, "合算三", {1, 2, 3});
    // Changes the company before the backup is made, so the backup differs from the branch it goes
    // into. That difference is what brings up the one question expected below.
    exec(local("DATA/0001/tvacc2.fdb"), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='別会社' WHERE REC=1"));
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    ASSERT_EQ(TDataSetMaintenance(*DM, *control(), vqatSA).Backup(Folder1, QStringLiteral("X:\\user"), false), 1);
    // Kept for comparison because the backup carries another company name. Restoring into a branch
    // must not let that name reach the row of the merged data set.
    const QStringList parentRow = def(QStringLiteral("SELECT PASNAME, ENTTEXT, GASSAN FROM DATALIST WHERE GROUPID=1 AND REC=3"));
    run([&](TDataSentakuBox &box) {
        const int branch = rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\002"));
        ASSERT_GE(branch, 0);
        box.FocusRow(branch);
        EXPECT_EQ(box.RestoreData(QStringLiteral("X:\\user"), false), 1);
        EXPECT_GE(rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\001")), 0);
        EXPECT_GE(rowOfFolder(box, QStringLiteral("X:\\DATA\\0003\\003")), 0);
    });
    UninstallDataSetStatusServices();
    ASSERT_EQ(answers.asked.size(), 1); // another company: agreed to
    for (const char *kept : {"DATA/0003/tvacc2.fdb", "DATA/0003/001/tvacc2.fdb", "DATA/0003/003/tvacc2.fdb"})
        EXPECT_TRUE(QFileInfo(local(kept)).isFile()) << kept;
    // The other company is now in branch 002, so the restore took place there and the checks on
    // the rest are not passing on a restore that did nothing.
    EXPECT_EQ(rows(local("DATA/0003/002/tvacc2.fdb"), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")),
              QStringList{QStringLiteral("別会社")});
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME, ENTTEXT, GASSAN FROM DATALIST WHERE GROUPID=1 AND REC=3")), parentRow);
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=3")), QStringList{QStringLiteral("3")});
    EXPECT_EQ(mergedSetting(3, "合算データ数"), QStringLiteral("3"));
}

// --------------------------------------------------- server installation

// A client of this computer's own server: the file operations go to the
// stand-in procedures of the system database.
class DataSentakuServerMaintenanceTest : public DataSentakuMaintenanceTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first as a stand-alone installation: it builds the data set with
        // plain file access and sets the type to stand-alone, so the switch to the server has to
        // follow it.
        DataSentakuMaintenanceTest::SetUp();
        // Lists the folders and the one database as present on the server. Folder 0002 is listed
        // without a database, which matches the empty row 2.
        for (const char *dir : {"X:\\DATA", "X:\\DATA\\0001", "X:\\DATA\\0002"})
            insert("SERVERFILE", {{"PATH", QString::fromLatin1(dir)}, {"ISDIR", 1}});
        insert("SERVERFILE", {{"PATH", QStringLiteral("X:\\DATA\\0001\\tvacc2.fdb")}, {"ISDIR", 0}});
        AppType = vqatCS;
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        // The server has what its stand-in table lists.
        TDataSentakuBox::setServerExistsForTests([this](const QString &file) {
            return def(QStringLiteral("SELECT COUNT(*) FROM SERVERFILE WHERE UPPER(PATH)=UPPER('%1')").arg(file)).value(0)
                   == QStringLiteral("1");
        });
    }
    void TearDown() override
    {
        // The replaced check refers to this fixture, so it is removed before the fixture goes
        // away, and the type is set back before the base tears down.
        TDataSentakuBox::setServerExistsForTests({});
        AppType = vqatSA;
        DataSentakuMaintenanceTest::TearDown();
    }
    QStringList serverCalls(const char *mode) const
    {
        // The log of file operations for one mode, in the order they were asked for. An empty list
        // proves that the server was not asked at all.
        return def(QStringLiteral("SELECT FILEPATH1 FROM SERVERFILEOP_LOG WHERE MODE='%1' ORDER BY ID").arg(QString::fromLatin1(mode)));
    }
};

TEST_F(DataSentakuServerMaintenanceTest, DeletingADamagedDataSetRemovesFolderAndRowButDropsNoDatabase)
{
    // Only the list row says that the data set is damaged; the file itself is intact. That makes
    // it possible to see afterwards whether anybody tried to drop it.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE GROUPID=1 AND REC=1"));
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, Folder1);
        ASSERT_GE(row, 0);
        box.FocusRow(row);
        box.cxGrid1()->setFocus();
        box.UpdateFunctionKeys();
        EXPECT_EQ(box.FKey(dskF5)->text(), QStringLiteral("F5:ﾃﾞｰﾀ削除"));
        QTest::keyClick(box.cxGrid1(), Qt::Key_F5);
        ASSERT_EQ(answers.asked.size(), 1);
        EXPECT_EQ(answers.asked[0].Title, QStringLiteral("データの削除"));
    });
    // Exactly one request for the folder itself. The procedure here only logs the call, so the
    // database file that is still on disk afterwards shows that the program did not drop it on its
    // own.
    EXPECT_EQ(serverCalls("RMDIR"), QStringList{Folder1});
    // The damaged database is not attached to be dropped: no error, the file stays for the server to remove.
    EXPECT_EQ(sink.count(), 0) << (sink.count() ? sink.last().text.toStdString() : std::string());
    EXPECT_TRUE(QFileInfo(local("DATA/0001/tvacc2.fdb")).isFile());
    // The columns come back joined by a bar. Path|name|company|status as X:\DATA\0001|||0 means
    // that the row stays for reuse: the path is kept, both names are empty and the damage mark is
    // gone.
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME, ENTTEXT, SHOUGOU, DATA_STATUS FROM DATALIST WHERE GROUPID=1 AND REC=1")),
              QStringList{QStringLiteral("X:\\DATA\\0001|||0")});
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=2 AND REC=1")), QStringList{QStringLiteral("別グループ")});
}

TEST_F(DataSentakuServerMaintenanceTest, F4AddsADataAreaOnlyUnderAValidName)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    struct Case {
        // Set by code into the input field, so it may hold what typing would not allow, such as
        // nine characters. Those are cut to eight: abcdefghi becomes the folder abcdefgh.
        QString typed;
        QString area;    // the folder listed afterwards; empty: refused
        QString refusal; // the message of a refused name
    } cases[] = {
        {QStringLiteral("a:b"), QString(), QStringLiteral("フォルダ名に使用できない文字が含まれています。")},
        {QStringLiteral(".."), QString(), QStringLiteral("フォルダ名に使用できない名前です。")},
        {QStringLiteral("x\\y"), QString(), QStringLiteral("フォルダ名に使用できない文字が含まれています。")},
        {QStringLiteral("sv0001"), QStringLiteral("X:\\DATA\\sv0001"), QString()},
        // Pasted text longer than the field: never a nine-character folder.
        {QStringLiteral("abcdefghi"), QStringLiteral("X:\\DATA\\abcdefgh"), QString()},
    };
    run([&](TDataSentakuBox &box) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            sink.clear();
            // Without this flag a key that opens no input window would leave the callback unused,
            // and a refused name would be checked against an old message.
            bool shown = false;
            QTimer::singleShot(0, [&] {
                auto *dlg = qobject_cast<TInputDlgBox *>(QApplication::activeModalWidget());
                ASSERT_TRUE(dlg);
                shown = true;
                if (c.typed == QStringLiteral("sv0001"))
                    shot(dlg, "data_area_add");
                dlg->txtInput()->setText(c.typed);
                dlg->btnOK()->click();
            });
            // Adding a data area does not depend on a particular data set, so the first row is as
            // good as another. The input window opens inside this press, which is why its callback
            // is queued before.
            press(box, 0, Qt::Key_F4);
            EXPECT_TRUE(shown);
            if (c.area.isEmpty()) {
                ASSERT_GE(sink.count(), 1);
                EXPECT_EQ(sink.last().text, c.refusal);
            } else {
                EXPECT_EQ(sink.count(), 0);
                EXPECT_GE(rowOfFolder(box, c.area), 0);
            }
        }
    });
    // The full list of folders, so a refused name that was added all the same would show up here
    // as an extra row.
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME FROM DATALIST WHERE GROUPID=1 AND PASNAME LIKE 'X:\\DATA\\%' ORDER BY PASNAME")),
              (QStringList{QStringLiteral("X:\\DATA\\0001"), QStringLiteral("X:\\DATA\\0002"), QStringLiteral("X:\\DATA\\abcdefgh"),
                           QStringLiteral("X:\\DATA\\sv0001")}));
}

TEST_F(DataSentakuServerMaintenanceTest, CloudReceiveOnAServerLocksTheRowAndNeedsTheDataSetThere)
{
    makeCloudShared();
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    FakeCloud cloud;
    QStringList lockDuring;
    // Reads the lock from the database at each call of the service. Two entries of 12 mean that
    // the row was locked during the receive and still locked during the release; the 0 afterwards
    // shows that it was given back.
    cloud.during = [&] { lockDuring << def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=1")); };
    ScopedCloud installed(&cloud);
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, Folder1);
        ASSERT_GE(row, 0);
        press(box, row, Qt::Key_F2);
        EXPECT_EQ(cloud.calls, (QStringList{QStringLiteral("ReceiveLatest ") + Folder1, QStringLiteral("ReleaseArea ") + Folder1}));
        EXPECT_EQ(lockDuring, (QStringList{QStringLiteral("12"), QStringLiteral("12")}));
        EXPECT_EQ(def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=1")), QStringList{QStringLiteral("0")});
        // A mark left over from the first part would turn the next F2 into a paste, and the second
        // part would test something else.
        if (box.CopyMarked())
            QTest::keyClick(box.cxGrid1(), Qt::Key_Escape);

        // The server no longer holds the data set: nothing is received.
        exec(m_def, QStringLiteral("DELETE FROM SERVERFILE WHERE PATH='X:\\DATA\\0001\\tvacc2.fdb'"));
        cloud.calls.clear();
        press(box, rowOfFolder(box, Folder1), Qt::Key_F2);
        EXPECT_FALSE(box.CopyMarked());
        EXPECT_TRUE(cloud.calls.isEmpty());
    });
}

// ------------------------------------------------------ shared data sets

// A stand-alone installation with a data set in the shared area
// S:\zovizavidiv2\sv0001, listed on row 3 (working folder X:\DATA\0003).
class DataSentakuSharedMaintenanceTest : public DataSentakuMaintenanceTest {
protected:
    void SetUp() override
    {
        DataSentakuMaintenanceTest::SetUp();
        // Both switches are off so that the cases decide themselves when the shared data set is
        // fetched and put back, and no validation steps in.
        SystemDef.KyoyuDataAutoCopy = 0;
        SystemDef.DataHasonCheck = 0;
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("server/zovizavidiv2/sv0001")));
        copyDb("tvacc2", "server/zovizavidiv2/sv0001");
        TDataInfomation w;
        TDataInfomationRec info;
        // The record is read from the shared copy, so the database has to be copied there first.
        // Name and code are then set to values that differ from the data set of row 1.
        ASSERT_EQ(w.GetDataInfoRec(Shared, info), 1);
        info.Status = vqdsNone;
        info.Code = QStringLiteral("K1");
        info.DataListName = QStringLiteral("共有会社");
        w.WriteIniFile(Shared, DataIniSectionInfo, info);
        w.WriteIniFile(Shared, DataIniSectionStatus, info);
        // The row holds the shared path, and NETDRIVE marks it as such. The dialog answers with
        // the working folder when asked for the local one, so the cases search for that.
        listRow(1, 3, Shared, QStringLiteral("共有会社"), {{"NETDRIVE", 1}, {"VER_MAJOR", 17}, {"NENDO", 3}});
    }
    QStringList sharedListName() const
    {
        // Reads the database in the shared area directly, not the working copy, so it tells
        // whether a change has really been put back.
        return rows(local("server/zovizavidiv2/sv0001/tvacc2.fdb"), QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"));
    }
    // 0 means that the data set is free, 1 that an operator has fetched it.
    QStringList kyoyuLock() const { return def(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=3")); }
    const QString Shared = QStringLiteral("S:\\zovizavidiv2\\sv0001");
    const QString Working = QStringLiteral("X:\\DATA\\0003");
};

TEST_F(DataSentakuSharedMaintenanceTest, BackupOfASharedDataSetNotFetchedSavesItsSharedCopy)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    // The company name is changed in the shared copy alone. When it turns up in the backup's
    // trailer, the backup was made from the shared data and not from a leftover in the working
    // folder.
    exec(local("server/zovizavidiv2/sv0001/tvacc2.fdb"), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='共有の会社' WHERE REC=1"));
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, Working);
        ASSERT_GE(row, 0);
        box.FocusRow(row);
        EXPECT_EQ(box.BackupData(QStringLiteral("X:\\user")), 1) << (sink.count() ? sink.last().text.toStdString() : "");
    });
    ASSERT_TRUE(QFileInfo(local("user/tvacc2.fbk")).isFile());
    TZaimuInf trailer;
    ASSERT_EQ(GetZaimuInfFromBackupFile(local("user/tvacc2.fbk"), trailer, false), 1);
    EXPECT_EQ(trailer.Shougou, QStringLiteral("共有の会社"));
    // Fetched for the backup and put back: free for everyone again.
    EXPECT_EQ(kyoyuLock(), QStringList{QStringLiteral("0")});
}

TEST_F(DataSentakuSharedMaintenanceTest, PasteOntoAFetchedSharedDataSetPutsItBackAndKeepsItFetched)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    run([&](TDataSentakuBox &box) {
        box.FocusRow(rowOfFolder(box, Working));
        // Fetches the data set first, so the paste meets one the operator already holds. The lock
        // is checked right away, as the rest of the case means nothing without it.
        ASSERT_GT(box.KyoyuDataGet(1), 0);
        ASSERT_EQ(kyoyuLock(), QStringList{QStringLiteral("1")});
        press(box, rowOfFolder(box, Folder1), Qt::Key_F2);
        ASSERT_TRUE(box.CopyMarked());
        press(box, rowOfFolder(box, Working), Qt::Key_F2);
        EXPECT_FALSE(box.CopyMarked());
        const int row = rowOfFolder(box, Working);
        ASSERT_GE(row, 0);
        // The paste puts the data set back into the shared area but does not release it. The
        // dialog's own record and the database, checked below, both have to say so.
        EXPECT_EQ(box.GetRowRec(row).KyoyuLock, 1);
    });
    // The shared area holds the pasted data set at once; the operator still has it.
    EXPECT_EQ(sharedListName(), QStringList{QStringLiteral("山田商事～コピー")});
    EXPECT_EQ(kyoyuLock(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(status(Folder1), 1);
}

// Another operator of the group holds the rows (their lock in the list): each
// operation shows who holds the data set and stops; the rows keep their
// names and the lock.
TEST_F(DataSentakuServerMaintenanceTest, RowsLockedByAnotherOperatorRefuseAndKeepTheirLock)
{
    // Locks the source row and the empty row, so that a step which looks only at the destination
    // is stopped as well. The value differs from the 12 the dialog sets itself during a cloud
    // receive.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET DATALOCK=13 WHERE GROUPID=1 AND REC IN (1, 2)"));
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    const QStringList before = listDump();
    run([&](TDataSentakuBox &box) {
        const int used = rowOfFolder(box, Folder1);
        ASSERT_GE(used, 0);
        struct Case {
            const char *name;
            // The operations answer in different ways, so each is reduced to whether it went on:
            // the backup refuses with 0, while a restore went on only when it answers 1.
            std::function<bool()> act; // true when the operation went on
        } cases[] = {
            {"copy", [&] { return box.CopyPasteData(); }},
            {"backup", [&] { return box.BackupData(QStringLiteral("X:\\user")) != 0; }},
            {"delete", [&] { return box.DeleteData(true); }},
            {"restore", [&] { return box.RestoreData(QStringLiteral("X:\\user"), false) == 1; }},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            answers.asked.clear();
            box.FocusRow(rowOfFolder(box, Folder1));
            EXPECT_FALSE(c.act());
            // One message for each attempt: the refusal ends the operation, and no confirmation
            // follows it.
            ASSERT_EQ(answers.asked.size(), 1);
            EXPECT_EQ(box.GetRowRec(rowOfFolder(box, Folder1)).DataListName, QStringLiteral("山田商事"));
        }
        EXPECT_FALSE(box.CopyMarked());
    });
    // The snapshot includes DATALOCK, so this also proves that a refused operation did not clear
    // the other operator's lock on its way out.
    EXPECT_EQ(listDump(), before);
    EXPECT_FALSE(QFileInfo::exists(local("user/tvacc2.fbk")));
    EXPECT_TRUE(serverCalls("RMDIR").isEmpty());
}

// Another connection is attached to the data set (in use on the server):
// copy and backup ask first, delete and restore refuse.
TEST_F(DataSentakuServerMaintenanceTest, ADataSetInUseAsksBeforeACopyOrBackupAndRefusesTheRest)
{
    // A real second attachment, open until the test ends. The use is then found on the database
    // itself, without any lock in the list.
    fb::Database held;
    held.connect({local("DATA/0001/tvacc2.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    run([&](TDataSentakuBox &box) {
        struct Case {
            const char *name;
            std::function<int()> act;
            // For delete and restore no question may come, so no answer is queued. An answer left
            // in the queue could be taken by a later case and hide a wrong question.
            int answer; // to the question; 0: none asked
            int result;
            QString message;
        } cases[] = {
            {"copy, declined", [&] { return int(box.CopyPasteData()); }, mrCancel, 0,
             QStringLiteral("このデータは他のオペレータが使用中です。コピーしますか？")},
            {"copy, agreed", [&] { return int(box.CopyPasteData()); }, mrOk, 1,
             QStringLiteral("このデータは他のオペレータが使用中です。コピーしますか？")},
            {"backup, declined", [&] { return box.BackupData(QStringLiteral("X:\\user")); }, mrCancel, 0,
             QStringLiteral("このデータは他のオペレータが使用中です。保存しますか？")},
            {"backup, agreed", [&] { return box.BackupData(QStringLiteral("X:\\user")); }, mrOk, 1,
             QStringLiteral("このデータは他のオペレータが使用中です。保存しますか？")},
            {"delete", [&] { return int(box.DeleteData(true)); }, 0, 0,
             QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。")},
            {"restore", [&] { return box.RestoreData(QStringLiteral("X:\\user"), false); }, 0, -1,
             QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。")},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            sink.clear();
            if (c.answer)
                sink.queueAnswer(c.answer);
            box.FocusRow(rowOfFolder(box, Folder1));
            EXPECT_EQ(c.act(), c.result);
            ASSERT_GE(sink.count(), 1);
            // The first message is compared because an operation that was agreed to goes on and
            // may report more after the question.
            EXPECT_EQ(sink.entries().first().text, c.message);
            // The agreed copy leaves its source marked. Escape ends that before the backup cases,
            // which would otherwise start with a copy still pending.
            if (box.CopyMarked())
                QTest::keyClick(box.cxGrid1(), Qt::Key_Escape);
        }
    });
    EXPECT_TRUE(answers.asked.isEmpty());
    // The file comes from the agreed backup. The declined one before it returned 0, which is
    // checked in the loop.
    EXPECT_TRUE(QFileInfo(local("user/tvacc2.fbk")).isFile());
    EXPECT_TRUE(QFileInfo(local("DATA/0001/tvacc2.fdb")).isFile());
    EXPECT_TRUE(serverCalls("RMDIR").isEmpty());
}

// What a step throws ends the run and comes out of RunSteps: from the first
// step (inside the window's start) and from a later one (from its timer).
TEST(DataSentakuRunSteps, AStepThatThrowsEndsTheRunAndComesOutOfTheCall)
{
    ensureGuiApp();
    TDM dm;
    QWidget owner;
    owner.show();
    TDataSentakuBoxUi ui(dm, &owner);
    // 0 fails in the first step and 2 in a later one, since the two are reached in different ways
    // and an exception has to travel out of both.
    for (const int failing : {0, 2}) {
        SCOPED_TRACE(failing);
        QList<int> ran;
        EXPECT_THROW(ui.RunSteps(QStringLiteral("更新中"), QStringLiteral("データリストの更新中…"),
                                 [&](int AStep, IDataSentakuUi::IProgress &) {
                                     ran << AStep;
                                     if (AStep == failing)
                                         throw std::runtime_error("row unreadable");
                                     // Left alone, the steps would go on to number 4. The last
                                     // step recorded is the failing one, so nothing runs after the
                                     // throw.
                                     return AStep < 4;
                                 }),
                     std::runtime_error);
        EXPECT_EQ(ran.last(), failing);
        // The progress window must be gone and the owner usable again. An exception that skipped
        // the closing would leave the program behind a disabled window.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(owner.isEnabled());
    }
}

// Cancel on the window stops the steps at the next turn: the run ends without
// an error and the window closes.
TEST(DataSentakuRunSteps, CancelStopsTheStepsAndClosesTheWindow)
{
    ensureGuiApp();
    TDM dm;
    QWidget owner;
    owner.show();
    TDataSentakuBoxUi ui(dm, &owner);
    int steps = 0;
    bool clicked = false;
    ui.RunSteps(QStringLiteral("更新中"), QStringLiteral("データリストの更新中…"),
                [&](int AStep, IDataSentakuUi::IProgress &AProgress) {
                    // Asked at the start of a step, before it is counted. Steps 0, 1, 2 and 3
                    // count, the click falls into step 3, and the next turn ends the run: four
                    // steps in all.
                    if (AProgress.Cancelled())
                        return false;
                    ++steps;
                    if (AStep == 3) {
                        // The running progress window is the active modal one, and the click goes
                        // to its real button, so the path from the button to Cancelled is covered
                        // too.
                        auto *form = qobject_cast<TxProgressForm *>(QApplication::activeModalWidget());
                        EXPECT_NE(form, nullptr);
                        if (form) {
                            form->CancelButton()->click();
                            clicked = true;
                        }
                    }
                    // Far more steps than the case needs, but not endless: if Cancel had no effect
                    // the run would still end, and the count of four would fail.
                    return AStep < 1000;
                });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
}
