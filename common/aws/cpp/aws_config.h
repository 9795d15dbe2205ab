// The cloud client's configuration: .vekawsconfig.ini in the home folder, read with QSettings in
// INI form and never written. It replaces every built-in secret: without it there is no access
// key, no signing key and no key-pair id, and nothing signed is sent.
//
//   AccessId, AccessKey        storage access key id and secret (handed on, never logged)
//   PrivateKeyFile             PEM RSA key (PKCS #1 or #8) signing CDN policies; relative
//                              paths start at the home folder
//   KeyPairId                  the CDN's identifier of that key's public half
//   CaCertificates             PEM file of CAs trusted besides the system's; absolute, or
//                              relative to the home folder
//   [app_update] (exact case)  DEFAULT_DISTRIBUTION (one host label, else ignored), DEFAULT_FILE,
//                              and BASE_URL: an https:// URL ending in "/" used in place of the
//                              distribution's own
//
// Thread: any; reads the file once per call.
#pragma once

#include <QByteArray>
#include <QString>

struct AwsConfig {
    bool fileFound = false;
    QString accessId;
    QString accessKey;
    QString privateKeyFile;  // absolute, or empty
    QByteArray keyPairId;
    QString caCertificatesFile;  // absolute, or empty
    // Group app_update, read only when the file has a group of exactly that name.
    bool hasAppUpdateGroup = false;
    QString defaultDistribution;  // empty when not given
    QString defaultFile;          // empty when not given
    QString baseUrl;              // empty when not given or not acceptable
};

constexpr char kAwsConfigFileName[] = ".vekawsconfig.ini";

// home + "/.vekawsconfig.ini".
QString awsConfigPath(const QString& homeFolder);
// Reads the file at path; relative paths in it start at homeFolder. A missing file gives the
// empty configuration with fileFound false.
AwsConfig readAwsConfig(const QString& path, const QString& homeFolder);
// The file in the user's home folder (QDir::homePath()).
AwsConfig readAwsConfigFromHome();

// True for one host label: 1 to 63 ASCII letters, digits and '-'.
bool isHostLabel(const QString& text);
// True for an https:// URL with a host, ending in "/", without query or fragment.
bool isAcceptableBaseUrl(const QString& url);
