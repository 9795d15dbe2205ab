// Unsigned downloads of whole URLs through the download client, for vek-fetch get: the URL is
// the "file", and file mode writes to the target the caller names.
#pragma once

#include "common/aws/cpp/aws_file_downloader.h"

class PlainUrlDownloader : public AWSFileDownloader {
    Q_OBJECT

public:
    using AWSFileDownloader::AWSFileDownloader;

    // Where the next downloadFile writes; empty: the download folder, under the URL's name.
    void setTarget(const QString& path) { target_ = path; }

public slots:
    AwsDownload* downloadFile(QString url, QString identifier = QString()) override;
    AwsDownload* downloadData(QString url, QString identifier = QString()) override;

private:
    AwsDownload* make(const QString& url, const QString& identifier);
    AwsDownload* queue(AwsDownload* download);

    QString target_;
};
