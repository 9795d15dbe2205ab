#include "common/aws/cpp/download_backend.h"

#include <QNetworkProxyFactory>
#include <algorithm>
#include <optional>
#include <utility>

#include "common/aws/cpp/aws_log_text.h"
#include "common/aws/cpp/http_get.h"

namespace {
// The Content-Length of an answer: -1 without one; nothing when it is not one number. Repeated
// headers come joined with ", ", so "10, 20" is two lengths, and no length.
std::optional<qint64> announcedContentLength(const HttpGet* reply) {
    if (!reply->hasRawHeader("Content-Length")) return qint64{-1};
    std::optional<qint64> length;
    for (const QByteArray& part : reply->rawHeader("Content-Length").split(',')) {
        bool ok = false;
        const QByteArray text = part.trimmed();
        const qint64 value = text.toLongLong(&ok);
        if (!ok || value < 0 || text.startsWith('+') || (length && *length != value))
            return std::nullopt;
        length = value;
    }
    return length;
}
}  // namespace

DownloadBackend::~DownloadBackend() {
    // The transfers are our children; their last signals must not reach a half-destroyed us.
    for (HttpGet* reply : qAsConst(replies_)) disconnect(reply, nullptr, this, nullptr);
    qDeleteAll(replies_);
}

void DownloadBackend::initialize() {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void DownloadBackend::requestStart(const QNetworkRequest& request, quint64 transferId,
                                   const std::shared_ptr<TransferInbox>& inbox) {
    post(Command{Command::Start, transferId, request, inbox});
}

void DownloadBackend::requestAbort(quint64 transferId) {
    post(Command{Command::Abort, transferId, QNetworkRequest(), nullptr});
}

void DownloadBackend::requestResume(quint64 transferId) {
    post(Command{Command::Resume, transferId, QNetworkRequest(), nullptr});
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
        HttpGet* reply = replies_.value(command.transferId);
        switch (command.kind) {
            case Command::Start:
                startDownload(command.request, command.transferId, command.inbox);
                break;
            case Command::Abort:
                if (reply) reply->abort();
                break;
            case Command::Resume:
                if (reply) pump(command.transferId, reply, *inboxes_.value(command.transferId));
                break;
        }
    }
}

void DownloadBackend::startDownload(const QNetworkRequest& request, quint64 transferId,
                                    const std::shared_ptr<TransferInbox>& inbox) {
    inbox->start();
    // The transfer stops reading from its connection while HttpGet::kBodyBufferBytes wait unread
    // in it: with the inbox's own bound, a body arriving faster than it is written holds little
    // memory.
    auto* reply = new HttpGet(request, this);
    replies_.insert(transferId, reply);
    inboxes_.insert(transferId, inbox);
    connect(reply, &HttpGet::metaDataChanged, this,
            [this, transferId, reply, inbox] { checkAnnouncedLength(transferId, reply, *inbox); });
    connect(reply, &HttpGet::readyRead, this,
            [this, transferId, reply, inbox] { pump(transferId, reply, *inbox); });
    connect(reply, &HttpGet::downloadProgress, this,
            [this, transferId, reply, inbox](qint64 received, qint64 total) {
                const bool keep = inbox->setProgress(received, total);
                notify(transferId, *inbox);
                if (!keep) reply->abort();
            });
    connect(reply, &HttpGet::finished, this,
            [this, transferId, reply, inbox] { replyFinished(transferId, reply, inbox); });
    reply->start();
}

void DownloadBackend::pump(quint64 transferId, HttpGet* reply, TransferInbox& inbox) {
    bool keep = true;
    while (keep && reply->bytesAvailable() > 0) {
        const qint64 room = inbox.claimRoom();
        if (room == 0) break;  // the downloader's take asks for more
        keep = inbox.addBody(reply->read(std::min(room, reply->bytesAvailable())));
    }
    notify(transferId, inbox);
    if (!keep) reply->abort();  // ends it: finished runs before abort returns
}

void DownloadBackend::checkAnnouncedLength(quint64 transferId, HttpGet* reply,
                                           TransferInbox& inbox) {
    const std::optional<qint64> length = announcedContentLength(reply);
    if (!length || *length < 0) return;
    if (!inbox.setProgress(0, *length)) {
        notify(transferId, inbox);
        reply->abort();
    }
}

void DownloadBackend::notify(quint64 transferId, TransferInbox& inbox) {
    if (inbox.claimNotification()) emit transferUpdated(transferId);
}

void DownloadBackend::replyFinished(quint64 transferId, HttpGet* reply,
                                    const std::shared_ptr<TransferInbox>& inbox) {
    if (!replies_.contains(transferId)) return;  // already ended
    replies_.remove(transferId);
    inboxes_.remove(transferId);
    // At most the transfer's body buffer is left (see HttpGet::kBodyBufferBytes).
    inbox->addBody(reply->readAll());

    TransferInbox::Outcome outcome;
    outcome.error = reply->error();
    outcome.httpStatus = reply->httpStatus();
    outcome.requestUrlForLog = urlForLog(reply->request().url());
    outcome.finalUrlForLog = urlForLog(reply->url());
    outcome.redirectNotFollowed = reply->redirectTarget().isValid();
    const std::optional<qint64> length = announcedContentLength(reply);
    outcome.lengthConflict = !length.has_value();
    if (length && !reply->hasRawHeader("Content-Encoding")) outcome.announcedLength = *length;
    const QNetworkRequest request = reply->request();
    for (const QByteArray& name : request.rawHeaderList())
        outcome.requestHeadersForLog.append(
            {name, headerValueForLog(name, request.rawHeader(name))});
    inbox->end(outcome);
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    notify(transferId, *inbox);
}
