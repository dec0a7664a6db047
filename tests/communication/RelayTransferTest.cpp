// Relay-area sends and receives of the open data set, and the send to the
// fixed relay folder of a process kind, over the fake member server.
#include "CloudTransferFixture.h"

#include "database/DataModule.h"

namespace {
// Control requests by code and the FTP commands that change or check a file.
QStringList relayTrace(const QStringList &ATrace)
{
    // An entry starting with REQ adds its Scode number and one starting with FTP adds the command
    // name after those four characters, both in trace order. A plain send therefore reads as 1721,
    // SIZE, STOR, SIZE, 1821. Entries that match neither form are dropped, so other FTP commands
    // do not disturb the comparison.
    QStringList out;
    for (const QString &t : ATrace) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Scode=(\\d+)")).match(t);
        if (t.startsWith(QLatin1String("REQ ")) && m.hasMatch())
            out << m.captured(1);
        else if (t.startsWith(QLatin1String("FTP ")))
            for (const char *cmd : {"SIZE", "RNFR", "STOR", "RETR", "DELE"})
                if (t.mid(4).startsWith(QLatin1String(cmd)))
                    out << QString::fromLatin1(cmd);
    }
    return out;
}
// The tests compare message texts whole, so the leading ideographic space, the line breaks and the
// trailing space belong to the expected value. The No.2 comes from the focused row: row 1 counts
// from zero and stands for area 2.
const QString ConfirmSend = QStringLiteral("　\r\n中継サーバーの No.2 フォルダに、現在利用中のデータを送信します。実行しますか？\r\n ");
const QString ConfirmRecv =
    QStringLiteral("　\r\n受信処理を開始します。現在利用中のデータが中継サーバーのデータで上書きされます。実行しますか？\r\n ");
const QString SendDone = QStringLiteral("　\r\nデータ送信処理が終了しました。\r\n ");
const QString RecvDone = QStringLiteral("　\r\nデータ受信処理が終了しました。\r\n ");
} // namespace

// The data set open in the data module, relay area 2 focused.
class RelayTransferTest : public CloudTransferTest {
protected:
    void SetUp() override
    {
        CloudTransferTest::SetUp();
        SystemDef.IBPATHDAT = QStringLiteral("X:\\DATA\\0012");
        AccInf.NENDO = 2024;
        // Major 15 and minor 1 reach the server as 1501, the minor padded to two digits.
        AccInf.DataVerMajor = 15;
        AccInf.DataVerMinor = 1;
        m_core->FProcType = 1;
        // Rows count from zero and areas from one, so row 1 means area 2, folder 02 on the server,
        // and index 1 in GridCells and Pas_Word.
        m_core->FocusedRow = 1;
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), SystemDef.IBPATHDAT));
        // This text marks the state that gets sent. Tests later overwrite it locally and read it
        // back through marker() to tell whether a receive replaced the data set.
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='送った' WHERE AGROUP='t'"));
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, so the connection may not be
        // open here. If it is, it has to be closed before the base class cleans up.
        if (DM->IBDatabaseDAT.isConnected())
            DM->fnAccDatDisConnected();
        CloudTransferTest::TearDown();
    }
    QString relayFile(int AArea, const QString &AId = Id)
    {
        // The area number becomes a two-digit folder name, so area 2 gives /02/tvacc.wen3 below
        // the FTP root of the given ID.
        return m_server.ftpRoot(AId) + QStringLiteral("/%1/tvacc.wen3").arg(AArea, 2, 10, QLatin1Char('0'));
    }
    // Sends the data set into area 2 and reads the areas for a receive.
    void sendToArea2()
    {
        // fnDataSousin returns false on success. The order here matters: the send carries the old
        // text, fnServerInfo then loads the area list the receive checks against, and the local
        // text changes last, so sent and local data differ.
        ASSERT_FALSE(m_core->fnDataSousin());
        m_core->FProcType = 2;
        ASSERT_TRUE(m_core->fnServerInfo());
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
        // Taken after the update, so a later comparison covers just what the receive does to the
        // file.
        m_inode = inode();
        m_sink.clear();
        m_server.clearTrace();
    }
};

// A full round trip: the marker text is sent, overwritten locally and must come back with the
// receive. This proves the content of the package and not just the messages and requests around
// it.
TEST_F(RelayTransferTest, SendThenReceiveThroughArea2)
{
    EXPECT_FALSE(m_core->fnDataSousin());
    // One confirmation and one completion message. No answer is queued, and the send goes ahead on
    // the default answer of the sink.
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_EQ(m_sink.entries()[0].text, ConfirmSend);
    EXPECT_EQ(m_sink.entries()[0].type, MsgType::Confirmation);
    EXPECT_EQ(m_sink.last().text, SendDone);
    EXPECT_EQ(m_sink.last().buttons, MsgButtons::Yes);
    const QStringList trace = m_server.trace();
    // The second SIZE checks the upload before 1821 reports completion, so the server is not told
    // of a file whose size is wrong. The absence of RNFR and DELE shows that no old file was
    // renamed or deleted.
    EXPECT_EQ(relayTrace(trace), (QStringList{"1721", "SIZE", "STOR", "SIZE", "1821"}))
        << trace.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(trace.filter(QStringLiteral("Scode=1821&sSno=S1234&sFName=ID9&fSname=02&fSg=")).isEmpty());
    EXPECT_TRUE(trace.filter(QStringLiteral("Scode=1834")).isEmpty());
    EXPECT_TRUE(QFile::exists(relayFile(2)));
    EXPECT_FALSE(QFile::exists(relayFile(2) + QStringLiteral("bak")));
    // The completion request also has to leave its details in the server's record of the area,
    // which later receives read.
    const tvtest::FakeArea a = m_server.area(Serial, Id, 2);
    EXPECT_EQ(a.DataName, Entry);
    EXPECT_EQ(a.Nendo, QStringLiteral("2024"));
    EXPECT_EQ(a.Password, QStringLiteral("pw12"));
    EXPECT_EQ(a.Ver, QStringLiteral("1501"));
    // The focused row shows the data set just sent.
    EXPECT_EQ(m_core->GridCells[1][2], Entry);
    EXPECT_EQ(m_core->GridCells[1][3], QStringLiteral("2024期"));
    EXPECT_EQ(m_core->GridCells[1][4], QStringLiteral("2024/04/01 ～ 2025/03/31"));
    EXPECT_EQ(m_core->GridCells[1][5], QStringLiteral("2026/12/14 09:08"));
    EXPECT_EQ(m_core->GridCells[1][6], QStringLiteral("-"));
    EXPECT_EQ(m_core->GridCells[1][7], QStringLiteral("23消改版"));
    // The row below the focused one must stay empty: a send fills in its own row.
    EXPECT_EQ(m_core->GridCells[2][2], QString());
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(share(), QStringLiteral("1"));

    // The receive of kind 2 puts the sent data set over the local one.
    m_core->FProcType = 2;
    ASSERT_TRUE(m_core->fnServerInfo());
    // Without this change the local data would equal the package, and a receive that did nothing
    // would pass.
    exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
    m_sink.clear();
    m_server.clearTrace();
    // A time of its own for the receive, so the DnDay checked below cannot stem from the earlier
    // send.
    m_server.switches().ServerTime = QStringLiteral("2026/12/14 10:00:00");
    EXPECT_FALSE(m_core->fnDataJyusin());
    ASSERT_EQ(m_sink.count(), 2) << m_sink.last().text.toStdString();
    EXPECT_EQ(m_sink.entries()[0].text, ConfirmRecv);
    EXPECT_EQ(m_sink.last().text, RecvDone);
    EXPECT_EQ(relayTrace(m_server.trace()), (QStringList{"1721", "SIZE", "SIZE", "RETR", "1831"}))
        << m_server.trace().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(marker(), QStringLiteral("送った"));
    EXPECT_EQ(m_server.area(Serial, Id, 2).DnDay, QStringLiteral("2026/12/14 10:00:00"));
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_TRUE(m_core->F5Enabled && m_core->F12Enabled);
}

// Refusals before anything is sent or received: no request, no file.
TEST_F(RelayTransferTest, RefusalsTouchNothing)
{
    // Cases with a message are stopped by a check before the question is asked. Those with a null
    // message get as far as the confirmation, which is answered No. A row name of two blanks
    // counts as empty.
    const struct {
        const char *name;
        int kind;
        std::function<void(TDataTusinCore &)> setup;
        bool refuse; // the confirmation answered No
        const char *message;
    } cases[] = {
        {"send not confirmed", 1, [](TDataTusinCore &) {}, true, nullptr},
        {"receive from an empty row", 2, [](TDataTusinCore &c) { c.GridCells[1][2] = QStringLiteral("  "); }, false,
         "  \r\n選択したフォルダには、データは存在しません。\r\n "},
        {"receive, password differs",
         2,
         [](TDataTusinCore &c) {
             // The row needs a name to pass the empty-row check, so that the password comparison
             // decides. The open data set has the password pw12, which differs from other.
             c.GridCells[1][2] = Entry;
             c.Pas_Word[1] = QStringLiteral("other");
         },
         false, "　\r\n選択したデータと現在利用中のデータではパスワードが一致しません。\r\n "},
        {"receive not confirmed",
         2,
         [](TDataTusinCore &c) {
             c.GridCells[1][2] = Entry;
             // Pas_Word is not reset between cases, so the value left by the previous one has to
             // be replaced for the receive to reach its confirmation.
             c.Pas_Word[1] = QStringLiteral("pw12");
         },
         true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        m_server.clearTrace();
        m_core->FProcType = c.kind;
        m_core->GridCells = TAreaGrid();
        c.setup(*m_core);
        if (c.refuse)
            m_sink.queueAnswer(mrNo);
        // Both functions return true when the transfer did not take place, a refusal by the user
        // included.
        EXPECT_TRUE(c.kind == 1 ? m_core->fnDataSousin() : m_core->fnDataJyusin());
        ASSERT_EQ(m_sink.count(), 1);
        if (c.message)
            EXPECT_EQ(m_sink.last().text, QString::fromUtf8(c.message));
        else
            EXPECT_EQ(m_sink.last().type, MsgType::Confirmation);
        // The unfiltered trace is compared here, so a request or FTP command that relayTrace would
        // drop also fails the test.
        EXPECT_EQ(m_server.trace(), QStringList());
        EXPECT_EQ(m_steps, QStringList());
        EXPECT_EQ(marker(), QStringLiteral("送った"));
        EXPECT_EQ(leftovers(), QStringList());
    }
}

// A relay send that fails keeps the previous file of the area whole; one
// whose completion answer is lost counts as done only when the area shows
// the new send.
TEST_F(RelayTransferTest, SendFailures)
{
    QFile::remove(relayFile(2));
    {
        QFile old(relayFile(2));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous package");
    }
    const struct {
        const char *name;
        std::function<void()> setup;
        const char *message;
        bool result; // true: failed
        // Whether the area holds the new package afterwards. The upload is finished before
        // completion is reported, so all three completion cases leave the new file there, even the
        // two that count as failed.
        bool newRemote;
    } cases[] = {
        {"size differs after STOR", [this] { m_server.switches().WrongSizeAfterStor = true; },
         "送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を行ってください。", true, false},
        {"missing area folder", [this] { m_server.switches().MissingFolders = QStringList{"02"}; },
         "　\r\n転送先のディレクトリが存在しません。\r\n ", true, false},
        {"completion refused", [this] { m_server.switches().ResultFor[1821] = QStringLiteral("905"); },
         "　\r\nサーバーエラー(905)\r\n ", true, true},
        {"completion dropped before applied",
         [this] {
             // The server drops the connection before recording the send, so the area shows
             // nothing new and the send is reported as failed.
             m_server.switches().DropCode = 1821;
             m_server.switches().DropBeforeApply = true;
         },
         "　\r\n送信エラー\r\n ", true, true},
        {"completion dropped after applied",
         [this] {
             // Here the server has recorded the send and just the answer is lost. The area shows
             // the new send, so the result is success with the usual closing message.
             m_server.switches().DropCode = 1821;
             m_server.switches().DropAfterApply = true;
         },
         "　\r\nデータ送信処理が終了しました。\r\n ", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.switches() = tvtest::FakeSwitches();
        m_server.switches().ServerTime = StampTime;
        // The area record is blanked for each case. A record left by an earlier case could
        // otherwise pass for the new send when the completion answer is lost.
        m_server.setArea(Serial, Id, 2, tvtest::FakeArea());
        // QFile::copy does not overwrite an existing file, so the old one has to go first.
        QFile::remove(relayFile(2));
        QFile::copy(local("package.keep"), relayFile(2));
        m_sink.clear();
        c.setup();
        EXPECT_EQ(m_core->fnDataSousin(), c.result);
        m_server.switches().MissingFolders.clear();
        ASSERT_FALSE(m_sink.entries().isEmpty());
        EXPECT_EQ(m_sink.last().text, QString::fromUtf8(c.message));
        // Without its folder the area holds no file at all.
        QFile f(relayFile(2));
        QFile keep(local("package.keep"));
        ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
        if (f.open(QIODevice::ReadOnly))
            EXPECT_EQ(f.readAll() != keep.readAll(), c.newRemote);
        else
            EXPECT_EQ(QString::fromUtf8(c.name), QStringLiteral("missing area folder"));
        EXPECT_FALSE(QFile::exists(relayFile(2) + QStringLiteral("bak")));
        // Column 5, the send time, is filled in on success alone. That is why the grid is emptied
        // at the end of each round.
        EXPECT_EQ(!m_core->GridCells[1][5].isEmpty(), !c.result);
        EXPECT_EQ(leftovers(), QStringList());
        m_core->GridCells = TAreaGrid();
    }
}

// A relay receive that fails at any step, also after the restore, leaves
// the data set as it was and reports the failure.
TEST_F(RelayTransferTest, ReceiveFailuresKeepTheDataSet)
{
    sendToArea2();
    // The sent package is kept aside because the first case deletes the remote file and every case
    // must start from the same one.
    QFile::remove(local("relay.keep"));
    ASSERT_TRUE(QFile::copy(relayFile(2), local("relay.keep")));
    const struct {
        const char *name;
        std::function<void()> setup;
        const char *message; // null: no message of the receive's own
    } cases[] = {
        {"no remote file", [this] { QFile::remove(relayFile(2)); }, "　\r\nダウンロードファイルが見つかりません。\r\n "},
        {"drop during RETR", [this] { m_server.switches().DropRetrAfter = 100; }, "　\r\nデータの受信に失敗しました。\r\n "},
        {"restore failure", [this] { m_core->RestoreFault = [] { return false; }; },
         "データの復元に失敗しました。\r復元処理を中止しました。"},
        {"completion refused", [this] { m_server.switches().ResultFor[1831] = QStringLiteral("907"); },
         "　\r\n完了処理サーバーエラー(907)\r\n "},
        {"completion dropped", [this] {
             // Completion is reported after the restore, so this case and the refused one show
             // that an already restored data set is put back.
             m_server.switches().DropCode = 1831;
             m_server.switches().DropBeforeApply = true;
         },
         "　\r\n受信完了処理エラー\r\n "},
        {"cancel during download", [this] { m_core->Hooks.Progress = [](qint64, qint64) { return false; }; }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.switches() = tvtest::FakeSwitches();
        QFile::remove(relayFile(2));
        ASSERT_TRUE(QFile::copy(local("relay.keep"), relayFile(2)));
        m_sink.clear();
        c.setup();
        EXPECT_TRUE(m_core->fnDataJyusin());
        if (c.message) {
            // The confirmation comes first, so a reported failure makes at least two messages.
            ASSERT_GE(m_sink.count(), 2);
            EXPECT_EQ(m_sink.last().text, QString::fromUtf8(c.message));
        } else {
            EXPECT_EQ(m_sink.count(), 1); // the confirmation only
        }
        EXPECT_EQ(marker(), QStringLiteral("受信前"));
        // Equal content is not enough: the same inode shows that the original file is in place
        // again and not a copy of it.
        EXPECT_EQ(inode(), m_inode);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_TRUE(m_core->F5Enabled && m_core->F12Enabled);
        // These two hooks belong to the core and not to the server switches, so the reset at the
        // top of the loop does not clear them.
        m_core->RestoreFault = nullptr;
        m_core->Hooks.Progress = nullptr;
    }
}

// The fixed relay folder of the process kind, under the second ID.
TEST_F(RelayTransferTest, SendToTheFolderOfTheKind)
{
    const QString id2 = QStringLiteral("ID2B");
    AccInf.WEB_HOLDER2[1] = id2;
    AccInf.PASWORD2[1] = QStringLiteral("pw2b");
    // The folder follows from the kind and not from the focused row, which stays at 1 throughout.
    // Kind 5, for example, goes to folder 03.
    const struct {
        int kind;
        int folder;
    } cases[] = {{7, 1}, {9, 1}, {3, 2}, {5, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        m_server.clearTrace();
        m_sink.clear();
        // Emptied so that the stamp checked below must come from this send.
        m_core->Up_Day[0].clear();
        m_core->FProcType = c.kind;
        // Kinds 7 and 9 share folder 1, so without the removal the second would find the file of
        // the first and pass without an upload.
        QFile::remove(relayFile(c.folder, id2));
        // The result runs opposite to fnDataSousin: true means sent. This send also asks for no
        // confirmation and shows no message on success.
        EXPECT_TRUE(m_core->fnDataSousin2());
        EXPECT_EQ(m_sink.count(), 0) << m_sink.last().text.toStdString();
        const QStringList trace = m_server.trace();
        EXPECT_EQ(relayTrace(trace), (QStringList{"SIZE", "STOR", "SIZE", "1810"}))
            << trace.join(QLatin1Char('\n')).toStdString();
        const QString digits = QStringLiteral("%1").arg(c.folder, 2, 10, QLatin1Char('0'));
        EXPECT_FALSE(trace.filter(QStringLiteral("Scode=1810&sSno=S1234&sFName=ID2B&fSname=") + digits +
                                  QStringLiteral("&fSg=") + Base64Param(AccInf.SHOUGOU))
                         .isEmpty())
            << trace.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(QFile::exists(relayFile(c.folder, id2)));
        EXPECT_EQ(m_server.area(Serial, id2, c.folder).DataName, AccInf.SHOUGOU);
        EXPECT_EQ(m_server.area(Serial, id2, c.folder).Password, QStringLiteral("pw2b"));
        // The stamp is the server time 2026/12/14 09:08:07 as fourteen digits, and it goes to
        // index 0 whichever folder was used.
        EXPECT_EQ(m_core->Up_Day[0], QStringLiteral("20261214090807"));
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(RelayTransferTest, SendToTheFolderOfTheKindFailures)
{
    AccInf.WEB_HOLDER2[1] = QStringLiteral("ID2B");
    AccInf.PASWORD2[1] = QStringLiteral("pw2b");
    const struct {
        const char *name;
        int kind;
        std::function<void()> setup;
        const char *message;
    } cases[] = {
        {"kind without a folder", 8, [] {}, "　\r\n転送先のディレクトリが存在しません。\r\n "},
        {"completion refused", 3, [this] { m_server.switches().ResultFor[1810] = QStringLiteral("905"); },
         "　\r\nサーバーエラー(905)\r\n "},
        // The answer is lost: whether the server took it is unknown.
        {"completion dropped", 3,
         [this] {
             // The server has applied the request, yet this send reports an error, whereas
             // fnDataSousin counts the same situation as done.
             m_server.switches().DropCode = 1810;
             m_server.switches().DropAfterApply = true;
         },
         "　\r\n送信エラー\r\n "},
        {"FTP connection", 5, [this] { m_core->Settings.FtpPort = 1; }, "　\r\nサーバーの接続に失敗しました。\r\n "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.switches() = tvtest::FakeSwitches();
        m_sink.clear();
        m_core->FProcType = c.kind;
        c.setup();
        EXPECT_FALSE(m_core->fnDataSousin2());
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_EQ(m_sink.last().text, QString::fromUtf8(c.message));
        EXPECT_EQ(m_sink.last().type, MsgType::Error);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_TRUE(m_core->F5Enabled && m_core->F12Enabled);
        // The port is a setting of the core, so resetting the server switches does not undo the
        // change made by the connection case.
        m_core->Settings.FtpPort = m_server.ftpPort();
    }
    EXPECT_FALSE(TDataTusinCore::fnGroupJyusin(1));
}
