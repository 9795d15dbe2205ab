// The download client against HTTPS servers on 127.0.0.1. Every URL carries Policy, Signature
// and Key-Pair-Id query items and the downloader holds an access key: no log line of a test
// may hold any of those values.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "common/aws/cpp/aws_file_downloader.h"
#include "common/aws/cpp/tests/cloud_test_support.h"

namespace {

using cloudtest::LoopbackServer;

const QString kPolicy = QStringLiteral("eyJTdGF0ZW1lbnQiOlt7IlJlc291cmNlIjoidGVzdC1wb2xpY3ki");
const QString kSignature = QStringLiteral("c2lnbmF0dXJlLXZhbHVlLW9mLXRoZS10ZXN0~-_");
const QString kKeyPairId = QStringLiteral("APKATESTKEYPAIR00001");
const QString kAccessKey = QStringLiteral("wJalrTESTaccessKEYvalue/K7MDENG+bPxRfiCY");

// The two times differ in form, one compact and one with dashes and colons, and both must be
// understood. From 12:00:00 to 12:01:30 is 90 s, the 90000 ms the tests expect as skew.
const char kSkewDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>RequestTimeTooSkewed</Code>"
    "<Message>The difference between the request time and the current time is too large."
    "</Message><RequestTime>20160101T120000Z</RequestTime>"
    "<ServerTime>2016-01-01T12:01:30Z</ServerTime><MaxAllowedSkewMilliseconds>900000"
    "</MaxAllowedSkewMilliseconds></Error>";
// Same code and times as above but with Other as the root element, so a reader that looks for the
// tags anywhere would wrongly find a skew.
const char kSkewOutsideError[] =
    "<?xml version=\"1.0\"?><Other><Code>RequestTimeTooSkewed</Code>"
    "<RequestTime>20160101T120000Z</RequestTime><ServerTime>2016-01-01T12:01:30Z</ServerTime>"
    "</Other>";

// Downloads of whole URLs, as a subclass builds them; file mode writes to target or into the
// download folder under the URL's file name.
class UrlDownloader : public AWSFileDownloader {
public:
    using AWSFileDownloader::AWSFileDownloader;
    using AWSFileDownloader::hasTimeSkew;
    QString target;

    AwsDownload* downloadFile(QString url, QString identifier = QString()) override {
        auto* download = make(url, identifier);
        // downloadFolder() ends in a slash, so plain concatenation works. fileName() leaves out
        // the query, which keeps the Policy and Signature values out of the file's name.
        download->setTargetFile(target.isEmpty() ? downloadFolder() + QUrl(url).fileName()
                                                 : target);
        return queue(download);
    }
    AwsDownload* downloadData(QString url, QString identifier = QString()) override {
        return queue(make(url, identifier));
    }
    // A data download of the part of url that range ("bytes=0-99") names.
    AwsDownload* downloadRange(const QString& url, const QByteArray& range) {
        auto* download = make(url, QString());
        QNetworkRequest request = download->request();
        request.setRawHeader("Range", range);
        download->setRequest(request);
        return queue(download);
    }

private:
    // The result belongs to the caller until queue() takes it; a download that is made and not
    // queued would leak.
    AwsDownload* make(const QString& url, const QString& identifier) {
        auto* download = new AwsDownload(QNetworkRequest(QUrl(url)), downloadFolder(), QString());
        download->setFile(url);
        download->setIdentifier(identifier);
        return download;
    }
    AwsDownload* queue(AwsDownload* download) {
        // enqueueDownload() may answer with an equal download already under way. The new one is
        // then deleted, and both callers hold the same pointer, which may be deleted once.
        AwsDownload* queued = enqueueDownload(download);
        if (queued != download) delete download;
        return queued;
    }
};

using Result = cloudtest::DownloadResult;

// Waits for the download's end, then deletes it (it belongs to the caller by then).
Result await(AwsDownload* download, int timeoutMs = 30000) {
    // The result holds its own copy of the data, so it outlives the download. The pointer is dead
    // after this call, so a download shared by two callers may be awaited once.
    const Result result = cloudtest::awaitEnd(download, timeoutMs);
    delete download;
    return result;
}

// Adds the three secret items in a fixed order: "/t/len/10" becomes
// "/t/len/10?Policy=...&Signature=...&Key-Pair-Id=...".
QString signedPath(const QString& path) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("Policy"), kPolicy);
    query.addQueryItem(QStringLiteral("Signature"), kSignature);
    query.addQueryItem(QStringLiteral("Key-Pair-Id"), kKeyPairId);
    return path + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class DownloadClient : public ::testing::Test {
protected:
    void SetUp() override {
        QJsonObject script;
        script[QStringLiteral("/skew")] =
            QJsonArray{QJsonObject{{"status", 403},
                                   {"body", kSkewDocument},
                                   {"headers", QJsonObject{{"Content-Type", "application/xml"}}}}};
        script[QStringLiteral("/skew-outside")] =
            QJsonArray{QJsonObject{{"status", 403}, {"body", kSkewOutsideError}}};
        server = std::make_unique<LoopbackServer>(
            QStringLiteral("server"),
            QStringList{QStringLiteral("--script"), cloudtest::writeScript(script)});
        ASSERT_TRUE(server->isRunning());
        ASSERT_TRUE(folder.isValid());
        downloader = std::make_unique<UrlDownloader>(folder.path());
        // The server's certificate comes from the CA made for the tests, which the system does not
        // know; without this file the handshakes would fail as in CertificateOfAnotherCaIsRefused.
        ASSERT_TRUE(downloader->setCaCertificatesFile(cloudtest::pki("ca.pem")));
        downloader->setAccessId(QStringLiteral("AKIDTESTACCESSID0001"));
        downloader->setAccessKey(kAccessKey);
    }

    void TearDown() override {
        // Destroying the downloader first lets anything it logs on the way out be searched too. A
        // test may have reset it already, which reset() tolerates.
        downloader.reset();
        log.expectNoneHold({kPolicy, kSignature, kKeyPairId, kAccessKey,
                            QString::fromLatin1(QUrl::toPercentEncoding(kSignature))});
    }

    QString url(const QString& path) const { return server->url(signedPath(path)); }
    Result data(const QString& path) { return await(downloader->downloadData(url(path))); }

    cloudtest::LogCapture log;
    std::unique_ptr<LoopbackServer> server;
    QTemporaryDir folder;
    std::unique_ptr<UrlDownloader> downloader;
};

struct OutcomeCase {
    const char* path;
    int error;  // -1: finished
    int bytes;  // of a finished download
};

TEST_F(DownloadClient, OutcomesOfDataDownloads) {
    // Five hops are followed and the sixth ends the download; a step down from https to http is
    // refused as well. The bytes column is compared only for rows with error -1, so the 0 of a
    // failed row says nothing.
    const OutcomeCase cases[] = {
        {"/t/len/5000", -1, 5000},
        {"/t/chunked/5000", -1, 5000},
        {"/t/nolength/3000", -1, 3000},  // no length announced, yet all arrived
        {"/t/empty", -1, 0},             // an empty body is a body
        {"/t/short/4000", QNetworkReply::RemoteHostClosedError, 0},
        {"/t/status/404", QNetworkReply::ContentNotFoundError, 0},
        {"/t/status/403", QNetworkReply::ContentOperationNotPermittedError, 0},
        {"/t/redirect/3/t/len/70", -1, 70},
        {"/t/redirect/5/t/len/70", -1, 70},
        {"/t/redirect/6/t/len/70", QNetworkReply::TooManyRedirectsError, 0},
        {"/t/to-http", QNetworkReply::InsecureRedirectError, 0},
        // A reason glued to the code: libcurl reads the code, and so does the client.
        {"/t/status-text/200OK", -1, 10},
        {"/t/status-text/404Not%20Found", QNetworkReply::ContentNotFoundError, 0},
        {"/t/status-text/403Forbidden", QNetworkReply::ContentOperationNotPermittedError, 0},
        // A part of the object where the whole was asked would pass for the whole.
        {"/t/partial/100/3000", QNetworkReply::UnknownContentError, 0},
    };
    for (const OutcomeCase& c : cases) {
        const Result result = data(QLatin1String(c.path));
        // A timeout leaves error at -1 with no data, just what the /t/empty row expects, so the
        // end itself has to be checked first.
        ASSERT_TRUE(result.ended) << c.path;
        EXPECT_EQ(result.error, c.error) << c.path;
        if (c.error < 0) {
            EXPECT_EQ(result.data, cloudtest::servedBytes(c.bytes)) << c.path;
        }
    }
    // Two rows get through to /t/len/70, those with 3 and 5 redirects; the one with 6 is cut off
    // before it.
    EXPECT_EQ(server->count("GET", "/t/len/70"), 2) << "redirects keep the query and land once";
    // Three items for Policy, Signature and Key-Pair-Id, on redirected requests as well; without
    // them the search of the log in TearDown() would prove nothing.
    for (const QJsonObject& request : server->requests())  // the secrets did travel
        EXPECT_EQ(request["query"].toArray().size(), 3) << request["path"].toString().toStdString();
}

TEST_F(DownloadClient, SkewDocumentIsReadOnlyInsideAnError) {
    const Result skewed = data(QStringLiteral("/skew"));
    EXPECT_EQ(skewed.error, QNetworkReply::ContentOperationNotPermittedError);
    EXPECT_EQ(downloader->clockSkewMs(), 90000);
    EXPECT_TRUE(log.contains(QStringLiteral("Time difference to server 0 days 00:01:30")));
    EXPECT_TRUE(log.contains(QStringLiteral("Timescew between client and server detected")));
    // serverTime() is the local clock moved by the skew, so it lies about 90 s ahead; the 5 s
    // margin allows for time passing between the clock readings.
    const qint64 ahead = QDateTime::currentDateTimeUtc().msecsTo(downloader->serverTime());
    EXPECT_NEAR(static_cast<double>(ahead), 90000.0, 5000.0);

    // The first downloader already holds a skew of 90000, so a new one is needed to see it stay at
    // 0.
    UrlDownloader fresh(folder.path());
    fresh.setCaCertificatesFile(cloudtest::pki("ca.pem"));
    const Result outside = await(fresh.downloadData(url(QStringLiteral("/skew-outside"))));
    EXPECT_EQ(outside.error, QNetworkReply::ContentOperationNotPermittedError);
    EXPECT_EQ(fresh.clockSkewMs(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Error was")));
}

TEST_F(DownloadClient, OneTimeMissingMeansNoSkew) {
    // Each document spoils one time and leaves the other good: in the first it cannot be parsed as
    // a time, in the second it is empty.
    const QByteArray noRequestTime =
        QByteArray(kSkewDocument).replace("20160101T120000Z", "yesterday");
    const QByteArray noServerTime = QByteArray(kSkewDocument).replace("2016-01-01T12:01:30Z", "");
    EXPECT_FALSE(downloader->hasTimeSkew(noRequestTime));
    EXPECT_FALSE(downloader->hasTimeSkew(noServerTime));
    EXPECT_EQ(downloader->clockSkewMs(), 0);
    // The unchanged document is accepted by the same downloader, so the two refusals come from the
    // changed times.
    EXPECT_TRUE(downloader->hasTimeSkew(kSkewDocument));
}

TEST_F(DownloadClient, CertificateOfAnotherCaIsRefused) {
    LoopbackServer other(QStringLiteral("other-server"));
    ASSERT_TRUE(other.isRunning());
    const Result result =
        await(downloader->downloadData(other.url(signedPath(QStringLiteral("/t/len/10")))));
    EXPECT_EQ(result.error, QNetworkReply::SslHandshakeFailedError);
    // The handshake fails before the request is written, so the query with its secrets does not
    // reach the other server.
    EXPECT_EQ(other.count("GET", "/t/len/10"), 0);
}

TEST_F(DownloadClient, SilentServersTimeOut) {
    // Shortens the wait to 1 s of silence. The first server accepts the request and does not
    // answer; the second stalls earlier, in the TLS handshake, and must give the same error.
    downloader->setTransferTimeout(1000);
    EXPECT_EQ(data(QStringLiteral("/t/silent")).error, QNetworkReply::OperationCanceledError);
    const auto silentTls = LoopbackServer::silentTls();
    ASSERT_TRUE(silentTls->isRunning());
    const Result result = await(downloader->downloadData(silentTls->url(QStringLiteral("/x"))));
    EXPECT_EQ(result.error, QNetworkReply::OperationCanceledError);
}

// The idle timeout counts bytes, not whole lines: a head whose last line arrives a byte every
// 400 ms takes 6 s, past the 4 s timeout, yet it is never 4 s without a byte.
TEST_F(DownloadClient, AHeadTrickledByteByByteIsNotIdle) {
    downloader->setTransferTimeout(4000);
    const Result result = data(QStringLiteral("/t/slow-head/15/400"));
    EXPECT_TRUE(result.finished) << "error " << result.error;
    EXPECT_EQ(result.data, cloudtest::servedBytes(10));
}

// The part a caller asked for is what it gets (the server sends its first 100 bytes).
TEST_F(DownloadClient, ARangeAskedForTakesItsPart) {
    // Without a Range header the same path ends in UnknownContentError, as a row of
    // OutcomesOfDataDownloads shows; the caller's own header makes the partial answer the right
    // one.
    const Result result =
        await(downloader->downloadRange(url(QStringLiteral("/t/partial/100/3000")), "bytes=0-99"));
    EXPECT_TRUE(result.finished) << "error " << result.error;
    EXPECT_EQ(result.data, cloudtest::servedBytes(100));
}

TEST_F(DownloadClient, DataBeyondTheCallersLimitIsCutOff) {
    AwsDownload* announced = downloader->downloadData(url(QStringLiteral("/t/len/50000")));
    // Set on the queued download before await() first spins the event loop. With a length
    // announced, 50000 against 1000 can be judged from the head; in the second case only the bytes
    // received can show it.
    announced->setSizeLimit(1000);
    EXPECT_EQ(await(announced).error, QNetworkReply::UnknownContentError);
    AwsDownload* unannounced = downloader->downloadData(url(QStringLiteral("/t/nolength/50000")));
    unannounced->setSizeLimit(1000);
    const Result result = await(unannounced);
    EXPECT_EQ(result.error, QNetworkReply::UnknownContentError);
    EXPECT_TRUE(result.data.isEmpty());
}

TEST_F(DownloadClient, DownloadsAndDownloadersMayGoMidTransfer) {
    AwsDownload* stalled = downloader->downloadData(url(QStringLiteral("/t/silent")));
    // Waits until the server has logged the request, so the delete really falls into a running
    // transfer and not before it.
    ASSERT_TRUE(cloudtest::waitFor([&] { return server->count("GET", "/t/silent") == 1; }, 10000));
    delete stalled;  // cuts the transfer off; the downloader goes on
    EXPECT_TRUE(await(downloader->downloadData(url(QStringLiteral("/t/len/10")))).finished);

    downloader->downloadData(url(QStringLiteral("/t/silent")));
    ASSERT_TRUE(cloudtest::waitFor([&] { return server->count("GET", "/t/silent") == 2; }, 10000));
    downloader.reset();  // takes its queued download with it
}

TEST_F(DownloadClient, OneUrlTwiceIsOneRequest) {
    AwsDownload* first = downloader->downloadData(url(QStringLiteral("/t/len/100")));
    AwsDownload* second = downloader->downloadData(url(QStringLiteral("/t/len/100")));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(log.contains(QStringLiteral("Already downloading!")));
    // Both names mean one object, and await() deletes it, so only one of them may be awaited.
    EXPECT_TRUE(await(first).finished);
    EXPECT_EQ(server->count("GET", "/t/len/100"), 1);
}

TEST_F(DownloadClient, FileModeReplacesTheTargetInOneStep) {
    const QString target = folder.filePath(QStringLiteral("kept.bin"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older version");
    }
    downloader->target = target;
    const Result result = await(downloader->downloadFile(url(QStringLiteral("/t/len/3000"))));
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(readFile(target), cloudtest::servedBytes(3000));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kept.bin")})
        << "no temporary file is left behind";
}

TEST_F(DownloadClient, FileModeFailuresLeaveTheTargetAlone) {
    struct Case {
        const char* what;
        const char* path;
        QString target;
        int error;
    };
    const QString target = folder.filePath(QStringLiteral("target.bin"));
    QDir(folder.path()).mkdir(QStringLiteral("a-folder"));
    // The folder "missing" is not made, so no temporary file can be placed beside the target
    // there; "a-folder" is a directory, which a file cannot replace.
    const Case cases[] = {
        {"fewer bytes than announced", "/t/chunked-overstated/2000", target,
         QNetworkReply::ContentConflictError},
        {"a refused request", "/t/status/403", target,
         QNetworkReply::ContentOperationNotPermittedError},
        {"no temporary file can be made", "/t/len/2000",
         folder.filePath(QStringLiteral("missing/target.bin")), QNetworkReply::UnknownContentError},
        {"an empty body, no temporary file", "/t/empty",
         folder.filePath(QStringLiteral("missing/empty.bin")), QNetworkReply::UnknownContentError},
        {"the target cannot be replaced", "/t/len/2000",
         folder.filePath(QStringLiteral("a-folder")), QNetworkReply::UnknownContentError},
    };
    for (const Case& c : cases) {
        downloader->target = c.target;
        const Result result = await(downloader->downloadFile(url(QLatin1String(c.path))));
        EXPECT_EQ(result.error, c.error) << c.what;
        // Tests for a file and not for existence, because a-folder is there as a directory.
        EXPECT_FALSE(QFileInfo(c.target).isFile()) << c.what;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("file is wrong size!")));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file is left behind";
}

TEST(DownloadFolder, IsMadeWhenMissingElseTheUsersDownloadFolder) {
    QTemporaryDir scratch;
    const QString nested = scratch.filePath(QStringLiteral("a/b/c"));
    {
        UrlDownloader made(nested);
        // The missing levels a, b and c are made, and the path gains the slash that downloadFile()
        // above relies on.
        EXPECT_EQ(made.downloadFolder(), nested + QLatin1Char('/'));
        EXPECT_TRUE(QFileInfo(nested).isDir());
    }
    {
        // The inner parentheses matter: without them the line would declare a function named root
        // that returns a UrlDownloader.
        UrlDownloader root((QString()));
        EXPECT_EQ(root.downloadFolder(), QStringLiteral("/"));
    }
    QFile file(scratch.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A folder cannot be made below a plain file, so the constructor falls back to the user's
    // download location.
    UrlDownloader impossible(file.fileName() + QStringLiteral("/sub"));
    EXPECT_EQ(impossible.downloadFolder(),
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/");
}

}  // namespace
