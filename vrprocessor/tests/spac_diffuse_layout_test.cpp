// Where the spatial-capture synthesis plays its diffuse channels: the virtual loudspeakers of
// the headphone rings and their switching as the head turns, and the microphone and loudspeaker
// pairings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_diffuse_layout.h"
#include "vrprocessor/spac/spac_synthesis.h"
#include "vrprocessor/tables/measured_directions.h"

namespace vrprocessor {
namespace {

constexpr int kRing = 4;
constexpr int kChannels = 2 * kRing;

std::vector<float> stored_azimuths() {
    std::vector<float> a;
    for (float deg : kMeasuredAzimuthDeg) a.push_back(deg_to_rad(deg));
    return a;
}

// A headphone layout with the convolver's three arrays.
struct Rings {
    explicit Rings(const std::vector<float>& azimuths = stored_azimuths()) {
        EXPECT_EQ(spac_diffuse_layout_create(&layout, kRing, 9, 1), 0);
        spac_diffuse_layout_init(layout, azimuths.data());
    }
    ~Rings() { spac_diffuse_layout_free(layout); }
    void update(float yawDeg) {
        spac_diffuse_layout_update(layout, deg_to_rad(yawDeg), current, previous, changed);
    }
    std::vector<int> currents() const { return {current, current + kChannels}; }
    std::vector<int> changes() const { return {changed, changed + kChannels}; }

    SpacDiffuseLayout* layout = nullptr;
    int32_t current[kChannels] = {};
    int32_t previous[kChannels] = {};
    uint8_t changed[kChannels] = {};
};

// The stored direction (3-11 below, 24-32 above) nearest in azimuth to where ring loudspeaker
// `channel` stands relative to a head turned by yawDeg; the lower index on a tie. Worked out in
// double-precision degrees, apart from the layout's arithmetic.
int nearest_direction(int channel, double yawDeg) {
    const bool upper = channel >= kRing;
    const int j = channel % kRing;
    const double room = (upper ? 22.5 : 67.5) + 90.0 * j;
    const int first = upper ? 24 : 3;
    int best = first;
    double bestDistance = 1e9;
    for (int d = first; d < first + 9; ++d) {
        double diff = std::fmod(std::fabs(room - yawDeg - kMeasuredAzimuthDeg[d]), 360.0);
        diff = std::min(diff, 360.0 - diff);
        if (diff < bestDistance - 1e-9) {
            bestDistance = diff;
            best = d;
        }
    }
    return best;
}

TEST(SpacDiffuseLayout, FirstUpdateChoosesTheNearestDirections) {
    Rings r;
    r.update(0.0f);
    EXPECT_EQ(r.currents(), (std::vector<int>{10, 7, 5, 3, 32, 30, 28, 26}));
    // Lower channel 3 chose candidate 0, its initial choice: not a switch.
    EXPECT_EQ(r.changes(), (std::vector<int>{1, 1, 1, 0, 1, 1, 1, 1}));
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(r.current[c], nearest_direction(c, 0.0)) << c;
}

TEST(SpacDiffuseLayout, TenDegreeHysteresis) {
    Rings r;
    r.update(0.0f);
    const std::vector<int> start = r.currents();
    r.update(9.0f);
    EXPECT_EQ(r.currents(), start);
    EXPECT_EQ(r.changes(), std::vector<int>(kChannels, 0));
    EXPECT_EQ(std::vector<int>(r.previous, r.previous + kChannels), start);

    // At 11 degrees every loudspeaker is evaluated again; only those whose nearest direction
    // differs switch.
    r.update(11.0f);
    int switched = 0;
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(r.current[c], nearest_direction(c, 11.0)) << c;
        EXPECT_EQ(r.changed[c], r.current[c] != start[c] ? 1 : 0) << c;
        switched += r.changed[c];
    }
    EXPECT_GT(switched, 0);
    EXPECT_LT(switched, kChannels);
    // One more degree: those that switched hold, the others keep being tested.
    r.update(12.0f);
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(r.current[c], nearest_direction(c, 12.0)) << c;
}

TEST(SpacDiffuseLayout, TurningThroughTheBackIsASmallTurn) {
    Rings r;
    r.update(175.0f);
    r.update(-179.0f);  // 6 degrees on, across +-180
    EXPECT_EQ(r.changes(), std::vector<int>(kChannels, 0));
    // A full sweep across the back in 2-degree steps: every loudspeaker always sits on a
    // direction no more than its hysteresis away from the nearest one.
    for (float yaw = 160.0f; yaw < 560.0f; yaw += 2.0f) {
        const float wrapped = yaw > 180.0f ? yaw - 360.0f : yaw;
        r.update(wrapped);
        for (int c = 0; c < kChannels; ++c) {
            const bool upper = c >= kRing;
            const double room = (upper ? 22.5 : 67.5) + 90.0 * (c % kRing);
            double off =
                std::fmod(std::fabs(room - wrapped - kMeasuredAzimuthDeg[r.current[c]]), 360.0);
            off = std::min(off, 360.0 - off);
            // The stored directions of a ring lie at most 45 degrees apart; a loudspeaker may lag
            // its nearest direction by the 10-degree hysteresis.
            EXPECT_LE(off, 22.5 + 10.0 + 1e-3) << c << " at " << wrapped;
        }
    }
}

TEST(SpacDiffuseLayout, EqualDistancesKeepTheLowerCandidate) {
    for (float sign : {1.0f, -1.0f}) {
        std::vector<float> azimuths(36, 3.0f);
        azimuths[3] = sign * 0.3f;   // candidate 0
        azimuths[4] = -sign * 0.3f;  // candidate 1, exactly as far on the other side
        Rings r(azimuths);
        // With the head turned to lower loudspeaker 0's room azimuth it stands straight ahead.
        spac_diffuse_layout_update(r.layout, r.layout->lowerRing[0], r.current, r.previous,
                                   r.changed);
        EXPECT_EQ(r.current[0], 3) << sign;
    }
}

TEST(SpacDiffuseLayout, RingSizesAndCandidatesOutsideTheTablesAreRefused) {
    SpacDiffuseLayout* l = nullptr;
    EXPECT_EQ(spac_diffuse_layout_create(&l, 5, 9, 1), -1);
    EXPECT_EQ(spac_diffuse_layout_create(&l, 4, 10, 1), -1);
    EXPECT_EQ(l, nullptr);
    // Ring size 3: lower at 0, 120, 240 degrees, upper at 60, 180, 300.
    ASSERT_EQ(spac_diffuse_layout_create(&l, 3, 9, 1), 0);
    spac_diffuse_layout_init(l, stored_azimuths().data());
    EXPECT_NEAR(rad_to_deg(l->lowerRing[2]), -120.0, 1e-4);
    EXPECT_NEAR(rad_to_deg(l->upperRing[1]), 180.0, 1e-4);
    spac_diffuse_layout_free(l);
}

// Array model and synthesis for a pairing.
struct Pairing {
    Pairing(int tuning, int directions, int diffuse) {
        EXPECT_EQ(spac_array_model_create(&model, 32, 8, directions, 20, 1024, tuning), 0);
        EXPECT_EQ(spac_synthesis_create(&synthesis, directions, diffuse, 8, 32, 15, 513, true,
                                        false, tuning),
                  0);
    }
    ~Pairing() {
        spac_synthesis_free(synthesis);
        spac_array_model_free(model);
    }
    double mic_elevation(int m) const {
        return std::atan2(model->micZ[m], std::hypot(model->micX[m], model->micY[m]));
    }
    SpacArrayModel* model = nullptr;
    SpacSynthesisState* synthesis = nullptr;
};

TEST(SpacDiffuseLayout, RingLoudspeakersGetDistinctMicrophonesOfTheirHemisphere) {
    for (int tuning : {0, 1}) {
        Pairing p(tuning, 36, kChannels);
        Rings r;
        spac_diffuse_layout_assign_mics(r.layout, p.model, p.synthesis);
        const std::set<int> mics(p.synthesis->diffuseMic.begin(), p.synthesis->diffuseMic.end());
        EXPECT_EQ(mics.size(), 8u) << tuning;
        for (int c = 0; c < kChannels; ++c)
            EXPECT_EQ(p.mic_elevation(p.synthesis->diffuseMic[c]) > 0, c >= kRing)
                << tuning << " channel " << c;
    }
    // On the cube each ring loudspeaker lies 22.5 degrees from one microphone of its ring.
    Pairing cube(1, 36, kChannels);
    Rings r;
    spac_diffuse_layout_assign_mics(r.layout, cube.model, cube.synthesis);
    EXPECT_EQ(cube.synthesis->diffuseMic, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(SpacDiffuseLayout, LoudspeakerPairingUsesEveryMicrophoneOrEveryLoudspeaker) {
    for (int speakers : {2, 4, 5, 7, 8, 10, 13, 14}) {
        const int diffuse = std::min(8, speakers);
        Pairing p(1, speakers, diffuse);
        std::vector<float> az(speakers), el(speakers);
        default_loudspeaker_positions(az.data(), el.data(), speakers);
        for (int i = 0; i < speakers; ++i)
            spac_array_model_set_direction(p.model, i, rad_to_deg(az[i]), rad_to_deg(el[i]));
        std::vector<int32_t> speakerOf(diffuse, -1);
        spac_assign_diffuse_loudspeakers(p.model, speakerOf.data(), p.synthesis);
        const std::set<int> usedMics(p.synthesis->diffuseMic.begin(),
                                     p.synthesis->diffuseMic.end());
        const std::set<int> usedSpeakers(speakerOf.begin(), speakerOf.end());
        EXPECT_EQ(static_cast<int>(usedMics.size()), diffuse) << speakers;
        EXPECT_EQ(static_cast<int>(usedSpeakers.size()), diffuse) << speakers;
        EXPECT_TRUE(std::is_sorted(speakerOf.begin(), speakerOf.end())) << speakers;
        EXPECT_GE(*usedSpeakers.begin(), 0);
        EXPECT_LT(*usedSpeakers.rbegin(), speakers);
    }
}

}  // namespace
}  // namespace vrprocessor
