// The progress dialog behind the migration's progress interface.
#include "controls/ConvertProgress.h"

#include <gtest/gtest.h>

#include "GuiTestApp.h"

#include <QApplication>

namespace {

TEST(ConvertProgressDialog, LabelsReachTheInformationLine)
{
    guiTestApp();
    TxAnimeProgressDialog dialog;
    dialog.SetCaption(QStringLiteral("データ移行"));
    dialog.SetInfoLabel(QStringLiteral("準備中…"));
    TConvertProgressDialog progress(dialog);
    IConvertProgress &p = progress;
    p.BringToFront(); // no window yet: nothing to do
    p.SetInfoLabel(QStringLiteral("分散データの移行中( 42％ )…"));
    EXPECT_EQ(dialog.InfoLabel(), QStringLiteral("分散データの移行中( 42％ )…"));
}

} // namespace
