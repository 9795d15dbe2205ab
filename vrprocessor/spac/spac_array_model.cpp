/*
 * Turns the stored array tables and a frame size into one record that the later stages read.
 * Creation checks the counts, copies bands, microphone positions and input order, and computes the
 * phase tables; the output directions start at zero and the microphone triangulation starts
 * absent. Separate calls fill those two in afterwards, the triangulation from the positions copied
 * at creation. The triangulation has to be released before the record is freed, since freeing
 * deletes the record without following that pointer.
 */
#include "vrprocessor/spac/spac_array_model.h"

#include <cmath>
#include <new>
#include <utility>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/spac/triangle_lookup.h"

namespace vrprocessor {
namespace {

// 2 pi as the delay tables form their angles (the single-precision value).
constexpr float kTwoPiF = 6.2831854820251465f;
// -pi/4: the square arrangement's horizontal axes are turned by 45 degrees against the fixed
// microphone sums of the low-band analysis.
constexpr float kSquareAzimuthOffset = -0.78539819f;

}  // namespace

int spac_array_model_create(SpacArrayModel** out, int bandCount, int micCount, int directionCount,
                            int delayCount, int fftSize, int tuning) {
    *out = nullptr;
    // The upper limits on bands and microphones bound the table copies below; a larger count would
    // read past the stored arrays. Zero directions is valid and leaves both direction arrays
    // empty.
    if (bandCount < 1 || bandCount > kSpacBands || micCount < 1 || micCount > kSpacMaxMics ||
        directionCount < 0 || delayCount < 1 || delayCount > kSpacMaxDelays || fftSize < 2)
        return -1;
    auto* m = new (std::nothrow) SpacArrayModel;
    if (!m) return -1;
    m->micCount = micCount;
    m->delayCount = delayCount;
    m->tuning = tuning;
    m->firstDelayBand = kSpacFirstDelayBand;
    m->bandCount = bandCount;
    m->fftSize = fftSize;

    m->bandEdge.assign(spac_tables::kBandEdge, spac_tables::kBandEdge + bandCount);
    m->bandFrequency.assign(spac_tables::kBandFrequency, spac_tables::kBandFrequency + bandCount);

    const float(*positions)[3] = spac_tables::mic_positions(tuning);
    for (int i = 0; i < micCount; ++i) {
        m->micX.push_back(positions[i][0]);
        m->micY.push_back(positions[i][1]);
        m->micZ.push_back(positions[i][2]);
        m->transportMic.push_back(i);
    }
    const int32_t* order = spac_tables::input_order(tuning);
    m->inputOrder.assign(order, order + micCount);

    m->directionCount = directionCount;
    m->directionAzimuth.assign(static_cast<std::size_t>(directionCount), 0.0f);
    m->directionElevation.assign(static_cast<std::size_t>(directionCount), 0.0f);

    const int bins = fftSize / 2 + 1;
    const float step = kTwoPiF / static_cast<float>(fftSize);
    m->delayCos.assign(static_cast<std::size_t>(delayCount), std::vector<float>(bins));
    m->delaySin.assign(static_cast<std::size_t>(delayCount), std::vector<float>(bins));
    for (int d = 0; d < delayCount; ++d)
        for (int k = 0; k < bins; ++k) {
            // With fftSize 1024, candidate 6 at bin 256 gives 2 * 2 pi / 1024 * 256 = pi, so cos
            // is -1 and sin about 0. Candidate 4 has angle 0 in every bin and shifts nothing.
            const float angle =
                static_cast<float>(d - kSpacZeroDelayIndex) * step * static_cast<float>(k);
            m->delayCos[d][k] = static_cast<float>(std::cos(static_cast<double>(angle)));
            m->delaySin[d][k] = static_cast<float>(std::sin(static_cast<double>(angle)));
        }

    // Rounds up to a multiple of 8: 20 candidates give 27 / 8 = 3, times 8 = 24, hence four zeros
    // at the end of each row.
    m->delayStride = (delayCount + 7) / 8 * 8;
    m->delayCosByBin.assign(static_cast<std::size_t>(bins) * m->delayStride, 0.0f);
    m->delaySinByBin.assign(static_cast<std::size_t>(bins) * m->delayStride, 0.0f);
    for (int k = 0; k < bins; ++k)
        for (int d = 0; d < delayCount; ++d) {
            // Bin-major copy: with a stride of 24, candidate 6 of bin 2 lands at 2 * 24 + 6 = 54.
            // Readers must step by delayStride, not delayCount.
            m->delayCosByBin[static_cast<std::size_t>(k) * m->delayStride + d] = m->delayCos[d][k];
            m->delaySinByBin[static_cast<std::size_t>(k) * m->delayStride + d] = m->delaySin[d][k];
        }

    m->azimuthOffset = tuning == spac_tables::kSquareTuning ? kSquareAzimuthOffset : 0.0f;
    *out = m;
    return 0;
}

void spac_array_model_free(SpacArrayModel* model) {
    delete model;
}

int spac_array_model_build_mic_panner(SpacArrayModel* model) {
    if (!model) return -1;
    std::vector<float> azimuthDeg(static_cast<std::size_t>(model->micCount));
    std::vector<float> elevationDeg(static_cast<std::size_t>(model->micCount));
    for (int i = 0; i < model->micCount; ++i) {
        const double x = model->micX[i], y = model->micY[i], z = model->micZ[i];
        // A microphone at (1, 1, 1) gets azimuth 45 and elevation atan2(1, 1.414), about 35.26
        // degrees.
        azimuthDeg[i] = static_cast<float>(std::atan2(y, x) / kPiFD * 180.0);
        elevationDeg[i] =
            static_cast<float>(std::atan2(z, std::sqrt(x * x + y * y)) / kPiFD * 180.0);
    }
    // Exact float equality works as the key because unchanged positions pass through the same
    // arithmetic and give identical degrees.
    if (model->micPanner && azimuthDeg == model->micPannerAzimuthDeg &&
        elevationDeg == model->micPannerElevationDeg)
        return 0;
    // This also clears the stored degrees, and they are set again only after a successful build,
    // so a failed build leaves no stale key and the next call tries again.
    spac_array_model_release_mic_panner(model);
    triangle_lookup_build(&model->micPanner, azimuthDeg.data(), elevationDeg.data(),
                          model->micCount);
    if (!model->micPanner) return -1;
    model->micPannerAzimuthDeg = std::move(azimuthDeg);
    model->micPannerElevationDeg = std::move(elevationDeg);
    return 0;
}

void spac_array_model_release_mic_panner(SpacArrayModel* model) {
    if (!model) return;
    triangle_lookup_free(model->micPanner);
    model->micPanner = nullptr;
    model->micPannerAzimuthDeg.clear();
    model->micPannerElevationDeg.clear();
}

void spac_array_model_set_direction(SpacArrayModel* model, int index, float azimuthDeg,
                                    float elevationDeg) {
    if (!model || index < 0 || index >= model->directionCount) return;
    // 90 degrees becomes 0.5 * pi = 1.5708. Angles are not wrapped: 270 is kept as 4.7124.
    model->directionAzimuth[index] = azimuthDeg / 180.0f * kPiF;
    model->directionElevation[index] = elevationDeg / 180.0f * kPiF;
}

void spherical_to_cartesian(float* x, float* y, float* z, float azimuth, float elevation,
                            float distance) {
    // Horizontal share of the distance: at elevation 60 degrees and distance 2, x and y lie on a
    // circle of radius 1 and z is 1.732.
    const float c = std::cos(elevation);
    *x = std::cos(azimuth) * c * distance;
    *y = std::sin(azimuth) * c * distance;
    *z = std::sin(elevation) * distance;
}

}  // namespace vrprocessor
