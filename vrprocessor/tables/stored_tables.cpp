#include "vrprocessor/tables/stored_tables.h"

#include <algorithm>
#include <cstring>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/tables/stored_table_data.h"

namespace vrprocessor {
namespace {

// The 12-loudspeaker set serves every request for more than this many loudspeakers.
constexpr int kSmallSpeakerSet = 8;
constexpr int kLargeSpeakerSet = 12;

int limit(int value, int stored) {
    return std::clamp(value, 0, stored);
}

void copy_row(float* dst, const float* table, int row, int rowLength, int n) {
    std::memcpy(dst, table + static_cast<std::size_t>(row) * rowLength, sizeof(float) * n);
}

}  // namespace

void load_hrtf_spectra(Spectrum* pairs, int bins, int count) {
    const bool small = count <= kSmallSpeakerSet;
    const float* re = small ? stored::kSpeaker8Re : stored::kSpeaker12Re;
    const float* im = small ? stored::kSpeaker8Im : stored::kSpeaker12Im;
    const int rows = limit(count, small ? kSmallSpeakerSet : kLargeSpeakerSet);
    const int n = limit(bins, stored::kSpeakerBins);
    for (int r = 0; r < rows; ++r) {
        copy_row(pairs[r].re, re, r, stored::kSpeakerBins, n);
        copy_row(pairs[r].im, im, r, stored::kSpeakerBins, n);
    }
}

void load_direction_grid(float** rows, int count, int width) {
    const int n = limit(width, stored::kGridPoints);
    const int r = limit(count, kMeasuredDirectionCount);
    for (int k = 0; k < r; ++k)
        copy_row(rows[k], stored::kDirectionGrid, k, stored::kGridPoints, n);
}

void load_direction_band_tables(Spectrum* left, Spectrum* right, int bins, int count,
                                float* azimuths, float* elevations) {
    const int rows = limit(count, kMeasuredDirectionCount);
    const int n = limit(bins, stored::kEarBins);
    for (int r = 0; r < rows; ++r) {
        azimuths[r] = static_cast<float>(kMeasuredAzimuthDeg[r] / 180.0 * kPiFD);
        elevations[r] = static_cast<float>(kMeasuredElevationDeg[r] / 180.0 * kPiFD);
    }
    for (int r = 0; r < rows; ++r) {
        copy_row(left[r].re, stored::kEarLeftRe, r, stored::kEarBins, n);
        copy_row(left[r].im, stored::kEarLeftIm, r, stored::kEarBins, n);
        copy_row(right[r].re, stored::kEarRightRe, r, stored::kEarBins, n);
        copy_row(right[r].im, stored::kEarRightIm, r, stored::kEarBins, n);
    }
}

int classify_tuning_name(const std::string& name) {
    if (name == "tz1") return kTuningTz1;
    if (name == "tz0") return kTuningTz0;
    if (name == "tz1AnalysisMicEq") return kTuningTz1AnalysisMicEq;
    return kTuningOther;
}

}  // namespace vrprocessor
