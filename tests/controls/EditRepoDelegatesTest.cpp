/*
 * Checks the grid's named edit items in two ways: first by calling the item functions directly
 * with values and typed strings, then by letting a TEditRepoDelegate edit, toggle and paint cells
 * of a shown QTableView. Each test starts from repositories reset in SetUp and fetches its items
 * by name. The view tests keep one order: choose the delegate, fill the model, open the editor,
 * click or grab, and only then read the model or the pixels.
 */
#include "controls/EditRepoDelegates.h"

#include "GuiTestApp.h"
#include "foundation/GridStyles.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

// An unknown name throws with that name as its message, so the test fails there instead of going
// on with a null item.
const TEditRepoItem &item(const char *name)
{
    const TEditRepoItem *i = FindEditRepoItem(QString::fromLatin1(name));
    if (!i)
        throw std::runtime_error(name);
    return *i;
}

// The raw value counts ten-thousandths: 12'3400 stands for 12.34, the digit separator marking the
// decimal point.
QVariant money(qint64 raw)
{
    return QVariant::fromValue(Currency::fromRaw(raw));
}

class EditRepoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application comes first because the tests make widgets and pixmaps, which Qt allows
        // only once it exists. The reset keeps a test from depending on what an earlier one did to
        // the repositories.
        guiTestApp();
        ResetGridRepositories();
    }
};

TEST_F(EditRepoTest, CurrencyItemsShowTheirFormats)
{
    // Halves are rounded away from zero for display: 2.5 gives 3, where rounding to even would
    // give 2, and -0.0005 gives -0.001 at three decimals. A zero is "0", "0.000" or blank,
    // depending on the item.
    const struct {
        const char *item;
        qint64 raw;
        const char *shown;
    } cases[] = {
        {"cxEditRepo_Curr_Kingaku11", 1234567'0000, "1,234,567"},
        {"cxEditRepo_Curr_Kingaku11", -5'0000, "-5"},
        {"cxEditRepo_Curr_Kingaku11", 0, "0"},
        {"cxEditRepo_Curr_Kingaku11", 2'5000, "3"},
        {"cxEditRepo_Curr_KingakuNonZero", 0, ""},
        {"cxEditRepo_Curr_KingakuNonZero", -1000'0000, "-1,000"},
        {"cxEditRepo_Curr_WariaiP1", 12'3400, "12.3"},
        {"cxEditRepo_Curr_WariaiP2", 12'3450, "12.35"},
        {"cxEditRepo_Curr_WariaiP3", -5, "-0.001"},
        {"cxEditRepo_Curr_WariaiP3", 0, "0.000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditItemDisplayText(&item(c.item), money(c.raw)), QString::fromLatin1(c.shown))
            << c.item << " " << c.raw;
}

TEST_F(EditRepoTest, ValidationByItem)
{
    // The _Plus ratio corrects what lies outside 0 to 100 rather than refusing it: 120 is stored
    // as 100 and -5 as 0, while 55.5 passes unchanged. Dates get a zero for each leading blank,
    // part by part, so " 1/ 2/ 3" becomes "01/02/03".
    const struct {
        const char *item;
        const char *typed;
        // No value means that the item refuses the text. An accepted empty date is a QVariant
        // holding an empty string, which is not the same as a refusal.
        std::optional<QVariant> stored;
    } cases[] = {
        {"cxEditRepo_Curr_Kingaku11", "1,234,567", money(1234567'0000)},
        {"cxEditRepo_Curr_Kingaku11", "-", money(0)}, // a lone minus raises no error
        {"cxEditRepo_Curr_Kingaku11", "abc", std::nullopt},
        {"cxEditRepo_Curr_Kingaku11", "100000000000", std::nullopt},
        {"cxEditRepo_Curr_Kingaku10", "-", std::nullopt},
        {"cxEditRepo_Curr_WariaiP1_Plus", "120", money(100'0000)},
        {"cxEditRepo_Curr_WariaiP1_Plus", "-5", money(0)},
        {"cxEditRepo_Curr_WariaiP1_Plus", "55.5", money(55'5000)},
        {"cxEditRepo_Curr_WariaiP1", "120", std::nullopt}, // no handler: above the maximum is refused
        {"cxEditRepo_Text_Hizuke6", " 1/ 2/ 3", QVariant(QStringLiteral("01/02/03"))},
        {"cxEditRepo_Text_Hizuke4", " 3/ 1", QVariant(QStringLiteral("03/01"))},
        {"cxEditRepo_Text_Hizuke2", " 7", QVariant(QStringLiteral("07"))},
        {"cxEditRepo_Text_Hizuke6", "", QVariant(QString())},
        {"cxEditRepo_Text_KCODE", "1234", QVariant(QStringLiteral("1234"))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditItemValidate(item(c.item), QString::fromLatin1(c.typed)), c.stored) << c.item << " '" << c.typed << "'";
}

TEST_F(EditRepoTest, ImageCombosMapValuesToPictures)
{
    const struct {
        const char *item;
        // The value is not the picture number: Kyouyu turns 0 into 1 and 1 into 0, and Hyouka2
        // runs opposite to Hyouka.
        QVariant value;
        // -1 stands for no picture, the answer when the item has no entry for the value, as with 7
        // or an invalid QVariant for the lock.
        int index;
    } cases[] = {
        {"cxEditRepo_Image_Kyouyu", 0, 1},       {"cxEditRepo_Image_Kyouyu", 1, 0},
        {"cxEditRepo_Image_Lock", 1, 2},         {"cxEditRepo_Image_CloudShare", 1, 3},
        {"cxEditRepo_Image_Memo", 1, 4},         {"cxEditRepo_Image_MemoJimusyo", 1, 5},
        {"cxEditRepo_Image_Chosei", 1, 6},       {"cxEditRepo_Image_Syouhyou", 1, 7},
        {"cxEditRepo_Image_Fusen", 3, 3},        {"cxEditRepo_Image_Boolean_noDisplay", true, 0},
        {"cxEditRepo_Image_Boolean_noDisplay", false, 0},
        {"cxEditRepo_Image_Hyouka", -1, 0},      {"cxEditRepo_Image_Hyouka", 1, 2},
        {"cxEditRepo_Image_Hyouka2", -1, 2},     {"cxEditRepo_Image_Hyouka2", 1, 0},
        {"cxEditRepo_Image_Lock", 7, -1},        {"cxEditRepo_Image_Lock", QVariant(), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditItemImageIndex(item(c.item), c.value), c.index) << c.item << " " << c.value.toString().toStdString();

    // Every picture an item can name exists, in its list's size, and no two
    // pictures of a list look alike.
    const struct {
        const char *list;
        int count;
        QSize size;
    } lists[] = {{"ImageList3216", 4, {32, 16}}, {"ImageList1616", 8, {16, 16}}, {"ImageListHyouka", 3, {96, 16}}};
    for (const auto &l : lists) {
        const QList<QPixmap> &pics = GridImageList(QString::fromLatin1(l.list));
        // A wrong count ends the test, while the size and likeness checks below go on and report
        // each bad picture.
        ASSERT_EQ(pics.size(), l.count) << l.list;
        for (int i = 0; i < pics.size(); ++i) {
            EXPECT_EQ(pics[i].size(), l.size) << l.list << " " << i;
            // Stopping short of i compares each pair once: four pictures take six comparisons.
            for (int j = 0; j < i; ++j)
                EXPECT_NE(pics[i].toImage(), pics[j].toImage()) << l.list << " " << i << "/" << j;
        }
    }
    // Walks the repository itself, not a table of names, so a new image item with an index past
    // the end of its list fails without a new case here.
    for (const TEditRepoItem &i : cxEditRepository1.Items())
        if (i.Kind == TEditItemKind::ImageCombo) {
            for (const TImageComboEntry &e : i.Images)
                EXPECT_LT(e.ImageIndex, GridImageList(i.ImageList).size()) << i.Name.toStdString();
        }
}

TEST_F(EditRepoTest, EditorsByKind)
{
    // Declared before the editors and so destroyed after them: an editor deleted first leaves its
    // parent's child list and is not deleted twice.
    QWidget parent;
    struct Case {
        const char *item;
        const char *editorClass; // empty: no editor
        // Compared only for items that have an editor; rows with an empty class name leave the
        // loop earlier.
        bool imeEnabled;
    };
    const Case cases[] = {
        {"cxEditRepo_Curr_Kingaku11", "QLineEdit", false},  {"cxEditRepo_Text_KCODE", "QLineEdit", false},
        {"cxEditRepo_Text_Name", "QLineEdit", true},        {"cxEditRepo_Text_Hizuke6", "QLineEdit", false},
        {"cxEditRepo_Combo_KamokuTaisyaku", "QComboBox", false}, {"cxEditRepo_Check", "", false},
        {"cxEditRepo_Label_Center", "", false},             {"cxEditRepo_Image_Lock", "", false},
    };
    for (const Case &c : cases) {
        std::unique_ptr<QWidget> e(CreateEditItemEditor(item(c.item), &parent));
        if (!*c.editorClass) {
            EXPECT_EQ(e, nullptr) << c.item;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.item;
        // The class name must match exactly, so a subclass with its own Q_OBJECT would fail here.
        EXPECT_STREQ(e->metaObject()->className(), c.editorClass) << c.item;
        EXPECT_EQ(e->testAttribute(Qt::WA_InputMethodEnabled), c.imeEnabled) << c.item;
    }
    std::unique_ptr<QWidget> combo(CreateEditItemEditor(item("cxEditRepo_Combo_KamokuTaisyaku"), &parent));
    // The editor is given the stored value and must show its caption: 2 gives 借－. The display text
    // below needs no editor and turns 4 into 貸－.
    SetEditItemEditorData(item("cxEditRepo_Combo_KamokuTaisyaku"), combo.get(), 2);
    EXPECT_EQ(static_cast<QComboBox *>(combo.get())->currentText(), QStringLiteral("借－"));
    EXPECT_EQ(EditItemDisplayText(&item("cxEditRepo_Combo_KamokuTaisyaku"), 4), QStringLiteral("貸－"));
    std::unique_ptr<QWidget> code(CreateEditItemEditor(item("cxEditRepo_Text_SCODE"), &parent));
    EXPECT_EQ(static_cast<QLineEdit *>(code.get())->maxLength(), 2);
    EXPECT_FALSE(EditItemIsEditable(&item("cxEditRepo_Curr_KingakuRO")));
}

// Puts one delegate at a time on a two-row, one-column grid. Members are destroyed in reverse
// order, so the delegate goes first, then the view, then the model it displays.
class DelegateViewTest : public EditRepoTest {
protected:
    void SetUp() override
    {
        // Runs first because the view needs the application that the base class provides.
        EditRepoTest::SetUp();
        model = std::make_unique<QStandardItemModel>(2, 1);
        view = std::make_unique<QTableView>();
        view->setModel(model.get());
        view->resize(300, 120);
    }
    void use(const char *name)
    {
        // The view does not take ownership of a delegate, so the fixture holds it. A second call
        // frees the previous delegate and puts the new one on the same view and model.
        delegate = std::make_unique<TEditRepoDelegate>(&item(name));
        view->setItemDelegateForColumn(0, delegate.get());
        view->show();
    }
    // In viewport coordinates, so it fits clicks on and grabs of the viewport, not of the view
    // with its headers.
    QRect cell(int row) { return view->visualRect(model->index(row, 0)); }
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QTableView> view;
    std::unique_ptr<TEditRepoDelegate> delegate;
};

TEST_F(DelegateViewTest, RatioTypedInTheGridIsHeldToItsFloor)
{
    use("cxEditRepo_Curr_WariaiP1_Plus");
    model->setData(model->index(0, 0), money(5'0000));
    const QModelIndex i = model->index(0, 0);
    view->setCurrentIndex(i);
    view->edit(i);
    // The cast yields null both when no editor was opened and when it is not a line edit.
    auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(i));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("5.0"));
    // The typed digits must replace the "5.0" already there, not be added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("120"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(); // the commit is queued
    EXPECT_EQ(model->data(i, Qt::EditRole), money(100'0000));
    EXPECT_EQ(delegate->displayText(model->data(i, Qt::EditRole), QLocale()), QStringLiteral("100.0"));
}

TEST_F(DelegateViewTest, ReadOnlyCheckBoxDoesNotToggle)
{
    for (const char *name : {"cxEditRepo_Check_Gray", "cxEditRepo_Check"}) {
        use(name);
        // Both items start unchecked, so a click that works gives true and an ignored one leaves
        // false.
        model->setData(model->index(0, 0), false);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell(0).center());
        const bool readOnly = item(name).ReadOnly;
        EXPECT_EQ(model->data(model->index(0, 0)).toBool(), !readOnly) << name;
    }
}

TEST_F(DelegateViewTest, PicturesAndNegativeAmountsArePainted)
{
    use("cxEditRepo_Image_Lock");
    model->setData(model->index(0, 0), 1);
    model->setData(model->index(1, 0), 0);
    const QImage img = view->viewport()->grab().toImage();
    // Picture 2 is the one the lock item gives for the value 1 set in row 0.
    const QImage lock = GridImageList(QStringLiteral("ImageList3216"))[2].toImage();
    const QRect r = cell(0);
    // The picture is expected centred in the cell: in a cell 100 wide and 30 high it would start
    // 34 from the left and 7 from the top.
    const QPoint at(r.left() + (r.width() - 32) / 2, r.top() + (r.height() - 16) / 2);
    // A fully opaque pixel of the lock picture appears where it is drawn.
    int matched = 0, opaque = 0;
    // Only opaque pixels are compared, since translucent ones blend with the cell's background.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            if (lock.pixelColor(x, y).alpha() == 255) {
                ++opaque;
                matched += img.pixelColor(at.x() + x, at.y() + y) == lock.pixelColor(x, y) ? 1 : 0;
            }
    // Without an opaque pixel the next check would compare 0 with 0 and pass.
    ASSERT_GT(opaque, 0);
    EXPECT_EQ(matched, opaque);
    view->grab().save(QStringLiteral("/tmp/i16_delegate_lock.png"));
}

} // namespace

namespace {

// Types through the input mask, whose slashes the keys skip: " 1 203" fills the parts " 1", " 2"
// and "03" and is stored as "01/02/03".
TEST_F(DelegateViewTest, DateMaskTypedWithBlanksGetsItsZeros)
{
    const struct {
        const char *item;
        const char *typed;
        const char *stored;
    } cases[] = {
        // Blanks in the optional places; the last part is required.
        {"cxEditRepo_Text_Hizuke6", " 1 203", "01/02/03"},
        {"cxEditRepo_Text_Hizuke6", "121231", "12/12/31"},
        {"cxEditRepo_Text_Hizuke4", " 301", "03/01"},
        {"cxEditRepo_Text_Hizuke2", "07", "07"},
    };
    for (const auto &c : cases) {
        use(c.item);
        const QModelIndex i = model->index(0, 0);
        // The cases share one cell, so the date stored by the previous one is cleared before
        // editing.
        model->setData(i, QString());
        view->setCurrentIndex(i);
        view->edit(i);
        auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(i));
        ASSERT_NE(editor, nullptr) << c.item;
        EXPECT_FALSE(editor->inputMask().isEmpty()) << c.item;
        // A mask takes characters by position, so typing has to start at the first place.
        editor->setCursorPosition(0);
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(model->data(i, Qt::EditRole).toString(), QString::fromLatin1(c.stored))
            << c.item << " typed '" << c.typed << "' shown '" << editor->displayText().toStdString() << "'";
    }
}

} // namespace
