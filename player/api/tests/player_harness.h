// A host for player tests: an OpenGL context with a bound target (as the viewer's scene-graph
// call has), a recording observer, and a frame pump that drives beginFrame/render/endFrame.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless_gl/headless_gl_context.h"
#include "platform/headless_gl/host_framebuffer.h"
#include "player/api/vek_player.h"

namespace vektest {

struct Report {
    char kind;  // 's' state, 'e' error
    int value;
    std::chrono::steady_clock::time_point at;
    bool operator==(const Report& o) const { return kind == o.kind && value == o.value; }
};
inline Report state(int s) {
    return {'s', s, {}};
}
inline Report error(int e) {
    return {'e', e, {}};
}
std::ostream& operator<<(std::ostream& out, const Report& r);

class RecordingObserver : public VEK::VideoPlaybackObserver {
public:
    void onStateChanged(int s) override { add({'s', s, std::chrono::steady_clock::now()}); }
    void onErrorOccurred(int e) override { add({'e', e, std::chrono::steady_clock::now()}); }
    std::vector<Report> reports();
    bool has(const Report& r);
    size_t count();
    void clear();

private:
    void add(const Report& r);
    std::mutex mutex_;
    std::vector<Report> reports_;
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the player with the default output (unless told not to) and this observer.
    VEK::IVekPlayer* makePlayer(bool withOutput = true);
    void destroyPlayer();
    std::string uri(const std::string& fixture) const;
    // Draws frames (about one per millisecond) until `done` or the timeout; true when done.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
    bool pumpUntilReport(const Report& r, int timeoutMs = 10000) {
        return pumpUntil([&] { return observer.has(r); }, timeoutMs);
    }
    void pumpFrames(int frames);
    // A new player (with output) loads the fixture, fills it and is told to resume.
    ::testing::AssertionResult loadAndResume(const std::string& fixture);

    RecordingObserver observer;
    VEK::IVekPlayer* player = nullptr;
    VEK::IPlaybackControls* controls = nullptr;
    uint32_t renderTarget = 0;
    std::unique_ptr<vekheadless::GlContext> gl;
    std::unique_ptr<vekheadless::HostFramebuffer> target;
};

}  // namespace vektest
