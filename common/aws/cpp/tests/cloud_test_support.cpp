/*
 * Gives the cloud tests their common ground: it starts a Python loopback server or proxy as a
 * child process, reads its port from standard output and its requests from a JSON log, and waits
 * on downloads by spinning the Qt event loop. The tests' main() owns the scratch folder for server
 * logs and scripts, so those helpers work only while RUN_ALL_TESTS() runs. Captured log lines sit
 * in one global list behind a mutex, because messages can come from other threads. A failed server
 * start throws nothing; it leaves the port at 0, which tests check through isRunning().
 */
#include "common/aws/cpp/tests/cloud_test_support.h"

#include "common/aws/cpp/aws_download.h"
#include "common/aws/cpp/cloudfront_url_signer.h"
#include "common/aws/cpp/network_thread_exit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace cloudtest {

namespace {

QTemporaryDir* gScratch = nullptr;
QMutex gLogMutex;
QStringList* gLogLines = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&gLogMutex);
        if (gLogLines) gLogLines->append(message);
    }
    if (gPreviousHandler) gPreviousHandler(type, context, message);
}

QString scratchPath(const QString& name) {
    return gScratch->filePath(name);
}

// Every test's downloaders and uploaders are gone by the end; Qt's network threads must then
// exit before the process does, or their OpenSSL state shows as a leak.
class NetworkThreadsExit : public ::testing::Environment {
public:
    void TearDown() override { awaitNetworkThreadsExit(); }
};
[[maybe_unused]] const ::testing::Environment* const gNetworkThreadsExit =
    ::testing::AddGlobalTestEnvironment(new NetworkThreadsExit);

}  // namespace

QString pki(const char* name) {
    return QStringLiteral(VEK_CLOUD_PKI_DIR "/") + QLatin1String(name);
}

// Tests done() before the clock, so a condition that already holds succeeds even with a timeout of
// 0. One round takes up to about 20 ms of events plus a 2 ms sleep, so the wait can run slightly
// past timeoutMs, and longer if a handler blocks.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

LoopbackServer::LoopbackServer(const QString& certificate, const QStringList& extraArgs) {
    makeLogPath();
    start(QStringList{QStringLiteral("--cert"), pki((certificate + ".pem").toUtf8().constData()),
                      QStringLiteral("--key"), pki((certificate + ".key").toUtf8().constData()),
                      QStringLiteral("--log"), logPath_} +
          extraArgs);
}

// The unnamed bool only sets this overload apart from the public constructor. Empty args start
// nothing, which lets proxy() and proxyAnswering() make the log path first and then pass it to
// start().
LoopbackServer::LoopbackServer(const QStringList& args, bool) {
    if (!args.isEmpty()) start(args);
}

std::unique_ptr<LoopbackServer> LoopbackServer::silentTls() {
    return std::unique_ptr<LoopbackServer>(
        new LoopbackServer(QStringList{QStringLiteral("--silent-tls")}, true));
}

std::unique_ptr<LoopbackServer> LoopbackServer::proxy(int refuseWith) {
    std::unique_ptr<LoopbackServer> server(new LoopbackServer(QStringList(), true));
    server->makeLogPath();
    server->start({QStringLiteral("--proxy"), QStringLiteral("--proxy-status"),
                   QString::number(refuseWith), QStringLiteral("--log"), server->logPath_});
    return server;
}

std::unique_ptr<LoopbackServer> LoopbackServer::proxyAnswering(const QByteArray& reply) {
    std::unique_ptr<LoopbackServer> server(new LoopbackServer(QStringList(), true));
    server->makeLogPath();
    server->start({QStringLiteral("--proxy"), QStringLiteral("--proxy-reply"),
                   QString::fromLatin1(reply), QStringLiteral("--log"), server->logPath_});
    return server;
}

void LoopbackServer::makeLogPath() {
    static int serial = 0;
    logPath_ = scratchPath(QStringLiteral("server-%1.log").arg(++serial));
}

// Blocks until the server has announced its port, so a constructed server can be connected to at
// once. If the program cannot start, exits early or stays silent for about 20 s, port_ remains 0
// and isRunning() is false.
void LoopbackServer::start(const QStringList& args) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QStringLiteral(VEK_PYTHON3),
                    QStringList{QStringLiteral(VEK_CLOUD_TEST_SERVER)} + args);
    if (!process_->waitForStarted(10000)) return;
    // The first line is "port N" once it listens.
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    // readLine() may hand over part of a line, so pieces are added up until the line feed arrives;
    // a process that has ended with nothing left to read stops the wait early.
    while (!line.endsWith('\n') && timer.elapsed() < 20000) {
        if (!process_->waitForReadyRead(1000) && process_->state() != QProcess::Running) break;
        line += process_->readLine();
    }
    // For "port 40123" mid(5) leaves "40123"; text that is no number gives 0, the same as not
    // running.
    if (line.startsWith("port ")) port_ = line.mid(5).trimmed().toInt();
}

LoopbackServer::~LoopbackServer() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();  // our own child, by its process id
        process_->waitForFinished(5000);
    }
}

QString LoopbackServer::url(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path);
}

QString LoopbackServer::proxyUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QList<QJsonObject> LoopbackServer::requests() const {
    QList<QJsonObject> entries;
    QFile log(logPath_);
    if (!log.open(QIODevice::ReadOnly)) return entries;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

int LoopbackServer::count(const QString& method, const QString& path) const {
    int n = 0;
    for (const QJsonObject& entry : requests()) {
        if (entry.value(QStringLiteral("method")).toString() == method &&
            entry.value(QStringLiteral("path")).toString() == path)
            ++n;
    }
    return n;
}

// Padding is mapped too: "-~8_" becomes "+/8=", which decodes to the two bytes FB FF. The text is
// taken by value because it is rewritten in place.
QByteArray unmapUrlSafe(QByteArray text) {
    for (char& c : text) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '=';
        else if (c == '~')
            c = '/';
    }
    return QByteArray::fromBase64(text);
}

QString opensslVerdict(const QByteArray& text, const QByteArray& signature) {
    QTemporaryDir dir;
    QFile policy(dir.filePath(QStringLiteral("policy.txt")));
    QFile sig(dir.filePath(QStringLiteral("sig.bin")));
    if (!policy.open(QIODevice::WriteOnly) || !sig.open(QIODevice::WriteOnly)) return QString();
    policy.write(text);
    sig.write(signature);
    policy.close();
    sig.close();
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("dgst"), QStringLiteral("-sha1"), QStringLiteral("-verify"),
         pki("signing-pub.pem"), QStringLiteral("-signature"), sig.fileName(), policy.fileName()});
    openssl.waitForFinished(20000);
    return QString::fromUtf8(openssl.readAllStandardOutput()).trimmed();
}

// Byte i is i % 251, so byte 250 is FA and byte 251 is 00 again. As 251 is prime, the pattern does
// not line up with blocks of 256 or 4096 bytes, and a lost or repeated block changes the contents.
QByteArray servedBytes(int n) {
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

QString writeScript(const QJsonObject& script) {
    static int serial = 0;
    const QString path = scratchPath(QStringLiteral("script-%1.json").arg(++serial));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(script).toJson());
    return path;
}

// On a timeout ended and finished stay false and error stays -1, so error alone does not tell a
// timeout from success. The data is copied inside the finished handler, and the download is not
// deleted here.
DownloadResult awaitEnd(AwsDownload* download, int timeoutMs) {
    DownloadResult result;
    QObject::connect(download, &AwsDownload::finished, [&result](AwsDownload* d) {
        result.ended = result.finished = true;
        result.data = d->data();
    });
    QObject::connect(download, &AwsDownload::downloadError,
                     [&result](QNetworkReply::NetworkError error) {
                         result.ended = true;
                         result.error = error;
                     });
    waitFor([&] { return result.ended; }, timeoutMs);
    // Both handlers write to the local result, so they must be gone before it is; this call cuts
    // every connection made to the download's signals, not just those two.
    QObject::disconnect(download, nullptr, nullptr, nullptr);
    return result;
}

QStringList signedSecrets(const CloudfrontUrlSigner& signer) {
    return {QString::fromLatin1(signer.policy()), QString::fromLatin1(signer.signature())};
}

LogCapture::LogCapture() {
    // Holding the mutex over the installation makes a message from another thread wait in
    // captureMessage() until gPreviousHandler is set. There is a single list, so one capture may
    // exist at a time.
    QMutexLocker lock(&gLogMutex);
    gLogLines = new QStringList;
    gPreviousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture() {
    // The handler goes back first, then the list is freed under the lock; a message already inside
    // captureMessage() either finishes its append before that or finds a null list.
    qInstallMessageHandler(gPreviousHandler);
    QMutexLocker lock(&gLogMutex);
    delete gLogLines;
    gLogLines = nullptr;
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&gLogMutex);
    return gLogLines ? *gLogLines : QStringList();
}

bool LogCapture::contains(const QString& text) const {
    for (const QString& line : lines()) {
        if (line.contains(text)) return true;
    }
    return false;
}

QStringList LogCapture::linesHoldingAny(const QStringList& texts) const {
    QStringList found;
    for (const QString& line : lines()) {
        for (const QString& text : texts) {
            // An empty text is contained in every line and would report them all, for instance
            // when a signer has no signature. The break keeps a line that holds two texts from
            // being listed twice.
            if (!text.isEmpty() && line.contains(text)) {
                found.append(line);
                break;
            }
        }
    }
    return found;
}

void LogCapture::expectNoneHold(const QStringList& texts) const {
    const QStringList found = linesHoldingAny(texts);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

}  // namespace cloudtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Loopback only: no proxy may stand between the client and the test's own server.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    // The event loop that waitFor() spins needs an application object, so it is made before any
    // test runs and outlives the scratch folder.
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    cloudtest::gScratch = &scratch;
    const int result = RUN_ALL_TESTS();
    cloudtest::gScratch = nullptr;
    return result;
}
