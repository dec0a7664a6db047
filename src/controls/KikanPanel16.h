#pragma once
// Period panel of sixteen cells: the twelve fiscal months, a quarter cell ("・")
// after every third month and the settlement cell ("決") right after the last
// month cell. The owner lays a fiscal year on it with SetKikan and reads the
// chosen cells back (Stno/Edno as cell indices, StMonthNo/EdMonthNo as period
// numbers, the settlement cell always 15).
#include "controls/KikanPanelBase.h"

class TxKikanPanel16 : public TxKikanPanelBase {
    Q_OBJECT
public:
    explicit TxKikanPanel16(QWidget *parent = nullptr);

    // Lays the fiscal year kishu..kimatu on the cells; kaisi is the first date that
    // may be chosen, sime the closing day (1..28, 99 month end; anything else beeps
    // and closes every month on kishu's date).
    void SetKikan(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int sime);

    // Stored as given (no clamp); the keyboard anchors stay where they were.
    void setStno(int value) override;
    // A value above LastNo becomes LastNo.
    void setEdno(int value) override;
    bool Kessan() const { return m_kessan; }
    void setKessan(bool value);
    int StMonthNo() const;
    int EdMonthNo() const;
    int LastNo() const { return m_lastPanelNo; }
    // Period number of a cell: its index, 15 for the settlement cell, -1 behind it.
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
    int m_num[16];
    int m_lastPanelNo = 15;
    bool m_kessan = true;
};
