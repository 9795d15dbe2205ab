#include "common/aws/cpp/cloudfront_url_signer.h"

#include "common/aws/cpp/aws_config.h"
#include "common/aws/cpp/aws_request_signing.h"
#include "common/aws/cpp/cloud_defaults.h"

namespace {
// The CDN checks this text byte for byte once the spaces are gone.
const char kPolicyTemplate[] =
    "{\"Statement\":[{\"Resource\":\"%1\",\"Condition\":{\"DateLessThan\":{\"AWS:EpochTime\":%2}}}]"
    "}"
    "\n";
constexpr int kPolicyYears = 2;
}  // namespace

QString buildPolicy(const QString& base, qint64 expirySeconds) {
    // One arg() call: a second one would read a "%2B" or "%1x" that the first put in from the
    // base URL as a placeholder of its own.
    QString text = QString::fromLatin1(kPolicyTemplate)
                       .arg(base + QLatin1Char('*'), QString::number(expirySeconds));
    text.remove(QLatin1Char(' '));
    return text;
}

qint64 policyExpiry(const QDateTime& serverTime) {
    return serverTime.toUTC().addYears(kPolicyYears).toMSecsSinceEpoch() / 1000;
}

void CloudfrontUrlSigner::configure(const AwsConfig& config) {
    key_ = loadPrivateKeyFile(config.privateKeyFile);
    keyPairId_ = config.keyPairId;
    baseUrlOverride_ = config.baseUrl;
}

void CloudfrontUrlSigner::setDistribution(const QString& distribution,
                                          const QDateTime& serverTime) {
    distribution_ = distribution;
    baseUrl_ = baseUrlOverride_.isEmpty() ? QStringLiteral("https://") + distribution +
                                                QLatin1String(kCdnDomainSuffix) + QLatin1Char('/')
                                          : baseUrlOverride_;
    expiry_ = policyExpiry(serverTime);
    policyText_ = buildPolicy(baseUrl_, expiry_);
    policy_ = urlSafeBase64(policyText_.toLatin1());
    signature_ = key_.isValid() ? signPolicy(policyText_, key_) : QByteArray();
}

bool CloudfrontUrlSigner::canSign() const {
    return key_.isValid() && !keyPairId_.isEmpty() && (!hasDistribution() || !signature_.isEmpty());
}

QUrl CloudfrontUrlSigner::signedUrl(const QString& file) const {
    QUrl url(baseUrl_ + file, QUrl::TolerantMode);
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    if (!query.isEmpty()) query += '&';
    // The policy and signature use the URL-safe alphabet only; the id is escaped all the same.
    query += "Policy=" + policy_ + "&Signature=" + signature_ +
             "&Key-Pair-Id=" + QUrl::toPercentEncoding(QString::fromUtf8(keyPairId_));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}
