#pragma once
// Qt's own file dialog with the size and date columns of its detail view in
// the default locale. Qt's file model writes them in the system locale, which
// it reads from the environment (LANG, LC_ALL ...), not in the program's
// Japanese one: under C.UTF-8 the dialog would show "KiB" and English dates.
class QFileDialog;

// Puts the dialog's views on a model that shows sizes (1024 bytes a "KB", as
// the Japanese desktop writes them) and dates in the default locale; the file
// type names follow the default locale already. Nothing changes when the
// dialog is a native one.
void ShowFileDetailsInDefaultLocale(QFileDialog &ADialog);
