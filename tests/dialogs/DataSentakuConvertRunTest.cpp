// The selection dialog's migration button with a scripted converter: the
// first run exports an older data set into the converter's folder (or
// fails, or is cancelled), the migration builds the new data set in the
// focused empty row, and the second run finishes. The new folder (and the
// untouched list row of a failed run) are checked after each way out.
#include "ConvertStandIn.h"
#include "DialogTestFixture.h"

#include "database/DataConvertFb30.h"
#include "database/DataInfomation.h"
#include "dialogs/ConvertProgress.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DataSentakuModel.h"
#include "dialogs/DataSentakuShareHooks.h"
#include "foundation/AppInfo.h"
#include "foundation/MessageSink.h"
#include "foundation/ProcessLauncher.h"
#include "platform/os/RegistryStore.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

namespace {

using tvtest::ConvertStandIn;

class DataSentakuConvertRunTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        AppType = vqatSA;
        SystemDef.APPDATA = QStringLiteral("X:\\");
        SystemDef.APPTEMP = QStringLiteral("X:\\temp");
        SystemDef.INI = QStringLiteral("X:\\ini");
        SystemDef.USER = QStringLiteral("X:\\user");
        SystemDef.ROOT = QStringLiteral("X:\\root");
        for (const char *d : {"temp", "ini", "user", "root/bin_convert"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(d)));
        SystemDef.IBPATHDAT.clear();
        SystemDef.OPLevel = 9;
        SystemDef.KyoyuDataAutoCopy = 0;
        SystemDef.DataHasonCheck = 0;
        // The converter is there and the older product is installed.
        QFile exe(local("root/bin_convert/RaReroRazo.exe"));
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.close();
        qputenv("TV_REGISTRY", local("registry.ini").toLocal8Bit());
        {
            RegistryStore reg(RegistryStore::Root::LocalMachine);
            ASSERT_TRUE(reg.openKey(AppInfo.ComRegKey + QLatin1Char('\\') + AppInfo.RegKey + QStringLiteral("160"), true));
            ASSERT_TRUE(reg.writeString(QStringLiteral("Version"), QStringLiteral("16.0.0")));
        }
        ConvertStandIn::installTemplates(local("root"));
        listRow(1, 2, QStringLiteral("X:\\DATA\\0002"), QString());
        Fb15OpCode = 0;
        Fb15AppType = -1;
    }
    void TearDown() override
    {
        SetConverterRunForTests({});
        qunsetenv("TV_REGISTRY");
        DialogDbTest::TearDown();
    }

    static QString sourceDb()
    {
        static QTemporaryDir dir;
        static QString db = ConvertStandIn::createSourceDataSet(QDir(dir.path()), 100);
        return db;
    }
    // What the converter's first run leaves in its folder.
    void exportOldDataSet(int datatype, int codetype)
    {
        const QDir folder(local("user/convert_fb15"));
        tvtest::ConvertInfoFile info;
        info.opcode = 12;
        info.apptype = 0;
        info.datatype = datatype;
        info.codetype = codetype;
        info.sqlcount = ConvertStandIn::exportDataSet(sourceDb(), folder);
        ConvertStandIn::writeInfo(folder, info);
    }
    TDataInfomationRec info(const QString &path) const
    {
        TDataInfomation r;
        TDataInfomationRec rec;
        r.ReadIniFile(path, rec);
        return rec;
    }
    void run(const std::function<void(TDataSentakuBox &)> &act)
    {
        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<TDataSentakuBox *>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no selection dialog";
                return;
            }
            acted = true;
            act(*box);
            if (box->isVisible())
                box->done(mrCancel);
        });
        SyoriKidou(DataSentakuProcessName, 1, QStringLiteral("SyoriType=0"));
        EXPECT_TRUE(acted);
    }
    static int rowOfFolder(TDataSentakuBox &box, const QString &folder)
    {
        for (int r = 0; r < box.model()->rowCount(); ++r)
            if (!box.model()->row(r).Branch && box.GetLocalDataPath(r).compare(folder, Qt::CaseInsensitive) == 0)
                return r;
        return -1;
    }
    static void focus(TDataSentakuBox &box, int row)
    {
        box.FocusRow(row);
        box.cxGrid1()->setFocus();
        box.UpdateFunctionKeys();
    }
};

// One scripted converter: the first run's way out, the second run's.
struct ScriptedConverter {
    TConvertRunResult first;
    TConvertRunResult second;
    int exportDataType = 1; // 0: the first run exports nothing
    std::function<void(int, int)> exportTo;
    QList<QStringList> calls;
    bool blockedDuringFirst = false;
    std::function<bool()> blocked;
    TConvertRunResult operator()(const QString &, const QStringList &args)
    {
        calls << args;
        if (args.contains(QStringLiteral("-finalize")))
            return second;
        blockedDuringFirst = blocked();
        // Data type 2 comes with code type 5, which has no template.
        if (exportDataType != 0)
            exportTo(exportDataType, exportDataType == 2 ? 5 : 1);
        return first;
    }
};

TEST_F(DataSentakuConvertRunTest, ScriptedConverterRunsEndWithTheirMessageAndTheNewFolder)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    const TConvertRunResult ok{true, false, 1, {}};
    const TConvertRunResult cancelled{true, true, 0, {}};
    struct Case {
        const char *name;
        TConvertRunResult first;
        int exportDataType;
        TConvertRunResult second;
        QString message;
        int runs;
        bool migrated;
    };
    const QList<Case> cases = {
        {"cancelled first run", cancelled, 0, ok, QStringLiteral("データ移行を中止しました。"), 1, false},
        {"unknown data system", ok, 2, ok, QStringLiteral("データ移行が失敗しました。"), 1, false},
        {"cancelled second run", ok, 1, cancelled, QStringLiteral("データ移行を中止しました。"), 2, false},
        {"migrated", ok, 1, ok, QStringLiteral("データ移行をおこないました。"), 2, true},
    };
    const QString folder = QStringLiteral("X:\\DATA\\0002");
    run([&](TDataSentakuBox &box) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            QDir(local("user/convert_fb15")).removeRecursively();
            ScriptedConverter converter;
            converter.first = c.first;
            converter.second = c.second;
            converter.exportDataType = c.exportDataType;
            converter.exportTo = [this](int datatype, int codetype) { exportOldDataSet(datatype, codetype); };
            converter.blocked = [&box] { return box.InputBlocked(); };
            SetConverterRunForTests(std::ref(converter));
            sink.clear();
            focus(box, rowOfFolder(box, folder));
            box.btnDataConvertClick();

            ASSERT_EQ(converter.calls.size(), c.runs);
            EXPECT_TRUE(converter.blockedDuringFirst);
            EXPECT_FALSE(box.InputBlocked());
            ASSERT_GE(sink.count(), 1);
            EXPECT_EQ(sink.last().text, c.message);
            // Nothing but the outcome's own message (a failed migration has
            // removed its folder already: no second error about it).
            EXPECT_EQ(sink.count(), 1) << sink.last().text.toStdString();
            if (!c.migrated) {
                EXPECT_FALSE(QFileInfo::exists(local("DATA/0002"))) << "the new folder stays";
                EXPECT_EQ(def(QStringLiteral("SELECT COALESCE(SHOUGOU,'') FROM DATALIST WHERE GROUPID=1 AND REC=2")),
                          QStringList{QString()});
                continue;
            }
            // The second run finishes with the values the migration read.
            EXPECT_EQ(converter.calls[1], (QStringList{"-dummy", "-finalize", "-handle",
                                                       QString::number(qint64(box.winId())), "-apptype", "0",
                                                       "-fb15_opcode", "12", "-fb15_apptype", "0"}));
            const QString db = local("DATA/0002/tvacc2.fdb");
            ASSERT_TRUE(QFileInfo(db).isFile());
            EXPECT_EQ(rows(db, QStringLiteral("SELECT MAJOR||'.'||MINOR1||'.'||MINOR2 FROM ACCVERSION")),
                      QStringList{QStringLiteral("17.0.0")});
            EXPECT_EQ(rows(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")),
                      rows(sourceDb(), QStringLiteral("SELECT COUNT(*) FROM SIWAKE")));
            EXPECT_EQ(info(folder).Status, vqdsNone);
        }
    });
}

// The progress window behind the migration's progress interface: labels from
// the screen thread show at once, labels from the migration's worker reach the
// window through its events, in order.
TEST(ConvertProgressDialog, LabelsReachTheInformationLineFromAnyThread)
{
    ensureGuiApp();
    TxAnimeProgressDialog dialog;
    dialog.SetCaption(QStringLiteral("データ移行"));
    dialog.SetInfoLabel(QStringLiteral("準備中…"));
    TConvertProgressDialog progress(dialog);
    IConvertProgress &p = progress;
    p.BringToFront(); // no window yet: nothing to do
    p.SetInfoLabel(QStringLiteral("分散データの移行中( 42％ )…"));
    EXPECT_EQ(dialog.InfoLabel(), QStringLiteral("分散データの移行中( 42％ )…"));

    std::thread worker([&p] {
        p.SetInfoLabel(QStringLiteral("データの移行中( 10％ )…"));
        p.SetInfoLabel(QStringLiteral("データの移行中( 20％ )…"));
        p.BringToFront();
    });
    worker.join();
    EXPECT_EQ(dialog.InfoLabel(), QStringLiteral("分散データの移行中( 42％ )…"));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.InfoLabel(), QStringLiteral("データの移行中( 20％ )…"));
}

} // namespace
