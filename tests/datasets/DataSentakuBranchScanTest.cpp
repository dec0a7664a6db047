// The branch rows a merged data set's refresh reads from its sub-folders.
#include "DataSentakuSeqFixture.h"

#include "foundation/FileReplace.h"

// A job's stage in a merged data set's folder holds a whole database while
// the job runs (a receive's received one beside the database, a branch
// addition's new branch in a folder of its own): the refresh of the row takes
// only the branch folders for branch rows, never the stage.
TEST_F(DataSentakuSeqTest, AJobsStageInAMergedDataSetIsNoBranch)
{
    ASSERT_NO_FATAL_FAILURE(dataSet(3, "合算会社"));
    exec(local("DATA/0003/tvacc2.fdb"),
         QStringLiteral(
             "UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','合算データ区分','整数','1') "
             "MATCHING (AGROUP,ACODE)"));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0003/001")));
    copyDb("tvacc2", "DATA/0003/001");
    const struct {
        const char *job;
        QString item;     // what the stage replaces
        QString database; // the database in the stage
    } cases[] = {
        {"a receive", QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.fdb")},
        {"a branch addition", QStringLiteral("002"), QStringLiteral("002/tvacc2.fdb")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.job);
        TReplaceStage running(folder(3), {c.item});
        ASSERT_EQ(running.Make(), 0);
        const QString db = PathMap::toLocal(running.Item(c.database));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
        ASSERT_TRUE(QFile::copy(local("DATA/0003/001/tvacc2.fdb"), db));

        open();
        ASSERT_NO_FATAL_FAILURE(SeqRefreshRowOf(*DM, AppType, folder(3)));
        EXPECT_EQ(def(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE REC=3 AND GROUPID=1")),
                  QStringList{QStringLiteral("X:\\DATA\\0003\\001")});
        EXPECT_TRUE(QFileInfo::exists(db));
    }
}
