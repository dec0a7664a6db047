// The selection window's sequences on a session without the window: the
// choice and the close, the area name of F4, the guards and the run of F5,
// F2's mark and paste, F6's refusals, the refusals of the shared-data
// buttons and the take-out, the list update, the refusals of the migration
// and the cloud settings.
#include "DataSentakuSeqFixture.h"
#include "FbServer.h"

#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuChoice.h"
#include "datasets/DataSentakuCloud.h"
#include "datasets/DataSentakuCopyPaste.h"
#include "datasets/DataSentakuCreate.h"
#include "datasets/DataSentakuDelete.h"
#include "datasets/DataSentakuDetail.h"
#include "datasets/DataSentakuListUpdate.h"
#include "datasets/DataSentakuMigration.h"
#include "datasets/DataSentakuSharedData.h"
#include "datasets/DataSentakuTakeOut.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// These are the list's own paths on the test drive, spelled exactly as folder(1) and folder(2) of
// the fixture spell them. Checks on the disk go through local() instead, as in
// local("DATA/0001/...").
const QString SeqFolder1 = QStringLiteral("X:\\DATA\\0001");
const QString SeqFolder2 = QStringLiteral("X:\\DATA\\0002");

// Restores a global of the program when the test ends.
template <typename T>
struct SeqKeep {
    // Only a reference is kept, so the object named must outlive the guard. The tests use it for
    // globals, which do.
    T &ref;
    T saved;
    // The value to put back is taken here, so the guard has to be declared before the test changes
    // the global; declared after, it would save and restore the changed value. The destructor runs
    // when the test body is left, also by a failed ASSERT.
    explicit SeqKeep(T &ARef) : ref(ARef), saved(ARef) {}
    ~SeqKeep() { ref = saved; }
};

// An empty part does not mean "anything goes": it demands that no message was shown at all. A part
// such as "8文字以内" is satisfied when at least one message contains it, whatever the others say, so
// the number of messages needs a check of its own.
bool seqAnyContains(const QStringList &ATexts, const QString &APart)
{
    return APart.isEmpty() ? ATexts.isEmpty() : !ATexts.filter(APart).isEmpty();
}

} // namespace

// ------------------------------------------------------- choice and close

TEST_F(DataSentakuSeqTest, ChoiceByProcessingType)
{
    dataSet(1, "山田商事");
    // Row 2 gets a list row only; this test copies no database into its folder. The same row
    // therefore serves as the refused folder of a start and as the accepted empty destination of a
    // year end or a restore.
    listRow(1, 2, SeqFolder2, QString());
    struct Case {
        const char *name;
        TdsProcType type;
        QString folder;
        int onlySaSyori;
        QString current; // SystemDef.IBPATHDAT
        bool chosen;
        QString message; // part of the one message shown; empty: none
        QString handedBack; // SystemDef.IBPATHDAT, or OneTimeDataPath for types 2 and 4
    };
    const QList<Case> cases = {
        {"a data set is chosen", dsptStartCall, SeqFolder1, 0, QString(), true, QString(), SeqFolder1},
        {"a row without its folder is not", dsptStartCall, SeqFolder2, 0, QString(), false,
         QStringLiteral("このフォルダには財務データがありません。"), QString()},
        {"the year end refuses the data in use", dsptNendoKosinCall, SeqFolder1, 0, SeqFolder1, false,
         QStringLiteral("現在選択中のデータです"), QString()},
        {"the year end refuses a folder with data", dsptNendoKosinCall, SeqFolder1, 0, SeqFolder2, false,
         QStringLiteral("既にデータが存在します"), QString()},
        {"the year end takes an empty folder", dsptNendoKosinCall, SeqFolder2, 0, SeqFolder1, true, QString(),
         QStringLiteral("PATH1=X:\\DATA\\0002\rPATH2=X:\\DATA\\0002")},
        {"a save needs data", dsptOnlySACall, SeqFolder2, 0, QString(), false, QStringLiteral("この場所にはデータがありません"),
         QString()},
        {"a restore takes an empty folder", dsptOnlySACall, SeqFolder2, 1, QString(), true, QString(), SeqFolder2},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        // A successful choice writes the current path, so both paths are set anew for each case.
        // Otherwise the folder chosen in the first case would count as the data in use in the
        // later ones.
        SystemDef.IBPATHDAT = c.current;
        SystemDef.IBPATHDAT_Kyoyu = c.current;
        SystemDef.OneTimeDataPath.clear();
        session->FProcType = c.type;
        TDataSentakuOptions options;
        options.OnlySA_Syori = c.onlySaSyori;
        focus(c.folder);
        EXPECT_EQ(TDataSentakuChoice(*session, options).Choose(), c.chosen);
        EXPECT_TRUE(seqAnyContains(texts(), c.message)) << texts().join(QLatin1Char('|')).toStdString();
        // The check above accepts further messages beside the expected one; this limits a case to
        // a single message.
        EXPECT_LE(sink.count(), 1);
        if (c.chosen) {
            // The year end picks a destination and not the data to work on, so its answer is read
            // from OneTimeDataPath, cleared above. For row 2 it is the text with PATH1 and PATH2,
            // both naming X:\DATA\0002, parted by a carriage return.
            const bool destination = c.type == dsptNendoKosinCall || c.type == dsptConvertCall;
            EXPECT_EQ(destination ? SystemDef.OneTimeDataPath : SystemDef.IBPATHDAT, c.handedBack);
        } else {
            // One session serves all the cases, so this would also show a path left over from an
            // earlier choice: the second case is refused right after the first has chosen
            // SeqFolder1.
            EXPECT_TRUE(session->FDataPath.isEmpty());
        }
    }
}

// The closing question and the return to the last data are told apart by the type of the call and
// by Escape. The last two cases differ only in the type: with the last data missing, the main
// program's window stays open, while the check run's window closes after the same message.
TEST_F(DataSentakuSeqTest, CloseOfTheMainProgramsChoice)
{
    dataSet(1, "山田商事");
    struct Case {
        const char *name;
        TdsProcType type;
        bool esc;
        QString last; // the data chosen last time
        int answer;   // to the closing question
        bool closes;
        int result;
        QString message;
        QString current; // SystemDef.IBPATHDAT afterwards
    };
    const QList<Case> cases = {
        {"the program's end is refused", dsptMainCall, false, SeqFolder1, mrCancel, false, mrCancel,
         QStringLiteral("を終了します"), QString()},
        {"the program ends", dsptMainCall, false, SeqFolder1, mrOk, true, 3, QStringLiteral("を終了します"), QString()},
        {"Escape goes back to the last data", dsptMainCall, true, SeqFolder1, mrOk, true, mrCancel, QString(), SeqFolder1},
        {"without the last data the window stays", dsptMainCall, true, QStringLiteral("X:\\DATA\\0009"), mrOk, false,
         mrCancel, QStringLiteral("前回選択したデータが削除されています"), QString()},
        {"a check run closes without it", dsptSeisyouCall, true, QStringLiteral("X:\\DATA\\0009"), mrOk, true, mrCancel,
         QStringLiteral("前回選択したデータが削除されています"), QString()},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        // The answer has to wait in the sink before CloseQuery runs, because the question is asked
        // and answered inside that call.
        sink.queueAnswer(c.answer);
        SystemDef.IBPATHDAT.clear();
        session->FProcType = c.type;
        session->FZenkaiDataPath = c.last;
        // The result starts as mrCancel, so the one case that expects 3, the agreed end of the
        // program, proves that CloseQuery writes it.
        int result = mrCancel;
        bool esc = c.esc;
        EXPECT_EQ(TDataSentakuChoice(*session, TDataSentakuOptions()).CloseQuery(result, esc), c.closes);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(seqAnyContains(texts(), c.message)) << texts().join(QLatin1Char('|')).toStdString();
        // The path was cleared before the call, so SeqFolder1 can only have come from
        // FZenkaiDataPath. The cases whose last data is X:\DATA\0009, which this test never makes,
        // must leave it empty.
        EXPECT_EQ(SystemDef.IBPATHDAT, c.current);
    }
}

// ------------------------------------------------------------------- F4

TEST_F(DataSentakuSeqTest, AreaNamesOfANewDataArea)
{
    // A client-server list: the server holds what its stand-in table lists.
    dataSet(1, "山田商事");
    // Folder 0001 is both in the list and on the server, 0005 on the server only. This lets the
    // name 0005 pass the check against the list and be stopped by the check of the disk, which has
    // a different message.
    for (const char *dir : {"X:\\DATA", "X:\\DATA\\0001", "X:\\DATA\\0005"}) // 0005: a folder without a row
        insert("SERVERFILE", {{"PATH", QString::fromLatin1(dir)}, {"ISDIR", 1}});
    SeqKeep<TVqAppType> type(AppType);
    // open() hands AppType to the session it makes, so the type has to be switched before that
    // call.
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    SetDataSentakuServerExists([this](const QString &file) {
        return def(QStringLiteral("SELECT COUNT(*) FROM SERVERFILE WHERE UPPER(PATH)=UPPER('%1')").arg(file)).value(0)
               == QStringLiteral("1");
    });
    struct Case {
        const char *name;
        std::optional<QString> typed; // none: the input is cancelled
        bool added;
        QString message;
    };
    // The blank name is one full-width space and is dropped without a message, just like a
    // cancelled input. "123456789" has nine characters, one more than the eight allowed. The
    // accepted name comes last, so each refusal is tried on the list as it was at the start.
    const QList<Case> cases = {
        {"cancelled", std::nullopt, false, QString()},
        {"blank", QStringLiteral("　"), false, QString()},
        {"a forbidden character", QStringLiteral("a:b"), false, QStringLiteral("使用できない文字")},
        {"too long", QStringLiteral("123456789"), false, QStringLiteral("8文字以内")},
        {"the parent folder", QStringLiteral(".."), false, QStringLiteral("使用できない名前")},
        {"a folder of the list", QStringLiteral("0001"), false, QStringLiteral("既にデータリスト上に作成されています")},
        {"a folder on the disk", QStringLiteral("0005"), false, QStringLiteral("会計データが作成されています")},
        {"a new folder", QStringLiteral("0003"), true, QString()},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        ui.opened.clear();
        ui.areaName = c.typed;
        const int before = int(def(QStringLiteral("SELECT REC FROM DATALIST WHERE GROUPID=1")).size());
        EXPECT_EQ(TDataSentakuCreate(*session).AddArea(), c.added);
        // The check that follows takes the first entry, which must not be done on an empty list.
        ASSERT_FALSE(ui.opened.isEmpty());
        // The input proposes the next free number.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^area name \\d{4}$")).match(ui.opened.first()).hasMatch())
            << ui.opened.first().toStdString();
        EXPECT_TRUE(seqAnyContains(texts(), c.message)) << texts().join(QLatin1Char('|')).toStdString();
        const int after = int(def(QStringLiteral("SELECT REC FROM DATALIST WHERE GROUPID=1")).size());
        // Each refusal must leave the number of rows alone, and the new folder must add exactly
        // one, not one for the attempt and one for the result.
        EXPECT_EQ(after, before + (c.added ? 1 : 0));
    }
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE PASNAME='X:\\DATA\\0003'")), QStringList{"1"});
    // The focus has to move to the added row, so that what the operator does next applies to the
    // new area.
    EXPECT_EQ(session->GetLocalDataPath(view->FocusedRow()), QStringLiteral("X:\\DATA\\0003"));
    SetDataSentakuServerExists({});
}

// A server's swap that a killed job left decided (the old file whole beside,
// the target half copied): a look at the row copies the new file over the
// target again and removes the stage; the row keeps its data set. Undecided,
// the stage goes and the target stays as it was. A row an operator holds (a
// job of theirs may run) is left to them.
TEST_F(DataSentakuSeqTest, ALookAtAServerRowFinishesAKilledSwap)
{
    dataSet(1, "山田商事");
    dataSet(2, "鈴木工業");
    SeqKeep<TVqAppType> type(AppType);
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    SystemDef.IBPATHDEF = QStringLiteral("X:\\DATA");
    // Both paths of a server file operation are mapped to the local disk, so the swap runs on real
    // files without a server. The earlier function is kept and put back at the end, as later tests
    // share the setting.
    const TServerFileProc previous = SetServerFileProc([](const QString &AMode, const QString &A, const QString &B) {
        return tvtest::LocalServerFileOp(AMode, PathMap::toLocal(A), PathMap::toLocal(B));
    });
    // Only files answer here; a path that names a folder is reported as not there.
    SetDataSentakuServerExists([](const QString &file) { return QFileInfo(PathMap::toLocal(file)).isFile(); });
    const QString dir = local(QStringLiteral("DATA/0001"));
    const QString db = dir + QStringLiteral("/tvacc2.fdb");
    // Both data sets are copies of the same database. Changing the company name in the second
    // makes it possible to tell later which of the two files lies at the target.
    exec(local(QStringLiteral("DATA/0002/tvacc2.fdb")), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='鈴木工業' WHERE REC=1"));
    const QString company2 = QStringLiteral("鈴木工業");
    const QString company1 = rows(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")).value(0);
    // If both names were equal, the company check in the loop would pass whichever file had won,
    // so the test stops here.
    ASSERT_NE(company1, company2);
    struct Case {
        const char *name;
        bool decided;
        bool held;       // an operator holds the row
        QString company; // of the data set at its name after the look
        bool stageStays;
    };
    const Case cases[] = {
        {"decided", true, false, company2, false},
        {"not decided", false, false, company1, false},
        {"the row held", true, true, QString(), true},
    };
    // The stage is a folder beside the target. It holds the new file under the target's own name,
    // the old file as tvacc2.ol_, and the folder ~decided once the swap is settled.
    const QString stage = dir + QStringLiteral("/~tvacc2.fdb.~sw_");
    const QString original = local(QStringLiteral("original.fdb"));
    // The untouched database is kept outside the data folder, since each case removes the target
    // and builds it again from this copy.
    ASSERT_TRUE(QFile::copy(db, original));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case may leave its stage behind, as the held row does, and QFile::copy refuses to
        // overwrite; stage and target are therefore removed before the new state is laid out.
        QDir(stage).removeRecursively();
        QFile::remove(db);
        ASSERT_TRUE(QDir().mkpath(stage));
        ASSERT_TRUE(QFile::copy(local(QStringLiteral("DATA/0002/tvacc2.fdb")), stage + QStringLiteral("/tvacc2.fdb")));
        // With the marker, the target is only half a file and the swap can only go forward, so
        // company2 is expected. Without it the target is still the whole original and must stay,
        // so company1 is expected.
        if (c.decided) {
            ASSERT_TRUE(QFile::copy(original, stage + QStringLiteral("/tvacc2.ol_")));
            ASSERT_TRUE(QDir().mkpath(stage + QStringLiteral("/~decided")));
            ASSERT_TRUE(SeqHalfCopy(stage + QStringLiteral("/tvacc2.fdb"), db)); // the copy over it, cut
        } else {
            ASSERT_TRUE(QFile::copy(original, db));
        }
        // The lock is written in every case, which also frees the row again where it is not held.
        // It has to be in the table before open(), which loads the list from there.
        exec(m_def, QStringLiteral("UPDATE DATALIST SET DATALOCK=%1 WHERE GROUPID=1 AND REC=1").arg(c.held ? 12 : 0));
        open();
        session->RefreshRow(view->rowOf(folder(1)));
        EXPECT_EQ(QFileInfo::exists(stage), c.stageStays);
        // For the held row the target is still the cut file, which cannot be queried for a
        // company; that the stage is still there is the whole check.
        if (!c.stageStays) {
            EXPECT_EQ(rows(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")), QStringList{c.company});
            // An empty QString equals a null one in Qt, so this fails for a row without a name as
            // well as for a row whose name was emptied.
            EXPECT_NE(def(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE GROUPID=1 AND REC=1")).value(0), QString())
                << "the row is not blanked";
        }
    }
    SetDataSentakuServerExists({});
    SetServerFileProc(previous);
}

// A data update killed once its data set was whole at the new version left
// its safety copy in the work folder, kept by its record with its mark free:
// the list read's look at the row lets it go, and only it: not one whose data
// set is at the copy's version (the only whole old copy), nor one of a data
// set no row names. The look shows nothing.
TEST_F(DataSentakuSeqTest, TheListReadLetsAKilledUpdatesSafetyCopyGoOnceItsDataSetIsNewer)
{
    dataSet(1, "山田商事");
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0009")));
    copyDb("tvacc2", "DATA/0009"); // at 17.0.0 as row 1's, listed nowhere
    // Row 1's data set is the one the killed update made: it holds the token
    // of the update's record.
    exec(local(QStringLiteral("DATA/0001/tvacc2.fdb")),
         QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('データ更新', '＃TOKEN', '文字', 'u1')"));
    struct Case {
        const char *name;
        const char *before; // the version the copy was taken at
        QString dataBase;   // the data set its record names
        bool goes;
    };
    // Row 1 is at 17.0.0. A copy taken at 16.9.9 is older and no longer needed; one taken at
    // 17.0.0 is not older and must stay. The third copy is older too, but its data set has no list
    // row through which the read could come to it.
    const Case cases[] = {
        {"its data set updated", "16.9.9", SeqFolder1 + QStringLiteral("\\tvacc2.fdb"), true},
        {"its data set at the copy's version", "17.0.0", SeqFolder1 + QStringLiteral("\\tvacc2.fdb"), false},
        {"a data set no row names", "16.9.9", QStringLiteral("X:\\DATA\\0009\\tvacc2.fdb"), false},
    };
    // This is the local side of APPTEMP, "X:\temp", which SetUp creates empty.
    const QString work = local(QStringLiteral("temp"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The place as a kill leaves it: the copy and its record, the mark
        // there and held by nobody.
        const QString place = work + QStringLiteral("/~wp_killedupdate");
        ASSERT_TRUE(QDir().mkpath(place));
        // The file is closed when the helper returns, so the mark written with it is held by
        // nobody afterwards. Empty data counts as written too: zero bytes written equal a size of
        // zero.
        const auto write = [](const QString &AFile, const QByteArray &AData) {
            QFile f(AFile);
            return f.open(QIODevice::WriteOnly) && f.write(AData) == AData.size();
        };
        ASSERT_TRUE(write(place + QStringLiteral(".lock"), QByteArray()));
        ASSERT_TRUE(write(place + QStringLiteral("/dataup.fbk"), QByteArrayLiteral("backup")));
        // The record has four lines: the copy's name without its extension, the version it was
        // taken at, the database and the token. In the first case they are dataup, 16.9.9,
        // X:\DATA\0001\tvacc2.fdb and u1.
        ASSERT_TRUE(write(place + QStringLiteral("/~kept"),
                          QStringLiteral("dataup\n%1\n%2\nu1\n").arg(QLatin1String(c.before), c.dataBase).toUtf8()));
        open();
        session->LoadDataList(true);
        if (c.goes) {
            // The whole work folder is compared, hidden names included, so a forgotten mark beside
            // the place fails the case just as a forgotten copy does.
            EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        } else {
            EXPECT_TRUE(QFileInfo::exists(place + QStringLiteral("/dataup.fbk")));
            EXPECT_TRUE(QFileInfo::exists(place + QStringLiteral("/~kept")));
            EXPECT_TRUE(QFileInfo::exists(place + QStringLiteral(".lock")));
        }
        // Places that were meant to stay are cleared by hand, so the next case starts from an
        // empty work folder.
        QDir(place).removeRecursively();
        QFile::remove(place + QStringLiteral(".lock"));
    }
    // The sink is not cleared between the cases, so this one check covers the reads of all three.
    EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
}

// ------------------------------------------------------------------- F5

TEST_F(DataSentakuSeqTest, DeleteGuardsAndTheDeletion)
{
    dataSet(1, "山田商事");
    dataSet(3, "鈴木工業");
    const QString folder3 = folder(3);
    struct Case {
        const char *name;
        QString focused;
        TdsProcType type;
        QString current;
        bool agree;
        bool deleted;
        QString message;
    };
    // The agreed deletion has to come last: the case before it needs data set 3 still in place to
    // show that a refusal of the question keeps it.
    const QList<Case> cases = {
        {"the last data of the program", SeqFolder1, dsptStartCall, SeqFolder1, true, false,
         QStringLiteral("前回起動データのため削除は行えません")},
        {"the data in use by the year end", SeqFolder1, dsptNendoKosinCall, SeqFolder1, true, false,
         QStringLiteral("現在選択中のデータのため削除は行えません")},
        {"the operator does not agree", folder3, dsptStartCall, SeqFolder1, false, false, QString()},
        {"agreed", folder3, dsptStartCall, SeqFolder1, true, true, QString()},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        QList<TListMessage> asked;
        // The function refers to locals of this pass of the loop, so the earlier one is put back
        // right after the run, before those locals are gone.
        const TListAskProc previous = SetListAskProc([&](const TListMessage &m) {
            asked << m;
            return c.agree;
        });
        SystemDef.IBPATHDAT = c.current;
        session->FProcType = c.type;
        focus(c.focused);
        EXPECT_EQ(TDataSentakuDelete(*session).Run(true), c.deleted);
        SetListAskProc(previous);
        EXPECT_TRUE(seqAnyContains(texts(), c.message)) << texts().join(QLatin1Char('|')).toStdString();
        // The agreement is asked only once the guards have passed.
        EXPECT_EQ(asked.size(), c.message.isEmpty() ? 1 : 0);
        // Data set 1 must survive every case, also the one that deletes its neighbour.
        EXPECT_EQ(QFileInfo(local(QStringLiteral("DATA/0001/tvacc2.fdb"))).isFile(), true);
        EXPECT_EQ(QFileInfo(local(QStringLiteral("DATA/0003/tvacc2.fdb"))).isFile(), !c.deleted);
    }
    EXPECT_FALSE(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=1")).contains(QStringLiteral("鈴木工業")));
    // Both outcomes are accepted: the row is gone from the grid, or it is still there with an
    // empty name.
    EXPECT_EQ(view->rowOf(folder3) >= 0 ? session->GetRowRec(view->rowOf(folder3)).DataListName : QString(), QString());
}

// ------------------------------------------------------------------- F2

TEST_F(DataSentakuSeqTest, CopyMarkEndAndPaste)
{
    dataSet(1, "山田商事");
    listRow(1, 2, SeqFolder2, QString());
    open();
    // Run() does two jobs, chosen by FCopy in the session: without a mark it marks the focused
    // row, with one it pastes onto the focused row. One object can therefore go through the whole
    // sequence, and EndCopy() of the session ends a mark made through it.
    TDataSentakuCopyPaste copy(*session);
    // The mark sets the source's status; a paste onto it ends the copy unchanged.
    focus(SeqFolder1);
    ASSERT_TRUE(copy.Run());
    EXPECT_TRUE(session->FCopy);
    EXPECT_EQ(status(SeqFolder1), 6);
    // The focus has not moved since the mark, so this second run meets its own source. It answers
    // false, and the source's status goes from 6 back to 1.
    EXPECT_FALSE(copy.Run());
    EXPECT_FALSE(session->FCopy);
    EXPECT_EQ(status(SeqFolder1), 1);
    // Ending a marked copy (Escape) does the same.
    ASSERT_TRUE(copy.Run());
    session->EndCopy();
    EXPECT_FALSE(session->FCopy);
    EXPECT_EQ(status(SeqFolder1), 1);
    // Onto the empty row, under its progress window.
    ASSERT_TRUE(copy.Run());
    // The paste goes to the focused row, so the focus has to move between the mark and the second
    // run.
    focus(SeqFolder2);
    ui.opened.clear();
    EXPECT_TRUE(copy.Run()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(session->FCopy);
    EXPECT_TRUE(ui.opened.contains(QStringLiteral("progress コピー中")));
    EXPECT_EQ(status(SeqFolder1), 1);
    EXPECT_EQ(status(SeqFolder2), 1);
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("DATA/0002/tvacc2.fdb"))).isFile());
    // The copy is listed under the source's name with "～コピー" added, in place of the empty name
    // that row 2 was given above.
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=1 AND REC=2")),
              QStringList{QStringLiteral("山田商事～コピー")});
    // Nothing has cleared the sink since the start, so the marks, both ways of ending one and the
    // paste must all have been silent.
    EXPECT_TRUE(sink.entries().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
}

// ------------------------------------------------------------------- F6

TEST_F(DataSentakuSeqTest, BackupStopsBeforeTheSaveWhenRefusedOrCancelled)
{
    dataSet(1, "山田商事");
    open();
    focus(SeqFolder1);
    struct Case {
        const char *name;
        int status; // of the data set before F6
        QStringList opened;
    };
    // The second case needs no setting for the cancel: folderAnswer is empty by default, and the
    // fake chooser then answers false. In the first case the status 6 has to stop the run before
    // any window is opened.
    const QList<Case> cases = {
        {"a data set in another operation is not asked for", 6, {}},
        {"the chooser cancelled", 1, {QStringLiteral("backup chooser")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session->SetDataStatus(SeqFolder1, c.status);
        ui.opened.clear();
        // With an empty folder the backup has to ask for one; backUpRow() of the fixture passes a
        // folder instead.
        EXPECT_EQ(TDataSentakuBackupRestore(*session).Backup(QString()), 0);
        EXPECT_EQ(ui.opened, c.opened);
        // A refusal must not tidy up a status it did not set: the 6 of the other operation stays
        // 6.
        EXPECT_EQ(status(SeqFolder1), c.status);
        EXPECT_FALSE(QDir(local(QStringLiteral("user"))).exists(QStringLiteral("tvacc2.fbk")));
    }
}

// ------------------------------------------------- shared data, take-out

TEST_F(DataSentakuSeqTest, SharedDataAndTakeOutRefusals)
{
    dataSet(1, "山田商事");
    listRow(1, 2, SeqFolder2, QString());
    struct Case {
        const char *name;
        QString focused;
        TdsProcType type;
        // The two click methods give no result to check here, so their cases return false
        // themselves. What shows their refusal is the message and the checks that nothing was
        // asked, opened or written.
        std::function<bool(TDataSentakuSession &)> act; // false: refused
        QString message;
    };
    const QList<Case> cases = {
        {"fetch onto a row that holds data", SeqFolder1, dsptStartCall,
         [](TDataSentakuSession &s) {
             TDataSentakuSharedData(s).DownClick();
             return false;
         },
         QStringLiteral("選択したフォルダには既にデータが登録されています。")},
        {"an empty row without the area chooser", SeqFolder2, dsptStartCall,
         [](TDataSentakuSession &s) {
             TDataSentakuSharedData(s).DownClick();
             return false;
         },
         QString()},
        {"put back of the data in use by the year end", SeqFolder1, dsptNendoKosinCall,
         [](TDataSentakuSession &s) {
             TDataSentakuSharedData(s).UpClick();
             return false;
         },
         QStringLiteral("このデータは自分で使用中の為、共有保管は行えません。")},
        {"release of a row that is not shared", SeqFolder1, dsptStartCall,
         [](TDataSentakuSession &s) { return TDataSentakuSharedData(s).Release(); }, QString()},
        {"take-out outside a client-server list", SeqFolder1, dsptStartCall,
         [](TDataSentakuSession &s) { return TDataSentakuTakeOut(s).Run(); }, QString()},
    };
    // The year end case depends on this: row 1 is the data in use. No case is expected to change
    // it, so it is set once.
    SystemDef.IBPATHDAT = SeqFolder1;
    SystemDef.IBPATHDAT_Kyoyu = SeqFolder1;
    open();
    const QStringList before = def(QStringLiteral("SELECT REC, PASNAME, ENTTEXT, NETDRIVE FROM DATALIST ORDER BY REC"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        ui.opened.clear();
        view->calls.clear();
        QList<TListMessage> asked;
        // The agreement is always given, so a question reached by mistake would not be what stops
        // the operation; it would be recorded and fail the case.
        const TListAskProc previous = SetListAskProc([&](const TListMessage &m) {
            asked << m;
            return true;
        });
        session->FProcType = c.type;
        focus(c.focused);
        EXPECT_FALSE(c.act(*session));
        SetListAskProc(previous);
        // The list is compared as a whole, so a second message fails here, unlike with
        // seqAnyContains.
        EXPECT_EQ(texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Nothing was asked, opened, hidden or written.
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(ui.opened.isEmpty()) << ui.opened.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(view->calls.isEmpty()) << view->calls.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(def(QStringLiteral("SELECT REC, PASNAME, ENTTEXT, NETDRIVE FROM DATALIST ORDER BY REC")), before);
        EXPECT_EQ(status(SeqFolder1), 1);
    }
}

// ------------------------------------------------------------ list update

TEST_F(DataSentakuSeqTest, ListUpdateStepsThroughTheRowsUntilCancelled)
{
    dataSet(1, "山田商事");
    dataSet(3, "鈴木工業");
    listRow(1, 2, SeqFolder2, QString());
    open();
    const int rows = view->RowCount();
    // None of the three entries is a merged data set, so the grid has one row for each and the
    // steps can be counted as rows.
    ASSERT_EQ(rows, 3);
    // The last row is read again from its data set, whose own name replaces the one listed.
    TDataInfomationRec own;
    ASSERT_EQ(TDataInfomation().GetDataInfoRec(folder(3), own), 1);
    // The two cases are told apart by the name of the last row, which works only if the listed
    // name and the data set's own name differ.
    ASSERT_NE(own.DataListName, QStringLiteral("鈴木工業"));
    struct Case {
        const char *name;
        int cancelAfter;
        int steps; // the step that answered "done"
        QString lastName;
    };
    // The fake window counts a step only when it answers true. With cancelAfter 0, step 0 updates
    // row 1 and step 1 sees the cancel, so the count stays at 1; with -1, steps 0 to 2 update the
    // rows and step 3 ends the run at 3. The cancelled case goes first, because the full run
    // replaces the listed name for good.
    for (const Case &c : {Case{"cancelled after the first row", 0, 1, QStringLiteral("鈴木工業")},
                          Case{"every row", -1, 3, own.DataListName}}) {
        SCOPED_TRACE(c.name);
        ui.opened.clear();
        ui.cancelAfter = c.cancelAfter;
        TDataSentakuListUpdate(*session).Run();
        EXPECT_EQ(ui.steps, c.steps);
        EXPECT_EQ(ui.opened.value(0), QStringLiteral("steps 更新中"));
        EXPECT_EQ(ui.opened.value(1), QStringLiteral("text データリスト（1行目）の更新中…"));
        EXPECT_EQ(session->GetRowRec(view->rowOf(folder(3))).DataListName, c.lastName);
    }
    EXPECT_TRUE(sink.entries().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
}

// Both operations start from the grid, so both must stop with the same message while it is
// disabled. The last part then enables it on the same session, to show that the refusal leaves
// nothing behind that blocks the next call.
TEST_F(DataSentakuSeqTest, AListThatDoesNotAnswerRefusesUpdateAndDetail)
{
    dataSet(1, "山田商事");
    open();
    focus(SeqFolder1);
    view->gridEnabled = false;
    const QList<std::pair<const char *, std::function<void()>>> cases = {
        {"update", [this] { TDataSentakuListUpdate(*session).AskAndRun(); }},
        {"detail", [this] { TDataSentakuDetail(*session).Run(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        sink.clear();
        ui.opened.clear();
        c.second();
        EXPECT_EQ(texts(), QStringList{QStringLiteral("データリストが応答状態ではないので処理は行えません。")});
        EXPECT_TRUE(ui.opened.isEmpty());
    }
    // Answering again, the detail window opens on the row's folder.
    view->gridEnabled = true;
    TDataSentakuDetail(*session).Run();
    // The list was emptied in the last case and found empty there, so the single entry belongs to
    // this call alone.
    EXPECT_EQ(ui.opened, QStringList{QStringLiteral("detail ") + SeqFolder1});
}

// ------------------------------------------------------ migration, cloud

TEST_F(DataSentakuSeqTest, MigrationRefusalsBeforeTheConverterRuns)
{
    dataSet(1, "山田商事");
    SeqKeep<QString> root(SystemDef.ROOT);
    SystemDef.ROOT = QStringLiteral("X:\\root");
    open();
    focus(SeqFolder1);
    struct Case {
        const char *name;
        bool blocked;
        bool converterThere;
        QString message;
    };
    // The order matters: the converter file made for the second case stays on the disk, so the
    // case without it has to come first.
    const QList<Case> cases = {
        {"no converter", false, false, QStringLiteral("「データ移行」に必要なファイルが見つかりません。")},
        {"input blocked while a migration runs", true, true, QString()},
        {"no earlier program", false, true, QStringLiteral("２４版がインストールされていません")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        ui.opened.clear();
        // The blocked case has its converter but no earlier program. Its silence shows that the
        // block is noticed before the search for that program, which would give the message of the
        // third case.
        ui.inputBlocked = c.blocked;
        if (c.converterThere) {
            ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("root/") + ConverterFolderName));
            // An empty file is enough, since these cases end before the converter would be
            // started.
            QFile f(local(QStringLiteral("root/") + ConverterFolderName + QLatin1Char('/') + ConverterFileName));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        TDataSentakuMigration(*session).Run();
        EXPECT_TRUE(seqAnyContains(texts(), c.message)) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(ui.opened.isEmpty()) << ui.opened.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(status(SeqFolder1), 1);
    }
}

// The switch is followed into the list row: CLOUD starts at 1, each refusal must leave it so, and
// only the form that hands back 0 may change it. The refusals must also come before the form is
// opened.
TEST_F(DataSentakuSeqTest, CloudSettingsRefusalsAndTheSwitchOff)
{
    dataSet(1, "山田商事");
    SeqKeep<std::uint8_t> seihin(SeihinKbn);
    SeihinKbn = 2; // no operator menu check
    struct Case {
        const char *name;
        const char *listUpdate; // SQL run on the row before the window opens
        bool cloud;
        QString message;
        bool settingsOpened;
    };
    const QList<Case> cases = {
        {"an old data version", "UPDATE DATALIST SET VER_MAJOR=10 WHERE GROUPID=1 AND REC=1", true, QStringLiteral("達していないため"), false},
        {"a merged data set", "UPDATE DATALIST SET GASSAN=1 WHERE GROUPID=1 AND REC=1", true,
         QStringLiteral("合算・分散データはクラウドシェアの設定はおこなえません。"), false},
        {"no settings form", "", false, QStringLiteral("通信設定画面を開けません。"), false},
        {"switched off in the form", "", true, QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same good row, so the version 10 of the first case is not
        // still there to refuse the second. The case's own SQL then spoils one column.
        exec(m_def, QStringLiteral("UPDATE DATALIST SET VER_MAJOR=17, GASSAN=0, CLOUD=1 WHERE GROUPID=1 AND REC=1"));
        if (*c.listUpdate)
            exec(m_def, QString::fromLatin1(c.listUpdate));
        // The session keeps the list it loaded, so it is opened only after the row has been
        // changed in the database.
        open();
        focus(SeqFolder1);
        // Cleared after the opening and the focus, so that only what SettingsClick() shows and
        // opens is counted.
        sink.clear();
        ui.opened.clear();
        ui.hasCloud = c.cloud;
        ui.cloudLine = 0;
        TDataSentakuCloud(*session).SettingsClick();
        EXPECT_TRUE(seqAnyContains(texts(), c.message)) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ui.opened.contains(QStringLiteral("cloud settings ") + SeqFolder1), c.settingsOpened);
        EXPECT_EQ(def(QStringLiteral("SELECT CLOUD FROM DATALIST WHERE GROUPID=1 AND REC=1")),
                  QStringList{c.settingsOpened ? QStringLiteral("0") : QStringLiteral("1")});
    }
}
