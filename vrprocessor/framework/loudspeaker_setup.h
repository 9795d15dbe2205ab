#pragma once
// Output loudspeaker geometry: default directions by channel count, the output set-up carried
// inside a processor configuration, and the check that a custom layout can be rendered.
// Angles are degrees at every function here; LoudspeakerSetup stores radians (double).
#include <memory>
#include <vector>

namespace vrprocessor {

// Largest channel count the library accepts anywhere (input channels, layouts).
constexpr int kMaxChannels = 32;

// Writes `count` default directions in radians: the layout the host means when it gives only a
// channel count. Counts without a table row get (0, 0) for every channel; count <= 0 writes
// nothing. azimuths/elevations: count floats each.
void default_loudspeaker_positions(float* azimuths, float* elevations, int count);

class LoudspeakerSetup {
public:
    // Result of the operations below.
    static constexpr int kOk = 0;
    static constexpr int kRefused = 1;

    // Makes a set-up with the default directions for `count` and stores it in `owner`.
    // Returns kRefused (owner left empty) for a count below 0 or above kMaxChannels.
    static int Create(std::unique_ptr<LoudspeakerSetup>& owner, int count);
    static void Destroy(std::unique_ptr<LoudspeakerSetup>& owner);
    // Deep copy; a null source frees the target.
    static void CopyAssign(std::unique_ptr<LoudspeakerSetup>& target,
                           const LoudspeakerSetup* source);
    // Takes the source's set-up and frees the target's.
    static void MoveAssign(std::unique_ptr<LoudspeakerSetup>& target,
                           std::unique_ptr<LoudspeakerSetup>& source);

    // Sets the count and the default directions for it. A count below 0 or above kMaxChannels is
    // refused and changes nothing.
    int SetDefaults(int count);
    // Degrees; kRefused for an index outside 0..count-1.
    int GetPosition(int index, double& azimuthDeg, double& elevationDeg) const;
    // Degrees; kRefused for an index out of range, azimuth outside -180..180 or elevation
    // outside -90..90.
    int SetPosition(int index, double azimuthDeg, double elevationDeg);

    int count() const { return count_; }

private:
    struct Direction {
        double azimuthRad;
        double elevationRad;
    };
    int count_ = 0;
    std::vector<Direction> positions_;
};

// Checks that a custom layout can be rendered; single-precision degrees in, count entries each.
// The first failing rule decides:
//   0 renderable, 1 fewer than 2 loudspeakers, 2 more than 26, 3 horizontal coverage (fewer than
//   three at elevation 0, a gap over 160 degrees, or a stereo pair wider than 80 degrees to a
//   side), 4 an elevation in (0, 20), 5 an elevation in (-20, 0), 6 a pair that is not a
//   left/right pair at elevation 0, 7 two loudspeakers closer than about 10 degrees.
int check_loudspeaker_geometry(const float* azimuths, const float* elevations, int count);

// Geometry check results.
enum GeometryResult {
    kGeometryOk = 0,
    kGeometryTooFew = 1,
    kGeometryTooMany = 2,
    kGeometryHorizontalCoverage = 3,
    kGeometryElevationAbove = 4,
    kGeometryElevationBelow = 5,
    kGeometryStereoPair = 6,
    kGeometryTooClose = 7,
};

}  // namespace vrprocessor
