/*
 * Lays months, quarter marks and a settlement cell on sixteen cells and translates chosen cells
 * into period numbers. SetKikan finds the last month cell, puts the settlement cell behind it,
 * applies the range and then rebuilds captions, numbers and enabled states. It counts the
 * settlement cell into m_kikan, the last selectable cell, only while m_kessan is on, whereas
 * m_lastPanelNo holds that cell's position in both cases and caps the end.
 */
#include "controls/KikanPanel16.h"

#include "controls/KikanCells.h"

#include <QApplication>
#include <QDate>

TxKikanPanel16::TxKikanPanel16(QWidget *parent) : TxKikanPanelBase(16, 242, parent)
{
    for (int &n : m_num)
        n = -1;
    m_stno = 0;
    m_edno = 15;
    const int year = QDate::currentDate().year();
    const TDateTime start = TDateTime::encode(year, 1, 1);
    SetKikan(start, TDateTime::encode(year, 12, 31), start, 99);
}

void TxKikanPanel16::SetKikan(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int sime)
{
    m_kishu = kishu;
    m_kimatu = kimatu;
    m_kaisi = kaisi;
    m_sime = sime;
    if (!KikanSimeValid(sime))
        QApplication::beep();

    // A fiscal year longer than twelve months does not fit; keep the indices on the cells.
    m_kikan = KikanCell16(sime, kishu, kimatu);
    int settlement;
    if (m_kessan) {
        // A twelve-month year ends at cell 14, which makes 15 the settlement cell. std::min holds
        // the index on the panel when the last month already maps to 15.
        m_kikan = std::min(m_kikan + 1, 15);
        settlement = m_kikan;
    } else {
        settlement = std::min(m_kikan + 1, 15);
    }
    // Has to be set before setEdno runs, since that caps the end with it.
    m_lastPanelNo = settlement;

    m_stMonth = KikanCell16(sime, kishu, kaisi);
    setStno(m_stMonth);
    setEdno(m_kikanMove ? m_kikan : m_stno);

    for (int i = 0; i < 16; ++i) {
        m_num[i] = -1;
        m_cells[i] = Cell{QString(), true, true, m_backColor, m_fontColor};
    }
    for (int i = 0; i < m_stMonth && i < 16; ++i) {
        m_cells[i].enabled = false;
        setCellPlain(i);
    }
    for (int i = 0; i <= settlement; ++i) {
        // Tested before the quarter rule because both can fit: a six-month year has its last month
        // at 6 and its settlement at 7, and 7 % 4 is 3.
        if (i == settlement) {
            m_cells[i].caption = QStringLiteral("決");
            m_num[i] = 15;
        } else if (i % 4 == 3) {
            m_cells[i].caption = QStringLiteral("・");
            m_num[i] = i;
        } else {
            // Takes the quarter cells out of the index: cell 4 is month 3 and cell 14 is month 11,
            // counted from 0.
            const QDate closing = KikanSimeDate(i - i / 4, sime, kishu).toDate();
            m_cells[i].caption = QString::number(closing.month());
            m_num[i] = i;
        }
    }
    // With m_kessan off this starts at the settlement cell itself and wipes the caption just
    // written.
    for (int i = m_kessan ? settlement + 1 : settlement; i < 16; ++i) {
        m_cells[i].enabled = false;
        m_cells[i].caption.clear();
        setCellPlain(i);
    }
    setAnchors(m_stno, m_edno);
    layoutCells();
}

void TxKikanPanel16::setStno(int value)
{
    if (value == m_stno)
        return;
    m_stno = value;
    paintCells();
}

void TxKikanPanel16::setEdno(int value)
{
    if (value > m_lastPanelNo)
        value = m_lastPanelNo;
    if (value == m_edno)
        return;
    m_edno = value;
    paintCells();
}

void TxKikanPanel16::setKessan(bool value)
{
    if (value == m_kessan)
        return;
    m_kessan = value;
    if (!value) {
        if (m_kikan >= 0 && m_kikan < 16) {
            // Here m_kikan still points at the settlement cell; the step back follows once it is
            // cleared.
            m_cells[m_kikan].enabled = false;
            m_cells[m_kikan].caption.clear();
            setCellPlain(m_kikan);
        }
        --m_kikan;
    } else {
        ++m_kikan;
        if (m_kikan >= 0 && m_kikan < 16) {
            m_cells[m_kikan].enabled = true;
            m_cells[m_kikan].caption = QStringLiteral("決");
        }
    }
    update();
}

int TxKikanPanel16::StMonthNo() const
{
    return m_stno >= 0 && m_stno <= 15 ? m_num[m_stno] : m_stno;
}

int TxKikanPanel16::EdMonthNo() const
{
    return m_edno >= 0 && m_edno <= 15 ? m_num[m_edno] : m_edno;
}

int TxKikanPanel16::cellNum(int i) const
{
    return i >= 0 && i < 16 ? m_num[i] : -1;
}
