#pragma once
// The full spatial-capture engine rendered to headphones, as the microphone-array processor
// (kind 3) and the synthesis processor (kind 9) run it. Per 512-frame block:
//   Analyse  STFT of the eight microphone planes (1024-point frames, hop 512);
//   (the processor fills `directions`: its own analysis, or received metadata plus the delay
//    search)
//   Rotate   the band directions into the listener's head frame;
//   Render   gain smoothing, diffuse layout, synthesis into the direct beam with its gains
//            towards the 36 directions per band, and K diffuse spectra with their transients;
//            the direct part: the beam through the gain-weighted ear filters of each band, and
//            the transients through those of their directions, in the STFT domain
//            (stft_ear_filter.h); the diffuse part: STFT synthesis of the K diffuse
//            spectra, each through its virtual loudspeaker's long response joined with the ear
//            responses of the stored direction it currently stands at (room_ear_convolver.h,
//            every loudspeaker's nine candidate directions joined at Build), cross-fading after
//            the ears when a loudspeaker moves. Both parts add into `buffers->left` / `right`.
// Latency: one hop (512 frames).
//
// Built on the set-up thread; every per-block call runs on the processing thread and allocates
// nothing. Angles are radians unless a name says degrees.
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/processors/spac/spac_engine_stages.h"

namespace vrprocessor {

struct SpacDiffuseLayout;
struct RoomEarConvolver;
struct StftEarFilter;

class SpacBinauralEngine : public SpacEngineStages {
public:
    static constexpr int kDirections = 36;  // stored binaural directions

    SpacBinauralEngine() = default;
    ~SpacBinauralEngine() { Free(); }

    // Builds every stage for `inputs` microphones (6 to 8; 8 diffuse channels, 6 below 8) of the
    // tuning code, loads the stored tables, places the diffuse loudspeakers for yaw 0, pairs them
    // with the microphones and builds the microphone triangulation. 0, or 1 (nothing kept) for
    // an input count outside 6..8 or when memory runs out.
    int Build(int inputs, int tuning);
    void Free();

    // Rotates the 32 band directions by the listener orientation (degrees); the yaw in radians
    // goes to buffers()->yaw.
    void Rotate(double yawDeg, double pitchDeg, double rollDeg);
    // Renders the block from the band directions into buffers()->left and right. 0, or -1
    // (nothing rendered) while the microphone triangulation is missing.
    int Render();

    // left and right of the rendered block into `out`, interleaved: 512 frames of 2 floats, each
    // times gain.
    void WriteInterleaved(float gain, float* out) const;

    // After new microphone positions in model(): pairs the diffuse channels with the
    // microphones again and rebuilds the triangulation. 0, or -1 when no triangulation results
    // (Render then refuses until positions that triangulate arrive).
    int ReassignMicrophones();

    // The last block's transients per diffuse channel (diffuseCount() spectra of 513 bins), each
    // heard from the direction its channel feeds (diffuseRenderer()->current).
    const Spectrum* transients() const { return transients_; }

private:
    // Spectra for `diffuse` channels' transients; false when memory runs out.
    bool AllocTransients(int diffuse);
    // The stored directions' ear responses into the direct part's filter and, joined with the
    // diffuse loudspeakers' responses, into diffuseEars_; false when memory runs out.
    bool BuildEarFilters();

    SpacDiffuseLayout* layout_ = nullptr;
    RoomEarConvolver* diffuseEars_ = nullptr;
    StftEarFilter* directEars_ = nullptr;
    float* direct_[2] = {};  // left, right: 512 samples of the block's direct part
    // Per diffuse channel: the transients it hands to the direction it currently feeds.
    static constexpr int kMaxDiffuse = 8;
    Spectrum transients_[kMaxDiffuse] = {};
};

}  // namespace vrprocessor
