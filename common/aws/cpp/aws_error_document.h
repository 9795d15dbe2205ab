// The storage service's error document (S3 error XML) and the clock skew it may report:
//   <Error><Code>RequestTimeTooSkewed</Code><RequestTime>20160101T120000Z</RequestTime>
//          <ServerTime>2016-01-01T12:01:30Z</ServerTime>...</Error>
//
// Thread: any; no state.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

constexpr char kTimeTooSkewedCode[] = "RequestTimeTooSkewed";

// Server time minus request time in milliseconds, when body is an error document (elements
// below "Error") whose Code is RequestTimeTooSkewed and whose RequestTime (yyyyMMddTHHmmssZ,
// UTC) and ServerTime (ISO 8601) both parse. Otherwise nothing: a skew needs both times.
// A malformed document ends the reading quietly with what was read so far.
std::optional<qint64> readTimeSkewMs(const QByteArray& body);

// "N days HH:mm:ss" of the skew's size, for the log.
QString formatTimeSkew(qint64 skewMs);
