// The uploader against loopback servers that verify every signed PUT: the payload hash header,
// one signed repeat after a clock skew, redirections within the origin only, and a queue that
// sends uploads one after another, each with its own signal.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include "common/aws/cpp/aws_uploader.h"
#include "common/aws/cpp/tests/cloud_test_support.h"

namespace {

using cloudtest::LoopbackServer;

// The server gets this same id as --key-pair-id and makeUploader() gives it to the uploader, so
// the two sides agree on it.
const QByteArray kKeyPairId = "APKATESTKEYPAIR00001";
// ServerTime is 12:01:30 and RequestTime 12:00:00, a skew of 90 s; the skew test expects it as
// 90000 ms. The two times are written in different ISO 8601 forms, so both have to be understood.
const char kSkewDocument[] =
    "<Error><Code>RequestTimeTooSkewed</Code><RequestTime>20160101T120000Z</RequestTime>"
    "<ServerTime>2016-01-01T12:01:30Z</ServerTime></Error>";
// What Qt's network layer puts on every request by itself.
const QStringList kQtHeaders = {
    "host",       "content-length", "connection", "accept-encoding", "accept-language",
    "user-agent", "content-type"};

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// One scripted answer. A script maps a path to an array of these.
QJsonObject answer(int status, const QString& body = QString(), const QJsonObject& headers = {}) {
    return QJsonObject{{"status", status}, {"body", body}, {"headers", headers}};
}

// The log keeps the query as [name, value] pairs. The first match counts, and an absent name gives
// a null string.
QString queryValue(const QJsonObject& request, const char* name) {
    for (const QJsonValue& item : request["query"].toArray()) {
        if (item.toArray()[0].toString() == QLatin1String(name))
            return item.toArray()[1].toString();
    }
    return QString();
}

// The policy's expiry, from a logged request's Policy item.
qint64 policyExpiryOf(const QJsonObject& request) {
    // Found by text search, not by parsing the JSON: from a policy holding
    // "AWS:EpochTime":1451649600}} the part after the marker is cut at the first brace, leaving
    // 1451649600. A missing marker gives -1.
    const QByteArray policy = cloudtest::unmapUrlSafe(queryValue(request, "Policy").toLatin1());
    const QByteArray marker = "\"AWS:EpochTime\":";
    const int at = policy.indexOf(marker);
    return at < 0 ? -1 : policy.mid(at + marker.size()).split('}').first().toLongLong();
}

// Servers are locals of each test, while the uploaders belong to the fixture and so outlive the
// server they talked to. Both signals of an uploader feed the one outcomes list that the tests
// wait on and compare.
class Uploads : public ::testing::Test {
protected:
    // Runs after each test body, while the uploaders still exist, because their signers are asked
    // for the secrets that the captured log must not hold.
    void TearDown() override {
        QStringList secrets;
        for (const auto& u : uploaders) secrets << cloudtest::signedSecrets(u->signer());
        log.expectNoneHold(secrets);
    }

    // A server that checks signatures for its /up/ folder and answers by script.
    std::unique_ptr<LoopbackServer> startServer(const QJsonObject& script = {},
                                                const QString& certificate = "server") {
        auto server = std::make_unique<LoopbackServer>(
            certificate, QStringList{"--script", cloudtest::writeScript(script), "--verify-pubkey",
                                     cloudtest::pki("signing-pub.pem"), "--key-pair-id",
                                     QString::fromLatin1(kKeyPairId), "--resource",
                                     "https://127.0.0.1:{port}/up/"});
        // EXPECT and not ASSERT: a fatal assertion needs a function returning void.
        EXPECT_TRUE(server->isRunning());
        return server;
    }

    // An uploader set up as a caller sets one up; outcomes are recorded in order (0: success).
    AWSUploader* makeUploader(const LoopbackServer& server, bool withKey = true) {
        // The vector owns the uploader. The raw pointer handed out stays valid when the vector
        // grows, since only the unique_ptr moves.
        uploaders.push_back(std::make_unique<AWSUploader>(QStringLiteral("d1vektest")));
        AWSUploader* u = uploaders.back().get();
        if (withKey) u->setSigningKey(loadPrivateKeyFile(cloudtest::pki("signing-pkcs1.pem")));
        u->setKeyPairId(kKeyPairId);
        u->setBaseUrl(server.url(QStringLiteral("/up/")));
        // This is the CA the uploader is told to trust besides the system's;
        // ServerOfAnotherCaNeverSeesThePayload relies on "other-server" not being signed by it.
        u->setCaCertificatesFile(cloudtest::pki("ca.pem"));
        // Success is stored as 0, the value of QNetworkReply::NoError, so it cannot be mistaken
        // for a real error code.
        QObject::connect(u, &AWSUploader::fileUploadSuccess, [this] { outcomes.push_back(0); });
        QObject::connect(u, &AWSUploader::uploadError,
                         [this](QNetworkReply::NetworkError e) { outcomes.push_back(e); });
        return u;
    }

    // Waits for at least n outcomes. The tests then compare the whole list, so a surplus outcome
    // that has already arrived fails them too.
    bool awaitOutcomes(size_t n) {
        return cloudtest::waitFor([&] { return outcomes.size() >= n; }, 30000);
    }

    cloudtest::LogCapture log;
    std::vector<std::unique_ptr<AWSUploader>> uploaders;
    std::vector<int> outcomes;
};

TEST_F(Uploads, PutCarriesThePayloadAndItsHashAsTheOnlyExtraHeader) {
    const auto server = startServer();
    AWSUploader* uploader = makeUploader(*server);
    // The é is one character but two bytes in UTF-8: 13 characters make 14 bytes. A body or hash
    // made from another encoding would not match.
    uploader->upload(QStringLiteral("a.json"), QStringLiteral("{\"x\":\"h\u00e9llo\"}"));
    uploader->upload(QStringLiteral("empty.json"), QString());
    ASSERT_TRUE(awaitOutcomes(2));
    EXPECT_EQ(outcomes, (std::vector<int>{0, 0}));

    const QList<QJsonObject> requests = server->requests();
    // Fatal, because the loop below indexes the requests.
    ASSERT_EQ(requests.size(), 2);
    const QByteArray payloads[] = {QString::fromUtf8("{\"x\":\"h\u00e9llo\"}").toUtf8(),
                                   QByteArray()};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject& request = requests[i];
        EXPECT_EQ(request["method"].toString(), "PUT");
        EXPECT_EQ(request["signature"].toString(), "ok");
        EXPECT_EQ(request["body_sha256"].toString(), sha256Hex(payloads[i]));
        // Names are compared in lower case, as HTTP header names ignore case. Repeated headers
        // stay in the list, so sending the hash header twice fails as well.
        QStringList extra;
        QString hashHeader;
        for (const QJsonValue& header : request["headers"].toArray()) {
            const QString name = header.toArray()[0].toString().toLower();
            if (name == "x-amz-content-sha256") hashHeader = header.toArray()[1].toString();
            if (!kQtHeaders.contains(name)) extra << name;
        }
        EXPECT_EQ(extra, QStringList{"x-amz-content-sha256"});
        EXPECT_EQ(hashHeader, sha256Hex(payloads[i]));
    }
    // Pins sha256Hex() itself to the known digest of empty input; the checks above use the helper
    // for their expected values.
    EXPECT_EQ(sha256Hex(QByteArray()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(Uploads, SkewIsCorrectedOnceWithANewlySignedPolicy) {
    // The single entry has to answer both requests, so the repeat is refused as well. That shows
    // the correction is tried once and the second refusal is reported as the upload's one outcome.
    const auto server = startServer({{"/up/skew.json", QJsonArray{answer(403, kSkewDocument)}}});
    AWSUploader* uploader = makeUploader(*server);
    uploader->upload(QStringLiteral("skew.json"), QStringLiteral("payload"));
    ASSERT_TRUE(awaitOutcomes(1));
    EXPECT_EQ(outcomes, std::vector<int>{QNetworkReply::ContentOperationNotPermittedError});
    EXPECT_EQ(uploader->clockSkewMs(), 90000);
    const QList<QJsonObject> requests = server->requests();
    ASSERT_EQ(requests.size(), 2) << "one repeat, not more";
    EXPECT_EQ(requests[1]["signature"].toString(), "ok");
    // The expiry counts whole seconds and should move by the 90 s of skew; 89 to 95 leaves room
    // for rounding and for the time between the two signings. If neither policy had an expiry, -1
    // - (-1) = 0 would fail the lower bound.
    const qint64 moved = policyExpiryOf(requests[1]) - policyExpiryOf(requests[0]);
    EXPECT_GE(moved, 89);
    EXPECT_LE(moved, 95);
}

TEST_F(Uploads, RedirectionsStayWithinTheOrigin) {
    // Started first, because its URL goes into the other server's script.
    const auto other = startServer();
    const QString away = other->url(QStringLiteral("/up/x.json"));
    const auto server = startServer(
        {{"/up/moved.json", QJsonArray{answer(307, QString(), {{"Location", "/up/final.json"}})}},
         {"/up/away.json", QJsonArray{answer(307, QString(), {{"Location", away}})}},
         {"/up/loop.json", QJsonArray{answer(307, QString(), {{"Location", "/up/loop.json"}})}}});
    AWSUploader* uploader = makeUploader(*server);
    uploader->upload(QStringLiteral("moved.json"), QStringLiteral("one"));
    uploader->upload(QStringLiteral("away.json"), QStringLiteral("two"));
    uploader->upload(QStringLiteral("loop.json"), QStringLiteral("three"));
    ASSERT_TRUE(awaitOutcomes(3));
    // One outcome for each upload in the order asked for: the refused redirection of the second
    // does not keep the third from being sent.
    EXPECT_EQ(outcomes, (std::vector<int>{0, QNetworkReply::InsecureRedirectError,
                                          QNetworkReply::TooManyRedirectsError}));
    EXPECT_EQ(server->count("PUT", "/up/final.json"), 1);
    // The first request plus each redirection followed: with a limit of 3 that would be 4 PUTs,
    // and the next redirection ends the upload.
    EXPECT_EQ(server->count("PUT", "/up/loop.json"), 1 + AWSUploader::kMaxRedirects);
    EXPECT_TRUE(other->requests().isEmpty()) << "the payload never went to another host";
}

// The loop queues all three uploads without returning to the event loop. Each name doubles as its
// content.
TEST_F(Uploads, UploadsAskedForAtOnceGoOutInOrderAfterTheDistribution) {
    const auto server = startServer();
    AWSUploader* uploader = makeUploader(*server);
    // Right after construction: the distribution arrives with the event loop.
    for (const char* name : {"1.json", "2.json", "3.json"})
        uploader->upload(QLatin1String(name), QLatin1String(name));
    ASSERT_TRUE(awaitOutcomes(3));
    EXPECT_EQ(outcomes, (std::vector<int>{0, 0, 0}));
    // The outcomes are all 0 and cannot show an order, so it is read from the server's request
    // log.
    QStringList paths;
    for (const QJsonObject& request : server->requests()) paths << request["path"].toString();
    EXPECT_EQ(paths, (QStringList{"/up/1.json", "/up/2.json", "/up/3.json"}));
}

// The key, key pair id and base URL are set as in the passing tests; only the certificate differs.
// The handshake fails before any HTTP is sent, hence the empty request log.
TEST_F(Uploads, ServerOfAnotherCaNeverSeesThePayload) {
    const auto other = startServer({}, QStringLiteral("other-server"));
    AWSUploader* uploader = makeUploader(*other);
    uploader->upload(QStringLiteral("a.json"), QStringLiteral("secret payload"));
    ASSERT_TRUE(awaitOutcomes(1));
    EXPECT_EQ(outcomes, std::vector<int>{QNetworkReply::SslHandshakeFailedError});
    EXPECT_TRUE(other->requests().isEmpty());
}

// Two uploads, to show that each one gets its own error and that the first failure does not block
// the queue.
TEST_F(Uploads, WithoutAKeyNothingIsSent) {
    const auto server = startServer();
    AWSUploader* uploader = makeUploader(*server, false);
    uploader->upload(QStringLiteral("a.json"), QStringLiteral("a"));
    uploader->upload(QStringLiteral("b.json"), QStringLiteral("b"));
    ASSERT_TRUE(awaitOutcomes(2));
    EXPECT_EQ(outcomes, (std::vector<int>{QNetworkReply::AuthenticationRequiredError,
                                          QNetworkReply::AuthenticationRequiredError}));
    EXPECT_TRUE(server->requests().isEmpty());
}

}  // namespace
