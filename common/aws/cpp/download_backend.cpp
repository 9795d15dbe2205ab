#include "common/aws/cpp/download_backend.h"

#include <algorithm>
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
}  // namespace

DownloadBackend::DownloadBackend() {
    initializeCurlOnce();
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { run(); });
}

DownloadBackend::~DownloadBackend() {
    {
        std::lock_guard<std::mutex> lock(commandsMutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    worker_.join();
    curl_multi_cleanup(multi_);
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
    curl_multi_wakeup(multi_);
}

void DownloadBackend::run() {
    while (runCommands()) {
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CurlTransfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const CURLcode code = message->data.result;
            for (const auto& [id, owned] : transfers_) {
                if (owned.get() != transfer) continue;
                end(id, code);
                break;
            }
        }
        endIdleTransfers();
        curl_multi_poll(multi_, nullptr, 0, sleepMs(), nullptr);
    }
    // Whatever is still under way belongs to downloads that have gone.
    for (auto& [id, transfer] : transfers_) curl_multi_remove_handle(multi_, transfer->handle());
    transfers_.clear();
}

bool DownloadBackend::runCommands() {
    std::vector<Command> commands;
    {
        std::lock_guard<std::mutex> lock(commandsMutex_);
        if (stopping_) return false;
        commands.swap(commands_);
    }
    for (const Command& command : commands) {
        const auto found = transfers_.find(command.transferId);
        switch (command.kind) {
            case Command::Start:
                start(command);
                break;
            case Command::Abort:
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

void DownloadBackend::start(const Command& command) {
    const quint64 transferId = command.transferId;
    const std::shared_ptr<TransferInbox> inbox = command.inbox;
    inbox->start();
    auto transfer = std::make_unique<CurlTransfer>(
        command.request, inbox, [this, transferId, inbox] { notify(transferId, *inbox); });
    if (!transfer->prepare() || curl_multi_add_handle(multi_, transfer->handle()) != CURLM_OK) {
        transfer->finish(CURLE_FAILED_INIT);
        return;
    }
    transfers_[transferId] = std::move(transfer);
}

void DownloadBackend::end(quint64 transferId, CURLcode code) {
    const auto found = transfers_.find(transferId);
    if (found == transfers_.end()) return;
    std::unique_ptr<CurlTransfer> transfer = std::move(found->second);
    transfers_.erase(found);
    curl_multi_remove_handle(multi_, transfer->handle());
    transfer->finish(code);
}

void DownloadBackend::endIdleTransfers() {
    const CurlTransfer::Clock::time_point now = CurlTransfer::Clock::now();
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
    if (transfers_.empty()) return kIdleSleepMs;
    const CurlTransfer::Clock::time_point now = CurlTransfer::Clock::now();
    qint64 sleep = kMaxSleepMs;
    for (const auto& [id, transfer] : transfers_) {
        CurlTransfer::Clock::time_point expiry;
        if (!transfer->idleExpiry(&expiry)) continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(expiry - now).count() + 1;
        sleep = std::min<qint64>(sleep, std::max<qint64>(left, 0));
    }
    // libcurl's own timers shorten the sleep further (curl_multi_poll takes the shorter).
    return static_cast<int>(sleep);
}

void DownloadBackend::notify(quint64 transferId, TransferInbox& inbox) {
    if (inbox.claimNotification()) emit transferUpdated(transferId);
}
