// What the cloud client may write to the log about a request. Signed URLs carry their Policy
// and Signature in the query, and those are bearer credentials until the policy expires: a URL
// is logged as host and path only, and an Authorization header never with its value.
//
// Thread: any.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Host and path of a URL, e.g. "cdn.example.org/app/manifest.json"; no query, no user info.
QString urlForLog(const QUrl& url);
// The value of a request header as the log may show it.
QByteArray headerValueForLog(const QByteArray& name, const QByteArray& value);
