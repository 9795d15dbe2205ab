#pragma once
// The full spatial-capture engine rendered to a loudspeaker layout, as the microphone-array
// processor (kind 5) and the synthesis processor (kind 10) run it. The loudspeakers are the
// output directions: the direct stream is panned onto them with a triangulated amplitude panner,
// and each of the K = min(microphones, loudspeakers, 12) diffuse channels is one microphone
// played by one loudspeaker (through that channel's long decorrelating response), the pairs
// chosen by direction. No listener rotation: the layout stands in the room. Per 512-frame block:
//   Analyse  STFT of the microphone planes (1024-point frames, hop 512);
//   (the processor fills `directions`: its own analysis, or received metadata plus the delay
//    search)
//   Render   unrotated directions, gain smoothing, synthesis into L loudspeaker and K diffuse
//            spectra, STFT synthesis, and the diffuse planes added into their loudspeakers'
//            planes: loudspeakerPlanes() then holds the block, unscaled.
// Latency: one hop (512 frames).
//
// Built on the set-up thread; every per-block call runs on the processing thread and allocates
// nothing.
#include <vector>

#include "vrprocessor/processors/spac/spac_engine_stages.h"

namespace vrprocessor {

struct ProcessorConfig;

// The loudspeakers a configuration asks for, in degrees: its output set-up when that has a
// count, otherwise the default layout for its output channel count.
void spac_output_layout(const ProcessorConfig& config, std::vector<float>* azimuthDeg,
                        std::vector<float>* elevationDeg);

class SpacLoudspeakerEngine : public SpacEngineStages {
public:
    static constexpr int kMaxDiffuse = 12;

    SpacLoudspeakerEngine() = default;
    ~SpacLoudspeakerEngine() { Free(); }

    // Builds every stage for `inputs` microphones (8) of the tuning code and the `speakers`
    // loudspeakers at azimuthDeg / elevationDeg (degrees, `speakers` entries each), pairs the
    // diffuse channels with microphones and loudspeakers, builds the loudspeaker panner and the
    // microphone triangulation. 0, or 1 (nothing kept) when no panner can be built for the
    // layout, for counts the engine cannot take, or when memory runs out.
    int Build(int inputs, const float* azimuthDeg, const float* elevationDeg, int speakers,
              int tuning);
    void Free();

    // Renders the block from the band directions into loudspeakerPlanes(). 0, or -1 (nothing
    // rendered) while the microphone triangulation is missing.
    int Render();

    // The rendered block into `out`, interleaved frame-major: sample (f, j) = gain x plane j [f]
    // for every loudspeaker j (512 x speakerCount() floats).
    void WriteInterleaved(float gain, float* out) const;

    // speakerCount() planes of 512 floats: the block per loudspeaker after Render.
    float* const* loudspeakerPlanes() const;
    int speakerCount() const { return speakerCount_; }

private:
    int speakerCount_ = 0;
};

}  // namespace vrprocessor
