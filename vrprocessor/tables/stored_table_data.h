#pragma once
// The stored filter tables of the binaural renderers. The values are generated at build time by
// vrprocessor/tablegen from measured head-related data; only the loaders (stored_tables.h) read
// them. Every table is row after row: row r, column j is element r * (row length) + j.
#include "vrprocessor/tables/measured_directions.h"

namespace vrprocessor {
namespace stored {

// Ear spectra: 1024-point transform, 513 bins, one row per measured direction.
constexpr int kEarTransform = 1024;
constexpr int kEarBins = kEarTransform / 2 + 1;
// Virtual-loudspeaker responses: 4096-point transform, 2049 bins.
constexpr int kSpeakerTransform = 4096;
constexpr int kSpeakerBins = kSpeakerTransform / 2 + 1;
// Direction grid: 180 azimuth steps of 2 degrees x 37 elevation steps of 5 degrees.
constexpr int kGridAzimuthSteps = 180;
constexpr int kGridElevationSteps = 37;
constexpr int kGridPoints = kGridAzimuthSteps * kGridElevationSteps;

extern const float kEarLeftRe[kMeasuredDirectionCount * kEarBins];
extern const float kEarLeftIm[kMeasuredDirectionCount * kEarBins];
extern const float kEarRightRe[kMeasuredDirectionCount * kEarBins];
extern const float kEarRightIm[kMeasuredDirectionCount * kEarBins];

extern const float kSpeaker8Re[8 * kSpeakerBins];
extern const float kSpeaker8Im[8 * kSpeakerBins];
extern const float kSpeaker12Re[12 * kSpeakerBins];
extern const float kSpeaker12Im[12 * kSpeakerBins];

// Row k: the panning gain of measured direction k at every grid point.
extern const float kDirectionGrid[kMeasuredDirectionCount * kGridPoints];

}  // namespace stored
}  // namespace vrprocessor
