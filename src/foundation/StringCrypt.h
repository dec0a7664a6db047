#pragma once
// Encryption of short secrets kept in a data set (the My Number values and
// their password). The interface is the one routine of a string-encryption
// library: an input text, an operation code (160 encrypt, 161 decrypt), an
// output of at most 256 characters and the answer 1 for success.
//
// Our implementation is AES-256-GCM (authenticated, random nonce) with a key
// taken from a setting; its output is "TV1:" followed by base64. Texts written
// by the earlier closed library cannot be read: decrypting them answers "not
// available" and callers go on without the value. Never log the input or the
// output of these routines.
#include <QByteArray>
#include <QString>
#include <memory>

class IStringCrypt {
public:
    static constexpr int OpEncrypt = 160;
    static constexpr int OpDecrypt = 161;
    static constexpr int MaxChars = 256;

    virtual ~IStringCrypt() = default;
    // Answers 1 and fills output on success; any other answer is a failure and
    // leaves output empty.
    virtual int Execute(const QString &input, int operation, QString &output) = 0;
};

class AesGcmStringCrypt : public IStringCrypt {
public:
    static constexpr const char *Prefix = "TV1:";
    static constexpr const char *KeyEnvironmentVariable = "TV_STRING_CRYPT_KEY";

    // Without a key (or an empty one) every call fails: encryption is not available.
    AesGcmStringCrypt() = default;
    explicit AesGcmStringCrypt(const QString &keyText);
    ~AesGcmStringCrypt() override;
    AesGcmStringCrypt(const AesGcmStringCrypt &) = delete;
    AesGcmStringCrypt &operator=(const AesGcmStringCrypt &) = delete;

    // The key setting: the text is stretched into the AES key (PBKDF2-SHA256).
    void setKey(const QString &keyText);
    bool hasKey() const { return !m_key.isEmpty(); }
    // A crypt keyed from TV_STRING_CRYPT_KEY (no key when it is unset).
    static std::unique_ptr<AesGcmStringCrypt> fromEnvironment();

    int Execute(const QString &input, int operation, QString &output) override;

private:
    bool encrypt(const QString &plain, QString &output) const;
    bool decrypt(const QString &sealed, QString &output) const;
    void wipeKey();

    QByteArray m_key;
};

// The crypt the routines below use. By default an AesGcmStringCrypt keyed from
// the environment, made on first use; a settings reader or a test can replace
// it (nullptr puts the default back).
IStringCrypt &CurrentStringCrypt();
void SetStringCrypt(std::shared_ptr<IStringCrypt> crypt);

struct StringCryptResult {
    QString text;
    // True only when the library produced the text. A blank input (no call) or a
    // failed call leave it false with an empty text.
    bool available = false;
};

// key and mode are accepted from the callers but the library takes neither:
// the result depends on the text alone. A text that is empty after trimming
// answers an empty text without a call.
StringCryptResult EncryptStringEx(const QString &text, const QString &key, int mode);
StringCryptResult DecryptStringEx(const QString &text, const QString &key, int mode);
// The same, empty meaning "not available".
QString EncryptString(const QString &text, const QString &key, int mode);
QString DecryptString(const QString &text, const QString &key, int mode);
