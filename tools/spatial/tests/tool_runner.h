#pragma once
// Runs vek-spatial as a program from a test: a fresh temporary folder per test, the tool started
// without a shell, its exit status, stdout and stderr captured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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
    long maxRssKb = 0;      // the tool's peak resident memory
    bool timedOut = false;  // killed at the deadline
};

class SpatialToolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    std::string path(const std::string& name) const { return folder_.file(name); }

    // Runs vek-spatial with `args` (no shell), capturing stdout and stderr; a run still going
    // after `deadlineSeconds` is killed.
    Result run(const std::vector<std::string>& args, int deadlineSeconds = 600) const {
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
            int status = 0;
            struct rusage usage {};
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
            while (wait4(pid, &status, WNOHANG, &usage) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(pid, SIGKILL);
                    r.timedOut = true;
                    wait4(pid, &status, 0, &usage);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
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
