// The synthesis stage and the gain smoothing of the spatial-capture engine, driven directly with
// chosen metadata and microphone spectra: one table of the cases where a slip shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "vrprocessor/dsp/plane_arrays.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_gain_smoothing.h"
#include "vrprocessor/spac/spac_synthesis.h"
#include "vrprocessor/spac/triangle_lookup.h"
#include "vrprocessor/tables/spac_synthesis_tables.h"
#include "vrprocessor/tables/spac_tuning_tables.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

constexpr int kBands = 32;
constexpr int kBins = 513;
constexpr int kMics = 8;
constexpr int kHeadphoneDirections = 36;
constexpr int kDiffuse = 8;
// A band with the energy (p = 2) normalisation and with bins 88-100: delay-compensated, not the
// last band.
constexpr int kBand = 21;
constexpr int kBandBin = 90;
// Float sums over a few dozen products: relative agreement to this.
constexpr double kTolerance = 1e-5;

// The synthesis of one processor with its own model, spectra and metadata. Headphones use the
// stored direction grid; loudspeakers the five-loudspeaker default layout.
class SynthesisRig {
public:
    explicit SynthesisRig(bool headphones) : headphones_(headphones) {
        directions_ = headphones ? kHeadphoneDirections : 5;
        bool ok = true;
        mics_ = alloc_spectra(kMics, kBins, ok);
        out_ = alloc_spectra(directions_, kBins, ok);
        diffuse_ = alloc_spectra(kDiffuse, kBins, ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(spac_array_model_create(&model_, kBands, kMics, directions_, 20, 1024, 1), 0);
        EXPECT_EQ(spac_array_model_build_mic_panner(model_), 0);
        // Plain base gains (no equaliser) so that the expected values read from the tables.
        EXPECT_EQ(spac_synthesis_create(&state_, directions_, kDiffuse, kMics, kBands, 15, kBins,
                                        false, headphones, 1),
                  0);
        if (headphones) {
            load_direction_grid(state_->gainGrid.data(), kHeadphoneDirections, kSpacGridCells);
        } else {
            const float az[] = {30, -30, 0, 110, -110};
            for (int i = 0; i < 5; ++i) spac_array_model_set_direction(model_, i, az[i], 0);
            EXPECT_EQ(spac_synthesis_create_panner(state_, model_), 0);
        }
        meta_ = source_directions_create(kBands);
        for (int b = 0; b < kBands; ++b) {
            meta_->energy[b] = 1.0f;
            meta_->delayA[b] = meta_->delayB[b] = 4;  // no shift
        }
        set_direction(30.0f, 10.0f);
        weightsNew_.assign(kBands, 1.0f);
        weightsOld_.assign(kBands, 0.0f);
        targets_.assign(kDiffuse, headphones ? 10 : 2);
    }
    ~SynthesisRig() {
        spac_synthesis_free_panner(state_);
        spac_synthesis_free(state_);
        spac_array_model_release_mic_panner(model_);
        spac_array_model_free(model_);
        source_directions_free(meta_);
        free_spectra(mics_, kMics);
        free_spectra(out_, directions_);
        free_spectra(diffuse_, kDiffuse);
    }

    // Every band from one direction (degrees), rotated = unrotated.
    void set_direction(float azimuthDeg, float elevationDeg) {
        for (int b = 0; b < kBands; ++b) {
            meta_->azimuth[b] = meta_->rotatedAzimuth[b] = deg_to_rad(azimuthDeg);
            meta_->elevation[b] = meta_->rotatedElevation[b] = deg_to_rad(elevationDeg);
        }
    }
    void set_ratio(float r) {
        for (int b = 0; b < kBands; ++b) meta_->value[b] = r;
    }
    // Every microphone carries the same spectrum: 1 + 0.5j in every bin.
    void identical_microphones() {
        for (int m = 0; m < kMics; ++m)
            for (int k = 0; k < kBins; ++k) mics_[m].re[k] = 1.0f, mics_[m].im[k] = 0.5f;
    }
    int run(int blocks = 1) {
        int r = 0;
        for (int i = 0; i < blocks; ++i)
            r = spac_synthesis_process(state_, meta_, model_, mics_, weightsNew_.data(),
                                       weightsOld_.data(), out_, diffuse_, targets_.data());
        return r;
    }
    // Magnitude of the direct output over all directions at bin k: the normalisation keeps the
    // sum of squared gains at 1 in the bands above 14.
    double direct_magnitude(int k) const {
        double sum = 0.0;
        for (int d = 0; d < directions_; ++d)
            sum += static_cast<double>(out_[d].re[k]) * out_[d].re[k] +
                   static_cast<double>(out_[d].im[k]) * out_[d].im[k];
        return std::sqrt(sum);
    }
    // Sum of the three panning gains of the band's microphone triangle.
    double triangle_gain_sum() const {
        float g[3];
        int m[3];
        triangle_lookup_query(model_->micPanner, rad_to_deg(meta_->azimuth[kBand]),
                              rad_to_deg(meta_->elevation[kBand]), g, m);
        return static_cast<double>(g[0]) + g[1] + g[2];
    }
    bool all_finite() const {
        for (int d = 0; d < directions_; ++d)
            for (int k = 0; k < kBins; ++k)
                if (!std::isfinite(out_[d].re[k]) || !std::isfinite(out_[d].im[k])) return false;
        for (int c = 0; c < kDiffuse; ++c)
            for (int k = 0; k < kBins; ++k)
                if (!std::isfinite(diffuse_[c].re[k])) return false;
        return true;
    }
    double direct_energy() const {
        double sum = 0.0;
        for (int k = 0; k < kBins; ++k) sum += direct_magnitude(k) * direct_magnitude(k);
        return sum;
    }

    bool headphones_;
    int directions_ = 0;
    SpacArrayModel* model_ = nullptr;
    SpacSynthesisState* state_ = nullptr;
    SourceDirections* meta_ = nullptr;
    Spectrum* mics_ = nullptr;
    Spectrum* out_ = nullptr;
    Spectrum* diffuse_ = nullptr;
    std::vector<float> weightsNew_, weightsOld_;
    std::vector<int32_t> targets_;
};

// Base gains of the band, as the synthesis takes them without equaliser.
const double kDirectBase = spac_tuning::kDirectGain[kBand];
const double kDiffuseBase = spac_tuning::kDiffuseGain[kBand] / std::sqrt(8.0);

struct EdgeCase {
    const char* what;
    std::function<void()> check;
};

const EdgeCase kEdgeCases[] = {
    {"ratio 0.98 keeps sqrt(0.02) of the sound diffuse",
     [] {
         SynthesisRig rig(true);
         rig.identical_microphones();
         rig.set_ratio(0.98f);
         ASSERT_EQ(rig.run(8), 0);  // past the transient detector's start
         EXPECT_NEAR(rig.diffuse_[3].re[kBandBin], std::sqrt(0.02) * kDiffuseBase,
                     kTolerance * kDiffuseBase);
         EXPECT_NEAR(rig.diffuse_[3].im[kBandBin], 0.5 * std::sqrt(0.02) * kDiffuseBase,
                     kTolerance * kDiffuseBase);
     }},
    {"ratio 0.1 keeps sqrt(0.1) of the sound direct; identical microphones without delay give "
     "(gr + g1 + g2) X",
     [] {
         SynthesisRig rig(true);
         rig.identical_microphones();
         rig.set_ratio(0.1f);
         ASSERT_EQ(rig.run(8), 0);
         const double expected =
             std::sqrt(0.1) * kDirectBase * rig.triangle_gain_sum() * std::hypot(1.0, 0.5);
         EXPECT_NEAR(rig.direct_magnitude(kBandBin), expected, kTolerance * expected);
         // Every output is a real, positive multiple of X: no phase from the beam.
         for (int d = 0; d < rig.directions_; ++d)
             EXPECT_NEAR(rig.out_[d].im[kBandBin], 0.5 * rig.out_[d].re[kBandBin], 1e-7) << d;
         // The same with the loudspeaker panner.
         SynthesisRig speakers(false);
         speakers.identical_microphones();
         speakers.set_ratio(0.1f);
         speakers.targets_.assign(kDiffuse, -1);
         ASSERT_EQ(speakers.run(1), 0);
         EXPECT_NEAR(speakers.direct_magnitude(kBandBin), expected, kTolerance * expected);
     }},
    {"zero smoothed gains give zero outputs, no NaN",
     [] {
         SynthesisRig rig(true);
         rig.identical_microphones();
         rig.set_ratio(0.5f);
         rig.weightsNew_.assign(kBands, 0.0f);  // no direct energy has arrived
         rig.weightsOld_.assign(kBands, 1.0f);
         rig.targets_.assign(kDiffuse, -1);  // no transients into the direct outputs either
         ASSERT_EQ(rig.run(3), 0);
         EXPECT_TRUE(rig.all_finite());
         EXPECT_EQ(rig.direct_energy(), 0.0);
         EXPECT_GT(std::fabs(rig.diffuse_[0].re[kBandBin]), 0.0f);
     }},
    {"an azimuth just below 0 maps to column 0, +90 degrees elevation to row 36",
     [] {
         constexpr int kColumns = 180;
         const float tiny = deg_to_rad(0.5f);
         EXPECT_EQ(spac_grid_cell(-tiny, 0.0f), 18 * kColumns);  // the rounding gives 180
         EXPECT_EQ(spac_grid_cell(0.0f, 0.0f), 18 * kColumns);
         EXPECT_EQ(spac_grid_cell(deg_to_rad(-1.5f), 0.0f), 18 * kColumns + 179);
         EXPECT_EQ(spac_grid_cell(0.0f, deg_to_rad(90.0f)), 36 * kColumns);
         EXPECT_EQ(spac_grid_cell(0.0f, deg_to_rad(-90.0f)), 0);
         EXPECT_EQ(spac_grid_cell(deg_to_rad(94.0f), deg_to_rad(-22.0f)), 47 + 14 * kColumns);
     }},
    {"a direction that is not finite uses cell 0 and renders finite sound",
     [] {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         const float inf = std::numeric_limits<float>::infinity();
         EXPECT_EQ(spac_grid_cell(nan, 0.0f), 0);
         EXPECT_EQ(spac_grid_cell(0.0f, inf), 0);
         EXPECT_EQ(spac_grid_cell(3e38f, 0.0f), 0);  // outside any grid row
         for (bool headphones : {true, false}) {
             SynthesisRig rig(headphones);
             rig.identical_microphones();
             rig.set_ratio(0.5f);
             rig.set_direction(nan, 0.0f);
             ASSERT_EQ(rig.run(2), 0);
             EXPECT_TRUE(rig.all_finite()) << headphones;
         }
     }},
    {"a yaw step from +179 to -179 degrees counts as 2 degrees: the fast coefficients",
     [] {
         SpacGainSmoothing* s = nullptr;
         ASSERT_EQ(spac_smoothing_create(&s, kBands), 0);
         SourceDirections* meta = source_directions_create(kBands);
         for (int b = 0; b < kBands; ++b) meta->value[b] = 0.64f, meta->energy[b] = 2.0f;
         std::vector<float> w(kBands), o(kBands);
         spac_smoothing_update(s, meta, deg_to_rad(179.0f), w.data(), o.data());
         EXPECT_FLOAT_EQ(o[0], 0.01f);  // 179 degrees from the start: the fastest
         spac_smoothing_update(s, meta, deg_to_rad(-179.0f), w.data(), o.data());
         for (int b = 0; b < kBands; ++b) {
             const float alpha = spac_synthesis_tables::kFastAlpha[b];
             EXPECT_FLOAT_EQ(w[b], alpha * 0.8f * 2.0f) << b;
             EXPECT_FLOAT_EQ(o[b], 1.0f - alpha) << b;
         }
         spac_smoothing_update(s, meta, deg_to_rad(-178.0f), w.data(), o.data());
         EXPECT_FLOAT_EQ(o[5], 1.0f - spac_synthesis_tables::kSlowAlpha[5]);
         spac_smoothing_update(s, meta, deg_to_rad(-175.0f), w.data(), o.data());
         EXPECT_FLOAT_EQ(o[5], 0.1f);
         source_directions_free(meta);
         spac_smoothing_free(s);
     }},
    {"a stationary diffuse signal moves nothing on headphones and 20 % on loudspeakers",
     [] {
         for (bool headphones : {true, false}) {
             SynthesisRig rig(headphones);
             rig.identical_microphones();
             rig.set_ratio(0.0f);  // all diffuse
             rig.weightsNew_.assign(kBands, 0.0f);
             ASSERT_EQ(rig.run(40), 0);
             const double v = headphones ? 0.0 : 0.2;
             const double d = kDiffuseBase;
             EXPECT_NEAR(rig.diffuse_[5].re[kBandBin], (1.0 - v) * d, kTolerance * d) << headphones;
             // What moved went to the channel's target and only there.
             const int target = rig.targets_[5];
             EXPECT_NEAR(rig.out_[target].re[kBandBin], v * kDiffuse * d, kTolerance * kDiffuse)
                 << headphones;
             EXPECT_EQ(rig.out_[target == 0 ? 1 : 0].re[kBandBin], 0.0f);
         }
     }},
    {"a transient target outside the output directions is never written",
     [] {
         SynthesisRig rig(false);
         rig.identical_microphones();
         rig.set_ratio(0.0f);
         rig.weightsNew_.assign(kBands, 0.0f);
         rig.targets_ = {-1, 5, 99, 1 << 30, -7, 2, 2, 2};
         ASSERT_EQ(rig.run(40), 0);
         // Those channels keep every bin; the others still hand 20 % to their loudspeaker.
         EXPECT_NEAR(rig.diffuse_[0].re[kBandBin], kDiffuseBase, kTolerance);
         EXPECT_NEAR(rig.diffuse_[1].re[kBandBin], kDiffuseBase, kTolerance);
         EXPECT_NEAR(rig.diffuse_[7].re[kBandBin], 0.8 * kDiffuseBase, kTolerance);
         EXPECT_NEAR(rig.out_[2].re[kBandBin], 3 * 0.2 * kDiffuseBase, kTolerance);
     }},
};

TEST(SpacSynthesis, EdgeCases) {
    for (const auto& c : kEdgeCases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

// A renderer that filters the direct stream per band gets the same block as one that takes the
// direction spectra: each direction's gain per band times the beam, plus the transients of the
// channels routed to it (one channel routes nowhere and hands over nothing). Bands point in
// different directions, the level jumps halfway so that transients move, and the diffuse
// spectra agree too.
TEST(SpacSynthesis, PerBandOutputRebuildsTheDirectionSpectra) {
    SynthesisRig spectra(true), perBand(true);
    bool ok = true;
    Spectrum* transients = alloc_spectra(kDiffuse, kBins, ok);
    ASSERT_TRUE(ok);
    std::vector<int32_t> targets = {10, 10, 3, -1, 27, 32, 5, 36};
    spectra.targets_ = targets;
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    double moved = 0.0;
    for (int block = 0; block < 12; ++block) {
        const float level = block < 6 ? 1.0f : 20.0f;
        for (int m = 0; m < kMics; ++m)
            for (int k = 0; k < kBins; ++k) {
                spectra.mics_[m].re[k] = perBand.mics_[m].re[k] = level * next();
                spectra.mics_[m].im[k] = perBand.mics_[m].im[k] = level * next();
            }
        for (SynthesisRig* rig : {&spectra, &perBand})
            for (int b = 0; b < kBands; ++b) {
                rig->meta_->azimuth[b] = rig->meta_->rotatedAzimuth[b] = deg_to_rad(11.0f * b);
                rig->meta_->elevation[b] = rig->meta_->rotatedElevation[b] = 0.1f;
                rig->meta_->value[b] = 0.5f;
            }
        ASSERT_EQ(spectra.run(), 0);
        ASSERT_EQ(spac_synthesis_process_bands(perBand.state_, perBand.meta_, perBand.model_,
                                               perBand.mics_, perBand.weightsNew_.data(),
                                               perBand.weightsOld_.data(), perBand.diffuse_,
                                               transients, targets.data()),
                  0);
        const SpacSynthesisState& s = *perBand.state_;
        for (int d = 0, k = 0; d < kHeadphoneDirections; ++d, k = 0) {
            for (int b = 0; b < kBands; ++b) {
                const float g = s.directionGains[static_cast<std::size_t>(d) * kBands + b];
                for (; k <= perBand.model_->bandEdge[b]; ++k) {
                    float re = g * s.directRe[k], im = g * s.directIm[k];
                    for (int c = 0; c < kDiffuse; ++c)
                        if (targets[c] == d) re += transients[c].re[k], im += transients[c].im[k];
                    ASSERT_NEAR(re, spectra.out_[d].re[k], 1e-6 * (1 + std::fabs(re)))
                        << "block " << block << " direction " << d << " bin " << k;
                    ASSERT_NEAR(im, spectra.out_[d].im[k], 1e-6 * (1 + std::fabs(im)));
                }
            }
        }
        for (int c = 0; c < kDiffuse; ++c)
            for (int k = 0; k < kBins; ++k) {
                ASSERT_EQ(perBand.diffuse_[c].re[k], spectra.diffuse_[c].re[k]);
                moved += std::fabs(transients[c].re[k]);
                if (targets[c] < 0 || targets[c] >= kHeadphoneDirections) {
                    ASSERT_EQ(transients[c].re[k], 0.0f) << "channel " << c;
                }
            }
    }
    EXPECT_GT(moved, 0.0);
    free_spectra(transients, kDiffuse);
}

TEST(SpacSynthesis, CreationRefusesCountsBeyondTheTables) {
    SpacSynthesisState* s = nullptr;
    EXPECT_EQ(spac_synthesis_create(&s, 36, 8, 8, 33, 15, 513, true, true, 1), -1);
    EXPECT_EQ(spac_synthesis_create(&s, 36, 8, 9, 32, 15, 513, true, true, 1), -1);
    EXPECT_EQ(spac_synthesis_create(&s, 36, 8, 8, 32, 16, 513, true, true, 1), -1);
    EXPECT_EQ(spac_synthesis_create(&s, 0, 8, 8, 32, 15, 513, true, true, 1), -1);
    EXPECT_EQ(s, nullptr);
    SpacGainSmoothing* g = nullptr;
    EXPECT_EQ(spac_smoothing_create(&g, 33), -1);
    EXPECT_EQ(g, nullptr);
    // The equaliser of the tuning scales both base gains and is kept for the gain control.
    ASSERT_EQ(spac_synthesis_create(&s, 36, 8, 8, 32, 15, 513, true, true, 0), 0);
    EXPECT_FLOAT_EQ(s->directGain[30],
                    spac_tuning::kDirectGain[30] * spac_tuning::kEqualiserTz0[30]);
    EXPECT_FLOAT_EQ(s->bandEq[30], spac_tuning::kEqualiserTz0[30]);
    EXPECT_FLOAT_EQ(s->diffuseScale, 1.0f / std::sqrt(8.0f));
    spac_synthesis_free(s);
}

// The smoothed panning gains a sound has left decay block by block and end at exactly zero once
// they fall below 1e-5 (-100 dB) of the band's largest: above that share they follow the
// smoothing exactly, below it nothing is kept (so nothing turns denormal either).
TEST(SpacSynthesis, SmoothedGainsEndBelowOneHundredThousandthOfTheLargest) {
    SynthesisRig rig(true);
    rig.identical_microphones();
    rig.set_ratio(0.8f);
    std::fill(rig.weightsNew_.begin(), rig.weightsNew_.end(), 0.1f);
    std::fill(rig.weightsOld_.begin(), rig.weightsOld_.end(), 0.9f);
    const int n = rig.directions_;
    std::vector<double> reference(n, 0.0);  // the same smoothing without the end
    int ended = 0;
    for (int block = 0; block < 220; ++block) {
        rig.set_direction(block < 20 ? 30.0f : -120.0f, block < 20 ? 10.0f : 0.0f);
        ASSERT_EQ(rig.run(), 0);
        // Every band has the same direction, so the last band's raw gains are every band's.
        double largest = 0.0;
        for (int d = 0; d < n; ++d) {
            reference[d] = reference[d] * 0.9 + 0.1 * rig.state_->gainScratch[d];
            largest = std::max(largest, reference[d]);
        }
        const float* kept = rig.state_->smoothedGains[kBand].data();
        for (int d = 0; d < n; ++d) {
            const double share = reference[d] / largest;
            if (share > 2e-5) {
                ASSERT_NEAR(kept[d], reference[d], 1e-4 * reference[d])
                    << "block " << block << " direction " << d;
            } else if (share < 0.5e-5) {
                ASSERT_EQ(kept[d], 0.0f) << "block " << block << " direction " << d;
                if (block == 219 && reference[d] > 0.0) ++ended;
            }
        }
    }
    EXPECT_GT(ended, 0);  // the first direction's gains have ended by now
}

}  // namespace
}  // namespace vrprocessor
