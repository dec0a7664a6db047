// The data-selection dialog over a stand-alone system database with two
// operator groups and data folders holding copies of the test data set:
// the wizard's start through the launcher, refusals, sorting, the
// incremental search and the refresh of rows.
#include "DialogTestFixture.h"
#include "controls/FocusMarks.h"

#include "database/DataInfomation.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DataSentakuModel.h"
#include "dialogs/ListMessageBox.h"
#include "foundation/MessageSink.h"
#include "foundation/ProcessLauncher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// With these options the list leaves out the 16.5.0 data set and the empty row, which both appear
// when SyoriType=3 is given alone. The pairs are parted by "\r".
const QString WizardOptions = QStringLiteral("SyoriType=3\rJyokenSet=1\rDataVerMajor=17");

// Takes the place of the list-message box for as long as it lives and puts the former handler back
// at the end. The handler holds this object's address, so the object must stay where it is while
// installed.
struct ListRecorder {
    QList<TListMessage> shown;
    TListMessageProc previous;
    ListRecorder()
    {
        previous = SetListMessageProc([this](const TListMessage &m) { shown.append(m); });
    }
    ~ListRecorder() { SetListMessageProc(previous); }
};

class UpdateGate : public IDbUpdateGate {
public:
    bool NeedsUpdate(const QString &AVersion) override { return AVersion == QStringLiteral("17.0.0"); }
};

} // namespace

// Apart from the status box test, the tests go through launch: they set the last paths in the
// global SystemDef, act on the dialog while it is modal, and check the launcher's return value,
// SystemDef or the database afterwards.
class DataSentakuBoxTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        AppType = vqatSA;
        SystemDef.APPDATA = QStringLiteral("X:\\");
        SystemDef.IBPATHDAT.clear();
        SystemDef.IBPATHDAT_Kyoyu.clear();
        SystemDef.KyoyuDataAutoCopy = 0;
        // Major 17 data sets, one at 16.5.0, a folder without a database,
        // an empty row and a row of the other group.
        dataSet(1, "A-01", "山田商事", 17, 1);
        dataSet(2, "120", "旧版商会", 16, 1, 5);
        // Status 2 is refused as in use, and 3, given to code 130 below, as data locked.
        dataSet(3, "121", "使用中商店", 17, 2);
        // The zero for the minor version has to be spelled out to reach the db argument; the
        // folder gets its ini file but no database.
        dataSet(4, "122", "データ無し", 17, 1, 0, false);
        dataSet(5, "130", "鈴木工業", 17, 3);
        dataSet(7, "123", "破損工房", 17, 10);
        listRow(1, 6, QStringLiteral("X:\\DATA\\0006"), QString());
        // Same REC and folder as row 1 of group 1, so a statement that forgot the group would show
        // up in this row's name.
        listRow(2, 1, QStringLiteral("X:\\DATA\\0001"), QStringLiteral("別グループ"),
                {{"VER_MAJOR", 17}, {"DATACODE", QStringLiteral("999")}});
    }
    void TearDown() override
    {
        // The server check may hold references to a test's locals and has to go before the next
        // test runs.
        TDataSentakuBox::setServerExistsForTests({});
        AppType = vqatSA;
        DialogDbTest::TearDown();
    }

    // Builds a data set in three places that have to agree: the folder under m_root with a
    // database copy, the row in the list, and the ini file with status and operator. Record 3 is
    // "DATA/0003" on disk and "X:\DATA\0003" in the list. With db false the folder and its ini
    // file exist without a database.
    void dataSet(int rec, const char *code, const char *name, int major, int status, int minor = 0, bool db = true)
    {
        const QString sub = QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir(m_root).mkpath(sub));
        if (db)
            copyDb("tvacc2", sub.toLatin1().constData());
        const QString path = QStringLiteral("X:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0'));
        // The version text is built from major and minor: 17 and 0 give "17.0.0", the text
        // UpdateGate answers to, and 16 and 5 give "16.5.0".
        listRow(1, rec, path, QString::fromUtf8(name),
                {{"VER_MAJOR", major}, {"VER_MINOR1", minor}, {"VER_TEXT", QStringLiteral("%1.%2.0").arg(major).arg(minor)},
                 {"DATACODE", QString::fromUtf8(code)}, {"DATATYPE", 1}, {"CODETYPE", 1}, {"NENDO", 6}});
        TDataInfomationRec info;
        info.Status = TVqDataStatus(status);
        info.OpCode = 10000 + 37;
        info.OpName = QStringLiteral("担当者三");
        info.Code = QString::fromUtf8(code);
        info.DataListName = QString::fromUtf8(name);
        info.Shougou = QString::fromUtf8(name);
        info.DataKbn = 1;
        info.CodeKbn = 1;
        info.Nendo = 6;
        info.VerMajor = major;
        info.VerMinor = minor;
        TDataInfomation w;
        w.WriteIniFile(path, DataIniSectionInfo, info);
        w.WriteIniFile(path, DataIniSectionStatus, info);
    }

    // Runs the launcher's modal start and acts on the dialog while it is open.
    int launch(const QString &options, const std::function<void(TDataSentakuBox &)> &act)
    {
        bool acted = false;
        // SyoriKidou blocks until the dialog closes, so the action is put on a zero timer
        // beforehand and runs in the dialog's event loop. The captured locals stay valid because
        // this function hasn't returned by then.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<TDataSentakuBox *>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no selection dialog";
                // Whatever modal window came up instead is closed, or SyoriKidou wouldn't return.
                if (QWidget *w = QApplication::activeModalWidget())
                    w->close();
                return;
            }
            acted = true;
            act(*box);
            // An act that ends early, for example at an ASSERT, would leave the dialog open and
            // the test hanging; it is reported and cancelled here.
            if (box->isVisible() && QApplication::activeModalWidget() == box) {
                ADD_FAILURE() << "dialog left open";
                box->done(mrCancel);
            }
        });
        // The tests expect 1 after a choice and 2 after a cancel.
        const int r = SyoriKidou(DataSentakuProcessName, 1, options);
        EXPECT_TRUE(acted);
        return r;
    }

    static QStringList codes(TDataSentakuBox &box)
    {
        QStringList out;
        for (const TDataSentakuRow &r : box.model()->rows())
            out << r.Data.DataCode;
        return out;
    }
    static int rowOf(TDataSentakuBox &box, const QString &code) { return int(codes(box).indexOf(code)); }
    // The ASSERT leaves choose alone, not the calling test, so the steps after a missing code
    // still run. The grid takes the focus because the keys that follow are sent to it.
    static void choose(TDataSentakuBox &box, const QString &code)
    {
        const int row = rowOf(box, code);
        ASSERT_GE(row, 0) << code.toStdString();
        box.FocusRow(row);
        box.cxGrid1()->setFocus();
    }
};

TEST_F(DataSentakuBoxTest, WizardStartListsMajor17AndChoosesByF12EnterAndDoubleClick)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    enum class How { F12, Enter, DoubleClick };
    for (How how : {How::F12, How::Enter, How::DoubleClick}) {
        SCOPED_TRACE(int(how));
        SystemDef.IBPATHDAT.clear();
        // Preset to a wrong value, so the check after the choice proves that the shared path is
        // written too and not just left.
        SystemDef.IBPATHDAT_Kyoyu = QStringLiteral("old");
        const int r = launch(WizardOptions, [&](TDataSentakuBox &box) {
            EXPECT_EQ(box.ProcType(), dsptSeisyouCall);
            // In REC order: 120 is missing as major 16, REC 6 as an empty row, and 999 as a row of
            // group 2.
            EXPECT_EQ(codes(box), (QStringList{"A-01", "121", "122", "130", "123"}));
            EXPECT_FALSE(box.btnSearch()->isEnabled());
            EXPECT_FALSE(box.btnSearchCancel()->isEnabled());
            shot(&box, "data_sentaku_wizard");
            choose(box, QStringLiteral("A-01"));
            // In this start F1 to F8 show nothing but their key prefix, and pressing them neither
            // closes the dialog nor raises a message.
            for (int k = dskF1; k <= dskF8; ++k)
                EXPECT_EQ(box.FKey(k)->text(), DataSentakuKeyPrefix(k));
            for (int key = Qt::Key_F1; key <= Qt::Key_F8; ++key)
                QTest::keyClick(box.cxGrid1(), Qt::Key(key));
            EXPECT_TRUE(box.isVisible());
            EXPECT_EQ(sink.count(), 0);
            switch (how) {
            case How::F12: QTest::keyClick(box.cxGrid1(), Qt::Key_F12); break;
            case How::Enter: QTest::keyClick(box.cxGrid1(), Qt::Key_Return); break;
            case How::DoubleClick: {
                const QRect rect = box.cxGrid1()->visualRect(box.model()->index(rowOf(box, "A-01"), dscol::Name));
                QTest::mouseDClick(box.cxGrid1()->viewport(), Qt::LeftButton, {}, rect.center());
                break;
            }
            }
        });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(SystemDef.IBPATHDAT, QStringLiteral("X:\\DATA\\0001"));
        EXPECT_EQ(SystemDef.IBPATHDAT_Kyoyu, QStringLiteral("X:\\DATA\\0001"));
    }
}

// The list is one stop of the Tab chain: Tab leaves it for the controls over
// it ("情報" and "更新" among them, Space presses them) and comes back round to
// it, Shift+Tab goes to the control before it; the arrows move within it.
TEST_F(DataSentakuBoxTest, TabLeavesTheListForTheControlsOverIt)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    QStringList reached;
    launch(WizardOptions, [&](TDataSentakuBox &box) {
        choose(box, QStringLiteral("A-01"));
        QTableView *grid = box.cxGrid1();
        // Asks the dialog for its focus widget, which it keeps even when it is not the active
        // window, unlike QApplication::focusWidget.
        const auto focus = [&box] { return box.focusWidget(); };
        const auto caption = [](QWidget *w) {
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                return b->text();
            return w ? w->objectName() : QStringLiteral("none");
        };
        QTest::keyClick(grid, Qt::Key_Down);
        EXPECT_EQ(focus(), grid);
        EXPECT_EQ(grid->currentIndex().row(), rowOf(box, QStringLiteral("121")));
        QTest::keyClick(grid, Qt::Key_Up);
        EXPECT_EQ(grid->currentIndex().row(), rowOf(box, QStringLiteral("A-01")));

        // Twelve steps at the most, so a chain that misses the list ends in a failed check instead
        // of a loop without end.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab);
            if (focus() == grid)
                break;
            reached << caption(focus());
        }
        EXPECT_EQ(focus(), grid) << "Tab comes back round to the list";
        EXPECT_EQ(grid->currentIndex().row(), rowOf(box, QStringLiteral("A-01")));
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focus(), box.cboxKyoyuDataAuto());

        // "更新" by the keyboard: its question, answered No.
        for (int i = 0; i < 3 && focus() != box.btnListUpdate(); ++i)
            QTest::keyClick(focus(), Qt::Key_Tab);
        // From the check box three Tabs are enough: the list, "情報", "更新".
        ASSERT_EQ(focus(), box.btnListUpdate());
        sink.clear();
        // Queued before Space, since the question is answered inside that key press; No leaves the
        // list as it is.
        sink.queueAnswer(mrNo);
        QTest::keyClick(focus(), Qt::Key_Space);
        ASSERT_EQ(sink.count(), 1);
        EXPECT_EQ(sink.last().text, QStringLiteral("データリストの更新を行います。\rよろしいですか？"));
        box.done(mrCancel);
    });
    // The shared-data buttons are off here; the search buttons too (no conditions).
    EXPECT_EQ(reached, (QStringList{QStringLiteral("情報"), QStringLiteral("更新"),
                                    QStringLiteral("共有データの取得と保管を自動化する")}));
}

// Every stop of the Tab walk (the buttons, the check box and the list with
// its current row) shows the dotted focus rectangle while it has
// the focus and not after the focus has gone on.
TEST_F(DataSentakuBoxTest, EveryStopOfTheTabWalkShowsTheFocus)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    QList<TabStop> stops;
    launch(WizardOptions, [&](TDataSentakuBox &box) {
        choose(box, QStringLiteral("A-01"));
        QApplication::setActiveWindow(&box);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        stops = WalkTabStops(&box, 16);
        for (const TabStop &s : stops) {
            QWidget *w = s.widget;
            SCOPED_TRACE((w->metaObject()->className() + QStringLiteral(" ") + w->objectName()).toStdString());
            ASSERT_TRUE(s.lostFocus);
            // A run of 8 to 11 passes neither check, which keeps the two states clearly apart.
            EXPECT_GE(focusMarkRun(s.focused), 12);
            EXPECT_LT(focusMarkRun(s.plain), 8);
        }
        shot(&box, "datasentaku_focus");
        box.done(mrCancel);
    });
    // The list, "情報", "更新" and the check box.
    EXPECT_EQ(stops.size(), 4);
}

// Escape hands back the data set that was chosen before the start; each case sets that path first
// and names what should come back.
TEST_F(DataSentakuBoxTest, EscapePutsTheLastDataSetBack)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    struct Case {
        const char *name;
        QString last;
        QString expectedPath;
        QStringList messages;
    };
    // The first path ends in a backslash and comes back without it. Folder 0004 exists but has no
    // database, which counts as deleted: its path is kept and one message is shown. With no former
    // path nothing is said.
    const Case cases[] = {
        {"present", QStringLiteral("X:\\DATA\\0001\\"), QStringLiteral("X:\\DATA\\0001"), {}},
        {"deleted", QStringLiteral("X:\\DATA\\0004"), QStringLiteral("X:\\DATA\\0004"), {QStringLiteral("前回選択したデータが削除されています。")}},
        {"none", QString(), QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        SystemDef.IBPATHDAT = c.last;
        SystemDef.IBPATHDAT_Kyoyu = QStringLiteral("shared");
        const int r = launch(WizardOptions, [](TDataSentakuBox &box) { QTest::keyClick(box.cxGrid1(), Qt::Key_Escape); });
        EXPECT_EQ(r, 2);
        EXPECT_EQ(SystemDef.IBPATHDAT, c.expectedPath);
        QStringList texts;
        for (const auto &e : sink.entries())
            texts << e.text;
        EXPECT_EQ(texts, c.messages);
        // Compared as a std::string, since == on two char pointers would compare addresses. The
        // shared path is checked for this case alone: "shared" has to be emptied.
        if (c.name == std::string("present")) {
            EXPECT_EQ(SystemDef.IBPATHDAT_Kyoyu, QString());
        }
    }
}

// The three refusals come through two channels: a data set in use or locked shows the list
// message, a folder without a database a plain one. The same dialog goes on from one refused
// choice to the next.
TEST_F(DataSentakuBoxTest, RefusedChoicesKeepTheDialogOpenWithEmptyPaths)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListRecorder list;
    launch(WizardOptions, [&](TDataSentakuBox &box) {
        // In use: the status box.
        choose(box, QStringLiteral("121"));
        QTest::keyClick(box.cxGrid1(), Qt::Key_F12);
        EXPECT_TRUE(box.isVisible());
        // A refused choice must not leave its path behind, or the caller could read it after a
        // cancel.
        EXPECT_TRUE(box.DataPath().isEmpty());
        EXPECT_TRUE(box.KyoyuDataPath().isEmpty());
        ASSERT_EQ(list.shown.size(), 1);
        EXPECT_EQ(list.shown[0].Title, QStringLiteral("選択データの状態"));
        EXPECT_EQ(list.shown[0].Caption, QStringLiteral("このデータは使用中のため処理が行えません。\r前回、異常終了した場合は情報ボタンを押してデータの状態を回復して下さい。"));
        // A heading, its value indented by a wide blank, then an empty line; the stored operator
        // 10037 appears as 37.
        EXPECT_EQ(list.shown[0].Lines,
                  (QStringList{"【データフォルダ】", "　X:\\DATA\\0003", "", "【オペレータ】", "　37", "", "【オペレータ名】", "　担当者三"}));
        // Data locked: the status box without the recovery line.
        choose(box, QStringLiteral("130"));
        QTest::keyClick(box.cxGrid1(), Qt::Key_Return);
        ASSERT_EQ(list.shown.size(), 2);
        EXPECT_EQ(list.shown[1].Caption, QStringLiteral("このデータはデータロック中のため処理が行えません。"));
        // No database in the folder.
        choose(box, QStringLiteral("122"));
        QTest::keyClick(box.cxGrid1(), Qt::Key_F12);
        EXPECT_TRUE(box.isVisible());
        ASSERT_GE(sink.count(), 1);
        EXPECT_EQ(sink.entries()[0].text, QStringLiteral("このフォルダには財務データがありません。"));
        EXPECT_TRUE(box.DataPath().isEmpty());
        box.done(mrCancel);
    });
    EXPECT_TRUE(SystemDef.IBPATHDAT.isEmpty());
}

TEST_F(DataSentakuBoxTest, SharedEntryNotFetchedHasABareF12)
{
    // Turns REC 5 into a network entry before the dialog loads the list; it is still listed, but
    // can't be chosen.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET NETDRIVE = 1, PASNAME = 'S:\\zovizavidiv2\\sv0001' WHERE REC = 5"));
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    launch(WizardOptions, [&](TDataSentakuBox &box) {
        choose(box, QStringLiteral("130"));
        box.UpdateFunctionKeys();
        EXPECT_EQ(box.FKey(dskF12)->text(), QStringLiteral("F12:"));
        // The bare caption stands for a choice that is switched off, so F12, Enter and the double
        // click must do nothing at all, not even give a refusal.
        QTest::keyClick(box.cxGrid1(), Qt::Key_F12);
        QTest::keyClick(box.cxGrid1(), Qt::Key_Return);
        const QRect rect = box.cxGrid1()->visualRect(box.model()->index(rowOf(box, "130"), dscol::Name));
        QTest::mouseDClick(box.cxGrid1()->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(sink.count(), 0);
        box.done(mrCancel);
    });
}

TEST_F(DataSentakuBoxTest, SortByHeaderKeepsTheFocusedFolderAndIsStoredAtClose)
{
    launch(QStringLiteral("SyoriType=3"), [&](TDataSentakuBox &box) {
        choose(box, QStringLiteral("121"));
        QHeaderView *header = box.cxGrid1()->horizontalHeader();
        auto click = [&](int col) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(col) + 5, header->height() / 2));
        };
        // The first click sorts ascending (0), a second on the same column descending (1); another
        // column starts at ascending again.
        click(dscol::Name);
        EXPECT_EQ(box.SortType(), 0);
        click(dscol::Name);
        EXPECT_EQ(box.SortCol(), dscol::Name);
        EXPECT_EQ(box.SortType(), 1);
        EXPECT_TRUE(box.model()->headerData(dscol::Name, Qt::Horizontal).toString().endsWith(QStringLiteral("▼")));
        // The focus stays with the folder, not with the row number, when the rows are put in a new
        // order.
        EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QStringLiteral("121"));
        click(dscol::Code);
        EXPECT_EQ(box.SortCol(), dscol::Code);
        EXPECT_EQ(box.SortType(), 0);
        EXPECT_TRUE(box.model()->headerData(dscol::Code, Qt::Horizontal).toString().endsWith(QStringLiteral("▲")));
        // Named rows by code; the list puts the empty row after them.
        EXPECT_EQ(codes(box), (QStringList{"120", "121", "122", "123", "130", "A-01", ""}));
        EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QStringLiteral("121"));
        box.done(mrCancel);
    });
    // The order is written when the dialog closes; 6 is the column number of the code.
    EXPECT_EQ(def(QStringLiteral("SELECT SORTCOL || ',' || SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE = 10012")),
              QStringList{QStringLiteral("6,0")});
    // The next open uses it; "No" ascending is stored as 0.
    launch(QStringLiteral("SyoriType=3"), [&](TDataSentakuBox &box) {
        EXPECT_EQ(box.SortCol(), dscol::Code);
        EXPECT_EQ(codes(box).first(), QStringLiteral("120"));
        QHeaderView *header = box.cxGrid1()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(dscol::No) + 5, header->height() / 2));
        box.done(mrCancel);
    });
    EXPECT_EQ(def(QStringLiteral("SELECT SORTCOL || ',' || SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE = 10012")),
              QStringList{QStringLiteral("0,0")});
}

TEST_F(DataSentakuBoxTest, IncrementalSearchByTypedCode)
{
    dataSet(8, "A-02", "株式会社エー", 17, 1);
    launch(WizardOptions, [&](TDataSentakuBox &box) {
        QTableView *grid = box.cxGrid1();
        choose(box, QStringLiteral("121"));
        QTest::keyClicks(grid, QStringLiteral("12"));
        EXPECT_EQ(box.txtIncSerch()->text(), QStringLiteral("12"));
        EXPECT_EQ(box.IncSerchTimer()->interval(), 1000);
        // Calls the timer's handler directly instead of waiting out the second.
        box.IncSerchTimerTimer();
        // The search starts after the focused row: 121 matches "12" too, yet the next match, 122,
        // is taken.
        EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QStringLiteral("122"));
        EXPECT_TRUE(box.txtIncSerch()->text().isEmpty());
        // From 123 the search passes A-02, starts again at A-01 and stops at 121.
        choose(box, QStringLiteral("123"));
        QTest::keyClicks(grid, QStringLiteral("12"));
        box.IncSerchTimerTimer();
        EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QStringLiteral("121")); // wrapped to the top
        // A ninth character is neither shown nor searched.
        QTest::keyClicks(grid, QStringLiteral("12345678"));
        QTest::keyClick(grid, Qt::Key_2);
        EXPECT_EQ(box.txtIncSerch()->text(), QStringLiteral("12345678"));
        box.IncSerchTimerTimer();
        EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QStringLiteral("121"));
        // Signs and keypad keys add what they type.
        choose(box, QStringLiteral("A-01"));
        QTest::keyClick(grid, 'A');
        QTest::keyClick(grid, Qt::Key_Minus, Qt::KeypadModifier);
        QTest::keyClick(grid, Qt::Key_0, Qt::KeypadModifier);
        QTest::keyClick(grid, Qt::Key_2, Qt::KeypadModifier);
        EXPECT_EQ(box.txtIncSerch()->text(), QStringLiteral("A-02"));
        box.IncSerchTimerTimer();
        EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QStringLiteral("A-02"));
        box.done(mrCancel);
    });
}

// Escape with the code search open closes the search alone, without a jump;
// the next Escape closes the dialog.
TEST_F(DataSentakuBoxTest, EscapeClosesTheCodeSearchBeforeTheDialog)
{
    bool stayed = false;
    const int r = launch(WizardOptions, [&](TDataSentakuBox &box) {
        QTableView *grid = box.cxGrid1();
        choose(box, QStringLiteral("121"));
        QTest::keyClick(grid, Qt::Key_1); // its search would go on to 122
        ASSERT_TRUE(box.txtIncSerch()->isVisible());
        QTest::keyClick(grid, Qt::Key_Escape);
        stayed = box.isVisible();
        EXPECT_FALSE(box.txtIncSerch()->isVisible()) << "the search's callout";
        EXPECT_TRUE(box.txtIncSerch()->text().isEmpty());
        // With the timer still running, the jump to 122 would come after the search was given up.
        EXPECT_FALSE(box.IncSerchTimer()->isActive());
        EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QStringLiteral("121"));
        QTest::keyClick(grid, Qt::Key_Escape);
        EXPECT_FALSE(box.isVisible());
    });
    EXPECT_TRUE(stayed) << "the first Escape closed the dialog";
    EXPECT_EQ(r, 2);
}

// Escape pressed while the code search shows and released only after the
// search's own wait ran out (0.4 s later, before the key repeats, or held with
// its repeats): the press closed the search, so its release closes nothing.
TEST_F(DataSentakuBoxTest, EscapeReleasedAfterTheSearchsWaitKeepsTheDialog)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "released before the key repeats");
        bool stayed = false;
        const int r = launch(WizardOptions, [&](TDataSentakuBox &box) {
            QTableView *grid = box.cxGrid1();
            choose(box, QStringLiteral("121"));
            QTest::keyClick(grid, Qt::Key_1); // its search would go on to 122
            ASSERT_TRUE(box.txtIncSerch()->isVisible());
            // Press and release are sent apart, because the dialog closes on Escape's release: the
            // press has to be remembered as used up by the search.
            QTest::keyPress(grid, Qt::Key_Escape);
            // A held key sends further presses before its release; these must not count as a
            // second Escape.
            if (held)
                sendKeyRepeats(grid, Qt::Key_Escape, QStringLiteral("\x1b"));
            // Runs the handler in place of waiting, provided the Escape press hasn't stopped the
            // timer already.
            if (box.IncSerchTimer()->isActive()) // the search's wait runs out
                box.IncSerchTimerTimer();
            QTest::keyRelease(grid, Qt::Key_Escape);
            stayed = box.isVisible();
            EXPECT_FALSE(box.txtIncSerch()->isVisible()) << "the search's callout";
            EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QStringLiteral("121"));
            QTest::keyClick(grid, Qt::Key_Escape);
            EXPECT_FALSE(box.isVisible());
        });
        EXPECT_TRUE(stayed) << "Escape's release closed the dialog";
        EXPECT_EQ(r, 2);
    }
}

// The code search ends by what the operator did first, in the keys' own
// times: "1" is typed at 10,000 ms on row 121 (its wait of 500 ms would jump
// to 122) and the next key comes 150 or 700 ms later, handled by a busy
// program only after the wait's timer ran out, or while the search still shows.
TEST_F(DataSentakuBoxTest, TheCodeSearchEndsByWhatWasPressedFirstHoweverLateItIsHandled)
{
    // time is the key's own time stamp in milliseconds, while timerRanOut tells whether the wait's
    // handler has run before the key arrives. The two can disagree, and the time stamp decides.
    struct Case {
        const char *name;
        Qt::Key key;
        const char *text;
        ulong time;
        bool timerRanOut; // before the key is handled
        const char *focused;
        bool closed; // by the key's release
    };
    // The keys' stamps are set against 10,000 plus 500. 10,150 lies inside the wait, so the jump
    // to 122 is taken back: Escape returns to 121, and "3" makes "13", which finds 130. 10,700
    // lies after it, so the jump to 122 stands, or is made first if the timer hasn't run, and
    // Escape closes the dialog.
    const Case cases[] = {
        {"Escape 150 ms after: the search ends without its jump", Qt::Key_Escape, "\x1b", 10'150, true, "121", false},
        {"\"3\" 150 ms after: the search goes on with \"13\"", Qt::Key_3, "3", 10'150, true, "130", false},
        {"Escape 700 ms after: the wait had jumped, Escape closes", Qt::Key_Escape, "\x1b", 10'700, true, "122", true},
        {"Escape 700 ms after, the search still shown: the wait's jump first, then Escape closes", Qt::Key_Escape,
         "\x1b", 10'700, false, "122", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        const int r = launch(WizardOptions, [&](TDataSentakuBox &box) {
            QTableView *grid = box.cxGrid1();
            choose(box, QStringLiteral("121"));
            sendKey(grid, QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"), 10'000);
            sendKey(grid, QEvent::KeyRelease, Qt::Key_1, QStringLiteral("1"), 10'080);
            ASSERT_TRUE(box.IncSerchTimer()->isActive());
            if (c.timerRanOut) {
                // Waits for the real timer, up to five seconds, while the key's stamp still says
                // 150 or 700 ms; the program is late, not the operator.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IncSerchTimer()->isActive(); }, 5000));
                EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QStringLiteral("122")) << "the wait's jump";
            }
            const QString text = QString::fromLatin1(c.text);
            sendKey(grid, QEvent::KeyPress, c.key, text, c.time);
            sendKey(grid, QEvent::KeyRelease, c.key, text, c.time + 80);
            // If the key left a search waiting, as "3" does, its jump is made here before the row
            // is checked.
            if (box.IncSerchTimer()->isActive())
                box.IncSerchTimerTimer();
            closed = !box.isVisible();
            if (box.isVisible()) {
                EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QString::fromLatin1(c.focused));
                EXPECT_FALSE(box.txtIncSerch()->isVisible()) << "the search's callout";
                sendKey(grid, QEvent::KeyPress, Qt::Key_Escape, QStringLiteral("\x1b"), 20'000);
                sendKey(grid, QEvent::KeyRelease, Qt::Key_Escape, QStringLiteral("\x1b"), 20'080);
                EXPECT_FALSE(box.isVisible());
            } else {
                EXPECT_EQ(box.model()->row(box.FocusedRow()).Data.DataCode, QString::fromLatin1(c.focused));
            }
        });
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(r, 2);
    }
}

TEST_F(DataSentakuBoxTest, RefreshTurnsVanishedDataIntoEmptyRowsAndDrawsBlockedRows)
{
    UpdateGate gate;
    IDbUpdateGate *old = SetDbUpdateGate(&gate);
    // Together with the gate, which reports 17.0.0 as due for an update, this marks row 1 as
    // blocked. The statement names no group, so REC 1 of group 2 is locked as well.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET UPDATE_LOCK = 1 WHERE REC = 1"));
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    launch(QStringLiteral("SyoriType=1"), [&](TDataSentakuBox &box) {
        const int blocked = rowOf(box, "A-01");
        EXPECT_TRUE(box.model()->index(blocked, dscol::Name).data(TDataSentakuModel::BlockedRole).toBool());
        EXPECT_EQ(box.model()->index(blocked, dscol::UpdateLock).data(Qt::EditRole).toInt(), 1);
        // No: nothing happens.
        sink.queueAnswer(mrNo);
        box.btnListUpdate()->click();
        // This start lists 120 too, so 122 is the fourth row, index 3.
        EXPECT_EQ(rowOf(box, "122"), 3);
        // Yes: the folder without a database becomes an empty row.
        sink.queueAnswer(mrYes);
        box.btnListUpdate()->click();
        // The code is gone, but the row keeps its place and its folder path.
        EXPECT_EQ(rowOf(box, "122"), -1);
        const TDataSentakuRow &row = box.model()->row(3);
        EXPECT_TRUE(row.Data.DataListName.isEmpty());
        EXPECT_EQ(row.Data.DataPath, QStringLiteral("X:\\DATA\\0004"));
        shot(&box, "data_sentaku_refreshed");
        box.done(mrCancel);
    });
    // The refresh reaches the table too: REC 4 lost its name, while group 2's row kept its own.
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID = 1 AND REC = 4")), QStringList{QString()});
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID = 2 AND REC = 1")), QStringList{QStringLiteral("別グループ")});
    // The gate is a local object and must be taken out before the test returns.
    SetDbUpdateGate(old);
}

// With AppType vqatCS the choice depends on the server check; code 121, refused as in use in the
// stand-alone mode, is accepted here.
TEST_F(DataSentakuBoxTest, ClientServerAcceptsADataSetInUseWhenTheServerHasIt)
{
    AppType = vqatCS;
    QStringList asked;
    TDataSentakuBox::setServerExistsForTests([&](const QString &file) {
        asked << file;
        // Answers yes except for folder 0004, whose data set has no database.
        return !file.contains(QStringLiteral("0004"));
    });
    SystemDef.DataPlaceRec = 57; // a place that no longer exists
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const int r = launch(WizardOptions, [&](TDataSentakuBox &box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("データ選択（サーバー）"));
        EXPECT_TRUE(box.pnlDataMan()->isVisibleTo(&box));
        EXPECT_GE(box.cmbDataMan()->count(), 1);
        EXPECT_EQ(box.cmbDataMan()->currentIndex(), 0);
        shot(&box, "data_sentaku_server");
        EXPECT_FALSE(box.btnKyoyuDataDown()->isVisibleTo(&box));
        choose(box, QStringLiteral("121"));
        QTest::keyClick(box.cxGrid1(), Qt::Key_F12);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(SystemDef.IBPATHDAT, QStringLiteral("X:\\DATA\\0003"));
    // One question for the chosen folder alone, so the listing itself asked nothing.
    EXPECT_EQ(asked, QStringList{QStringLiteral("X:\\DATA\\0003\\tvacc2.fdb")});
    EXPECT_EQ(SystemDef.DataPlaceRec, 0); // fell back to the first slot
}

TEST_F(DataSentakuBoxTest, StatusBoxShowsTheCaptionInRedOverItsLines)
{
    TDataInfomationRec info;
    info.Status = vqdsExec;
    info.OpCode = 10037;
    info.OpName = QStringLiteral("担当者三");
    TListMessageBox box(DataStatusMessage(QStringLiteral("X:\\DATA\\0003"), info, 1));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("選択データの状態"));
    // The message parts its lines with "\r"; the label has to show "\n" in its place.
    EXPECT_TRUE(box.caption()->text().startsWith(QStringLiteral("このデータは使用中のため処理が行えません。\n前回、")));
    EXPECT_TRUE(box.caption()->styleSheet().contains(QStringLiteral("red")));
    // Lines count from 0: heading, path, empty line, heading, then the operator at 4. value gives
    // an empty string if there are fewer lines, so the check fails without a crash.
    EXPECT_EQ(box.lines()->toPlainText().split(QLatin1Char('\n')).value(4), QStringLiteral("　37"));
    box.show();
    shot(&box, "data_sentaku_status_box");
}
