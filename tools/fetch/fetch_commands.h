// The commands of vek-fetch. Each takes its arguments after the command's name, prints its
// results on stdout and returns the exit code: 0 done, 1 failed, 2 usage.
#pragma once

#include <QStringList>

namespace vekfetch {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// sign < TEXT: "signature <url-safe base64>" of the input's bytes with PrivateKeyFile.
int sign(const QStringList& args);
// get URL [--to PATH] [--timeout S] [--deadline S] [--limit BYTES]: a plain download, into
// memory or PATH, of at most BYTES body bytes; S seconds without a byte (--timeout), or in all
// (--deadline), end it.
int get(const QStringList& args);
// config: what the configuration file holds (never the access key itself).
int config(const QStringList& args);
// data NAME: a signed data-mode download of the configured distribution's NAME.
int data(const QStringList& args);
// file NAME --folder DIR: a signed file-mode download into DIR.
int file(const QStringList& args);
// upload NAME --payload-file F [--count N]: N uploads of F's text, asked for at once.
int upload(const QStringList& args);
// check-update --app NAME --version V [--timeout S]: one update check as the viewer makes it.
int checkUpdate(const QStringList& args);

}  // namespace vekfetch
