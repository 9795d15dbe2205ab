// The block convolvers of the headphone renderers against a naive time-domain convolution in
// double precision, over several blocks so that every overlap and tail is exercised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/direct_binaural_filter.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/plane_arrays.h"
#include "vrprocessor/dsp/room_ear_convolver.h"
#include "vrprocessor/dsp/virtual_speaker_convolver.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

constexpr int kBlocks = 10;
// Single-precision transforms of unit-scale signals: errors stay near 1e-6; a wrong overlap or
// scale is off by far more.
constexpr double kTolerance = 1e-4;

std::vector<double> random_signal(int n, unsigned seed, double scale = 1.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-scale, scale);
    std::vector<double> x(n);
    for (auto& v : x) v = static_cast<float>(d(rng));
    return x;
}

// A decaying random response of `taps` taps.
std::vector<double> random_response(int taps, unsigned seed) {
    std::vector<double> h = random_signal(taps, seed);
    for (int i = 0; i < taps; ++i) h[i] = static_cast<float>(h[i] * std::exp(-3.0 * i / taps));
    return h;
}

std::vector<double> convolve(const std::vector<double>& x, const std::vector<double>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n)
        for (std::size_t k = 0; k < h.size() && k <= n; ++k) y[n] += h[k] * x[n - k];
    return y;
}

// Writes the fftSize-point spectrum of h (zero-extended) into s.
void spectrum_of(const std::vector<double>& h, int fftSize, const Spectrum& s) {
    FftPlan* plan = nullptr;
    ASSERT_EQ(fft_plan_create(&plan, fftSize, true), 0);
    std::vector<float> frame(fftSize, 0.0f);
    std::copy(h.begin(), h.end(), frame.begin());
    fft_forward(plan, frame.data(), s.re, s.im);
    fft_plan_free(plan);
}

TEST(ComplexMultiply, SplitProductAndNothingForEmptyLength) {
    const float aRe[] = {1, 2}, aIm[] = {3, -1}, bRe[] = {0.5f, 4}, bIm[] = {-2, 0.25f};
    float re[2] = {9, 9}, im[2] = {9, 9};
    complex_multiply_split(aRe, aIm, bRe, bIm, re, im, 0);
    EXPECT_EQ(re[0], 9.0f);
    complex_multiply_split(aRe, aIm, bRe, bIm, re, im, 2);
    EXPECT_FLOAT_EQ(re[0], 1 * 0.5f - 3 * -2.0f);
    EXPECT_FLOAT_EQ(im[0], 1 * -2.0f + 3 * 0.5f);
    EXPECT_FLOAT_EQ(re[1], 2 * 4.0f - -1 * 0.25f);
    EXPECT_FLOAT_EQ(im[1], 2 * 0.25f + -1 * 4.0f);
}

// One signal through two filters in one pass equals two single passes, at lengths that leave
// every vector tail (and nothing at all for 0).
TEST(ComplexMultiply, PairAccumulationEqualsTwoSingleAccumulations) {
    for (int n : {0, 1, 7, 17, 513}) {
        SCOPED_TRACE(n);
        std::vector<float> v[6];
        for (int i = 0; i < 6; ++i) {
            const std::vector<double> r = random_signal(n, 10 + i);
            v[i].assign(r.begin(), r.end());
        }
        const std::vector<double> start = random_signal(n, 20);
        std::vector<float> pair[4], single[4];
        for (int i = 0; i < 4; ++i)
            pair[i] = single[i] = std::vector<float>(start.begin(), start.end());
        complex_multiply_accumulate_pair_split(v[0].data(), v[1].data(), v[2].data(), v[3].data(),
                                               v[4].data(), v[5].data(), pair[0].data(),
                                               pair[1].data(), pair[2].data(), pair[3].data(), n);
        complex_multiply_accumulate_split(v[0].data(), v[1].data(), v[2].data(), v[3].data(),
                                          single[0].data(), single[1].data(), n);
        complex_multiply_accumulate_split(v[0].data(), v[1].data(), v[4].data(), v[5].data(),
                                          single[2].data(), single[3].data(), n);
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < n; ++k) EXPECT_FLOAT_EQ(pair[i][k], single[i][k]) << i << " " << k;
    }
}

// Direct filter: 36 directions, 1024-point frames, 512-sample blocks, responses of the longest
// length that convolves linearly (1024 - 512 + 1 taps) and shorter; a few directions silent.
TEST(DirectBinauralFilter, MatchesNaiveConvolutionOverTenBlocks) {
    constexpr int kDirs = 36, kN = 1024, kH = 512;
    DirectBinauralFilter* f = nullptr;
    ASSERT_EQ(binaural_direct_create(&f, kDirs, kN, kH), 0);
    std::vector<std::vector<double>> hl(kDirs), hr(kDirs), x(kDirs);
    for (int d = 0; d < kDirs; ++d) {
        const int taps = d % 2 ? kN - kH + 1 : 200 + d;
        hl[d] = random_response(taps, 100 + d);
        hr[d] = random_response(taps, 200 + d);
        spectrum_of(hl[d], kN, f->left[d]);
        spectrum_of(hr[d], kN, f->right[d]);
        x[d] = d % 7 == 3 ? std::vector<double>(kBlocks * kH, 0.0)
                          : random_signal(kBlocks * kH, 300 + d, 0.1);
    }
    std::vector<double> refL(kBlocks * kH, 0.0), refR(kBlocks * kH, 0.0);
    for (int d = 0; d < kDirs; ++d) {
        const auto yl = convolve(x[d], hl[d]), yr = convolve(x[d], hr[d]);
        for (int i = 0; i < kBlocks * kH; ++i) {
            refL[i] += yl[i];
            refR[i] += yr[i];
        }
    }
    std::vector<std::vector<float>> planes(kDirs, std::vector<float>(kH));
    std::vector<const float*> ptrs;
    for (auto& p : planes) ptrs.push_back(p.data());
    std::vector<float> left(kH), right(kH);
    double worst = 0.0;
    for (int b = 0; b < kBlocks; ++b) {
        for (int d = 0; d < kDirs; ++d)
            for (int i = 0; i < kH; ++i) planes[d][i] = static_cast<float>(x[d][b * kH + i]);
        binaural_direct_process(f, ptrs.data(), left.data(), right.data());
        for (int i = 0; i < kH; ++i) {
            worst = std::max(worst, std::fabs(left[i] - refL[b * kH + i]));
            worst = std::max(worst, std::fabs(right[i] - refR[b * kH + i]));
        }
    }
    EXPECT_LT(worst, kTolerance);
    binaural_direct_free(f);
}

TEST(DirectBinauralFilter, ImpulseGivesTheResponsesAndSilenceGivesZero) {
    constexpr int kDirs = 4, kN = 1024, kH = 512;
    DirectBinauralFilter* f = nullptr;
    ASSERT_EQ(binaural_direct_create(&f, kDirs, kN, kH), 0);
    std::vector<std::vector<double>> hl(kDirs), hr(kDirs);
    for (int d = 0; d < kDirs; ++d) {
        hl[d] = random_response(kN - kH + 1, 10 + d);
        hr[d] = random_response(kN - kH + 1, 20 + d);
        spectrum_of(hl[d], kN, f->left[d]);
        spectrum_of(hr[d], kN, f->right[d]);
    }
    std::vector<std::vector<float>> planes(kDirs, std::vector<float>(kH, 0.0f));
    std::vector<const float*> ptrs;
    for (auto& p : planes) ptrs.push_back(p.data());
    std::vector<float> left(kH, 1.0f), right(kH, 1.0f);
    binaural_direct_process(f, ptrs.data(), left.data(), right.data());
    for (int i = 0; i < kH; ++i) ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f) << i;

    planes[2][0] = 1.0f;  // unit impulse in direction 2
    std::vector<float> outL, outR;
    for (int b = 0; b < 2; ++b) {
        binaural_direct_process(f, ptrs.data(), left.data(), right.data());
        outL.insert(outL.end(), left.begin(), left.end());
        outR.insert(outR.end(), right.begin(), right.end());
        planes[2][0] = 0.0f;
    }
    for (int i = 0; i < 2 * kH; ++i) {
        const double el = i < kN - kH + 1 ? hl[2][i] : 0.0;
        const double er = i < kN - kH + 1 ? hr[2][i] : 0.0;
        ASSERT_NEAR(outL[i], el, 1e-5) << i;
        ASSERT_NEAR(outR[i], er, 1e-5) << i;
    }
    binaural_direct_free(f);
}

struct MapCase {
    int speakers;
    bool standard;
    std::vector<int> expected;
};
const MapCase kMapCases[] = {
    {12, true, {4, 7, 10, 13, 15, 17, 19, 21, 23, 24, 27, 30}},
    {8, true, {10, 8, 5, 3, 32, 30, 27, 25}},
    {6, true, {0, 1, 2, 3, 4, 5}},
    {12, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
};

TEST(VirtualSpeakerConvolver, StartsOnItsDirectionMaps) {
    for (const auto& c : kMapCases) {
        VirtualSpeakerConvolver* v = nullptr;
        ASSERT_EQ(virtual_speaker_binaural_create(&v, 512, 4096, c.speakers, c.standard), 0);
        for (int s = 0; s < c.speakers; ++s) {
            EXPECT_EQ(v->current[s], c.expected[s]) << c.speakers << " " << s;
            EXPECT_EQ(v->previous[s], c.expected[s]) << c.speakers << " " << s;
            EXPECT_EQ(v->crossfade[s], 0) << s;
        }
        virtual_speaker_binaural_free(v);
    }
    VirtualSpeakerConvolver* v = nullptr;
    EXPECT_EQ(virtual_speaker_binaural_create(&v, 512, 4096, 0, true), 1);
    EXPECT_EQ(virtual_speaker_binaural_create(&v, 512, 4000, 12, true), 1);
    EXPECT_EQ(virtual_speaker_binaural_create(&v, 4096, 4096, 12, true), 1);
    EXPECT_EQ(v, nullptr);
}

// Three loudspeakers with long responses (up to 4096 - 512 + 1 taps) over ten blocks. Loudspeaker
// 0 changes plane twice with a cross-fade, loudspeaker 1 cross-fades onto its own plane, and the
// output planes start prefilled: the convolver only adds. The reference routes each block of the
// full convolution by the same rule: the tail follows the loudspeaker.
TEST(VirtualSpeakerConvolver, MatchesNaiveConvolutionWithCrossfades) {
    constexpr int kS = 3, kH = 512, kN = 4096, kPlanes = 5;
    VirtualSpeakerConvolver* v = nullptr;
    ASSERT_EQ(virtual_speaker_binaural_create(&v, kH, kN, kS, false), 0);
    std::vector<std::vector<double>> h(kS), x(kS), y(kS);
    const int taps[kS] = {kN - kH + 1, 1500, 37};
    for (int s = 0; s < kS; ++s) {
        h[s] = random_response(taps[s], 40 + s);
        spectrum_of(h[s], kN, v->responses[s]);
        x[s] = random_signal(kBlocks * kH, 50 + s, 0.1);
        y[s] = convolve(x[s], h[s]);
    }
    // Per block: current plane and cross-fade flag of each loudspeaker (previous = the plane of
    // the block before).
    const int plane0[kBlocks] = {0, 0, 3, 3, 3, 4, 4, 4, 4, 4};
    const bool fade1[kBlocks] = {false, false, false, true, false, false, true, true, false, false};

    std::vector<float> fadeIn(kH);
    for (int i = 0; i < kH; ++i) fadeIn[i] = v->fadeIn[i];
    std::vector<std::vector<float>> planes(kPlanes, std::vector<float>(kH));
    std::vector<float*> outPtrs;
    for (auto& p : planes) outPtrs.push_back(p.data());
    std::vector<std::vector<float>> in(kS, std::vector<float>(kH));
    std::vector<const float*> inPtrs;
    for (auto& p : in) inPtrs.push_back(p.data());

    double worst = 0.0;
    for (int b = 0; b < kBlocks; ++b) {
        v->previous[0] = v->current[0];
        v->current[0] = plane0[b];
        v->crossfade[0] = v->previous[0] != v->current[0];
        v->current[1] = v->previous[1] = 1;
        v->crossfade[1] = fade1[b];
        v->current[2] = v->previous[2] = 2;
        v->crossfade[2] = 0;
        for (int p = 0; p < kPlanes; ++p) std::fill(planes[p].begin(), planes[p].end(), 0.25f * p);
        for (int s = 0; s < kS; ++s)
            for (int i = 0; i < kH; ++i) in[s][i] = static_cast<float>(x[s][b * kH + i]);
        const int prev0 = v->previous[0];
        const bool fade0 = v->crossfade[0] != 0;
        virtual_speaker_binaural_process(v, outPtrs.data(), inPtrs.data());

        std::vector<std::vector<double>> ref(kPlanes, std::vector<double>(kH));
        for (int p = 0; p < kPlanes; ++p) std::fill(ref[p].begin(), ref[p].end(), 0.25 * p);
        for (int i = 0; i < kH; ++i) {
            const double y0 = y[0][b * kH + i];
            if (fade0) {
                ref[plane0[b]][i] += y0 * fadeIn[i];
                ref[prev0][i] += y0 * (1.0 - fadeIn[i]);
            } else {
                ref[plane0[b]][i] += y0;
            }
            ref[1][i] += y[1][b * kH + i];  // a fade onto the same plane sums to the whole
            ref[2][i] += y[2][b * kH + i];
        }
        for (int p = 0; p < kPlanes; ++p)
            for (int i = 0; i < kH; ++i)
                worst = std::max(worst, std::fabs(planes[p][i] - ref[p][i]));
    }
    EXPECT_LT(worst, kTolerance);
    virtual_speaker_binaural_free(v);
}

TEST(VirtualSpeakerConvolver, CrossfadeOntoTheSamePlaneEqualsNone) {
    constexpr int kH = 512, kN = 4096;
    VirtualSpeakerConvolver* faded = nullptr;
    VirtualSpeakerConvolver* plain = nullptr;
    ASSERT_EQ(virtual_speaker_binaural_create(&faded, kH, kN, 1, false), 0);
    ASSERT_EQ(virtual_speaker_binaural_create(&plain, kH, kN, 1, false), 0);
    const auto h = random_response(3000, 77);
    spectrum_of(h, kN, faded->responses[0]);
    spectrum_of(h, kN, plain->responses[0]);
    faded->crossfade[0] = 1;
    const auto x = random_signal(4 * kH, 78);
    std::vector<float> in(kH), a(kH), b(kH);
    float* aPtr = a.data();
    float* bPtr = b.data();
    const float* inPtr = in.data();
    for (int blk = 0; blk < 4; ++blk) {
        for (int i = 0; i < kH; ++i) in[i] = static_cast<float>(x[blk * kH + i]);
        std::fill(a.begin(), a.end(), 0.0f);
        std::fill(b.begin(), b.end(), 0.0f);
        virtual_speaker_binaural_process(faded, &aPtr, &inPtr);
        virtual_speaker_binaural_process(plain, &bPtr, &inPtr);
        for (int i = 0; i < kH; ++i) ASSERT_NEAR(a[i], b[i], 1e-6 * (1.0 + std::fabs(b[i]))) << i;
    }
    virtual_speaker_binaural_free(faded);
    virtual_speaker_binaural_free(plain);
}

// Two loudspeakers with room responses of 4096 and 700 taps at directions 2 and 0 of three, with
// ear responses up to 1024 taps, over fourteen blocks (more than the ring of partitions): each
// ear gets the sum of every loudspeaker convolved with its room and then with its direction's
// response for that ear.
TEST(RoomEarConvolver, MatchesNaiveConvolutionThroughRoomAndEar) {
    constexpr int kS = 2, kH = 512, kRoom = 4096, kEar = 1024, kDirs = 3, kLong = 14;
    const int roomTaps[kS] = {kRoom, 700};
    const int earTaps[kDirs][2] = {{513, 300}, {60, 60}, {1024, 513}};
    const int map[kS] = {2, 0};
    bool ok = true;
    Spectrum* rooms = alloc_spectra(kS, kRoom / 2 + 1, ok);
    Spectrum* ears[2] = {alloc_spectra(kDirs, kEar / 2 + 1, ok),
                         alloc_spectra(kDirs, kEar / 2 + 1, ok)};
    ASSERT_TRUE(ok);
    std::vector<std::vector<double>> room(kS), earResponse[2];
    for (int s = 0; s < kS; ++s) {
        room[s] = random_response(roomTaps[s], 70 + s);
        spectrum_of(room[s], kRoom, rooms[s]);
    }
    for (int e = 0; e < 2; ++e) {
        for (int d = 0; d < kDirs; ++d) {
            earResponse[e].push_back(random_response(earTaps[d][e], 80 + 2 * d + e));
            spectrum_of(earResponse[e][d], kEar, ears[e][d]);
        }
    }
    RoomEarConvolver* c = nullptr;
    ASSERT_EQ(room_ear_convolver_create(&c, kH, kS, kRoom, rooms, kEar, ears[0], ears[1], map), 0);

    std::vector<std::vector<double>> x(kS), expected(2, std::vector<double>(kLong * kH, 0.0));
    for (int s = 0; s < kS; ++s) {
        x[s] = random_signal(kLong * kH, 90 + s, 0.1);
        const std::vector<double> inRoom = convolve(x[s], room[s]);
        for (int e = 0; e < 2; ++e) {
            const std::vector<double> y = convolve(inRoom, earResponse[e][map[s]]);
            for (std::size_t i = 0; i < y.size(); ++i) expected[e][i] += y[i];
        }
    }
    std::vector<std::vector<float>> in(kS, std::vector<float>(kH));
    const float* planes[kS] = {in[0].data(), in[1].data()};
    std::vector<float> out[2] = {std::vector<float>(kH), std::vector<float>(kH)};
    double worst = 0.0;
    for (int b = 0; b < kLong; ++b) {
        for (int s = 0; s < kS; ++s)
            for (int i = 0; i < kH; ++i) in[s][i] = static_cast<float>(x[s][b * kH + i]);
        room_ear_convolver_process(c, planes, out[0].data(), out[1].data());
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < kH; ++i)
                worst = std::max(worst, std::fabs(out[e][i] - expected[e][b * kH + i]));
    }
    EXPECT_LT(worst, kTolerance);
    room_ear_convolver_free(c);
    free_spectra(rooms, kS);
    free_spectra(ears[0], kDirs);
    free_spectra(ears[1], kDirs);
}

// The path the joined convolvers replace, on the stored data: S loudspeakers' rooms (4096-point
// responses) fed into the 36 direction planes, and those planes through their ears block by
// block. Each block's loudspeaker inputs are seeded noise.
struct ThroughDirectionPlanes {
    static constexpr int kH = 512, kDirs = 36;
    VirtualSpeakerConvolver* rooms = nullptr;
    DirectBinauralFilter* ears = nullptr;
    std::vector<std::vector<float>> in, planes;
    std::vector<const float*> inPtrs;
    std::vector<float*> planePtrs;
    std::vector<float> left = std::vector<float>(kH), right = std::vector<float>(kH);

    explicit ThroughDirectionPlanes(int speakers)
        : in(speakers, std::vector<float>(kH)), planes(kDirs, std::vector<float>(kH)) {
        if (virtual_speaker_binaural_create(&rooms, kH, 4096, speakers, true) != 0 ||
            binaural_direct_create(&ears, kDirs, 1024, kH) != 0)
            return;
        float azimuths[kDirs], elevations[kDirs];
        load_direction_band_tables(ears->left, ears->right, 513, kDirs, azimuths, elevations);
        load_hrtf_spectra(rooms->responses, 2049, speakers);
        for (auto& p : in) inPtrs.push_back(p.data());
        for (auto& p : planes) planePtrs.push_back(p.data());
    }
    ~ThroughDirectionPlanes() {
        binaural_direct_free(ears);
        virtual_speaker_binaural_free(rooms);
    }
    bool made() const { return rooms && ears; }

    // Block b's inputs, then its left and right through the planes.
    void render(int b) {
        for (std::size_t s = 0; s < in.size(); ++s) {
            const std::vector<double> x = random_signal(kH, 100 * b + static_cast<int>(s), 0.1);
            std::copy(x.begin(), x.end(), in[s].begin());
        }
        for (auto& p : planes) std::fill(p.begin(), p.end(), 0.0f);
        virtual_speaker_binaural_process(rooms, planePtrs.data(), inPtrs.data());
        binaural_direct_process(ears, planePtrs.data(), left.data(), right.data());
    }

    // Signal energy of the last block and the energy of its difference from `l`, `r`.
    std::pair<double, double> compare(const std::vector<float>& l,
                                      const std::vector<float>& r) const {
        double signal = 0.0, error = 0.0;
        for (int i = 0; i < kH; ++i) {
            signal +=
                static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
            error += std::pow(l[i] - left[i], 2.0) + std::pow(r[i] - right[i], 2.0);
        }
        return {signal, error};
    }
};

// With the stored room and ear responses it gives what the loudspeakers gave when their rooms fed
// the direction planes and those were filtered through the ears block by block.
TEST(RoomEarConvolver, StoredResponsesMatchFilteringThroughTheDirectionPlanes) {
    constexpr int kS = 12, kH = 512, kLong = 24;
    ThroughDirectionPlanes reference(kS);
    ASSERT_TRUE(reference.made());
    RoomEarConvolver* joined = nullptr;
    ASSERT_EQ(
        room_ear_convolver_create(&joined, kH, kS, 4096, reference.rooms->responses, 1024,
                                  reference.ears->left, reference.ears->right, kStandardMap12),
        0);
    std::vector<float> l2(kH), r2(kH);
    double signal = 0.0, error = 0.0;
    for (int b = 0; b < kLong; ++b) {
        reference.render(b);
        room_ear_convolver_process(joined, reference.inPtrs.data(), l2.data(), r2.data());
        const auto [s, e] = reference.compare(l2, r2);
        signal += s;
        error += e;
    }
    ASSERT_GT(signal, 0.0);
    EXPECT_LT(10.0 * std::log10(error / signal), -60.0);
    room_ear_convolver_free(joined);
}

// Eight loudspeakers on two rings, each free to stand at its ring's nine stored directions, as the
// spatial-capture renderer moves them while the head turns: against the loudspeakers' rooms fed
// into the direction planes (cross-fading there) and those planes filtered through the ears.
// Both agree closely except in the blocks right after a move, where the cross-fade comes after
// the ears instead of before them; a loudspeaker at a direction outside its choices is silent.
TEST(RoomEarConvolver, MovingLoudspeakersMatchTheDirectionPlanesAwayFromTheirMoves) {
    constexpr int kS = 8, kH = 512, kChoices = 9, kLong = 40;
    constexpr int kMoves[] = {12, 26};
    ThroughDirectionPlanes reference(kS);
    ASSERT_TRUE(reference.made());
    VirtualSpeakerConvolver* rooms = reference.rooms;
    std::vector<int> choices;
    for (int s = 0; s < kS; ++s)
        for (int i = 0; i < kChoices; ++i) choices.push_back((s < kS / 2 ? 3 : 24) + i);
    RoomEarConvolver* moving = nullptr;
    ASSERT_EQ(room_ear_convolver_create_moving(
                  &moving, kH, kS, 4096, rooms->responses, 1024, reference.ears->left,
                  reference.ears->right, ThroughDirectionPlanes::kDirs, kChoices, choices.data()),
              0);
    std::vector<float> l2(kH), r2(kH);
    for (int b = 0; b < kLong; ++b) {
        // At each move, every loudspeaker steps to the neighbouring direction of its ring.
        const bool move = std::find(std::begin(kMoves), std::end(kMoves), b) != std::end(kMoves);
        for (int s = 0; s < kS; ++s) {
            rooms->previous[s] = rooms->current[s];
            rooms->crossfade[s] = move;
            if (move) rooms->current[s] += s % 2 == 0 ? -1 : 1;
        }
        reference.render(b);
        room_ear_convolver_process_moving(moving, reference.inPtrs.data(), rooms->current,
                                          rooms->previous, rooms->crossfade, rooms->fadeIn,
                                          rooms->fadeOut, l2.data(), r2.data());
        const auto [signal, error] = reference.compare(l2, r2);
        // The rooms start with a delay: both stay silent until it has passed.
        if (b == 0) {
            EXPECT_EQ(signal + error, 0.0);
            continue;
        }
        ASSERT_GT(signal, 0.0) << "block " << b;
        const double errorDb = 10.0 * std::log10(error / signal + 1e-30);
        // In the block of a move the planes' ear filters still ring with the old directions and
        // have not yet heard the new ones (about -16 dB apart); one block on, only the last of
        // the ear responses' tails differ (about -34 dB).
        double bound = -55.0;
        for (int m : kMoves) bound = b == m ? -12.0 : b == m + 1 ? -30.0 : bound;
        EXPECT_LT(errorDb, bound) << "block " << b;
    }
    // Outside its choices a loudspeaker is silent.
    std::vector<int32_t> nowhere(kS, 0);
    std::vector<uint8_t> still(kS, 0);
    for (int b = 0; b < 10; ++b)
        room_ear_convolver_process_moving(moving, reference.inPtrs.data(), nowhere.data(),
                                          nowhere.data(), still.data(), rooms->fadeIn,
                                          rooms->fadeOut, l2.data(), r2.data());
    const auto silent = [](const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
    };
    EXPECT_TRUE(silent(l2) && silent(r2));
    room_ear_convolver_free(moving);
}

TEST(RoomEarConvolver, RefusesShapesItCannotServe) {
    bool ok = true;
    Spectrum* rooms = alloc_spectra(1, 2049, ok);
    Spectrum* ears = alloc_spectra(1, 513, ok);
    ASSERT_TRUE(ok);
    const int map[1] = {0};
    const struct {
        int block, speakers, roomFft, earFft;
    } cases[] = {{512, 0, 4096, 1024},
                 {500, 1, 4096, 1024},
                 {512, 1, 4000, 1024},
                 {512, 1, 4096, 1000},
                 {512, 1, 1 << 22, 1024}};
    for (const auto& k : cases) {
        RoomEarConvolver* c = nullptr;
        EXPECT_EQ(room_ear_convolver_create(&c, k.block, k.speakers, k.roomFft, rooms, k.earFft,
                                            ears, ears, map),
                  1);
        EXPECT_EQ(c, nullptr);
    }
    // Moving loudspeakers name distinct choices among the directions.
    const struct {
        int directions, choices;
        int choice[2];
    } moving[] = {{1, 0, {0, 0}}, {1, 1, {1, 0}}, {2, 2, {1, 1}}, {2, 1, {-1, 0}}, {0, 1, {0, 0}}};
    for (const auto& k : moving) {
        RoomEarConvolver* c = nullptr;
        EXPECT_EQ(room_ear_convolver_create_moving(&c, 512, 1, 4096, rooms, 1024, ears, ears,
                                                   k.directions, k.choices, k.choice),
                  1);
        EXPECT_EQ(c, nullptr);
    }
    free_spectra(rooms, 1);
    free_spectra(ears, 1);
}

}  // namespace
}  // namespace vrprocessor
