#pragma once
// Runs vek-spatial as a program from a test: a fresh temporary folder per test, the tool started
// without a shell, its exit status, stdout and stderr captured, and the bytes it read counted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/temp_folder.h"

namespace vekspatial::testing {

struct Result {
    int status = -1;
    std::string err;
    std::string out;
    long maxRssKb = 0;         // the tool's peak resident memory
    bool timedOut = false;     // killed at the deadline
    uint64_t bytesRead = 0;    // through read(2) and its kin: the kernel's count (rchar)
    bool readTooMuch = false;  // killed when it read more than the limit
};

// The bytes the kernel counts as read by process `pid` (its rchar, which stays readable while
// the process is a zombie); 0 when it cannot be read.
inline uint64_t bytes_read_by(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

class SpatialToolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    std::string path(const std::string& name) const { return folder_.file(name); }

    // Runs vek-spatial with `args` (no shell), capturing stdout and stderr; a run still going
    // after `deadlineSeconds`, or that has read more than `readLimitBytes`, is killed.
    Result run(const std::vector<std::string>& args, int deadlineSeconds = 600,
               uint64_t readLimitBytes = UINT64_MAX) const {
        std::vector<std::string> all = {VEK_SPATIAL_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string errPath = path("stderr.txt"), outPath = path("stdout.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        Result r;
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
            // Waited for without reaping, so that the count of bytes read can still be taken
            // once the tool has ended.
            siginfo_t info{};
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == 0) {
                if (bytes_read_by(pid) > readLimitBytes) {
                    kill(pid, SIGKILL);
                    r.readTooMuch = true;
                    break;
                }
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(pid, SIGKILL);
                    r.timedOut = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
            r.bytesRead = bytes_read_by(pid);
            int status = 0;
            struct rusage usage {};
            wait4(pid, &status, 0, &usage);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            r.maxRssKb = usage.ru_maxrss;
        }
        posix_spawn_file_actions_destroy(&actions);
        r.err = slurp(errPath);
        r.out = slurp(outPath);
        return r;
    }

    static std::string slurp(const std::string& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    vektesting::TempFolder folder_{"vek_spatial"};
};

}  // namespace vekspatial::testing
