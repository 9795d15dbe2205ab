// The spherical-harmonic engines: encoder, rotator and binaural decoder with the generated ear
// filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vrprocessor/dsp/channel_gains.h"
#include "vrprocessor/sh/sh_binaural_decoder.h"
#include "vrprocessor/sh/sh_encoder.h"
#include "vrprocessor/sh/sh_rotator.h"
#include "vrprocessor/tables/sh_ear_filters.h"
#include "vrprocessor/tests/binaural_test_support.h"

namespace vrprocessor::testing {
namespace {

// Pink noise (-3 dB per octave) from white noise, Paul Kellet's economy filter: within 0.5 dB
// of the ideal slope above 10 Hz, plenty for a band-level comparison.
class PinkNoise {
public:
    explicit PinkNoise(uint32_t seed) : white_(seed) {}
    float next() {
        const float w = white_.next(0.5f);
        b0_ = 0.99765f * b0_ + w * 0.0990460f;
        b1_ = 0.96300f * b1_ + w * 0.2965164f;
        b2_ = 0.57000f * b2_ + w * 1.0526913f;
        return 0.25f * (b0_ + b1_ + b2_ + w * 0.1848f);
    }

private:
    Noise white_;
    float b0_ = 0.0f, b1_ = 0.0f, b2_ = 0.0f;
};

// Encodes a pink-noise plane wave from (azimuth, elevation), optionally turns it with the
// listener's yaw, decodes it to the ears and measures both ears' spectra.
StereoSpectra decode_plane_wave(double azimuthDeg, double yawDeg, int blocks) {
    ShRotator* rotator = nullptr;
    ShBinauralDecoder* decoder = nullptr;
    EXPECT_EQ(sh_rotator_create(&rotator, 1, kBlock), 0);
    EXPECT_EQ(sh_binaural_create(&decoder, 1, kBlock), 0);
    float coefficients[4];
    sh_direction_coefficients(static_cast<float>(azimuthDeg * M_PI / 180), 0.0f, 4, coefficients);
    std::vector<std::vector<float>> sh(4, std::vector<float>(kBlock));
    std::vector<float> left(kBlock), right(kBlock), allLeft, allRight;
    const float* in[4] = {sh[0].data(), sh[1].data(), sh[2].data(), sh[3].data()};
    float* ears[2] = {left.data(), right.data()};
    PinkNoise noise(3);
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            const float s = noise.next();
            for (int c = 0; c < 4; ++c) sh[c][i] = s * coefficients[c];
        }
        sh_rotator_process(rotator, in, yawDeg, 0.0, 0.0);
        sh_binaural_process(decoder, rotator->output, ears);
        allLeft.insert(allLeft.end(), left.begin(), left.end());
        allRight.insert(allRight.end(), right.begin(), right.end());
    }
    sh_rotator_free(rotator);
    sh_binaural_free(decoder);
    return measure(allLeft, allRight, 2 * kBlock);
}

double ild_db(const StereoSpectra& s, double fromHz, double toHz) {
    return band_level_db(s.leftPower, fromHz, toHz) - band_level_db(s.rightPower, fromHz, toHz);
}

}  // namespace

TEST(ShEngines, OrdersAboveOneAndImpossibleSizesGiveNull) {
    const float az[2] = {0.0f, 1.0f}, el[2] = {0.0f, 0.0f};
    ShEncoder* encoder = reinterpret_cast<ShEncoder*>(1);
    ShRotator* rotator = reinterpret_cast<ShRotator*>(1);
    ShBinauralDecoder* decoder = reinterpret_cast<ShBinauralDecoder*>(1);
    const struct {
        int order, inputs, block;
    } cases[] = {{2, 2, kBlock}, {-1, 2, kBlock}, {1, 0, kBlock}, {1, 2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(sh_encoder_create(&encoder, c.inputs, c.order, c.block, az, el), 1) << c.order;
        EXPECT_EQ(encoder, nullptr);
        if (c.inputs > 0) {
            EXPECT_EQ(sh_rotator_create(&rotator, c.order, c.block), 1) << c.order;
            EXPECT_EQ(rotator, nullptr);
            EXPECT_EQ(sh_binaural_create(&decoder, c.order, c.block), 1) << c.order;
            EXPECT_EQ(decoder, nullptr);
        }
    }
    // The ear filters are spectra of a 1024-point transform: only 512-sample blocks fit them.
    EXPECT_EQ(sh_binaural_create(&decoder, 1, 256), 1);
    EXPECT_EQ(decoder, nullptr);
}

TEST(ShEngines, EncoderFadesEveryChangeOverOneBlock) {
    constexpr int n = 64;
    const float az[1] = {0.0f}, el[1] = {0.0f};
    ShEncoder* e = nullptr;
    ASSERT_EQ(sh_encoder_create(&e, 1, 1, n, az, el), 0);
    ChannelGains* gains = nullptr;
    ASSERT_EQ(channel_gains_create(&gains, 1), 0);
    std::vector<float> x(n, 1.0f);
    std::vector<std::vector<float>> out(4, std::vector<float>(n));
    const float* in[1] = {x.data()};
    float* planes[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    sh_encoder_process(e, in, planes);  // front: (1, 0, 0, 1)
    EXPECT_EQ(out[3][n - 1], 1.0f);
    sh_encoder_set_channel(e, gains, 0, 90.0f, 0.0f, 1.0f);  // to the left: (1, 1, 0, 0)
    sh_encoder_process(e, in, planes);
    for (int i = 0; i < n; ++i) {
        const float r = static_cast<float>(i + 1) / n;
        ASSERT_NEAR(out[1][i], r, 1e-6f) << i;
        ASSERT_NEAR(out[3][i], 1.0f - r, 1e-6f) << i;
        ASSERT_NEAR(out[0][i], 1.0f, 1e-6f) << i;
    }
    channel_gains_free(gains);
    sh_encoder_free(e);
}

TEST(ShEngines, RotatorLeavesWAndMixesTheAxesAsTheHeadTurns) {
    constexpr int n = 32;
    ShRotator* r = nullptr;
    ASSERT_EQ(sh_rotator_create(&r, 1, n), 0);
    std::vector<float> w(n), y(n, 0.3f), z(n, 0.5f), x(n, 0.7f);
    for (int i = 0; i < n; ++i) w[i] = 0.01f * i - 0.2f;
    const float* in[4] = {w.data(), y.data(), z.data(), x.data()};
    sh_rotator_process(r, in, 0.0, 0.0, 0.0);  // from identity to identity
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(r->output[0][i], w[i]);
        ASSERT_NEAR(r->output[1][i], 0.3f, 1e-6f);
        ASSERT_NEAR(r->output[3][i], 0.7f, 1e-6f);
    }
    // Yaw 90 (the head turns left): the front moves to the right (Y = -X_in), the left to the
    // front (X = Y_in); Z stays. The block fades linearly from the previous orientation.
    sh_rotator_process(r, in, 90.0, 0.0, 0.0);
    for (int i = 0; i < n; ++i) {
        const float f = static_cast<float>(i + 1) / n;
        ASSERT_EQ(r->output[0][i], w[i]);
        ASSERT_NEAR(r->output[1][i], 0.3f * (1 - f) - 0.7f * f, 1e-5f) << i;
        ASSERT_NEAR(r->output[2][i], 0.5f, 1e-5f) << i;
        ASSERT_NEAR(r->output[3][i], 0.7f * (1 - f) + 0.3f * f, 1e-5f) << i;
    }
    sh_rotator_process(r, in, 90.0, 0.0, 0.0);
    EXPECT_NEAR(r->output[1][0], -0.7f, 1e-5f);
    EXPECT_NEAR(r->output[3][0], 0.3f, 1e-5f);
    sh_rotator_free(r);
}

TEST(ShEngines, DecodedPlaneWaveKeepsItsSideAndTheFrontBalanced) {
    // 2 to 8 kHz: the range where the head shadow makes the level difference.
    const double left = ild_db(decode_plane_wave(90.0, 0.0, 60), 2000, 8000);
    const double right = ild_db(decode_plane_wave(-90.0, 0.0, 60), 2000, 8000);
    const double front = ild_db(decode_plane_wave(0.0, 0.0, 60), 2000, 8000);
    EXPECT_GE(left, 3.0);
    EXPECT_LE(right, -3.0);
    EXPECT_LT(std::fabs(front), 1.0);
}

// One ear's response to channel c: its stored spectrum back in time, in double precision.
std::vector<double> stored_ear_response(int ear, int c) {
    const int n = stored::kShEarTransform;
    const int f = ear * stored::kShEarChannels + c;
    const float* re = stored::kShEarFilters + f * stored::kShEarBins;
    const float* im = stored::kShEarFilters + (stored::kShEarFilterCount + f) * stored::kShEarBins;
    std::vector<double> h(n);
    for (int t = 0; t < n; ++t) {
        double sum = re[0] + (t % 2 ? -re[n / 2] : re[n / 2]);
        for (int k = 1; k < n / 2; ++k) {
            const double angle = 2.0 * M_PI * static_cast<double>((k * t) % n) / n;
            sum += 2.0 * (re[k] * std::cos(angle) - im[k] * std::sin(angle));
        }
        h[t] = sum / n;
    }
    return h;
}

// Several blocks of four different signals through the decoder: each ear is, sample for sample,
// the sum of the channels convolved with the stored responses, tails carried across blocks.
TEST(ShEngines, DecoderIsTheConvolutionWithTheStoredFilters) {
    const int blocks = 5;
    const int frames = blocks * kBlock;
    std::vector<std::vector<float>> x(4, std::vector<float>(frames));
    for (int c = 0; c < 4; ++c) {
        Noise noise(20 + c);
        for (float& v : x[c]) v = noise.next(0.5f);
    }
    ShBinauralDecoder* decoder = nullptr;
    ASSERT_EQ(sh_binaural_create(&decoder, 1, kBlock), 0);
    std::vector<float> ears[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    for (int b = 0; b < blocks; ++b) {
        const float* in[4];
        for (int c = 0; c < 4; ++c) in[c] = x[c].data() + b * kBlock;
        float* out[2] = {ears[0].data() + b * kBlock, ears[1].data() + b * kBlock};
        sh_binaural_process(decoder, in, out);
    }
    sh_binaural_free(decoder);

    for (int ear = 0; ear < 2; ++ear) {
        std::vector<double> want(frames, 0.0);
        for (int c = 0; c < 4; ++c) {
            const std::vector<double> h = stored_ear_response(ear, c);
            for (int t = 0; t < frames; ++t)
                for (int tau = 0; tau <= t && tau < static_cast<int>(h.size()); ++tau)
                    want[t] += h[tau] * x[c][t - tau];
        }
        double peak = 0.0, worst = 0.0;
        for (int t = 0; t < frames; ++t) {
            peak = std::max(peak, std::fabs(want[t]));
            worst = std::max(worst, std::fabs(want[t] - ears[ear][t]));
        }
        ASSERT_GT(peak, 0.01) << ear;
        EXPECT_LT(worst, 1e-4 * peak) << "ear " << ear;
    }
}

}  // namespace vrprocessor::testing
