#pragma once
// Simulated eight-microphone arrays for tests and tools: the signals a "tz0" or "tz1" array
// would record from a plane wave or a diffuse field. Not part of the audio libraries.
//
// The model, fixed (the vek-spatial tool prints it in its help):
// - sound travels at 343 m/s; the sample rate is 48000 Hz;
// - the microphones sit at the tuning's table positions (tables/spac_array_tables.h) scaled by
//   0.035 m per table unit: the cube's half-side is 3.5 cm, adjacent cube microphones 7 cm
//   apart, so every path difference inside one triangle of microphones stays within the delay
//   search's -4 .. +15 samples;
// - each microphone is a first-order cardioid facing outwards: gain 0.5 + 0.5 cos(theta), theta
//   the angle between the sound's direction and the microphone's position direction;
// - a plane wave reaches each microphone with the exact fractional delay of its path relative
//   to the array centre, applied in the frequency domain (ideal band-limited delay) with enough
//   zero padding that nothing wraps around;
// - a diffuse field is independent Gaussian noise per microphone, at a given RMS level;
// - output channel i carries the microphone of table row inputOrder[i] (tz0: 5, 1, 4, 0, 7, 3,
//   6, 2; tz1: in order), so that a processor's SetInput puts each signal into its own slot.
// Directions are degrees: azimuth from the front towards the left, elevation upwards.
#include <cstdint>
#include <vector>

namespace vrprocessor::simulation {

constexpr double kSpeedOfSoundMps = 343.0;
constexpr double kMetresPerTableUnit = 0.035;
constexpr int kSimulationRate = 48000;
constexpr int kSimulatedMics = 8;

// The model as text, one line per rule, for a tool's help.
const char* array_model_description();

// Microphone `mic` (table row) of the tuning (0 "tz0", 1 "tz1") for a plane wave from the
// direction: its cardioid gain and its arrival delay in samples relative to the array centre
// (negative for microphones the wave reaches first).
struct MicArrival {
    double gain;
    double delaySamples;
};
MicArrival mic_arrival(int tuning, int mic, double azimuthDeg, double elevationDeg);

// Eight channels (output order, see above), each as long as `source`: the plane wave of the
// mono source arriving from the direction. Damaged samples (vector_ops.h) arrive as silence.
std::vector<std::vector<float>> simulate_plane_wave(const std::vector<float>& source, int tuning,
                                                    double azimuthDeg, double elevationDeg);

// Eight channels of `frames` samples: independent Gaussian noise of the given RMS per channel,
// the same for the same seed.
std::vector<std::vector<float>> simulate_diffuse_field(std::size_t frames, float rms,
                                                       uint32_t seed);

// Gaussian white noise of the given RMS, the same for the same seed.
std::vector<float> white_noise(std::size_t frames, float rms, uint32_t seed);

}  // namespace vrprocessor::simulation
