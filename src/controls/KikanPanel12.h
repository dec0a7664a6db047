#pragma once
// Period panel of the twelve fiscal months (no quarter or settlement cells).
// Stno and Edno set from code are clamped to the chosen fiscal year, put in
// order and become the keyboard anchors too.
#include "controls/KikanPanelBase.h"

class TxKikanPanel12 : public TxKikanPanelBase {
    Q_OBJECT
public:
    explicit TxKikanPanel12(QWidget *parent = nullptr);

    void SetKikan(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int sime);

    void setStno(int value) override;
    void setEdno(int value) override;
    // Sixteen-cell period number of the start and end cell.
    int StMonNo() const;
    int EdMonNo() const;
    int LastNo() const { return m_lastPanelNo; }
    int cellNum(int i) const;

    using TxKikanPanelBase::KakuteiBackColor;
    using TxKikanPanelBase::KakuteiFontColor;
    using TxKikanPanelBase::KakuteiMNo;
    using TxKikanPanelBase::KakuteiMode;
    using TxKikanPanelBase::setKakuteiBackColor;
    using TxKikanPanelBase::setKakuteiFontColor;
    using TxKikanPanelBase::setKakuteiMNo;
    using TxKikanPanelBase::setKakuteiMode;

private:
    void setRange(int st, int ed);

    int m_num[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    int m_lastPanelNo = 11;
};
