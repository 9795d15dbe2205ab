// Signing of CDN policies: an RSA-SHA1 signature (PKCS #1 v1.5, which the CDN verifies) over the
// policy text, in the CDN's URL-safe base64, and the once-per-process readiness of OpenSSL.
//
// The private key is never part of the program: it is read from the PEM file the configuration
// names (PrivateKeyFile in .vekawsconfig.ini). Signing failures are written to stderr as
// "<step> failed, error code: 0x<code>"; no key text is ever written anywhere.
//
// Thread: OpenSslInitializer::instance() on the GUI thread; the rest on any thread.
#pragma once

#include <QByteArray>
#include <QSslSocket>
#include <QString>
#include <memory>

struct evp_pkey_st;

// An RSA private key loaded from PEM (PKCS #1 or PKCS #8), shared by whoever signs with it.
class CdnSigningKey {
public:
    // No key: every signature made with it is empty.
    CdnSigningKey() = default;
    bool isValid() const { return key_ != nullptr; }
    evp_pkey_st* handle() const { return key_.get(); }
    // OpenSSL's error code of a key that did not load (0 when none was given).
    unsigned long loadError() const { return loadError_; }

private:
    friend CdnSigningKey loadPrivateKey(const QByteArray& pemText);
    std::shared_ptr<evp_pkey_st> key_;
    unsigned long loadError_ = 0;
};

// Key files are a few kilobytes; anything this large is not one.
constexpr qint64 kMaxPrivateKeyFileBytes = 64 * 1024;

// Parses a PEM private key. An encrypted key is refused without asking for a pass phrase (the
// viewer has no terminal to ask on and must not block). No key when the text does not parse.
CdnSigningKey loadPrivateKey(const QByteArray& pemText);
// Reads and parses a key file; logs the path (never the content) when it cannot be used.
CdnSigningKey loadPrivateKeyFile(const QString& path);

// The raw RSA-SHA1 signature of bytes; empty on failure (a line on stderr says which step).
QByteArray digestSign(const QByteArray& bytes, const CdnSigningKey& key);
// Standard base64 without line breaks, through OpenSSL's base64 filter.
QByteArray bioBase64Encode(const QByteArray& bytes);
// The Signature query value for bytes: URL-safe base64 of their signature; empty on failure.
QByteArray signBytes(const QByteArray& bytes, const CdnSigningKey& key);
// The same for a policy text, signed as UTF-8.
QByteArray signPolicy(const QString& policy, const CdnSigningKey& key);

// Makes Qt's TLS support, and through it OpenSSL, ready once per process; releases OpenSSL's
// global tables at exit. OpenSSL 3 keeps its own locks and thread identities: the locking and
// thread-id hooks of older versions are kept as no-ops with their log lines.
class OpenSslInitializer {
public:
    static OpenSslInitializer& instance();
    ~OpenSslInitializer();

private:
    OpenSslInitializer();
    QSslSocket socket_;
};
