// The update check against a loopback CDN that verifies every signature: the manifest's
// version against the running one, and every way a check can fail.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "common/aws/cpp/aws_cloudfront_downloader.h"
#include "common/aws/cpp/aws_update_checker.h"
#include "common/aws/cpp/tests/cloud_test_support.h"

namespace {

using cloudtest::LoopbackServer;

// Goes both to the server's arguments and into the client's configuration, so that the server
// expects the id the client signs under.
const QByteArray kKeyPairId = "APKATESTKEYPAIR00001";

// Takes JSON values rather than strings so that a case can pass the wrong type, such as 42 or the
// number 0.1. The entry for Other_App carries 99.0.0: a checker that read the wrong entry would
// find an update in cases that expect none.
QString manifest(const QJsonValue& versionString, const QJsonValue& version = "0.1") {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"version", version},
                                  {"Other_App", QJsonObject{{"versionString", "99.0.0"}}},
                                  {"Vek_Viewer", QJsonObject{{"versionString", versionString}}}})
            .toJson(QJsonDocument::Compact));
}

// One scripted reply. A path maps to an array of these, used in turn; the tests rely on the last
// one being repeated, as when a single 403 answers two requests.
QJsonObject answer(int status, const QString& body) {
    return QJsonObject{{"status", status}, {"body", body}};
}

TEST(Versions, ParseAndOrder) {
    // Extra underscores before the suffix are skipped, and the suffix ends at the next one, so the
    // "_2" of "BETA_2" plays no part.
    EXPECT_EQ(parseVersion("1.3.0__BETA").suffix, "BETA");
    EXPECT_EQ(parseVersion("1.3.0_BETA_2").suffix, "BETA");
    EXPECT_TRUE(parseVersion("1.3.0.7").valid);
    // Three numbers are the minimum, a separator needs something after it, and 99999999999 does
    // not fit in 32 bits.
    for (const char* invalid :
         {"1.3", "1.x.0", "1.3._", "1.3.", "", "1..0", "-1.0.0", "1.3.99999999999"})
        EXPECT_FALSE(parseVersion(QLatin1String(invalid)).valid) << invalid;
    struct Order {
        const char* older;
        const char* newer;
    };
    // Each pair would come out wrong under some simpler rule: as text, "1.10.0" sorts before
    // "1.9.0" and "BETA10" before "BETA9", and an empty suffix sorts before "BETA" although the
    // release is the newer one.
    for (const Order& o : {Order{"1.9.0", "1.10.0"}, Order{"1.3.0_BETA", "1.3.0"},
                           Order{"1.3.0_BETA", "1.3.0_RC"}, Order{"1.3.0_BETA9", "1.3.0_BETA10"},
                           Order{"1.3.0_rc1", "1.3.0_RC2"}, Order{"1.2.9", "1.3.0_ALPHA"}}) {
        EXPECT_LT(compareVersions(parseVersion(o.older), parseVersion(o.newer)), 0) << o.older;
        // Compared the other way round as well, so that a function giving a negative result for
        // both orders fails.
        EXPECT_GT(compareVersions(parseVersion(o.newer), parseVersion(o.older)), 0) << o.newer;
    }
    EXPECT_EQ(compareVersions(parseVersion("1.3.0_beta"), parseVersion("1.3.0_BETA")), 0);
    // The digits in a suffix count as a number, so leading zeros make no difference.
    EXPECT_EQ(compareSuffixes("BETA007", "BETA7"), 0);
}

// One home folder, one data folder and one verifying server for all checks of a test.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid() && data.isValid());
        // Set before any checker is made, because a checker takes its configuration from the home
        // folder, where configure() writes it.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.3.0_BETA"));
    }
    // Runs after a failed assertion too. The signers are asked for their secrets here, while the
    // checkers still exist, and none of these may appear in the captured log.
    void TearDown() override {
        QStringList secrets;
        for (const auto& c : checkers)
            secrets << cloudtest::signedSecrets(c->downloader()->signer());
        log.expectNoneHold(secrets);
    }

    // folder is the resource the server expects signatures for, so it has to agree with the
    // BASE_URL passed to configure(); the trickle test changes both together. The script is
    // complete before the server starts, so a test lists all its paths up front.
    std::unique_ptr<LoopbackServer> startServer(const QJsonObject& script,
                                                const QString& certificate = "server",
                                                const QString& folder = "/dist/") {
        auto server = std::make_unique<LoopbackServer>(
            certificate, QStringList{"--script", cloudtest::writeScript(script), "--verify-pubkey",
                                     cloudtest::pki("signing-pub.pem"), "--key-pair-id",
                                     QString::fromLatin1(kKeyPairId), "--resource",
                                     "https://127.0.0.1:{port}" + folder});
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns the server.
        EXPECT_TRUE(server->isRunning());
        return server;
    }

    // Each call replaces the whole file, so nothing from an earlier case carries over. The file is
    // closed when config goes out of scope, so its content is written out before the next checker
    // reads it.
    void configure(const QString& baseUrl, const QString& file, bool withKey = true) {
        QFile config(home.filePath(".vekawsconfig.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (withKey)
            config.write("PrivateKeyFile=" + cloudtest::pki("signing-pkcs8.pem").toUtf8() + "\n");
        // The key pair and CA lines must come before [app_update], or they would belong to that
        // section. The CA named here is what makes the loopback server's certificate acceptable.
        config.write("KeyPairId=" + kKeyPairId +
                     "\nCaCertificates=" + cloudtest::pki("ca.pem").toUtf8() +
                     "\n[app_update]\nDEFAULT_FILE=" + file.toUtf8() +
                     "\nBASE_URL=" + baseUrl.toUtf8() + "\n");
    }

    // A checker made as QML makes it, one check, its end: the state, or -2 when none came.
    struct Outcome {
        // Not a state the checker reports, so a check that never ends cannot pass for any expected
        // result.
        int state = -2;
        QString versionString;
        QList<int> states;  // every updateStateChanged
    };
    // Builds a new checker for every call, so the configuration written just before is the one in
    // use. A value of 0 for either time leaves the checker's own setting alone.
    Outcome check(const QString& runningVersion, int transferTimeoutMs = 0, int deadlineMs = 0) {
        QCoreApplication::setApplicationVersion(runningVersion);
        checkers.push_back(std::make_unique<AWSUpdateChecker>());
        AWSUpdateChecker* checker = checkers.back().get();
        if (transferTimeoutMs > 0) checker->downloader()->setTransferTimeout(transferTimeoutMs);
        if (deadlineMs > 0) checker->setManifestDeadline(deadlineMs);
        checker->setApplicationName(QStringLiteral("Vek_Viewer"));
        Outcome outcome;
        QObject::connect(checker, &AWSUpdateChecker::updateStateChanged,
                         [&outcome](AWSUpdateChecker::UpdateState s) { outcome.states << s; });
        bool ended = false;
        // This signal marks the end of a check whatever its result, failures included, so the
        // state and item are read here. Only state 1 may go along with updateAvailable() being
        // true.
        QObject::connect(checker, &AWSUpdateChecker::updateAvailableChanged, [&] {
            ended = true;
            outcome.state = checker->updateState();
            EXPECT_EQ(checker->updateAvailable(), outcome.state == 1);
            outcome.versionString = checker->updateItem().value("versionString").toString();
        });
        checker->checkAvailableUpdates();
        // The result is not looked at: after 60 s without an end, outcome still holds -2 and the
        // caller's comparison fails.
        cloudtest::waitFor([&] { return ended; }, 60000);
        return outcome;
    }

    cloudtest::LogCapture log;
    QTemporaryDir home;
    QTemporaryDir data;
    // Declared last and so destroyed first, while the folders and the log capture still exist.
    // Checkers are kept after their check because TearDown() needs their signers.
    std::vector<std::unique_ptr<AWSUpdateChecker>> checkers;
};

// The expected states are 1 for a newer version online, 2 for the same, 3 for an older one and 4
// for an error; 0 comes first when a check starts.
TEST_F(UpdateCheck, ManifestVersionsAgainstTheRunningOne) {
    struct Case {
        const char* running;
        QString body;
        int state;
    };
    QString big = manifest("9.9.9");
    // Inserted right after the opening brace, so the text stays valid JSON. 1100 * 1024 is
    // 1,126,400 bytes against a limit of 1,048,576, and 9.9.9 would be an update, so only the size
    // can lead to state 4.
    big.insert(1, QStringLiteral("\"padding\":\"%1\",").arg(QString(1100 * 1024, 'x')));
    const Case cases[] = {
        {"1.3.0_BETA", manifest("1.4.0"), 1},
        {"1.3.0", manifest("1.3.0"), 2},
        {"1.3.0_BETA", manifest("1.2.9_RC"), 3},
        {"1.3.0_BETA", manifest("1.4.0", 0.1), 4},  // the number 0.1 is not the version "0.1"
        {"1.3.0_BETA", QString(), 4},
        {"1.3.0_BETA", "{\"version\":\"0.1\",\"Other_App\":{\"versionString\":\"2.0.0\"}}", 4},
        {"1.3.0_BETA", manifest("1.3.0__BETA"), 2},
        {"1.3.0_BETA", manifest("1.3.0"), 1},  // the release over its beta
        {"1.3.0", manifest("1.3.0_BETA"), 3},  // no beta over the release
        {"1.9.0", manifest("1.10.0"), 1},
        {"1.3.0_BETA9", manifest("1.3.0_BETA10"), 1},
        {"1.3.0_BETA", manifest("1.3"), 4},
        {"1.3.0_BETA", manifest("1.x.0"), 4},
        {"1.3.0_BETA", manifest(42), 4},
        {"1.3.0_BETA", "{\"version\": \"0.1\", not json", 4},
        {"1.3.0_BETA",
         "{\"version\":\"0.1\",\"Vek_Viewer\":{\"versionString\":\"9.0.0\"},"
         "\"Vek_\\u0056iewer\":{\"versionString\":\"1.0.0\"}}",
         4},  // which one?
        {"1.3.0_BETA",
         "{\"version\":\"0.1\",\"\\ud83d\\ude00\":1,\"\\ud83d\\ude01\":2,"
         "\"Vek_Viewer\":{\"versionString\":\"1.4.0\"}}",
         1},                     // two emoji, two names
        {"1.3.0_BETA", big, 4},  // over 1 MiB: not read
    };
    // Each case has a path of its own, so a single server serves them all and the requests can be
    // counted per case.
    QJsonObject script;
    for (size_t i = 0; i < std::size(cases); ++i)
        script[QStringLiteral("/dist/case-%1.json").arg(i)] =
            QJsonArray{answer(200, cases[i].body)};
    const auto server = startServer(script);
    for (size_t i = 0; i < std::size(cases); ++i) {
        configure(server->url("/dist/"), QStringLiteral("case-%1.json").arg(i));
        const Outcome outcome = check(QLatin1String(cases[i].running));
        EXPECT_EQ(outcome.state, cases[i].state) << "case " << i;
        EXPECT_EQ(outcome.states.first(), 0) << "case " << i;
        // Exactly one GET: a manifest that arrives but cannot be used is not fetched again.
        EXPECT_EQ(server->count("GET", QStringLiteral("/dist/case-%1.json").arg(i)), 1) << i;
    }
    // The first case's checker still holds its own item after all the later checks.
    EXPECT_EQ(checkers.front()->updateItem().value("versionString").toString(), "1.4.0");
    for (const QJsonObject& request : server->requests())
        EXPECT_EQ(request["signature"].toString(), "ok");
    EXPECT_TRUE(log.contains("Newer application available online."));
}

TEST_F(UpdateCheck, FailedFetchesEndInTheErrorState) {
    // A 403 is asked once more and a 404 is not: retry.json succeeds on its second answer, while
    // refused.json gets the same 403 twice and then gives up.
    const auto server = startServer(
        {{"/dist/missing.json", QJsonArray{answer(404, "no")}},
         {"/dist/retry.json", QJsonArray{answer(403, "<Error/>"), answer(200, manifest("2.0.0"))}},
         {"/dist/refused.json", QJsonArray{answer(403, "<Error/>")}}});
    const auto other = startServer({}, "other-server");
    const auto silent = LoopbackServer::silentTls();
    // Started only to obtain a port that was free a moment ago; once the server is gone,
    // connecting there is refused.
    auto closed = std::make_unique<LoopbackServer>();
    const QString refusedBase = closed->url("/dist/");
    closed.reset();  // nobody listens on its port any more

    // Only the silent server needs the transfer's idle timeout, shortened from its 30 s so that
    // the test does not wait that long. The others keep it: cut after 1.5 s, a busy machine's
    // loopback servers had not finished the TLS handshake, and the 403 and its retry never
    // reached the server.
    constexpr int kFullIdleTimeout = 0;  // the downloader's own
    constexpr int kShortIdleTimeoutMs = 1500;
    struct Case {
        const char* what;
        QString base;
        const char* file;
        int state;
        // Always counted on the first server, so the cases aimed at another address expect 0.
        int gets;  // GETs the verifying server saw
        int idleTimeoutMs;
    };
    const Case cases[] = {
        {"404", server->url("/dist/"), "missing.json", 4, 1, kFullIdleTimeout},
        {"403 then 200", server->url("/dist/"), "retry.json", 1, 2, kFullIdleTimeout},
        {"403 twice", server->url("/dist/"), "refused.json", 4, 2, kFullIdleTimeout},
        {"refused connection", refusedBase, "x.json", 4, 0, kFullIdleTimeout},
        {"unknown CA", other->url("/dist/"), "x.json", 4, 0, kFullIdleTimeout},
        {"silent server", silent->url("/dist/"), "x.json", 4, 0, kShortIdleTimeoutMs},
    };
    for (const Case& c : cases) {
        configure(c.base, QLatin1String(c.file));
        const Outcome outcome = check(QStringLiteral("1.3.0_BETA"), c.idleTimeoutMs);
        EXPECT_EQ(outcome.state, c.state) << c.what;
        // The last state announced must match the one read at the end, so no signal may be left
        // out or come in a different order.
        EXPECT_EQ(outcome.states.last(), c.state) << c.what;
        EXPECT_EQ(server->count("GET", QStringLiteral("/dist/") + c.file), c.gets) << c.what;
    }
    // The certificate is rejected during the TLS handshake, before any request, with its
    // signature, is sent.
    EXPECT_TRUE(other->requests().isEmpty()) << "a server of another CA is never asked";
}

TEST_F(UpdateCheck, AManifestTrickledInUnderTheIdleTimeoutEndsAtTheDeadline) {
    // One byte of 200 every 400 ms: never silent for the 1.5 s idle timeout, 80 s in all.
    const auto server = startServer({}, "server", "/t/trickle/");
    // The file name carries the pace, 200 bytes at 400 ms each, and the server needs no script for
    // it.
    configure(server->url("/t/trickle/"), "200/400");
    QElapsedTimer timer;
    timer.start();
    // A gap of 400 ms never reaches the 1500 ms idle limit, so only the 3000 ms deadline can end
    // this check.
    const Outcome outcome = check(QStringLiteral("1.3.0_BETA"), 1500, 3000);
    EXPECT_EQ(outcome.state, 4);
    // Far more than the 3 s deadline, to allow for a slow machine, yet well below the 80 s of the
    // full transfer.
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_EQ(server->count("GET", "/t/trickle/200/400"), 1);
}
TEST_F(UpdateCheck, WithoutAKeyNothingIsAskedAndTheCheckEndsAtOnce) {
    const auto server = startServer({});
    configure(server->url("/dist/"), "manifest.json", false);
    const Outcome outcome = check(QStringLiteral("1.3.0_BETA"));
    EXPECT_EQ(outcome.state, 4);
    // State 0 is missing on purpose: without a key the check fails before it counts as started.
    EXPECT_EQ(outcome.states, QList<int>{4});
    // The condition never holds, so this just lets 500 ms pass, giving a stray request time to
    // reach the server before the count.
    cloudtest::waitFor([] { return false; }, 500);
    EXPECT_TRUE(server->requests().isEmpty());
}

// Uses one checker for all rounds, unlike check(), so anything left over from one round would meet
// the next.
TEST_F(UpdateCheck, RepeatedChecksReleaseTheirEarlierDownloads) {
    const auto server =
        startServer({{"/dist/m.json", QJsonArray{answer(200, manifest("1.3.0_BETA"))}}});
    configure(server->url("/dist/"), "m.json");
    QCoreApplication::setApplicationVersion(QStringLiteral("1.3.0_BETA"));
    checkers.push_back(std::make_unique<AWSUpdateChecker>());
    AWSUpdateChecker* checker = checkers.back().get();
    checker->setApplicationName(QStringLiteral("Vek_Viewer"));
    int ends = 0;
    QObject::connect(checker, &AWSUpdateChecker::updateAvailableChanged, [&] { ++ends; });
    for (int i = 1; i <= 20; ++i) {
        checker->checkAvailableUpdates();
        // An ASSERT, since starting another round while one is unfinished would blur both counts.
        // Asking for exactly i also catches a round that signals its end twice.
        ASSERT_TRUE(cloudtest::waitFor([&] { return ends == i; }, 30000)) << i;
        EXPECT_EQ(checker->updateState(), AWSUpdateChecker::AVAILABLE_VERSION_SAME);
    }
    // Every round asks the server again; no earlier manifest is reused.
    EXPECT_EQ(server->count("GET", "/dist/m.json"), 20);
}

TEST_F(UpdateCheck, DistributionMustBeOneHostLabel) {
    QFile config(home.filePath(".vekawsconfig.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // A dot, a slash or a question mark would change the host or path of the address built from
    // this value, so the built-in name is used instead.
    config.write("[app_update]\nDEFAULT_DISTRIBUTION=a.b/c?\n");
    // Closed by hand because config lives on: the text has to be on disk before the next checker
    // reads it, and the file is opened again below.
    config.close();
    AWSUpdateChecker ignored;
    EXPECT_EQ(ignored.distribution(), "d1vekupdates01");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write("[app_update]\nDEFAULT_DISTRIBUTION=d2-other\nDEFAULT_FILE=x.json\n");
    config.close();
    // A second checker is needed, since the values are available right after construction without
    // any further call. A hyphen is allowed within a label, so this name is taken.
    AWSUpdateChecker taken;
    EXPECT_EQ(taken.distribution(), "d2-other");
    EXPECT_EQ(taken.manifestFile(), "x.json");
    EXPECT_TRUE(log.contains("DEFAULT_DISTRIBUTION ignored"));
}

}  // namespace
