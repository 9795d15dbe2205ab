/*
 * Judges the values of a metadata configuration in two stages, the band gains and then the
 * microphone geometry, and gives the first reason for refusal as a constant string, or null. The
 * yes/no functions run the same stages, so their answers cannot differ from the words. The costly
 * step, building a panner to see whether the directions triangulate, comes last and keeps its
 * latest verdict per thread.
 */
#include "audiodecoder/vraudio/spac_config_check.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "vrprocessor/dsp/loudspeaker_panner.h"
#include "vrprocessor/spac/spac_array_model.h"

namespace vraudio {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Both limits are inclusive, so a gain of exactly 0 passes here; whether the bands together are
// too quiet is judged from their sum.
bool gain_usable(float gain, float largest) {
    return std::isfinite(gain) && gain >= 0.0f && gain <= largest;
}

// The renderers turn the configuration's angles and distance into a position and take the
// microphone's direction back from it (spac_array_model_build_mic_panner), so a distance of 0
// puts every such microphone straight ahead; the check sees the same directions.
bool microphones_triangulate(const vrprocessor::SpacMetadataConfig& c) {
    // Needs the three channel arrays to be equally long and finite, which geometry_refusal
    // establishes before it calls this.
    const std::size_t n = c.channelAzimuth.size();
    std::vector<float> azimuthDeg(n), elevationDeg(n);
    for (std::size_t i = 0; i < n; ++i) {
        float x, y, z;
        vrprocessor::spherical_to_cartesian(&x, &y, &z, c.channelAzimuth[i], c.channelElevation[i],
                                            c.channelDistance[i]);
        const double dx = x, dy = y, dz = z;
        azimuthDeg[i] = static_cast<float>(std::atan2(dy, dx) / kPi * 180.0);
        elevationDeg[i] =
            static_cast<float>(std::atan2(dz, std::sqrt(dx * dx + dy * dy)) / kPi * 180.0);
    }
    // Building a panner costs thousands of gain evaluations; a thread that checks the same
    // directions again (a renderer set up anew for the same array) reuses its last verdict.
    struct Verdict {
        std::vector<float> azimuthDeg, elevationDeg;
        bool triangulates = false;
    };
    // One verdict per thread needs no lock. It starts with empty directions and false, so a
    // thread's first check of a configuration without channels is refused without building a
    // panner.
    thread_local Verdict last;
    if (azimuthDeg == last.azimuthDeg && elevationDeg == last.elevationDeg)
        return last.triangulates;
    // Starts null, so a pointer still null after the call means that no panner could be built. The
    // panner itself is not kept, only that answer.
    vrprocessor::LoudspeakerPanner* panner = nullptr;
    vrprocessor::loudspeaker_panner_create_b(&panner, azimuthDeg.data(), elevationDeg.data(),
                                             static_cast<int>(n));
    vrprocessor::loudspeaker_panner_free(panner);
    last = Verdict{std::move(azimuthDeg), std::move(elevationDeg), panner != nullptr};
    return last.triangulates;
}

const char* gains_refusal(const vrprocessor::SpacMetadataConfig& c, bool eightChannel) {
    // The loop below indexes both arrays by the same band, so their counts must agree first.
    if (c.directGain.size() != c.diffuseGain.size())
        return "its direct and diffuse gains differ in count";
    const std::size_t bands = c.directGain.size();
    bool anyBand = false;
    double power = 0.0;  // the bands' gains squared, summed
    for (std::size_t b = 0; b < bands; ++b) {
        // Both gains must be in range whichever renderer is meant, even the direct gain that the
        // low-complexity one does not play.
        if (!gain_usable(c.directGain[b], kSpacMaxDirectGain) ||
            !gain_usable(c.diffuseGain[b], kSpacMaxDiffuseGain))
            return "a band gain is not finite, negative or larger than a capture device writes "
                   "(direct 1.4, diffuse 2.0 at most)";
        // For a direct gain of 0.5 and a diffuse gain of 0, the eight-channel renderers count the
        // band at 0.5 and the other at 0, so the same configuration can pass for one and fail for
        // the other.
        const float played =
            eightChannel ? std::max(c.directGain[b], c.diffuseGain[b]) : c.diffuseGain[b];
        anyBand = anyBand || played >= kSpacMinGain;
        power += double(played) * played;
    }
    // Every gain under the least leaves the sum under it too; the words say which it is.
    if (power >= double(kSpacMinGain) * kSpacMinGain * double(bands)) return nullptr;
    // The refusal is already settled; anyBand only chooses between the wording for all bands faint
    // and the one for too few audible bands.
    if (!anyBand)
        return eightChannel ? "every direct and every diffuse gain is 0 or under 0.001, so it "
                              "renders silence"
                            : "every diffuse gain is 0 or under 0.001, and the renderer of "
                              "transports other than eight channels plays each band at its "
                              "diffuse gain, so it renders silence";
    return eightChannel ? "its gains together are under 0.001 (the RMS over the bands of each "
                          "band's larger gain), so it renders a transport at an ordinary level "
                          "under one step of 16-bit output: silence"
                        : "its diffuse gains together are under 0.001 (their RMS over the bands), "
                          "and the renderer of transports other than eight channels plays each "
                          "band at its diffuse gain, so it renders a transport at an ordinary "
                          "level under one step of 16-bit output: silence";
}

const char* geometry_refusal(const vrprocessor::SpacMetadataConfig& c, bool needsTriangulation) {
    const std::size_t n = c.channelAzimuth.size();
    if (c.channelElevation.size() != n || c.channelDistance.size() != n)
        return "its channel directions differ in count";
    for (std::size_t i = 0; i < n; ++i) {
        // Has to come before the triangulation check, which would otherwise compute angles from
        // NaN or infinity.
        if (!std::isfinite(c.channelAzimuth[i]) || !std::isfinite(c.channelElevation[i]) ||
            !std::isfinite(c.channelDistance[i]))
            return "a transport channel's direction or distance is not finite";
    }
    if (needsTriangulation && !microphones_triangulate(c))
        return "its microphone directions span no triangulation, which the eight-channel "
               "renderers need";
    return nullptr;
}

}  // namespace

const char* spac_config_refusal(const vrprocessor::SpacMetadataConfig& c, bool eightChannel) {
    const char* gains = gains_refusal(c, eightChannel);
    // eightChannel also serves as needsTriangulation, since the low-complexity renderer plays
    // without a panner.
    return gains ? gains : geometry_refusal(c, eightChannel);
}

bool spac_config_gains_usable(const vrprocessor::SpacMetadataConfig& c, bool eightChannel) {
    return gains_refusal(c, eightChannel) == nullptr;
}

bool spac_config_geometry_usable(const vrprocessor::SpacMetadataConfig& c,
                                 bool needsTriangulation) {
    return geometry_refusal(c, needsTriangulation) == nullptr;
}

}  // namespace vraudio
