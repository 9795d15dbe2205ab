// Policy signing with keys made at test time: OpenSSL's own command line verifies what we sign,
// and keys that cannot be used give an empty signature at once, without a word of their text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/aws/cpp/aws_cloudfront_utils.h"
#include "common/aws/cpp/tests/cloud_test_support.h"

namespace {

const QString kPolicy = QStringLiteral(
    "{\"Statement\":[{\"Resource\":\"https://d.example/*\",\"Condition\":{\"DateLessThan\":"
    "{\"AWS:EpochTime\":1527811200}}}]}\n");

// Runs f with stderr going to a file; returns what was written there.
QByteArray captureStderr(const std::function<void()>& f) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("stderr.txt"));
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* file = std::fopen(path.constData(), "w");
    dup2(fileno(file), 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(file);
    QFile result(QString::fromLocal8Bit(path));
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

TEST(CdnSigning, SignaturesOfBothKeyFormsVerifyWithOpenssl) {
    for (const char* name : {"signing-pkcs1.pem", "signing-pkcs8.pem"}) {
        const CdnSigningKey key = loadPrivateKeyFile(cloudtest::pki(name));
        ASSERT_TRUE(key.isValid()) << name;
        const QByteArray signature = signPolicy(kPolicy, key);
        EXPECT_EQ(signature.size(), 344) << name;  // 256 bytes in base64
        EXPECT_TRUE(signature.endsWith("__")) << name;
        EXPECT_EQ(signPolicy(kPolicy, key), signature) << name << ": PKCS #1 v1.5 is deterministic";
        EXPECT_EQ(cloudtest::opensslVerdict(kPolicy.toUtf8(), cloudtest::unmapUrlSafe(signature)),
                  "Verified OK")
            << name;
    }
}

TEST(CdnSigning, Base64FilterMatchesQt) {
    for (int n : {0, 1, 2, 3, 4, 100, 256, 1000}) {
        const QByteArray bytes = cloudtest::servedBytes(n);
        EXPECT_EQ(bioBase64Encode(bytes), bytes.toBase64()) << n;
    }
}

TEST(CdnSigning, UnusableKeysGiveAnEmptySignatureAtOnceWithoutTheirText) {
    QFile keyFile(cloudtest::pki("signing-pkcs8.pem"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> keyLines = keyFile.readAll().split('\n');
    for (const char* name : {"corrupt.pem", "signing-encrypted.pem", "no-such-key.pem"}) {
        QElapsedTimer timer;
        timer.start();
        QByteArray signature = "unset";
        const QByteArray errors = captureStderr(
            [&] { signature = signPolicy(kPolicy, loadPrivateKeyFile(cloudtest::pki(name))); });
        EXPECT_LT(timer.elapsed(), 2000) << name << ": nobody may be asked for a pass phrase";
        EXPECT_TRUE(signature.isEmpty()) << name;
        EXPECT_TRUE(errors.contains("EVP_DigestSignInit failed, error code: 0x")) << errors.data();
        for (const QByteArray& line : keyLines) {
            if (line.size() > 8 && !line.startsWith("-----")) {
                EXPECT_FALSE(errors.contains(line)) << name;
            }
        }
    }
}

// A FIFO named as the key file: reading it would wait for a writer for ever (the viewer's GUI
// thread, as the update checker is made). Should the read block, a writer comes after 10 s and
// the check below fails instead of hanging.
TEST(CdnSigning, AKeyFileThatIsNoRegularFileIsNotOpened) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("key.pem"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread unblocker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (returned.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
        const int fd = open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) close(fd);
    });
    QElapsedTimer timer;
    timer.start();
    const CdnSigningKey key = loadPrivateKeyFile(fifo);
    const qint64 elapsed = timer.elapsed();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_all();
    unblocker.join();
    EXPECT_FALSE(key.isValid());
    EXPECT_LT(elapsed, 5000) << "the key file was opened and waited on";
}

}  // namespace
