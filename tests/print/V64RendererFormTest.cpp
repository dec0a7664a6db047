// Data fields of form files: declarations, "@" lines placed by them with the
// line pitch, and sub-forms drawn by FORM lines.
#include "V64RendererTestSupport.h"

namespace {

// Loads small form files into the renderer's field table, draws data lines against them on a
// recording canvas and checks where and how the texts and lines come out. HensuuYomikomi turns the
// "&" lines into entries of V64Render().DataFields, one row per form page, and OutputPage then
// looks up each "@" line's name there. The table and V64Def are shared state outside the fixture,
// so a form has to be loaded before the page that uses it, and a load replaces what an earlier one
// left.
class RendererForm : public RendererTest {
protected:
    // Draws only the first page of the data and returns its text calls, including those with an
    // empty text. data.TMP stays in the test's folder, so a test can open it again to draw a later
    // page.
    QList<TV64CanvasCall> dataTexts(const QStringList &form, const QStringList &data, int formPage = 0)
    {
        HensuuYomikomi(writeFile(QStringLiteral("form.FOM"), form), 0, 0);
        TV64RecordingCanvas c;
        const QString file = writeFile(QStringLiteral("data.TMP"), data);
        TV64TextFile f;
        EXPECT_TRUE(f.Open(file, false));
        OutputPage(QStringLiteral("DAT"), f, c, 254, 1, 1, 10, false, formPage, 0, 0);
        return c.Of(QStringLiteral("text"));
    }
    // One field name in three spellings: the rows count as repeats of the same field only because
    // the lookup ignores case.
    static QStringList threeRows()
    {
        return {QStringLiteral("@;kingaku;100;"), QStringLiteral("@;Kingaku;200;"), QStringLiteral("@;KINGAKU;300;")};
    }
};

TEST_F(RendererForm, DeclarationsFillTheTable)
{
    // The load offsets 10 and 20 are added to X and Y (100 becomes 110, 200 becomes 220), but not
    // to the right edge, which stays 300. The "E;" moves the field after it to page index 1.
    HensuuYomikomi(writeFile(QStringLiteral("f.FOM"),
                             {QStringLiteral("&;100;200;kingaku;ＭＳ ゴシック;0;b;赤;ON;RIGHT;300;1;1"),
                              QStringLiteral("&;0;0;行間;;;;;;;50;"), QStringLiteral("E;"),
                              QStringLiteral("&;5;6;second;")}),
                   10, 20);
    const auto &st = V64Render();
    EXPECT_EQ(st.FormPageCount, 1);
    // Entry 0 of a page is kept for the line pitch, so the first named field gets entry 1. That
    // also lets FindDataField return 0 for "not found".
    const TDataField &e = st.DataFields[0][1];
    EXPECT_EQ(e.Name, QStringLiteral("KINGAKU"));
    EXPECT_EQ(e.X, 110);
    EXPECT_EQ(e.Y, 220);
    EXPECT_EQ(e.FontName, QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(e.FontSize, 12); // 0 becomes 12
    EXPECT_EQ(e.FontStyle, QStringLiteral("B"));
    EXPECT_EQ(e.Color, 0x0000FF);
    EXPECT_EQ(e.BrushColor, 0xFFFFFF);
    EXPECT_EQ(e.iAlign, 2);
    EXPECT_EQ(e.X2, 300);
    EXPECT_EQ(e.Lines, 1);
    EXPECT_EQ(e.Center, 1);
    EXPECT_EQ(st.DataFields[0][0].X2, 50);
    EXPECT_EQ(FindDataField(0, QStringLiteral("Kingaku")), 1);
    EXPECT_EQ(FindDataField(1, QStringLiteral("SECOND")), 1);
    EXPECT_EQ(FindDataField(0, QStringLiteral("none")), 0);
    // A missing file leaves the table reset.
    HensuuYomikomi(path(QStringLiteral("none.FOM")), 0, 0);
    EXPECT_EQ(FindDataField(0, QStringLiteral("KINGAKU")), 0);
    EXPECT_EQ(V64Render().DataFields[0][0].X2, 0);
}

TEST_F(RendererForm, PitchRunsRepeatedFieldsDownThePage)
{
    const QString field = QStringLiteral("&;100;200;kingaku;;10;;黒;OFF;;0;%1;0;");
    const struct {
        bool pitch;
        int lines;
        QList<int> ys;
    } cases[] = {
        {false, 0, {200, 200, 200}},
        {true, 0, {200, 250, 300}},
        {true, 1, {200}},
    };
    // With a pitch of 50, three rows starting at 200 land at 200, 250 and 300; without one they
    // all stay at 200. A line limit of 1 lets only the first row show.
    for (const auto &t : cases) {
        QStringList form = {field.arg(t.lines)};
        if (t.pitch)
            form << QStringLiteral("&;0;0;行間;;;;;;;50;");
        const auto texts = dataTexts(form, threeRows());
        QList<int> ys;
        // A row with nothing to show can still be recorded as an empty text, so empty ones are
        // left out of the comparison.
        for (const auto &x : texts)
            if (!x.text.isEmpty()) {
                ys << x.p1.y();
                EXPECT_EQ(x.p1.x(), 100);
            }
        EXPECT_EQ(ys, t.ys) << t.pitch << t.lines;
    }
}

TEST_F(RendererForm, PitchStopsAtTheBottomLimitAndStartsAgainEachPage)
{
    // The pitch entry may be named 0 as well as 行間. From 2800 the rows go to 2850 and then 2900,
    // which is past the limit, so the third is held at 2870 instead of being dropped.
    const QStringList form = {QStringLiteral("&;100;2800;kingaku;"), QStringLiteral("&;0;0;0;;;;;;;50;")};
    const auto texts = dataTexts(form, threeRows() + QStringList{QStringLiteral("E;")} + threeRows());
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0].p1.y(), 2800);
    EXPECT_EQ(texts[1].p1.y(), 2850);
    EXPECT_EQ(texts[2].p1.y(), 2870); // A4: (297 - 10) x 10
    TV64RecordingCanvas c;
    TV64TextFile f;
    ASSERT_TRUE(f.Open(path(QStringLiteral("data.TMP")), false));
    // The form is not loaded again: the field table still holds it, and only the count of rows
    // starts afresh, which puts the first row of page 2 back at 2800.
    ASSERT_TRUE(SkipToPage(f, 2, false));
    OutputPage(QStringLiteral("DAT"), f, c, 254, 1, 1, 10, false, 0, 0, 0);
    ASSERT_EQ(c.Of(QStringLiteral("text")).size(), 3);
    EXPECT_EQ(c.Of(QStringLiteral("text"))[0].p1.y(), 2800);
}

TEST_F(RendererForm, SizesOptionsAndFieldsBeyondOneHundred)
{
    QStringList form = {QStringLiteral("&;100;200;a;;0;B;赤;OFF;;0;0;0;")};
    // Field "a" takes entry 1, so each fN sits at entry N: f100 is the last one the lookup reaches
    // and f101 lies just beyond it.
    for (int i = 2; i <= 101; ++i)
        form << QStringLiteral("&;100;300;f%1;").arg(i);
    // The second line carries its own size and style, 8 and I, which win over the declared ones.
    // At 254 dpi, 12 points are 12 x 254 / 72 = 42.3 units, and 8 points are 28.2.
    const auto texts = dataTexts(form, {QStringLiteral("@;a;大;"), QStringLiteral("@;a;小;8;I;"),
                                        QStringLiteral("@;f100;百;"), QStringLiteral("@;f101;百一;"),
                                        QStringLiteral("@;nothing;無;")});
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[0].text, QStringLiteral("大"));
    EXPECT_EQ(texts[0].font.height, -42); // 12 points
    EXPECT_EQ(texts[0].font.style, 1);
    EXPECT_EQ(texts[0].font.color, 0x0000FF);
    EXPECT_EQ(texts[1].font.height, -28);
    EXPECT_EQ(texts[1].font.style, 2);
    EXPECT_EQ(texts[2].text, QStringLiteral("百"));
    EXPECT_TRUE(texts[3].text.isEmpty()); // entry 101 is stored, never found
    EXPECT_TRUE(texts[4].text.isEmpty());
    EXPECT_EQ(V64Render().DataFields[0][101].Name, QStringLiteral("F101"));
}

TEST_F(RendererForm, SubFormsArePlacedAndCanReplaceTheFields)
{
    V64Def.FORMPRINT = true;
    V64Def.FORM_LHOSEI = 500; // form corrections do not move sub-forms
    HensuuYomikomi(writeFile(QStringLiteral("job.FOM"), {QStringLiteral("&;100;100;old;")}), 0, 0);
    const QString sub = writeFile(QStringLiteral("sub.FOM"),
                                  {QStringLiteral("&;10;10;new;"), QStringLiteral("LINE;0;0;100;0;1;0;赤;"),
                                   QStringLiteral("E;"), QStringLiteral("LINE;5;5;6;6;")});
    TV64RecordingCanvas c;
    // TRUE makes the sub-form's "&" lines replace the loaded fields, and its placement is added to
    // them: 10;10 becomes 1010;2010. The second LINE of sub.FOM follows its "E;" and so is not
    // drawn.
    render({QStringLiteral("FORM;%1;TRUE;1000;2000;").arg(sub), QStringLiteral("@;new;新;"),
            QStringLiteral("@;old;旧;"), QStringLiteral("LINE;1;1;2;2;")},
           c);
    const auto lines = c.Of(QStringLiteral("line"));
    ASSERT_EQ(lines.size(), 2); // the sub-form's first page, then the data line
    EXPECT_EQ(lines[0].p1, QPoint(1000, 2000));
    EXPECT_EQ(lines[0].p2, QPoint(1100, 2000));
    EXPECT_EQ(lines[0].pen.color, 0x0000FF);
    EXPECT_EQ(lines[1].p1, QPoint(1, 1)); // the caller's placement is back
    const auto texts = c.Of(QStringLiteral("text"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].text, QStringLiteral("新"));
    EXPECT_EQ(texts[0].p1, QPoint(1010, 2010));
    EXPECT_TRUE(texts[1].text.isEmpty()); // the job form's fields are gone
    EXPECT_TRUE(logLines().isEmpty());

    // Form printing off: grey on screen, nothing on the printer.
    V64Def.FORMPRINT = false;
    TV64RecordingCanvas screen, printer(true);
    render({QStringLiteral("FORM;%1;FALSE;0;0;").arg(sub)}, screen);
    render({QStringLiteral("FORM;%1;FALSE;0;0;").arg(sub)}, printer);
    ASSERT_EQ(screen.Of(QStringLiteral("line")).size(), 1);
    EXPECT_EQ(screen.Of(QStringLiteral("line"))[0].pen.color, 0xE6E6E6);
    EXPECT_TRUE(printer.Calls.isEmpty());
}

TEST_F(RendererForm, AFormThatNamesItselfEndsInsteadOfRecursingForever)
{
    V64Def.FORMPRINT = true;
    const QString self = path(QStringLiteral("self.FOM"));
    // Each level draws its line before it opens the next, so the number of lines recorded equals
    // the number of levels entered: eight, after which the nesting error is logged.
    writeFile(QStringLiteral("self.FOM"), {QStringLiteral("LINE;1;1;2;2;"), QStringLiteral("FORM;%1;FALSE;0;0;").arg(self)});
    TV64RecordingCanvas c;
    EXPECT_NO_THROW(render({QStringLiteral("FORM;%1;FALSE;0;0;").arg(self)}, c));
    EXPECT_EQ(c.Of(QStringLiteral("line")).size(), 8);
    const QStringList log = logLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("ImageOut.(FORM):sub-forms nested too deep"))) << log[0].toStdString();
}

} // namespace
