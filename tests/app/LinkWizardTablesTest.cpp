// The wizard's decisions without a data set: the period cells and their
// dates, the refusals every road to a link file shares, the page checks of
// the period and the output file, and the summary text.
#include "AppTestSupport.h"
#include "LinkExportDriver.h"
#include "app/LinkWizard.h"
#include "controls/MessageDlg2.h"

#include <QLabel>
#include "database/DataModule.h"
#include "export/LinkExportPrepare.h"
#include "export/SyohizeiDataExport.h"
#include "foundation/DateTexts.h"
#include "foundation/EraCalendar.h"
#include "export/DataExportError.h"

#include <unistd.h>

#include <QFile>
#include <gtest/gtest.h>

namespace {

TDateTime d(int y, int m, int day)
{
    return TDateTime::encode(y, m, day);
}

struct TablesTest : ::testing::Test {
    std::unique_ptr<apptest::Installation> inst = std::make_unique<apptest::Installation>();
    RecordingMessageSink sink;
    ScopedMessageSink scoped{&sink};
    TSyohizeiDataExport exp{QString(), QString(), 0};
    TDM dm;

    // A fiscal year 2023-04-01..2024-03-31, month-end closing.
    void fiscalYear(int AYear = 2023)
    {
        exp.JIGYONENDOFROM = d(AYear, 4, 1);
        exp.JIGYONENDOTO = d(AYear + 1, 3, 31);
        exp.SIME = 99;
        exp.KikanFrom = 0;
        exp.KikanTo = 15;
        exp.LastNo = 15;
        exp.KOMONSAKI = QStringLiteral("株式会社テスト商事");
        exp.KAIKEINENDO = 12;
        exp.DataKUB1 = 1;
        exp.TaxKAZEI = 0;
    }
};

TEST_F(TablesTest, CellsGiveTheirClosingDates)
{
    const struct {
        int cell, lastNo;
        bool end;
        TDateTime expected;
    } cases[] = {
        {0, 15, false, d(2023, 4, 30)},  // first month
        {3, 15, true, d(2023, 6, 30)},   // first quarter = month 3
        {5, 15, true, d(2023, 8, 31)},   // fifth month
        {6, 15, true, d(2023, 9, 30)},   // sixth month
        {8, 15, true, d(2023, 10, 31)},  // seventh month
        {15, 15, true, d(2024, 3, 31)},  // settlement = month 12
        {9, 9, true, d(2023, 10, 31)},   // an end on the last cell takes the cell before (month 7)
        {9, 9, false, d(2023, 11, 30)},  // ... but not a start
        {9, 15, true, d(2023, 11, 30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(LinkKikanDate(c.end, c.cell, c.lastNo, 99, d(2023, 4, 1)), c.expected);
    }
    // A closing day of 20: the month closes on the 20th after the start.
    EXPECT_EQ(LinkKikanDate(true, 0, 15, 20, d(2023, 3, 21)), d(2023, 4, 20));
    for (int cell : {3, 7, 11, 15}) EXPECT_TRUE(IsKikanTotalCell(cell)) << cell;
    for (int cell : {0, 2, 4, 12, 14, -1, 16}) EXPECT_FALSE(IsKikanTotalCell(cell)) << cell;
}

// Every road applies the wizard's refusals to what the export object holds.
TEST_F(TablesTest, TheSharedRefusals)
{
    const QString periodLine1 = QStringLiteral("指定した集計期間は本連動コンポーネントの対象外の期間です。");
    const struct {
        const char *name;
        std::function<void(TSyohizeiDataExport &)> change;
        QString version;
        QString first; // empty: allowed
    } cases[] = {
        {"whole year 2023", [](TSyohizeiDataExport &) {}, QStringLiteral("17.0.0"), QString()},
        {"version 16.5.0", [](TSyohizeiDataExport &) {}, QStringLiteral("16.5.0"),
         QStringLiteral("このプログラムで処理できるデータバージョンに達していません。")},
        {"no version", [](TSyohizeiDataExport &) {}, QString(),
         QStringLiteral("このプログラムで処理できるデータバージョンに達していません。")},
        {"no start of year", [](TSyohizeiDataExport &e) { e.JIGYONENDOFROM = TDateTime(); }, QStringLiteral("17.0.0"),
         LinkExportTexts::NoFiscalYear},
        {"end before start", [](TSyohizeiDataExport &e) { e.JIGYONENDOTO = d(2023, 3, 31); },
         QStringLiteral("17.0.0"), LinkExportTexts::NoFiscalYear},
        {"start after end",
         [](TSyohizeiDataExport &e) {
             e.KikanFrom = 12;
             e.KikanTo = 8;
         },
         QStringLiteral("17.0.0"), LinkExportTexts::StartAfterEnd},
        {"ends 2023-09-30", [](TSyohizeiDataExport &e) { e.KikanTo = 6; }, QStringLiteral("17.0.0"), periodLine1},
        {"ends 2023-10-31", [](TSyohizeiDataExport &e) { e.KikanTo = 8; }, QStringLiteral("17.0.0"), QString()},
        {"year 2022", [](TSyohizeiDataExport &e) {
             e.JIGYONENDOFROM = d(2022, 4, 1);
             e.JIGYONENDOTO = d(2023, 3, 31);
         },
         QStringLiteral("17.0.0"), periodLine1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fiscalYear();
        c.change(exp);
        const QStringList lines = LinkExportRefusal(exp, c.version);
        EXPECT_EQ(lines.value(0), c.first);
        if (c.first == periodLine1) {
            EXPECT_EQ(lines.value(1), QStringLiteral("※本連動コンポーネントは令和5年10月改正の申告書に対応しています"));
        }
        if (c.first.isEmpty()) {
            EXPECT_NO_THROW(EnsureLinkExportAllowed(exp, c.version));
        } else {
            try {
                EnsureLinkExportAllowed(exp, c.version);
                ADD_FAILURE() << "not refused";
            } catch (const EDataExportError &e) {
                EXPECT_EQ(e.ErrorCode(), 256);
                EXPECT_TRUE(e.Message().startsWith(c.first));
            }
        }
    }
}

// The command-line driver refuses what the wizard refuses: no file.
TEST_F(TablesTest, TheDriverRefusesWhatTheWizardRefuses)
{
    inst.reset();
    QTemporaryDir dir;
    tvtest::TestDatabases::useEmbeddedEnvironment();
    const struct {
        const char *name;
        int year;
        const char *sql;
        int from, to;
        QString first;
    } cases[] = {
        {"version 16.5.0", 2024, "UPDATE ACCVERSION SET MAJOR = 16, MINOR1 = 5, MINOR2 = 0 WHERE REC = 1", -1, -1,
         QStringLiteral("このプログラムで処理できるデータバージョンに達していません。")},
        {"a year before the new forms", 2022, nullptr, -1, -1,
         QStringLiteral("指定した集計期間は本連動コンポーネントの対象外の期間です。")},
        {"start after end", 2024, nullptr, 8, 4, LinkExportTexts::StartAfterEnd},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.path() + QLatin1Char('/') + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_'));
        QDir().mkpath(folder);
        const QString file = tvtest::TestDatabases::createDemoDataSet(QDir(folder), 200, c.year, 3);
        if (c.sql) {
            ASSERT_TRUE(tvtest::TestDatabases::runIsql(file, QString::fromUtf8(c.sql) + QStringLiteral(";\nCOMMIT;")).ok);
        }
        linkexport::TLinkExportSession session;
        QString error;
        ASSERT_TRUE(session.Open(folder, &error)) << error.toStdString();
        const QString out = folder + QStringLiteral("/out.xml");
        const linkexport::TLinkExportOutcome r = session.Export(out, c.from, c.to);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.errorCode, 256);
        EXPECT_TRUE(r.message.startsWith(c.first)) << r.message.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(TablesTest, PeriodPage)
{
    TLinkWizard wiz(exp, dm, false);
    fiscalYear();
    // A start on a total cell moves one back; a limit before 2023-10-01 refuses.
    const struct {
        int start, end, lastNo;
        bool ok;
        int correctedStart;
    } cases[] = {
        {3, 11, 15, true, 2},   // Q1 start -> month 3
        {0, 6, 15, false, 0},   // ends 2023-09-30
        {0, 8, 15, true, 0},    // ends 2023-10-31
        {7, 7, 15, false, 6},   // Q2 alone -> month 6, ends 2023-09-30
        {12, 15, 15, true, 12}, // second half
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        sink.clear();
        int start = c.start;
        EXPECT_EQ(wiz.CheckPeriod(start, c.end, c.lastNo), c.ok);
        EXPECT_EQ(start, c.correctedStart);
        if (c.ok) {
            EXPECT_EQ(sink.count(), 0);
        } else {
            ASSERT_EQ(sink.count(), 1);
            const TMessage2InfoRec &rec = *sink.last().record;
            EXPECT_EQ(rec.Title, QStringLiteral("情報"));
            EXPECT_EQ(rec.Caption[0].Text, QStringLiteral("指定した集計期間は本連動コンポーネントの対象外の期間です。"));
            EXPECT_EQ(rec.Caption[1].Text, QStringLiteral("※本連動コンポーネントは令和5年10月改正の申告書に対応しています"));
            EXPECT_EQ(rec.Caption[1].Color, 0x0000FFu); // red
            EXPECT_EQ(rec.Caption[0].Color, 0u);
        }
    }
}

TEST_F(TablesTest, OutputFilePage)
{
    TLinkWizard wiz(exp, dm, false);
    wiz.SetMyDoc(inst->documents);
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/ro"));
    QFile::setPermissions(dir.path() + QStringLiteral("/ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool root = ::geteuid() == 0; // root writes anywhere
    const struct {
        QString text;
        bool ok;
        QString box; // start of the warning
    } cases[] = {
        {QString(), false, QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r")},
        {QStringLiteral("   "), false, QStringLiteral("中間ﾌｧｲﾙが指定されていません。")},
        {dir.path() + QStringLiteral("/"), false, QStringLiteral("中間ﾌｧｲﾙが指定されていません。")},
        {QStringLiteral("/link.xml"), false, QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r")},
        {dir.path() + QStringLiteral("/none/link.xml"), false, QStringLiteral("ﾌｫﾙﾀﾞ(") + dir.path() + QStringLiteral("/none)が存在しないか、書き込みできません。")},
        {dir.path() + QStringLiteral("/link.xml"), true, QString()},
        {QStringLiteral("link.xml"), true, QString()},
        {dir.path() + QStringLiteral("/ro/link.xml"), root, root ? QString() : QStringLiteral("ﾌｫﾙﾀﾞ(")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        sink.clear();
        EXPECT_EQ(wiz.CheckOutputFile(c.text), c.ok);
        if (c.ok) {
            EXPECT_EQ(sink.count(), 0);
        } else {
            ASSERT_EQ(sink.count(), 1);
            EXPECT_TRUE(sink.last().text.startsWith(c.box)) << sink.last().text.toStdString();
            EXPECT_EQ(sink.last().type, MsgType::Warning);
        }
    }
    EXPECT_EQ(wiz.OutputTarget(QStringLiteral("link.xml")), inst->documents + QStringLiteral("/link.xml"));
    EXPECT_EQ(wiz.OutputTarget(QStringLiteral("/srv/a/link.xml")), QStringLiteral("/srv/a/link.xml"));
}

QStringList restrictions()
{
    return {QString(), QStringLiteral("【制約事項】"),
            QStringLiteral(" １）「課税標準額に対する消費税額の計算の特例の適用」には対応しておりません。"),
            QStringLiteral(" ２）以下の輸入消費税区分は連動を行いません。"), QStringLiteral("       521～523　課税輸入"),
            QStringLiteral("       571～573　課税輸入返還"), QStringLiteral("       721～723　課税輸入"),
            QStringLiteral("       771～773　課税輸入返還")};
}

TEST_F(TablesTest, SummaryGoldens)
{
    fiscalYear(2024);
    const QStringList head{QStringLiteral("【連動元情報】"), QStringLiteral(" 会社名        : 株式会社テスト商事"),
                           QStringLiteral(" 会計年度      : 12 期"),
                           QStringLiteral(" 会計期間      : 2024年 4月 1日 ～ 2025年 3月31日"), QString(),
                           QStringLiteral("【データ区分】"), QStringLiteral(" 法人個人区分  : 法人"),
                           QStringLiteral(" 課税区分      : 原則"), QString(), QStringLiteral("【計算条件】")};
    {
        SCOPED_TRACE("whole year, no caller, a bare file name");
        TLinkWizard wiz(exp, dm, false);
        wiz.SetMyDoc(QStringLiteral("/home/u/Documents"));
        const QStringList lines = wiz.FillSummary(0, 15, 15, true, QStringLiteral("link.xml"));
        const QStringList expected = head
            + QStringList{QStringLiteral(" 計算対象期間  : 2024年 4月 ～ 25年 3月"), QStringLiteral(" 消費税計算区分: 税込み"),
                          QString(), QStringLiteral("【中間ファイル】"), QStringLiteral(" /home/u/Documents/link.xml")}
            + restrictions();
        EXPECT_EQ(lines, expected);
        // The field's text is kept as typed; the file goes where the summary says.
        EXPECT_EQ(exp.ExpFilePath, QStringLiteral("link.xml"));
        EXPECT_EQ(exp.KikanFrom, 0);
        EXPECT_EQ(exp.KikanTo, 15);
        EXPECT_EQ(exp.TaxUH, 0);
    }
    {
        SCOPED_TRACE("one month, tax excluded, a caller, the simplified method");
        exp.TaxKAZEI = 1;
        TLinkWizard wiz(exp, dm, true);
        const QStringList lines = wiz.FillSummary(5, 5, 15, false, QString());
        QStringList expected = head;
        expected[7] = QStringLiteral(" 課税区分      : 簡易");
        expected << QStringLiteral(" 計算対象期間  : 2024年 8月") << QStringLiteral(" 消費税計算区分: 税抜き");
        expected << restrictions().mid(0, 3);
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(exp.TaxUH, 1);
        exp.TaxKAZEI = 0;
    }
    {
        SCOPED_TRACE("era display on");
        InitGengoTable();
        SystemDef.NengoSwitch = 1;
        TLinkWizard wiz(exp, dm, false);
        const QStringList lines = wiz.FillSummary(0, 15, 15, true, QStringLiteral("/tmp/x.xml"));
        SystemDef.NengoSwitch = 0;
        EXPECT_EQ(lines.value(3), QStringLiteral(" 会計期間      : ")
                                      + HizukeToKanjiStr(QStringLiteral("yyyy年m月d日"), 1, d(2024, 4, 1), true, GengoTable)
                                      + QStringLiteral(" ～ ")
                                      + HizukeToKanjiStr(QStringLiteral("yyyy年m月d日"), 1, d(2025, 3, 31), true, GengoTable));
        EXPECT_TRUE(lines.value(3).contains(QStringLiteral("令和"))) << lines.value(3).toStdString();
        EXPECT_TRUE(lines.value(10).contains(QStringLiteral("令和"))) << lines.value(10).toStdString();
        EXPECT_EQ(lines.value(14), QStringLiteral(" /tmp/x.xml"));
    }
}

} // namespace

namespace {

// The wizard's longest boxes show every line whole.
TEST_F(TablesTest, RefusalBoxesShowTheirLinesWhole)
{
    TDM localDm;
    TLinkWizard wiz(exp, localDm, false);
    fiscalYear();
    int start = 0;
    wiz.CheckPeriod(start, 6, 15);
    TMessage2InfoRec period = *sink.last().record;
    TMessage2InfoRec version;
    InitMessage2InfoRec(3, version);
    version.Caption[0].Text = LinkExportTexts::VersionTooLow;
    version.Caption[1].Text = LinkExportTexts::VersionRequired(LinkDataVersionRequired);
    version.Caption[2].Text = WizardTexts::ChooseAnother;
    TMessage2InfoRec rights;
    InitMessage2InfoRec(3, rights);
    rights.Caption[0].Text = WizardTexts::RightsShort;
    rights.Caption[1].Text = WizardTexts::ChooseAnother;
    int n = 0;
    for (const TMessage2InfoRec &rec : {period, version, rights}) {
        TMessageBox2 box;
        box.setMessageRec(rec);
        box.setPrepare(true);
        box.show();
        QCoreApplication::processEvents();
        for (int i = 0; i < Message2LineCount && !rec.Caption[size_t(i)].Text.isEmpty(); ++i) {
            QLabel *label = box.lineLabel(i);
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
            EXPECT_TRUE(box.rect().contains(label->geometry())) << label->text().toStdString();
        }
        box.grab().save(QStringLiteral("/tmp/i21_box%1.png").arg(n++));
    }
}

} // namespace

#include "app/MainForm.h"
#include "controls/ScreenServices.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// "参照": the save dialog with its title, filters and suffix, starting in
// Documents or the field's folder; OK puts the path into the field. With the
// program's locale (as at start-up) its detail view is Japanese.
TEST_F(TablesTest, BrowseForTheOutputFile)
{
    const QLocale before;
    InstallQtTranslation();
    TSeisyouForm form(exp, false);
    form.Begin(dm)->SetMyDoc(inst->documents);
    QTemporaryDir other;
    {
        QFile old(other.path() + QStringLiteral("/old.xml"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("<?xml version=\"1.0\"?>\n");
        old.flush();
        old.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)), QFileDevice::FileModificationTime);
    }
    const struct {
        QString field;
        QString folder;
    } cases[] = {
        {QString(), inst->documents},
        {QStringLiteral("link.xml"), inst->documents},
        {other.path() + QStringLiteral("/old.xml"), other.path()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        form.txtExpFilePath->setText(c.field);
        QString title, suffix, dir;
        QStringList filters;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            dir = dialog->directory().absolutePath();
            // Every column of the detail view shows whole.
            auto *view = dialog->findChild<QTreeView *>();
            ASSERT_TRUE(view && view->isVisible());
            QHeaderView *header = view->header();
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i)) continue;
                EXPECT_LE(header->sectionViewportPosition(i) + header->sectionSize(i), view->viewport()->width())
                    << "column " << i;
                const QString title = view->model()->headerData(i, Qt::Horizontal).toString();
                EXPECT_GE(header->sectionSize(i), header->fontMetrics().horizontalAdvance(title)) << "column " << i;
                if (i > 0) { // size, type and date as wide as what they show
                    EXPECT_GE(header->sectionSize(i), static_cast<QAbstractItemView *>(view)->sizeHintForColumn(i))
                        << "column " << i;
                }
            }
            EXPECT_GT(dialog->width(), form.width());
            if (c.folder == other.path()) {
                // Type and date of the old file, read by the file model on its thread.
                const auto details = [view] {
                    const QAbstractItemModel *m = view->model();
                    for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
                        if (m->index(r, 0, view->rootIndex()).data().toString() == QLatin1String("old.xml"))
                            return m->index(r, 2, view->rootIndex()).data().toString() + QLatin1Char('|')
                                   + m->index(r, 3, view->rootIndex()).data().toString();
                    return QString();
                };
                const QString expected = QStringLiteral("XML ドキュメント|2024/03/05 9:07");
                EXPECT_TRUE(QTest::qWaitFor([&] { return details() == expected; }, 5000)) << details().toStdString();
            }
            dialog->selectFile(c.folder + QStringLiteral("/chosen"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        form.BitBtn4aClick();
        EXPECT_EQ(title, QStringLiteral("中間ﾌｧｲﾙの指定"));
        EXPECT_EQ(filters, (QStringList{QStringLiteral("中間ﾌｧｲﾙ (*.xml)"), QStringLiteral("すべてのﾌｧｲﾙ(*.*)")}));
        EXPECT_EQ(suffix, QStringLiteral("xml"));
        EXPECT_EQ(dir, c.folder);
        EXPECT_EQ(form.txtExpFilePath->text(), c.folder + QStringLiteral("/chosen.xml"));
    }
    QLocale::setDefault(before);
}

} // namespace
