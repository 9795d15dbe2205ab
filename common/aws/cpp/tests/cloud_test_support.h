// Shared by the cloud client's tests: the keys and certificates made at test time, an HTTPS
// server on 127.0.0.1 (loopback_https_server.py) started and stopped by the test, the event-loop
// waits, and a capture of every log line.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class AwsDownload;
class CloudfrontUrlSigner;

namespace cloudtest {

// A file made by make_test_pki.sh: "ca.pem", "server.pem", "signing-pkcs8.pem", ...
QString pki(const char* name);

// Spins the event loop until done() or the timeout; true when done.
bool waitFor(const std::function<bool()>& done, int timeoutMs);

// The loopback HTTPS server in a process of its own, stopped when this goes.
class LoopbackServer {
public:
    // certificate: "server" (of the test CA) or "other-server" (of another CA). extraArgs go
    // to the script as they are (--script, --root, --verify-pubkey ...).
    explicit LoopbackServer(const QString& certificate = QStringLiteral("server"),
                            const QStringList& extraArgs = {});
    // A server that accepts connections and never answers, not even the TLS handshake.
    static std::unique_ptr<LoopbackServer> silentTls();
    // An HTTP proxy that tunnels CONNECT to 127.0.0.1 (its CONNECTs are its requests()), or,
    // with refuseWith, answers every CONNECT with that status (407 asks for credentials).
    static std::unique_ptr<LoopbackServer> proxy(int refuseWith = 0);
    // A proxy that answers every CONNECT with reply as it is (any bytes, or none) and closes.
    static std::unique_ptr<LoopbackServer> proxyAnswering(const QByteArray& reply);
    ~LoopbackServer();

    bool isRunning() const { return port_ > 0; }
    int port() const { return port_; }
    // "https://127.0.0.1:PORT" + path.
    QString url(const QString& path) const;
    // A proxy's address as the environment names it: "http://127.0.0.1:PORT".
    QString proxyUrl() const;
    // Every request so far, oldest first, as the server logged it.
    QList<QJsonObject> requests() const;
    // Requests of a method to a path (without query).
    int count(const QString& method, const QString& path) const;

private:
    LoopbackServer(const QStringList& args, bool);
    void start(const QStringList& args);
    // A log file of its own for the script's --log.
    void makeLogPath();

    std::unique_ptr<QProcess> process_;
    QString logPath_;
    int port_ = 0;
};

// Reverses the CDN's URL-safe base64 mapping and decodes.
QByteArray unmapUrlSafe(QByteArray text);
// What `openssl dgst -sha1 -verify` says of signature over text with the test's public key
// ("Verified OK" when it holds).
QString opensslVerdict(const QByteArray& text, const QByteArray& signature);

// The bytes /t/len/N and friends serve.
QByteArray servedBytes(int n);
// A JSON script file for --script, written into a temporary folder that lives with the test.
QString writeScript(const QJsonObject& script);

// How a download ended.
struct DownloadResult {
    bool ended = false;
    bool finished = false;
    int error = -1;  // the downloadError code; -1 when it finished
    QByteArray data;
};
// Waits for the download's end (it stays the caller's).
DownloadResult awaitEnd(AwsDownload* download, int timeoutMs = 30000);

// The Policy and Signature values a signer puts in its URLs.
QStringList signedSecrets(const CloudfrontUrlSigner& signer);

// Collects every Qt log message from construction to destruction (and passes them on to the
// previous handler).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& text) const;
    // Lines holding any of the texts.
    QStringList linesHoldingAny(const QStringList& texts) const;
    // A test failure for every line that holds one of the texts.
    void expectNoneHold(const QStringList& texts) const;
};

}  // namespace cloudtest
