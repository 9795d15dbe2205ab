// The late reverberator: silent through its pre-delay, then a tail whose bands fall by 60 dB in
// their reverberation times; the block sizes it refuses; its noise source.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "vrprocessor/dsp/band_gain_curve.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/late_reverb.h"
#include "vrprocessor/dsp/random_sign_sequence.h"
#include "vrprocessor/tables/critical_bands.h"

namespace vrprocessor {
namespace {

// Drives a reverberator with one input in blocks at 48 kHz and measures what comes out. make()
// refills the shared band_gains array from the critical band centres before it creates an
// instance. respond() feeds a signal block by block and collects both ears, while tone_power()
// turns a stretch of output into the levels from which a decay time is fitted. Other tests check
// the result codes of late_reverb_create, the null pointer a refusal leaves, and the sign sequence
// against the standard generator.
constexpr int kRate = 48000;
constexpr int kBlock = 512;

float band_gains[kCriticalBandCount];

int make(LateReverb** out, int block, float preDelayMs = 40.0f, int outputs = 2,
         bool stored = true) {
    band_gain_curve(nullptr, kCriticalBandCount, kCriticalBandCentreHz, band_gains);
    return late_reverb_create(out, kRate, kCriticalBandCount, kCriticalBandCentreHz,
                              kLcReverbTimeSeconds, band_gains, 1, outputs, block, preDelayMs,
                              stored);
}

// Runs `blocks` blocks of `input` (zero-extended) through a new reverberator.
void respond(LateReverb* r, const std::vector<float>& input, int blocks,
             std::vector<float> out[2]) {
    // The buffers and pointer arrays fit only a reverberator made with kBlock and two outputs.
    // Output is appended, so out must start empty for its indices to be frame numbers.
    std::vector<float> in(kBlock), left(kBlock), right(kBlock);
    const float* ins[] = {in.data()};
    float* outs[] = {left.data(), right.data()};
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            const std::size_t t = static_cast<std::size_t>(b) * kBlock + i;
            in[i] = t < input.size() ? input[t] : 0.0f;
        }
        late_reverb_process(r, ins, outs);
        out[0].insert(out[0].end(), left.begin(), left.end());
        out[1].insert(out[1].end(), right.begin(), right.end());
    }
}

TEST(LateReverb, SilentThroughThePreDelayThenSounds) {
    std::mt19937 noise(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // 3000 frames outlast the pre-delay of 1920, so input is still arriving when the first sound
    // is due; the impulse covers the opposite case.
    std::vector<float> burst(3000);
    for (float& v : burst) v = u(noise);
    struct Case {
        const char* what;
        std::vector<float> input;
    } cases[] = {{"an impulse", {1.0f}}, {"noise from the first frame", burst}};
    for (const Case& c : cases) {
        LateReverb* r = nullptr;
        ASSERT_EQ(make(&r, kBlock), 0);
        // 40 ms at 48000 frames per second is 1920 frames, or 3.75 blocks, so the silence ends
        // inside the fourth block and not at a block edge.
        EXPECT_EQ(r->preDelayLength, 1920);
        std::vector<float> out[2];
        respond(r, c.input, 20, out);
        for (int ch = 0; ch < 2; ++ch) {
            // The zeros must be exact: even rounding noise spilling ahead of the tail would fail.
            for (int t = 0; t < 1920; ++t)
                ASSERT_EQ(out[ch][t], 0.0f) << c.what << ", channel " << ch << " frame " << t;
            double energy = 0.0;
            for (std::size_t t = 1920; t < out[ch].size(); ++t) energy += out[ch][t] * out[ch][t];
            EXPECT_GT(energy, 1e-10) << c.what << ", channel " << ch;
        }
        // The two ears get different noise.
        double cross = 0.0, l = 0.0, rr = 0.0;
        for (std::size_t t = 0; t < out[0].size(); ++t) {
            cross += out[0][t] * out[1][t];
            l += out[0][t] * out[0][t];
            rr += out[1][t] * out[1][t];
        }
        // This is the normalised correlation, 1 for identical ears. If an ear were silent it would
        // be 0 / 0, a NaN, and the comparison would fail as well.
        EXPECT_LT(std::fabs(cross / std::sqrt(l * rr)), 0.5) << c.what;
        late_reverb_free(r);
    }
}

// Power near one frequency in consecutive windows, from a windowed single-bin DFT.
double tone_power(const std::vector<float>& x, int from, int length, double hz) {
    std::complex<double> sum = 0.0;
    for (int t = 0; t < length; ++t) {
        // A Hann window, which fades both ends to keep louder distant frequencies from leaking
        // into the measured one.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * t / length);
        sum += w * x[from + t] * std::polar(1.0, -2.0 * M_PI * hz * t / kRate);
    }
    // std::norm is the squared magnitude, so callers take 10 * log10 of it, not 20.
    return std::norm(sum);
}

TEST(LateReverb, FiveHundredSeventyHertzFallsSixtyDecibelsInItsReverberationTime) {
    LateReverb* r = nullptr;
    ASSERT_EQ(make(&r, kBlock), 0);
    // A burst of noise, then silence: the low bins recirculate every 16384 frames and fall by
    // their feedback per pass. The slope is read from the band's power in windows a pass apart,
    // well after the stored tail's own decay.
    constexpr int kPass = 16384;
    // 7 passes of 32 blocks make 224 blocks, so the window of pass 6 ends exactly at the last
    // frame collected.
    constexpr int kBlocks = 7 * kPass / kBlock;
    std::vector<float> in(kBlock), left(kBlock), right(kBlock), out;
    const float* ins[] = {in.data()};
    float* outs[] = {left.data(), right.data()};
    std::mt19937 noise(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int b = 0; b < kBlocks; ++b) {
        // The burst lasts 8 blocks, 4096 frames, and so ends within pass 0, which the levels below
        // leave out.
        for (float& v : in) v = b < 8 ? u(noise) : 0.0f;
        late_reverb_process(r, ins, outs);
        out.insert(out.end(), left.begin(), left.end());
    }
    // Silence after the burst keeps producing output, falling pass after pass.
    std::vector<double> levelDb;
    // The tiny addend keeps the logarithm finite should a window be exactly silent.
    for (int pass = 1; pass < 7; ++pass)
        levelDb.push_back(10.0 * std::log10(tone_power(out, pass * kPass, kPass, 570.0) + 1e-300));
    for (std::size_t i = 1; i < levelDb.size(); ++i) EXPECT_LT(levelDb[i], levelDb[i - 1]) << i;
    // Least-squares slope over passes 2 .. 6, dB per second.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int n = 5;
    for (int i = 1; i <= n; ++i) {
        // levelDb[0] belongs to pass 1, so entries 1 to 5 are passes 2 to 6. Counting time from i
        // and not from the pass number shifts every point equally and leaves the slope unchanged.
        const double t = static_cast<double>(i) * kPass / kRate;
        sx += t;
        sy += levelDb[i];
        sxx += t * t;
        sxy += t * levelDb[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double t60 = -60.0 / slope;
    // A pass lasts 16384 / 48000 = 0.341 s, so 0.8333 s means a fall of about 24.6 dB per pass.
    // The margin accepts 0.625 to 1.042 s.
    EXPECT_NEAR(t60, 0.8333, 0.25 * 0.8333);
    late_reverb_free(r);
}

struct CreateCase {
    const char* what;
    int block;
    int outputs;
    bool stored;
    float preDelayMs;
    int expected;
};
// Sizes outside 128 to 4096 give other codes than sizes inside that range that are not 128 times a
// power of two, such as 600. The accepted rows include both end sizes and pre-delays that must be
// brought into range.
const CreateCase kCreateCases[] = {
    {"64: below the smallest class", 64, 2, true, 40.0f, -1},
    {"127", 127, 2, true, 40.0f, -1},
    {"0", 0, 2, true, 40.0f, -8},
    {"negative", -512, 2, true, 40.0f, -8},
    {"8192: above the largest class", 8192, 2, true, 40.0f, 6},
    {"600: not a power-of-two multiple of 128", 600, 2, true, 40.0f, kLateReverbBadBlock},
    {"3000", 3000, 2, true, 40.0f, kLateReverbBadBlock},
    {"three outputs of a two-row tail", 512, 3, true, 40.0f, kLateReverbBadArgument},
    {"no outputs", 512, 0, true, 40.0f, kLateReverbBadArgument},
    {"a synthesised tail", 512, 2, false, 40.0f, kLateReverbNoSynthesis},
    {"128", 128, 2, true, 40.0f, 0},
    {"4096", 4096, 1, true, 40.0f, 0},
    {"a NaN pre-delay is no pre-delay", 512, 2, true, NAN, 0},
    {"a pre-delay beyond one second", 512, 2, true, 5000.0f, 0},
};

TEST(LateReverb, CreateAcceptsPowerOfTwoMultiplesOf128Only) {
    for (const auto& c : kCreateCases) {
        // A bogus non-null start shows that a refusal writes null itself.
        LateReverb* r = reinterpret_cast<LateReverb*>(1);
        EXPECT_EQ(make(&r, c.block, c.preDelayMs, c.outputs, c.stored), c.expected) << c.what;
        if (c.expected != 0) {
            EXPECT_EQ(r, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_GE(r->preDelayLength, 1) << c.what;
        // 5000 ms would be 240000 frames; the length must be held to one second, 48000.
        EXPECT_LE(r->preDelayLength, kRate) << c.what;
        late_reverb_free(r);
    }
}

TEST(LateReverb, RefusesBandDataThatWouldNotDecay) {
    float times[kCriticalBandCount];
    // Works on a copy so that a single band can be spoiled while the others keep valid times.
    std::copy(std::begin(kLcReverbTimeSeconds), std::end(kLcReverbTimeSeconds), times);
    times[5] = 0.0f;  // no reverberation time: a feedback that is not a decay
    LateReverb* r = nullptr;
    EXPECT_EQ(late_reverb_create(&r, kRate, kCriticalBandCount, kCriticalBandCentreHz, times,
                                 band_gains, 1, 2, kBlock, 40.0f, true),
              kLateReverbBadArgument);
    // Taken literally, -1 s would mean a rise of 60 dB per second, so the tail would grow.
    times[5] = -1.0f;
    EXPECT_EQ(late_reverb_create(&r, kRate, kCriticalBandCount, kCriticalBandCentreHz, times,
                                 band_gains, 1, 2, kBlock, 40.0f, true),
              kLateReverbBadArgument);
    // The stored times are used again here, leaving the band count of 0 as the only thing to
    // refuse.
    EXPECT_EQ(late_reverb_create(&r, kRate, 0, kCriticalBandCentreHz, kLcReverbTimeSeconds,
                                 band_gains, 1, 2, kBlock, 40.0f, true),
              kLateReverbBadArgument);
    EXPECT_EQ(r, nullptr);
}

TEST(RandomSignSequence, MatchesTheStandardMersenneTwister) {
    float signs[32];
    random_sign_sequence(signs, 32, 0);
    std::mt19937 reference(12345);
    int positives = 0;
    for (int i = 0; i < 32; ++i) {
        // The division by 2^32 is done in single precision on purpose: 2^31 + 100 rounds to 2^31,
        // giving exactly 0.5 and so -1, where exact arithmetic would give +1.
        const float u = static_cast<float>(reference()) / 4294967296.0f;
        EXPECT_EQ(signs[i], u > 0.5f ? 1.0f : -1.0f) << i;
        positives += signs[i] > 0.0f;
    }
    // Both signs must occur, so a constant sequence cannot pass.
    EXPECT_GT(positives, 0);
    EXPECT_LT(positives, 32);
    // Another seed is another sequence.
    float other[32];
    random_sign_sequence(other, 32, 1);
    EXPECT_FALSE(std::equal(signs, signs + 32, other));
}

}  // namespace
}  // namespace vrprocessor
