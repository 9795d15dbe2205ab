#pragma once
// The stored tables of the low-complexity renderers. The values are generated at build time by
// vrprocessor/tablegen (vek_lc_tablegen): the direction table from measured head-related data,
// the filterbank prototypes and the reverberation tail by design.

namespace vrprocessor {
namespace stored {

// Direction table: 25 planes of 90 azimuths (0, 4, ... 356 degrees, positive to the left) x 37
// elevations (-90, -85, ... 90 degrees). Element (plane, a, e) is at plane * 3330 + a * 37 + e.
// Planes 0 .. 23: the linear magnitude of the left ear at the 24 critical-band centres
// (critical_bands.h), normalised so that plane 0 averages 1 over the sphere. Plane 24: the
// interaural delay in milliseconds, left arrival minus right (negative for sources on the left).
constexpr int kLcGridAzimuths = 90;
constexpr int kLcGridElevations = 37;
constexpr int kLcGridPlanePoints = kLcGridAzimuths * kLcGridElevations;
constexpr int kLcGridMagnitudePlanes = 24;
constexpr int kLcGridDelayPlane = 24;
constexpr int kLcGridPlanes = 25;
extern const float kLcDirectionTable[kLcGridPlanes * kLcGridPlanePoints];

// Filterbank prototypes, 10240 samples each, row per window variant. Row 0 is symmetric about
// sample 5120 and row 1 is a low-delay design peaking at sample 2784; both peak at exactly 1.0.
constexpr int kLcPrototypeLength = 10240;
constexpr int kLcPrototypeCount = 2;
extern const float kLcPrototypes[kLcPrototypeCount * kLcPrototypeLength];

// Late-reverberation tail: two rows (left, right) of 16384 frames at 48 kHz, different noise that
// decays band by band; RMS about 0.32 over frames 0 .. 2047, 0.08 over 2048 .. 4095 and 0.0017
// over the last 2048.
constexpr int kLcTailLength = 16384;
constexpr int kLcTailRows = 2;
extern const float kLcReverbTail[kLcTailRows * kLcTailLength];

}  // namespace stored
}  // namespace vrprocessor
