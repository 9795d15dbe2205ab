/*
 * Pulls a clock skew out of an XML error body in one streaming pass and turns such a skew into
 * text. The pass only collects strings; they are judged and parsed after the loop, so the order of
 * the elements does not matter. A parse error also ends the loop, and what was gathered until then
 * is still judged.
 */
#include "common/aws/cpp/aws_error_document.h"

#include <QDateTime>
#include <QTime>
#include <QXmlStreamReader>

namespace {
const char kRequestTimeFormat[] = "yyyyMMddTHHmmssZ";
constexpr quint64 kMsPerDay = 24LL * 60 * 60 * 1000;
}  // namespace

std::optional<qint64> readTimeSkewMs(const QByteArray& body) {
    QXmlStreamReader reader(body);
    QString current;
    bool insideError = false;
    bool skewCode = false;
    QString requestTimeText;
    QString serverTimeText;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                current = reader.name().toString();
                if (current == QLatin1String("Error")) insideError = true;
                break;
            case QXmlStreamReader::EndElement:
                // Text that follows a closed element must not be credited to it.
                current.clear();
                break;
            case QXmlStreamReader::Characters: {
                if (!insideError || reader.isWhitespace()) break;
                const QString text = reader.text().toString();
                if (current == QLatin1String("Code") && text == QLatin1String(kTimeTooSkewedCode))
                    skewCode = true;
                else if (current == QLatin1String("RequestTime"))
                    requestTimeText = text;
                else if (current == QLatin1String("ServerTime"))
                    serverTimeText = text;
                break;
            }
            default:
                break;
        }
    }
    if (!skewCode) return std::nullopt;
    QDateTime requestTime =
        QDateTime::fromString(requestTimeText, QLatin1String(kRequestTimeFormat));
    // The parsed value counts as local time; this keeps its digits and relabels them as UTC.
    requestTime.setTimeSpec(Qt::UTC);
    const QDateTime serverTime = QDateTime::fromString(serverTimeText, Qt::ISODate);
    if (!requestTime.isValid() || !serverTime.isValid()) return std::nullopt;
    // Positive when the server is ahead: 12:00:00 against 12:01:30 gives 90000.
    return requestTime.msecsTo(serverTime);
}

QString formatTimeSkew(qint64 skewMs) {
    // The size as unsigned: every skew has one, INT64_MIN included.
    const quint64 size =
        skewMs < 0 ? 0 - static_cast<quint64>(skewMs) : static_cast<quint64>(skewMs);
    // The remainder stays below 86,400,000, so it fits an int. A size of 90,061,000 gives "1 days
    // 01:01:01".
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(size % kMsPerDay));
    return QStringLiteral("%1 days %2")
        .arg(size / kMsPerDay)
        .arg(time.toString(QStringLiteral("HH:mm:ss")));
}
