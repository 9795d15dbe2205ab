// The TLS settings of the cloud client's requests: Qt's defaults, certificate checks included,
// with the system's CAs plus extra ones the configuration names.
//
// Thread: any.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <optional>

// Qt's default configuration trusting the system's CAs and certificates as well.
QSslConfiguration tlsConfigurationTrusting(const QList<QSslCertificate>& certificates);
// The same with the certificates of a PEM file; nothing (and a log line) when it holds none.
std::optional<QSslConfiguration> tlsConfigurationTrustingFile(const QString& pemFile);
// The certificates of a PEM file; nothing (and a log line) when it holds none.
std::optional<QList<QSslCertificate>> caCertificatesInFile(const QString& pemFile);
// The system's CAs and certificates as one PEM bundle; empty when certificates is empty (the
// system's CAs alone are every TLS client's default).
QByteArray caBundleTrusting(const QList<QSslCertificate>& certificates);
