#pragma once
// The list message box: a caption in red over a list of lines, with an OK
// button; how the program shows a TListMessage (the status box of a refused
// data set). The shell installs it at start; tests record instead.
#include "datasets/DataSentakuLogic.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

class TListMessageBox : public QDialog {
public:
    explicit TListMessageBox(const TListMessage &AMessage, QWidget *AParent = nullptr);
    QLabel *caption() const { return m_caption; }
    QPlainTextEdit *lines() const { return m_lines; }

private:
    QLabel *m_caption;
    QPlainTextEdit *m_lines;
};

// Makes ShowListMessage open a TListMessageBox over the active window.
void InstallListMessageBox();
