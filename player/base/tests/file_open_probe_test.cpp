/*
 * Checks how FileOpenProbe::run classifies paths and that a caller can give up on an open that
 * never returns. The fixture builds a scratch folder with a file, a folder and a FIFO. One test
 * probes these directly; the other swaps in HangingOpen, whose static mutex, flag and counter are
 * shared between the test thread and the thread stuck in the open. That test has to release the
 * open before it ends.
 */
#include "player/base/file_open_probe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace ZEL {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An open(2) that hangs like one on a network mount that stopped answering, until released.
struct HangingOpen {
    static std::mutex mutex;
    static std::condition_variable released;
    static bool open;
    static std::atomic<int> finished;
    // Does the real open once the flag is set. The flag is never set back, so calls made after
    // release() go straight through. The counter rises only after ::open has returned.
    static int call(const char* path, int flags) {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [] { return open; });
        const int fd = ::open(path, flags);
        ++finished;
        return fd;
    }
    static void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        released.notify_all();
    }
};
std::mutex HangingOpen::mutex;
std::condition_variable HangingOpen::released;
bool HangingOpen::open = false;
std::atomic<int> HangingOpen::finished{0};

class FileOpenProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vek_probe_" + std::to_string(getpid()));
        fs::create_directories(dir_ / "folder.mp4");
        std::ofstream(dir_ / "clip.mp4") << "mp4";
        // mkfifo fails if the name exists, and the folder name is the same for each test in one
        // process, so TearDown must have removed the folder before the next SetUp.
        ASSERT_EQ(mkfifo((dir_ / "fifo.mp4").c_str(), 0600), 0);
    }
    void TearDown() override {
        FileOpenProbe::setOpenFunction(nullptr);
        fs::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(FileOpenProbeTest, TellsPlainFilesFromTheRest) {
    const std::pair<const char*, FileProbeResult> cases[] = {
        {"clip.mp4", FileProbeResult::kRegularFile},
        {"folder.mp4", FileProbeResult::kNotRegularFile},
        {"fifo.mp4", FileProbeResult::kNotRegularFile},  // answered without waiting for a writer
        {"missing.mp4", FileProbeResult::kMissing},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(FileOpenProbe::run(path(name).c_str(), nullptr, nullptr), expected) << name;
    }
}

TEST_F(FileOpenProbeTest, CallerStopsWaitingForAnOpenThatHangs) {
    FileOpenProbe::setOpenFunction(&HangingOpen::call);
    std::atomic<bool> wanted{true};
    auto keepWaiting = [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load(); };
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wanted = false;
    });
    const auto started = Clock::now();
    EXPECT_EQ(FileOpenProbe::run(path("clip.mp4").c_str(), keepWaiting, &wanted),
              FileProbeResult::kGaveUp);
    // Measured before the join, so the time the stopper thread takes to end is not counted.
    const auto waited = Clock::now() - started;
    stopper.join();
    // Given up within a few polls of being told, although the open never returned.
    EXPECT_LT(waited, std::chrono::milliseconds(100 + 10 * FileOpenProbe::kPollMs));
    EXPECT_EQ(HangingOpen::finished.load(), 0);
    // Once the file system answers, the helper finishes on its own.
    HangingOpen::release();
    // Polls for at most 200 x 5 ms = 1 s. Waiting here also keeps TearDown from deleting the
    // folder while the released open is still running.
    for (int i = 0; i < 200 && HangingOpen::finished.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(HangingOpen::finished.load(), 1);
}

}  // namespace
}  // namespace ZEL
