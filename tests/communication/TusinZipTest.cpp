// The encrypted packages.
#include "communication/TusinZip.h"
#include "foundation/MessageSink.h"

#include <list>
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {
const QString Password = QStringLiteral("Pc0Xy9secret77");

// A file that cannot be opened gives an empty array, so a comparison with non-empty data also
// proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An archive written directly with libzip (entries unencrypted unless a
// password is given).
void writeRawZip(const QString &path, const QList<std::pair<QString, QByteArray>> &entries,
                 const QByteArray &password = QByteArray(), zip_uint16_t method = ZIP_EM_AES_128)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(za, nullptr);
    // The buffers are read at zip_close, so they live until then.
    std::list<QByteArray> kept;
    for (const auto &[name, data] : entries) {
        // A std::list does not move its elements when it grows, so the pointers handed to libzip
        // stay valid. The last argument of zip_source_buffer is 0, so libzip does not free the
        // buffer.
        const QByteArray &copy = kept.emplace_back(data);
        zip_source_t *src = zip_source_buffer(za, copy.constData(), zip_uint64_t(copy.size()), 0);
        // The name goes in as given, which lets a test plant entries such as "../x".
        const zip_int64_t idx = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(idx, 0);
        // Without a password the entry stays plain and method is not used.
        if (!password.isEmpty()) {
            ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(idx), method, password.constData()), 0);
        }
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Paths are relative to root and hidden files count, so a temporary file left behind by an
// extraction shows up. Empty folders do not.
QStringList filesUnder(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, and the tests compare whole lists.
    out.sort();
    return out;
}
} // namespace

// Gives each test a send folder ComS with a backup file, an empty receive folder ComR and a sink
// that records the messages. The tests create packages from the backup, or build odd ones with
// writeRawZip, and extract them into ComR.
class TusinZipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(m_tmp.path()).mkpath(QStringLiteral("ComS"));
        QDir(m_tmp.path()).mkpath(QStringLiteral("ComR"));
        m_backup = m_tmp.filePath(QStringLiteral("ComS/cpacc.fbk3"));
        // 12 bytes repeated 50000 times make 600000 bytes that compress well and are easy to
        // search for in the archive. The 200000 random bytes after them hardly compress, so both
        // kinds of data pass through.
        m_data = QByteArray("backup head ").repeated(50000);
        QRandomGenerator gen(3);
        for (int i = 0; i < 200000; ++i)
            m_data.append(char(gen.generate()));
        QFile f(m_backup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m_data);
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &e : m_sink.entries())
            out << e.text;
        return out;
    }
    QTemporaryDir m_tmp;
    QString m_backup;
    QByteArray m_data;
    RecordingMessageSink m_sink;
    // Declared after m_sink and so destroyed before it: the sink stays alive for as long as it is
    // installed.
    ScopedMessageSink m_scope{&m_sink};
};

TEST_F(TusinZipTest, RoundTripWithWinZipAesAndNoPasswordInTheArchive)
{
    const QString pkg = m_tmp.filePath(QStringLiteral("ComS/cpacc.lzh"));
    ASSERT_TRUE(TusinZipCreate(m_backup, pkg, Password));
    const QByteArray archive = readAll(pkg);
    // WinZip AES extra field (0x9901, vendor "AE") and method 99.
    EXPECT_TRUE(archive.contains(QByteArray("\x01\x99", 2)));
    EXPECT_TRUE(archive.contains("AE"));
    EXPECT_FALSE(archive.contains(Password.toUtf8()));
    EXPECT_FALSE(archive.contains(QByteArray("backup head")));

    int err = 0;
    // Opened with libzip and no password: entry names and methods can be read without one, only
    // the content is encrypted.
    zip_t *za = zip_open(QFile::encodeName(pkg).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(zip_get_num_entries(za, 0), 1);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
    // The entry carries the bare file name without the ComS folder; extraction compares against
    // exactly this name.
    EXPECT_STREQ(st.name, "cpacc.fbk3");
    EXPECT_EQ(st.encryption_method, ZIP_EM_AES_128);
    int len = -1;
    zip_get_archive_comment(za, &len, 0);
    EXPECT_EQ(len, 0);
    // Closes the archive without writing to it.
    zip_discard(za);

    const QString dest = m_tmp.filePath(QStringLiteral("ComR"));
    // The package is extracted in the folder where it lies, as after a download. It must remain
    // there beside the backup, with no temporary file next to them.
    QFile::copy(pkg, dest + QStringLiteral("/cpacc.lzh"));
    ASSERT_TRUE(TusinZipExtract(dest + QStringLiteral("/cpacc.lzh"), dest, Password, QStringLiteral("cpacc.fbk3")));
    EXPECT_EQ(readAll(dest + QStringLiteral("/cpacc.fbk3")), m_data);
    EXPECT_EQ(filesUnder(dest), (QStringList{QStringLiteral("cpacc.fbk3"), QStringLiteral("cpacc.lzh")}));
    EXPECT_TRUE(m_sink.entries().isEmpty());
}

// Each kind of failure has its own code: UZ:-1 for a wrong password, OZ for a file that is no
// archive, AF for a missing source, and WZAC or NZ for a missing target folder.
TEST_F(TusinZipTest, FailuresShowTheirCodes)
{
    const QString pkg = m_tmp.filePath(QStringLiteral("ComS/cpacc.lzh"));
    const QString dest = m_tmp.filePath(QStringLiteral("ComR"));
    ASSERT_TRUE(TusinZipCreate(m_backup, pkg, Password));

    EXPECT_FALSE(TusinZipExtract(pkg, dest, QStringLiteral("Pc0Xy9other"), QStringLiteral("cpacc.fbk3")));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("解凍エラー(UZ:-1)"));

    const QString junk = m_tmp.filePath(QStringLiteral("junk.lzh"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("not an archive at all");
    // Closed here so that the bytes are on disk before the extraction opens the file.
    j.close();
    EXPECT_FALSE(TusinZipExtract(junk, dest, Password, QStringLiteral("cpacc.fbk3")));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("解凍エラー(OZ)"));

    const QString other = m_tmp.filePath(QStringLiteral("ComS/other.lzh"));
    EXPECT_FALSE(TusinZipCreate(m_tmp.filePath(QStringLiteral("ComS/none.fbk3")), other, Password));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("圧縮エラー(AF)"));
    // A failed creation must not leave a package that could be taken for a finished one.
    EXPECT_FALSE(QFile::exists(other));

    EXPECT_FALSE(TusinZipCreate(m_backup, m_tmp.filePath(QStringLiteral("missing/cpacc.lzh")), Password));
    EXPECT_TRUE(m_sink.last().text == QStringLiteral("圧縮エラー(WZAC)") ||
                m_sink.last().text == QStringLiteral("圧縮エラー(NZ)"));
    EXPECT_EQ(m_sink.last().type, MsgType::Error);
    // No package was placed in ComR in this test, so anything found there would be left over from
    // a failed extraction.
    EXPECT_EQ(filesUnder(dest), QStringList());
    for (const QString &text : messages())
        EXPECT_FALSE(text.contains(Password)) << text.toStdString();
}

// Only the expected single entry is extracted; anything else is refused
// before a byte is written, inside or outside the folder.
TEST_F(TusinZipTest, UnexpectedEntriesAreRefused)
{
    const QString dest = m_tmp.filePath(QStringLiteral("ComR"));
    const QByteArray pw = Password.toUtf8();
    // The entries are encrypted with the right password and method, so the refusal can only come
    // from their names or number. It shows as UZ:0, apart from UZ:-1 for a wrong password. In the
    // "second entry" case even the good first entry must not be written.
    const struct {
        const char *name;
        QList<std::pair<QString, QByteArray>> entries;
    } cases[] = {
        {"parent folder", {{QStringLiteral("../x"), QByteArray("evil")}}},
        {"absolute", {{QStringLiteral("/tmp/evil-tusin-x"), QByteArray("evil")}}},
        {"second entry", {{QStringLiteral("cpacc.fbk3"), QByteArray("good")}, {QStringLiteral("extra"), QByteArray("evil")}}},
        {"other name", {{QStringLiteral("tvacc2.fdb"), QByteArray("evil")}}},
        {"folder", {{QStringLiteral("sub/cpacc.fbk3"), QByteArray("evil")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Lies beside ComR and not in it, so ComR has to stay completely empty. Each case
        // overwrites the package of the one before.
        const QString pkg = m_tmp.filePath(QStringLiteral("bad.lzh"));
        writeRawZip(pkg, c.entries, pw);
        EXPECT_FALSE(TusinZipExtract(pkg, dest, Password, QStringLiteral("cpacc.fbk3")));
        EXPECT_EQ(m_sink.last().text, QStringLiteral("解凍エラー(UZ:0)"));
        EXPECT_EQ(filesUnder(dest), QStringList());
        // "../x" seen from ComR would land here, directly in the temporary folder.
        EXPECT_FALSE(QFile::exists(m_tmp.filePath(QStringLiteral("x"))));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil-tusin-x")));
    }
}

// The package is accepted only as written: one entry under AES with 128-bit
// keys. A plain entry (which any password opens) or another method is
// refused like a wrong password, and nothing is written.
TEST_F(TusinZipTest, EntryNotEncryptedWithTheAes128MethodIsRefused)
{
    const QString dest = m_tmp.filePath(QStringLiteral("ComR"));
    const QString entry = QStringLiteral("cpacc.fbk3");
    const QByteArray payload("forged backup");
    // password and method describe how the entry is written, extractWith what the caller passes
    // in. The plain rows show that neither a right, a wrong nor an empty password makes an
    // unencrypted entry acceptable.
    const struct {
        const char *name;
        QByteArray password;
        zip_uint16_t method;
        QString extractWith;
    } cases[] = {
        {"stored plain, right password", QByteArray(), ZIP_EM_NONE, Password},
        {"stored plain, any password", QByteArray(), ZIP_EM_NONE, QStringLiteral("whatever")},
        {"stored plain, empty password", QByteArray(), ZIP_EM_NONE, QString()},
        {"traditional PKWARE", Password.toUtf8(), ZIP_EM_TRAD_PKWARE, Password},
        {"AES 256", Password.toUtf8(), ZIP_EM_AES_256, Password},
        {"AES 192", Password.toUtf8(), ZIP_EM_AES_192, Password},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the test if the linked libzip cannot write the method, as the case would then
        // prove nothing. ZIP_EM_NONE needs no support.
        ASSERT_TRUE(c.method == ZIP_EM_NONE || zip_encryption_method_supported(c.method, 1));
        const QString pkg = m_tmp.filePath(QStringLiteral("ComS/cpacc.lzh"));
        writeRawZip(pkg, {{entry, payload}}, c.password, c.method);
        m_sink.clear();
        EXPECT_FALSE(TusinZipExtract(pkg, dest, c.extractWith, entry));
        EXPECT_EQ(messages(), QStringList{QStringLiteral("解凍エラー(UZ:-1)")});
        EXPECT_EQ(filesUnder(dest), QStringList());
        // The folder is emptied and made again, so a file wrongly written in one case does not
        // fail the following ones.
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
    }
    // The same fixture writer with the package's own method is accepted.
    const QString pkg = m_tmp.filePath(QStringLiteral("ComS/cpacc.lzh"));
    // Shows that the refusals above come from the method: the same name, content and helper pass
    // once the entry is AES-128.
    writeRawZip(pkg, {{entry, payload}}, Password.toUtf8(), ZIP_EM_AES_128);
    ASSERT_TRUE(TusinZipExtract(pkg, dest, Password, entry));
    EXPECT_EQ(readAll(QDir(dest).filePath(entry)), payload);
}
