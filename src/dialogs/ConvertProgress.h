#pragma once
// The progress window as the migration's progress interface: labels go to its
// information line, and its window comes to the front when a run starts. The
// migration runs on a worker behind the window, so both calls may come from a
// worker thread.
#include "controls/WorkRunner.h"
#include "database/DataConvertFb30.h"

class TConvertProgressDialog : public IConvertProgress {
public:
    explicit TConvertProgressDialog(TxAnimeProgressDialog &ADialog) : m_hook(ADialog) {}
    void SetInfoLabel(const QString &AValue) override { m_hook.SetInfoLabel(AValue); }
    void BringToFront() override { m_hook.BringToFront(); }

private:
    TProgressWindowHook m_hook;
};
