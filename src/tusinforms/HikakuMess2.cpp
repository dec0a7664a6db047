/*
 * Asks whether a relay send may overwrite the server's copy and records the answer twice. The "はい"
 * handler sets m_yes, and done combines it with the dialog result into the global HikakuYesNo as
 * the window ends. The constructor fills in the fixed texts but leaves the four value labels
 * empty; being public members, they are filled from outside.
 */
#include "tusinforms/HikakuMess2.h"

#include "controls/WindowUtils.h"
#include "tusinforms/TusinText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

bool HikakuYesNo = true;

namespace {

QLabel *label(QWidget *AParent, const char *AName, const QString &AText, const QColor &AColour = Qt::black)
{
    auto *l = new QLabel(AText, AParent);
    l->setObjectName(QString::fromLatin1(AName));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, AColour);
    l->setPalette(p);
    return l;
}

} // namespace

TfmHikakuMess2::TfmHikakuMess2(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("fmHikakuMess2"));
    setWindowTitle(q("確認"));
    // The global reads true from here until done replaces it, so it carries an answer once the
    // window has ended and not while it is open.
    HikakuYesNo = true;
    const int ppi = MainFormPixelsPerInch();
    resize(ScaleDpi(456, ppi, 96), ScaleDpi(190, ppi, 96));

    const QColor maroon(0x80, 0, 0);
    Label1 = label(this, "Label1", q("中継サーバーに下記相違点のあるデータが存在します。"));
    Label2 = label(this, "Label2", q("このまま送信して上書きしてもいいですか？"));
    Label3 = label(this, "Label3", q("パスワードが違います。"));
    Label4 = label(this, "Label4", q("商号が違います。"));
    Label7 = label(this, "Label7", q("会計期間が違います。"));
    Label5 = label(this, "Label5", QString(), Qt::blue);
    Label8 = label(this, "Label8", QString(), Qt::blue);
    Label6 = label(this, "Label6", QString(), maroon);
    Label9 = label(this, "Label9", QString(), maroon);
    Button1 = new QPushButton(q("はい"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(q("いいえ"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(Label1);
    auto *grid = new QGridLayout;
    // The password line spans both columns because it shows no values; company and period each get
    // two rows, open data set above server copy.
    grid->addWidget(Label3, 0, 0, 1, 2);
    grid->addWidget(Label4, 1, 0);
    grid->addWidget(Label5, 1, 1);
    grid->addWidget(Label6, 2, 1);
    grid->addWidget(Label7, 3, 0);
    grid->addWidget(Label8, 3, 1);
    grid->addWidget(Label9, 4, 1);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    outer->addWidget(Label2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    outer->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] {
        // Must come before accept, which runs done, where m_yes is read.
        m_yes = true;
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Every way out but "はい" refuses: agreeing overwrites data, so a window
// closed without an answer must not count as consent.
void TfmHikakuMess2::done(int r)
{
    // Needs both parts: an accept that did not come from Button1 leaves m_yes false and so
    // refuses. It is written before the base ends the dialog, so code reacting to the close
    // already sees the answer.
    HikakuYesNo = m_yes && r == Accepted;
    QDialog::done(r);
}
