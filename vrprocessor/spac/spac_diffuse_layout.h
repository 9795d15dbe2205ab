#pragma once
// Where the diffuse stream of the spatial-capture synthesis is played, and which microphone
// feeds each diffuse channel. The diffuse stream is one microphone signal per channel: the
// microphones themselves decorrelate it.
//
// Headphones: the diffuse channels are virtual loudspeakers fixed in the room on two rings, one
// below and one above the horizon (channels 0 .. ringSize-1 the lower ring, ringSize ..
// 2 ringSize-1 the upper one). Each plays through the binaural filter of the nearest of the 36
// stored directions (3-11 below, 24-32 above); when the listener turns, a loudspeaker switches
// to the stored direction nearest to its new place relative to the head, with a 10-degree
// hysteresis, and the virtual-speaker convolver cross-fades every switch. Each loudspeaker is
// fed by a distinct microphone, the pairs chosen by direction.
// Loudspeakers: each diffuse channel is played by one loudspeaker of the layout and fed by one
// microphone, the pairs chosen by direction.
// Either way the output a channel plays on also takes its transients in the synthesis
// (diffuseTarget of spac_synthesis_process).
//
// Made in a processor's Init; the update runs once per block on the processing thread and
// allocates nothing. Angles are radians unless a name ends in Deg.
#include <cstdint>
#include <vector>

namespace vrprocessor {

struct SpacArrayModel;
struct SpacSynthesisState;

// Stored directions of the two rings of nine: 3-11 (about -22 degrees) and 24-32 (about +22).
constexpr int kSpacLowerRingFirstDirection = 3;
constexpr int kSpacUpperRingFirstDirection = 24;
constexpr int kSpacRingCandidates = 9;

struct SpacDiffuseLayout {
    std::vector<float> lowerCandidates;  // candidateCount: azimuths of stored directions 3-11
    std::vector<float> upperCandidates;  // candidateCount: azimuths of stored directions 24-32
    std::vector<float> lowerRing;        // ringSize: room azimuths in (-pi, pi]
    std::vector<float> upperRing;        // ringSize
    // ringSize each, 100.0: the listener yaw at each loudspeaker's last switch (the start value
    // makes the first update evaluate every loudspeaker).
    std::vector<float> lowerSwitchYaw, upperSwitchYaw;
    std::vector<int32_t> lowerChoice, upperChoice;  // ringSize, 0: chosen candidate (0-8)
    int32_t ringSize = 0;                           // half the diffuse channel count
    int32_t candidateCount = 0;                     // 9
    int32_t tuning = 0;                             // stored, not read
};

// Processors pass (diffuse count / 2, 9, tuning code). Ring sizes 4 (lower ring at 67.5 + 90 j
// degrees, upper at 22.5 + 90 j) and 3 (lower at 120 j, upper at 60 + 120 j) are known; returns
// 0, or -1 with *out null for another ring size, a candidate count outside 1..9, or when memory
// runs out.
int spac_diffuse_layout_create(SpacDiffuseLayout** out, int ringSize, int candidateCount,
                               int tuning);
// Null is ignored.
void spac_diffuse_layout_free(SpacDiffuseLayout* layout);

// Takes the candidates from the 36 stored direction azimuths (radians) and sets the ring
// azimuths.
void spac_diffuse_layout_init(SpacDiffuseLayout* layout, const float* directionAzimuth);

// Once in Init (after spac_diffuse_layout_init) and once per block before the synthesis.
// yaw: listener yaw in radians (SpacBlockBuffers.yaw), taken into (-pi, pi]. current, previous,
// changed: the virtual-speaker convolver's arrays, 2 ringSize entries each. A loudspeaker whose
// yaw moved more than 10 degrees since its last switch is given the candidate nearest to its
// place relative to the head (the lower index on a tie); when that differs from its choice it
// switches (changed 1, its switch yaw becomes yaw), otherwise changed is 0. previous takes
// current, and current becomes each choice's stored direction index.
void spac_diffuse_layout_update(SpacDiffuseLayout* layout, float yaw, int32_t* current,
                                int32_t* previous, uint8_t* changed);

// Pairs the microphones (model positions) with the ring loudspeakers (lower ring at -35.2644
// degrees, upper at +35.2644) and writes the synthesis' diffuseMic: channel t is fed by its
// paired microphone. Called in Init and whenever the microphone positions change.
void spac_diffuse_layout_assign_mics(SpacDiffuseLayout* layout, const SpacArrayModel* model,
                                     SpacSynthesisState* synthesis);

// Loudspeaker output: pairs the microphones with the model's output directions (the
// loudspeakers), diffuse-count pairs ordered by ascending loudspeaker index; diffuse channel k
// takes the k-th pair: synthesis->diffuseMic[k] its microphone, loudspeakerOfChannel[k] its
// loudspeaker (the convolver's channel-to-output array, which is also the synthesis'
// diffuseTarget). With the diffuse count min(microphones, loudspeakers) every microphone or
// every loudspeaker is paired. Called once in Init, after the output directions are set.
void spac_assign_diffuse_loudspeakers(const SpacArrayModel* model, int32_t* loudspeakerOfChannel,
                                      SpacSynthesisState* synthesis);

}  // namespace vrprocessor
