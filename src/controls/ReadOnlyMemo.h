#pragma once
// A read-only text that shows when it has the focus. Without a caret nothing
// else would: the dotted focus rectangle is drawn inside the text area.
#include <QPlainTextEdit>

class TxReadOnlyMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TxReadOnlyMemo(QWidget *AParent = nullptr);

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void focusInEvent(QFocusEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;
};
