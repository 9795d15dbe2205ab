// Signed CDN URLs with a custom policy, as the CDN downloader and the uploader both make them.
//
// One policy grants access to everything under the distribution's base URL until two calendar
// years after it was made; it is made and signed once per setDistribution. A signed URL is
// base URL + file, its own query kept, then Policy, Signature and Key-Pair-Id in that order:
//   {"Statement":[{"Resource":"<base>*","Condition":{"DateLessThan":{"AWS:EpochTime":<s>}}}]}\n
// without any space; the final line feed is part of what is signed.
//
// Thread: one thread at a time (the owner's).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include "common/aws/cpp/aws_cloudfront_utils.h"

struct AwsConfig;

// The policy text for base + "*" until expiry (seconds since the epoch), spaces removed.
QString buildPolicy(const QString& base, qint64 expirySeconds);
// Two calendar years after serverTime (29 February becomes 28 February), in whole seconds since
// the epoch. 64-bit: times past 2038 stay positive.
qint64 policyExpiry(const QDateTime& serverTime);

class CloudfrontUrlSigner {
public:
    // What signs: the private key and the CDN's id of its public half. Without both nothing
    // can be signed and canSign() is false.
    void setSigningKey(const CdnSigningKey& key) { key_ = key; }
    void setKeyPairId(const QByteArray& id) { keyPairId_ = id; }
    // An https:// URL ending in "/" used in place of the distribution's own address; empty for
    // the distribution's own.
    void setBaseUrlOverride(const QString& url) { baseUrlOverride_ = url; }
    // Key file, key-pair id and base URL from the configuration.
    void configure(const AwsConfig& config);

    // Makes base URL, policy and signature for a distribution at the server's time.
    void setDistribution(const QString& distribution, const QDateTime& serverTime);

    bool hasDistribution() const { return !distribution_.isEmpty(); }
    // A key, a key-pair id and, once a distribution is set, a signature.
    bool canSign() const;
    QString distribution() const { return distribution_; }
    QString baseUrl() const { return baseUrl_; }
    QString policyText() const { return policyText_; }
    QByteArray policy() const { return policy_; }
    QByteArray signature() const { return signature_; }
    qint64 expiry() const { return expiry_; }

    // base URL + file (parsed tolerantly), its query kept, then the three signed items.
    QUrl signedUrl(const QString& file) const;

private:
    CdnSigningKey key_;
    QByteArray keyPairId_;
    QString baseUrlOverride_;
    QString distribution_;
    QString baseUrl_;
    QString policyText_;
    QByteArray policy_;
    QByteArray signature_;
    qint64 expiry_ = 0;
};
