// The data file of the data-set list print: the list printer's call sequence
// (page heads, rows, branch rows, dotted rules, page breaks) over 56 entries,
// one of them with three branch rows, portrait and landscape, against golden
// files.
#include "PrintTestSupport.h"

#include "print/Vellum64.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

// One printed entry. Its children are printed as branch rows below it, one level deep: print()
// does not look at the children of a child.
struct ListRow {
    int rec = 0;
    QString code;
    QString name;
    int nendo = 1;
    QString kikan;
    QString path;
    QList<ListRow> children;
};

// The list printer's layout, as its caller lays it out with the component.
class ListPrinter {
public:
    // Keeps a reference to v, so the component must outlive the printer. Orientation 1 means
    // landscape; any other value is laid out as portrait.
    ListPrinter(TVellum64 &v, int orientation, const QString &appData) : v(v), landscape(orientation == 1), appData(appData)
    {
        // Row count and page height belong together: the 55th portrait row starts at 405 + 44 * 54
        // = 2781, and the 35th landscape row at 1901, both just above the bottom rule.
        linesPerPage = landscape ? 35 : 55;
        right = landscape ? 2820 : 2000;
        bottom = landscape ? 1945 : 2820;
    }

    void print(const QList<ListRow> &rows)
    {
        for (const ListRow &r : rows) {
            // step() has to come before row(), because row() takes its height on the page from the
            // line that step() has set.
            step();
            row(r, QStringLiteral("%1").arg(r.rec, 3), r.name);
            for (const ListRow &c : r.children) {
                step();
                // A branch has no number in the first column; its number is put in front of the
                // name with two digits, as in "01 支店1".
                row(c, QString(), QStringLiteral("%1 %2").arg(c.rec, 2, 10, QLatin1Char('0')).arg(c.name));
            }
        }
    }

private:
    void text(int x, int y, const QString &s, int size, const QString &align)
    {
        v.NText(x, y, s, font, size, QString(), QStringLiteral("黒"), QStringLiteral("OFF"), align, 0);
    }
    // Moves to the next row or opens a page. At the start line is 0, so the first call draws a
    // head. On a full portrait page line is 55, so the next call ejects, draws a head and begins
    // again at 1. With no rows no head is drawn.
    void step()
    {
        if (line >= 1 && line <= linesPerPage - 1) {
            ++line;
            return;
        }
        // head() has already counted page up, so 1 means that nothing has been printed yet and
        // there is no page to eject.
        if (page > 1)
            v.Ejectpage();
        head();
        line = 1;
    }
    void head()
    {
        text(right / 2, 150, QStringLiteral("データリスト"), 16, QStringLiteral("CENTER"));
        text(right, 250, QStringLiteral("PAGE %1").arg(page, 4), 9, QStringLiteral("RIGHT"));
        ++page;
        for (int y : {300, 390, bottom})
            v.Line(150, y, right, y, 4, 0, QStringLiteral("0"), false);
        // Landscape has room for the extra code column. The x positions must stay in step with
        // those used in row().
        const QList<std::pair<int, QString>> heads =
            landscape ? QList<std::pair<int, QString>>{{180, "No"}, {250, "コード"}, {450, "データリスト名"},
                                                       {1250, "会計年度"}, {1550, "会計期間"}, {1800, "データフォルダ"}}
                      : QList<std::pair<int, QString>>{{180, "No"}, {250, "データリスト名"}, {1050, "会計年度"},
                                                       {1350, "会計期間"}, {1600, "データフォルダ"}};
        // The two headings beginning with 会計 are centred because the values below them are centred
        // on the same x.
        for (const auto &[x, s] : heads)
            text(x, 325, s, 9, s.startsWith(QStringLiteral("会計")) ? QStringLiteral("CENTER") : QStringLiteral("LEFT"));
    }
    void row(const ListRow &r, const QString &number, const QString &display)
    {
        const int y = 405 + 44 * (line - 1);
        if (!number.isEmpty())
            text(170, y, number, 9, QStringLiteral("LEFT"));
        if (landscape)
            text(250, y, r.code, 9, QStringLiteral("LEFT"));
        // Text2 leaves a C and the width 700 in the record it writes; rowsPerPage() recognises a
        // row by that C.
        v.Text2(landscape ? 450 : 250, y, display, font, 9, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                QStringLiteral("LEFT"), 700, false, true);
        const int yearX = landscape ? 1250 : 1050;
        const int periodX = landscape ? 1550 : 1350;
        // The year and period calls are made even when there is nothing to show, so the sequence
        // of calls stays the same. A row without a name sends the blanks aligned LEFT, one with
        // nendo below 1 sends them CENTER.
        if (r.name.isEmpty()) {
            text(yearX, y, QString(), 9, QStringLiteral("LEFT"));
            text(periodX, y, QString(), 9, QStringLiteral("LEFT"));
        } else if (r.nendo < 1) {
            text(yearX, y, QString(), 9, QStringLiteral("CENTER"));
            text(periodX, y, QString(), 9, QStringLiteral("CENTER"));
        } else {
            text(yearX, y, QStringLiteral("%1 期").arg(r.nendo), 9, QStringLiteral("CENTER"));
            text(periodX, y, r.kikan, 9, QStringLiteral("CENTER"));
        }
        QString folder = r.path;
        // The comparison ignores case, so "/SRV/AppData/Data/1" is shortened to "~/Data/1"
        // although appData is written in lower case.
        folder.replace(appData, QStringLiteral("~"), Qt::CaseInsensitive);
        text(landscape ? 1800 : 1600, y, folder, 9, QStringLiteral("LEFT"));
        if (line < linesPerPage)
            v.Line(150, y + 34, right, y + 34, 0, 2, QStringLiteral("0"), false);
    }

    TVellum64 &v;
    bool landscape;
    QString appData;
    QString font = QStringLiteral("ＭＳ 明朝");
    int linesPerPage;
    int right;
    int bottom;
    // The number the next head will print, not that of the page being filled.
    int page = 1;
    int line = 0;
};

QList<ListRow> fiftySixEntries()
{
    QList<ListRow> rows;
    for (int i = 1; i <= 56; ++i) {
        ListRow r;
        r.rec = i;
        r.code = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        // The semicolon is also the field separator of the data file; the portrait test expects it
        // to arrive as a colon.
        r.name = QStringLiteral("株式会社見本%1;本社").arg(i);
        r.nendo = 20 + i % 3;
        r.kikan = QStringLiteral("2025/04/01 ～ 2026/03/31");
        // Odd entries lie under the application folder in different letter case, even ones
        // elsewhere, so both shortened and untouched paths are printed.
        r.path = i % 2 ? QStringLiteral("/SRV/AppData/Data/%1").arg(i) : QStringLiteral("/home/data/%1").arg(i);
        rows.append(r);
    }
    rows[3].name.clear(); // a free row
    rows[4].nendo = 0;
    for (int b = 1; b <= 3; ++b) {
        ListRow c;
        c.rec = b;
        c.code = QStringLiteral("B%1").arg(b);
        c.name = QStringLiteral("支店%1").arg(b);
        c.nendo = 21;
        c.kikan = QStringLiteral("2025/04/01 ～ 2026/03/31");
        c.path = QStringLiteral("/srv/appdata/Branch/%1").arg(b);
        // The three branches hang on entry 10 and bring the total to 56 + 3 = 59 printed rows.
        rows[9].children.append(c);
    }
    return rows;
}

class DataListGolden : public PrintTest {
protected:
    QStringList run(int orientation)
    {
        TVellum64 v;
        v.SetTitle(QStringLiteral("印刷プレビュー"));
        v.SetDataFile(path(QStringLiteral("データリスト.TMP")));
        v.SetPaperSize(9);
        v.SetOrientation(orientation);
        v.SetZoom(10);
        v.SetPrintFom(false);
        v.SetModeSw(false);
        v.SetPermit(true);
        v.BeginDoc(true);
        v.DataHeader();
        // The document is closed even when printing throws, and the exception is passed on so that
        // the test still fails.
        try {
            ListPrinter(v, orientation, QStringLiteral("/srv/appdata")).print(fiftySixEntries());
        } catch (...) {
            v.EndDoc();
            throw;
        }
        v.EndDoc();
        // Read after EndDoc(), once the job is finished. The replacements below go by position, so
        // a change in the order of the header lines must be followed here.
        QStringList lines = readLines(v.DataFile());
        // The folder and the day vary from run to run.
        lines[2] = QStringLiteral("*PATH=<folder>");
        lines[4] = QStringLiteral("*DATE=<date>");
        return lines;
    }

    // Compares with the golden file line by line; TV_UPDATE_GOLDEN=1 rewrites it.
    static void expectGolden(const QStringList &lines, const QString &name)
    {
        const QString file = QString::fromUtf8(TV_PRINT_TEST_DIR) + QStringLiteral("/golden/") + name;
        // After rewriting, the comparison still runs against the new file, which also checks that
        // it can be read back.
        if (qEnvironmentVariableIntValue("TV_UPDATE_GOLDEN") == 1) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        }
        const QStringList golden = readLines(file);
        ASSERT_FALSE(golden.isEmpty()) << "golden file missing: " << file.toStdString();
        // Stops at the first line that differs, so the message points to where the output departs.
        // The shorter length bounds the loop; surplus lines are caught by the size check after it.
        for (qsizetype i = 0; i < qMin(lines.size(), golden.size()); ++i)
            ASSERT_EQ(lines.at(i), golden.at(i)) << "line " << i + 1;
        EXPECT_EQ(lines.size(), golden.size());
    }

    // Rows (text lines at X 170 or branch names) per page, split at "E;".
    static QList<int> rowsPerPage(const QStringList &lines, int nameX)
    {
        // Starts with one page because "E;" stands between pages: two pages contain a single "E;".
        QList<int> pages{0};
        const QString nameAt = QStringLiteral("TEXT;%1;").arg(nameX);
        for (const QString &l : lines) {
            if (l == QLatin1String("E;"))
                pages.append(0);
            else if (l.startsWith(nameAt) && l.contains(QStringLiteral(";C;"))) // the condensed name of each row
                ++pages.last();
        }
        return pages;
    }
};

TEST_F(DataListGolden, PortraitBreaksAfterFiftyFiveRows)
{
    const QStringList lines = run(0);
    EXPECT_EQ(rowsPerPage(lines, 250), QList<int>({55, 4}));
    EXPECT_EQ(lines.count(QStringLiteral("E;")), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("TEXT;2000;250;PAGE    2;ＭＳ 明朝;9;;黒;1;RIGHT;0;0;")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TEXT;1600;405;~/Data/1;ＭＳ 明朝;9;;黒;1;LEFT;0;0;")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TEXT;250;405;株式会社見本1:本社;ＭＳ 明朝;9;C;黒;1;LEFT;700;0;")));
    // The last row of a full page has no dotted rule under it.
    EXPECT_FALSE(lines.contains(QStringLiteral("LINE;150;2815;2000;2815;0;2;0;")));
    // Row 54 starts at 405 + 44 * 53 = 2737, and its rule is 34 lower, at 2771.
    EXPECT_TRUE(lines.contains(QStringLiteral("LINE;150;2771;2000;2771;0;2;0;")));
    expectGolden(lines, QStringLiteral("datalist_portrait.txt"));
}

TEST_F(DataListGolden, LandscapeBreaksAfterThirtyFiveRows)
{
    const QStringList lines = run(1);
    // The same 59 rows, broken after 35, leave 24 for the second page.
    EXPECT_EQ(rowsPerPage(lines, 450), QList<int>({35, 24}));
    EXPECT_EQ(lines.count(QStringLiteral("E;")), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("TEXT;2820;250;PAGE    2;ＭＳ 明朝;9;;黒;1;RIGHT;0;0;")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TEXT;1800;405;~/Data/1;ＭＳ 明朝;9;;黒;1;LEFT;0;0;")));
    expectGolden(lines, QStringLiteral("datalist_landscape.txt"));
}

} // namespace
