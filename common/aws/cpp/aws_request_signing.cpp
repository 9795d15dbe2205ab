/*
 * Builds the texts and keys of a Signature Version 4 signature from a QNetworkRequest, and the
 * CDN's URL-safe base64. The URL and raw headers are brought into canonical form and joined with
 * the payload hash by awsCanonicalRequest; stringToSign hashes that text and puts algorithm, time
 * and scope in front. awsSigningKey derives the matching key separately, and awsHmacSha256 over
 * the string to sign then gives the signature. Time, region, payload and request must be the same
 * at each step, because nothing is kept between calls.
 */
#include "common/aws/cpp/aws_request_signing.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringList>
#include <QUrlQuery>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// This line and the scope ends carry their own newline, so stringToSign adds none after them. For
// region eu-west-1 the scope line reads "20160503/eu-west-1/s3/aws4_request".
const char kAlgorithmLine[] = "AWS4-HMAC-SHA256\n";
const char kS3ScopeEnd[] = "/s3/aws4_request\n";
const char kCloudFrontScopeEnd[] = "/us-east-1/cloudfront/aws4_request\n";
const char kKeyPrefix[] = "AWS4";
const char kKeyTerminator[] = "aws4_request";
const char kDateStampFormat[] = "yyyyMMdd";

QString hexSha256(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Raw header names lower-cased and sorted by their bytes.
std::vector<std::pair<QByteArray, QByteArray>> sortedHeaders(const QNetworkRequest& request) {
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    for (const QByteArray& name : request.rawHeaderList())
        headers.emplace_back(name.toLower(), request.rawHeader(name));
    // Lower-casing has to come before the sort: by raw bytes "X-Amz-Date" ('X' is 0x58) would come
    // ahead of "host" ('h' is 0x68). The header lines and the signed names both come from this
    // list, so their orders agree.
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return headers;
}

QString stringToSign(int verb, const QDateTime& t, const QString& scopeEnd, const QString& payload,
                     const QNetworkRequest& request) {
    // Timestamp and scope date are both taken from t unconverted, so they name the same day. The
    // trailing 'Z' appears only when t is in UTC, so pass a UTC time.
    return QLatin1String(kAlgorithmLine) + awsTimestamp(t) + QLatin1Char('\n') +
           t.toString(QLatin1String(kDateStampFormat)) + scopeEnd +
           hexSha256(awsCanonicalRequest(verb, payload, request));
}

}  // namespace

QString awsVerbName(int verb) {
    switch (verb) {
        case AwsHead:
            return QStringLiteral("HEAD");
        case AwsGet:
            return QStringLiteral("GET");
        case AwsPut:
            return QStringLiteral("PUT");
        case AwsPost:
            return QStringLiteral("POST");
        case AwsDelete:
            return QStringLiteral("DELETE");
        default:
            // An unknown code is not rejected further on: awsCanonicalRequest then starts with an
            // empty line.
            return QString();
    }
}

QString awsTimestamp(const QDateTime& t) {
    QString text = t.toString(Qt::ISODate);
    text.remove(QLatin1Char('-'));
    text.remove(QLatin1Char(':'));
    return text;
}

QByteArray awsPayloadHash(const QString& payload) {
    return QCryptographicHash::hash(payload.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QByteArray awsHmacSha256(const QByteArray& key, const QByteArray& message) {
    // Qt takes the message first and the key second, the reverse of this function's own
    // parameters.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QString awsCanonicalUri(const QUrl& url) {
    // Decoding before encoding gives one spelling however the URL was written: a blank and "%20"
    // both end as "%20", never as "%2520".
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty()) return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

QString awsNormalizedPath(const QUrl& url) {
    // Example: "/a/./b//../c/" splits into a, ".", b, "..", c; the ".." removes b, which leaves
    // "/a/c", and the final slash is put back.
    const QStringList segments =
        url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& segment : segments) {
        if (segment == QLatin1String(".")) continue;
        if (segment == QLatin1String("..")) {
            // A ".." with nothing left to remove is dropped, so the path cannot climb above the
            // root.
            if (!kept.isEmpty()) kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    QString result = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    // Splitting lost the final slash. The second condition keeps the bare root "/" from becoming
    // "//".
    if (url.path(QUrl::FullyDecoded).endsWith(QLatin1Char('/')) &&
        !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

QString awsCanonicalQuery(const QUrl& url) {
    std::vector<std::pair<QByteArray, QByteArray>> items;
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        items.emplace_back(QUrl::toPercentEncoding(item.first),
                           QUrl::toPercentEncoding(item.second));
    // Sorting follows the encoding, so the order is that of the encoded bytes. "b=2&a=x%20y"
    // becomes "a=x%20y&b=2", and a parameter without a value is written as "name=".
    std::sort(items.begin(), items.end());
    QByteArray text;
    for (const auto& item : items) {
        // The text is empty only before the first item, since each item adds at least its '='.
        if (!text.isEmpty()) text += '&';
        text += item.first + '=' + item.second;
    }
    return QString::fromLatin1(text);
}

QString awsCanonicalHeaders(const QNetworkRequest& request) {
    QString text;
    for (const auto& header : sortedHeaders(request))
        text += QString::fromUtf8(header.first) + QLatin1Char(':') +
                QString::fromUtf8(header.second).trimmed() + QLatin1Char('\n');
    return text;
}

QString awsSignedHeaders(const QNetworkRequest& request) {
    QStringList names;
    for (const auto& header : sortedHeaders(request)) names.append(QString::fromUtf8(header.first));
    return names.join(QLatin1Char(';'));
}

QString awsCanonicalRequest(int verb, const QString& payload, const QNetworkRequest& request) {
    const QUrl url = request.url();
    // The header block already ends in a newline, so the join leaves an empty line between it and
    // the signed names. The standard form has that line; do not trim it.
    return QStringList{awsVerbName(verb),         awsCanonicalUri(url),
                       awsCanonicalQuery(url),    awsCanonicalHeaders(request),
                       awsSignedHeaders(request), QString::fromLatin1(awsPayloadHash(payload))}
        .join(QLatin1Char('\n'));
}

QString awsStringToSignS3(int verb, const QDateTime& t, const QString& region,
                          const QString& payload, const QNetworkRequest& request) {
    return stringToSign(verb, t, QLatin1Char('/') + region + QLatin1String(kS3ScopeEnd), payload,
                        request);
}

QString awsStringToSignCloudFront(int verb, const QDateTime& t, const QString& payload,
                                  const QNetworkRequest& request) {
    return stringToSign(verb, t, QLatin1String(kCloudFrontScopeEnd), payload, request);
}

QByteArray awsSigningKey(const QDateTime& t, const QString& secretKey, const QString& service,
                         const QString& region) {
    // Each result is the key of the next step and stays raw bytes, not hexadecimal. Date, region
    // and service must equal those in the scope of the string to sign, or the signature will not
    // verify.
    const QByteArray date = awsHmacSha256((QLatin1String(kKeyPrefix) + secretKey).toUtf8(),
                                          t.toString(QLatin1String(kDateStampFormat)).toUtf8());
    const QByteArray inRegion = awsHmacSha256(date, region.toUtf8());
    const QByteArray inService = awsHmacSha256(inRegion, service.toUtf8());
    return awsHmacSha256(inService, kKeyTerminator);
}

QByteArray urlSafeBase64(const QByteArray& data) {
    return urlSafeBase64Mapping(data.toBase64());
}

QByteArray urlSafeBase64Mapping(QByteArray base64Text) {
    // The parameter is a copy, so it can be changed in place. Each character is mapped once and
    // the length stays the same: "ab+/==" becomes "ab-~__".
    for (char& c : base64Text) {
        if (c == '+')
            c = '-';
        else if (c == '=')
            c = '_';
        else if (c == '/')
            c = '~';
    }
    return base64Text;
}
