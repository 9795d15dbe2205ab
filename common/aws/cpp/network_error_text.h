// The meaning of the download client's error codes in words, for diagnosis (vek-fetch prints it
// after the number). The codes stay those of QNetworkReply, which the callers compare.
//
// Thread: any.
#pragma once

#include <QNetworkReply>
#include <QString>

// "the server has no such object", ...; a general phrase for codes the client never reports.
QString networkErrorText(QNetworkReply::NetworkError error);
// A byte count for a message: "256 MiB" when whole mebibytes, else "1000 bytes".
QString byteCountText(qint64 bytes);
