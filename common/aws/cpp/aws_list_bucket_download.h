// A download that prepares an XML document with the root element "ListBucketResult": after
// construction its buffer holds the XML declaration and the opening tag. Nothing in the program
// makes one yet.
//
// Thread: like AwsDownload.
#pragma once

#include <QByteArray>
#include <QXmlStreamWriter>
#include <memory>

#include "common/aws/cpp/aws_download.h"

class AwsListBucketDownload : public AwsDownload {
    Q_OBJECT

public:
    AwsListBucketDownload(const QNetworkRequest& request, const QString& file,
                          const QString& identifier);
    ~AwsListBucketDownload() override;

    const QByteArray& document() const { return *buffer_; }

private:
    std::unique_ptr<QByteArray> buffer_;
    std::unique_ptr<QXmlStreamWriter> writer_;
};
