/*
 * Opens an XML document in memory when the download is made and leaves its root element unclosed.
 */
#include "common/aws/cpp/aws_list_bucket_download.h"

// The initializers rely on buffer_ being declared before writer_, whose constructor takes the
// buffer's pointer.
AwsListBucketDownload::AwsListBucketDownload(const QNetworkRequest& request, const QString& file,
                                             const QString& identifier)
    : AwsDownload(request, QString(), identifier),
      buffer_(std::make_unique<QByteArray>()),
      writer_(std::make_unique<QXmlStreamWriter>(buffer_.get())) {
    setFile(file);
    writer_->writeStartDocument(QStringLiteral("1.0"));
    writer_->writeStartElement(QStringLiteral("ListBucketResult"));
}

AwsListBucketDownload::~AwsListBucketDownload() {
    // The writer refers to the buffer: it goes first.
    writer_.reset();
    buffer_.reset();
}
