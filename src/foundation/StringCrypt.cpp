/*
 * Seals short texts with AES-256-GCM and opens them again. The four string routines pass through
 * callLibrary, which skips blank texts and hands the rest to the shared crypt; its Execute picks
 * encrypt or decrypt and enforces the length limit. The default crypt is made on first use from
 * the environment and stays in one process-wide slot until SetStringCrypt changes it. A failed
 * call comes out as an empty text with available false.
 */
#include "foundation/StringCrypt.h"

#include "foundation/TextUtils.h"

#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// The derived key depends on this count, the salt and the key length, so changing one of them
// makes texts already stored undecryptable.
constexpr int kKdfIterations = 100000;
// Fixed salt: the key text is a per-installation setting, the salt only
// separates this use of it from any other.
constexpr char kKdfSalt[] = "TV.StringCrypt.1";
// Bound to every ciphertext so a value of another format version never decrypts.
constexpr char kAad[] = "TV1";

// Frees the context on every return path; ctx is null when the allocation failed, so users test it
// before the first EVP call.
struct CipherCtx {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

std::shared_ptr<IStringCrypt> &currentCrypt()
{
    static std::shared_ptr<IStringCrypt> crypt;
    return crypt;
}

StringCryptResult callLibrary(const QString &text, int operation)
{
    StringCryptResult result;
    if (TrimText(text).isEmpty())
        return result;
    QString output;
    if (CurrentStringCrypt().Execute(text, operation, output) == 1 && output.size() <= IStringCrypt::MaxChars) {
        result.text = output;
        result.available = true;
    }
    return result;
}

} // namespace

AesGcmStringCrypt::AesGcmStringCrypt(const QString &keyText)
{
    setKey(keyText);
}

AesGcmStringCrypt::~AesGcmStringCrypt()
{
    wipeKey();
}

void AesGcmStringCrypt::wipeKey()
{
    // The bytes are overwritten before clear, which would only release the memory with the key
    // still in it.
    if (!m_key.isEmpty())
        OPENSSL_cleanse(m_key.data(), size_t(m_key.size()));
    m_key.clear();
}

void AesGcmStringCrypt::setKey(const QString &keyText)
{
    // The old key goes first, so an empty text or a failed derivation leaves the object without a
    // key rather than with the former one.
    wipeKey();
    if (keyText.isEmpty())
        return;
    QByteArray pass = keyText.toUtf8();
    QByteArray key(kKeyBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()),
                                     reinterpret_cast<const unsigned char *>(kKdfSalt), int(sizeof(kKdfSalt) - 1),
                                     kKdfIterations, EVP_sha256(), kKeyBytes,
                                     reinterpret_cast<unsigned char *>(key.data()));
    OPENSSL_cleanse(pass.data(), size_t(pass.size()));
    if (ok == 1)
        m_key = key;
    else
        OPENSSL_cleanse(key.data(), size_t(key.size()));
}

std::unique_ptr<AesGcmStringCrypt> AesGcmStringCrypt::fromEnvironment()
{
    return std::make_unique<AesGcmStringCrypt>(qEnvironmentVariable(KeyEnvironmentVariable));
}

int AesGcmStringCrypt::Execute(const QString &input, int operation, QString &output)
{
    // Cleared before input is read, so the two arguments must be different strings.
    output.clear();
    if (!hasKey() || input.size() > MaxChars)
        return 0;
    bool ok = false;
    if (operation == OpEncrypt)
        ok = encrypt(input, output);
    else if (operation == OpDecrypt)
        ok = decrypt(input, output);
    // The sealed form outgrows its input: 161 UTF-8 bytes plus nonce and tag make 189, which is
    // 252 base64 characters and 256 with the prefix. One byte more gives 260 and fails, although
    // the input passed the first test.
    if (!ok || output.size() > MaxChars) {
        output.clear();
        return 0;
    }
    return 1;
}

bool AesGcmStringCrypt::encrypt(const QString &plain, QString &output) const
{
    const QByteArray in = plain.toUtf8();
    // The layout is nonce, ciphertext, tag; GCM keeps the ciphertext as long as the plain text, so
    // no padding is reserved.
    QByteArray sealed(kNonceBytes + in.size() + kTagBytes, '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    auto *body = nonce + kNonceBytes;
    // A nonce used twice under one key would break GCM, so each call draws a new one and a failed
    // draw ends it.
    if (RAND_bytes(nonce, kNonceBytes) != 1)
        return false;

    CipherCtx c;
    int len = 0;
    int total = 0;
    // The nonce length has to be set between choosing the cipher and giving key and nonce, and the
    // associated data has to precede the text.
    if (!c.ctx
        || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(c.ctx, nullptr, nullptr,
                              reinterpret_cast<const unsigned char *>(m_key.constData()), nonce) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(kAad),
                             int(sizeof(kAad) - 1)) != 1
        || EVP_EncryptUpdate(c.ctx, body, &len, reinterpret_cast<const unsigned char *>(in.constData()),
                             int(in.size())) != 1)
        return false;
    total = len;
    if (EVP_EncryptFinal_ex(c.ctx, body + total, &len) != 1)
        return false;
    total += len;
    if (total != in.size()
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, body + total) != 1)
        return false;

    output = QLatin1String(Prefix) + QString::fromLatin1(sealed.toBase64());
    return true;
}

bool AesGcmStringCrypt::decrypt(const QString &sealedText, QString &output) const
{
    const QLatin1String prefix(Prefix);
    if (!sealedText.startsWith(prefix))
        return false; // not ours: a value of the earlier library
    const auto decoded = QByteArray::fromBase64Encoding(sealedText.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Exactly 28 bytes is an empty plain text; fewer cannot hold nonce and tag.
    if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes)
        return false;
    const QByteArray &sealed = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const auto *body = nonce + kNonceBytes;
    const int bodyLen = int(sealed.size()) - kNonceBytes - kTagBytes;
    QByteArray tag = sealed.right(kTagBytes);
    QByteArray plain(bodyLen, '\0');

    CipherCtx c;
    int len = 0;
    int total = 0;
    bool ok = c.ctx
        && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(c.ctx, nullptr, nullptr,
                              reinterpret_cast<const unsigned char *>(m_key.constData()), nonce) == 1
        && EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(kAad),
                             int(sizeof(kAad) - 1)) == 1
        && EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(plain.data()), &len, body, bodyLen) == 1;
    // Until the final step has accepted the tag, plain holds unverified bytes that must not reach
    // output.
    if (ok) {
        total = len;
        ok = EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1
            && EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(plain.data()) + total, &len) == 1;
    }
    if (ok) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(plain);
        ok = !utf8.hasError();
        if (ok)
            output = text;
    }
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    if (!ok)
        output.clear();
    return ok;
}

IStringCrypt &CurrentStringCrypt()
{
    auto &crypt = currentCrypt();
    // The environment is read when the default is made; a key set there later is seen only after
    // SetStringCrypt(nullptr). The slot keeps ownership, so do not hold the reference across a
    // SetStringCrypt call.
    if (!crypt)
        crypt = AesGcmStringCrypt::fromEnvironment();
    return *crypt;
}

void SetStringCrypt(std::shared_ptr<IStringCrypt> crypt)
{
    currentCrypt() = std::move(crypt);
}

StringCryptResult EncryptStringEx(const QString &text, const QString &key, int mode)
{
    Q_UNUSED(key);
    Q_UNUSED(mode);
    return callLibrary(text, IStringCrypt::OpEncrypt);
}

StringCryptResult DecryptStringEx(const QString &text, const QString &key, int mode)
{
    Q_UNUSED(key);
    Q_UNUSED(mode);
    return callLibrary(text, IStringCrypt::OpDecrypt);
}

QString EncryptString(const QString &text, const QString &key, int mode)
{
    return EncryptStringEx(text, key, mode).text;
}

QString DecryptString(const QString &text, const QString &key, int mode)
{
    return DecryptStringEx(text, key, mode).text;
}
