/*
 * Each turn of the worker loop applies the queued commands, polls the eventfd and the sockets
 * libcurl has named, lets libcurl act, then ends transfers that finished or went idle. Callers on
 * other threads touch only the command list and the eventfd. While the loop runs, libcurl's
 * callbacks fill sockets_ and curlTimer_ on the worker, and the next poll is set up from both, so
 * neither needs a lock. A transfer in the map leaves it through end, except for those still there
 * when the loop stops.
 */
#include "common/aws/cpp/download_backend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {
// The worker sleeps at most this long between looks at its transfers' idle timeouts, and far
// longer with nothing to do (a command wakes it).
constexpr int kMaxSleepMs = 1000;
constexpr int kIdleSleepMs = 60 * 1000;

void initializeCurlOnce() {
    // curl_global_init is not thread-safe: once per process, before any handle exists.
    static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialized;
}

// The bits are tested one by one, so CURL_POLL_INOUT gives POLLIN | POLLOUT, and CURL_POLL_NONE
// gives 0, which waitAndAct takes as "do not poll".
short pollEventsOf(int what) {
    short events = 0;
    if (what & CURL_POLL_IN) events |= POLLIN;
    if (what & CURL_POLL_OUT) events |= POLLOUT;
    return events;
}

// poll reports POLLHUP, POLLERR and POLLNVAL without being asked. A hang-up counts as readable, so
// that libcurl reads on and meets the end of the stream itself.
int curlEventsOf(short revents) {
    int events = 0;
    if (revents & (POLLIN | POLLHUP)) events |= CURL_CSELECT_IN;
    if (revents & POLLOUT) events |= CURL_CSELECT_OUT;
    if (revents & (POLLERR | POLLNVAL)) events |= CURL_CSELECT_ERR;
    return events;
}
}  // namespace

DownloadBackend::DownloadBackend() {
    initializeCurlOnce();
    multi_ = curl_multi_init();
    // Non-blocking, so that neither the write in wake nor the read in waitAndAct can hold up its
    // thread.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &DownloadBackend::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &DownloadBackend::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    // Started last: run uses the multi handle, its callbacks and the eventfd from its first turn.
    worker_ = std::thread([this] { run(); });
}

DownloadBackend::~DownloadBackend() {
    {
        std::lock_guard<std::mutex> lock(commandsMutex_);
        stopping_ = true;
    }
    wake();
    worker_.join();
    // Only after the join, because the worker uses the multi handle and the eventfd until run
    // returns.
    curl_multi_cleanup(multi_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

void DownloadBackend::requestStart(const TransferRequest& request, quint64 transferId,
                                   const std::shared_ptr<TransferInbox>& inbox) {
    post(Command{Command::Start, transferId, request, inbox});
}

void DownloadBackend::requestAbort(quint64 transferId) {
    post(Command{Command::Abort, transferId, TransferRequest(), nullptr});
}

void DownloadBackend::requestResume(quint64 transferId) {
    post(Command{Command::Resume, transferId, TransferRequest(), nullptr});
}

void DownloadBackend::post(Command command) {
    {
        std::lock_guard<std::mutex> lock(commandsMutex_);
        commands_.push_back(std::move(command));
    }
    // Outside the lock, so the woken worker need not wait for the mutex. No wake is lost: the
    // eventfd's counter stays above zero until it is read, so a poll begun later returns at once.
    wake();
}

void DownloadBackend::wake() {
    const uint64_t one = 1;
    // A full counter (it never is) still wakes the worker: the write may then be dropped.
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

int DownloadBackend::onSocket(CURL* handle, curl_socket_t socket, int what, void* self, void*) {
    auto& sockets = static_cast<DownloadBackend*>(self)->sockets_;
    if (what == CURL_POLL_REMOVE) {
        // The entry goes with its handles, so a later connection that gets the same descriptor
        // number starts with an empty set.
        sockets.erase(socket);
        return 0;
    }
    WatchedSocket& watched = sockets[socket];
    watched.events = pollEventsOf(what);
    // Handles add up here, as transfers sharing a connection are named in separate calls;
    // noteArrival depends on knowing whether there is more than one.
    watched.handles.insert(handle);
    return 0;
}

int DownloadBackend::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* backend = static_cast<DownloadBackend*>(self);
    // A negative timeout means that libcurl wants no timer. A deadline is only stored, even one of
    // 0 ms, since calling back into libcurl from here could recurse; waitAndAct acts on it.
    if (timeoutMs < 0)
        backend->curlTimer_.reset();
    else
        backend->curlTimer_ = CurlTransfer::Clock::now() + std::chrono::milliseconds(timeoutMs);
    return 0;
}

void DownloadBackend::run() {
    while (runCommands()) {
        waitAndAct();
        // Before the idle check, so that a transfer completed in this turn ends with its own
        // result and not as timed out.
        endFinishedTransfers();
        endIdleTransfers();
    }
    // Whatever is still under way belongs to downloads that have gone.
    for (auto& [id, transfer] : transfers_) curl_multi_remove_handle(multi_, transfer->handle());
    transfers_.clear();
}

bool DownloadBackend::runCommands() {
    std::vector<Command> commands;
    {
        std::lock_guard<std::mutex> lock(commandsMutex_);
        // Stopping wins over commands still queued: they are dropped, starts included.
        if (stopping_) return false;
        // Swapped out so that posting threads do not wait while the commands run. What is posted
        // meanwhile is left for the next turn.
        commands.swap(commands_);
    }
    for (const Command& command : commands) {
        const auto found = transfers_.find(command.transferId);
        switch (command.kind) {
            case Command::Start:
                start(command);
                break;
            case Command::Abort:
                // The transfer may have ended by itself before the abort got here.
                if (found == transfers_.end()) break;
                found->second->cutOff();
                end(command.transferId, CURLE_ABORTED_BY_CALLBACK);
                break;
            case Command::Resume:
                if (found != transfers_.end()) found->second->resume();
                break;
        }
    }
    return true;
}

void DownloadBackend::waitAndAct() {
    // The eventfd is always entry 0. The list is a snapshot: the socket actions below can change
    // sockets_ through onSocket, which a loop over the map itself would not survive.
    std::vector<pollfd> polled{{wakeFd_, POLLIN, 0}};
    for (const auto& [socket, watched] : sockets_) {
        // A socket libcurl does not wait on now (a paused transfer's) would report a hang-up
        // over and over.
        if (watched.events != 0) polled.push_back({socket, watched.events, 0});
    }
    if (poll(polled.data(), polled.size(), sleepMs()) > 0) {
        if (polled.front().revents != 0) {
            // One read sets the counter back to zero however many wakes it holds; left unread, it
            // would make each later poll return at once.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = read(wakeFd_, &count, sizeof count);
        }
        int running = 0;
        for (auto ready = polled.begin() + 1; ready != polled.end(); ++ready) {
            if (ready->revents == 0) continue;
            // Before libcurl acts, since that may take the socket out of sockets_.
            if (ready->revents & POLLIN) noteArrival(ready->fd);
            curl_multi_socket_action(multi_, ready->fd, curlEventsOf(ready->revents), &running);
        }
    }
    if (curlTimer_ && *curlTimer_ <= CurlTransfer::Clock::now()) {
        // Reset before the action, which may set a new deadline through onTimer that a later reset
        // would wipe out.
        curlTimer_.reset();
        int running = 0;
        curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    }
}

void DownloadBackend::noteArrival(curl_socket_t socket) {
    const auto watched = sockets_.find(socket);
    // Bytes on a connection that several transfers share (HTTP/2) do not say whose they are:
    // each one's own head and body count for it then.
    if (watched == sockets_.end() || watched->second.handles.size() != 1) return;
    CurlTransfer* transfer = nullptr;
    curl_easy_getinfo(*watched->second.handles.begin(), CURLINFO_PRIVATE, &transfer);
    if (transfer) transfer->noteArrival();
}

void DownloadBackend::endFinishedTransfers() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CurlTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // Copied now, because the message does not outlive the curl_multi_remove_handle in end.
        const CURLcode code = message->data.result;
        for (const auto& [id, owned] : transfers_) {
            if (owned.get() != transfer) continue;
            // This erases the map entry the loop stands on, so the loop must stop right after it.
            end(id, code);
            break;
        }
    }
}

void DownloadBackend::start(const Command& command) {
    const quint64 transferId = command.transferId;
    const std::shared_ptr<TransferInbox> inbox = command.inbox;
    inbox->start();
    auto transfer = std::make_unique<CurlTransfer>(
        command.request, inbox, [this, transferId, inbox] { notify(transferId, *inbox); });
    // Adding sets libcurl's timer at once, which starts the transfer on the next look.
    if (!transfer->prepare() || curl_multi_add_handle(multi_, transfer->handle()) != CURLM_OK) {
        // The transfer is not in the map, so end would not find it; its outcome is reported from
        // here and it is deleted on return.
        transfer->finish(CURLE_FAILED_INIT);
        return;
    }
    transfers_[transferId] = std::move(transfer);
}

void DownloadBackend::end(quint64 transferId, CURLcode code) {
    const auto found = transfers_.find(transferId);
    if (found == transfers_.end()) return;
    // Keeps the transfer, and so its easy handle, alive until the handle is off the multi handle
    // and out of sockets_.
    std::unique_ptr<CurlTransfer> transfer = std::move(found->second);
    transfers_.erase(found);
    curl_multi_remove_handle(multi_, transfer->handle());
    // libcurl says nothing of a socket that other transfers still use.
    for (auto& [socket, watched] : sockets_) watched.handles.erase(transfer->handle());
    transfer->finish(code);
}

void DownloadBackend::endIdleTransfers() {
    const CurlTransfer::Clock::time_point now = CurlTransfer::Clock::now();
    // Collected first, because end erases from the map being looped over.
    std::vector<quint64> idle;
    for (const auto& [id, transfer] : transfers_) {
        CurlTransfer::Clock::time_point expiry;
        if (transfer->idleExpiry(&expiry) && expiry <= now) idle.push_back(id);
    }
    for (const quint64 id : idle) {
        transfers_.at(id)->cutOffIdle();
        end(id, CURLE_ABORTED_BY_CALLBACK);
    }
}

int DownloadBackend::sleepMs() const {
    const CurlTransfer::Clock::time_point now = CurlTransfer::Clock::now();
    // The cast cuts fractions off, so one is added: with 2.7 ms left, 2 would wake the worker too
    // early, while 3 lasts past the moment. A moment well past gives 0.
    auto msUntil = [&now](CurlTransfer::Clock::time_point at) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - now).count();
        return std::max<qint64>(left + 1, 0);
    };
    qint64 sleep = transfers_.empty() ? kIdleSleepMs : kMaxSleepMs;
    for (const auto& [id, transfer] : transfers_) {
        CurlTransfer::Clock::time_point expiry;
        if (transfer->idleExpiry(&expiry)) sleep = std::min(sleep, msUntil(expiry));
    }
    if (curlTimer_) sleep = std::min(sleep, (*curlTimer_ <= now) ? 0 : msUntil(*curlTimer_));
    return static_cast<int>(sleep);
}

void DownloadBackend::notify(quint64 transferId, TransferInbox& inbox) {
    if (inbox.claimNotification()) emit transferUpdated(transferId);
}
