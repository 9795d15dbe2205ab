// The download client's worker: a thread of its own that carries every transfer (a
// CurlTransfer) on one libcurl multi handle. Body bytes, progress and the outcome of each
// transfer go into the transfer's inbox; transferUpdated tells the downloader's thread that
// there is something to take. Transfers are deleted here when they end.
//
// The worker waits on the connections itself (libcurl's socket interface: libcurl names the
// sockets each transfer waits on, the worker polls them and tells libcurl which are ready), so
// it sees a byte arrive on a transfer's connection even when libcurl hands nothing on, as with
// a head that arrives a byte at a time: that keeps the transfer from counting as idle.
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
#include <optional>
#include <set>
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

    // A socket libcurl waits on: for what (poll events), and for which transfers.
    struct WatchedSocket {
        short events = 0;
        std::set<CURL*> handles;
    };

    static int onSocket(CURL* handle, curl_socket_t socket, int what, void* self, void*);
    static int onTimer(CURLM*, long timeoutMs, void* self);

    void post(Command command);
    void wake();
    void run();
    // False once the backend is being destroyed.
    bool runCommands();
    // Waits for a ready socket, a command or a timer, and lets libcurl act on what is ready.
    void waitAndAct();
    void noteArrival(curl_socket_t socket);
    void endFinishedTransfers();
    void start(const Command& command);
    void end(quint64 transferId, CURLcode code);
    void endIdleTransfers();
    // How long the worker may sleep before an idle timeout or libcurl's timer needs a look.
    int sleepMs() const;
    void notify(quint64 transferId, TransferInbox& inbox);

    std::mutex commandsMutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    CURLM* multi_ = nullptr;
    // Written by any thread to wake the worker (an eventfd).
    int wakeFd_ = -1;
    // Worker thread only.
    std::map<quint64, std::unique_ptr<CurlTransfer>> transfers_;
    std::map<curl_socket_t, WatchedSocket> sockets_;
    // When libcurl wants to act on its own timers; nothing while it has none.
    std::optional<CurlTransfer::Clock::time_point> curlTimer_;
    std::thread worker_;
};
