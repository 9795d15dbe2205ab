/*
 * Reads the CDN settings from an INI file into an AwsConfig. The top-level keys come first, then
 * those of the update group; relative paths are resolved against the home folder, and a
 * distribution or base URL that fails its check is left at its default. A missing file or group is
 * no error: fileFound and hasAppUpdateGroup tell the caller how far reading got.
 */
#include "common/aws/cpp/aws_config.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace {

const char kAppUpdateGroup[] = "app_update";

// Every value is text. QSettings splits unquoted commas into a list; put them back.
QString textValue(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QLatin1String(key));
    // An unquoted a,b arrives as the list {"a", "b"} and leaves as "a,b".
    if (value.type() == QVariant::StringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QString pathFromHome(const QString& value, const QString& homeFolder) {
    // Without this an unset key would resolve to the home folder itself. With home /home/u,
    // "keys/cdn.pem" becomes /home/u/keys/cdn.pem, while an absolute path stays where it points.
    if (value.isEmpty()) return QString();
    return QDir::cleanPath(QDir(homeFolder).absoluteFilePath(value));
}

}  // namespace

QString awsConfigPath(const QString& homeFolder) {
    return homeFolder + QLatin1Char('/') + QLatin1String(kAwsConfigFileName);
}

bool isHostLabel(const QString& text) {
    // DNS allows at most 63 characters in a label. A dot fails the loop below, so "d123" passes
    // and "d123.example" does not.
    if (text.isEmpty() || text.size() > 63) return false;
    for (QChar c : text) {
        const bool letterOrDigit = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                   (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                   (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!letterOrDigit && c != QLatin1Char('-')) return false;
    }
    return true;
}

bool isAcceptableBaseUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") &&
           !parsed.host().isEmpty() && url.endsWith(QLatin1Char('/')) && !parsed.hasQuery() &&
           !parsed.hasFragment() && parsed.userInfo().isEmpty();
}

AwsConfig readAwsConfig(const QString& path, const QString& homeFolder) {
    AwsConfig config;
    if (!QFileInfo(path).isFile()) return config;
    config.fileFound = true;
    QSettings settings(path, QSettings::IniFormat);
    // Qt 5 reads INI files as Latin-1 unless told; paths with non-ASCII letters are UTF-8.
    settings.setIniCodec("UTF-8");
    config.accessId = textValue(settings, "AccessId");
    config.accessKey = textValue(settings, "AccessKey");
    config.privateKeyFile = pathFromHome(textValue(settings, "PrivateKeyFile"), homeFolder);
    config.keyPairId = textValue(settings, "KeyPairId").toUtf8();
    config.caCertificatesFile = pathFromHome(textValue(settings, "CaCertificates"), homeFolder);

    // Asked before beginGroup, because childGroups lists only the groups below the current one.
    config.hasAppUpdateGroup = settings.childGroups().contains(QLatin1String(kAppUpdateGroup));
    if (!config.hasAppUpdateGroup) return config;
    settings.beginGroup(QLatin1String(kAppUpdateGroup));
    const QString distribution = textValue(settings, "DEFAULT_DISTRIBUTION");
    if (isHostLabel(distribution)) {
        config.defaultDistribution = distribution;
    } else if (!distribution.isEmpty()) {
        // It becomes part of a host name: "https://" + distribution + the CDN's domain.
        qDebug("DEFAULT_DISTRIBUTION ignored: not one host label (letters, digits, '-')");
    }
    config.defaultFile = textValue(settings, "DEFAULT_FILE");
    const QString baseUrl = textValue(settings, "BASE_URL");
    if (isAcceptableBaseUrl(baseUrl)) {
        config.baseUrl = baseUrl;
    } else if (!baseUrl.isEmpty()) {
        // The value itself is not logged: a URL may carry a user name and password.
        qDebug("BASE_URL ignored: not an https:// URL ending in \"/\"");
    }
    settings.endGroup();
    return config;
}

AwsConfig readAwsConfigFromHome() {
    const QString home = QDir::homePath();
    // The same home folder locates the file and anchors the relative paths inside it.
    return readAwsConfig(awsConfigPath(home), home);
}
