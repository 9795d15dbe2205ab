#pragma once
// Virtual-loudspeaker panner of the binaural renderer: spreads the diffuse part of each input
// channel over the virtual loudspeakers with a cardioid weight (1 towards the source, 0
// opposite), per band scaled by the band gains. Made at Init, used on the processing thread.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct VirtualSpeakerPanner {
    float* x;  // speakers: unit vectors of the loudspeakers (x forward, y left, z up)
    float* y;
    float* z;
    // Channels taken together (at most): each loudspeaker's spectrum is read and written once
    // per four of them.
    static constexpr int kChunk = 8;
    // kChunk spectra of frame / 2 + 1 bins: scratch, the chunk's spectra times the band gains
    Spectrum scaled[kChunk];
    float* binGain;    // frame / 2 + 1: scratch, each bin's band gain
    uint8_t* started;  // speakers: scratch, 1 once a loudspeaker's spectrum is written in a block
    int speakers;
    int frame;
};

// Returns 0, or 1 with *out null for speakers < 1, frame < 2 or when memory runs out. The
// loudspeakers all face forward until set_directions.
int virtual_speaker_panner_create(VirtualSpeakerPanner** out, int frame, int speakers);
// Loudspeaker j sits at direction speakerToDirection[j] of the direction arrays (radians).
void virtual_speaker_panner_set_directions(VirtualSpeakerPanner* p, const int* speakerToDirection,
                                           int speakers, const float* directionAzimuth,
                                           const float* directionElevation);
// Zeroes the loudspeaker spectra, then adds for every channel i and loudspeaker j the channel's
// spectrum times w x bandGain[band], w = ((v_i . V_j) x 0.5 + 0.5) x diffuseGain[i].
// x, y, z, diffuseGain: inputs floats (the channels' rotated unit vectors); bandGain, bandEdges:
// bands entries (upper bin of each band, inclusive).
void virtual_speaker_panner_process(VirtualSpeakerPanner* p, const Spectrum* spectra, int inputs,
                                    Spectrum* speakerSpectra, const float* x, const float* y,
                                    const float* z, const float* diffuseGain, const float* bandGain,
                                    const int* bandEdges, int bands);
void virtual_speaker_panner_free(VirtualSpeakerPanner* p);

}  // namespace vrprocessor
