// Text and hash functions of the storage service's request signing (Signature Version 4), the
// payload hash and the URL-safe base64 of signed CDN URLs.
//
// The Signature Version 4 pieces (canonical request, string to sign, signing key) are building
// blocks: nothing in the viewer signs a storage request yet. They follow the standard form the
// servers compute (header names lower-cased, then sorted; query parameters sorted by name and
// percent-encoded), so a signature made from them verifies.
//
// Stateless; every function may run on any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// HTTP verb codes of awsVerbName; any other code names no verb.
enum AwsHttpVerb { AwsHead = 1, AwsGet = 2, AwsPut = 3, AwsPost = 4, AwsDelete = 5 };

// "HEAD", "GET", "PUT", "POST", "DELETE" for the codes 1 to 5, else the empty text.
QString awsVerbName(int verb);
// The basic ISO 8601 form of t: Qt's ISO text without '-' and ':' (20160503T123456Z in UTC).
QString awsTimestamp(const QDateTime& t);
// 64 lower-case hexadecimal digits of the SHA-256 of the payload's UTF-8 bytes.
QByteArray awsPayloadHash(const QString& payload);
// The 32-byte HMAC-SHA256 of message under key.
QByteArray awsHmacSha256(const QByteArray& key, const QByteArray& message);

// The decoded path, percent-encoded as UTF-8 with '/' and the unreserved characters kept;
// upper-case hexadecimal digits. A URL without path gives the empty text.
QString awsCanonicalUri(const QUrl& url);
// "/" + the encoded path cleaned of empty, "." and ".." segments, keeping a final '/'.
QString awsNormalizedPath(const QUrl& url);
// Query parameters, names and values percent-encoded, sorted by name then value, joined by '&'.
QString awsCanonicalQuery(const QUrl& url);
// One "name:value\n" line per raw header: names lower-cased and sorted, values trimmed at both
// ends (inner blanks kept).
QString awsCanonicalHeaders(const QNetworkRequest& request);
// The same names joined by ';'.
QString awsSignedHeaders(const QNetworkRequest& request);
// Verb, URI, query, headers, signed headers and payload hash, joined by "\n".
QString awsCanonicalRequest(int verb, const QString& payload, const QNetworkRequest& request);
// The strings to sign for the storage service in a region, and for the CDN (region us-east-1).
QString awsStringToSignS3(int verb, const QDateTime& t, const QString& region,
                          const QString& payload, const QNetworkRequest& request);
QString awsStringToSignCloudFront(int verb, const QDateTime& t, const QString& payload,
                                  const QNetworkRequest& request);
// The signing key: HMAC chain over "AWS4" + secret, the date (yyyyMMdd in t's own time
// specification), region, service and "aws4_request".
QByteArray awsSigningKey(const QDateTime& t, const QString& secretKey, const QString& service,
                         const QString& region);

// Standard base64 (with padding, no line breaks) through urlSafeBase64Mapping.
QByteArray urlSafeBase64(const QByteArray& data);
// The CDN's URL-safe form of base64 text: '+' to '-', '=' to '_', '/' to '~'.
QByteArray urlSafeBase64Mapping(QByteArray base64Text);
