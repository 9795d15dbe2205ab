// Signed CDN downloads: the policy and the signed query, checked by a loopback server that
// verifies every signature with `openssl dgst -verify` before it serves; file-mode names that
// could leave the download folder; the bucket listing's document.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "common/aws/cpp/aws_cloudfront_downloader.h"
#include "common/aws/cpp/aws_list_bucket_download.h"
#include "common/aws/cpp/tests/cloud_test_support.h"

namespace {

using cloudtest::LoopbackServer;

const QByteArray kKeyPairId = "APKATESTKEYPAIR00001";

QDateTime utc(int y, int mo, int d, int h = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, 0), Qt::UTC);
}

// The year is raised by two and the rest kept, as a calendar does it: 1 June 2016 gives 1 June
// 2018, whatever the days between. 29 February has no match in 2018 and falls back to the 28th,
// and 2037 gives 2039, past what a signed 32-bit count of seconds holds.
TEST(CloudfrontPolicy, ExpiryIsTwoCalendarYearsOnIn64Bits) {
    EXPECT_EQ(policyExpiry(utc(2016, 6, 1)), 1527811200);
    EXPECT_EQ(policyExpiry(utc(2016, 2, 29, 10)), 1519812000);  // 2018-02-28T10:00:00Z
    EXPECT_EQ(policyExpiry(utc(2037, 1, 1)), 2177452800);       // past 2^31, still positive
}

TEST(CloudfrontPolicy, TextHasNoSpaceAndOneFinalLineFeed) {
    // Percent escapes in the base stay as they are, whatever digit follows the '%'.
    for (const char* base : {"https://d.example/", "https://127.0.0.1:8443/a%2Bb/",
                             "https://d.example/%2F%0x%1x%01%99/"}) {
        // The epoch is written into the expected text and the base goes in through a single arg(),
        // so a "%1x" or "%01" inside the base is not taken for another placeholder; the base list
        // holds such escapes to catch a policy built by chained arg() calls.
        EXPECT_EQ(buildPolicy(QLatin1String(base), 1527811200),
                  QStringLiteral("{\"Statement\":[{\"Resource\":\"%1*\",\"Condition\":"
                                 "{\"DateLessThan\":{\"AWS:EpochTime\":1527811200}}}]}\n")
                      .arg(QLatin1String(base)))
            << base;
    }
    CloudfrontUrlSigner signer;
    signer.setDistribution(QStringLiteral("with blanks  in it"), utc(2016, 6, 1));
    EXPECT_FALSE(signer.policyText().contains(' '));
    EXPECT_TRUE(signer.policyText().endsWith("}\n"));
    EXPECT_EQ(signer.policyText().count('\n'), 1);
    // replace() works in place, so a copy of the policy is mapped back to plain base64. None of
    // the three new characters is also one being replaced, so the order of the calls does not
    // matter.
    EXPECT_EQ(
        QByteArray::fromBase64(
            QByteArray(signer.policy()).replace('-', '+').replace('_', '=').replace('~', '/')),
        signer.policyText().toLatin1());
}

TEST(CloudfrontPolicy, SignedQueryFollowsTheFilesOwn) {
    CloudfrontUrlSigner signer;
    signer.setSigningKey(loadPrivateKeyFile(cloudtest::pki("signing-pkcs1.pem")));
    signer.setKeyPairId(kKeyPairId);
    signer.setDistribution(QStringLiteral("d1example"), utc(2016, 6, 1));
    ASSERT_TRUE(signer.canSign());
    EXPECT_EQ(signer.baseUrl(), "https://d1example.cloudfront.net/");
    const QUrl url = signer.signedUrl(QStringLiteral("a.json?x=1"));
    EXPECT_EQ(url.path(), "/a.json");
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("x"), QStringLiteral("1")));
    EXPECT_EQ(items[1].first, "Policy");
    EXPECT_EQ(items[1].second.toLatin1(), signer.policy());
    EXPECT_EQ(items[2].first, "Signature");
    EXPECT_EQ(items[2].second.toLatin1(), signer.signature());
    EXPECT_EQ(items[3], qMakePair(QStringLiteral("Key-Pair-Id"), QString::fromLatin1(kKeyPairId)));
    // OpenSSL checks the signature against the exact policy text, line feed included, with the
    // public half of the key.
    EXPECT_EQ(cloudtest::opensslVerdict(signer.policyText().toUtf8(),
                                        cloudtest::unmapUrlSafe(signer.signature())),
              "Verified OK");
}

// A distribution's objects under /dist/ of a server that serves only correctly signed requests.
class SignedDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid() && folder.isValid());
        QDir(root.path()).mkpath(QStringLiteral("dist/sub/dir"));
        write(QStringLiteral("dist/manifest.json"), cloudtest::servedBytes(1500));
        write(QStringLiteral("dist/sub/dir/a.bin"), cloudtest::servedBytes(700));
        // The port is known only after the server has started, so the resource it must expect is
        // passed with {port} standing in for it; baseUrl is built afterwards from the real port.
        server = std::make_unique<LoopbackServer>(
            QStringLiteral("server"),
            QStringList{"--root", root.path(), "--verify-pubkey", cloudtest::pki("signing-pub.pem"),
                        "--key-pair-id", QString::fromLatin1(kKeyPairId), "--resource",
                        "https://127.0.0.1:{port}/dist/"});
        ASSERT_TRUE(server->isRunning());
        baseUrl = server->url(QStringLiteral("/dist/"));
    }

    // GoogleTest runs this before the members are destroyed, so the signers can still be asked for
    // their values. The list holds the downloaders that makeDownloader() made.
    void TearDown() override {
        QStringList secrets;
        for (const auto& d : downloaders) secrets << cloudtest::signedSecrets(d->signer());
        log.expectNoneHold(secrets);
    }

    void write(const QString& path, const QByteArray& bytes) {
        QFile file(root.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A downloader set up as the viewer sets one up; key: the signing key file (empty: none).
    AwsCloudfrontDownloader* makeDownloader(const char* key = "signing-pkcs8.pem") {
        // The vector keeps ownership and may move its unique_ptrs as it grows, but the returned
        // pointer stays valid until the fixture is destroyed.
        downloaders.push_back(
            std::make_unique<AwsCloudfrontDownloader>(QStringLiteral("d1vektest"), folder.path()));
        AwsCloudfrontDownloader* d = downloaders.back().get();
        if (*key) d->setSigningKey(loadPrivateKeyFile(cloudtest::pki(key)));
        d->setKeyPairId(kKeyPairId);
        d->setBaseUrl(baseUrl);
        d->setCaCertificatesFile(cloudtest::pki("ca.pem"));
        return d;
    }

    static cloudtest::DownloadResult await(AwsDownload* download) {
        return cloudtest::awaitEnd(download);
    }

    // Declared first and so destroyed last: messages logged while the downloaders and the server
    // go away still pass through the capture.
    cloudtest::LogCapture log;
    QTemporaryDir root;
    QTemporaryDir folder;
    QString baseUrl;
    std::unique_ptr<LoopbackServer> server;
    std::vector<std::unique_ptr<AwsCloudfrontDownloader>> downloaders;
};

TEST_F(SignedDownloads, RequestsMadeBeforeTheDistributionAreSignedAndSentOnce) {
    AwsCloudfrontDownloader* downloader = makeDownloader();
    // Right after construction: the distribution is not set yet.
    AwsDownload* early = downloader->downloadData(QStringLiteral("manifest.json"));
    // A second request for the same file while the first is unfinished returns the same object, so
    // it must be deleted once, not twice.
    AwsDownload* again = downloader->downloadData(QStringLiteral("manifest.json"));
    EXPECT_EQ(early, again);
    const cloudtest::DownloadResult result = await(early);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.data, cloudtest::servedBytes(1500));
    // Ends the first round; the next downloadData() for the same name then makes a request of its
    // own.
    delete early;

    AwsDownload* first = downloader->downloadData(QStringLiteral("manifest.json"));
    EXPECT_EQ(downloader->downloadData(QStringLiteral("manifest.json")), first);
    EXPECT_TRUE(await(first).finished);
    delete first;

    const QList<QJsonObject> requests = server->requests();
    ASSERT_EQ(requests.size(), 2);
    for (const QJsonObject& request : requests) EXPECT_EQ(request["signature"].toString(), "ok");
}

TEST_F(SignedDownloads, WrongKeyIsRefusedAndNoKeySendsNothing) {
    // A key the CDN does not know: the server's check fails and answers 403.
    AwsCloudfrontDownloader* stranger = makeDownloader("other-server.key");
    AwsDownload* refused = stranger->downloadData(QStringLiteral("manifest.json"));
    EXPECT_EQ(await(refused).error, QNetworkReply::ContentOperationNotPermittedError);
    delete refused;
    // The request did reach the server, and it was the signature check that turned it down.
    ASSERT_EQ(server->requests().size(), 1);
    EXPECT_EQ(server->requests()[0]["signature"].toString(), "bad-signature");

    AwsCloudfrontDownloader* keyless = makeDownloader("");
    // awaitEnd() connects its handlers after downloadData() has returned, so the refusal has to be
    // signalled later, from the event loop, for the error to be seen.
    AwsDownload* data = keyless->downloadData(QStringLiteral("manifest.json"));
    EXPECT_EQ(await(data).error, QNetworkReply::AuthenticationRequiredError);
    delete data;
    AwsDownload* file = keyless->downloadFile(QStringLiteral("manifest.json"));
    EXPECT_EQ(await(file).error, QNetworkReply::AuthenticationRequiredError);
    delete file;
    // The one request is the stranger's from above; the server's log runs through the whole test.
    EXPECT_EQ(server->requests().size(), 1) << "nothing more was sent";
}

TEST_F(SignedDownloads, FilesLandInTheFolderUnderTheirLastSegmentOnly) {
    AwsCloudfrontDownloader* downloader = makeDownloader();
    AwsDownload* nested = downloader->downloadFile(QStringLiteral("sub/dir/a.bin"));
    EXPECT_TRUE(await(nested).finished);
    delete nested;
    QFile written(QDir(folder.path()).filePath(QStringLiteral("a.bin")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), cloudtest::servedBytes(700));

    QTemporaryDir outside;  // the folder's parent is shared; a private one stands in for it
    AwsCloudfrontDownloader inner(QStringLiteral("d1vektest"),
                                  QDir(outside.path()).filePath(QStringLiteral("in")));
    inner.setSigningKey(loadPrivateKeyFile(cloudtest::pki("signing-pkcs8.pem")));
    inner.setKeyPairId(kKeyPairId);
    inner.setBaseUrl(baseUrl);
    // After percent-decoding, the escaped names read a/../../x, "..", a\b and a name with a NUL
    // inside; "dir/" leaves an empty last segment and "." names the folder itself. All of them
    // must end in downloadError, not in a file.
    for (const char* name : {"a%2F..%2F..%2Fx", "..", "%2E%2E", "a%5Cb", "a%00b", "dir/", "."}) {
        AwsDownload* d = inner.downloadFile(QString::fromLatin1(name));
        EXPECT_EQ(await(d).error, QNetworkReply::ProtocolInvalidOperationError) << name;
        delete d;
    }
    // Listing the parent would show a file written one level up; the one entry expected is the
    // download folder, which exists by now though the test did not make it.
    EXPECT_EQ(
        QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"in"});
    EXPECT_TRUE(QDir(outside.filePath("in"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(server->count("GET", "/dist/x"), 0);
}

TEST(ListBucketDownload, StartsItsDocument) {
    // The download is built but not handed to a downloader, so the address is not contacted. Its
    // document starts out with the root tag left open at "<ListBucketResult", before anything has
    // been received.
    auto download = std::make_unique<AwsListBucketDownload>(
        QNetworkRequest(QUrl("https://127.0.0.1:1/?list-type=2")), QStringLiteral("listing"),
        QStringLiteral("id"));
    EXPECT_TRUE(download->document().startsWith("<?xml version=\"1.0\""));
    EXPECT_TRUE(download->document().endsWith("<ListBucketResult"));
    EXPECT_EQ(download->file(), "listing");
    EXPECT_EQ(download->identifier(), "id");
}

}  // namespace
