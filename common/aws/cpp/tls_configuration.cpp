#include "common/aws/cpp/tls_configuration.h"

#include <QDebug>
#include <QDir>

QSslConfiguration tlsConfigurationTrusting(const QList<QSslCertificate>& certificates) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (certificates.isEmpty()) return configuration;
    // Setting a list replaces the system's CAs, so they go in first.
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    return configuration;
}

std::optional<QSslConfiguration> tlsConfigurationTrustingFile(const QString& pemFile) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    if (certificates.isEmpty()) {
        qDebug().noquote() << "no CA certificate in" << QDir::toNativeSeparators(pemFile);
        return std::nullopt;
    }
    return tlsConfigurationTrusting(certificates);
}
