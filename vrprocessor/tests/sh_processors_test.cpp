// Kinds 7 (channels to first-order spherical harmonics) and 13 (spherical harmonics to
// headphones), made through the registry and driven through their controls.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/tests/binaural_test_support.h"

namespace vrprocessor::testing {
namespace {

// Only the memory-limit test passes a block other than kBlock; the sample rate is fixed at kRate
// for all callers.
ProcessorConfig sh_config(int inputs, int outputs, int block = kBlock) {
    ProcessorConfig c;
    c.inputChannels = inputs;
    c.outputChannels = outputs;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = block;
    c.sampleRate = kRate;
    return c;
}

// Returns null when the registry has no processor for the kind or the object is not a
// BaseProcessor. The caller owns the result and holds it in a unique_ptr. The Size check fills the
// registry on first use, whichever test runs first.
BaseProcessor* make(int kind) {
    if (ProcessorRegistry::Size() == 0) ProcessorRegistry::Initialize();
    return dynamic_cast<BaseProcessor*>(ProcessorRegistry::Create(kind));
}

// A configured processor with its own input planes and interleaved output block.
class Harness {
public:
    Harness(int kind, int inputs, int outputs, int block = kBlock)
        : p_(make(kind)),
          planes_(inputs, std::vector<float>(block)),
          out_(block * outputs),
          outputs_(outputs),
          block_(block) {
        // The null check must come first. If creation or Configure fails, ok_ stays false and no
        // buffers are attached, so tests assert ok() before they render.
        ok_ = p_ && p_->Configure(sh_config(inputs, outputs, block)) == 0;
        for (auto& v : planes_) pointers_.push_back(v.data());
        outPtr_ = out_.data();
        if (ok_) {
            // Handed over only after the loop, because push_back may move the pointer array while
            // it grows.
            p_->SetInput(pointers_.data());
            // The output is a single interleaved plane, so SetOutput gets the address of one
            // pointer. That pointer is a member, not a local, and so lives as long as the Harness.
            p_->SetOutput(&outPtr_);
        }
    }
    bool ok() const { return ok_; }
    BaseProcessor& p() { return *p_; }
    std::vector<float>& plane(int c) { return planes_[c]; }
    // With 4 outputs, frame 2 of channel 1 is sample 2 * 4 + 1 = 9.
    float out(int frame, int channel) const { return out_[frame * outputs_ + channel]; }
    int process() { return p_->Process(); }
    void place(int channel, int mode, double az, double el, double distance) {
        p_->GetInputSpatialControl()->SetChannelMode(channel, mode);
        p_->GetInputSpatialControl()->SetPosition(channel, az, el, distance);
    }
    // A small sawtooth from base to base + 0.049 that repeats every 50 samples. Neighbouring
    // samples differ, so output shifted by a frame would not match in the sample-by-sample
    // comparisons.
    void fill(int channel, float base) {
        for (int i = 0; i < block_; ++i) planes_[channel][i] = base + 0.001f * (i % 50);
    }

private:
    std::unique_ptr<BaseProcessor> p_;
    // Sized once in the constructor. Resizing a plane later would leave the addresses in pointers_
    // dangling.
    std::vector<std::vector<float>> planes_;
    std::vector<float*> pointers_;
    std::vector<float> out_;
    float* outPtr_ = nullptr;
    int outputs_;
    int block_;
    bool ok_ = false;
};

// Expected first-order coefficients in the channel order W, Y, Z, X. Azimuth 90 on the horizon
// gives (1, 1, 0, 0), the left; azimuth 0 gives (1, 0, 0, 1), the front.
std::vector<float> unit_vector(double azDeg, double elDeg) {
    const double a = azDeg * M_PI / 180, e = elDeg * M_PI / 180;
    return {1.0f, static_cast<float>(std::cos(e) * std::sin(a)), static_cast<float>(std::sin(e)),
            static_cast<float>(std::cos(e) * std::cos(a))};
}

// Exits 0 when, under a 1 GiB address-space limit, a kind-7 processor with a block of 2^28
// samples (1 GiB per plane) refuses to configure and then refuses to render.
void configure_huge_block_and_exit() {
    rlimit limit{};
    // One plane of 2^28 floats takes 2^30 bytes, the whole limit, and the running process already
    // occupies part of it, so not even one plane fits.
    limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;
    setrlimit(RLIMIT_AS, &limit);
    // Made directly rather than through Harness, whose own planes would exhaust the memory before
    // Configure was reached.
    std::unique_ptr<BaseProcessor> p(make(kLsShProcessor));
    const int configured = p->Configure(sh_config(2, 4, 1 << 28));
    const int processed = p->Process();
    std::exit(configured != 0 && processed != 0 && !p->configured() ? 0 : 1);
}

}  // namespace

TEST(LsShProcessor, OneSourceEncodesItsDirectionFromTheSecondBlock) {
    const struct {
        double az, el;
    } directions[] = {{0, 0}, {90, 0}, {-135, 0}, {30, 45}, {180, -60}};
    for (const auto& d : directions) {
        Harness h(kLsShProcessor, 1, 4);
        ASSERT_TRUE(h.ok());
        h.p().GetOutputControl()->SetMasterGain(0.8);
        h.place(0, kChannelModeBedChannel, d.az, d.el, 0.0);
        h.fill(0, -0.3f);
        ASSERT_EQ(h.process(), 0);
        // The first block fades towards the new gains; only the second holds them from its first
        // sample to its last.
        ASSERT_EQ(h.process(), 0);
        const std::vector<float> v = unit_vector(d.az, d.el);
        // Master gain over sqrt(2) times the root of the input count, here 1: 0.8 / 1.414 = 0.566.
        // A source at azimuth 90 thus carries 0.566 in W and Y and nothing in Z and X.
        const double g = 0.8 / (std::sqrt(2.0) * std::sqrt(1.0));
        for (int i = 0; i < kBlock; ++i)
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(h.out(i, k), h.plane(0)[i] * g * v[k], 1e-6) << d.az << "/" << k;
    }
}

TEST(LsShProcessor, OneOutputCarriesOnlyTheScaledSumInW) {
    Harness h(kLsShProcessor, 2, 1);
    ASSERT_TRUE(h.ok());
    h.place(0, kChannelModeBedChannel, 30, 0, 0);
    h.place(1, kChannelModeBedChannel, -110, 20, 0);
    h.fill(0, 0.2f);
    h.fill(1, -0.5f);
    h.process();
    ASSERT_EQ(h.process(), 0);
    // With two inputs the scale is 1 / (1.414 * 1.414) = 0.5, so frame 0 gives (0.2 - 0.5) * 0.5 =
    // -0.15. W has weight 1 for any direction, which is why the two positions leave no trace.
    const double c = 1.0 / (std::sqrt(2.0) * std::sqrt(2.0));
    for (int i = 0; i < kBlock; ++i)
        ASSERT_NEAR(h.out(i, 0), (h.plane(0)[i] + h.plane(1)[i]) * c, 1e-6) << i;
}

TEST(LsShProcessor, ObjectDistanceDividesTheGainDownToAQuarter) {
    const struct {
        int mode;
        double distance, divisor;
    } cases[] = {
        {kChannelModeObject, 0.1, 0.25},  // never louder than at 0.25
        {kChannelModeObject, 2.0, 2.0},
        {kChannelModeBedChannel, 2.0, 1.0},  // beds ignore distance
    };
    for (const auto& c : cases) {
        Harness h(kLsShProcessor, 1, 4);
        ASSERT_TRUE(h.ok());
        h.place(0, c.mode, 0, 0, c.distance);
        h.fill(0, 0.1f);
        h.process();
        h.process();
        // The divisor is max(distance, 0.25) for objects: 0.1 gives 0.707 / 0.25 = 2.83 and 2.0
        // gives 0.354. The source is straight ahead, so W and X must be equal.
        const double g = 1.0 / std::sqrt(2.0) / c.divisor;
        EXPECT_NEAR(h.out(7, 0), h.plane(0)[7] * g, 1e-5) << c.distance;
        EXPECT_NEAR(h.out(7, 3), h.plane(0)[7] * g, 1e-5) << c.distance;
    }
}

TEST(LsShProcessor, MuteAndNewPositionsFadeLinearlyOverOneBlock) {
    Harness h(kLsShProcessor, 1, 4);
    ASSERT_TRUE(h.ok());
    h.place(0, kChannelModeBedChannel, 0, 0, 0);
    h.fill(0, 0.4f);
    // Brings the gains to their full front values, so that the mute below fades from a known
    // start.
    h.process();
    const double g = 1.0 / std::sqrt(2.0);
    // Mute: the coefficients fall to zero across exactly one block, then stay there.
    h.p().GetInputControl()->SetChannelMute(0, true);
    // Starts as the opposite of the expected answer, so the check passes only if the getter writes
    // it.
    bool muted = false;
    h.p().GetInputControl()->GetChannelMute(0, &muted);
    EXPECT_TRUE(muted);
    h.process();
    for (int i = 0; i < kBlock; ++i) {
        // The ramp counts i + 1, so the first sample has already moved one step and the last one
        // is exactly 0.
        const double ramp = 1.0 - (i + 1.0) / kBlock;
        ASSERT_NEAR(h.out(i, 0), h.plane(0)[i] * g * ramp, 1e-6) << i;
    }
    EXPECT_EQ(h.out(kBlock - 1, 0), 0.0f);
    h.process();
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(h.out(i, 0), 0.0f);
    // Unmuted and moved to the left: X (front) stays off, Y fades in over the next block.
    h.p().GetInputControl()->SetChannelMute(0, false);
    // Set before the next Process call, while the gains are still zero. The fade then runs from
    // silence straight to the left; unmuting at the front first would let X through.
    h.place(0, kChannelModeBedChannel, 90, 0, 0);
    h.process();
    for (int i = 0; i < kBlock; ++i) {
        const double ramp = (i + 1.0) / kBlock;
        ASSERT_NEAR(h.out(i, 1), h.plane(0)[i] * g * ramp, 1e-6) << i;
        ASSERT_NEAR(h.out(i, 3), 0.0, 1e-6) << i;
    }
}

// ExitedWithCode accepts only a normal exit with status 0, so a child killed by a signal, as after
// an uncaught bad_alloc, fails the test too.
TEST(LsShProcessor, BlockTooLargeForMemoryFailsConfigure) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow memory, so no limit
    // on the address space can be set under it; the ordinary build runs this check.
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#endif
    // Run in a child: the memory limit must not reach the other tests.
    EXPECT_EXIT(configure_huge_block_and_exit(), ::testing::ExitedWithCode(0), "");
}

TEST(ShBinauralProcessor, TurningTowardsTheSourceBalancesTheEars) {
    for (const double az : {90.0, -90.0, 45.0}) {
        Harness h(kShBinauralProcessor, 4, 2);
        ASSERT_TRUE(h.ok());
        ASSERT_NE(h.p().GetListenerControl(), nullptr);
        const std::vector<float> v = unit_vector(az, 0);
        Noise noise(9);
        std::vector<float> left, right, turnedLeft, turnedRight;
        for (int b = 0; b < 60; ++b) {
            // Blocks 0 to 29 are heard facing ahead, 30 to 59 facing the source. The signal keeps
            // its direction throughout, so only the yaw can remove the level difference.
            if (b == 30) h.p().GetListenerControl()->SetYaw(az);
            for (int i = 0; i < kBlock; ++i) {
                const float s = noise.next();
                for (int c = 0; c < 4; ++c) h.plane(c)[i] = s * v[c];
            }
            ASSERT_EQ(h.process(), 0);
            for (int i = 0; i < kBlock; ++i) {
                (b < 30 ? left : turnedLeft).push_back(h.out(i, 0));
                (b < 30 ? right : turnedRight).push_back(h.out(i, 1));
            }
        }
        const StereoSpectra before = measure(left, right, 2 * kBlock);
        const StereoSpectra after = measure(turnedLeft, turnedRight, 2 * kBlock);
        const double ildBefore = band_level_db(before.leftPower, 2000, 8000) -
                                 band_level_db(before.rightPower, 2000, 8000);
        const double ildAfter = band_level_db(after.leftPower, 2000, 8000) -
                                band_level_db(after.rightPower, 2000, 8000);
        // The absolute value lets one limit serve sources on both sides, as the difference is
        // negative for a source on the right.
        EXPECT_GE(std::fabs(ildBefore), 3.0) << az;
        EXPECT_LT(std::fabs(ildAfter), 1.5) << az;
    }
}

TEST(ShBinauralProcessor, MasterGainAndMuteScaleTheEars) {
    Harness a(kShBinauralProcessor, 4, 2), b(kShBinauralProcessor, 4, 2);
    ASSERT_TRUE(a.ok() && b.ok());
    // Set before the first block, and that same block is compared below, so the gain must apply in
    // full from the first sample.
    b.p().GetOutputControl()->SetMasterGain(0.25);
    for (int c = 0; c < 4; ++c) {
        a.fill(c, 0.1f * c);
        b.fill(c, 0.1f * c);
    }
    a.process();
    b.process();
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_NEAR(b.out(i, 0), 0.25f * a.out(i, 0), 1e-6f);
        ASSERT_NEAR(b.out(i, 1), 0.25f * a.out(i, 1), 1e-6f);
    }
    // Two silent outputs would also pass the ratio check, so the left ear must carry some signal.
    double energy = 0.0;
    for (int i = 0; i < kBlock; ++i) energy += a.out(i, 0) * a.out(i, 0);
    EXPECT_GT(energy, 0.0);
    a.p().GetOutputControl()->SetMasterMute(true);
    a.process();
    // Unlike a channel mute, the master mute has no fade: the very next block is exactly zero from
    // its first sample, although the inputs still carry signal.
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(a.out(i, 0), 0.0f);
}

TEST(ShProcessors, NothingRendersWithoutInputOrOutput) {
    for (const int kind : {kLsShProcessor, kShBinauralProcessor}) {
        std::unique_ptr<BaseProcessor> p(make(kind));
        ASSERT_NE(p, nullptr);
        // Configure succeeds but SetInput and SetOutput are left out, so Process has to report 1
        // instead of reading or writing unset buffers. Harness would attach them.
        ASSERT_EQ(p->Configure(sh_config(4, kind == kLsShProcessor ? 4 : 2)), 0) << kind;
        EXPECT_EQ(p->Process(), 1) << kind;
        // The unique_ptr still destroys the processor afterwards, so destruction must also work
        // after Deinit.
        p->Deinit();
        EXPECT_FALSE(p->configured());
    }
}

}  // namespace vrprocessor::testing
