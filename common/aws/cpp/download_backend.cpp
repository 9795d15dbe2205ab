#include "common/aws/cpp/download_backend.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <utility>

#include "common/aws/cpp/aws_log_text.h"

DownloadBackend::~DownloadBackend() {
    // The replies go with the manager; their last signals must not reach a half-destroyed us.
    for (QNetworkReply* reply : qAsConst(replies_)) disconnect(reply, nullptr, this, nullptr);
    delete manager_;
}

void DownloadBackend::initialize() {
    manager_ = new QNetworkAccessManager;
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void DownloadBackend::requestStart(const QNetworkRequest& request, quint64 transferId,
                                   const std::shared_ptr<TransferInbox>& inbox) {
    post(Command{false, transferId, request, inbox});
}

void DownloadBackend::requestAbort(quint64 transferId) {
    post(Command{true, transferId, QNetworkRequest(), nullptr});
}

void DownloadBackend::post(Command command) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(commandsMutex_);
        wake = commands_.empty();
        commands_.push_back(std::move(command));
    }
    if (wake) QMetaObject::invokeMethod(this, "runCommands", Qt::QueuedConnection);
}

void DownloadBackend::runCommands() {
    std::vector<Command> commands;
    {
        std::lock_guard<std::mutex> lock(commandsMutex_);
        commands.swap(commands_);
    }
    for (const Command& command : commands) {
        if (command.abort) {
            if (QNetworkReply* reply = replies_.value(command.transferId)) reply->abort();
        } else {
            startDownload(command.request, command.transferId, command.inbox);
        }
    }
}

void DownloadBackend::startDownload(const QNetworkRequest& request, quint64 transferId,
                                    const std::shared_ptr<TransferInbox>& inbox) {
    inbox->start();
    QNetworkReply* reply = manager_->get(request);
    replies_.insert(transferId, reply);
    connect(reply, &QNetworkReply::readyRead, this, [this, transferId, reply, inbox] {
        const bool keep = inbox->addBody(reply->readAll());
        notify(transferId, *inbox);
        if (!keep) reply->abort();  // ends it: finished runs before abort returns
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, transferId, reply, inbox](qint64 received, qint64 total) {
                const bool keep = inbox->setProgress(received, total);
                notify(transferId, *inbox);
                if (!keep) reply->abort();
            });
    connect(reply, &QNetworkReply::finished, this,
            [this, transferId, reply, inbox] { replyFinished(transferId, reply, inbox); });
}

void DownloadBackend::notify(quint64 transferId, TransferInbox& inbox) {
    if (inbox.claimNotification()) emit transferUpdated(transferId);
}

void DownloadBackend::replyFinished(quint64 transferId, QNetworkReply* reply,
                                    const std::shared_ptr<TransferInbox>& inbox) {
    if (!replies_.contains(transferId)) return;  // already ended
    replies_.remove(transferId);
    if (reply->isOpen()) inbox->addBody(reply->readAll());

    TransferInbox::Outcome outcome;
    outcome.error = reply->error();
    outcome.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.requestUrlForLog = urlForLog(reply->request().url());
    outcome.finalUrlForLog = urlForLog(reply->url());
    outcome.redirectNotFollowed =
        reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    const QNetworkRequest request = reply->request();
    for (const QByteArray& name : request.rawHeaderList())
        outcome.requestHeadersForLog.append(
            {name, headerValueForLog(name, request.rawHeader(name))});
    inbox->end(outcome);
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    notify(transferId, *inbox);
}
