// The maintenance keys of the selection dialog driven through its keys and
// buttons over a stand-alone system database with two groups, and the folder
// choosers of backup and restore.
#include "DialogTestFixture.h"

#include "database/DataInfomation.h"
#include "datasets/DataSetMaintenance.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DataSentakuModel.h"
#include "dialogs/FileOperationBox.h"
#include "dialogs/ListMessageBox.h"
#include "foundation/MessageSink.h"
#include "foundation/ProcessLauncher.h"
#include "foundation/RegIniValues.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

struct ListAnswers {
    QList<TListMessage> asked;
    bool answer = true;
    TListAskProc previous;
    TListMessageProc previousShow;
    ListAnswers()
    {
        previous = SetListAskProc([this](const TListMessage &m) {
            asked << m;
            return answer;
        });
        previousShow = SetListMessageProc([this](const TListMessage &m) { asked << m; });
    }
    ~ListAnswers()
    {
        SetListAskProc(previous);
        SetListMessageProc(previousShow);
    }
};

} // namespace

class DataSentakuMaintenanceTest : public DialogDbTest {
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        AppType = vqatSA;
        SystemDef.APPDATA = QStringLiteral("X:\\");
        SystemDef.APPTEMP = QStringLiteral("X:\\temp");
        SystemDef.INI = QStringLiteral("X:\\ini");
        SystemDef.USER = QStringLiteral("X:\\user");
        for (const char *d : {"temp", "ini", "user"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(d)));
        SystemDef.IBPATHDAT.clear();
        SystemDef.OPLevel = 9; // every data set open to the operator
        dataSet(1, "A-01", "山田商事");
        listRow(1, 2, QStringLiteral("X:\\DATA\\0002"), QString());
        listRow(2, 1, QStringLiteral("X:\\DATA\\0001"), QStringLiteral("別グループ"), {{"DATACODE", QStringLiteral("999")}});
    }

    void dataSet(int rec, const char *code, const char *name)
    {
        const QString sub = QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir(m_root).mkpath(sub));
        copyDb("tvacc2", sub.toLatin1().constData());
        const QString path = QStringLiteral("X:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0'));
        listRow(1, rec, path, QString::fromUtf8(name),
                {{"VER_MAJOR", 17}, {"VER_TEXT", QStringLiteral("17.0.0")}, {"DATACODE", QString::fromUtf8(code)}});
        TDataInfomation w;
        TDataInfomationRec info;
        ASSERT_EQ(w.GetDataInfoRec(path, info), 1);
        info.Status = vqdsNone;
        info.Code = QString::fromUtf8(code);
        info.DataListName = QString::fromUtf8(name);
        w.WriteIniFile(path, DataIniSectionInfo, info);
        w.WriteIniFile(path, DataIniSectionStatus, info);
    }

    int status(const QString &path) const
    {
        TDataInfomation r;
        TDataInfomationRec info;
        r.ReadIniFile(path, info);
        return int(info.Status);
    }

    // Opens the dialog as the main program does and acts on it.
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
            if (box.GetLocalDataPath(r).compare(folder, Qt::CaseInsensitive) == 0)
                return r;
        return -1;
    }
    static void press(TDataSentakuBox &box, int row, Qt::Key key)
    {
        box.FocusRow(row);
        box.cxGrid1()->setFocus();
        box.UpdateFunctionKeys();
        QTest::keyClick(box.cxGrid1(), key);
    }
};

TEST_F(DataSentakuMaintenanceTest, F2MarksTheSourceAndPastesOntoAnEmptyRow)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    run([&](TDataSentakuBox &box) {
        const int src = rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"));
        const int dst = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        ASSERT_GE(src, 0);
        ASSERT_GE(dst, 0);
        // Marking and pasting onto the own row ends the copy.
        press(box, src, Qt::Key_F2);
        EXPECT_TRUE(box.CopyMarked()) << box.FKey(dskF2)->text().toStdString();
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 6);
        EXPECT_EQ(box.FKey(dskF2)->text(), QStringLiteral("F2:貼り付け"));
        shot(&box, "data_sentaku_copy_marked");
        press(box, src, Qt::Key_F2);
        EXPECT_FALSE(box.CopyMarked());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 1);
        // Escape abandons a marked copy.
        press(box, src, Qt::Key_F2);
        QTest::keyClick(box.cxGrid1(), Qt::Key_Escape);
        EXPECT_FALSE(box.CopyMarked());
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 1);
        // Onto the empty row.
        press(box, src, Qt::Key_F2);
        press(box, dst, Qt::Key_F2);
        EXPECT_FALSE(box.CopyMarked());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 1);
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0002")), 1);
        const int pasted = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        EXPECT_EQ(box.GetRowRec(pasted).DataListName, QStringLiteral("山田商事～コピー"));
    });
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=1 AND REC=2")),
              QStringList{QStringLiteral("山田商事～コピー")});
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=2 AND REC=1")), QStringList{QStringLiteral("別グループ")});
    EXPECT_TRUE(QFileInfo(local("DATA/0002/tvacc2.fdb")).isFile());
}

TEST_F(DataSentakuMaintenanceTest, F5RefusesTheLastDataSetAndDeletesOnlyAfterAgreement)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    SystemDef.IBPATHDAT = QStringLiteral("X:\\DATA\\0001");
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"));
        press(box, row, Qt::Key_F5);
        EXPECT_EQ(sink.last().text, QStringLiteral("このデータは前回起動データのため削除は行えません。"));
        EXPECT_TRUE(answers.asked.isEmpty());
        SystemDef.IBPATHDAT.clear();
        answers.answer = false;
        press(box, row, Qt::Key_F5);
        ASSERT_EQ(answers.asked.size(), 1);
        EXPECT_EQ(answers.asked[0].Agree, QStringLiteral("データの削除に同意します"));
        EXPECT_TRUE(QFileInfo(local("DATA/0001/tvacc2.fdb")).isFile());
        answers.answer = true;
        press(box, row, Qt::Key_F5);
        EXPECT_FALSE(QFileInfo::exists(local("DATA/0001")));
    });
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=2 AND REC=1")), QStringList{QStringLiteral("別グループ")});
}

TEST_F(DataSentakuMaintenanceTest, NewDataWithoutItsCreatorMakesNoFolder)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        press(box, row, Qt::Key_F3);
        EXPECT_TRUE(sink.last().text.contains(QStringLiteral("ZoDaverIzo")));
    });
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0002")));
}

TEST_F(DataSentakuMaintenanceTest, BackupAndRestoreThroughTheChoosers)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    ListAnswers answers;
    run([&](TDataSentakuBox &box) {
        const int row = rowOfFolder(box, QStringLiteral("X:\\DATA\\0001"));
        // The work folder is refused, then the user folder is taken.
        QTimer::singleShot(0, [&] {
            auto *c = qobject_cast<TFileOperationBox *>(QApplication::activeModalWidget());
            ASSERT_TRUE(c);
            shot(c, "file_operation_backup");
            c->cmbFileSelect()->setEditText(QStringLiteral("X:\\temp"));
            c->btnOK()->click();
            EXPECT_TRUE(c->isVisible());
            EXPECT_EQ(sink.last().text, QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"));
            c->cmbFileSelect()->setEditText(QStringLiteral("X:\\user"));
            c->btnOK()->click();
        });
        press(box, row, Qt::Key_F6);
        EXPECT_TRUE(QFileInfo(local("user/tvacc2.fbk")).isFile());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0001")), 1);

        const int empty = rowOfFolder(box, QStringLiteral("X:\\DATA\\0002"));
        QTimer::singleShot(0, [&] {
            auto *c = qobject_cast<TFileOperationBoxEx1 *>(QApplication::activeModalWidget());
            ASSERT_TRUE(c);
            EXPECT_EQ(c->cmbFileSelect()->currentText(), QStringLiteral("X:\\user"));
            shot(c, "file_operation_restore");
            c->btnOK()->click();
        });
        press(box, empty, Qt::Key_F7);
        EXPECT_TRUE(answers.asked.isEmpty());
        EXPECT_TRUE(QFileInfo(local("DATA/0002/tvacc2.fdb")).isFile());
        EXPECT_EQ(status(QStringLiteral("X:\\DATA\\0002")), 1);
    });
    EXPECT_EQ(ReadIniValue(QStringLiteral("X:\\ini\\history.ini"), QStringLiteral("DataBackFolder"), QStringLiteral("HIST1"), QString())
                  .toString(),
              QStringLiteral("X:\\user"));
}

TEST_F(DataSentakuMaintenanceTest, ChooserHistoryKeepsEightAndTheSecondChoiceClosesOnAnEmptyList)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    WriteIniSectionList(QStringLiteral("X:\\ini\\history.ini"), QStringLiteral("DataBackFolder"),
                        {QStringLiteral("HIST1=X:\\f0"), QStringLiteral("FOREIGN=X:\\zz")});
    TFileOperationBox box;
    auto prepare = [&] {
        box.ProcType = 3;
        box.IniWrite = true;
        box.IniFolder = QStringLiteral("X:\\ini");
        box.IniFile = QStringLiteral("history.ini");
        box.IniSection = QStringLiteral("DataBackFolder");
        box.DefaultFolder = QStringLiteral("X:\\user");
        box.setPrepare(true);
    };
    prepare();
    EXPECT_EQ(box.cmbFileSelect()->count(), 3); // both remembered lines and the default
    EXPECT_EQ(box.cmbFileSelect()->itemText(1), QStringLiteral("X:\\zz"));
    for (int i = 1; i <= 9; ++i) {
        prepare();
        box.cmbFileSelect()->setEditText(QStringLiteral("X:\\f%1").arg(i));
        box.btnOK()->click();
        EXPECT_EQ(box.ResultFilePath(), QStringLiteral("X:\\f%1").arg(i));
    }
    prepare();
    box.cmbFileSelect()->setEditText(QStringLiteral("X:\\f5"));
    box.btnOK()->click();
    const QString section = ReadIniSectionText(QStringLiteral("X:\\ini\\history.ini"), QStringLiteral("DataBackFolder"));
    const QStringList lines = section.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("HIST1=X:\\f5"));
    EXPECT_EQ(lines[1], QStringLiteral("HIST2=X:\\f9"));
    EXPECT_EQ(lines[7], QStringLiteral("HIST8=X:\\f2"));
    EXPECT_FALSE(section.contains(QStringLiteral("zz")));

    TFileOperationBoxEx1 ex;
    ex.ProcType = 2;
    ex.setCheckedBtn(2);
    ex.setPrepare(true);
    ex.show();
    EXPECT_EQ(ex.cmbFileSelect()->count(), 0);
    EXPECT_FALSE(ex.cmbFileSelect()->isEnabled());
    ex.btnOK()->click();
    EXPECT_EQ(ex.result(), int(mrOk));
    EXPECT_EQ(ex.CheckedBtn(), 2);
    ex.setCheckedBtn(1);
    EXPECT_TRUE(ex.cmbFileSelect()->isEnabled());
}

TEST(ListMessageBoxAsk, OkWaitsForTheAgreement)
{
    ensureGuiApp();
    TListMessage m = CompareDataInfoMessage(QStringLiteral("復元"), {QStringLiteral("会社名に違いがありました。")});
    TListMessageBox box(m);
    auto *agree = box.findChild<QCheckBox *>();
    ASSERT_TRUE(agree);
    EXPECT_EQ(agree->text(), QStringLiteral("データ復元処理の続行に同意します。"));
    QPushButton *ok = nullptr;
    for (QPushButton *b : box.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("OK"))
            ok = b;
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->isEnabled());
    agree->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());
    box.show();
    if (!qgetenv("TV_SHOT_DIR").isEmpty())
        box.grab().save(QString::fromLocal8Bit(qgetenv("TV_SHOT_DIR")) + QStringLiteral("/list_message_agree.png"));
}
