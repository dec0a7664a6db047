/*
 * Shows a year as four quarter cells or two half-year cells. SetKikan converts the month offsets
 * of the first and last dates to cells and enables the stretch between them. setBtnCnt rebuilds
 * the captions and makes the whole year selectable, so the limits of an earlier SetKikan are gone
 * until it is called again.
 */
#include "controls/KikanPanel4.h"

#include "controls/KikanCells.h"

#include <QApplication>

TxKikanPanel4::TxKikanPanel4(QWidget *parent) : TxKikanPanelBase(4, 80, parent)
{
    for (int i = 0; i < 4; ++i)
        m_cells[i].caption = QString::number(i + 1);
    m_stno = 0;
    m_edno = 3;
    m_stMonth = 0;
    m_kikan = 3;
    setAnchors(0, 3);
    paintCells();
}

void TxKikanPanel4::setBtnCnt(int value)
{
    if (value == m_btnCnt || (value != 2 && value != 4))
        return;
    m_btnCnt = value;
    if (value == 4) {
        for (int i = 0; i < 4; ++i) {
            m_cells[i].caption = QString::number(i + 1);
            m_cells[i].visible = true;
        }
    } else {
        m_cells[0].caption = QStringLiteral("上");
        m_cells[1].caption = QStringLiteral("下");
        // The spare cells stay in m_cells but are hidden, and layoutCells gives them empty
        // rectangles.
        for (int i = 2; i < 4; ++i) {
            m_cells[i].caption.clear();
            m_cells[i].visible = false;
        }
    }
    m_stno = 0;
    m_edno = value - 1;
    m_stMonth = 0;
    m_kikan = value - 1;
    setAnchors(m_stno, m_edno);
    layoutCells();
}

void TxKikanPanel4::SetKikan(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int sime)
{
    m_kishu = kishu;
    m_kimatu = kimatu;
    m_kaisi = kaisi;
    m_sime = sime;
    if (!KikanSimeValid(sime))
        QApplication::beep();
    const int a = KikanCell12(sime, kishu, kaisi);
    const int b = KikanCell12(sime, kishu, kimatu);
    for (int i = 0; i < m_btnCnt; ++i) {
        m_cells[i].visible = true;
        m_cells[i].enabled = false;
        setCellPlain(i);
    }
    // With a last month offset of 7, two cells give index 1 and four cells give 7 / 3 = 2.
    if (m_btnCnt == 2) {
        m_stno = a < 6 ? 0 : 1;
        m_edno = b < 6 ? 0 : 1;
    } else {
        m_stno = a / 3;
        m_edno = b / 3;
    }
    // A quarter or half only partly covered by the period is enabled as a whole.
    for (int i = m_stno; i <= m_edno; ++i)
        m_cells[i].enabled = true;
    m_stMonth = m_stno;
    m_kikan = m_edno;
    // The limit m_kikan is taken before the end collapses, so later cells stay selectable one at a
    // time.
    if (!m_kikanMove)
        m_edno = m_stno;
    setAnchors(m_stno, m_edno);
    layoutCells();
}

void TxKikanPanel4::setStno(int value)
{
    if (value == m_stno)
        return;
    m_stno = value;
    paintCells();
}

void TxKikanPanel4::setEdno(int value)
{
    if (value == m_edno)
        return;
    m_edno = value;
    paintCells();
}

// Unlike the base version, the range shrinks to the start on every call, even when Left is pressed
// on the first selectable cell.
void TxKikanPanel4::moveStart(bool right)
{
    if (!right) {
        if (m_mousStartNo > m_stMonth)
            --m_mousStartNo;
    } else if (m_mousStartNo < m_kikan) {
        ++m_mousStartNo;
    } else {
        m_mousStartNo = m_stMonth;
    }
    m_mousLastNo = m_mousStartNo;
    setChoice(m_mousStartNo, m_mousLastNo);
    paintRange(m_mousStartNo, m_mousLastNo);
}
