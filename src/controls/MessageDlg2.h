#pragma once
// The composed message box (records of foundation/Message2Info.h): title,
// icon, up to fifteen coloured lines with optional links, up to three buttons
// and an optional agreement box. Ctrl+C copies the title and the lines.
// Escape and the close button answer 2; a button's mnemonic letter presses it
// with or without Alt.
#include "foundation/Message2Info.h"
#include "foundation/MessageSink.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;
class QWidget;
class TxCheckBox;

class TMessageBox2 : public QDialog {
    Q_OBJECT
public:
    explicit TMessageBox2(QWidget *parent = nullptr);

    // A preset key applied when Prepare is set (0: none).
    void setProcType(int key) { m_procType = key; }
    // Stores the record (its preset applied) and lays out the lines and buttons.
    void setMessageRec(const TMessage2InfoRec &rec);
    const TMessage2InfoRec &MessageRec() const { return m_rec; }
    // True lays the box out for showing.
    void setPrepare(bool on);
    void setAgreeCaption(const QString &caption) { m_agreeCaption = caption; }
    void setAgreeCheck(bool on);
    // The agreement box's state.
    bool AgreeCheck() const;

    // Parts, for the screens' tests.
    QLabel *lineLabel(int i) const { return m_labels[size_t(i)]; }
    QPushButton *button(int i) const { return m_buttons[size_t(i)]; }
    TxCheckBox *agreeBox() const { return m_agree; }
    QWidget *agreePanel() const { return m_agreePanel; }
    QLabel *iconLabel() const { return m_icon; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutBox();
    void openLink(int line);

    int m_procType = 0;
    TMessage2InfoRec m_rec;
    int m_agreeType = 0;
    QString m_agreeCaption;
    bool m_agreeCheck = false;
    bool m_prepared = false;

    QWidget *m_client;
    QLabel *m_icon;
    std::array<QLabel *, Message2LineCount> m_labels{};
    QWidget *m_agreePanel;
    TxCheckBox *m_agree;
    QWidget *m_bottom;
    std::array<QPushButton *, 3> m_buttons{};
};

// Shows the record modally in a TMessageBox2 and answers the modal result;
// Rec.AgreeCheck receives the agreement box's state.
int ShowMessageBox2(TMessage2InfoRec &Rec, QWidget *parent = nullptr);

// A simple text as a composed record: the lines split at "\r" (the fifteenth
// takes the rest), the icon from the type, the buttons from the set, the
// caption as title (the application's name when empty).
TMessage2InfoRec SimpleMessageRecord(const QString &text, const QString &caption, MsgType type, MsgButtons buttons);

// The program's message sink: both simple and composed messages in TMessageBox2.
class TMessageBox2Sink final : public IMessageSink {
public:
    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override;
    int showMessage2(TMessage2InfoRec &rec) override;
};
