/*
 * Turns extra CA certificates into trust settings in two forms, a QSslConfiguration for Qt's
 * network classes and a PEM bundle. Certificates come from the caller or from a PEM file, which is
 * read first and then handed to the same function that builds the configuration. Nothing is kept
 * between calls.
 */
#include "common/aws/cpp/tls_configuration.h"

#include <QDebug>
#include <QDir>

#include "common/aws/cpp/regular_file.h"

QSslConfiguration tlsConfigurationTrusting(const QList<QSslCertificate>& certificates) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (certificates.isEmpty()) return configuration;
    // Setting a list replaces the system's CAs, so they go in first.
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    return configuration;
}

std::optional<QList<QSslCertificate>> caCertificatesInFile(const QString& pemFile) {
    // Only a regular file: a FIFO named here would block the caller for ever.
    const QList<QSslCertificate> certificates =
        isRegularFile(pemFile)
            ? QSslCertificate::fromPath(pemFile, QSsl::Pem,
                                        QSslCertificate::PatternSyntax::FixedString)
            : QList<QSslCertificate>();
    if (certificates.isEmpty()) {
        qDebug().noquote() << "no CA certificate in" << QDir::toNativeSeparators(pemFile);
        return std::nullopt;
    }
    return certificates;
}

std::optional<QSslConfiguration> tlsConfigurationTrustingFile(const QString& pemFile) {
    const std::optional<QList<QSslCertificate>> certificates = caCertificatesInFile(pemFile);
    // A file without certificates is passed on as nothing instead of falling back to the default
    // configuration, so the caller can tell the two apart.
    if (!certificates) return std::nullopt;
    return tlsConfigurationTrusting(*certificates);
}

QByteArray caBundleTrusting(const QList<QSslCertificate>& certificates) {
    // Without this check the result would be the system's CAs, not the empty value that stands for
    // the default.
    if (certificates.isEmpty()) return QByteArray();
    QByteArray bundle;
    for (const QSslCertificate& certificate :
         QSslConfiguration::systemCaCertificates() + certificates)
        bundle += certificate.toPem();
    return bundle;
}
