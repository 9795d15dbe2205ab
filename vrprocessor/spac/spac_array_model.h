#pragma once
// What the spatial-capture engine knows about a microphone array and its analysis frame: the 32
// frequency bands of the direction metadata, the microphone positions of the device tuning, the
// output directions of a loudspeaker synthesis, the phase tables of the inter-microphone delay
// search, the transport microphones and the triangulation over the microphones.
//
// The engine works on the short-time spectra of dsp/stft.h: 48000 Hz, frame 1024, hop 512, 513
// bins of 46.875 Hz. Axes: x to the front, y to the left, z up; azimuth = atan2(y, x), elevation
// = atan2(z, sqrt(x² + y²)); radians unless a name ends in Deg.
//
// Made in a processor's Init, read by every stage on the processing thread, freed in Deinit
// (release the triangulation first). Nothing here is shared between processors or locked.
#include <cstdint>
#include <vector>

#include "vrprocessor/tables/spac_array_tables.h"

namespace vrprocessor {

struct TriangleLookup;

// Sizes of the stored tables (tables/spac_array_tables.h).
constexpr int kSpacBands = spac_tables::kBands;
constexpr int kSpacMaxMics = spac_tables::kMics;
// Candidate delays of the delay search: index d shifts by d - 4 samples, so -4 .. +15.
constexpr int kSpacDelayCount = 20;
constexpr int kSpacZeroDelayIndex = 4;
// Most candidates a model holds.
constexpr int kSpacMaxDelays = 64;
// Bands from this one on mix their microphones delay-compensated.
constexpr int kSpacFirstDelayBand = 5;

struct SpacArrayModel {
    TriangleLookup* micPanner = nullptr;  // owned; null until built
    // micCount each: the microphone directions (degrees) micPanner was built from.
    std::vector<float> micPannerAzimuthDeg, micPannerElevationDeg;
    std::vector<int32_t> bandEdge;        // bandCount: last STFT bin of each band
    std::vector<float> bandFrequency;     // bandCount: Hz
    std::vector<float> micX, micY, micZ;  // micCount: positions in table units (one unit is
                                          // half the side of the "tz1" cube)
    // directionCount: loudspeaker directions of a loudspeaker synthesis, radians; zero otherwise.
    std::vector<float> directionAzimuth, directionElevation;
    // delayCount x (fftSize/2 + 1): cos and sin of 2 pi (d - 4) k / fftSize. Multiplying a spectrum
    // by delayCos[d] + j delaySin[d] moves its signal d - 4 samples earlier.
    std::vector<std::vector<float>> delayCos, delaySin;
    // micCount: analysis slot of each input plane; processors store input plane i in slot
    // inputOrder[i]. 5, 1, 4, 0, 7, 3, 6, 2 for tuning 0, identity otherwise.
    std::vector<int32_t> inputOrder;
    int32_t delayCount = 0;
    int32_t firstDelayBand = 0;
    int32_t directionCount = 0;
    int32_t micCount = 0;
    float azimuthOffset = 0.0f;  // added to the low-band analysis azimuths: -pi/4 for tuning 0
    int32_t tuning = 0;
    std::vector<int32_t> transportMic;  // micCount: microphone behind each transport channel
    int32_t bandCount = 0;
    int32_t fftSize = 0;
    // The same phase tables by bin, (fftSize/2 + 1) x delayStride: the delay search weighs every
    // candidate of one bin at once. Each bin's row is padded with zeros from delayCount to
    // delayStride, a whole number of vector registers.
    std::vector<float> delayCosByBin, delaySinByBin;
    int32_t delayStride = 0;
};

// Makes a model of bandCount bands (1..32), micCount microphones (1..8) of the tuning's table,
// directionCount output directions, delayCount delay candidates and fftSize-point frames.
// Returns 0, or -1 with *out null for counts outside the stored tables (bandCount above 32 or
// micCount above 8 included), a negative direction count, delayCount outside 1..kSpacMaxDelays,
// fftSize < 2, or when memory runs out. Processors pass (32, inputs, 36 or the loudspeaker count,
// 20, 1024, tuning).
int spac_array_model_create(SpacArrayModel** out, int bandCount, int micCount, int directionCount,
                            int delayCount, int fftSize, int tuning);
// Frees the arrays and the record, not the triangulation (release that first). Null is ignored.
void spac_array_model_free(SpacArrayModel* model);
// Triangulates the microphone directions into micPanner, replacing any previous one; one built
// from the same directions is kept (the build evaluates the panner over every whole-degree
// direction, a noticeable share of a processor's set-up). 0, or -1 when the model is null or no
// triangulation results (micPanner then stays null).
int spac_array_model_build_mic_panner(SpacArrayModel* model);
// Frees micPanner and clears it; nothing for a null model or pointer.
void spac_array_model_release_mic_panner(SpacArrayModel* model);
// Stores output direction `index` (degrees in, radians kept); other indices are ignored.
void spac_array_model_set_direction(SpacArrayModel* model, int index, float azimuthDeg,
                                    float elevationDeg);

// x = cos(az) cos(el) d, y = sin(az) cos(el) d, z = sin(el) d; radians, single precision.
void spherical_to_cartesian(float* x, float* y, float* z, float azimuth, float elevation,
                            float distance);

}  // namespace vrprocessor
