// The kind-1 renderer filters its direct part as spectra: every direction spectrum of the panner
// times its ear responses, summed per ear before one synthesis (a circular convolution within
// the frame). The reference is the way it used to go: each direction spectrum synthesised to a
// block, and every block filtered with the same responses by linear convolution.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vrprocessor/dsp/direct_binaural_filter.h"
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/dsp/stft_ear_filter.h"
#include "vrprocessor/processors/binaural/direction_panner.h"
#include "vrprocessor/tables/stored_tables.h"
#include "vrprocessor/tests/binaural_test_support.h"

namespace vrprocessor {
namespace {

using testing::band_level_db;
using testing::itd_samples;
using testing::kBlock;

constexpr int kDirections = 36;
constexpr int kFrame = 1024;
constexpr int kBins = kFrame / 2 + 1;
constexpr int kGridPoints = 6660;
constexpr int kBlocks = 120;

struct Scene {
    const char* name;
    std::vector<float> azimuthDeg;  // one uncorrelated noise source each, on the horizon
};

struct Ears {
    std::vector<float> left, right;
};

// Both ways of filtering the direct part of the scene: {reference, spectral}.
void render(const Scene& scene, Ears* reference, Ears* spectral) {
    const int n = static_cast<int>(scene.azimuthDeg.size());
    StftAnalysis* analysis = nullptr;
    DirectionPanner* panner = nullptr;
    StftSynthesis* perDirection = nullptr;
    DirectBinauralFilter* blocks = nullptr;
    StftEarFilter* spectra = nullptr;
    ASSERT_EQ(stft_analysis_create(&analysis, kFrame, kBlock, n), 0);
    ASSERT_EQ(direction_panner_create(&panner, kDirections, kFrame, kBinauralBands,
                                      kBinauralNormalisedBands, kGridPoints),
              0);
    ASSERT_EQ(stft_synthesis_create(&perDirection, kFrame, kBlock, kDirections, 0), 0);
    ASSERT_EQ(binaural_direct_create(&blocks, kDirections, kFrame, kBlock), 0);
    float azimuths[kDirections], elevations[kDirections];
    load_direction_band_tables(blocks->left, blocks->right, kBins, kDirections, azimuths,
                               elevations);
    load_direction_grid(panner->table, kDirections, kGridPoints);
    ASSERT_EQ(
        stft_ear_filter_create(&spectra, kDirections, kFrame, kBlock, blocks->left, blocks->right),
        0);

    std::vector<std::vector<float>> input(n, std::vector<float>(kBlock));
    std::vector<float*> inputPointers;
    for (auto& p : input) inputPointers.push_back(p.data());
    for (int c = 0; c < n; ++c) analysis->input[c] = inputPointers[c];
    std::vector<std::vector<float>> re(n + kDirections + 1, std::vector<float>(kBins)), im = re;
    std::vector<Spectrum> s;
    for (std::size_t i = 0; i < re.size(); ++i) s.push_back({re[i].data(), im[i].data()});
    Spectrum* inputSpectra = s.data();
    Spectrum* directionSpectra = s.data() + n;
    const Spectrum silence = s.back();
    std::vector<std::vector<float>> planes(kDirections, std::vector<float>(kBlock));
    std::vector<float*> planePointers;
    for (auto& p : planes) planePointers.push_back(p.data());
    std::vector<int32_t> directionIndex(kDirections);
    for (int d = 0; d < kDirections; ++d) directionIndex[d] = d;
    std::vector<float> azimuth(n), elevation(n, 0.0f), gain(n, 1.0f);
    for (int c = 0; c < n; ++c) azimuth[c] = static_cast<float>(scene.azimuthDeg[c] * M_PI / 180);
    const std::vector<float> bandGain(kBinauralBands, 1.0f);
    std::vector<float> left(kBlock), right(kBlock);
    auto append = [&](Ears* out) {
        out->left.insert(out->left.end(), left.begin(), left.end());
        out->right.insert(out->right.end(), right.begin(), right.end());
    };

    std::vector<testing::Noise> noise;
    for (int c = 0; c < n; ++c) noise.emplace_back(40 + c);
    for (int b = 0; b < kBlocks; ++b) {
        for (int c = 0; c < n; ++c)
            for (float& v : input[c]) v = noise[c].next(0.3f);
        stft_analysis_process(analysis, inputSpectra, n, false, nullptr);
        direction_panner_process(panner, inputSpectra, n, directionSpectra, azimuth.data(),
                                 elevation.data(), gain.data(), bandGain.data());
        stft_synthesis_process(perDirection, directionSpectra, planePointers.data(), kDirections,
                               nullptr, nullptr, 0);
        binaural_direct_process(blocks, planePointers.data(), left.data(), right.data());
        append(reference);
        stft_ear_filter_process_bands(spectra, silence, nullptr, nullptr, 0, directionSpectra,
                                      directionIndex.data(), kDirections, left.data(),
                                      right.data());
        append(spectral);
    }
    stft_ear_filter_free(spectra);
    binaural_direct_free(blocks);
    stft_synthesis_free(perDirection);
    direction_panner_free(panner);
    stft_analysis_free(analysis);
}

double difference_db(const std::vector<float>& x, const std::vector<float>& reference) {
    double signal = 0.0, error = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        signal += static_cast<double>(reference[i]) * reference[i];
        error += std::pow(static_cast<double>(x[i]) - reference[i], 2.0);
    }
    return 10.0 * std::log10(error / signal);
}

// A 7.1 bed and single sources to the side and behind: both ways agree within 0.5 dB in every
// third-octave band of either ear, the level difference between the ears within 0.5 dB and
// their time difference within a sample, and the waveforms differ by far less than the signal.
TEST(BinauralDirectPart, FilteringTheDirectionSpectraMatchesFilteringTheirBlocks) {
    const Scene scenes[] = {
        {"7.1 bed", {30, -30, 0, 0, 110, -110, 150, -150}},
        {"left", {90}},
        {"back right", {-135}},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        Ears reference, spectral;
        render(scene, &reference, &spectral);
        if (::testing::Test::HasFatalFailure()) return;
        const testing::StereoSpectra a = testing::measure(reference.left, reference.right, 0);
        const testing::StereoSpectra b = testing::measure(spectral.left, spectral.right, 0);
        for (double lo = 100.0; lo < 16000.0; lo *= std::cbrt(2.0)) {
            const double hi = lo * std::cbrt(2.0);
            SCOPED_TRACE(::testing::Message() << "third octave from " << lo << " Hz");
            const double leftA = band_level_db(a.leftPower, lo, hi);
            const double rightA = band_level_db(a.rightPower, lo, hi);
            const double leftB = band_level_db(b.leftPower, lo, hi);
            const double rightB = band_level_db(b.rightPower, lo, hi);
            EXPECT_NEAR(leftB, leftA, 0.5);
            EXPECT_NEAR(rightB, rightA, 0.5);
            EXPECT_NEAR(leftB - rightB, leftA - rightA, 0.5);
        }
        EXPECT_NEAR(itd_samples(b, 1500.0, 60), itd_samples(a, 1500.0, 60), 1.0);
        EXPECT_LT(difference_db(spectral.left, reference.left), -25.0);
        EXPECT_LT(difference_db(spectral.right, reference.right), -25.0);
    }
}

}  // namespace
}  // namespace vrprocessor
