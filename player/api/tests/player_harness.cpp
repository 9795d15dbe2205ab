/*
 * Gives each test an OpenGL context with a bound framebuffer, then makes and destroys players
 * inside it. Reports from the player land in the recording observer under its lock, and the pump
 * draws frames until a condition on them holds. The context must exist before a player is made and
 * outlast it.
 */
#include "player/api/tests/player_harness.h"

#include <ostream>
#include <thread>

#include "player/media/tests/playback_test_support.h"

namespace vektest {

// Lets gtest print a report in failure messages. The time is left out, as it is in the comparison.
std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << (r.kind == 's' ? "state " : "error ") << r.value;
}

void RecordingObserver::add(const Report& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(r);
}

// Returns a copy, so a test can walk it while the player goes on reporting.
std::vector<Report> RecordingObserver::reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

// Finds a report made at any time since the last clear. To wait for a state that was already
// reported, clear first.
bool RecordingObserver::has(const Report& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Report& x : reports_) {
        if (x == r) return true;
    }
    return false;
}

size_t RecordingObserver::count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.size();
}

void RecordingObserver::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.clear();
}

void PlayerTest::SetUp() {
    std::string err;
    gl = vekheadless::GlContext::create(&err);
    ASSERT_TRUE(gl) << err;
    target = vekheadless::HostFramebuffer::create(256, 128, &err);
    ASSERT_TRUE(target) << err;
    target->bind();
}

// Undoes SetUp in reverse, because the player and the framebuffer need the context to release
// their OpenGL objects.
void PlayerTest::TearDown() {
    destroyPlayer();
    target.reset();
    gl.reset();
}

// The member is overwritten even when create fails, so destroy a living player before calling
// this.
VEK::IVekPlayer* PlayerTest::makePlayer(bool withOutput) {
    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    player = VEK::IVekPlayer::create(VEK::GraphicsAPI::OPENGL, &parameters);
    if (!player) return nullptr;
    controls = player->playbackControls();
    // Set before the output and any load, so that no report is missed.
    controls->setObserver(&observer);
    if (withOutput) player->audio()->initDefaultOutput();
    VEK::NativeFramebuffer native{target->id()};
    renderTarget = player->createRenderTarget(&native, 256, 128);
    return player;
}

// Does nothing without a player, so a test may destroy early and TearDown can still call it.
void PlayerTest::destroyPlayer() {
    if (!player) return;
    player->destroyRenderTarget(renderTarget);
    VEK::IVekPlayer::destroy(player);
    player = nullptr;
    controls = nullptr;
}

std::string PlayerTest::uri(const std::string& fixture) const {
    return "file://" + fixturePath(fixture);
}

bool PlayerTest::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    VEK::RenderView view{};
    view.renderTarget = renderTarget;
    view.width = 256;
    view.height = 128;
    const VEK::Quaternion head{0, 0, 0, 1};
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        player->renderer()->beginFrame(&head);
        player->renderer()->render(&view);
        player->renderer()->endFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so a condition met by the last frame before the deadline still counts.
    return done();
}

::testing::AssertionResult PlayerTest::loadAndResume(const std::string& fixture) {
    if (!makePlayer()) return ::testing::AssertionFailure() << "no player";
    const int loaded = controls->load(uri(fixture).c_str());
    if (loaded != VEK::ErrorCode::OK) {
        return ::testing::AssertionFailure() << fixture << " refused with " << loaded;
    }
    if (!pumpUntilReport(state(VEK::PlaybackState::PAUSED))) {
        return ::testing::AssertionFailure() << fixture << " never filled";
    }
    controls->resume();
    return ::testing::AssertionSuccess();
}

void PlayerTest::pumpFrames(int frames) {
    int n = 0;
    // The condition counts its own calls: for 3 frames it sees 0, 1 and 2, each followed by a
    // frame, and stops at 3. For 0 nothing is drawn.
    pumpUntil([&] { return n++ >= frames; });
}

}  // namespace vektest
