#include "common/aws/cpp/aws_cloudfront_utils.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QRecursiveMutex>
#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/aws/cpp/aws_request_signing.h"
#include "common/aws/cpp/regular_file.h"

namespace {

const char kUnitPath[] = "..\\..\\common\\aws\\cpp\\awscloudfrontutils";

// "<step> failed, error code: 0x<code>" on stderr, with OpenSSL's pending error (or the one
// given); the queue is then cleared so the error cannot surface later in another user of
// OpenSSL on this thread (Qt's TLS among them).
void reportFailure(const char* step, unsigned long code = 0) {
    if (code == 0) code = ERR_peek_last_error();
    std::fprintf(stderr, "%s, error code: 0x%lx\n", step, code);
    ERR_clear_error();
}

// Refuses every pass phrase request: an encrypted key is not usable, and OpenSSL must not
// prompt on the terminal instead.
int refusePassphrase(char*, int, int, void*) {
    return -1;
}

struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// One recursive mutex per OpenSSL lock, made at program load. OpenSSL 3 reports a single lock
// and never calls the locking hook; the table stays for the shape of older set-ups.
std::vector<std::shared_ptr<QRecursiveMutex>> makeLockTable() {
    std::vector<std::shared_ptr<QRecursiveMutex>> table;
    const int count = CRYPTO_num_locks();
    for (int i = 0; i < count; ++i) table.push_back(std::make_shared<QRecursiveMutex>());
    return table;
}
std::vector<std::shared_ptr<QRecursiveMutex>> opensslLockTable = makeLockTable();

}  // namespace

// The locking and thread-id hooks of OpenSSL before 1.1. OpenSSL 3 neither takes nor calls them.
void opensslLockingCallback(int mode, int n, const char*, int) {
    if (!opensslLockTable.empty()) qDebug("LOCKING FUNCTION CALLED!");
    if (n < 0 || static_cast<size_t>(n) >= opensslLockTable.size()) return;
    if (mode & CRYPTO_LOCK)
        opensslLockTable[n]->lock();
    else if (mode != 0)
        opensslLockTable[n]->unlock();
}

void opensslThreadIdCallback(CRYPTO_THREADID* threadId) {
    CRYPTO_THREADID_set_pointer(threadId, QThread::currentThread());
    (void)threadId;
}

CdnSigningKey loadPrivateKey(const QByteArray& pemText) {
    CdnSigningKey key;
    BioPtr source(BIO_new_mem_buf(pemText.constData(), pemText.size()));
    if (!source) return key;
    EVP_PKEY* parsed = PEM_read_bio_PrivateKey(source.get(), nullptr, refusePassphrase, nullptr);
    if (!parsed) {
        key.loadError_ = ERR_peek_last_error();
        ERR_clear_error();
        return key;
    }
    key.key_.reset(parsed, EVP_PKEY_free);
    return key;
}

CdnSigningKey loadPrivateKeyFile(const QString& path) {
    if (path.isEmpty()) return CdnSigningKey();
    // A FIFO or device would block the open or the read for ever (on the GUI thread, as the
    // update checker is made): only regular files are keys.
    if (!isRegularFile(path)) {
        qDebug().noquote() << "CDN signing key file is not a regular file:" << path;
        return CdnSigningKey();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "CDN signing key file cannot be read:" << path;
        return CdnSigningKey();
    }
    if (file.size() > kMaxPrivateKeyFileBytes) {
        qDebug().noquote() << "CDN signing key file is too large to be a key:" << path;
        return CdnSigningKey();
    }
    const CdnSigningKey key = loadPrivateKey(file.read(kMaxPrivateKeyFileBytes));
    if (!key.isValid())
        qDebug().noquote() << "CDN signing key file holds no usable private key:" << path;
    return key;
}

QByteArray digestSign(const QByteArray& bytes, const CdnSigningKey& key) {
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1) {
        reportFailure("EVP_DigestInit_ex failed ");
        return QByteArray();
    }
    // Without a key there is nothing to sign with: the step fails with the reason the key
    // did not load.
    if (!key.isValid()) {
        reportFailure("EVP_DigestSignInit failed", key.loadError());
        return QByteArray();
    }
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, key.handle()) != 1) {
        reportFailure("EVP_DigestSignInit failed");
        return QByteArray();
    }
    if (EVP_DigestSignUpdate(context.get(), bytes.constData(), bytes.size()) != 1) {
        reportFailure("EVP_DigestSignUpdate failed");
        return QByteArray();
    }
    size_t length = 0;
    if (EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) {
        reportFailure("EVP_DigestSignFinal failed (1)");
        return QByteArray();
    }
    QByteArray signature(static_cast<int>(length), Qt::Uninitialized);
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                            &length) != 1) {
        reportFailure("EVP_DigestSignFinal failed ()");
        return QByteArray();
    }
    signature.truncate(static_cast<int>(length));
    return signature;
}

QByteArray bioBase64Encode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QByteArray();
    BIO* filter = BIO_new(BIO_f_base64());
    BIO* sink = BIO_new(BIO_s_mem());
    if (!filter || !sink) {
        BIO_free(filter);
        BIO_free(sink);
        return QByteArray();
    }
    BioPtr chain(BIO_push(filter, sink));
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    int written = 0;
    while (written < bytes.size()) {
        const int n = BIO_write(chain.get(), bytes.constData() + written, bytes.size() - written);
        if (n > 0)
            written += n;
        else if (!BIO_should_retry(chain.get()))
            return QByteArray();
    }
    if (BIO_flush(chain.get()) != 1) return QByteArray();
    char* text = nullptr;
    const long length = BIO_get_mem_data(sink, &text);
    return QByteArray(text, static_cast<int>(length));
}

QByteArray signBytes(const QByteArray& bytes, const CdnSigningKey& key) {
    return urlSafeBase64Mapping(bioBase64Encode(digestSign(bytes, key)));
}

QByteArray signPolicy(const QString& policy, const CdnSigningKey& key) {
    return signBytes(policy.toUtf8(), key);
}

OpenSslInitializer& OpenSslInitializer::instance() {
    static OpenSslInitializer initializer;
    return initializer;
}

OpenSslInitializer::OpenSslInitializer() {
    static QMutex setUpMutex;
    QMutexLocker lock(&setUpMutex);
    // socket_ exists by now: Qt has loaded and set up its TLS support.
    if (QSslSocket::supportsSsl()) {
        qCritical("Qt SSL supported and initialized");
        return;
    }
    OPENSSL_init_ssl(0, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    qCritical("openssl crypto strings loaded");
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    if (CRYPTO_THREADID_get_callback() == nullptr) {
        qCritical("setting openssl thread id callback");
        (void)CRYPTO_THREADID_set_callback(opensslThreadIdCallback);
    }
    if (CRYPTO_get_locking_callback() != nullptr) {
        qCritical("%s openssl locking callback already set!", kUnitPath);
    } else {
        qCritical("setting openssl locking callback");
        CRYPTO_set_locking_callback(opensslLockingCallback);
    }
}

OpenSslInitializer::~OpenSslInitializer() {
    // OpenSSL 3 frees its cipher, digest, ex-data and error tables by itself at exit; these
    // are the points where older versions needed them freed.
    EVP_cleanup();
    qCritical("openssl Envelope cleaned");
    CRYPTO_cleanup_all_ex_data();
    qCritical("openssl clean ex data");
    ERR_free_strings();
    qCritical("openssl error strings cleaned");
}
