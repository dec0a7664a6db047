#pragma once
// The progress dialog as the migration's progress interface: labels go to
// its information line, and its window comes to the front when a run starts.
#include "controls/AnimeProgressDialog.h"
#include "database/DataConvertFb30.h"

#include <QWidget>

class TConvertProgressDialog : public IConvertProgress {
public:
    explicit TConvertProgressDialog(TxAnimeProgressDialog &ADialog) : m_dialog(ADialog) {}
    void SetInfoLabel(const QString &AValue) override { m_dialog.SetInfoLabel(AValue); }
    void BringToFront() override
    {
        if (QWidget *w = m_dialog.Handle()) {
            w->raise();
            w->activateWindow();
        }
    }

private:
    TxAnimeProgressDialog &m_dialog;
};
