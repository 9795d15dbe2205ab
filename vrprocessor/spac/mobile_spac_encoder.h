#pragma once
// Mobile spatial-capture encoder: a direction and a direct-to-total ratio for each of 32 bands
// from the three or four microphones of a small device (tables/mobile_spac_devices.h), one
// block of 1024 frames at 48 kHz at a time.
//
// The analysis (mobile_spac_analysis.cpp) works on microphone pairs of the planes it is handed:
// planes 2 and 1 are the horizontal pair (a, b), plane 0 the third microphone that tells front
// from back, and with four microphones planes 2 and 3 the vertical pair. The processors hand
// their inputs over in the order 2, 1, 0 (, 3), so in their terms inputs 0 and 1 are the
// horizontal pair, input 2 the third and inputs 0 and 3 the vertical pair.
//
// Per band and block, in steps of one sample (half a sample for devices with lag scale 0.5):
// the lag that maximises the pair's steered cross-spectrum gives the azimuth (and the vertical
// pair the elevation); the height of that peak against the diffuse-field coherence at the
// pair's spacing gives the ratio; a quarter-sample search of the pair's mid signal against the
// third microphone decides front or back. Bands 0 .. 8, 30 and 31 carry no direction.
//
// Made on the set-up thread; one call per block on the processing thread, no allocation.

namespace vrprocessor {

struct MixFftPlan;
struct SourceDirections;

constexpr int kMobileBlock = 1024;
constexpr int kMobileFft = 2048;
constexpr int kMobileLagTableLags = 41;   // integer lags 0 .. 40
constexpr int kMobileLagTableBins = 100;  // bins 1 .. 99 used
constexpr int kMobileFineBins = 750;
// Four spectra of 2048 bins (re, im), the frame, and the mid signal.
constexpr int kMobileScratchFloats = 4 * 2 * 2048 + 2048 + 2 * 1024;

struct MobileSpacDevice;

struct MobileSpacEncoder {
    int deviceIndex;
    const MobileSpacDevice* device;
    const int* edges;   // the device's band-edge row, 33 entries
    float spacing;      // horizontal pair, doubled for lag scale 0.5
    float spacing2;     // vertical pair (0 with three microphones), doubled likewise
    float* history[4];  // 1024 each: the previous block of every microphone
    float* window;      // 2048
    float* stepRe;      // per bin: e^(-j 2 pi k s / 2048), s = lag scale
    float* stepIm;
    float* lagRe;  // 41 x 100: e^(-j 2 pi k L s / 2048)
    float* lagIm;
    float* fineRe;  // (R + 16) x 750: e^(-j 2 pi k (r / 4) / 2048)
    float* fineIm;
    int fineLags;  // R + 15
    MixFftPlan* plan;
    float* scratch;  // work of one block: spectra of every microphone, mid signal

    // Results of the last block, per band (for inspection):
    int horizontalLag[32];  // L1 in steps, kMobileNoLag where none was found
    int verticalLag[32];    // L2 in steps, 0 where none
    float coherence[32];
    int front[32];  // 1 in front, 0 behind
};

constexpr int kMobileNoLag = 100;

// Returns 1 with the encoder made for the device name, or 0 with *out null for a name outside
// the table (device index 0: no geometry to analyse with) or when memory runs out (then
// "Unable to create SPAC encoder data" goes to the standard error stream).
int mobile_spac_encoder_create(MobileSpacEncoder** out, const char* deviceName);
void mobile_spac_encoder_free(MobileSpacEncoder* e);

// One block: 3 or 4 planes of 1024 frames in the order described above. Writes azimuth,
// elevation and ratio (`value`) of band b into entry b of `bands` (32 entries). Another channel
// count, or a device with another microphone count, writes nothing.
void mobile_spac_encoder_analyse(MobileSpacEncoder* e, SourceDirections* bands,
                                 const float* const* planes, int channels);

// out[b] = (edge[b + 1] - 0.5) / 2048 x 48000, 1024 standing for edge[32]. -1 for a null
// encoder or a count other than 32, else 0.
int mobile_spac_encoder_band_frequencies(const MobileSpacEncoder* e, float* out, int count);
// out[b] = (edge[b] + edge[b + 1]) / 2 / 2048 x 48000, 1024 standing for edge[32].
int mobile_spac_encoder_band_centres(const MobileSpacEncoder* e, float* out, int count);
// The device's equaliser at each frequency: its first gain at or below 60 Hz, its last at or
// above 13500 Hz, linear between the centres around the frequency otherwise.
int mobile_spac_encoder_band_equaliser(const MobileSpacEncoder* e, float* out,
                                       const float* frequency, int count);
// The first `count` microphones' directions (radians) and distances (metres); -1 without
// copying anything for a null encoder or more microphones than the device has.
int mobile_spac_encoder_channel_geometry(const MobileSpacEncoder* e, float* azimuth,
                                         float* elevation, float* distance, int count);

}  // namespace vrprocessor
