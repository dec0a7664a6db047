#pragma once
// The data set of folder "X:\DATA\0012" in list row 1, the work folders of a
// transfer under the test root and the fake member server running: what the
// send and receive tests start from.
#include "TusinTestSupport.h"
#include "foundation/GlobalRecords.h"
#include "datasets/DataListFixture.h"

#include <QDir>

class TransferDataSetTest : public DataListTest {
protected:
    void SetUpTransferDataSet(const QString &AEntry)
    {
        DataListTest::SetUp();
        ASSERT_TRUE(m_server.start());
        for (const char *sub : {"DATA/0012", "tmp/ComS", "tmp/ComR", "apptmp"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(sub)));
        copyDb("tvacc2", "DATA/0012");
        m_dat = local("DATA/0012/tvacc2.fdb");
        SystemDef.TEMP = QStringLiteral("X:\\tmp");
        SystemDef.APPTEMP = QStringLiteral("X:\\apptmp");
        listRow(1, 12, QStringLiteral("X:\\DATA\\0012"), AEntry);
    }

    // A file in the place the running send ("ComS") or receive ("ComR")
    // works in; empty unless there is exactly one place.
    QString jobPlaceFile(const char *AFolder, const QString &AName) const
    {
        const QDir dir(local(QStringLiteral("tmp/") + QString::fromLatin1(AFolder)));
        const QStringList places = dir.entryList({QStringLiteral("~wp_*")}, QDir::Dirs | QDir::Hidden);
        return places.size() == 1 ? dir.filePath(places.first() + QLatin1Char('/') + AName) : QString();
    }

    tvtest::FakeMemberServer m_server;
    QString m_dat;
    NoMyNumberStore m_store;
};
