/*
 * Lays a fiscal year on twelve month cells and keeps the chosen range within it. SetKikan derives
 * the selectable limits, then the range, and last the captions and enabled states. Both setters go
 * through setRange, which clamps, sorts and moves the anchors, so m_kikan must be current before
 * they run.
 */
#include "controls/KikanPanel12.h"

#include "controls/KikanCells.h"

#include <QApplication>
#include <QDate>

#include <algorithm>

TxKikanPanel12::TxKikanPanel12(QWidget *parent) : TxKikanPanelBase(12, 242, parent)
{
    // SetKikan calls the setters, which compare with and reuse these values, so they are set
    // first.
    m_stno = 0;
    m_edno = 11;
    m_kikan = 11;
    const int year = QDate::currentDate().year();
    const TDateTime start = TDateTime::encode(year, 1, 1);
    SetKikan(start, TDateTime::encode(year, 12, 31), start, 99);
}

void TxKikanPanel12::SetKikan(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int sime)
{
    m_kishu = kishu;
    m_kimatu = kimatu;
    m_kaisi = kaisi;
    m_sime = sime;
    if (!KikanSimeValid(sime))
        QApplication::beep();

    m_kikan = KikanCell12(sime, kishu, kimatu);
    m_lastPanelNo = m_kikan;
    m_stMonth = KikanCell12(sime, kishu, kaisi);
    setStno(m_stMonth);
    setEdno(m_kikanMove ? m_kikan : m_stno);

    for (int i = 0; i < 12; ++i) {
        m_cells[i] = Cell{QString(), true, true, m_backColor, m_fontColor};
        if (i < m_stMonth) {
            m_cells[i].enabled = false;
            setCellPlain(i);
        }
    }
    // Months before the first selectable one keep their caption although they are disabled.
    for (int i = 0; i <= m_kikan; ++i)
        m_cells[i].caption = QString::number(KikanSimeDate(i, sime, kishu).toDate().month());
    for (int i = m_kikan + 1; i < 12; ++i) {
        m_cells[i].enabled = false;
        setCellPlain(i);
    }
    setAnchors(m_stno, m_edno);
    layoutCells();
}

void TxKikanPanel12::setRange(int st, int ed)
{
    // The upper bound is held at 0 or more because std::clamp needs ordered bounds. With m_kikan
    // 5, the ends 8 and 3 become 5 and 3, then 3..5.
    st = std::clamp(st, 0, std::max(0, m_kikan));
    ed = std::clamp(ed, 0, std::max(0, m_kikan));
    if (st > ed)
        std::swap(st, ed);
    m_stno = st;
    m_edno = ed;
    setAnchors(st, ed);
    paintCells();
}

void TxKikanPanel12::setStno(int value)
{
    if (value == m_stno)
        return;
    setRange(value, m_edno);
}

void TxKikanPanel12::setEdno(int value)
{
    if (value == m_edno)
        return;
    setRange(m_stno, value);
}

int TxKikanPanel12::StMonNo() const
{
    // Cell 3, the fourth month, gives 4, because the sixteen-cell numbering keeps 3 for a quarter.
    return m_stno >= 0 && m_stno <= 11 ? m_num[m_stno] : m_stno;
}

int TxKikanPanel12::EdMonNo() const
{
    return m_edno >= 0 && m_edno <= 11 ? m_num[m_edno] : m_edno;
}

int TxKikanPanel12::cellNum(int i) const
{
    return i >= 0 && i < 12 ? m_num[i] : -1;
}
