#include "tools/fetch/fetch_commands.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "common/aws/cpp/aws_cloudfront_utils.h"
#include "common/aws/cpp/aws_config.h"
#include "tools/fetch/plain_url_downloader.h"

namespace vekfetch {

namespace {

void printLine(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// "name value", or just "name" for an empty value.
void printField(const char* name, const QString& value) {
    printLine(value.isEmpty() ? QLatin1String(name)
                              : QLatin1String(name) + QLatin1Char(' ') + value);
}

// Takes "--name VALUE" out of args; false when the option is there without a value.
bool takeOption(QStringList& args, const char* name, QString* value) {
    const int at = args.indexOf(QLatin1String(name));
    if (at < 0) return true;
    if (at + 1 >= args.size()) return false;
    *value = args.at(at + 1);
    args.erase(args.begin() + at, args.begin() + at + 2);
    return true;
}

// The configured CAs and access key go to the downloader, as the viewer hands them on.
void configure(AWSFileDownloader& downloader, const AwsConfig& config) {
    if (!config.caCertificatesFile.isEmpty())
        downloader.setCaCertificatesFile(config.caCertificatesFile);
    downloader.setAccessId(config.accessId);
    downloader.setAccessKey(config.accessKey);
}

QString describeBytes(const QByteArray& bytes) {
    return QStringLiteral("%1 %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

}  // namespace

int sign(const QStringList& args) {
    if (!args.isEmpty()) return kExitUsage;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) return kExitFailed;
    const QByteArray text = input.readAll();
    const CdnSigningKey key = loadPrivateKeyFile(readAwsConfigFromHome().privateKeyFile);
    if (!key.isValid()) {
        printLine(QStringLiteral("error no-key"));
        return kExitFailed;
    }
    const QByteArray signature = signBytes(text, key);
    if (signature.isEmpty()) {
        printLine(QStringLiteral("error sign-failed"));
        return kExitFailed;
    }
    printLine(QStringLiteral("signature ") + QString::fromLatin1(signature));
    return kExitOk;
}

int get(const QStringList& arguments) {
    QStringList args = arguments;
    QString target, timeout, limit;
    if (!takeOption(args, "--to", &target) || !takeOption(args, "--timeout", &timeout) ||
        !takeOption(args, "--limit", &limit) || args.size() != 1)
        return kExitUsage;
    bool ok = true;
    const double timeoutSeconds = timeout.isEmpty() ? 0.0 : timeout.toDouble(&ok);
    if (!ok || timeoutSeconds < 0) return kExitUsage;
    const qint64 limitBytes = limit.isEmpty() ? -1 : limit.toLongLong(&ok);
    if (!ok || (!limit.isEmpty() && limitBytes < 0)) return kExitUsage;

    const QString folder = target.isEmpty() ? QDir::tempPath() : QFileInfo(target).absolutePath();
    PlainUrlDownloader downloader(folder);
    configure(downloader, readAwsConfigFromHome());
    if (timeoutSeconds > 0) downloader.setTransferTimeout(static_cast<int>(timeoutSeconds * 1000));

    AwsDownload* download = nullptr;
    if (target.isEmpty()) {
        download = downloader.downloadData(args.first());
        if (limitBytes >= 0) download->setSizeLimit(limitBytes);
    } else {
        downloader.setTarget(QFileInfo(target).absoluteFilePath());
        download = downloader.downloadFile(args.first());
    }
    int result = kExitFailed;
    QObject::connect(download, &AwsDownload::finished, [&](AwsDownload* d) {
        QByteArray bytes = d->data();
        if (d->isFileDownload()) {
            QFile file(d->targetPath());
            bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        printLine(QStringLiteral("finished ") + describeBytes(bytes));
        result = kExitOk;
        QCoreApplication::exit();
    });
    QObject::connect(download, &AwsDownload::downloadError, [&](QNetworkReply::NetworkError error) {
        printLine(QStringLiteral("error %1").arg(static_cast<int>(error)));
        QCoreApplication::exit();
    });
    QCoreApplication::exec();
    if (downloader.clockSkewMs() != 0)
        printLine(QStringLiteral("skew-ms %1").arg(downloader.clockSkewMs()));
    delete download;
    return result;
}

int config(const QStringList& args) {
    if (!args.isEmpty()) return kExitUsage;
    const AwsConfig config = readAwsConfigFromHome();
    printField("access-id", config.accessId);
    printLine(QStringLiteral("access-key ") +
              (config.accessKey.isEmpty() ? QLatin1String("unset") : QLatin1String("set")));
    printField("private-key-file", config.privateKeyFile);
    printField("key-pair-id", QString::fromUtf8(config.keyPairId));
    printField("base-url", config.baseUrl);
    printField("ca-certificates", config.caCertificatesFile);
    return kExitOk;
}

}  // namespace vekfetch
