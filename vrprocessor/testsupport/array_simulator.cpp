/*
 * Synthesises what an eight-microphone array would record, either from a plane wave or from a
 * diffuse field. For a plane wave the source goes through one forward transform; each output
 * channel then gets its own gain and phase ramp, computed from the microphone's geometry, and its
 * own inverse transform. The diffuse field skips geometry and gives each channel a separately
 * seeded noise stream. Results are one vector per output channel, and no state is kept between
 * calls.
 */
#include "vrprocessor/testsupport/array_simulator.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/vector_ops.h"
#include "vrprocessor/tables/spac_array_tables.h"

namespace vrprocessor::simulation {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
// Zero padding on either side of the signal: more than the largest delay (the cube's diagonal,
// 12 samples) plus the band-limited delay's tails that matter.
constexpr std::size_t kPadding = 4096;

struct Vec3 {
    double x, y, z;
};

// Unit vector pointing towards the source, not along the wave's travel: x front, y left, z up.
// Azimuth 90, elevation 0 gives about (0, 1, 0). Unit length lets mic_arrival use a dot product
// directly as metres.
Vec3 direction(double azimuthDeg, double elevationDeg) {
    const double a = azimuthDeg * kDegToRad, e = elevationDeg * kDegToRad;
    return {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
}

// Smallest power of two that holds the signal and both paddings: 48000 frames need 56192 points
// and get 65536.
std::size_t transform_size(std::size_t frames) {
    std::size_t n = 2;
    while (n < frames + 2 * kPadding) n *= 2;
    return n;
}

// Owns one aligned float array.
struct Buffer {
    explicit Buffer(std::size_t n) : p(aligned_floats(static_cast<long>(n))) {}
    ~Buffer() { aligned_free(p); }
    // A copy would free the same array twice.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    float* p;
};

// Two uniform draws to one standard normal (Box-Muller), on the 32-bit Mersenne twister whose
// sequence the standard fixes, so the noise repeats on every platform.
class Gaussian {
public:
    explicit Gaussian(uint32_t seed) : engine_(seed) {}
    double next() {
        // The added 1 keeps u1 in (0, 1], so the logarithm is never taken of zero.
        const double u1 = (static_cast<double>(engine_()) + 1.0) / 4294967296.0;
        const double u2 = static_cast<double>(engine_()) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    std::mt19937 engine_;
};

}  // namespace

// The figures are literal text, so a change to the model's constants or channel order must be
// repeated here.
const char* array_model_description() {
    return "  speed of sound 343 m/s, 48000 Hz\n"
           "  microphones at the tuning's table positions, 0.035 m per table unit\n"
           "    (tz1: a cube of 3.5 cm half-side, adjacent microphones 7 cm apart)\n"
           "  each microphone a first-order cardioid facing outwards: 0.5 + 0.5 cos(theta),\n"
           "    theta measured from the microphone's position direction\n"
           "  plane wave: exact fractional delays relative to the array centre, applied in the\n"
           "    frequency domain\n"
           "  diffuse field: independent Gaussian noise per microphone at IN's RMS level\n"
           "  output channel i carries microphone inputOrder[i]\n"
           "    (tz0: 5, 1, 4, 0, 7, 3, 6, 2; tz1: 0 .. 7)\n";
}

MicArrival mic_arrival(int tuning, int mic, double azimuthDeg, double elevationDeg) {
    const float(*positions)[3] = spac_tables::mic_positions(tuning);
    const Vec3 p = {positions[mic][0] * kMetresPerTableUnit,
                    positions[mic][1] * kMetresPerTableUnit,
                    positions[mic][2] * kMetresPerTableUnit};
    const Vec3 u = direction(azimuthDeg, elevationDeg);
    const double along = p.x * u.x + p.y * u.y + p.z * u.z;
    const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // A microphone at the centre has no facing direction; it gets gain 1 instead of a division by
    // zero.
    const double cosTheta = length > 0.0 ? along / length : 1.0;
    // A microphone 0.035 m nearer the source than the centre gets -0.035 / 343 * 48000, about -4.9
    // samples.
    return {0.5 + 0.5 * cosTheta, -along / kSpeedOfSoundMps * kSimulationRate};
}

std::vector<std::vector<float>> simulate_plane_wave(const std::vector<float>& source, int tuning,
                                                    double azimuthDeg, double elevationDeg) {
    const std::size_t frames = source.size();
    std::vector<std::vector<float>> out(kSimulatedMics, std::vector<float>(frames, 0.0f));
    if (frames == 0) return out;
    const std::size_t n = transform_size(frames);
    const std::size_t bins = n / 2 + 1;
    FftPlan* plan = nullptr;
    // Without a plan the caller gets eight silent channels of the source's length, with no error
    // reported.
    if (fft_plan_create_unmeasured(&plan, static_cast<int>(n), true) != 0) return out;

    // time first holds the padded source, then each channel's result in turn; re and im stay
    // unchanged so every channel starts from the same spectrum.
    Buffer time(n), re(bins), im(bins), shiftedRe(bins), shiftedIm(bins);
    // One transform holds the whole source: a damaged sample would spread over every output.
    vector_copy_sound(source.data(), time.p + kPadding, static_cast<int>(frames));
    fft_forward(plan, time.p, re.p, im.p);

    const int32_t* order = spac_tables::input_order(tuning);
    for (int channel = 0; channel < kSimulatedMics; ++channel) {
        const MicArrival arrival = mic_arrival(tuning, order[channel], azimuthDeg, elevationDeg);
        // X[k] e^(-j 2 pi k delay / n), the inverse transform's factor n folded into the gain.
        const double scale = arrival.gain / static_cast<double>(n);
        for (std::size_t k = 0; k < bins; ++k) {
            // A positive delay turns the phase backwards: at k = n/4 a delay of 2 samples gives
            // -pi, half a period, which flips the sign.
            const double phase =
                -2.0 * kPi * static_cast<double>(k) * arrival.delaySamples / static_cast<double>(n);
            const double c = std::cos(phase), s = std::sin(phase);
            shiftedRe.p[k] = static_cast<float>(scale * (re.p[k] * c - im.p[k] * s));
            shiftedIm.p[k] = static_cast<float>(scale * (re.p[k] * s + im.p[k] * c));
        }
        // A real signal's Nyquist bin is real: keep the real part of the turned value.
        fft_inverse(plan, shiftedRe.p, shiftedIm.p, time.p);
        // Cutting at the source's own offset keeps sample i aligned with source[i] as heard at the
        // array centre; whatever shifts outside that window is dropped.
        std::copy(time.p + kPadding, time.p + kPadding + frames, out[channel].begin());
    }
    fft_plan_free(plan);
    return out;
}

std::vector<float> white_noise(std::size_t frames, float rms, uint32_t seed) {
    Gaussian g(seed);
    std::vector<float> v(frames);
    // rms scales the distribution, so a short run's measured level can differ from it.
    for (float& x : v) x = static_cast<float>(rms * g.next());
    return v;
}

std::vector<std::vector<float>> simulate_diffuse_field(std::size_t frames, float rms,
                                                       uint32_t seed) {
    std::vector<std::vector<float>> out;
    // Seed 0 uses streams 1 to 8 and seed 1 uses 9 to 16, so neighbouring seeds share none. The
    // product wraps at 32 bits, so seeds 2^29 apart give the same field.
    for (int m = 0; m < kSimulatedMics; ++m)
        out.push_back(white_noise(frames, rms, seed * 8u + static_cast<uint32_t>(m) + 1u));
    return out;
}

}  // namespace vrprocessor::simulation
