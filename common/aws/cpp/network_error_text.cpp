/*
 * Turns the download client's error codes and byte counts into short English text for messages.
 * Both functions work from their argument alone and share no state. The error wording is one
 * switch over the enum, with phrases that follow what a code means for this client rather than
 * Qt's general description. Phrases start in lower case and end without a full stop, so a caller
 * can put them inside a longer line.
 */
#include "common/aws/cpp/network_error_text.h"

QString networkErrorText(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::NoError:
            // A null string, so isEmpty() tells success from every error code, each of which gets
            // some text.
            return QString();
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("the server refused the connection");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("the connection ended before the answer was whole");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("the server's name is not known");
        case QNetworkReply::TimeoutError:
            return QStringLiteral("the transfer took too long");
        case QNetworkReply::OperationCanceledError:
            return QStringLiteral("the transfer was cut off");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("TLS failed or the server's certificate is not trusted");
        case QNetworkReply::TooManyRedirectsError:
            return QStringLiteral("too many redirections");
        case QNetworkReply::InsecureRedirectError:
            return QStringLiteral("a redirection from https to http");
        case QNetworkReply::ProxyNotFoundError:
            return QStringLiteral("the proxy's name is not known");
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return QStringLiteral("the proxy asks for credentials");
        case QNetworkReply::UnknownProxyError:
            return QStringLiteral("the proxy failed or refused the connection");
        case QNetworkReply::ContentAccessDenied:
            return QStringLiteral("access to the object is denied");
        case QNetworkReply::ContentOperationNotPermittedError:
            return QStringLiteral("the server refused the request");
        case QNetworkReply::ContentNotFoundError:
            return QStringLiteral("the server has no such object");
        // Worded for a missing local signing setup, although Qt itself uses this code for HTTP
        // 401.
        case QNetworkReply::AuthenticationRequiredError:
            return QStringLiteral("no signing key or key-pair id is configured");
        case QNetworkReply::ContentConflictError:
            return QStringLiteral("the body is not as long as the answer announced");
        case QNetworkReply::UnknownContentError:
            return QStringLiteral("the answer's body is broken or was refused");
        case QNetworkReply::ProtocolUnknownError:
            return QStringLiteral("not an http or https URL");
        case QNetworkReply::ProtocolInvalidOperationError:
            return QStringLiteral("the request is invalid");
        case QNetworkReply::ProtocolFailure:
            return QStringLiteral("the answer is malformed");
        case QNetworkReply::InternalServerError:
        case QNetworkReply::UnknownServerError:
            return QStringLiteral("the server failed");
        case QNetworkReply::ServiceUnavailableError:
            return QStringLiteral("the service is unavailable");
        // Catches the enum's remaining codes, so the compiler will not point out a newly used code
        // that lacks its own phrase.
        default:
            return QStringLiteral("the transfer failed");
    }
}

QString byteCountText(qint64 bytes) {
    constexpr qint64 kMiB = 1024 * 1024;
    // Zero divides evenly too, so the first test keeps it as "0 bytes". 268435456 gives "256 MiB",
    // while 1572864 (one and a half) stays "1572864 bytes".
    if (bytes > 0 && bytes % kMiB == 0) return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}
