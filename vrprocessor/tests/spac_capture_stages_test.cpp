// The two small stages of the capture side: the microphone equaliser and the two-channel
// transport downmix.
#include <gtest/gtest.h>

#include <vector>

#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/mic_equalizer.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_transport.h"

namespace vrprocessor {
namespace {

// The equaliser's difference equation in double precision, the reference for the filter.
std::vector<double> reference_equaliser(const std::vector<double>& x) {
    const double b[11] = {0,         0.533323,  0.168896, 0.122714,   -0.285022, -0.384742,
                          -0.134749, -0.124966, 0.135289, -0.0152889, 0.0578175};
    const double a[11] = {1,         -0.109683, 0.0833363, -0.622194, -0.544547, 0.0467108,
                          -0.145707, 0.371367,  -0.106691, 0.133171,  -0.0426621};
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) {
        double v = 0.0;
        for (std::size_t k = 0; k <= 10 && k <= n; ++k) v += b[k] * x[n - k];
        for (std::size_t k = 1; k <= 10 && k <= n; ++k) v -= a[k] * y[n - k];
        y[n] = v;
    }
    return y;
}

TEST(MicEqualizer, ImpulseFollowsTheDifferenceEquationAcrossBlocks) {
    // Two channels in blocks of 24 frames: the rings and their shared position carry over.
    constexpr int kFrames = 24;
    constexpr int kTotal = 72;
    MicEqualizer* eq = nullptr;
    ASSERT_EQ(mic_eq_create(&eq, 2, kFrames), 0);
    std::vector<double> impulse(kTotal, 0.0);
    impulse[0] = 1.0;
    const std::vector<double> expected = reference_equaliser(impulse);
    std::vector<float> out0, out1;
    for (int block = 0; block < kTotal / kFrames; ++block) {
        std::vector<float> in0(kFrames, 0.0f), in1(kFrames, 0.0f), y0(kFrames), y1(kFrames);
        if (block == 0) in0[0] = 1.0f, in1[0] = -2.0f;  // the second channel scaled by -2
        const float* in[2] = {in0.data(), in1.data()};
        float* out[2] = {y0.data(), y1.data()};
        mic_eq_process(eq, in, out);
        out0.insert(out0.end(), y0.begin(), y0.end());
        out1.insert(out1.end(), y1.begin(), y1.end());
    }
    EXPECT_EQ(out0[0], 0.0f);  // b[0] is 0: one sample late
    EXPECT_EQ(out0[1], 0.533323f);
    for (int n = 0; n < 64; ++n) {
        // Single precision against double: a few float roundings per tap.
        EXPECT_NEAR(out0[n], expected[n], 2e-6) << n;
        EXPECT_NEAR(out1[n], -2.0 * expected[n], 4e-6) << n;
    }
    mic_eq_free(eq);
}

TEST(MicEqualizer, RefusesEmptyShapesAndFreesNull) {
    MicEqualizer* eq = nullptr;
    EXPECT_NE(mic_eq_create(&eq, 0, 512), 0);
    EXPECT_NE(mic_eq_create(&eq, 8, 0), 0);
    EXPECT_EQ(eq, nullptr);
    mic_eq_free(nullptr);
}

// A model, a direction set with given band energies and eight spectra of ones.
struct TransportFixture {
    TransportFixture() {
        spac_array_model_create(&model, 32, 8, 36, 20, 1024, 1);
        meta = source_directions_create(32);
        for (int m = 0; m < 8; ++m) {
            alloc_spectrum(mics[m], 513);
            for (int k = 0; k < 513; ++k) mics[m].re[k] = 1.0f + m, mics[m].im[k] = -1.0f;
        }
        for (Spectrum& t : transport) alloc_spectrum(t, 513);
    }
    ~TransportFixture() {
        spac_transport_free(mix);
        spac_array_model_free(model);
        source_directions_free(meta);
        for (Spectrum& s : mics) free_spectrum(s);
        for (Spectrum& t : transport) free_spectrum(t);
    }
    SpacArrayModel* model = nullptr;
    SourceDirections* meta = nullptr;
    SpacTransportMix* mix = nullptr;
    Spectrum mics[8] = {};
    Spectrum transport[2] = {};
};

TEST(SpacTransport, ScalesThePairToTwoAverageMicrophones) {
    TransportFixture f;
    ASSERT_EQ(spac_transport_create(&f.mix, f.model, 32, 8, 0, 6), 0);
    for (int b = 0; b < 32; ++b) {
        // Band 3: every microphone equally loud, gain 1. Band 9: both transport microphones
        // silent while others are not, the cap 2. Band 20: the pair carries half the average,
        // gain sqrt(2).
        const float pair = b == 9 ? 0.0f : (b == 20 ? 0.5f : 1.0f);
        f.meta->channelEnergy[0][b] = f.meta->channelEnergy[6][b] = pair;
        f.meta->energy[b] = 8.0f;
    }
    spac_transport_process(f.mix, f.meta, f.mics, f.transport);
    struct Probe {
        int bin;
        float gain;
    };
    const Probe probes[] = {{4, 1.0f}, {15, 2.0f}, {80, 1.4142135f}, {0, 1.0f}, {512, 1.0f}};
    for (const Probe& p : probes) {
        EXPECT_NEAR(f.transport[0].re[p.bin], p.gain * 1.0f, 1e-5) << p.bin;  // microphone 0
        EXPECT_NEAR(f.transport[1].re[p.bin], p.gain * 7.0f, 1e-5) << p.bin;  // microphone 6
        EXPECT_NEAR(f.transport[1].im[p.bin], -p.gain, 1e-5) << p.bin;
    }
}

TEST(SpacTransport, RefusesMicrophonesOutsideTheArray) {
    TransportFixture f;
    EXPECT_NE(spac_transport_create(&f.mix, f.model, 32, 8, 0, 8), 0);
    EXPECT_NE(spac_transport_create(&f.mix, f.model, 32, 9, 0, 6), 0);
    EXPECT_NE(spac_transport_create(&f.mix, f.model, 33, 8, 0, 6), 0);
    EXPECT_NE(spac_transport_create(&f.mix, nullptr, 32, 8, 0, 6), 0);
    EXPECT_EQ(f.mix, nullptr);
}

}  // namespace
}  // namespace vrprocessor
