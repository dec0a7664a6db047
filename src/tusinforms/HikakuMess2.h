#pragma once
// The question before a relay send overwrites the server's copy: which of
// password, company name and fiscal period differ, the values of both sides,
// and "はい"/"いいえ". Only "はい" agrees; "いいえ", Escape and the close box
// all refuse.
#include <QDialog>

class QLabel;
class QPushButton;

// The answer of the last window (true only after "はい").
extern bool HikakuYesNo;

class TfmHikakuMess2 : public QDialog {
    Q_OBJECT
public:
    explicit TfmHikakuMess2(QWidget *AOwner = nullptr);

    QLabel *Label1, *Label2, *Label3, *Label4, *Label7; // heading, question, difference lines
    QLabel *Label5, *Label8;                            // open data set: company, period (blue)
    QLabel *Label6, *Label9;                            // server copy: company, period (maroon)
    QPushButton *Button1, *Button2;                     // はい, いいえ

    bool Answer() const { return m_yes; }
    void done(int r) override;

private:
    bool m_yes = false;
};
