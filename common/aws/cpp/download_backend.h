// The download client's worker: a thread of its own that carries every transfer (a
// CurlTransfer) on one libcurl multi handle. Body bytes, progress and the outcome of each
// transfer go into the transfer's inbox; transferUpdated tells the downloader's thread that
// there is something to take. Transfers are deleted here when they end.
//
// Thread: made and destroyed on the downloader's thread; requestStart, requestAbort and
// requestResume may be called from any thread. They hand their work over through a list under
// the backend's own mutex and wake the worker; everything else runs on the worker thread,
// which the destructor ends (cutting off what is still under way) and joins.
#pragma once

#include <curl/curl.h>

#include <QObject>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/aws/cpp/curl_transfer.h"
#include "common/aws/cpp/transfer_inbox.h"

class DownloadBackend : public QObject {
    Q_OBJECT

public:
    DownloadBackend();
    ~DownloadBackend() override;

    // Any thread: a GET as request says, whose progress and outcome go to inbox.
    void requestStart(const TransferRequest& request, quint64 transferId,
                      const std::shared_ptr<TransferInbox>& inbox);
    // Any thread: cuts a transfer off; it ends as usual, with OperationCanceledError.
    void requestAbort(quint64 transferId);
    // Any thread: the transfer's inbox has room again; reading from the network goes on.
    void requestResume(quint64 transferId);

signals:
    // Something new is waiting in the transfer's inbox.
    void transferUpdated(quint64 transferId);

private:
    struct Command {
        enum Kind { Start, Abort, Resume } kind = Start;
        quint64 transferId = 0;
        TransferRequest request;
        std::shared_ptr<TransferInbox> inbox;
    };

    void post(Command command);
    void run();
    // False once the backend is being destroyed.
    bool runCommands();
    void start(const Command& command);
    void end(quint64 transferId, CURLcode code);
    void endIdleTransfers();
    // How long the worker may sleep before an idle timeout needs a look.
    int sleepMs() const;
    void notify(quint64 transferId, TransferInbox& inbox);

    std::mutex commandsMutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    CURLM* multi_ = nullptr;
    // Worker thread only.
    std::map<quint64, std::unique_ptr<CurlTransfer>> transfers_;
    std::thread worker_;
};
