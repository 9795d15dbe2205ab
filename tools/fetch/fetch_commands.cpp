#include "tools/fetch/fetch_commands.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "common/aws/cpp/aws_cloudfront_downloader.h"
#include "common/aws/cpp/aws_cloudfront_utils.h"
#include "common/aws/cpp/aws_config.h"
#include "common/aws/cpp/aws_log_text.h"
#include "common/aws/cpp/aws_update_checker.h"
#include "common/aws/cpp/aws_uploader.h"
#include "common/aws/cpp/cloud_defaults.h"
#include "common/aws/cpp/network_error_text.h"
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

// The distribution the viewer would ask: the configured one, else the built-in one.
QString distributionOf(const AwsConfig& config) {
    return config.defaultDistribution.isEmpty() ? QLatin1String(kDefaultDistribution)
                                                : config.defaultDistribution;
}

// Runs the event loop until download ends; prints "finished ..." (described by describe) or
// "error <code>: <meaning>"; returns the exit code.
int awaitDownload(AwsDownload* download, const std::function<QString(AwsDownload*)>& describe) {
    int result = kExitFailed;
    QObject::connect(download, &AwsDownload::finished, [&](AwsDownload* d) {
        printLine(QStringLiteral("finished ") + describe(d));
        result = kExitOk;
        QCoreApplication::exit();
    });
    QObject::connect(download, &AwsDownload::downloadError, [&](QNetworkReply::NetworkError error) {
        // A download refused before it was sent has no words of its own.
        const QString text =
            download->errorText().isEmpty() ? networkErrorText(error) : download->errorText();
        printLine(QStringLiteral("error %1: %2").arg(static_cast<int>(error)).arg(text));
        QCoreApplication::exit();
    });
    QCoreApplication::exec();
    return result;
}

QString describeBytes(const QByteArray& bytes) {
    return QStringLiteral("%1 %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

// The same for a file, read piece by piece: a download may be as large as the file-mode limit.
QString describeFile(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return describeBytes(QByteArray());
    return QStringLiteral("%1 %2").arg(file.size()).arg(QString::fromLatin1(hash.result().toHex()));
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
    QString target, timeout, deadline, limit;
    if (!takeOption(args, "--to", &target) || !takeOption(args, "--timeout", &timeout) ||
        !takeOption(args, "--deadline", &deadline) || !takeOption(args, "--limit", &limit) ||
        args.size() != 1)
        return kExitUsage;
    bool ok = true;
    const double timeoutSeconds = timeout.isEmpty() ? 0.0 : timeout.toDouble(&ok);
    if (!ok || timeoutSeconds < 0) return kExitUsage;
    const double deadlineSeconds = deadline.isEmpty() ? 0.0 : deadline.toDouble(&ok);
    if (!ok || deadlineSeconds < 0) return kExitUsage;
    const qint64 limitBytes = limit.isEmpty() ? -1 : limit.toLongLong(&ok);
    if (!ok || (!limit.isEmpty() && limitBytes < 0)) return kExitUsage;

    const QString folder = target.isEmpty() ? QDir::tempPath() : QFileInfo(target).absolutePath();
    PlainUrlDownloader downloader(folder);
    configure(downloader, readAwsConfigFromHome());
    if (timeoutSeconds > 0) downloader.setTransferTimeout(static_cast<int>(timeoutSeconds * 1000));
    if (deadlineSeconds > 0)
        downloader.setTransferDeadline(static_cast<qint64>(deadlineSeconds * 1000));

    AwsDownload* download = nullptr;
    if (target.isEmpty()) {
        download = downloader.downloadData(args.first());
    } else {
        downloader.setTarget(QFileInfo(target).absoluteFilePath());
        download = downloader.downloadFile(args.first());
    }
    if (limitBytes >= 0) download->setSizeLimit(limitBytes);
    const int result = awaitDownload(download, [](AwsDownload* d) {
        if (!d->isFileDownload()) return describeBytes(d->data());
        return describeFile(d->targetPath());
    });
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

int data(const QStringList& args) {
    if (args.size() != 1) return kExitUsage;
    const AwsConfig config = readAwsConfigFromHome();
    AwsCloudfrontDownloader downloader(distributionOf(config), QDir::tempPath());
    downloader.configure(config);
    AwsDownload* download = downloader.downloadData(args.first());
    const int result =
        awaitDownload(download, [](AwsDownload* d) { return describeBytes(d->data()); });
    delete download;
    return result;
}

int file(const QStringList& arguments) {
    QStringList args = arguments;
    QString folder;
    if (!takeOption(args, "--folder", &folder) || folder.isEmpty() || args.size() != 1)
        return kExitUsage;
    const AwsConfig config = readAwsConfigFromHome();
    AwsCloudfrontDownloader downloader(distributionOf(config), folder);
    downloader.configure(config);
    AwsDownload* download = downloader.downloadFile(args.first());
    const int result = awaitDownload(download, [](AwsDownload* d) { return d->targetPath(); });
    delete download;
    return result;
}

int upload(const QStringList& arguments) {
    QStringList args = arguments;
    QString payloadFile, count = QStringLiteral("1");
    if (!takeOption(args, "--payload-file", &payloadFile) || !takeOption(args, "--count", &count) ||
        payloadFile.isEmpty() || args.size() != 1)
        return kExitUsage;
    bool ok = false;
    const int uploads = count.toInt(&ok);
    if (!ok || uploads < 1) return kExitUsage;
    QFile input(payloadFile);
    if (!input.open(QIODevice::ReadOnly)) {
        printLine(QStringLiteral("error payload-file"));
        return kExitFailed;
    }
    const QString payload = QString::fromUtf8(input.readAll());

    const AwsConfig config = readAwsConfigFromHome();
    AWSUploader uploader(distributionOf(config));
    uploader.configure(config);
    int ended = 0;
    int failed = 0;
    auto endOne = [&] {
        if (++ended == uploads) QCoreApplication::exit();
    };
    QObject::connect(&uploader, &AWSUploader::fileUploadSuccess, [&] {
        printLine(QStringLiteral("upload-success"));
        endOne();
    });
    QObject::connect(&uploader, &AWSUploader::uploadError, [&](QNetworkReply::NetworkError error) {
        printLine(QStringLiteral("upload-error %1").arg(static_cast<int>(error)));
        ++failed;
        endOne();
    });
    // All asked for right after construction, before the distribution is set.
    for (int i = 0; i < uploads; ++i) uploader.upload(args.first(), payload);
    QCoreApplication::exec();
    return failed == 0 ? kExitOk : kExitFailed;
}

int checkUpdate(const QStringList& arguments) {
    QStringList args = arguments;
    QString app, version, timeout = QStringLiteral("60");
    if (!takeOption(args, "--app", &app) || !takeOption(args, "--version", &version) ||
        !takeOption(args, "--timeout", &timeout) || app.isEmpty() || version.isEmpty() ||
        !args.isEmpty())
        return kExitUsage;
    bool ok = false;
    const double seconds = timeout.toDouble(&ok);
    if (!ok || seconds <= 0) return kExitUsage;

    // As the viewer: the application's version is the running one, the name is QML's.
    QCoreApplication::setApplicationVersion(version);
    AWSUpdateChecker checker;
    checker.setApplicationName(app);
    int result = kExitFailed;
    QObject::connect(&checker, &AWSUpdateChecker::updateStateChanged,
                     [](AWSUpdateChecker::UpdateState state) {
                         printLine(QStringLiteral("state %1").arg(static_cast<int>(state)));
                     });
    QObject::connect(&checker, &AWSUpdateChecker::updateAvailableChanged, [&] {
        // The version string is the manifest's text, as the server sent it.
        const QString version =
            checker.updateItem().value(QStringLiteral("versionString")).toString();
        printLine(QStringLiteral("result %1 %2 %3")
                      .arg(static_cast<int>(checker.updateState()))
                      .arg(checker.updateAvailable() ? 1 : 0)
                      .arg(serverTextForLog(version)));
        result = checker.updateState() == AWSUpdateChecker::ERROR_STATE ? kExitFailed : kExitOk;
        QCoreApplication::exit();
    });
    QTimer::singleShot(static_cast<int>(seconds * 1000), [] {
        printLine(QStringLiteral("result timeout"));
        QCoreApplication::exit();
    });
    // From the event loop, as the viewer's timer calls it: a check may end at once.
    QTimer::singleShot(0, &checker, &AWSUpdateChecker::checkAvailableUpdates);
    QCoreApplication::exec();
    return result;
}

}  // namespace vekfetch
