#pragma once
// Vector base amplitude panning onto a loudspeaker layout. The layout is triangulated once and a
// gain table is precomputed on a 2-degree (azimuth) by 5-degree (elevation) grid; a look-up then
// yields the gains of at most three loudspeakers. Layouts without loudspeakers high above or far
// below receive virtual loudspeakers at the poles; exactly two loudspeakers use a pair panner.
// Angles are single-precision degrees. Built on the set-up thread, read on the processing thread.

namespace vrprocessor {

struct LoudspeakerPanner;

// Pole handling of the triangulated panner.
enum PannerPoleMode {
    kPoleReal = 0,     // a real loudspeaker covers the pole (or no virtual loudspeakers are used)
    kPoleSpread = 1,   // a virtual pole loudspeaker whose share is spread over its neighbours
    kPoleDropped = 2,  // a virtual pole loudspeaker whose share is dropped (look-ups are clamped)
};

// Builds with the hemisphere rule (no triangle spans loudspeakers above and below the horizon).
// Stores the panner, or null for an unusable layout, in *holder.
void loudspeaker_panner_create(LoudspeakerPanner** holder, const float* azimuths,
                               const float* elevations, int count, int useVirtual);
// Builds without virtual loudspeakers and without the hemisphere rule.
void loudspeaker_panner_create_b(LoudspeakerPanner** holder, const float* azimuths,
                                 const float* elevations, int count);
// Common builder; variant 0 as loudspeaker_panner_create, 1 as loudspeaker_panner_create_b.
// Null for fewer than 2 or more than 26 loudspeakers, a pair the geometry check refuses, or a
// layout without a single triangle.
void loudspeaker_panner_build(LoudspeakerPanner** holder, const float* azimuths,
                              const float* elevations, int count, int useVirtual, int variant);
// Builds like loudspeaker_panner_create_b for a measured direction set of 3 to 64 directions
// (more than a layout may hold). The stored direction grid of the binaural renderers is made
// with it at build time; null as for a layout that yields no triangle.
void loudspeaker_panner_create_direction_set(LoudspeakerPanner** holder, const float* azimuths,
                                             const float* elevations, int count);
// Fills gains[0..count-1] (count as built) for a direction in degrees; a non-finite direction
// gives all zeros.
void loudspeaker_panner_gains(const LoudspeakerPanner* panner, float azimuth, float elevation,
                              float* gains);
void loudspeaker_panner_free(LoudspeakerPanner* panner);

// Introspection for tests and traces.
struct LoudspeakerPannerInfo {
    int dimensionality;  // 0 triangulated, 1 pair
    int count;           // real loudspeakers
    int topMode;         // PannerPoleMode
    int bottomMode;
    float maxElevation;  // look-up clamp, degrees
    float minElevation;
    int triangleCount;
};
LoudspeakerPannerInfo loudspeaker_panner_info(const LoudspeakerPanner* panner);
// The three table gains and loudspeaker indices of a cell (row: azimuth 2·row degrees,
// column: elevation 5·column − 90 degrees). Returns false for a cell outside the table.
bool loudspeaker_panner_cell(const LoudspeakerPanner* panner, int row, int column, float* gains,
                             int* indices);

}  // namespace vrprocessor
