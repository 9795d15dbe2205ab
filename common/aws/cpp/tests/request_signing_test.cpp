// Request signing: the edge cases of each function, and the published Signature Version 4
// example (IAM ListUsers, 2015-08-30) as the independent reference.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QNetworkRequest>

#include "common/aws/cpp/aws_request_signing.h"

namespace {

// setRawHeader() replaces an earlier value of the same name, so a list cannot describe a repeated
// header. No Host header is added here, which is why the cases with an empty list expect no header
// lines at all.
QNetworkRequest requestWithHeaders(
    const char* url, std::initializer_list<std::pair<const char*, const char*>> headers) {
    QNetworkRequest request{QUrl(QString::fromLatin1(url))};
    for (const auto& header : headers) request.setRawHeader(header.first, header.second);
    return request;
}

// Given in UTC because both forms derived from it are: the timestamp 20150830T123600Z and the
// scope's day 20150830.
const QDateTime kExampleTime(QDate(2015, 8, 30), QTime(12, 36, 0), Qt::UTC);

TEST(RequestSigning, SmallFunctionsFollowTheirDefinitions) {
    // The bytes fb ff split into the six-bit groups 62, 63 and 60, giving "+/8=" in plain Base64.
    // One input thus covers all three replaced characters.
    EXPECT_EQ(urlSafeBase64(QByteArray::fromHex("fbff")), "-~8_");  // +/8= mapped
    EXPECT_EQ(urlSafeBase64("abc"), "YWJj");                        // no padding to map
    // A null string hashes as no bytes at all. The same digest closes each canonical request below
    // that is built with QString() as payload.
    EXPECT_EQ(awsPayloadHash(QString()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(awsTimestamp(QDateTime(QDate(2016, 5, 3), QTime(12, 34, 56), Qt::UTC)),
              "20160503T123456Z");
    EXPECT_EQ(awsVerbName(2), "GET");
    EXPECT_EQ(awsVerbName(5), "DELETE");
    // 0 and 6 lie just outside the verbs 1 to 5, and a number outside must give an empty name.
    for (int verb : {0, 6, -1}) EXPECT_EQ(awsVerbName(verb), QString()) << verb;
    EXPECT_EQ(
        awsHmacSha256("key", "The quick brown fox jumps over the lazy dog").toHex(),
        "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");  // the well-known
                                                                              // example
}

// The expected text is verb, path, query, header lines, a blank line, signed header names and
// payload hash. Each header line brings its own line end, so without headers the block shrinks to
// bare line ends.
struct CanonicalCase {
    const char* what;
    QNetworkRequest request;
    int verb;
    QString expected;
};

TEST(RequestSigning, CanonicalRequestLines) {
    const QString emptyHash =
        QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Two cases depend on the sort key. As bytes, "X" comes before "h", so host leads x-amz-date
    // only when names are lower-cased first. In the query, a=1 comes before a=x%20y because equal
    // names are ordered by value.
    const CanonicalCase cases[] = {
        {"verbs outside the table give an empty first line",
         requestWithHeaders("https://h.example/a", {{"host", "h.example"}}), 0,
         QStringLiteral("\n/a\n\nhost:h.example\n\nhost\n") + emptyHash},
        {"verb 6 as well", requestWithHeaders("https://h.example/a", {}), 6,
         QStringLiteral("\n/a\n\n\n\n") + emptyHash},
        {"outer blanks of a value go, inner ones stay",
         requestWithHeaders("https://h.example/a", {{"x-amz-meta", "  a  b  "}}), 2,
         QStringLiteral("GET\n/a\n\nx-amz-meta:a  b\n\nx-amz-meta\n") + emptyHash},
        {"a blank in a segment is %20", requestWithHeaders("https://h.example/my file/x", {}), 3,
         QStringLiteral("PUT\n/my%20file/x\n\n\n\n") + emptyHash},
        {"no path, an empty second line", requestWithHeaders("https://h.example", {}), 1,
         QStringLiteral("HEAD\n\n\n\n\n") + emptyHash},
        {"names sorted after lower-casing",
         requestWithHeaders("https://h.example/",
                            {{"X-Amz-Date", "20150830T123600Z"}, {"host", "h"}}),
         2,
         QStringLiteral("GET\n/\n\nhost:h\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n") +
             emptyHash},
        {"query sorted and encoded", requestWithHeaders("https://h.example/?b=2&a=x%20y&a=1", {}),
         2, QStringLiteral("GET\n/\na=1&a=x%20y&b=2\n\n\n") + emptyHash},
    };
    for (const CanonicalCase& c : cases)
        EXPECT_EQ(awsCanonicalRequest(c.verb, QString(), c.request), c.expected) << c.what;
}

TEST(RequestSigning, NormalizedPathDropsDotSegments) {
    // The empty segment and "." vanish, ".." takes "c" with it, and the closing slash stays.
    EXPECT_EQ(awsNormalizedPath(QUrl("https://h/a//b/./c/../d/")), "/a/b/d/");
    EXPECT_EQ(awsNormalizedPath(QUrl("https://h/")), "/");
    // An escape already in the URL must not be escaped again into %2520.
    EXPECT_EQ(awsNormalizedPath(QUrl("https://h/x%20y")), "/x%20y");
}

// The worked example of the Signature Version 4 documentation.
TEST(RequestSigning, PublishedExampleGivesItsCanonicalHashAndSigningKey) {
    const QNetworkRequest request =
        requestWithHeaders("https://iam.amazonaws.com/?Action=ListUsers&Version=2010-05-08",
                           {{"content-type", "application/x-www-form-urlencoded; charset=utf-8"},
                            {"host", "iam.amazonaws.com"},
                            {"x-amz-date", "20150830T123600Z"}});
    const QByteArray canonical = awsCanonicalRequest(AwsGet, QString(), request).toUtf8();
    // The digest covers every byte of the canonical request, so a mismatch does not tell which
    // part differs; the cases in CanonicalRequestLines do.
    EXPECT_EQ(QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex(),
              "f536975d06c0309214f805bb90ccff089219ecd68b2577efef23edd43b7e1a59");
    // Service comes before region here. Both are strings, so swapping them still compiles but
    // derives another key.
    EXPECT_EQ(
        awsSigningKey(kExampleTime, QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"),
                      QStringLiteral("iam"), QStringLiteral("us-east-1"))
            .toHex(),
        "c4afb1cc5771d871763a393e44b703571b55cc28424d1a5e86da6ed3c154a4b9");
    EXPECT_EQ(
        awsSignedHeaders(requestWithHeaders("https://h/", {{"X-Amz-Date", "d"}, {"host", "h"}})),
        "host;x-amz-date");
}

TEST(RequestSigning, StringsToSignNameTheirScope) {
    const QNetworkRequest request = requestWithHeaders("https://h.example/a", {{"host", "h"}});
    // Computed with the same awsCanonicalRequest() that the request's other tests pin down, so
    // this test is about the lines around the hash: algorithm, time and scope.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(awsCanonicalRequest(AwsGet, QString(), request).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex());
    EXPECT_EQ(
        awsStringToSignS3(AwsGet, kExampleTime, QStringLiteral("eu-west-1"), QString(), request),
        "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/eu-west-1/s3/aws4_request\n" + hash);
    // The CloudFront form takes no region; us-east-1 is part of its scope.
    EXPECT_EQ(
        awsStringToSignCloudFront(AwsGet, kExampleTime, QString(), request),
        "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/cloudfront/aws4_request\n" + hash);
}

}  // namespace
