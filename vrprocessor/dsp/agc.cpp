/*
 * Controls the level of a two-channel output block by block. An analysis call, from spectra or
 * from band levels, turns input powers into one gain per band: master, slow and fast gains first,
 * then a bass reduction, then a saturation reduction per band range. It also leaves a weighted
 * frame power in the state. agc_apply then limits the output and feeds that power to the two
 * estimators, whose new gains take effect in the next analysis, so analysis comes before apply in
 * each block. Modes above 1 skip the measuring and keep the flat gains and the limiter.
 */
#include "vrprocessor/dsp/agc.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "vrprocessor/dsp/vector_ops.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/trace_manager.h"
#include "vrprocessor/tables/agc_parameter_sets.h"

namespace vrprocessor {
namespace {

// Tuning of the estimators. Rates per block (512 frames at 48 kHz: 93.75 blocks a second).
// After every mode change the fast gain starts near -42 dB and climbs by 7.4 dB per block for
// the first blocks, then 4 dB: the output fades in over about a tenth of a second instead of
// starting at a level the estimators have not measured yet.
constexpr float kFastStartGain = 0.0078f;
// Chosen so that the estimate times the squared maximum gain starts at 0.7134; a maximum gain of 2
// gives 0.7134 / 4 = 0.178.
constexpr float kFastStartEstimate = 0.7134f;  // divided by the maximum gain squared
constexpr int kFastEarlyBlocks = 28;           // early phase: count < W + 28
constexpr int kFastFirstSteps = 7;             // steepest climb: count < W + 7
constexpr float kFastEarlyFall = 0.5615f;      // estimate smoothing when the power drops, early
constexpr float kFastRise = 0.9578f;           // estimate smoothing when the power rises
constexpr float kFastFloorLead = 0.046f;       // the steady rise limit starts this far above 0
constexpr float kFastFirstStep = 2.3356f;
constexpr float kFastSecondStep = 1.5936f;
constexpr double kFastHeadroom = 0.912;  // the gain climbs only while 0.4 dB below its target
constexpr float kFastFall = 0.9947f;     // -0.046 dB per block above the target

constexpr float kSlowStartEstimate = 0.06f;
constexpr int kSlowEarlyBlocks = 19;        // early phase: count <= W + 19
constexpr float kSlowEarlyBoost = 1.5849f;  // +2 dB on the input power while early
constexpr float kSlowEarlyFall = 0.5146f;
constexpr float kSlowEarlyRise = 0.8284f;
constexpr float kSlowEarlyRiseLimit = 4.3873f;
constexpr float kSlowFloorLead = 0.005f;
// A power ratio of about -6 dB: early on, the slow gain climbs only while the output power is
// below a quarter of the target.
constexpr float kSlowEarlyHold = 0.25f;
constexpr float kSlowEarlyUp = 1.3621f;
constexpr float kSlowUp = 1.0873f;
constexpr float kSlowEarlyDown = 0.6104f;
constexpr float kSlowDown = 0.9946f;

// Bass and saturation gains drop at once and recover with these factors per block.
constexpr float kBassRelease = 0.9826f;
constexpr float kSaturationRelease = 0.8884f;
// Below this power a band set's directions do not move its saturation threshold.
constexpr float kSaturationDirectionFloor = 0.001f;

constexpr int kLimiterChannels = 2;
constexpr int kMaxInputs = 64;

// For powers; amplitude gains use db_amplitude. 20 dB is a factor of 100 here and 10 there, and
// mixing them up doubles or halves every dB value.
float db_power(float db) {
    return std::pow(10.0f, db / 10.0f);
}
float db_amplitude(float db) {
    return std::pow(10.0f, db / 20.0f);
}

// Index of the direction table entry for |azimuth|: one entry per 10 degrees, rounded; the last
// entry also covers 180 degrees. A non-finite azimuth takes the last entry.
int direction_entry(float x) {
    // The azimuth is in radians. With 18 entries, pi / 2 gives 9.5 and so entry 9. The range is
    // tested before the cast because converting NaN or a huge float to int is undefined.
    const float e = x * kAgcDirectionEntries / kPiF + 0.5f;
    return e >= 0.0f && e < kAgcDirectionEntries - 1 ? static_cast<int>(e)
                                                     : kAgcDirectionEntries - 1;
}

// The binaural selector uses one set for all modes; for the microphone array, mode 0 has its own
// set and the other modes share one.
const float* parameter_set(int selector, int mode) {
    if (selector == kAgcSelectorBinaural) return kAgcSetC;
    return mode == 0 ? kAgcSetB : kAgcSetA;
}

// Turns the dB parameters into the linear per-block factors the updates use. It needs N, H, R and
// B in the state, and edges that pass valid_edges, since edge differences are used as divisors.
void load_parameters(AgcState* s, const float* P, const int* edges) {
    const float N = static_cast<float>(s->N), H = static_cast<float>(s->H),
                R = static_cast<float>(s->R);
    for (int b = 0; b < s->B; ++b)
        s->bandWeight[b] = db_power(P[kAgcBandWeights + b]) / (N / 8) / (N / 2 + 1);

    AgcFastEstimator& f = s->fast;
    f.warmUp = static_cast<int>(P[kAgcWarmUp]);
    f.maxGain = db_amplitude(P[kAgcFastMaxGain]);
    // A block lasts H / R seconds, so a rate in dB per second becomes a power factor per block: 10
    // dB/s with H = 512 and R = 48000 is 0.107 dB, a factor of 0.976. upStep uses the same rate as
    // an amplitude, hence the 20.
    f.release = std::pow(10.0f, -H * P[kAgcFastRate] / (10 * R));
    f.riseLimit = std::pow(10.0f, H * P[kAgcFastRiseLimit] / (10 * R));
    f.floor = db_power(P[kAgcFastKnee] - 14);
    // Makes the target line pass through knee + maximum gain at the knee. With knee -40, offset
    // -20 and maximum gain 10 the slope is 0.25: an estimate of -40 dB aims at -30 dB, one of 0 dB
    // at -20 dB. The cap of 1 keeps the target from rising faster than the input.
    f.slope = std::min(
        -(P[kAgcFastOffset] - P[kAgcFastKnee] - P[kAgcFastMaxGain]) / P[kAgcFastKnee], 1.0f);
    f.offset = P[kAgcFastOffset];
    f.upStep = std::pow(10.0f, H * P[kAgcFastRate] / (20 * R));
    f.minGain = db_amplitude(P[kAgcFastMinGain]);

    AgcSlowEstimator& w = s->slow;
    w.warmUp = static_cast<int>(P[kAgcWarmUp]);
    w.release = std::pow(10.0f, -H * P[kAgcSlowRelease] / (10 * R));
    w.riseLimit = std::pow(10.0f, H * P[kAgcSlowRiseLimit] / (10 * R));
    w.floor = db_power(P[kAgcSlowKnee] - 15);
    // Here the line meets the knee at unity gain: knee -40 and offset -20 give slope 0.5, so -40
    // dB aims at -40 dB and 0 dB at -20 dB.
    w.slope = -(P[kAgcSlowOffset] - P[kAgcSlowKnee]) / P[kAgcSlowKnee];
    w.offset = P[kAgcSlowOffset];
    w.holdBand = db_power(-P[kAgcSlowHoldBand]);
    w.minGain = db_amplitude(P[kAgcSlowMinGain]);

    s->bass.bands = static_cast<int>(P[kAgcBassBands]);
    s->bass.normalisation = (8 / N) / static_cast<float>(edges[s->bass.bands - 1] + 1);
    s->bass.threshold = db_power(-P[kAgcBassThreshold]);

    AgcSaturationStage& t = s->sat;
    // Ranges are half open and adjoin: last bands 3 and 9 give [0, 4) and [4, 10).
    t.start[0] = 0;
    for (int k = 0; k < kAgcRanges; ++k) {
        const int last = static_cast<int>(P[kAgcSaturationLastBand + k]);
        t.start[k + 1] = last + 1;
        // The bins of the range: from the bin after the previous range's last band.
        const int before = k > 0 ? edges[static_cast<int>(P[kAgcSaturationLastBand + k - 1])] : -1;
        // Edges are the inclusive last bins, so the difference counts the bins. For the first
        // range, before is -1: an edge of 11 means 12 bins.
        t.normalisation[k] = (8 / N) / static_cast<float>(edges[last] - before);
        t.thresholdDb[k] = P[kAgcSaturationThreshold + k];
        for (int j = 0; j < kAgcDirectionEntries; ++j)
            t.table[k][j] = P[kAgcDirectionTables + kAgcDirectionEntries * k + j];
    }
}

// Runs after load_parameters, because the starting estimate depends on the maximum gain just
// loaded. It clears the values in place, so the arrays and the limiter must already exist.
void reset_state(AgcState* s) {
    for (int i = 0; i < s->I; ++i) std::fill(s->bandPower[i], s->bandPower[i] + s->B, 0.0f);
    std::fill(s->bandGain, s->bandGain + s->B, 1.0f);
    s->framePower = 0.0f;
    s->fast.count = 0;
    s->fast.estimate = kFastStartEstimate / (s->fast.maxGain * s->fast.maxGain);
    s->fast.target = 0.0f;
    s->fast.gain = kFastStartGain;
    s->slow.count = 0;
    s->slow.estimate = kSlowStartEstimate;
    s->slow.target = 0.0f;
    s->slow.gain = 1.0f;
    s->bass.power = 0.0f;
    s->bass.gain = 1.0f;
    for (int k = 0; k < kAgcRanges; ++k) {
        s->sat.power[k] = 0.0f;
        s->sat.gain[k] = 1.0f;
        s->sat.threshold[k] = 1.0f;
    }
    agc_limiter_reset(s->limiter);
}

// Common start of both analyses: every band gain becomes f x d.
void start_analysis(AgcState* s, float masterGain, float* f) {
    // These gains come from the last agc_apply, so they lag the measured block by one. Mode 0
    // ignores masterGain.
    const float d = s->mode <= 1 ? s->slow.gain * s->fast.gain : 1.0f;
    *f = s->mode != 0 ? masterGain : 1.0f;
    std::fill(s->bandGain, s->bandGain + s->B, *f * d);
}

// Sum over bands [from, to) of gain[b]^2 x power[b].
float gained_power(const AgcState* s, const float* power, int from, int to) {
    float sum = 0.0f;
    for (int b = from; b < to; ++b) sum += s->bandGain[b] * s->bandGain[b] * power[b];
    return sum;
}

void bass_update(AgcState* s, float p) {
    AgcBassStage& bass = s->bass;
    p *= bass.normalisation;
    bass.power = p;
    const float x = p > bass.threshold ? std::sqrt(bass.threshold / p) : 1.0f;
    // A lower wanted gain is taken at once, a higher one approached slowly. With threshold 0.25
    // and power 1 the gain drops to 0.5; if the next block is quiet it becomes 1 - 0.5 * 0.9826 =
    // 0.509.
    bass.gain = x + (bass.gain - x) * (x > bass.gain ? kBassRelease : 0.0f);
    for (int b = 0; b < bass.bands; ++b) s->bandGain[b] *= bass.gain;
}

// Applies the bass rule to each range with its own gain. Both analyses fill the thresholds before
// calling this, and p already includes the bass reduction.
void saturation_update(AgcState* s, const float* p) {
    AgcSaturationStage& t = s->sat;
    for (int k = 0; k < kAgcRanges; ++k) {
        t.power[k] = p[k];
        const float x = p[k] > t.threshold[k] ? std::sqrt(t.threshold[k] / p[k]) : 1.0f;
        t.gain[k] = x + (t.gain[k] - x) * (x > t.gain[k] ? kSaturationRelease : 0.0f);
        vector_scale(s->bandGain + t.start[k], s->bandGain + t.start[k], t.gain[k],
                     t.start[k + 1] - t.start[k]);
    }
}

// 10^((10 log10(e) x slope + offset) / 10)
float estimator_target(float e, float slope, float offset) {
    // e must be above 0 for the logarithm; the floors in both updates see to that. For e = 0.01,
    // slope 0.5 and offset -6 the result is -16 dB, about 0.025.
    return db_power(10.0f * std::log10(e) * slope + offset);
}

// Follows the power after the slow gain and steers the fast gain towards the target. The first
// warmUp blocks are just counted. With a warm-up of 10, counts 10 to 16 use the steepest step, 17
// to 37 the second one, and from 38 on the count stands still and the steady rates apply.
void fast_update(AgcFastEstimator& f, float x) {
    if (f.count < f.warmUp) {
        ++f.count;
        return;
    }
    const int count = f.count;
    const float e = f.estimate;
    float e3;
    if (count < f.warmUp + kFastEarlyBlocks) {
        const float e1 = x + (e - x) * (e > x ? kFastEarlyFall : kFastRise);
        const float e2 = std::min(e1, e * f.riseLimit);
        e3 = std::max(e2, 2 * f.floor);
        ++f.count;
    } else {
        const float e1 = x + (e - x) * (e > x ? f.release : kFastRise);
        // The lead lets an estimate resting on the floor rise a little more than riseLimit alone
        // would: with floor 1 and limit 1.01, from 1 to at most 1.056.
        const float e2 = std::min(e1, (e + kFastFloorLead * f.floor) * f.riseLimit);
        e3 = std::max(e2, f.floor);
    }
    f.estimate = e3;
    f.target = estimator_target(e3, f.slope, f.offset);
    // q is the estimated power after the present gain. For a target of 0.1 the gain climbs while q
    // is at most 0.0912, holds up to 0.1 and falls above, which keeps it from hunting around the
    // target.
    const float q = f.gain * f.gain * e3;
    if (f.target >= q) {
        if (kFastHeadroom * static_cast<double>(f.target) >= static_cast<double>(q)) {
            const float step = count < f.warmUp + kFastFirstSteps    ? kFastFirstStep
                               : count < f.warmUp + kFastEarlyBlocks ? kFastSecondStep
                                                                     : f.upStep;
            f.gain = std::min(step * f.gain, f.maxGain);
        }
    } else {
        f.gain = std::max(kFastFall * f.gain, f.minGain);
    }
}

// Works like fast_update but on the power before the estimator gains, and its gain is capped at 1,
// so it can only attenuate. The early phase covers the 20 counts from warmUp to warmUp + 19.
void slow_update(AgcSlowEstimator& w, float x) {
    if (w.count < w.warmUp) {
        ++w.count;
        return;
    }
    const float e = w.estimate;
    const bool early = w.count <= w.warmUp + kSlowEarlyBlocks;
    float e2;
    if (early) {
        const float boosted = kSlowEarlyBoost * x;
        const float e1 = boosted + (e - boosted) * (e > boosted ? kSlowEarlyFall : kSlowEarlyRise);
        e2 = std::min(e1, kSlowEarlyRiseLimit * e);
        ++w.count;
    } else {
        const float e1 = x + (e - x) * w.release;
        e2 = std::min(e1, (e + kSlowFloorLead * w.floor) * w.riseLimit);
    }
    const float e3 = std::max(e2, w.floor);
    w.estimate = e3;
    w.target = estimator_target(e3, w.slope, w.offset);
    const float q = w.gain * w.gain * e3;
    if (w.target > q) {
        // The gain rests between the scaled target and the target itself: early, with a target of
        // 0.1, it climbs below 0.025 and falls from 0.1 upwards.
        if (w.target * (early ? kSlowEarlyHold : w.holdBand) > q)
            w.gain = std::min(w.gain * (early ? kSlowEarlyUp : kSlowUp), 1.0f);
    } else {
        w.gain = std::max(w.gain * (early ? kSlowEarlyDown : kSlowDown), w.minGain);
    }
}

// Edges must strictly increase and stay below bins, which gives each band at least one bin. For N
// = 1024 there are 513 bins, so the last edge may be 512 at most.
bool valid_edges(const int* edges, int bands, int bins) {
    if (!edges) return false;
    for (int b = 0; b < bands; ++b)
        if (edges[b] < (b == 0 ? 0 : edges[b - 1] + 1) || edges[b] >= bins) return false;
    return true;
}

// Trace declarations: the state's values ('G') and each input's band powers ('E').
void declare_state_traces(TraceRecord& r) {
    auto* s = static_cast<AgcState*>(r.context());
    const int n = kTraceBlocksPerSecond;
    const int c = s->limiter->channels;
    r.AddFloatTrace('b', ".maxAmp.wav", s->limiter->peaks, c, n * c, kTraceWrite);
    r.AddFloatTrace('b', ".pwFrameWeighted.wav", &s->framePower, 1, n, kTraceWrite);
    r.AddFloatTrace('b', ".fast.pwEst.wav", &s->fast.estimate, 1, n, kTraceWrite);
    r.AddFloatTrace('b', ".fast.gain.wav", &s->fast.gain, 1, n, kTraceWrite);
    r.AddFloatTrace('b', ".slow.pwEst.wav", &s->slow.estimate, 1, n, kTraceWrite);
    r.AddFloatTrace('b', ".slow.gain.wav", &s->slow.gain, 1, n, kTraceWrite);
    r.AddFloatTrace('b', ".bass.pwEstThreshold.wav", &s->bass.threshold, 1, n, kTraceWrite);
    r.AddFloatTrace('b', ".bass.pwEst.wav", &s->bass.power, 1, n, kTraceWrite);
    r.AddFloatTrace('b', ".bass.gain.wav", &s->bass.gain, 1, n, kTraceWrite);
    r.AddFloatTrace('b', ".sat.pwEstThreshold.wav", s->sat.threshold, kAgcRanges, n * kAgcRanges,
                    kTraceWrite);
    r.AddFloatTrace('b', ".sat.pwEst.wav", s->sat.power, kAgcRanges, n * kAgcRanges, kTraceWrite);
    r.AddFloatTrace('b', ".sat.gain.wav", s->sat.gain, kAgcRanges, n * kAgcRanges, kTraceWrite);
    r.AddFloatTrace('b', ".out.gain.wav", &s->limiter->gain, 1, n, kTraceWrite);
}

void declare_band_power_traces(TraceRecord& r) {
    r.AddFloatTrace('b', ".pwBand.wav", static_cast<float*>(r.context()), kAgcBands,
                    kTraceBlocksPerSecond * kAgcBands, kTraceWrite);
}

}  // namespace

int agc_create(AgcState** out, int N, int H, int R, int I, int C, int B, const int* bandEdges,
               int selector) {
    *out = nullptr;
    if (C != kLimiterChannels || B != kAgcBands || N < 8 || H < 1 || R < 1 || I < 0 ||
        I > kMaxInputs || !valid_edges(bandEdges, B, N / 2 + 1) ||
        (selector != kAgcSelectorMicrophoneArray && selector != kAgcSelectorBinaural))
        return 1;
    // The braces zero all members, so agc_free can take a state whose arrays were not all
    // allocated.
    auto* s = new (std::nothrow) AgcState{};
    if (!s) return 1;
    s->N = N, s->H = H, s->R = R, s->I = I, s->B = B;
    s->bandWeight = new (std::nothrow) float[B];
    s->bandGain = new (std::nothrow) float[B];
    // One block of I x B powers behind a row table; row 0 owns it (agc_free).
    const int rows = I > 0 ? I : 1;
    // At least one row is made even without inputs, and the rows start as null, so agc_free finds
    // a valid row 0 if the next allocation fails.
    s->bandPower = new (std::nothrow) float*[rows]();
    float* powers =
        s->bandPower ? new (std::nothrow) float[static_cast<size_t>(rows) * B] : nullptr;
    if (powers)
        for (int i = 0; i < rows; ++i) s->bandPower[i] = powers + static_cast<size_t>(i) * B;
    const bool made =
        s->bandWeight && s->bandGain && powers && agc_limiter_create(&s->limiter, C) == 0;
    // Mode 3 is the starting state: flat gains and the limiter, with no estimators until
    // agc_set_mode picks another mode. It runs only when the arrays exist, since the reset writes
    // to them.
    if (!made || agc_set_mode(s, bandEdges, selector, 3) != 0) {
        agc_free(s);
        return 1;
    }
    *out = s;
    return 0;
}

// Reloads and resets even when the mode is unchanged, so the fast gain fades in again after each
// call. A rejected selector leaves the state as it was. bandEdges must meet the rules agc_create
// checks.
int agc_set_mode(AgcState* s, const int* bandEdges, int selector, int mode) {
    if (selector != kAgcSelectorMicrophoneArray && selector != kAgcSelectorBinaural) return 1;
    s->mode = mode;
    load_parameters(s, parameter_set(selector, mode), bandEdges);
    reset_state(s);
    return 0;
}

void agc_analyze_spectrum(AgcState* s, const Spectrum* spectra, const int* bandEdges,
                          float masterGain, float outScale, const float* gainA, const float* gainB,
                          const float* azimuth) {
    float f = 1.0f;
    start_analysis(s, masterGain, &f);
    if (s->mode <= 1) {
        for (int i = 0; i < s->I; ++i) {
            const float w = gainA[i] * gainA[i] + gainB[i] * gainB[i];
            const float* re = spectra[i].re;
            const float* im = spectra[i].im;
            // bin carries over from band to band because edges are inclusive: edges 2 and 5 sum
            // bins 0 to 2, then 3 to 5.
            int bin = 0;
            for (int b = 0; b < s->B; ++b) {
                float sum = 0.0f;
                for (; bin <= bandEdges[b]; ++bin) sum += re[bin] * re[bin] + im[bin] * im[bin];
                s->bandPower[i][b] = w * sum;
            }
        }
        float p = 0.0f;
        // Inputs add up here, whereas agc_analyze_signal takes the loudest one. bass_update must
        // run before the saturation powers are summed, as those use the reduced band gains.
        for (int i = 0; i < s->I; ++i) p += gained_power(s, s->bandPower[i], 0, s->bass.bands);
        bass_update(s, p);

        const AgcSaturationStage& t = s->sat;
        float pk[kAgcRanges] = {};
        for (int k = 0; k < kAgcRanges; ++k) {
            for (int i = 0; i < s->I; ++i) {
                // Direction weights the power of each input here and leaves the threshold at its
                // parameter, which is negated: 6 dB stands for a power of 0.251.
                const float lift = db_power(t.table[k][direction_entry(std::fabs(azimuth[i]))]);
                pk[k] += lift * gained_power(s, s->bandPower[i], t.start[k], t.start[k + 1]);
            }
            pk[k] *= t.normalisation[k];
            s->sat.threshold[k] = db_power(-t.thresholdDb[k]);
        }
        saturation_update(s, pk);
    }
    // The output scale comes last, so the bass and saturation stages measure without it.
    vector_scale(s->bandGain, s->bandGain, outScale, s->B);
    if (s->mode <= 1) {
        float sum = 0.0f;
        for (int i = 0; i < s->I; ++i)
            for (int b = 0; b < s->B; ++b) sum += s->bandPower[i][b] * s->bandWeight[b];
        // Contains f but none of the estimator, bass or saturation gains, so the slow estimator
        // sees the input level and not its own effect.
        s->framePower = f * f * sum;
    }
}

// The same chain for powers supplied per band. The scaled gains go to outGains, and bandGain stays
// without outScale.
void agc_analyze_signal(AgcState* s, const float* const* bandLevels, const float* bandScale,
                        const float* bandAzimuth, float* outGains, float masterGain,
                        float outScale) {
    float f = 1.0f;
    start_analysis(s, masterGain, &f);
    if (s->mode <= 1) {
        for (int i = 0; i < s->I; ++i)
            for (int b = 0; b < s->B; ++b) s->bandPower[i][b] = bandLevels[i][b] * bandScale[b];
        float p = 0.0f;
        for (int i = 0; i < s->I; ++i)
            p = std::max(p, gained_power(s, s->bandPower[i], 0, s->bass.bands));
        bass_update(s, p);

        AgcSaturationStage& t = s->sat;
        float pk[kAgcRanges] = {};
        for (int k = 0; k < kAgcRanges; ++k) {
            for (int i = 0; i < s->I; ++i)
                pk[k] =
                    std::max(pk[k], gained_power(s, s->bandPower[i], t.start[k], t.start[k + 1]));
            pk[k] *= t.normalisation[k];
            float db = t.thresholdDb[k];
            if (pk[k] > kSaturationDirectionFloor) {
                // Sources to one side raise the threshold by the table's average over the range.
                float left = 0.0f, right = 0.0f;
                for (int b = t.start[k]; b < t.start[k + 1]; ++b) {
                    const float a = bandAzimuth[b];
                    if (a >= 0.0f)
                        left += t.table[k][direction_entry(a)];
                    else
                        right += t.table[k][direction_entry(-a)];
                }
                // The larger side's sum is divided by all bands of the range. In a range of 4
                // bands, 6 dB on the left and 1 dB on the right add 1.5 dB; with a parameter of 6
                // dB the negated sum moves the power limit from 0.251 to 0.178.
                db += std::max(left, right) / static_cast<float>(t.start[k + 1] - t.start[k]);
            }
            t.threshold[k] = db_power(-db);
        }
        saturation_update(s, pk);
    }
    for (int b = 0; b < s->B; ++b) outGains[b] = outScale * s->bandGain[b];
    if (s->mode <= 1) {
        float largest = 0.0f;
        for (int i = 0; i < s->I; ++i) {
            float sum = 0.0f;
            for (int b = 0; b < s->B; ++b) sum += s->bandPower[i][b] * s->bandWeight[b];
            largest = std::max(largest, sum);
        }
        s->framePower = f * f * largest;
    }
}

void agc_apply(AgcState* s, float* left, float* right, int frames) {
    float* planes[kLimiterChannels] = {left, right};
    AgcLimiter* l = s->limiter;
    for (int c = 0; c < l->channels; ++c) l->peaks[c] = 0.0f;
    // Works in whole steps, so frames has to be a multiple of kLimiterStep for the block to be
    // covered.
    for (int step = 0; step < frames / kLimiterStep; ++step)
        agc_limiter_step(l, planes, 1.0f, kLimiterStep, step * kLimiterStep);
    if (s->mode <= 1) {
        // The fast estimator goes first because it needs the slow gain that this block's analysis
        // applied; slow_update replaces it.
        fast_update(s->fast, s->slow.gain * s->slow.gain * s->framePower);
        slow_update(s->slow, s->framePower);
    }
}

void agc_free(AgcState* s) {
    if (!s) return;
    // Row 0 points at the start of the single block of powers; the other rows point into it and
    // must not be deleted.
    if (s->bandPower) delete[] s->bandPower[0];
    delete[] s->bandPower;
    delete[] s->bandWeight;
    delete[] s->bandGain;
    agc_limiter_free(s->limiter);
    delete s;
}

void register_agc_traces(AgcState* s, TraceManager& traces) {
    traces.AddTrace(".agc", 'G', &declare_state_traces, {s}, 0);
    std::vector<void*> inputs;
    // Each input's row is handed over as a trace context, so the state has to outlive any use of
    // these traces. Mode changes keep the rows in place.
    for (int i = 0; i < s->I; ++i) inputs.push_back(s->bandPower[i]);
    traces.AddTrace(".agc", 'E', &declare_band_power_traces, inputs, 0);
}

// The numbers run in reverse: 1 becomes flat gains with masterGain, 2 the full chain with
// masterGain, 3 the full chain without it.
int agc_internal_mode(int controlMode) {
    switch (controlMode) {
        case 1:
            return 2;
        case 2:
            return 1;
        case 3:
            return 0;
        default:
            return kAgcModeOff;
    }
}

}  // namespace vrprocessor
