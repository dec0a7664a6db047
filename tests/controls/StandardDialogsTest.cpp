// Qt's own dialogs in Japanese, and the computer-name chooser driven by keys.
#include "controls/ComputerNameDlg.h"
#include "controls/FileDialogLocale.h"
#include "controls/ScreenServices.h"
#include "controls/StandardMessageBox.h"

#include "GuiTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

namespace {

// The non-native file dialog speaks Japanese once Qt's translation is loaded.
TEST(StandardDialogs, FileDialogButtonsAndLabelsAreJapanese)
{
    ensureGuiApp();
    // Copies the current default locale. InstallQtTranslation changes the default for the whole
    // process, so the last line puts this copy back for the tests that follow.
    const QLocale before;
    ASSERT_TRUE(InstallQtTranslation()) << "qtbase_ja.qm missing (qt6-translations-l10n)";
    EXPECT_TRUE(InstallQtTranslation()); // a second call keeps the one loaded

    QFileDialog dialog(nullptr, QStringLiteral("中間ﾌｧｲﾙの指定"));
    // Only Qt's widget version has child widgets to look up; with a native dialog, the findChild
    // calls below would have no visible labels or buttons to read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    QStringList buttons;
    // The button order depends on the platform's layout, so the texts are sorted before comparing.
    // The mnemonic marker is removed first, which turns "保存(&S)" into "保存(S)".
    for (QAbstractButton *b : dialog.findChild<QDialogButtonBox *>()->buttons())
        buttons << b->text().remove(QLatin1Char('&'));
    buttons.sort();
    // The first column holds the object names Qt gives these labels inside its dialog. The texts
    // are compared as prefixes, because a mnemonic or a colon may follow.
    const struct {
        const char *label;
        const char *text;
    } labels[] = {{"lookInLabel", "アドレス"}, {"fileNameLabel", "ファイル名"}, {"fileTypeLabel", "ファイルの種類"}};
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("キャンセル"), QStringLiteral("保存(S)")})) << buttons.join(u'|').toStdString();
    for (const auto &l : labels) {
        auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(l.label));
        ASSERT_TRUE(label) << l.label;
        EXPECT_TRUE(label->text().startsWith(QString::fromUtf8(l.text))) << label->text().toStdString();
    }
    saveShot(&dialog, "file_dialog_ja");
    QLocale::setDefault(before);
}

// With the program's locale (Japanese) the detail view names the file types
// and writes sizes and dates the Japanese way, whatever LANG says (C.UTF-8
// here): "フォルダ", not "Folder"; "XML ドキュメント", not "XML document";
// "KB", not "KiB"; "2024/03/05 9:07", not "5 Mar 2024".
TEST(StandardDialogs, FileDetailsFollowTheProgramsJapaneseLocale)
{
    ensureGuiApp();
    const QLocale before;
    ASSERT_TRUE(InstallQtTranslation());
    // The default-constructed QLocale shows that installing the translation has also switched the
    // default locale, on which the formats below depend.
    EXPECT_EQ(QLocale().name(), QStringLiteral("ja_JP"));
    EXPECT_EQ(QLocale().toString(1234567), QStringLiteral("1234567")) << "no group separator in what the widgets show";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile file(dir.path() + QStringLiteral("/link.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Pads the XML header with blanks to exactly 123456 bytes, and 123456 / 1024 = 120.5625, hence
    // the expected "120.56 KB".
    file.write(QByteArray("<?xml version=\"1.0\"?>\n").leftJustified(123456, ' '));
    // The data must reach the disk before the time is set; buffered bytes written later, on close,
    // would replace it with the current time.
    file.flush();
    // Chosen to show the format: the hour 9 must appear without a leading zero, the minute 7 as
    // "07", and the 3 seconds not at all.
    file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)), QFileDevice::FileModificationTime);
    file.close();

    QFileDialog dialog(nullptr, QStringLiteral("中間ﾌｧｲﾙの指定"), dir.path());
    ShowFileDetailsInDefaultLocale(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto *view = dialog.findChild<QTreeView *>();
    ASSERT_TRUE(view);
    // Returns columns 1 to 3 (size, type, date) of the row whose first column is AName. An entry
    // not yet loaded gives an empty list, which simply compares unequal, so the wait below can
    // poll with it.
    const auto rowOf = [view](const QString &AName) {
        QStringList texts;
        const QAbstractItemModel *m = view->model();
        for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
            if (m->index(r, 0, view->rootIndex()).data().toString() != AName)
                continue;
            for (int c = 1; c < 4; ++c)
                texts << m->index(r, c, view->rootIndex()).data().toString();
        }
        return texts;
    };
    const QStringList xml{QStringLiteral("120.56 KB"), QStringLiteral("XML ドキュメント"), QStringLiteral("2024/03/05 9:07")};
    // The file model reads the folder on a thread of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowOf(QStringLiteral("link.xml")) == xml; }, 5000));
    // Repeats the comparison after the wait so that a failure prints the texts actually found.
    EXPECT_EQ(rowOf(QStringLiteral("link.xml")), xml) << rowOf(QStringLiteral("link.xml")).join(u'|').toStdString();
    const QStringList sub = rowOf(QStringLiteral("sub"));
    // Stops here if the row is missing, since at() below needs all three entries.
    ASSERT_EQ(sub.size(), 3);
    EXPECT_EQ(sub.at(0), QString()); // folders have no size
    EXPECT_EQ(sub.at(1), QStringLiteral("フォルダ")) << sub.at(1).toStdString();
    saveShot(&dialog, "file_dialog_details_ja");
    dialog.close();

    SCOPED_TRACE("the folder chooser");
    TStandardFolderChooser chooser;
    QString subDate, chosen;
    // Queued before chooseFolder blocks, so it runs in the chooser's event loop. The results leave
    // through subDate and chosen, which are checked once the call has returned.
    QTimer::singleShot(0, [&] {
        auto *folders = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(folders);
        auto *tree = folders->findChild<QTreeView *>();
        ASSERT_TRUE(tree);
        // Gives the date column of "sub", or an empty string while the model has no such row; the
        // wait below uses that as its sign to go on.
        const auto date = [tree] {
            const QAbstractItemModel *m = tree->model();
            for (int r = 0; r < m->rowCount(tree->rootIndex()); ++r)
                if (m->index(r, 0, tree->rootIndex()).data().toString() == QLatin1String("sub"))
                    return m->index(r, 3, tree->rootIndex()).data().toString();
            return QString();
        };
        (void)QTest::qWaitFor([&] { return !date().isEmpty(); }, 5000);
        subDate = date();
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // With nothing selected, the dialog answers with the folder it is showing, which is why
        // chosen must equal dir.path().
        QMetaObject::invokeMethod(folders, "accept"); // the folder it shows
    });
    EXPECT_TRUE(chooser.chooseFolder(QStringLiteral("フォルダの選択"), dir.path(), QString(), chosen));
    EXPECT_EQ(chosen, dir.path());
    // The test never sets the time of "sub", so the expected text is built from what the file
    // system reports, in the same pattern as the file's date above.
    const QDateTime subTime = QFileInfo(dir.path() + QStringLiteral("/sub")).lastModified();
    EXPECT_EQ(subDate, subTime.toString(QStringLiteral("yyyy/MM/dd H:mm")));
    QLocale::setDefault(before);
}

// One round with the chooser. When closed is false the dialog must still be open after the key,
// and result and chosen are not read; the -1 only fills the column.
struct ChooserCase {
    const char *name;
    const char *start;   // the name the chooser opens with
    // An empty string sends no keys, so the start name stays: "OLDPC" with nothing typed comes
    // back as "OLDPC".
    const char *typed;   // typed over the selected start
    Qt::Key key;
    bool closed;
    int result;
    const char *chosen;
};

// Enter takes a typed name, Escape cancels, an empty name waits.
TEST(StandardDialogs, ComputerNameChooserKeys)
{
    ensureGuiApp();
    const ChooserCase cases[] = {
        {"typed and Enter", "", "SV01", Qt::Key_Return, true, QDialog::Accepted, "SV01"},
        {"start replaced", "OLDPC", "NEWPC", Qt::Key_Enter, true, QDialog::Accepted, "NEWPC"},
        {"start kept", "OLDPC", "", Qt::Key_Return, true, QDialog::Accepted, "OLDPC"},
        {"blanks trimmed", "", " SV02 ", Qt::Key_Return, true, QDialog::Accepted, "SV02"},
        {"Escape", "", "SV03", Qt::Key_Escape, true, QDialog::Rejected, "SV03"},
        {"empty waits", "", "", Qt::Key_Return, false, -1, ""},
        {"blank waits", "", "   ", Qt::Key_Return, false, -1, ""},
    };
    const QString prompt = QStringLiteral("サーバーのコンピュータ名を入力して下さい。");
    for (const ChooserCase &c : cases) {
        SCOPED_TRACE(c.name);
        TComputerNameDlg dlg(prompt, QString::fromUtf8(c.start));
        // Connected before the dialog is shown and any key is sent, so no finished signal can be
        // missed. The dialog is shown without exec(), which lets the test go on in a straight
        // line.
        QSignalSpy finished(&dlg, &QDialog::finished);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // The user must be able to type at once, without clicking into the edit first.
        EXPECT_EQ(QApplication::focusWidget(), dlg.NameEdit());
        // Relies on the start name being selected when the dialog opens; otherwise "OLDPC" and
        // "NEWPC" would run together instead of the second replacing the first.
        QTest::keyClicks(dlg.NameEdit(), QString::fromUtf8(c.typed));
        QTest::keyClick(dlg.NameEdit(), c.key);
        EXPECT_EQ(finished.count(), c.closed ? 1 : 0);
        if (c.closed) {
            EXPECT_EQ(finished.first().first().toInt(), c.result);
            // Name() gives the edit's trimmed text whichever way the dialog closed: " SV02 "
            // becomes "SV02", and after Escape it still returns "SV03". Callers must therefore
            // look at the result before using it.
            EXPECT_EQ(dlg.Name(), QString::fromUtf8(c.chosen));
        } else {
            EXPECT_TRUE(dlg.isVisible());
            // Blanks count as empty, so "   " leaves OK disabled just as no input does, and Enter
            // cannot close the dialog.
            EXPECT_FALSE(dlg.OkButton()->isEnabled());
        }
    }
}

// The instruction is visible text, whole; the buttons are Japanese.
TEST(StandardDialogs, ComputerNameChooserShowsItsInstructionWhole)
{
    ensureGuiApp();
    const QString prompt = QStringLiteral("サーバーのコンピュータ名を入力して下さい。コンピュータ名は、ネットワーク上で"
                                          "データサーバーを表す名前です。");
    TComputerNameDlg dlg(prompt, QString());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.PromptLabel()->text(), prompt);
    EXPECT_TRUE(dlg.PromptLabel()->isVisible());
    // Every wrapped line of the instruction fits its label.
    EXPECT_GE(dlg.PromptLabel()->height(), dlg.PromptLabel()->heightForWidth(dlg.PromptLabel()->width()));
    // A label tall enough for its text could still reach past the dialog's edge and be cut off
    // there, so its place is checked as well.
    EXPECT_TRUE(dlg.rect().contains(dlg.PromptLabel()->geometry()));
    EXPECT_EQ(dlg.OkButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("キャンセル"));
    // Being the default button is what lets Enter stand for OK.
    EXPECT_TRUE(dlg.OkButton()->isDefault());
    EXPECT_FALSE(dlg.windowTitle().contains(prompt));
    saveShot(&dlg, "computer_name_dialog");
}

// The program's chooser: the dialog through the folder chooser seam.
TEST(StandardDialogs, StandardChooserAsksThroughTheDialog)
{
    ensureGuiApp();
    TStandardFolderChooser chooser;
    const struct {
        const char *name;
        Qt::Key key;
        bool answered;
        const char *result;
    } cases[] = {{"Enter", Qt::Key_Return, true, "DATASV"}, {"Escape", Qt::Key_Escape, false, "before"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Goes in as the start value and comes back as the answer. Seeding it with "before" makes
        // an unwanted change on Escape visible.
        QString name = QStringLiteral("before");
        QString label;
        // chooseComputer blocks until its dialog closes, so the keys are sent from a timer queued
        // beforehand. The prompt is copied into label while the dialog is still open.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<TComputerNameDlg *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dlg);
            label = dlg->PromptLabel()->text();
            // Makes the typed name replace whatever the edit opened with, so the expected "DATASV"
            // does not depend on it.
            dlg->NameEdit()->selectAll();
            QTest::keyClicks(dlg->NameEdit(), QStringLiteral("DATASV"));
            QTest::keyClick(dlg->NameEdit(), c.key);
            if (dlg->isVisible())
                dlg->reject(); // never leave the test waiting
        });
        EXPECT_EQ(chooser.chooseComputer(QStringLiteral("名前を入力"), name), c.answered);
        EXPECT_EQ(label, QStringLiteral("名前を入力"));
        // After Escape the typed "DATASV" must be dropped and name left at "before", although the
        // dialog's own Name() would still return the typed text.
        EXPECT_EQ(name, QString::fromUtf8(c.result));
    }
}

} // namespace
