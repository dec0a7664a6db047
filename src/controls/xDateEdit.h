#pragma once
// Masked edit of one western date (year/month/day, four or two year digits). Up
// and Down spin the selected part, Left and Right select the parts, a permitted
// range holds the value, and bad input brings back the date the edit had when
// the focus arrived. OnChangeDate follows every accepted change.
//
// A failed read never throws: D_ZDate() answers nothing and the message
// "入力値[...]が不正です。" goes through the message sink.
#include "controls/KeyStyles.h"
#include "controls/xDateEditLogic.h"

#include <QDate>
#include <QLineEdit>

#include <optional>

class TxDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TxDateEdit(QWidget *parent = nullptr);

    // Of the key styles only Enter, Up and Down act here.
    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }
    bool Spin() const { return m_spin; }
    void setSpin(bool on) { m_spin = on; }
    TDateFmt DateFmt() const { return m_dateFmt; }
    void setDateFmt(TDateFmt fmt);
    QDate D_Kisyu() const { return m_kisyu; }
    void setD_Kisyu(const QDate &d);
    QDate D_Kimatu() const { return m_kimatu; }
    void setD_Kimatu(const QDate &d);
    bool LimitChack() const { return m_limitChack; }
    void setLimitChack(bool on) { m_limitChack = on; }
    TSelPnt SelPnt() const { return m_selPnt; }
    void setSelPnt(TSelPnt part);
    bool Move() const { return m_move; }
    QString ErrMsg() const { return m_errMsg; }
    void setErrMsg(const QString &msg) { m_errMsg = msg; }
    bool NeedDate() const { return m_needDate; }
    void setNeedDate(bool on) { m_needDate = on; }

    // Reads the typed text (reports a bad one and answers nothing).
    std::optional<QDate> D_ZDate();
    // The value without reading the text.
    QDate value() const { return m_date; }
    // Outside the range (with LimitChack) the value is ignored.
    void setD_ZDate(const QDate &date);
    // The text written from the value.
    QString Text();
    // The date remembered when the focus arrived.
    QDate remembered() const { return m_dftDate; }

    // Selects a part of the text.
    void selectPart(TSelPnt part);

signals:
    void OnChangeDate(QObject *sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showDate();
    void writeText(const QString &text);
    void reportBadText(const QString &text);
    TSelPnt selectedPart() const;
    void moveFocus(bool next) { focusNextPrevChild(next); }

    TKeyStyles m_keyStyles = DefaultKeyStyles;
    bool m_spin = true;
    TDateFmt m_dateFmt = YYYY;
    QDate m_kisyu{2000, 1, 1};
    QDate m_kimatu{2050, 12, 31};
    QDate m_date;
    bool m_limitChack = true;
    TSelPnt m_selPnt = Year;
    bool m_move = true;
    QString m_errMsg;
    QDate m_dftDate;
    bool m_needDate = true;
};
