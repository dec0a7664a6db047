// The order every road that reads or replaces a data set keeps on a
// stand-alone installation: the job's mark first, then the look that may put
// a killed job's stage in place, so that no other program's job runs in the
// folder while the look does. A look taken before the mark could roll a dead
// paste's decided stage over a restore that another program just finished.
#include "DataSentakuSeqFixture.h"
#include "RebuildRun.h"

#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuCopyPaste.h"
#include "datasets/DataSentakuDelete.h"
#include "foundation/FolderUtils.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDir>

#include <functional>

namespace {

QString jlLocal(const QString &AFolder) { return QDir::cleanPath(PathMap::toLocal(ExcludePathDelimiter(AFolder))); }

// Each look at AFolder during a road, and whether the road's mark was held then.
class JlLooks {
public:
    JlLooks(const QString &AFolder, TWorkMark::Kind AKind) : m_folder(jlLocal(AFolder)), m_kind(AKind)
    {
        SetLeftWorkHookForTests([this](const QString &AAt) {
            if (jlLocal(AAt) != m_folder)
                return;
            TFileLock probe(TWorkMark::FileName(m_kind, m_folder));
            held << (probe.acquire(TFileLock::Open::Existing) == TFileLock::Result::Held);
        });
    }
    ~JlLooks() { SetLeftWorkHookForTests({}); }
    QList<bool> held;

private:
    QString m_folder;
    TWorkMark::Kind m_kind;
};

} // namespace

class JobLookOrderTest : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        ensureCoreApp(); // the worker reports its end through the event loop
        DataSentakuSeqTest::SetUp();
    }
};

TEST_F(JobLookOrderTest, EveryRoadLooksWithItsMarkHeld)
{
    const QString empty = QStringLiteral("X:\\DATA\\0002");
    ASSERT_NO_FATAL_FAILURE(dataSet(1, "山田商事"));
    ASSERT_NO_FATAL_FAILURE(dataSet(3, "鈴木工業"));
    listRow(1, 2, empty, QString());
    ASSERT_NO_FATAL_FAILURE(backUpRow(3));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bk2")));
    open();
    TDataSentakuCopyPaste copy(*session);
    const struct {
        const char *road;
        QString folder;
        TWorkMark::Kind mark;
        std::function<bool()> run;
    } roads[] = {
        {"copy's source", folder(1), TWorkMark::Copy,
         [&] {
             focus(folder(1));
             return copy.Run();
         }},
        {"paste", empty, TWorkMark::Paste,
         [&] {
             focus(empty);
             return copy.Run();
         }},
        {"backup", folder(1), TWorkMark::Backup,
         [&] {
             focus(folder(1));
             return TDataSentakuBackupRestore(*session).Backup(QStringLiteral("X:\\bk2")) == 1;
         }},
        {"restore", folder(1), TWorkMark::Restore,
         [&] {
             SeqListBoxes agreed; // the data sets differ
             focus(folder(1));
             return TDataSentakuBackupRestore(*session).Restore(BackupFolder, false) == 1;
         }},
        {"rebuild", folder(3), TWorkMark::Rebuild, [&] { return krRebuild(*DM, folder(3), 0, {}); }},
        {"delete", folder(3), TWorkMark::Restore,
         [&] {
             SeqListBoxes agreed;
             focus(folder(3));
             return TDataSentakuDelete(*session).Run(true);
         }},
    };
    for (const auto &r : roads) {
        SCOPED_TRACE(r.road);
        sink.clear();
        JlLooks looks(r.folder, r.mark);
        EXPECT_TRUE(r.run()) << texts().join(QLatin1Char('|')).toStdString();
        // A key's status check and the row's refresh look before and after
        // (they start no job); the job's own look runs under its mark.
        EXPECT_TRUE(looks.held.contains(true)) << looks.held.size() << " looks, none under the mark";
    }
    // The copy's mark ends with the paste, every other with its job.
    for (const auto &r : roads)
        EXPECT_FALSE(QFileInfo::exists(TWorkMark::FileName(r.mark, r.folder))) << r.road;
    EXPECT_EQ(status(folder(1)), int(vqdsNone));
    EXPECT_EQ(status(empty), int(vqdsNone));
}
