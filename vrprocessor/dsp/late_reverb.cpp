/*
 * Produces a multichannel reverberation tail from a mono sum of the inputs. Each block is mixed,
 * pre-delayed and sent in 128-frame sub-blocks through a filterbank whose bins recirculate with a
 * decay per bin; the resulting signal is then convolved with one stored tail per output by
 * partitioned overlap-add. Filterbank, rings, spectrum history and overlaps all carry state, so
 * blocks must be processed in order. Creation checks the arguments, build does the allocation and
 * tables, and late_reverb_free also accepts a half-built object.
 */
#include "vrprocessor/dsp/late_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/band_gain_curve.h"
#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/lc_filterbank.h"
#include "vrprocessor/dsp/vector_ops.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace vrprocessor {
namespace {

// The recirculation runs in the filterbank's 128-frame sub-blocks.
constexpr int kSubBlock = 128;
constexpr int kBins = kSubBlock + 1;
// Block sizes are bounded as powers of two: 2^7 = 128, one sub-block, up to 2^12 = 4096, one tail
// step.
constexpr int kMinLog2Block = 7;
constexpr int kMaxLog2Block = 12;
// Bin groups: upper bin, and ring length in sub-blocks (x 128 frames: 16384, 8192, 4096).
constexpr int kGroupUpperBin[kLateReverbRecirculationGroups] = {9, 29, 128};
// Multiplied by kRingUnit these are the ring lengths in entries: 128, 64 and 32.
constexpr int kGroupRingFactor[kLateReverbRecirculationGroups] = {4, 2, 1};
constexpr int kRingUnit = 32;
// Ring entries 0-31 serve all three groups, 32-63 groups 0 and 1, 64-127 group 0 only.
constexpr int ring_entry_bins(int entry) {
    // Entry 40, for example, is visited by groups 0 and 1 only, so it needs bins 0 to 29, 30 in
    // all. These sizes must stay in step with the wrap lengths in recirculate, or a group would
    // reach entries too short for its bins.
    return entry < kRingUnit       ? kBins
           : entry < 2 * kRingUnit ? kGroupUpperBin[1] + 1
                                   : kGroupUpperBin[0] + 1;
}
// Tail: partitions of the first 4096 frames take every bin, of the next 4096 the lowest 29/128,
// later ones 9/128.
constexpr int kTailStepFrames = 4096;
constexpr int kSecondStepBins = 29;
constexpr int kLaterStepBins = 9;
// Input scale: the diffuse sum of many channels stays well inside the tail's headroom.
constexpr float kInputScale = 0.004f;
constexpr float kMaxPreDelayMs = 1000.0f;

int group_of(int bin) {
    return bin <= kGroupUpperBin[0] ? 0 : bin <= kGroupUpperBin[1] ? 1 : 2;
}

int block_class(int block) {
    // Keeps zero and negative sizes away from the logarithm.
    if (block <= 0) return -1;
    // Adding a half keeps an exact power from falling just below its integer through rounding: 128
    // gives 7.006 and so 7, while 127 gives 6.99 and so 6.
    return static_cast<int>(std::log2(block + 0.5));
}

bool valid_bands(int count, const float* centres, const float* times, const float* gains) {
    if (count < 1 || !centres || !times || !gains) return false;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(centres[i]) || !std::isfinite(gains[i])) return false;
        // Written as a negated comparison so that NaN is rejected as well; the decay formula in
        // build divides by the time.
        if (!(times[i] > 0.0f) || !std::isfinite(times[i])) return false;
        // Centres must rise strictly, so duplicates are refused too.
        if (i > 0 && !(centres[i] > centres[i - 1])) return false;
    }
    return true;
}

// Stops at the first failure. The remaining entries stay zeroed from their allocation, which lets
// late_reverb_free walk the whole array.
bool alloc_spectra(Spectrum* s, int count, int bins) {
    for (int i = 0; i < count; ++i)
        if (!alloc_spectrum(s[i], bins)) return false;
    return true;
}

// Returns 0 or an error code and releases nothing itself: on failure late_reverb_create frees the
// partly filled object. The counts are therefore set before the arrays they describe.
int build(LateReverb* r, int bandCount, const float* centres, const float* times,
          float preDelayMs) {
    const int b = r->blockSize;
    const int c = r->outputCount;
    // Transforms have length 2 B and the inverse is unnormalised, so a block of 512 is scaled by
    // 1/1024.
    r->scale = 1.0f / (2.0f * b);
    r->partitions = stored::kLcTailLength / b;
    const int p = r->partitions;
    const int bins = b + 1;

    float ms = std::isfinite(preDelayMs) ? std::clamp(preDelayMs, 0.0f, kMaxPreDelayMs) : 0.0f;
    // At least one frame, because the delay line is read and written on each frame. A delay of 0
    // ms therefore still costs one frame, and 250 ms at 48000 Hz is 12000.
    r->preDelayLength = std::max(1, static_cast<int>(ms / 1000.0f * r->sampleRate));

    r->mix = aligned_floats(b);
    r->preDelay = aligned_floats(r->preDelayLength);
    r->feedback = aligned_floats(kBins);
    r->early = aligned_floats(2L * b);
    r->inverse = aligned_floats(2L * b);
    r->tail = new (std::nothrow) Spectrum[static_cast<std::size_t>(p) * c]();
    r->history = new (std::nothrow) Spectrum[p]();
    r->partitionBins = new (std::nothrow) int[p];
    r->overlap = new (std::nothrow) float*[c]();
    r->accumulators = new (std::nothrow) Spectrum[c]();
    // The pointer arrays are checked before the loops below index into them.
    if (!r->mix || !r->preDelay || !r->feedback || !r->early || !r->inverse || !r->tail ||
        !r->history || !r->partitionBins || !r->overlap || !r->accumulators)
        return kLateReverbNoMemory;
    for (int ch = 0; ch < c; ++ch)
        if (!(r->overlap[ch] = aligned_floats(b))) return kLateReverbNoMemory;
    if (!alloc_spectrum(r->bins, kBins) || !alloc_spectra(r->accumulators, c, bins) ||
        !alloc_spectra(r->history, p, bins) || !alloc_spectra(r->tail, p * c, bins))
        return kLateReverbNoMemory;
    for (int e = 0; e < kLateReverbRingEntries; ++e)
        if (!alloc_spectrum(r->ring[e], ring_entry_bins(e))) return kLateReverbNoMemory;
    if (lc_filterbank_create(&r->filterbank, kSubBlock, 1, 1, 0, 0) != 0 ||
        fft_plan_create_unmeasured(&r->transform, 2 * b, true) != 0)
        return kLateReverbNoMemory;

    // Feedback per bin: a fall of 60 dB over the bin's reverberation time, per ring pass.
    for (int k = 0; k < kBins; ++k) {
        // Bin spacing is the sample rate over 256: at 48000 Hz, bin 9 lies at 1687.5 Hz.
        const double f = static_cast<double>(k) * r->sampleRate / (2.0 * kSubBlock);
        const double t = band_interpolate(centres, times, bandCount, f);
        const int passFrames = kGroupRingFactor[group_of(k)] * kTailStepFrames;
        // A fall of 60 dB is a factor of 10^-3. For a group 0 bin at 48000 Hz with a time of 1 s,
        // a pass of 16384 frames gives 10^-1.024, about 0.095. A positive time keeps the exponent
        // negative, which is what makes the loop die away.
        r->feedback[k] =
            static_cast<float>(std::pow(10.0, -3.0 * passFrames / (t * r->sampleRate)));
    }

    // The 4096-frame limit on the block keeps this at 1 or more, so the division in the loop is
    // defined.
    const int partitionsPerStep = kTailStepFrames / b;
    for (int i = 0; i < p; ++i) {
        const int step = i / partitionsPerStep;
        // For a block of 512 there are 8 partitions per step: partitions 0 to 7 use 512 bins, 8 to
        // 15 use 29 * 4 = 116, and later ones 36. The count starts at bin 0; the top bin B is
        // treated separately in convolve.
        r->partitionBins[i] = step == 0   ? b
                              : step == 1 ? kSecondStepBins * b / kSubBlock
                                          : kLaterStepBins * b / kSubBlock;
    }

    // Tail partitions: B frames each, zero-padded to 2 B and transformed.
    float* frame = r->inverse;
    for (int ch = 0; ch < c; ++ch) {
        const float* row =
            stored::kLcReverbTail + static_cast<std::size_t>(ch) * stored::kLcTailLength;
        for (int i = 0; i < p; ++i) {
            std::memcpy(frame, row + static_cast<std::size_t>(i) * b, sizeof(float) * b);
            std::memset(frame + b, 0, sizeof(float) * b);
            // Partition first, then channel, the order in which convolve walks the tail.
            const Spectrum& s = r->tail[i * c + ch];
            fft_forward(r->transform, frame, s.re, s.im);
        }
    }
    std::memset(frame, 0, sizeof(float) * 2 * b);
    return 0;
}

}  // namespace

void late_reverb_free(LateReverb* r) {
    if (!r) return;
    aligned_free(r->mix);
    aligned_free(r->preDelay);
    aligned_free(r->feedback);
    aligned_free(r->early);
    aligned_free(r->inverse);
    free_spectrum(r->bins);
    // The outer array may be null after a failed build, and its spectra can be released only while
    // it still exists.
    if (r->accumulators)
        for (int ch = 0; ch < r->outputCount; ++ch) free_spectrum(r->accumulators[ch]);
    delete[] r->accumulators;
    for (Spectrum& s : r->ring) free_spectrum(s);
    if (r->tail)
        for (int i = 0; i < r->partitions * r->outputCount; ++i) free_spectrum(r->tail[i]);
    if (r->history)
        for (int i = 0; i < r->partitions; ++i) free_spectrum(r->history[i]);
    if (r->overlap)
        for (int ch = 0; ch < r->outputCount; ++ch) aligned_free(r->overlap[ch]);
    delete[] r->tail;
    delete[] r->history;
    delete[] r->partitionBins;
    delete[] r->overlap;
    lc_filterbank_free(r->filterbank);
    fft_plan_free(r->transform);
    delete r;
}

int late_reverb_create(LateReverb** out, int sampleRate, int bandCount, const float* bandCentre,
                       const float* reverbTime, const float* bandGain, int inputs, int outputs,
                       int block, float preDelayMs, bool useStoredTail) {
    *out = nullptr;
    const int k = block_class(block);
    // The error code is the distance from class 7, never 0 in this branch: a block of 64 returns
    // -1, zero or less returns -8, and 8192 returns 6.
    if (k < kMinLog2Block || k > kMaxLog2Block) return k - kMinLog2Block;
    // The sub-block loop and the 2 B-point transforms need a power-of-two multiple of 128.
    if ((block & (block - 1)) != 0) return kLateReverbBadBlock;
    // Each output reads its own row of the stored tail, so there cannot be more outputs than rows.
    if (sampleRate <= 0 || inputs < 1 || outputs < 1 || outputs > stored::kLcTailRows ||
        !valid_bands(bandCount, bandCentre, reverbTime, bandGain))
        return kLateReverbBadArgument;
    if (!useStoredTail) return kLateReverbNoSynthesis;

    auto* r = new (std::nothrow) LateReverb{};
    if (!r) return kLateReverbNoMemory;
    r->sampleRate = sampleRate;
    r->blockSize = block;
    r->inputCount = inputs;
    r->outputCount = outputs;
    const int result = build(r, bandCount, bandCentre, reverbTime, preDelayMs);
    if (result != 0) {
        late_reverb_free(r);
        return result;
    }
    *out = r;
    return 0;
}

namespace {

// A feedback comb filter in each bin: y = x + feedback * y from one ring length earlier. The sum
// replaces both the ring entry and the current bin, so r->bins leaves here ready for synthesis.
void recirculate(LateReverb* r) {
    const Spectrum& x = r->bins;
    for (int g = 0, first = 0; g < kLateReverbRecirculationGroups; ++g) {
        // Each group has its own position in the shared ring. The entry found there is the group's
        // oldest, written 128, 64 or 32 sub-blocks ago, and it is read before being overwritten.
        const Spectrum& entry = r->ring[r->ringPosition[g]];
        for (int k = first; k <= kGroupUpperBin[g]; ++k) {
            const float re = x.re[k] + r->feedback[k] * entry.re[k];
            const float im = x.im[k] + r->feedback[k] * entry.im[k];
            entry.re[k] = x.re[k] = re;
            entry.im[k] = x.im[k] = im;
        }
        first = kGroupUpperBin[g] + 1;
    }
    // The different wrap lengths give each group its delay: group 2 returns to entry 0 after 32
    // sub-blocks, or 4096 frames.
    for (int g = 0; g < kLateReverbRecirculationGroups; ++g)
        r->ringPosition[g] = (r->ringPosition[g] + 1) % (kGroupRingFactor[g] * kRingUnit);
}

// Sum over partitions of history (newest - p) x tail partition p, for every output channel.
// Partitions outermost: each history entry is read from memory once and stays in cache for the
// channels after the first.
void convolve(LateReverb* r) {
    const int b = r->blockSize;
    const int channels = r->outputCount;
    for (int c = 0; c < channels; ++c) {
        std::memset(r->accumulators[c].re, 0, sizeof(float) * (b + 1));
        std::memset(r->accumulators[c].im, 0, sizeof(float) * (b + 1));
    }
    for (int p = 0; p < r->partitions; ++p) {
        // Adding the partition count keeps the dividend non-negative: with 8 partitions, newest 2
        // and p = 5, the index is (2 - 5 + 8) % 8 = 5.
        const Spectrum& h = r->history[(r->historyNewest - p + r->partitions) % r->partitions];
        const int bins = r->partitionBins[p];
        for (int c = 0; c < channels; ++c) {
            const Spectrum& t = r->tail[p * channels + c];
            const Spectrum& acc = r->accumulators[c];
            // Bins 0 and B of a real signal's spectrum are real.
            acc.re[0] += h.re[0] * t.re[0];
            // Only partitions that keep all bins reach the top one; the shortened ones end well
            // below it.
            if (bins == b) acc.re[b] += h.re[b] * t.re[b];
            // Starts at bin 1, hence bins - 1 products. The imaginary parts of bins 0 and B keep
            // the zeros set above.
            complex_multiply_accumulate_split(h.re + 1, h.im + 1, t.re + 1, t.im + 1, acc.re + 1,
                                              acc.im + 1, bins - 1);
        }
    }
}

}  // namespace

void late_reverb_process(LateReverb* r, const float* const* inputs, float* const* outputs) {
    const int b = r->blockSize;
    for (int t = 0; t < b; ++t) {
        float sum = 0.0f;
        for (int i = 0; i < r->inputCount; ++i) sum += inputs[i][t];
        r->mix[t] = sum * kInputScale;
    }
    // A damaged sample would ring in the recirculation for good: it enters as silence.
    vector_copy_sound(r->mix, r->mix, b);
    // Pre-delay: each frame leaves the line exactly preDelayLength frames after it entered.
    for (int t = 0; t < b; ++t) {
        float& slot = r->preDelay[r->preDelayPosition];
        const float delayed = slot;
        slot = r->mix[t];
        r->mix[t] = delayed;
        if (++r->preDelayPosition == r->preDelayLength) r->preDelayPosition = 0;
    }

    // Frames of this block before the first sound (rounded down to its 128-frame sub-block, which
    // the filterbank reads as a whole) can only hold rounding noise: they are written as zero.
    int silentFrames = 0;
    // The flag is set once and stays set: after the first sound the recirculation rings on, so a
    // later silent input must not mute the output.
    if (!r->sounding) {
        while (silentFrames < b && r->mix[silentFrames] == 0.0f) ++silentFrames;
        r->sounding = silentFrames < b;
        // With the first sound at frame 300, 256 frames are muted, two whole sub-blocks. If the
        // whole block is silent, all of it is muted and the flag stays clear.
        silentFrames -= silentFrames % kSubBlock;
    }

    // The upper half stays zero as padding: B frames convolved with a B-frame partition give 2 B -
    // 1, which fits the transform without wrapping.
    std::memset(r->early, 0, sizeof(float) * 2 * b);
    for (int o = 0; o < b; o += kSubBlock) {
        const float* in = r->mix + o;
        // recirculate works in place on r->bins, so it has to run between analysis and synthesis,
        // once per sub-block; an extra call would shift the ring timing.
        lc_filterbank_analysis(r->filterbank, &in, &r->bins);
        recirculate(r);
        float* dst = r->early + o;
        lc_filterbank_synthesis(r->filterbank, &r->bins, &dst);
    }

    // Advances before writing, so partition 0 meets the current block in convolve. The slot
    // overwritten is the oldest, which no partition needs any more.
    r->historyNewest = (r->historyNewest + 1) % r->partitions;
    const Spectrum& newest = r->history[r->historyNewest];
    fft_forward(r->transform, r->early, newest.re, newest.im);

    convolve(r);
    for (int c = 0; c < r->outputCount; ++c) {
        fft_inverse(r->transform, r->accumulators[c].re, r->accumulators[c].im, r->inverse);
        float* out = outputs[c];
        float* overlap = r->overlap[c];
        // The first half completes the overlap left by the previous block and is output now; only
        // then may the second half take its place for the next call.
        for (int t = 0; t < b; ++t) out[t] = (overlap[t] + r->inverse[t]) * r->scale;
        std::memcpy(overlap, r->inverse + b, sizeof(float) * b);
        // Clears the output alone, after the overlap has been saved, so the next block still
        // receives its full overlap.
        std::memset(out, 0, sizeof(float) * silentFrames);
    }
}

}  // namespace vrprocessor
