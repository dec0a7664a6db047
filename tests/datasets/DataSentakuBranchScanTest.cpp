// The branch rows a merged data set's refresh reads from its sub-folders.
#include "DataSentakuSeqFixture.h"

#include "foundation/FileReplace.h"

// A job's stage beside the database of a merged data set holds a whole
// database while the job runs (a receive's received one): the refresh of the
// row takes only the branch folders for branch rows, never the stage.
TEST_F(DataSentakuSeqTest, AJobsStageInAMergedDataSetIsNoBranch)
{
    ASSERT_NO_FATAL_FAILURE(dataSet(3, "合算会社"));
    exec(local("DATA/0003/tvacc2.fdb"),
         QStringLiteral(
             "UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','合算データ区分','整数','1') "
             "MATCHING (AGROUP,ACODE)"));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0003/001")));
    copyDb("tvacc2", "DATA/0003/001");
    TReplaceStage running(folder(3), {QStringLiteral("tvacc2.fdb")});
    ASSERT_EQ(running.Make(), 0);
    ASSERT_TRUE(
        QFile::copy(local("DATA/0003/001/tvacc2.fdb"), PathMap::toLocal(running.Item(QStringLiteral("tvacc2.fdb")))));

    open();
    ASSERT_NO_FATAL_FAILURE(SeqRefreshRowOf(*DM, AppType, folder(3)));
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE REC=3 AND GROUPID=1")),
              QStringList{QStringLiteral("X:\\DATA\\0003\\001")});
    EXPECT_TRUE(QFileInfo::exists(PathMap::toLocal(running.Item(QStringLiteral("tvacc2.fdb")))));
}
