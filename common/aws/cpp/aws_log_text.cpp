#include "common/aws/cpp/aws_log_text.h"

QString urlForLog(const QUrl& url) {
    return url.host() + url.path();
}

QByteArray headerValueForLog(const QByteArray& name, const QByteArray& value) {
    if (name.toLower() == "authorization") return QByteArrayLiteral("<redacted>");
    return value;
}
