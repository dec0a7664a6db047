/*
 * Shows simple messages in a QMessageBox and asks for a folder or a computer name in modal
 * dialogs. Each entry point calls RequireScreenThread before it makes a widget, then blocks in
 * exec() until the user has answered. A message comes back as an mr code, while the two choosers
 * return true and write the caller's string only on acceptance. Every box and dialog lives on the
 * stack of its call, so nothing is kept between calls.
 */
#include "controls/StandardMessageBox.h"

#include "controls/ComputerNameDlg.h"
#include "controls/FileDialogLocale.h"

#include "foundation/ScreenThread.h"
#include "platform/os/PathMap.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

int TStandardMessageSink::show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons)
{
    QString shown = text;
    // The pair has to go first: if the single "\r" were replaced before it, "a\r\nb" would become
    // "a\n\nb" and show an empty line.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString title = caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;

    RequireScreenThread("a message box");
    // The cast also gives null when there is no application object at all, so that case takes the
    // console path too.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // No widgets to show a box with (a console run): leave the text on
        // stderr and take the box as confirmed.
        std::fprintf(stderr, "%s\n", qPrintable(shown));
        return FirstButtonResult(buttons);
    }

    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(shown);
    switch (type) {
    case MsgType::Plain: box.setIcon(QMessageBox::NoIcon); break;
    case MsgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case MsgButtons::Ok: set = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::Yes: set = QMessageBox::Yes; break;
    }
    box.setStandardButtons(set);
    // Enter answers the first button; Escape the Cancel button, else No, else
    // the only button.
    const auto first = [&]() -> QMessageBox::StandardButton {
        switch (buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel: return QMessageBox::Ok;
        default: return QMessageBox::Yes;
        }
    }();
    box.setDefaultButton(first);
    if (set.testFlag(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (set.testFlag(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    else
        box.setEscapeButton(first);
    switch (box.exec()) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Cancel: return mrCancel;
    default:
        // Closed with Escape or the window's close button.
        return set.testFlag(QMessageBox::Cancel) ? mrCancel : FirstButtonResult(buttons);
    }
}

bool TStandardFolderChooser::chooseFolder(const QString &ATitle, const QString &AStartPath, const QString &ARoot,
                                          QString &AChosen)
{
    Q_UNUSED(ARoot);
    RequireScreenThread("the folder dialog");
    // An empty start path skips the mapping and leaves the starting folder to QFileDialog.
    const QString start = AStartPath.isEmpty() ? QString() : PathMap::toLocal(AStartPath);
    QFileDialog dialog(QApplication::activeWindow(), ATitle, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    ShowFileDetailsInDefaultLocale(dialog);
    // value(0) gives an empty string for an empty list, so first() below is reached only when
    // there is an entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().value(0).isEmpty())
        return false;
    AChosen = dialog.selectedFiles().first();
    return true;
}

bool TStandardFolderChooser::chooseComputer(const QString &APrompt, QString &AName)
{
    RequireScreenThread("the computer name dialog");
    // AName goes into the dialog as well as coming out of it; after a cancel it is not assigned.
    TComputerNameDlg dialog(APrompt, AName, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    AName = dialog.Name();
    return true;
}
