#pragma once
// Period panel of four quarter cells ("1".."4") or two half-year cells ("上",
// "下"). Plain Right on the last selectable cell starts again at the first.
#include "controls/KikanPanelBase.h"

class TxKikanPanel4 : public TxKikanPanelBase {
    Q_OBJECT
public:
    explicit TxKikanPanel4(QWidget *parent = nullptr);

    void SetKikan(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int sime);

    // Stored as given (no clamp).
    void setStno(int value) override;
    void setEdno(int value) override;
    int BtnCnt() const { return m_btnCnt; }
    // Only 2 and 4 are taken.
    void setBtnCnt(int value);

protected:
    int layoutCount() const override { return m_btnCnt; }
    void moveStart(bool right) override;

private:
    int m_btnCnt = 4;
};
