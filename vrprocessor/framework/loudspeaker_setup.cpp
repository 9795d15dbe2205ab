/*
 * Turns a bare channel count into loudspeaker directions, keeps an editable set of them, and
 * judges whether a custom layout can be rendered. SetDefaults reads the table through
 * default_loudspeaker_positions, which converts its degrees to radians; GetPosition and
 * SetPosition convert between those stored radians and the caller's degrees. The geometry check
 * stands apart: it takes plain degree arrays and never touches a LoudspeakerSetup.
 */
#include "vrprocessor/framework/loudspeaker_setup.h"

#include <cmath>
#include <cstring>

#include "vrprocessor/framework/angles.h"

namespace vrprocessor {
namespace {

// Rows shorter than 14 are zero-filled by aggregate initialization, so an empty elevation list
// means a fully horizontal layout. A row with more channels needs both arrays enlarged.
struct DefaultLayout {
    int count;
    float azimuths[14];
    float elevations[14];
};

// The layouts a bare channel count stands for (degrees, channel order).
const DefaultLayout kDefaultLayouts[] = {
    {2, {30, -30}, {}},
    {4, {45, -45, 135, -135}, {}},
    {5, {30, -30, 0, 110, -110}, {}},
    {7, {30, 0, -30, 90, -90, 150, -150}, {}},
    {8, {0, -45, -90, -135, 180, 135, 90, 45}, {}},
    {10, {30, -30, 90, -90, 150, -150, 45, -45, 135, -135}, {0, 0, 0, 0, 0, 0, 30, 30, 30, 30}},
    {13,
     {30, 0, -30, 90, -90, 150, -150, 30, 0, -30, 110, -110, 0},
     {0, 0, 0, 0, 0, 0, 0, 30, 30, 30, 30, 30, 90}},
    {14,
     {30, -30, 90, -90, 150, -150, 45, -45, 135, -135, 45, -45, 135, -135},
     {0, 0, 0, 0, 0, 0, 30, 30, 30, 30, -25, -25, -25, -25}},
};

const DefaultLayout* find_default(int count) {
    for (const auto& l : kDefaultLayouts)
        if (l.count == count) return &l;
    return nullptr;
}

// Two loudspeakers whose unit vectors have a larger cosine than this are about 10 degrees or
// less apart: the panner cannot separate them.
constexpr float kTooCloseCosine = 0.9849f;
// Widest gap between neighbouring horizontal loudspeakers that still gives a phantom source.
constexpr float kMaxHorizontalGapDeg = 160.0f;
// A stereo pair wider than this to a side leaves a hole in front.
constexpr float kMaxStereoHalfWidthDeg = 80.0f;
// Elevated loudspeakers closer than this to the horizontal plane break the triangulation.
constexpr float kMinElevationDeg = 20.0f;
// Also sizes the stack arrays of the geometry check, which is why the count is tested before
// anything is written to them.
constexpr int kMaxGeometryLoudspeakers = 26;

}  // namespace

void default_loudspeaker_positions(float* azimuths, float* elevations, int count) {
    if (count <= 0) return;
    const DefaultLayout* layout = find_default(count);
    for (int i = 0; i < count; ++i) {
        azimuths[i] = layout ? deg_to_rad(layout->azimuths[i]) : 0.0f;
        elevations[i] = layout ? deg_to_rad(layout->elevations[i]) : 0.0f;
    }
}

int LoudspeakerSetup::Create(std::unique_ptr<LoudspeakerSetup>& owner, int count) {
    auto setup = std::make_unique<LoudspeakerSetup>();
    // The owner is assigned only after the defaults succeed, so a refused count leaves whatever it
    // held.
    if (setup->SetDefaults(count) != kOk) return kRefused;
    owner = std::move(setup);
    return kOk;
}

void LoudspeakerSetup::Destroy(std::unique_ptr<LoudspeakerSetup>& owner) {
    owner.reset();
}

void LoudspeakerSetup::CopyAssign(std::unique_ptr<LoudspeakerSetup>& target,
                                  const LoudspeakerSetup* source) {
    if (!source) {
        target.reset();
        return;
    }
    if (target.get() == source) return;
    // The copy is complete before the target's old set-up is freed, so a failed allocation leaves
    // the target as it was.
    target = std::make_unique<LoudspeakerSetup>(*source);
}

void LoudspeakerSetup::MoveAssign(std::unique_ptr<LoudspeakerSetup>& target,
                                  std::unique_ptr<LoudspeakerSetup>& source) {
    if (&target == &source) return;
    target = std::move(source);
}

int LoudspeakerSetup::SetDefaults(int count) {
    // Refusing before the first write keeps the old set-up intact, and the upper bound keeps the
    // fill inside the two kMaxChannels arrays below.
    if (count < 0 || count > kMaxChannels) return kRefused;
    count_ = count;
    positions_.clear();
    if (count == 0) return kOk;
    float az[kMaxChannels];
    float el[kMaxChannels];
    default_loudspeaker_positions(az, el, count);
    // One entry per channel keeps positions_.size() equal to count_, the range that GetPosition
    // and SetPosition accept. A count without a table row, such as 6, still gets six entries, all
    // at (0, 0).
    for (int i = 0; i < count; ++i) positions_.push_back({az[i], el[i]});
    return kOk;
}

int LoudspeakerSetup::GetPosition(int index, double& azimuthDeg, double& elevationDeg) const {
    if (index < 0 || index >= count_ || index >= static_cast<int>(positions_.size()))
        return kRefused;
    azimuthDeg = positions_[index].azimuthRad * 180.0 / kPiFD;
    elevationDeg = positions_[index].elevationRad * 180.0 / kPiFD;
    return kOk;
}

int LoudspeakerSetup::SetPosition(int index, double azimuthDeg, double elevationDeg) {
    if (index < 0 || index >= count_ || index >= static_cast<int>(positions_.size()))
        return kRefused;
    // Written as negated ranges so that NaN is refused too.
    if (!(azimuthDeg >= -180.0 && azimuthDeg <= 180.0)) return kRefused;
    if (!(elevationDeg >= -90.0 && elevationDeg <= 90.0)) return kRefused;
    positions_[index] = {azimuthDeg / 180.0 * kPiFD, elevationDeg / 180.0 * kPiFD};
    return kOk;
}

// Rules run in a fixed order and the first failure is returned, so a layout that breaks several
// reports only the earliest. Angles must be in degrees, not the radians that
// default_loudspeaker_positions writes.
int check_loudspeaker_geometry(const float* azimuths, const float* elevations, int count) {
    if (count > kMaxGeometryLoudspeakers) return kGeometryTooMany;
    if (count <= 1) return kGeometryTooFew;

    float x[kMaxGeometryLoudspeakers], y[kMaxGeometryLoudspeakers], z[kMaxGeometryLoudspeakers];
    for (int i = 0; i < count; ++i) {
        const float az = azimuths[i] / 180.0f * kPiF;
        const float el = elevations[i] / 180.0f * kPiF;
        x[i] = std::cos(az) * std::cos(el);
        y[i] = std::sin(az) * std::cos(el);
        z[i] = std::sin(el);
    }
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            // The dot product of unit vectors is the cosine of the angle between them. Comparing
            // vectors rather than azimuths also catches loudspeakers near the zenith: azimuths 0
            // and 120 at elevation 90 are the same direction. On the horizon, 0 and 9 degrees give
            // about 0.988 and are refused.
            const float dot = x[i] * x[j] + 0.0f + y[i] * y[j] + z[i] * z[j];
            if (dot > kTooCloseCosine) return kGeometryTooClose;
        }

    if (count == 2) {
        // Order matters: {30, -30} passes, while {-30, 30} is refused because the positive azimuth
        // must come first.
        if (!(elevations[0] == 0.0f && elevations[1] == 0.0f && azimuths[0] > 0.0f &&
              azimuths[1] < 0.0f))
            return kGeometryStereoPair;
        if (azimuths[0] > kMaxStereoHalfWidthDeg || azimuths[1] < -kMaxStereoHalfWidthDeg)
            return kGeometryHorizontalCoverage;
        return kGeometryOk;
    }

    float horizontal[kMaxGeometryLoudspeakers];
    int horizontalCount = 0;
    // Only an elevation of exactly 0 counts as horizontal; one of 0.5 is left out here.
    for (int i = 0; i < count; ++i)
        if (elevations[i] == 0.0f) horizontal[horizontalCount++] = azimuths[i];
    if (horizontalCount < 3) return kGeometryHorizontalCoverage;

    for (int i = 0; i < horizontalCount; ++i) {
        bool hasNeighbour = false;
        for (int j = 0; j < horizontalCount && !hasNeighbour; ++j) {
            // Measures the gap in the direction of increasing azimuth, wrapped to a non-negative
            // angle. From 110 to -110 the difference is -220, which becomes 140 and passes; from
            // 90 to -90 it becomes 180 and does not.
            float d = horizontal[j] - horizontal[i];
            // One step instead of a loop: a non-finite angle must not spin forever.
            if (d < 0.0f) d += 360.0f * std::ceil(-d / 360.0f);
            hasNeighbour = d > 0.0f && d <= kMaxHorizontalGapDeg;
        }
        if (!hasNeighbour) return kGeometryHorizontalCoverage;
    }

    for (int i = 0; i < count; ++i) {
        if (elevations[i] > 0.0f && elevations[i] < kMinElevationDeg)
            return kGeometryElevationAbove;
        if (elevations[i] < 0.0f && elevations[i] > -kMinElevationDeg)
            return kGeometryElevationBelow;
    }
    return kGeometryOk;
}

}  // namespace vrprocessor
