/*
 * Builds the state the cloud transfer tests start from: a local data set, a fake server holding
 * its package, and a core whose steps are recorded. The package is made while the marker row in
 * ACCREG reads 送信時, and the local row is then changed to 受信前, so the marker shows whether a
 * receive replaced the data set. The remaining helpers read back what a transfer may change: the
 * area's share state, the receive time, the file's inode and stray work files.
 */
#pragma once
// A data set with cloud area 3 on the fake member server, the package of the
// data set as sent from another computer in the area, and a recorded core.
#include "TusinTestSupport.h"
#include "communication/DataTusinCore.h"
#include "communication/TusinZip.h"
#include "TransferDataSetFixture.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <sys/stat.h>

namespace cloudfix {
const QString Serial = QStringLiteral("S1234");
const QString Id = QStringLiteral("ID9");
const QString Entry = QStringLiteral("一覧の名前");
const QString StampTime = QStringLiteral("2026/12/14 09:08:07");
} // namespace cloudfix
using namespace cloudfix;

class CloudTransferTest : public TransferDataSetTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        SetUpTransferDataSet(Entry);
        // A failed ASSERT in the call above returns only from that function, so the failure has to
        // be checked here.
        if (HasFatalFailure())
            return;
        exec(m_dat, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '送信時')"));
        // The operator may use the data set (the connection checks it).
        exec(m_dat, QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10012, '00')"));
        exec(m_dat, QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10012, '00')"));
        m_core = std::make_unique<TDataTusinCore>();
        m_core->Settings = FakeSettings(m_server);
        m_core->Settings.StepPauseMs = 0;
        m_core->Sserial = Serial;
        m_core->MyNumberStore = &m_store;
        m_core->HIBPATHDAT = QStringLiteral("X:\\DATA\\0012");
        m_core->SetIdentity(QStringLiteral("0025山田"), QStringLiteral("PC-01"));
        m_core->Hooks.StepLine = [this](int n, const QString &t, TTusinStepState) {
            m_steps << QString::number(n) + QLatin1Char(' ') + t;
        };
        m_core->Hooks.HideProgress = [this] { ++m_hidden; };
        AccInf.WEB_HOLDER = Id;
        AccInf.PASWORD = QStringLiteral("pw12");
        AccInf.CLOUD_LINE = 3;
        AccInf.SHOUGOU = QStringLiteral("株式会社デモ商事");
        AccInf.KISHU = TDateTime::fromDate(QDate(2024, 4, 1));
        AccInf.KIMATU = TDateTime::fromDate(QDate(2025, 3, 31));
        uploadPackage();
        AccInf.ENTTEXT = Entry;
        m_core->HENTTEXT = Entry;
        tvtest::FakeArea a;
        a.DataName = Entry;
        a.Password = QStringLiteral("pw12");
        m_server.setArea(Serial, Id, 3, a);
        // uploadPackage() leaves kind 20 (send) behind, so the receive kind is set after it.
        m_core->FProcType = 21;
        ASSERT_TRUE(m_core->fnServerInfo());
        // Drops the requests made by fnServerInfo(), so a test's trace starts with its own first
        // request.
        m_server.clearTrace();
        m_server.switches().ServerTime = StampTime;
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
        // Taken after the last setup write. A data set swapped for another file would show a
        // different inode even with equal contents.
        m_inode = inode();
    }
    void TearDown() override
    {
        m_core.reset();
        m_server.stop();
        DataListTest::TearDown();
    }

    // The package of the data set as sent from another computer.
    void uploadPackage()
    {
        // Needs AccInf.PASWORD set beforehand, because the package password is derived from it.
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0012")));
        m_core->FProcType = 20;
        ASSERT_TRUE(m_core->fnSousinBackup(true, QStringLiteral("X:\\tmp\\ComS\\") + m_core->BackupFileName()));
        DM->fnAccDatDisConnected();
        ASSERT_TRUE(TusinZipCreate(local("tmp/ComS/cpacc.fbk3"), remote(),
                                   m_core->PackagePassword(AccInf.PASWORD)));
        QFile::remove(local("tmp/ComS/cpacc.fbk3"));
        // QFile::copy does not overwrite, so an earlier kept package must go first when a test
        // calls this again.
        QFile::remove(local("package.keep"));
        ASSERT_TRUE(QFile::copy(remote(), local("package.keep")));
    }
    // Restores the package after a test has cut, deleted or replaced it, without a new backup.
    void uploadPackageAgain()
    {
        QFile::remove(remote());
        ASSERT_TRUE(QFile::copy(local("package.keep"), remote()));
    }
    QString remote() { return m_server.ftpRoot(Id) + QStringLiteral("/03/cpacc.wen3"); }
    QString marker() const
    {
        // More than one matching row would give a comma-joined text and fail the comparison.
        return rows(m_dat, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='t'")).join(QLatin1Char(','));
    }
    QString cloudTime() const
    {
        // Gives an empty string when there is no row.
        return rows(m_dat, QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(30)) FROM ACCDEF1 WHERE REC=1")).value(0);
    }
    ino_t inode() const
    {
        struct stat st {};
        return ::stat(QFile::encodeName(m_dat).constData(), &st) == 0 ? st.st_ino : 0;
    }
    // Files left in the work folders and beside the data set.
    QStringList leftovers() const
    {
        QStringList out;
        for (const char *dir : {"tmp", "apptmp", "DATA/0012"}) {
            QDirIterator it(local(dir), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo f(it.next());
                // Folders are not reported, and these two names are skipped in all three trees, so
                // a received copy under apptmp does not count either.
                if (f.isFile() && f.fileName() != QLatin1String("tvacc2.fdb") && f.fileName() != QLatin1String("tvacc2.ini"))
                    out << f.filePath();
            }
        }
        return out;
    }
    // "1" while the area is free, "2" while a computer holds it.
    QString share() { return m_server.area(Serial, Id, 3).Share; }

    std::unique_ptr<TDataTusinCore> m_core;
    QStringList m_steps;
    int m_hidden = 0;
    ino_t m_inode = 0;
};
