// The download client's worker: owns every transfer (an HttpGet, which reads the answer's
// framing itself), on the downloader's worker thread. Body bytes, progress and the outcome of
// each transfer go into the transfer's inbox; transferUpdated tells the downloader's thread that
// there is something to take. Transfers are deleted here when they end.
//
// Thread: lives on, and runs on, the worker thread; requestStart and requestAbort may be called
// from any thread. They hand their work over through a list under the backend's own mutex rather
// than as arguments of queued calls: the hand-over then stays visible to ThreadSanitizer, which
// cannot see the locks inside Qt's event queue.
#pragma once

#include <QHash>
#include <QNetworkRequest>
#include <QObject>
#include <memory>
#include <mutex>
#include <vector>

#include "common/aws/cpp/transfer_inbox.h"

class HttpGet;

class DownloadBackend : public QObject {
    Q_OBJECT

public:
    ~DownloadBackend() override;

    // Any thread: a GET for request, whose progress and outcome go to inbox.
    void requestStart(const QNetworkRequest& request, quint64 transferId,
                      const std::shared_ptr<TransferInbox>& inbox);
    // Any thread: cuts a transfer off; it ends as usual, with OperationCanceledError.
    void requestAbort(quint64 transferId);
    // Any thread: the transfer's inbox has room again; reading from the network goes on.
    void requestResume(quint64 transferId);

public slots:
    // The process uses the system's proxy settings from now on.
    void initialize();

signals:
    // Something new is waiting in the transfer's inbox.
    void transferUpdated(quint64 transferId);

private slots:
    void runCommands();

private:
    struct Command {
        enum Kind { Start, Abort, Resume } kind = Start;
        quint64 transferId = 0;
        QNetworkRequest request;
        std::shared_ptr<TransferInbox> inbox;
    };

    void post(Command command);
    void startDownload(const QNetworkRequest& request, quint64 transferId,
                       const std::shared_ptr<TransferInbox>& inbox);
    void notify(quint64 transferId, TransferInbox& inbox);
    // Moves what the reply holds into the inbox, as far as it has room.
    void pump(quint64 transferId, HttpGet* reply, TransferInbox& inbox);
    // The answer's headers are in: a body announced past the limit is not waited for.
    void checkAnnouncedLength(quint64 transferId, HttpGet* reply, TransferInbox& inbox);
    void replyFinished(quint64 transferId, HttpGet* reply,
                       const std::shared_ptr<TransferInbox>& inbox);

    std::mutex commandsMutex_;
    std::vector<Command> commands_;
    QHash<quint64, HttpGet*> replies_;
    QHash<quint64, std::shared_ptr<TransferInbox>> inboxes_;
};
