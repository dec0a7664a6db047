// "共有データの選択" driven through its widgets over the fixture system
// database, the shared drive S: (a temp folder) and the drive T: without a
// share folder; message answers are scripted.
#include "DialogTestFixture.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/InputDlg.h"
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"
#include "database/DataInfomation.h"
#include "database/DataSetHold.h"
#include "datasets/PrDataList.h"
#include "dialogs/DataListKensakuBox.h"
#include "dialogs/DataSentakuPrintDlg.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "dialogs/ServerSentakuBox.h"
#include "foundation/MessageSink.h"
#include "platform/fb/Services.h"
#include "support/FbRows.h"
#include "support/ScopedEnv.h"
#include "support/StuckEngine.h"
#include "support/TrashChecks.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QSet>
#include <QTimer>

namespace {

// Takes over both list-message hooks for its lifetime. Questions and plain notices go into the
// same shown list, so shown.size() counts both kinds. answer is read when a question comes up, not
// when the hook is set, so a test may change it between two key presses. Both hooks capture this,
// so the object has to stay where it was built until its destructor runs.
struct ListAnswers {
    QList<TListMessage> shown;
    bool answer = true;
    TListAskProc previous;
    TListMessageProc previousShow;
    ListAnswers()
    {
        previous = SetListAskProc([this](const TListMessage &m) {
            shown << m;
            return answer;
        });
        previousShow = SetListMessageProc([this](const TListMessage &m) { shown << m; });
    }
    ~ListAnswers()
    {
        // The hooks are put back to what was installed before, not cleared, so an outer handler
        // works again once the test's own object is gone.
        SetListAskProc(previous);
        SetListMessageProc(previousShow);
    }
};

// Runs the modal dialog that comes up next.
template <class T>
void onModal(const std::function<void(T &)> &act)
{
    // The zero timer is queued before the action that opens the dialog and fires inside the
    // dialog's own event loop. That is why onModal has to be called first: the click or key press
    // that opens the dialog does not return until the dialog has closed.
    QTimer::singleShot(0, [act] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "no modal dialog";
            // A dialog of another type is rejected here, because its event loop would otherwise
            // keep the test waiting with nobody to close it.
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        // act has to close the dialog itself, by a button or by reject(); only then does the call
        // that opened it return.
        act(*w);
    });
}

// The share folder as the dialog sees it. The same folder is local("server/zovizavidiv2") on disk,
// so a test sets things up or checks them through either name, depending on whether it speaks to
// the dialog or to the file system.
const QString Share = QStringLiteral("S:\\zovizavidiv2");

} // namespace

// Builds areas on the shared drive, opens the dialog on them without running it modally, and reads
// the outcome from three places: the dialog's model, the stored list tables and the information
// files in the folders. A test normally creates its areas first and then calls open(), because the
// first opening finds the list table empty and scans. Folders made later stay unlisted until
// something triggers another scan.
class ServerSentakuBoxTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        AppType = vqatSA;
        // Automatic update is off, so an opening with a stored list shows that list as it is.
        // Tests that make folders after open() rely on this to tell a scan from a plain reload.
        SystemDef.KyoyuListKousin = 0;
        SystemDef.APPDATA = QStringLiteral("X:\\");
        SystemDef.APPTEMP = QStringLiteral("X:\\temp"); // the rebuild's work place lies there
        // T: is a mapped drive that has no zovizavidiv2 folder, so the drive list has to leave it
        // out.
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("tdrive")));
        PathMap::setMapping(QStringLiteral("T:"), local("tdrive"));
    }
    void TearDown() override
    {
        // The drive mapping, the print hook and SystemDef outlive a single test, so they are reset
        // here; otherwise the next test would start with this one's drive T: or write into a
        // canvas that no longer exists.
        PathMap::setMapping(QStringLiteral("T:"), QString());
        TServerSentakuBox::setPrintOutForTests({});
        SystemDef.KyoyuListKousin = 0;
        DialogDbTest::TearDown();
    }

    // Reads the record first and changes four fields of it, so the others keep what GetDataInfoRec
    // delivered. The record is then written once for each of the two sections. An ASSERT that
    // fails here leaves only this helper, not the calling test.
    void writeInfo(const QString &path, const QString &code, const QString &name, std::uint8_t gassan = 0)
    {
        TDataInfomation w;
        TDataInfomationRec info;
        ASSERT_EQ(w.GetDataInfoRec(path, info), 1);
        info.Status = vqdsNone;
        info.Code = code;
        info.DataListName = name;
        info.GassanDataKbn = gassan;
        w.WriteIniFile(path, DataIniSectionInfo, info);
        w.WriteIniFile(path, DataIniSectionStatus, info);
    }
    // A data set in the area S:\zovizavidiv2\<folder>.
    QString area(const char *folder, const char *code, const char *name, std::uint8_t gassan = 0)
    {
        // A branch is given with a slash: "sv0004/01" becomes the local folder
        // server/zovizavidiv2/sv0004/01 and the returned path S:\zovizavidiv2\sv0004\01. gassan is
        // 1 for a merged data set, while its branches are created with 0.
        const QString sub = QStringLiteral("server/zovizavidiv2/") + QString::fromLatin1(folder);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
        // return void.
        EXPECT_TRUE(QDir(m_root).mkpath(sub));
        copyDb("tvacc2", sub.toLatin1().constData());
        const QString path = Share + QLatin1Char('\\') + QString::fromLatin1(folder).replace(QLatin1Char('/'), QLatin1Char('\\'));
        writeInfo(path, QString::fromUtf8(code), QString::fromUtf8(name), gassan);
        return path;
    }
    QString emptyArea(const char *folder)
    {
        // Makes the bare folder: no database and no information file, which the scan lists as an
        // empty area.
        EXPECT_TRUE(QDir(m_root).mkpath(QStringLiteral("server/zovizavidiv2/") + QString::fromLatin1(folder)));
        return Share + QLatin1Char('\\') + QString::fromLatin1(folder);
    }
    // The usual drive: a data set, an area that only has a list name in its
    // information file, an empty area and a backup folder.
    void standardDrive()
    {
        // Gives three listed areas out of four folders: the backup folder never becomes a row.
        // sv0002 shows that a list name alone does not make a data set, since the scan still
        // stores it under the name of an empty area.
        area("sv0001", "A-01", "山田商事");
        const QString named = emptyArea("sv0002");
        TDataInfomation w;
        w.WriteIniValue(named, DataIniSectionInfo, QStringLiteral("DATALISTNAME"), QStringLiteral("名前だけ"), false);
        emptyArea("sv0003");
        emptyArea("TAVRELZAIMU_BACKUP");
    }

    std::unique_ptr<TServerSentakuBox> open(const QString &drive = QStringLiteral("S"))
    {
        // setDrive comes before setPrepare(true), because the latter already fills the drive list
        // and the rows. show() does not block, so the test keeps control and ends the dialog with
        // done() or a key. The grid gets the focus and the function keys are updated by hand, so
        // that the captions can be checked at once.
        auto box = std::make_unique<TServerSentakuBox>(*DM);
        box->setDrive(drive);
        box->setPrepare(true);
        box->show();
        box->cxGrid1()->setFocus();
        box->UpdateFunctionKeys();
        return box;
    }
    static int rowOf(TServerSentakuBox &box, const QString &folder, bool branch = false)
    {
        // Path and branch flag both have to match, so a branch is only found with branch set to
        // true. Case is ignored, as for Windows paths. The result is -1 when nothing matches, and
        // a row number is only good until the next sort, filter or scan, so tests look it up again
        // after each.
        for (int r = 0; r < box.model()->rowCount(); ++r)
            if (box.model()->row(r).Branch == branch
                && box.model()->row(r).Data.DataPath.compare(folder, Qt::CaseInsensitive) == 0)
                return r;
        return -1;
    }
    static QString cell(TServerSentakuBox &box, int row, int col)
    {
        // Reads the edit role as text, so flags come back as "0" or "1".
        return box.model()->data(box.model()->index(row, col), Qt::EditRole).toString();
    }
    static void focus(TServerSentakuBox &box, int row)
    {
        // Moves the row, then the keyboard focus, then refreshes the keys: the captions and
        // enabled states of F2, F5 and F12 depend on the focused row.
        box.FocusRow(row);
        box.cxGrid1()->setFocus();
        box.UpdateFunctionKeys();
    }
    static QStringList names(TServerSentakuBox &box)
    {
        QStringList out;
        for (int r = 0; r < box.model()->rowCount(); ++r)
            out << cell(box, r, dscol::Name);
        return out;
    }
    QStringList serverRows() const
    {
        // Each row is joined into one string and sorted by path, so a comparison does not depend
        // on the order in which the rows were written.
        return def(QStringLiteral("SELECT DRIVELETTER || '|' || PASNAME || '|' || ENTTEXT || '|' || GASSAN FROM SERVERDATALIST "
                                  "WHERE GROUPID=1 ORDER BY PASNAME"));
    }
    QStringList childRows() const
    {
        // The number in the middle is the branch's place within its merged data set, and the last
        // one is the kind stored for a branch.
        return def(QStringLiteral("SELECT PASNAME || '|' || ROWNO || '|' || GASSAN FROM CHILD_SERVERDATALIST "
                                  "WHERE GROUPID=1 ORDER BY PASNAME"));
    }
    static TVqDataStatus status(const QString &folder)
    {
        // Reads the information file on disk, not the dialog's list, so it shows what another
        // installation would find in the folder.
        TDataInfomation r;
        TDataInfomationRec rec;
        r.ReadIniFile(folder, rec);
        return rec.Status;
    }
    void press(TServerSentakuBox &box, int key)
    {
        // Sends press and release to the grid and then refreshes the captions. If the key opens a
        // modal dialog, the call returns only after that dialog is closed, so its handler has to
        // be queued before.
        QTest::keyClick(box.cxGrid1(), Qt::Key(key));
        box.UpdateFunctionKeys();
    }
};

// The dialog is asked for drive Q, which is not offered, and falls back to S. Only one item is
// listed although two drives are mapped, because T: has no share folder.
TEST_F(ServerSentakuBoxTest, DrivesListOnlyShareFoldersAndAStaleDriveFallsBack)
{
    standardDrive();
    auto box = open(QStringLiteral("Q"));
    ASSERT_EQ(box->cmbDrive()->count(), 1);
    EXPECT_TRUE(box->cmbDrive()->itemText(0).startsWith(QStringLiteral("s: ")));
    EXPECT_EQ(box->Drive(), QStringLiteral("S"));
    EXPECT_EQ(box->KyoyuDataPath(), Share);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("共有データの選択"));
    EXPECT_EQ(box->FKey(dskF4)->text(), QStringLiteral("F4:領域追加"));
    shot(box.get(), "server_sentaku");
    box->done(mrCancel);

    // No share folder on any drive: the single item, no list, a bare F4.
    PathMap::setMapping(QStringLiteral("S:"), QString());
    // The same dialog object is opened a second time. setPrepare(true) looks for drives again, so
    // the drive, the path and the rows of the first opening all have to be gone.
    box->setPrepare(true);
    box->show();
    box->cxGrid1()->setFocus();
    box->UpdateFunctionKeys();
    ASSERT_EQ(box->cmbDrive()->count(), 1);
    EXPECT_EQ(box->cmbDrive()->itemText(0), QStringLiteral("[zovizavidiv2]が見つかりません"));
    EXPECT_TRUE(box->Drive().isEmpty());
    EXPECT_TRUE(box->KyoyuDataPath().isEmpty());
    EXPECT_EQ(box->model()->rowCount(), 0);
    EXPECT_EQ(box->FKey(dskF4)->text(), QStringLiteral("F4:"));
    box->done(mrCancel);
}

// A merged data set and its branches go into two tables: sv0004 is one row of the area list, its
// folders 01 and 02 are rows of the branch list, and the model shows the branches directly under
// their parent.
TEST_F(ServerSentakuBoxTest, FolderScanWritesTheAreaAndBranchRows)
{
    standardDrive();
    area("sv0004", "G-01", "合算会社", 1);
    area("sv0004/01", "G-01", "本店", 0);
    area("sv0004/02", "G-01", "支店", 0);
    auto box = open();
    // Checks the model's signals and indexes on each change up to the end of the test, including
    // the later scans. In this mode it logs a warning and does not fail the test. It is declared
    // after the dialog, so it is destroyed before the model it watches.
    QAbstractItemModelTester tester(box->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // The empty table made the dialog scan the folders.
    EXPECT_EQ(serverRows(), (QStringList{QStringLiteral("S|S:\\zovizavidiv2\\sv0001|山田商事|0"),
                                         QStringLiteral("S|S:\\zovizavidiv2\\sv0002|空き領域|0"),
                                         QStringLiteral("S|S:\\zovizavidiv2\\sv0003|空き領域|0"),
                                         QStringLiteral("S|S:\\zovizavidiv2\\sv0004|合算会社|1")}));
    // The branches were written with GassanDataKbn 0, yet their rows carry 10: the kind comes from
    // their place below a merged data set, not from their own information file. ROWNO counts them
    // from 1.
    EXPECT_EQ(childRows(), (QStringList{QStringLiteral("S:\\zovizavidiv2\\sv0004\\01|1|10"),
                                        QStringLiteral("S:\\zovizavidiv2\\sv0004\\02|2|10")}));
    const int merged = rowOf(*box, Share + QStringLiteral("\\sv0004"));
    ASSERT_GE(merged, 0);
    EXPECT_EQ(rowOf(*box, Share + QStringLiteral("\\sv0004\\01"), true), merged + 1);
    // A branch's name is its folder name, a blank and its list name: folder 01 with 本店 gives "01
    // 本店".
    EXPECT_EQ(cell(*box, merged + 1, dscol::Name), QStringLiteral("01 本店"));
    EXPECT_EQ(cell(*box, merged + 1, dscol::No), QStringLiteral("0"));
    focus(*box, merged + 1);
    shot(box.get(), "server_sentaku_branch");
    const int data = rowOf(*box, Share + QStringLiteral("\\sv0001"));
    EXPECT_EQ(cell(*box, data, dscol::Code), QStringLiteral("A-01"));
    const int empty = rowOf(*box, Share + QStringLiteral("\\sv0003"));
    // An area without data has no year, and its period shrinks to the bare "～" with no dates
    // around it.
    EXPECT_EQ(cell(*box, empty, dscol::Nendo), QString());
    EXPECT_EQ(cell(*box, empty, dscol::Kikan), QStringLiteral("～"));
    box->done(mrCancel);

    // With a stored list and no automatic update the folders are not scanned.
    emptyArea("sv0009");
    box->setPrepare(true);
    EXPECT_EQ(rowOf(*box, Share + QStringLiteral("\\sv0009")), -1);
    EXPECT_EQ(serverRows().size(), 4);
    // Automatic update on: the next opening scans.
    SystemDef.KyoyuListKousin = 1;
    box->setPrepare(true);
    // The check box shows the stored setting, so it follows SystemDef.KyoyuListKousin at the next
    // opening without a click.
    EXPECT_TRUE(box->cboxDataListUpdate()->isChecked());
    EXPECT_GE(rowOf(*box, Share + QStringLiteral("\\sv0009")), 0);
    EXPECT_EQ(serverRows().size(), 5);
}

// "更新" scans the folders on a worker while "更新中" shows and the screen
// thread keeps taking events; the new area is listed afterwards.
TEST_F(ServerSentakuBoxTest, TheListUpdateRunsBehindTheProgressWindow)
{
    // No answer is queued, and the update still goes ahead after the one question, so the sink's
    // default reply counts as consent here.
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    standardDrive();
    auto box = open();
    const int before = int(serverRows().size());
    emptyArea("sv0009");
    ASSERT_EQ(rowOf(*box, Share + QStringLiteral("\\sv0009")), -1);
    QStringList seen; // progress windows seen by the screen thread's loop
    QTimer watch;
    // A timer with interval 0 fires whenever the event loop is free. It therefore sees the
    // progress window only if the scan leaves the screen thread's loop running.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A new entry is added only when title or label differ from the last one. A window whose
        // texts do not change thus leaves exactly one entry, however often the timer fires.
        if (auto *form = qobject_cast<TxProgressForm *>(QApplication::activeModalWidget()))
            if (seen.isEmpty() || seen.last() != form->windowTitle() + QLatin1Char('|') + form->Label1()->text()) {
                seen << form->windowTitle() + QLatin1Char('|') + form->Label1()->text();
                shot(form, "server_update_progress");
            }
    });
    watch.start();
    // The click returns only when the update is over, since the question and the progress window
    // both run inside it. The checks below can therefore follow without waiting.
    QTest::mouseClick(box->btnListUpdate(), Qt::LeftButton);
    watch.stop();
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("データリストの更新を行います。\rよろしいですか？"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("更新中|データリストの更新中…")});
    EXPECT_GE(rowOf(*box, Share + QStringLiteral("\\sv0009")), 0);
    EXPECT_EQ(int(serverRows().size()), before + 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// While the worker scans, the screen thread goes on handling events that
// read the dialog's list (the key update of a focus change, a row's record):
// they see the list of before until the update is over, never one the worker
// is building.
TEST_F(ServerSentakuBoxTest, TheScreenThreadReadsTheOldListUntilTheUpdateIsOver)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    standardDrive();
    auto box = open();
    // The size before the update is the only one the reader may see while the window is up.
    // Afterwards the list has to hold exactly the 120 added areas more.
    const int before = int(box->DataList().size());
    ASSERT_GT(before, 0);
    // Enough new areas that the scan outlasts the window's first paint.
    constexpr int added = 120;
    // The number is padded to four digits, so the folders run from sv0100 to sv0219 (100 + 119).
    // The last of them is looked up at the end.
    for (int i = 0; i < added; ++i)
        emptyArea(QStringLiteral("sv%1").arg(100 + i, 4, 10, QLatin1Char('0')).toLatin1().constData());
    int ticks = 0;
    // A set keeps each size once. It has to end up as {before}; a single look at a half-built
    // list, say before + 1 entries, would add a second element and fail the comparison.
    QSet<qsizetype> sizesSeen;
    QTimer reader;
    reader.setInterval(0);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        // Ticks outside the progress window are ignored, so what is collected belongs to the time
        // in which the worker is busy.
        if (!qobject_cast<TxProgressForm *>(QApplication::activeModalWidget()))
            return;
        ++ticks;
        // These two calls read the list in the way a focus change and a row access do, which
        // exercises the readers and not just the size.
        box->UpdateFunctionKeys();
        box->GetRowData(0);
        sizesSeen.insert(box->DataList().size());
        sizesSeen.insert(box->OutputDataList().size());
    });
    reader.start();
    // Called directly and not through "更新", so no question has to be answered before the scan
    // starts.
    box->RefreshDataList();
    reader.stop();
    // At least one tick proves that the screen thread handled events while the window was up;
    // otherwise the sizes would say nothing about the worker.
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(sizesSeen, QSet<qsizetype>{before});
    EXPECT_EQ(int(box->DataList().size()), before + added);
    EXPECT_GE(rowOf(*box, Share + QStringLiteral("\\sv0219")), 0);
}

// Goes through the reasons for which F12 or Enter keeps the dialog open, and last through a choice
// that succeeds. Each step reuses the same dialog, so each refusal has to leave it usable for the
// next one.
TEST_F(ServerSentakuBoxTest, ChoosingAnArea)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    standardDrive();
    area("sv0004", "G-01", "合算会社", 1);
    area("sv0004/01", "G-01", "本店", 0);
    const QString inUseNew = emptyArea("sv0005");
    auto box = open();
    // A brand-new area taken by another installation; a damaged branch.
    TDataInfomation w;
    // Both states are written after the dialog has loaded its list, so RefreshDataList() is needed
    // to bring them into the rows.
    w.WriteIniFileKyoyuDataStatus(inUseNew, vqksExec);
    w.WriteIniFileDataStatus(Share + QStringLiteral("\\sv0004\\01"), vqdsHason);
    box->RefreshDataList();

    // A branch row: F12 is bare and disabled, Enter chooses nothing.
    const int merged = rowOf(*box, Share + QStringLiteral("\\sv0004"));
    // merged + 1 is the first branch, because branch rows directly follow their merged data set.
    focus(*box, merged + 1);
    EXPECT_EQ(box->FKey(dskF12)->text(), QStringLiteral("F12:"));
    EXPECT_FALSE(box->FKey(dskF12)->isEnabled());
    press(*box, Qt::Key_Return);
    EXPECT_TRUE(box->isVisible());

    // In use under the name "新しい領域": refused.
    const int row = rowOf(*box, inUseNew);
    ASSERT_GE(row, 0);
    TDataListRec *d = box->GetRowData(row);
    // The name is set in the dialog's own record, in place and without touching the folder. The
    // pointer should not be kept over a refresh, which replaces the list.
    d->DataListName = NewAreaName;
    focus(*box, row);
    EXPECT_EQ(cell(*box, row, dscol::KyoyuLock), QStringLiteral("1"));
    EXPECT_EQ(box->FKey(dskF5)->text(), QStringLiteral("F5:"));
    sink.clear();
    press(*box, Qt::Key_F12);
    // Exactly one message: the refusal is told once, and the dialog stays open.
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("この領域は、現在データが作成されている可能性があるため選択できません。"));
    EXPECT_TRUE(box->isVisible());

    // The folder went away: the server message.
    const int gone = rowOf(*box, Share + QStringLiteral("\\sv0003"));
    // The folder goes while its row is still listed and no scan follows. F12 therefore has to look
    // at the folder itself and cannot rely on the list.
    ASSERT_TRUE(QDir(local("server/zovizavidiv2/sv0003")).removeRecursively());
    focus(*box, gone);
    sink.clear();
    press(*box, Qt::Key_F12);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(sink.last().text.startsWith(QStringLiteral("共有サーバーが起動していない、")));
    EXPECT_TRUE(box->isVisible());

    // A merged data set with a damaged branch.
    EXPECT_EQ(cell(*box, merged + 1, dscol::DataStatus), QStringLiteral("1"));
    // The merged row itself is intact; only its branch 01 is damaged. Choosing the parent has to
    // check the branches too, and the notice names the damaged one by its path.
    focus(*box, merged);
    press(*box, Qt::Key_F12);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Title, QStringLiteral("選択データの状態"));
    EXPECT_TRUE(answers.shown[0].Caption.startsWith(QStringLiteral("共有サーバー上のデータが破損しているため")));
    // value(1) yields an empty string if the notice has fewer lines, so a changed text fails the
    // comparison instead of stopping the program. The path is indented by one full-width blank.
    EXPECT_EQ(answers.shown[0].Lines.value(1), QStringLiteral("　") + Share + QStringLiteral("\\sv0004\\01"));
    EXPECT_TRUE(box->isVisible());

    // A data set: chosen with a double click.
    QSignalSpy finished(box.get(), &QDialog::finished);
    const int data = rowOf(*box, Share + QStringLiteral("\\sv0001"));
    // visualRect gives coordinates of the viewport, so the double click is sent to the viewport
    // and not to the table around it.
    const QRect cellRect = box->cxGrid1()->visualRect(box->model()->index(data, dscol::Name));
    QTest::mouseDClick(box->cxGrid1()->viewport(), Qt::LeftButton, {}, cellRect.center());
    // A count of 1 also rules out that the double click closes the dialog twice, once for each of
    // its two clicks.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(box->result(), mrOk);
    EXPECT_EQ(box->DataPath(), Share + QStringLiteral("\\sv0001"));
    EXPECT_EQ(box->DataName(), QStringLiteral("山田商事"));
    EXPECT_EQ(box->Drive(), QStringLiteral("S"));
}

TEST_F(ServerSentakuBoxTest, EscapeCancelsAndTheChooserHandsTheAreaOver)
{
    standardDrive();
    TServerSentakuChooser chooser(*DM);
    // drive goes in as a stale "Q" and comes back as the drive actually used; path and name are
    // only filled by a successful choice.
    QString drive = QStringLiteral("Q"), path, name;
    // Queued before Choose(), which runs the dialog modally and returns only after it has closed.
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<TServerSentakuBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        QTest::keyClick(box->cxGrid1(), Qt::Key_Escape);
    });
    EXPECT_FALSE(chooser.Choose(nullptr, drive, path, name));
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<TServerSentakuBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box) << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none");
        // Row 0 is the data set sv0001, the one area in the standard drive that F12 can hand over
        // with a name of its own.
        box->FocusRow(0);
        box->cxGrid1()->setFocus();
        box->UpdateFunctionKeys();
        QTest::keyClick(box->cxGrid1(), Qt::Key_F12);
    });
    ASSERT_TRUE(chooser.Choose(nullptr, drive, path, name));
    EXPECT_EQ(drive, QStringLiteral("S"));
    EXPECT_EQ(path, Share + QStringLiteral("\\sv0001"));
    EXPECT_EQ(name, QStringLiteral("山田商事"));
}

// The codes and names are chosen so that each order differs: by code the folders run 2, 3, 1, and
// by name 3, 1, 2. No expected result can come from the unsorted list.
TEST_F(ServerSentakuBoxTest, HeaderClicksSortAndKeepTheFocusedArea)
{
    area("sv0001", "C-3", "いろは");
    area("sv0002", "A-1", "ほへと");
    area("sv0003", "B-2", "あいう");
    auto box = open();
    ASSERT_EQ(box->model()->rowCount(), 3);
    focus(*box, rowOf(*box, Share + QStringLiteral("\\sv0002")));
    // These four columns do not sort: a click leaves the sort column at 0, which means none has
    // been chosen yet.
    for (int col : {dscol::Cloud, dscol::Kyoyu, dscol::No, dscol::Rec}) {
        box->ColumnHeaderClick(col);
        EXPECT_EQ(box->SortCol(), 0);
    }
    // The first click on a column sorts ascending: A-1, B-2, C-3. The second click on the same
    // column turns the order round.
    box->ColumnHeaderClick(dscol::Code);
    EXPECT_EQ(box->SortCol(), dscol::Code);
    EXPECT_EQ(box->SortType(), int(vqstAsc));
    EXPECT_EQ(names(*box), (QStringList{QStringLiteral("ほへと"), QStringLiteral("あいう"), QStringLiteral("いろは")}));
    EXPECT_EQ(box->model()->headerData(dscol::Code, Qt::Horizontal).toString(), QStringLiteral("コード▲"));
    box->ColumnHeaderClick(dscol::Code);
    EXPECT_EQ(box->SortType(), int(vqstDesc));
    EXPECT_EQ(names(*box), (QStringList{QStringLiteral("いろは"), QStringLiteral("あいう"), QStringLiteral("ほへと")}));
    EXPECT_EQ(box->model()->headerData(dscol::Code, Qt::Horizontal).toString(), QStringLiteral("コード▼"));
    // A column that does not sort keeps two blanks where the arrow would stand.
    EXPECT_EQ(box->model()->headerData(dscol::Name, Qt::Horizontal).toString(), QStringLiteral("データ名  "));
    // Clicking another column starts again with ascending, although the code column was left
    // descending.
    box->ColumnHeaderClick(dscol::Name);
    EXPECT_EQ(box->SortType(), int(vqstAsc));
    EXPECT_EQ(names(*box), (QStringList{QStringLiteral("あいう"), QStringLiteral("いろは"), QStringLiteral("ほへと")}));
    // The sort order is stored at close.
    box->done(mrCancel);
    // The column is stored in converted form, so the expected value goes through ConvWriteSortCol
    // as well. The 0 after it is the ascending order left by the last click.
    EXPECT_EQ(def(QStringLiteral("SELECT SORTCOL || '|' || SORTTYPE FROM KENSAKUJYOKEN WHERE LISTTYPE=1")),
              QStringList{QStringLiteral("%1|0").arg(ConvWriteSortCol(dscol::Name))});
}

// The rows are 0: 12A, 1: 300, 2: 125 and 3: 900. Two codes start with "12", which lets the test
// tell a search that starts below the focused row from one that starts at the top.
TEST_F(ServerSentakuBoxTest, IncrementalSearchByCode)
{
    area("sv0001", "12A", "一");
    area("sv0002", "300", "二");
    area("sv0003", "125", "三");
    area("sv0004", "900", "四");
    auto box = open();
    ASSERT_EQ(box->model()->rowCount(), 4);
    // Sends one key click per character, as typing does; all the texts used are plain ASCII, so
    // toLatin1() loses nothing.
    auto type = [&](const QString &text) {
        for (const QChar ch : text)
            QTest::keyClick(box->cxGrid1(), ch.toLatin1());
    };
    // Calls the timer's handler directly instead of waiting for the interval, then returns the row
    // on which the search ended.
    auto search = [&](int from, const QString &text) {
        focus(*box, from);
        type(text);
        box->IncSerchTimerTimer();
        return box->FocusedRow();
    };
    focus(*box, 0);
    // Row 0 matches "12" itself but is skipped, since the search begins with the row after the
    // focused one and so reaches 125 in row 2.
    type(QStringLiteral("12"));
    EXPECT_EQ(box->txtIncSerch()->text(), QStringLiteral("12"));
    EXPECT_TRUE(box->IncSerchTimer()->isActive());
    EXPECT_EQ(box->IncSerchTimer()->interval(), 1000);
    box->IncSerchTimerTimer();
    EXPECT_EQ(box->FocusedRow(), 2); // first match below the focused row
    EXPECT_TRUE(box->txtIncSerch()->text().isEmpty());
    EXPECT_FALSE(box->IncSerchTimer()->isActive());
    EXPECT_EQ(search(3, QStringLiteral("12")), 0); // wraps to the top
    EXPECT_EQ(search(1, QStringLiteral("77")), 1); // no match keeps the focus
    // A numeric-pad 3 types the same character as the main keyboard's.
    focus(*box, 0);
    // The keypad modifier is the only difference from a typed 3. The search then finds 300 in row
    // 1.
    QTest::keyClick(box->cxGrid1(), Qt::Key_3, Qt::KeypadModifier);
    EXPECT_EQ(box->txtIncSerch()->text(), QStringLiteral("3"));
    box->IncSerchTimerTimer();
    EXPECT_EQ(box->FocusedRow(), 1);
    // The ninth character is not shown and does not re-arm the wait.
    focus(*box, 0);
    type(QStringLiteral("12345678"));
    EXPECT_EQ(box->txtIncSerch()->text(), QStringLiteral("12345678"));
    // The timer is stopped by hand so that the check after the ninth character can show that a
    // dropped character does not start it again.
    box->IncSerchTimer()->stop();
    type(QStringLiteral("9"));
    EXPECT_EQ(box->txtIncSerch()->text(), QStringLiteral("12345678"));
    EXPECT_FALSE(box->IncSerchTimer()->isActive());
    // Ends the search that is still open. No code starts with the eight digits, so the focus does
    // not move.
    box->IncSerchTimerTimer();
}

// The code search of the shared-server areas closes on Escape as the
// selection dialog's does: the search first, the dialog on the next Escape.
TEST_F(ServerSentakuBoxTest, EscapeClosesTheCodeSearchBeforeTheDialog)
{
    area("sv0001", "12A", "一");
    area("sv0002", "300", "二");
    auto box = open();
    focus(*box, 0);
    // "3" would match 300 in row 1. The focus staying on row 0 after Escape shows that the search
    // was dropped and not carried out early.
    QTest::keyClick(box->cxGrid1(), Qt::Key_3);
    ASSERT_TRUE(box->txtIncSerch()->isVisible());
    QTest::keyClick(box->cxGrid1(), Qt::Key_Escape);
    EXPECT_TRUE(box->isVisible()) << "the first Escape closed the dialog";
    EXPECT_FALSE(box->txtIncSerch()->isVisible());
    EXPECT_FALSE(box->IncSerchTimer()->isActive());
    EXPECT_EQ(box->FocusedRow(), 0);
    QTest::keyClick(box->cxGrid1(), Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
}

// Escape pressed while the code search shows and released only after the
// search's own wait ran out (0.4 s later, before the key repeats, or held with
// its repeats): the press closed the search, so its release closes nothing.
TEST_F(ServerSentakuBoxTest, EscapeReleasedAfterTheSearchsWaitKeepsTheDialog)
{
    area("sv0001", "12A", "一");
    area("sv0002", "300", "二");
    // Each pass opens a dialog of its own, because the second Escape at the end closes it.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "released before the key repeats");
        auto box = open();
        QTableView *grid = box->cxGrid1();
        focus(*box, 0);
        QTest::keyClick(grid, Qt::Key_3); // its search would go on to 300
        ASSERT_TRUE(box->txtIncSerch()->isVisible());
        // Press and release are sent separately, which leaves room to let the wait run out between
        // them.
        QTest::keyPress(grid, Qt::Key_Escape);
        if (held)
            sendKeyRepeats(grid, Qt::Key_Escape, QStringLiteral("\x1b"));
        // Runs the wait's handler only if the press left the timer running. Either way the row
        // must stay at 0, so an Escape that only hid the field would be caught by the jump to row
        // 1.
        if (box->IncSerchTimer()->isActive()) // the search's wait runs out
            box->IncSerchTimerTimer();
        QTest::keyRelease(grid, Qt::Key_Escape);
        EXPECT_TRUE(box->isVisible()) << "Escape's release closed the dialog";
        EXPECT_FALSE(box->txtIncSerch()->isVisible());
        EXPECT_EQ(box->FocusedRow(), 0);
        // A complete second Escape closes the dialog, so swallowing the first release does not
        // disable the key for good.
        QTest::keyClick(grid, Qt::Key_Escape);
        EXPECT_FALSE(box->isVisible());
    }
}

// The areas' code search ends by what was pressed first, in the keys' own
// times, as the selection dialog's: "3" typed at 10,000 ms on row 0 (its wait
// would jump to 300), Escape 150 ms later but handled after the wait's timer
// ran out; or 700 ms later, handled while the search still shows.
TEST_F(ServerSentakuBoxTest, TheCodeSearchEndsByWhatWasPressedFirstHoweverLateItIsHandled)
{
    area("sv0001", "12A", "一");
    area("sv0002", "300", "二");
    // escape is the time stamp of the Escape key, compared with 10'000 for the typed "3". The rows
    // cross the two orders: in the first the timer has already run out, yet the key was pressed in
    // time; in the second the timer is still running, yet the key came too late. The key's own
    // time decides in both.
    const struct {
        const char *name;
        ulong escape;
        bool timerRanOut;
        int focused;
        bool closed;
    } cases[] = {
        {"Escape before the wait's end: no jump, the dialog stays", 10'150, true, 0, false},
        {"Escape after the wait's end: its jump, then Escape closes", 10'700, false, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto box = open();
        QTableView *grid = box->cxGrid1();
        focus(*box, 0);
        // The last argument is the time the event carries, not a delay. No real time passes
        // between these calls, so the 700 ms of the second case exist only in the events.
        sendKey(grid, QEvent::KeyPress, Qt::Key_3, QStringLiteral("3"), 10'000);
        sendKey(grid, QEvent::KeyRelease, Qt::Key_3, QStringLiteral("3"), 10'080);
        ASSERT_TRUE(box->IncSerchTimer()->isActive());
        if (c.timerRanOut) {
            // Really runs the event loop until the timer has fired, for at most five seconds. The
            // Escape sent afterwards still carries its early time.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !box->IncSerchTimer()->isActive(); }, 5000));
        }
        sendKey(grid, QEvent::KeyPress, Qt::Key_Escape, QStringLiteral("\x1b"), c.escape);
        sendKey(grid, QEvent::KeyRelease, Qt::Key_Escape, QStringLiteral("\x1b"), c.escape + 80);
        EXPECT_EQ(!box->isVisible(), c.closed);
        EXPECT_EQ(box->FocusedRow(), c.focused);
        EXPECT_FALSE(box->txtIncSerch()->isVisible());
        // In the first case the dialog is still open and is closed here, so that the next pass
        // does not begin with two of them.
        if (box->isVisible())
            box->done(mrCancel);
    }
}

TEST_F(ServerSentakuBoxTest, SearchConditionsFilterUntilCancelled)
{
    area("sv0001", "AB-1", "ＡＢＣ商事");
    area("sv0002", "XY-1", "山田商事");
    area("sv0003", "ab-2", "DEF");
    auto box = open();
    ASSERT_EQ(box->model()->rowCount(), 3);
    EXPECT_FALSE(box->btnSearchCancel()->isEnabled());
    // Starts from the conditions in force and changes only the fields in question. JyokenUse = 1
    // switches the filter on.
    TDataKensakuRec k = box->JyokenInForce();
    k.JyokenUse = 1;
    // "ab" finds AB-1 as well as ab-2, so the code is compared without regard to case; XY-1 drops
    // out.
    k.DataCode = QStringLiteral("ab");
    box->SearchOk(k);
    EXPECT_EQ(names(*box), (QStringList{QStringLiteral("ＡＢＣ商事"), QStringLiteral("DEF")}));
    EXPECT_TRUE(box->btnSearchCancel()->isEnabled());
    // The code condition is cleared first, as both would otherwise apply. The half-width "abc"
    // finds the full-width ＡＢＣ商事, so width and case are both ignored in names.
    k.DataCode.clear();
    k.DataName = QStringLiteral("abc");
    box->SearchOk(k);
    EXPECT_EQ(names(*box), (QStringList{QStringLiteral("ＡＢＣ商事")}));
    // Cancelling shows all three rows again but does not delete the stored conditions, which is
    // why the opening below filters once more.
    QTest::mouseClick(box->btnSearchCancel(), Qt::LeftButton);
    EXPECT_EQ(box->model()->rowCount(), 3);
    EXPECT_FALSE(box->btnSearchCancel()->isEnabled());
    box->done(mrCancel);
    // The stored conditions stay: the next opening filters again.
    box->setPrepare(true);
    EXPECT_EQ(names(*box), (QStringList{QStringLiteral("ＡＢＣ商事")}));
    EXPECT_TRUE(box->btnSearchCancel()->isEnabled());
}

TEST_F(ServerSentakuBoxTest, AddAreaChecksTheFinalName)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    auto box = open();
    EXPECT_EQ(box->model()->rowCount(), 0);
    // Created after the dialog loaded its empty list, so it has no row there. The refusal of
    // "taken" therefore has to come from a look at the folder on disk.
    emptyArea("taken");
    // An empty typed accepts the proposed name. Exactly one of folder and refusal is filled, and
    // that decides which half of the checks applies. The cases build on one another, as the areas
    // made by earlier ones stay on the share.
    struct Case {
        QString typed;
        QString folder;  // the area made; empty when refused
        QString refusal;
    } cases[] = {
        {QString(), Share + QStringLiteral("\\sv0001"), QString()}, // the proposed name
        {QStringLiteral("NewArea"), Share + QStringLiteral("\\newarea"), QString()},
        {QStringLiteral(".."), QString(), QStringLiteral("フォルダ名に使用できない名前です。")},
        {QStringLiteral("a/b"), QString(), QStringLiteral("フォルダ名に使用できない文字が含まれています。")},
        {QStringLiteral("taken"), QString(), QStringLiteral("\"S:\\zovizavidiv2\\taken\"は既に作成されています。")},
        // Longer than the field: never an eleven-character folder.
        {QStringLiteral("abcdefghijk"), Share + QStringLiteral("\\abcdefghij"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        sink.clear();
        bool shown = false;
        // Queued before F4 is pressed. The lambda may capture c and shown by reference, because
        // the key press returns only after the dialog has closed.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<TInputDlgBox *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dlg);
            shown = true;
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("データの領域追加"));
            if (c.typed.isEmpty()) {
                // With no numbered area on the share yet, the first number is proposed.
                EXPECT_EQ(dlg->txtInput()->text(), QStringLiteral("sv0001"));
                shot(dlg, "server_area_add");
            } else {
                dlg->txtInput()->setText(c.typed);
            }
            dlg->btnOK()->click();
        });
        press(*box, Qt::Key_F4);
        EXPECT_TRUE(shown);
        // A refused name costs one message and adds no row. An accepted one is silent, and its new
        // row takes the focus under the name for new areas.
        if (c.folder.isEmpty()) {
            ASSERT_EQ(sink.count(), 1);
            EXPECT_EQ(sink.last().text, c.refusal);
        } else {
            EXPECT_EQ(sink.count(), 0);
            const int row = rowOf(*box, c.folder);
            ASSERT_GE(row, 0);
            EXPECT_EQ(box->FocusedRow(), row);
            EXPECT_EQ(cell(*box, row, dscol::Name), QStringLiteral("新しい領域"));
            EXPECT_TRUE(QFileInfo(PathMap::toLocal(c.folder)).isDir());
        }
    }
    EXPECT_FALSE(QFileInfo::exists(local("server/a")));
    // Only the three accepted names are stored. "NewArea" is kept in lower case, and the eleven
    // characters of "abcdefghijk" were cut to ten. "taken" has no row, so adding an area does not
    // scan the whole share.
    EXPECT_EQ(serverRows(), (QStringList{QStringLiteral("S|S:\\zovizavidiv2\\abcdefghij|新しい領域|0"),
                                         QStringLiteral("S|S:\\zovizavidiv2\\newarea|新しい領域|0"),
                                         QStringLiteral("S|S:\\zovizavidiv2\\sv0001|新しい領域|0")}));
}

TEST_F(ServerSentakuBoxTest, DeleteRemovesOnlyTheAreaFolder)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    // A home without ~/.local/share, and a current folder of the test's own.
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("home")));
    // The current folder is an empty one of the test's own, so that anything a delete wrongly
    // dropped there would show up in the check further down.
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("cwd")));
    ScopedEnv home("HOME", QFile::encodeName(local("home")));
    // With an empty XDG_DATA_HOME the trash falls back to .local/share below HOME, which leads
    // into the test's own folder and not into that of whoever runs the test.
    ScopedEnv dataHome("XDG_DATA_HOME", QByteArray());
    ScopedCurrentFolder cwd(local("cwd"));
    ASSERT_TRUE(cwd.set());
    standardDrive();
    area("sv0004", "B-01", "消す会社");
    auto box = open();
    const int row = rowOf(*box, Share + QStringLiteral("\\sv0004"));
    ASSERT_GE(row, 0);
    focus(*box, row);
    EXPECT_EQ(box->FKey(dskF5)->text(), QStringLiteral("F5:ﾃﾞｰﾀ削除"));
    // Declined: nothing goes.
    answers.answer = false;
    press(*box, Qt::Key_F5);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Title, QStringLiteral("データの削除"));
    EXPECT_EQ(answers.shown[0].Agree, QStringLiteral("データの削除に同意します"));
    EXPECT_EQ(answers.shown[0].Lines.value(1), QStringLiteral("　消す会社"));
    EXPECT_TRUE(QFileInfo(local("server/zovizavidiv2/sv0004")).isDir());
    // Agreed: that folder goes, the list is scanned again.
    answers.answer = true;
    focus(*box, rowOf(*box, Share + QStringLiteral("\\sv0004")));
    press(*box, Qt::Key_F5);
    EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0004")));
    // Into the user's trash, whole, where the desktop's trash finds it.
    const QString trash = local("home/.local/share/Trash");
    // The helper uses fatal checks, which by themselves would leave only the helper. The macro
    // ends the test as well.
    ASSERT_NO_FATAL_FAILURE(ExpectInTrash(trash, QStringLiteral("sv0004"), local("server/zovizavidiv2/sv0004")));
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/files/sv0004/tvacc2.fdb")).isFile());
    EXPECT_TRUE(QDir(local("cwd")).isEmpty());
    EXPECT_EQ(rowOf(*box, Share + QStringLiteral("\\sv0004")), -1);
    EXPECT_TRUE(QFileInfo(local("server/zovizavidiv2/sv0001")).isDir());
    // Four areas were listed, so three remain: sv0001, sv0002 and sv0003.
    EXPECT_EQ(serverRows().size(), 3);
    EXPECT_EQ(sink.count(), 0);

    // A row pointing outside the share folder deletes nothing.
    const int first = rowOf(*box, Share + QStringLiteral("\\sv0001"));
    ASSERT_GE(first, 0);
    // Alters only the dialog's record, so the row now points at the root of the drive. The delete
    // has to compare the path with the share folder and must not trust the list.
    box->GetRowData(first)->DataPath = QStringLiteral("S:\\");
    focus(*box, first);
    press(*box, Qt::Key_F5);
    EXPECT_TRUE(QFileInfo(local("server/zovizavidiv2/sv0001")).isDir());
    EXPECT_TRUE(QFileInfo(local("server/zovizavidiv2")).isDir());
    ASSERT_GE(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("データの削除に失敗しました。\r削除処理を中止しました。"));
}

// An area whose data set a killed job left shut down while the engine does
// not answer for its file (its call never does; another program keeps the
// file open): its delete stops at the status check, before anything is asked,
// with the words that name the program to close, and the area stays.
TEST_F(ServerSentakuBoxTest, AnAreaWhoseEngineDoesNotAnswerStopsTheKey)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    standardDrive();
    area("sv0004", "B-01", "止まった会社");
    auto box = open();
    const QString db = local("server/zovizavidiv2/sv0004/tvacc2.fdb");
    {
        // The block closes the service connection before the mark is written. The shutdown also
        // has to come before the file holder and the stuck engine, since it needs an engine that
        // answers.
        fb::Services services;
        services.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
        services.shutdown(db, fb::Services::Shutdown::Full);
    }
    {
        // An empty file is enough: it stands beside the shut-down database the way a killed job
        // would have left it.
        QFile mark(ShutdownMarkOf(db));
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    }
    tvtest::TFileHolder holder(db);
    ASSERT_TRUE(holder.Holds());
    {
        // The engine is stuck only inside this block, that is, just for the key press. Both the
        // fixture's later work and the checks below run with a normal one.
        tvtest::TStuckEngineLook stuck(local("stuck/seisyou-restore"), 300);
        ASSERT_TRUE(stuck.Ready());
        focus(*box, rowOf(*box, Share + QStringLiteral("\\sv0004")));
        press(*box, Qt::Key_F5);
    }
    holder.End();
    // No question came up, so the key stopped before the user was asked to agree to anything. The
    // single message contains the name of the holding program.
    EXPECT_TRUE(answers.shown.isEmpty());
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(sink.last().text.contains(holder.Named())) << sink.last().text.toStdString();
    EXPECT_TRUE(QFileInfo(db).isFile());
    // The mark is still there as well, so a later look can still tell that the shutdown was left
    // over.
    EXPECT_TRUE(QFileInfo::exists(ShutdownMarkOf(db)));
}

TEST_F(ServerSentakuBoxTest, InfoButtonTakesTheDetailBack)
{
    standardDrive();
    const QString folder = Share + QStringLiteral("\\sv0001");
    TDataInfomation w;
    // The lock is set before the dialog opens, so the row is already locked when the detail is
    // called up.
    w.WriteIniFileDataStatus(folder, vqdsLock);
    auto box = open();
    const int row = rowOf(*box, folder);
    focus(*box, row);
    onModal<TDataSyosaiInfoBox>([](TDataSyosaiInfoBox &d) {
        EXPECT_TRUE(d.cboxStatusClear()->isEnabled());
        d.cboxStatusClear()->setChecked(true);
        d.btnOK()->click();
    });
    QTest::mouseClick(box->btnDataInfo(), Qt::LeftButton);
    TDataInfomationRec info;
    w.ReadIniFile(folder, info);
    // The cleared status has to arrive in both places: in the information file, and in the
    // dialog's record, whose row is looked up again because the list may have been rebuilt.
    EXPECT_EQ(info.Status, vqdsNone);
    EXPECT_EQ(box->GetRowData(rowOf(*box, folder))->DataLock, 0);
}

// The list is one stop of the Tab chain here too: Tab leaves it for the
// drive list over it, Shift+Tab for "更新", the last control over it; the
// arrows move within it, and Space on "情報" opens the detail.
TEST_F(ServerSentakuBoxTest, TabLeavesTheListForTheControlsOverIt)
{
    standardDrive();
    auto box = open();
    const int row = rowOf(*box, Share + QStringLiteral("\\sv0001"));
    focus(*box, row);
    QTableView *grid = box->cxGrid1();
    // Sends the key to whatever holds the focus and returns the new holder, so each check below
    // starts where the previous one ended. Back-tab is sent together with Shift, as a keyboard
    // does.
    const auto tab = [&box](Qt::Key AKey = Qt::Key_Tab) {
        QTest::keyClick(box->focusWidget(), AKey, AKey == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        return box->focusWidget();
    };
    EXPECT_EQ(tab(Qt::Key_Backtab), box->btnListUpdate());
    EXPECT_EQ(tab(Qt::Key_Backtab), box->btnDataInfo());
    EXPECT_EQ(tab(), box->btnListUpdate());
    EXPECT_EQ(tab(), grid);
    // The Tab round trip left the grid's current row alone; coming back to the list does not jump
    // to the first row.
    EXPECT_EQ(grid->currentIndex().row(), row);
    EXPECT_EQ(tab(), box->cmbDrive());
    EXPECT_EQ(tab(Qt::Key_Backtab), grid);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(box->focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex().row(), row + 1);
    // Undoes the step down, so that the detail below is opened for the data set and not for the
    // area under it.
    QTest::keyClick(grid, Qt::Key_Up);

    bool opened = false;
    onModal<TDataSyosaiInfoBox>([&](TDataSyosaiInfoBox &d) {
        opened = true;
        d.btnCancel()->click();
    });
    // The first back-tab leads from the list to "更新", the second one to "情報".
    tab(Qt::Key_Backtab);
    ASSERT_EQ(tab(Qt::Key_Backtab), box->btnDataInfo());
    QTest::keyClick(box->btnDataInfo(), Qt::Key_Space);
    EXPECT_TRUE(opened);
}

TEST_F(ServerSentakuBoxTest, PrintFollowsTheSearchAndTheOrder)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    area("sv0001", "AB-2", "甲商事");
    area("sv0002", "XY-1", "乙商事");
    area("sv0003", "AB-1", "丙商事");
    TRecordingDataListCanvas canvas;
    // -1 cannot come from a print, so it would show that the print hook was never called.
    int mode = -1;
    // Stands in for the real output: it notes the mode and lays the job out on a recording canvas.
    // The hook is shared by all dialogs of this class and holds references to canvas and mode;
    // TearDown clears it.
    TServerSentakuBox::setPrintOutForTests([&](TPrDataList &AJob, int AMode) {
        mode = AMode;
        EXPECT_EQ(AJob.PrintType, 1);
        AJob.Layout(canvas);
    });
    auto box = open();
    TDataKensakuRec k = box->JyokenInForce();
    k.JyokenUse = 1;
    // The filter keeps AB-2 and AB-1 and drops XY-1. Ascending by code that gives 丙商事 before 甲商事,
    // the reverse of the folder order, so both the filter and the order show in the print.
    k.DataCode = QStringLiteral("AB");
    box->SearchOk(k);
    box->ColumnHeaderClick(dscol::Code);
    focus(*box, 0);
    onModal<TDataSentakuPrintDlg>([](TDataSentakuPrintDlg &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("共有データリストの印刷"));
        EXPECT_EQ(d.lblMain->text(), QStringLiteral("共有データリストを印刷します。"));
        QTest::mouseClick(d.btnPreview, Qt::LeftButton);
    });
    press(*box, Qt::Key_F8);
    EXPECT_EQ(mode, 0);
    QStringList printed;
    // Picks the company names out of everything drawn on the page; titles, headings and other
    // columns do not end in 商事.
    for (const TPrCommand &c : canvas.Commands)
        if (c.Str.endsWith(QStringLiteral("商事")))
            printed << c.Str;
    EXPECT_EQ(printed, (QStringList{QStringLiteral("丙商事"), QStringLiteral("甲商事")}));

    // Nothing shown: the notice instead of the dialog.
    k.DataCode = QStringLiteral("ZZ");
    box->SearchOk(k);
    sink.clear();
    // There is no row left to focus, hence -1. F8 is still handled and answers with the notice.
    focus(*box, -1);
    press(*box, Qt::Key_F8);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("共有データリストが表示されていません。"));
}

// ------------------------------------------------------------ copy, paste

#include "datasets/DataSentakuListCtl.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/ServerAreaPaste.h"
#include "platform/fb/Query.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <csignal>
#include <sys/resource.h>

namespace {

// Every file below a local folder with the hash of its bytes.
QStringList treeDump(const QString &ALocal)
{
    // Folders are listed by name alone and files with their MD5, so a lost folder and a changed
    // byte both show. The result is sorted because QDirIterator promises no order, and hidden
    // files count as well, which brings leftover lock files to light.
    QStringList out;
    QDirIterator it(ALocal, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QString line = QDir(ALocal).relativeFilePath(it.filePath());
        if (it.fileInfo().isFile()) {
            QFile f(it.filePath());
            f.open(QIODevice::ReadOnly);
            line += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
        }
        out << line;
    }
    out.sort();
    return out;
}

// The setup hook belongs to the dialog class and not to one dialog. It is cleared at the end of
// the scope, before the local variables its lambdas refer to go away.
struct ScopedPasteSetup {
    explicit ScopedPasteSetup(TServerSentakuBox::TPasteSetup AProc) { TServerSentakuBox::setPasteSetupForTests(std::move(AProc)); }
    ~ScopedPasteSetup() { TServerSentakuBox::setPasteSetupForTests({}); }
};

} // namespace

// Adds the two-step copy to the helpers above. The F2 key marks a source when nothing is marked
// and pastes when something is, and the source's status on disk is vqdsCopy in between.
class ServerSentakuPasteTest : public ServerSentakuBoxTest {
protected:
    TDataInfomationRec infoOf(const QString &folder) const
    {
        TDataInfomation r;
        TDataInfomationRec rec;
        r.ReadIniFile(folder, rec);
        return rec;
    }
    // F2 on the source, then F2 on the destination.
    void copyPaste(TServerSentakuBox &box, const QString &source, const QString &dest)
    {
        // Returns once the second F2 is finished and the mark is released, whether the paste
        // succeeded, was declined or failed. The outcome is therefore left to the caller, who also
        // sets up answers or failures beforehand.
        const int from = rowOf(box, source);
        ASSERT_GE(from, 0);
        focus(box, from);
        press(box, Qt::Key_F2);
        ASSERT_TRUE(box.CopyMarked());
        EXPECT_EQ(status(source), vqdsCopy);
        EXPECT_EQ(box.FKey(dskF2)->text(), QStringLiteral("F2:貼り付け"));
        // The destination is looked up after the mark has been set, not together with the source,
        // in case marking changes the rows.
        const int to = rowOf(box, dest);
        ASSERT_GE(to, 0);
        focus(box, to);
        press(box, Qt::Key_F2);
        EXPECT_FALSE(box.CopyMarked());
        EXPECT_TRUE(box.CopyDataPath().isEmpty());
    }
};

TEST(ServerCopyListName, CutToFortyCharacters)
{
    EXPECT_EQ(ServerCopyListName(QStringLiteral("山田商事")), QStringLiteral("山田商事～コピー"));
    // Forty characters leave no room for the suffix, so the name comes back unchanged.
    const QString forty = QString(40, QChar(u'あ'));
    EXPECT_EQ(ServerCopyListName(forty), forty);
    // A character outside the basic plane counts once.
    const QString pair = QStringLiteral("𠮷");
    // One character outside the basic plane plus 36 letters make 37, which leaves three for "～コピ".
    // Counted in UTF-16 units it would be 38, and the suffix would lose one character more.
    const QString name = pair + QString(36, QChar(u'a'));
    EXPECT_EQ(ServerCopyListName(name), name + QStringLiteral("～コピ"));
    // Cut first, then trimmed of the full-width blank the cut leaves at the end.
    EXPECT_EQ(ServerCopyListName(QString(39, QChar(u'a')) + QStringLiteral("　")), QString(39, QChar(u'a')));
}

// Marks, releases and marks again before the paste, so the paste also proves that a released
// source can be used once more.
TEST_F(ServerSentakuPasteTest, PasteOntoAnEmptyAreaGivesTheCopyItsIdentity)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    standardDrive();
    const QString source = Share + QStringLiteral("\\sv0001");
    const QString dest = Share + QStringLiteral("\\sv0003");
    auto box = open();
    // A data set cannot be pasted onto itself; Escape releases the mark. The
    // source's status is marked as the job's while it is set, so that a look
    // tells it from one a killed program left.
    const QString copyMark = TWorkMark::FileName(TWorkMark::Copy, source);
    focus(*box, rowOf(*box, source));
    press(*box, Qt::Key_F2);
    EXPECT_EQ(status(source), vqdsCopy);
    // A second mark object for the same folder cannot take it while the dialog holds the first
    // one.
    EXPECT_FALSE(TWorkMark(TWorkMark::Copy, source).Take().Free()) << "the source's mark is not held";
    press(*box, Qt::Key_Escape);
    EXPECT_FALSE(box->CopyMarked());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(status(source), vqdsNone);
    EXPECT_FALSE(QFileInfo::exists(copyMark));
    // An area without data is no source.
    focus(*box, rowOf(*box, dest));
    // The caption is bare because there is nothing to copy in an empty area. Once a source is
    // marked, the same row accepts the paste.
    EXPECT_EQ(box->FKey(dskF2)->text(), QStringLiteral("F2:"));

    copyPaste(*box, source, dest);
    EXPECT_EQ(sink.count(), 0);
    EXPECT_TRUE(answers.shown.isEmpty()); // an empty area is not compared
    EXPECT_TRUE(QFileInfo::exists(local("server/zovizavidiv2/sv0003/tvacc2.fdb")));
    const TDataInfomationRec copied = infoOf(dest);
    // The copy gets a list name of its own but keeps the code of the source, and both status
    // fields are back at none.
    EXPECT_EQ(copied.DataListName, QStringLiteral("山田商事～コピー"));
    EXPECT_EQ(copied.Code, QStringLiteral("A-01"));
    EXPECT_EQ(copied.Status, vqdsNone);
    EXPECT_EQ(copied.KyoyuStatus, vqksNone);
    EXPECT_EQ(status(source), vqdsNone);
    EXPECT_FALSE(QFileInfo::exists(copyMark));
    EXPECT_EQ(infoOf(source).DataListName, QStringLiteral("山田商事"));
    // The two work folders next to the destination have to be gone after a successful paste;
    // otherwise the next scan would find extra folders on the share.
    EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0003.cp_")));
    EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0003.ol_")));
    EXPECT_TRUE(serverRows().contains(QStringLiteral("S|S:\\zovizavidiv2\\sv0003|山田商事～コピー|0")));
    const int row = rowOf(*box, dest);
    EXPECT_EQ(box->FocusedRow(), row);
    EXPECT_EQ(cell(*box, row, dscol::Code), QStringLiteral("A-01"));
}

// The file copy of a paste runs on a worker while the progress window
// "コピー中" / "データのコピー中…" shows and takes events; the copy is the same
// as the source.
TEST_F(ServerSentakuPasteTest, TheCopyRunsBehindTheProgressWindow)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    standardDrive();
    const QString source = Share + QStringLiteral("\\sv0001");
    const QString dest = Share + QStringLiteral("\\sv0003");
    auto box = open();
    // copies and offThread are counted on the worker and read only after the paste is over. Equal
    // values mean that not one file was copied on the screen thread.
    int copies = 0, offThread = 0;
    QStringList windows; // what the screen thread showed during each file copy
    ScopedPasteSetup setup([&](TServerAreaPaste &p) {
        // Wraps the copying of each file. The blocking call makes the worker wait until the screen
        // thread has looked at its window, so windows is filled by one thread at a time. If the
        // copy ran on the screen thread itself, the blocking call would never return.
        p.setFileCopyProc([&](const QString &from, const QString &to) {
            ++copies;
            if (QThread::currentThread() != qApp->thread())
                ++offThread;
            // Asked on the screen thread, which answers only while its loop runs.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    auto *form = qobject_cast<TxProgressForm *>(QApplication::activeModalWidget());
                    if (!form || !form->isVisible()) {
                        windows << QStringLiteral("none");
                        return;
                    }
                    windows << form->windowTitle() + QLatin1Char('|') + form->Label1()->text() + QLatin1Char('|')
                                   + (form->CancelButton()->isVisible() ? QStringLiteral("cancel") : QString());
                    if (windows.size() == 1)
                        shot(form, "server_copy_progress");
                },
                Qt::BlockingQueuedConnection);
            return QFile::copy(from, to);
        });
    });
    copyPaste(*box, source, dest);
    EXPECT_EQ(sink.count(), 0);
    ASSERT_GT(copies, 0);
    EXPECT_EQ(offThread, copies);
    // One identical entry for each file. The part after the last bar is empty because the cancel
    // button is hidden, so the window offers no way to stop the copy.
    EXPECT_EQ(windows, QStringList(copies, QStringLiteral("コピー中|データのコピー中…|")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the window is gone afterwards
    QStringList copied = treeDump(local("server/zovizavidiv2/sv0003"));
    QStringList original = treeDump(local("server/zovizavidiv2/sv0001"));
    // The information file carries the copy's own identity.
    for (QStringList *l : {&copied, &original})
        l->removeIf([](const QString &f) {
            // The blank after tvacc2.ini belongs to the dump, which puts it between path and hash.
            // This drops only the information file at the top of the tree, and the status lock
            // file.
            return f.startsWith(QLatin1String("tvacc2.ini ")) || f.startsWith(QLatin1String(".status.lck"));
        });
    EXPECT_EQ(copied, original);
    EXPECT_EQ(infoOf(dest).DataListName, QStringLiteral("山田商事～コピー"));
    EXPECT_EQ(status(source), vqdsNone);
    EXPECT_TRUE(box->isEnabled());
}

// The destination has a branch 07 that the source lacks. A paste has to replace the whole tree, so
// 07 must vanish from the folder and from the list, and not just be joined by 01 and 02.
TEST_F(ServerSentakuPasteTest, MergedOntoMergedReplacesTheBranches)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    area("sv0004", "G-01", "合算元", 1);
    area("sv0004/01", "G-01", "本店", 0);
    area("sv0004/02", "G-01", "支店", 0);
    area("sv0005", "G-02", "合算先", 1);
    area("sv0005/07", "G-02", "古い支店", 0);
    auto box = open();
    const QString dest = Share + QStringLiteral("\\sv0005");
    copyPaste(*box, Share + QStringLiteral("\\sv0004"), dest);
    EXPECT_EQ(sink.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0005/07")));
    EXPECT_TRUE(QFileInfo::exists(local("server/zovizavidiv2/sv0005/01/tvacc2.fdb")));
    EXPECT_TRUE(QFileInfo::exists(local("server/zovizavidiv2/sv0005/02/tvacc2.fdb")));
    // The destination's own REC is read back because the branch rows refer to their parent by it.
    // The new branches must carry this one and not the REC of the source.
    const QString destRec = def(QStringLiteral("SELECT REC FROM SERVERDATALIST WHERE PASNAME='S:\\zovizavidiv2\\sv0005'")).value(0);
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME || '|' || ROWNO || '|' || REC FROM CHILD_SERVERDATALIST WHERE PASNAME LIKE "
                                 "'S:\\zovizavidiv2\\sv0005%' ORDER BY ROWNO")),
              (QStringList{QStringLiteral("S:\\zovizavidiv2\\sv0005\\01|1|") + destRec,
                           QStringLiteral("S:\\zovizavidiv2\\sv0005\\02|2|") + destRec}));
    EXPECT_TRUE(serverRows().contains(QStringLiteral("S|S:\\zovizavidiv2\\sv0005|合算元～コピー|1")));
    const int row = rowOf(*box, dest);
    ASSERT_GE(row, 0);
    // Row is the merged data set, row + 1 its branch 01 and row + 2 its branch 02.
    EXPECT_EQ(rowOf(*box, dest + QStringLiteral("\\02"), true), row + 2);
    EXPECT_EQ(status(Share + QStringLiteral("\\sv0004")), vqdsNone);
    EXPECT_EQ(status(dest), vqdsNone);
}

TEST_F(ServerSentakuPasteTest, RefusedAndDeclinedPastesChangeNothing)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    standardDrive();
    const QString source = Share + QStringLiteral("\\sv0001");
    const QString dest = area("sv0005", "B-01", "別会社");
    // The destination holds more journals than the source.
    TDataInfomation w;
    // Written before the dialog opens. A destination with more journals than the source makes the
    // comparison ask before it overwrites.
    w.WriteIniValue(dest, DataIniSectionInfo, QStringLiteral("TOTALSIWAKE"), 1234, false);
    auto box = open();
    const QStringList areasBefore = serverRows(), branchesBefore = childRows();
    const QStringList destBefore = treeDump(local("server/zovizavidiv2/sv0005"));

    // Declining has to end the paste with both status fields back at none and the destination
    // still under its old name.
    answers.answer = false;
    copyPaste(*box, source, dest);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Title, QStringLiteral("データ照合チェックの結果"));
    EXPECT_TRUE(answers.shown[0].Lines.contains(QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。")));
    EXPECT_TRUE(answers.shown[0].Lines.contains(QStringLiteral("　【貼り付け先】：1,234 件")));
    EXPECT_EQ(answers.shown[0].Agree, QStringLiteral("データ貼り付け処理の続行に同意します。"));
    EXPECT_EQ(status(source), vqdsNone);
    EXPECT_EQ(status(dest), vqdsNone);
    EXPECT_EQ(infoOf(dest).DataListName, QStringLiteral("別会社"));

    // A destination inside the source: refused before anything is touched.
    answers.shown.clear();
    answers.answer = true;
    const int inside = rowOf(*box, Share + QStringLiteral("\\sv0003"));
    // Only the record of the row is changed, so no such folder exists. It must not exist
    // afterwards either: copying a tree into itself would keep finding its own output.
    box->GetRowData(inside)->DataPath = source + QStringLiteral("\\SUB");
    focus(*box, rowOf(*box, source));
    press(*box, Qt::Key_F2);
    ASSERT_TRUE(box->CopyMarked());
    focus(*box, inside);
    press(*box, Qt::Key_F2);
    ASSERT_GE(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("貼付先にコピー元のパスが含まれています。処理を中断します。"));
    EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0001/SUB")));
    EXPECT_EQ(status(source), vqdsNone);
    // The snapshots were taken before the first attempt, so they cover both the declined and the
    // refused paste.
    EXPECT_EQ(serverRows(), areasBefore);
    EXPECT_EQ(childRows(), branchesBefore);
    EXPECT_EQ(treeDump(local("server/zovizavidiv2/sv0005")), destBefore);
}

TEST_F(ServerSentakuPasteTest, InjectedFailuresLeaveFoldersAndListsAsTheyWere)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    area("sv0004", "G-01", "合算元", 1);
    area("sv0004/01", "G-01", "本店", 0);
    area("sv0004/02", "G-01", "支店", 0);
    area("sv0005", "G-01", "合算先", 1);
    area("sv0005/07", "G-01", "古い支店", 0);
    const QString source = Share + QStringLiteral("\\sv0004");
    const QString dest = Share + QStringLiteral("\\sv0005");
    auto box = open();
    // The failures below must bring everything back to these snapshots: both list tables, both
    // folder trees and the names in the share folder. The last one catches work folders that were
    // left behind.
    const QStringList areasBefore = serverRows(), branchesBefore = childRows();
    // The source is read by the engine, the destination's start too: their
    // databases by their rows.
    const auto sourceDump = [this] {
        const QString source = local("server/zovizavidiv2/sv0004");
        return tvtest::DatabasesByRows(source, treeDump(source));
    };
    const auto destDump = [this] {
        const QString dest = local("server/zovizavidiv2/sv0005");
        return tvtest::DatabasesByRows(dest, treeDump(dest));
    };
    const QStringList sourceBefore = sourceDump();
    const QStringList destBefore = destDump();
    const QStringList shareBefore = QDir(local("server/zovizavidiv2")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    struct Case {
        const char *name;
        TServerSentakuBox::TPasteSetup setup;
    };
    const Case cases[] = {
        {"copy fails half way",
         [](TServerAreaPaste &p) {
             // The counter is shared, so copies of the hook count together. The first two files
             // are copied and the third fails, which leaves a half-filled copy to clean up.
             auto n = std::make_shared<int>(0);
             p.setFileCopyProc([n](const QString &from, const QString &to) { return ++*n < 3 && QFile::copy(from, to); });
         }},
        {"disk full",
         [](TServerAreaPaste &p) {
             p.setTreeCopyProc([](const QString &from, const QString &to) {
                 struct rlimit saved {};
                 getrlimit(RLIMIT_FSIZE, &saved);
                 // Writing past the limit raises SIGXFSZ, which ends the process by default.
                 // Ignored, it turns into an ordinary write error, and that is what the copy has
                 // to cope with.
                 const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
                 struct rlimit limited = saved;
                 // Only the soft limit is lowered, to 64 KiB, so it can be raised again
                 // afterwards. It holds for the whole process, so it is set just around the copy,
                 // and both limit and handler are put back before returning.
                 limited.rlim_cur = 64 * 1024;
                 setrlimit(RLIMIT_FSIZE, &limited);
                 const bool ok = CopyFolderTree(from, to);
                 setrlimit(RLIMIT_FSIZE, &saved);
                 std::signal(SIGXFSZ, oldHandler);
                 return ok;
             });
         }},
        {"key violation while the branch rows are written",
         [](TServerAreaPaste &p) {
             p.setListWriteProc([](int step) {
                 // By this step the new files are already in place, so the failure tests that the
                 // folders are taken back as well as the rows.
                 if (step != 3)
                     return;
                 // Takes the key the first branch row is about to get.
                 fb::Query q(DM->IBDatabaseDEF, DM->IBTransactionDEF);
                 // Inserts a row with the destination's REC and number 1, the key that branch 01
                 // needs. This foreign row also has to be gone afterwards, since childRows() is
                 // compared with the state before.
                 q.setSql(QStringLiteral("INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) "
                                         "SELECT 1, 'S', REC, 1, 'S:\\elsewhere' FROM SERVERDATALIST "
                                         "WHERE PASNAME='S:\\zovizavidiv2\\sv0005'"));
                 q.execute();
             });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        ScopedPasteSetup setup(c.setup);
        // The same dialog is used for all three cases. Each begins from the state the previous
        // failure left, so an incomplete clean-up would also show in the cases after it.
        copyPaste(*box, source, dest);
        ASSERT_GE(sink.count(), 1);
        EXPECT_TRUE(sink.last().text.contains(QStringLiteral("貼り付け先のデータは変更されていません。")));
        EXPECT_EQ(status(source), vqdsNone);
        EXPECT_EQ(status(dest), vqdsNone);
        EXPECT_EQ(sourceDump(), sourceBefore);
        EXPECT_EQ(destDump(), destBefore);
        EXPECT_EQ(QDir(local("server/zovizavidiv2")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), shareBefore);
        EXPECT_EQ(serverRows(), areasBefore);
        EXPECT_EQ(childRows(), branchesBefore);
    }
}

TEST_F(ServerSentakuPasteTest, WorkingStatusIsClaimedOnlyWhileTheFolderIsFree)
{
    const QString folder = area("sv0001", "A-01", "山田商事");
    // The last argument is false when claiming a source and true when claiming a destination.
    EXPECT_TRUE(ClaimDataStatus(*DM, vqatSA, folder, vqdsCopy, false));
    EXPECT_EQ(status(folder), vqdsCopy);
    // A second installation marking or pasting the same area is refused.
    EXPECT_FALSE(ClaimDataStatus(*DM, vqatSA, folder, vqdsPaste, true));
    EXPECT_EQ(status(folder), vqdsCopy);
    TDataInfomation w;
    w.WriteIniFileDataStatus(folder, vqdsHason);
    // A damaged data set cannot be claimed as a source but can be claimed as a destination,
    // because a paste replaces it anyway. A folder at work, as above, is refused for both.
    EXPECT_FALSE(ClaimDataStatus(*DM, vqatSA, folder, vqdsCopy, false));
    EXPECT_TRUE(ClaimDataStatus(*DM, vqatSA, folder, vqdsPaste, true));
    EXPECT_EQ(status(folder), vqdsPaste);
    // The lock file exists only while a claim is being decided and does not stay behind.
    EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0001/.status.lck")));
    // A folder that does not exist cannot be claimed, and the claim does not create it.
    EXPECT_FALSE(ClaimDataStatus(*DM, vqatSA, Share + QStringLiteral("\\missing"), vqdsCopy, false));
}

TEST_F(ServerSentakuPasteTest, AMarkTakenMeanwhileIsRefused)
{
    ListAnswers answers;
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString folder = area("sv0001", "A-01", "山田商事");
    auto box = open();
    // Another installation is saving the data set.
    TDataInfomation w;
    // Set after the dialog has loaded its list, so the row still looks free. F2 has to read the
    // folder again, and it must not overwrite the other side's status.
    w.WriteIniFileDataStatus(folder, vqdsBack);
    focus(*box, rowOf(*box, folder));
    press(*box, Qt::Key_F2);
    EXPECT_FALSE(box->CopyMarked());
    EXPECT_EQ(status(folder), vqdsBack);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Title, QStringLiteral("選択データの状態"));
    // The key still offers to copy, since nothing was marked.
    EXPECT_EQ(box->FKey(dskF2)->text(), QStringLiteral("F2:コピー"));
}

TEST_F(ServerSentakuPasteTest, ClosingReleasesAPendingCopy)
{
    const QString folder = area("sv0001", "A-01", "山田商事");
    auto box = open();
    focus(*box, rowOf(*box, folder));
    press(*box, Qt::Key_F2);
    ASSERT_TRUE(box->CopyMarked());
    EXPECT_EQ(status(folder), vqdsCopy);
    // Without this release the data set would keep the status vqdsCopy on the share, and other
    // installations would be refused when they try to claim it.
    box->done(mrCancel);
    EXPECT_FALSE(box->CopyMarked());
    EXPECT_EQ(status(folder), vqdsNone);
}

TEST_F(ServerSentakuBoxTest, InfoRebuildClearsTheDamageAndRescans)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const QString folder = area("sv0001", "A-01", "山田商事");
    TDataInfomation w;
    w.WriteIniFileDataStatus(folder, vqdsHason);
    auto box = open();
    int row = rowOf(*box, folder);
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(*box, row, dscol::DataStatus), QStringLiteral("1"));
    EXPECT_EQ(box->FKey(dskF12)->text(), QStringLiteral("F12:"));
    // Created after the opening, so it can get a row only if the folders are scanned again after
    // the rebuild.
    emptyArea("sv0009");
    focus(*box, row);
    bool rebuilt = false;
    onModal<TDataSyosaiInfoBox>([&](TDataSyosaiInfoBox &d) {
        // The answer has to be queued before F7, because the question comes up while the key is
        // being handled.
        sink.queueAnswer(mrYes);
        QTest::keyClick(&d, Qt::Key_F7);
        // Read before the dialog closes. It is then left with cancel, so the rescan below has to
        // follow from the rebuild and not from an OK.
        rebuilt = d.SaikotikuZumi();
        QTest::mouseClick(d.btnCancel(), Qt::LeftButton);
        // Closes the dialog in any case; if it stayed open, the click on "情報" would never return.
        if (d.isVisible())
            d.reject();
    });
    QTest::mouseClick(box->btnDataInfo(), Qt::LeftButton);
    ASSERT_TRUE(rebuilt);
    row = rowOf(*box, folder);
    EXPECT_EQ(cell(*box, row, dscol::DataStatus), QStringLiteral("0"));
    EXPECT_EQ(status(folder), vqdsNone);
    EXPECT_EQ(def(QStringLiteral("SELECT DATA_STATUS FROM SERVERDATALIST WHERE PASNAME='S:\\zovizavidiv2\\sv0001'")),
              QStringList{"0"});
    EXPECT_GE(rowOf(*box, Share + QStringLiteral("\\sv0009")), 0); // the folders were scanned again
}

#include "database/AccessGates.h"
#include "datasets/CloudShareService.h"

namespace {

// Logs only the two calls that a copy from a shared area makes, in their order. latest is what
// fetching the newest state returns: 0 for success, another value for a failure.
struct FakeCloudService : ICloudShareService {
    QStringList calls;
    int latest = 0;
    int Receive(const QString &) override { return 0; }
    int Send(const QString &) override { return 0; }
    int ReceiveLatest(const QString &AFolder) override
    {
        calls << QStringLiteral("latest ") + AFolder;
        return latest;
    }
    int ReleaseArea(const QString &AFolder) override
    {
        calls << QStringLiteral("release ") + AFolder;
        return 0;
    }
    int SendBack(const QString &) override { return 0; }
};

// Installs the service and puts the previous one back. It does not own either of them, so the
// service has to be declared before this object and thus outlive it.
struct ScopedCloudService {
    ICloudShareService *previous;
    explicit ScopedCloudService(ICloudShareService *AService) : previous(setCloudShareService(AService)) {}
    ~ScopedCloudService() { setCloudShareService(previous); }
};

} // namespace

TEST_F(ServerSentakuPasteTest, CloudSharedSourceIsCopiedFromItsReceivedWorkCopy)
{
    // A precondition: without it the dialog would treat the source as an ordinary area, and the
    // service would never be called.
    ASSERT_TRUE(IsCloudShare(false));
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    FakeCloudService cloud;
    ScopedCloudService installed(&cloud);
    const QString source = area("sv0001", "A-01", "クラウド会社");
    const QString dest = emptyArea("sv0003");
    TDataInfomation w;
    w.WriteIniValue(source, DataIniSectionInfo, QStringLiteral("CLOUD_SHARE"), 1, false);
    // The local work copy of the shared data set, under a name of its own.
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005")));
    copyDb("tvacc2", "DATA/0005");
    writeInfo(QStringLiteral("X:\\DATA\\0005"), QStringLiteral("A-01"), QStringLiteral("作業コピー"));
    // Ties the shared area to the local work copy: row 5 stands for the folder DATA\0005, which is
    // where the service calls are expected to go.
    listRow(1, 5, source, QStringLiteral("クラウド会社"), {{"NETDRIVE", 1}});
    // This file exists only in the work copy. Finding it in the destination proves where the files
    // were taken from.
    QFile marker(local("DATA/0005/received.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("newest");
    marker.close();
    auto box = open();
    ASSERT_EQ(box->GetRowData(rowOf(*box, source))->CloudShare, vqcsUse);

    // The member server does not answer: nothing is marked.
    cloud.latest = 3;
    focus(*box, rowOf(*box, source));
    press(*box, Qt::Key_F2);
    EXPECT_FALSE(box->CopyMarked());
    EXPECT_EQ(status(source), vqdsNone);
    EXPECT_TRUE(box->pnlBottom()->isEnabled());
    EXPECT_EQ(cloud.calls, QStringList{QStringLiteral("latest X:\\DATA\\0005")});

    cloud.latest = 0;
    cloud.calls.clear();
    copyPaste(*box, source, dest);
    // Fetched once before the copy and released once after it, both for the work copy's folder and
    // not for the share.
    EXPECT_EQ(cloud.calls, (QStringList{QStringLiteral("latest X:\\DATA\\0005"), QStringLiteral("release X:\\DATA\\0005")}));
    EXPECT_EQ(sink.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(local("server/zovizavidiv2/sv0003/tvacc2.fdb")));
    EXPECT_TRUE(QFileInfo::exists(local("server/zovizavidiv2/sv0003/received.txt"))); // from the work copy
    // The new name is built from the shared area's list name, although the files came from a work
    // copy that is named differently.
    EXPECT_EQ(infoOf(dest).DataListName, QStringLiteral("クラウド会社～コピー"));
    EXPECT_EQ(status(source), vqdsNone);
    EXPECT_EQ(status(dest), vqdsNone);
}

TEST_F(ServerSentakuBoxTest, ChangingTheDriveShowsItsAreasAndMountRebuildsTheDrives)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    standardDrive();
    auto box = open();
    ASSERT_EQ(box->cmbDrive()->count(), 1);
    // A second share appears: "共有割当" tells how to map it and lists it.
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("udrive/zovizavidiv2/uv0001")));
    // Mapping the drive alone changes nothing in the open dialog. The drive list is rebuilt by
    // "共有割当", even though the assignment itself only ends in a message here.
    PathMap::setMapping(QStringLiteral("U:"), local("udrive"));
    QTest::mouseClick(box->btnMount(), Qt::LeftButton);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(sink.last().text.startsWith(QStringLiteral("ネットワークドライブの割り当てAPIの呼び出しに失敗しました。")));
    ASSERT_EQ(box->cmbDrive()->count(), 2);
    // The drive chosen before stays chosen when the list is rebuilt with a second entry.
    EXPECT_EQ(box->Drive(), QStringLiteral("S"));
    // Changing the index is enough to load the other drive; no click is needed.
    box->cmbDrive()->setCurrentIndex(1);
    EXPECT_EQ(box->Drive(), QStringLiteral("U"));
    EXPECT_EQ(box->KyoyuDataPath(), QStringLiteral("U:\\zovizavidiv2"));
    // Its empty list made the dialog scan the new drive's folders.
    ASSERT_EQ(box->model()->rowCount(), 1);
    EXPECT_EQ(box->model()->row(0).Data.DataPath, QStringLiteral("U:\\zovizavidiv2\\uv0001"));
    box->cmbDrive()->setCurrentIndex(0);
    // Back on S: the three areas stored earlier appear again, so scanning U: did not overwrite the
    // list of the other drive.
    EXPECT_EQ(box->model()->rowCount(), 3);
    // TearDown resets only T:, so this test has to remove its own drive.
    PathMap::setMapping(QStringLiteral("U:"), QString());
}
