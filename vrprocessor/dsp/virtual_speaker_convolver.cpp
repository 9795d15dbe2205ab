/*
 * Convolves each loudspeaker's signal with its long response by partitioned overlap-save and adds
 * the result to the output plane its map entry names, or fades it between two planes where its
 * crossfade flag is set. The responses are cut into block-long partitions and transformed in the
 * first process call after creation or a reported change. After that a block costs one forward and
 * one inverse transform per loudspeaker, with the spectra of earlier blocks kept in a ring.
 * Preparation and processing share the scratch frames, so calls on one object must not overlap.
 */
#include "vrprocessor/dsp/virtual_speaker_convolver.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/framework/angles.h"

namespace vrprocessor {
namespace {

bool power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// If ok comes in false, no spectrum is allocated, and it is never set back to true. The array is
// returned even when an allocation within it failed, for the caller to release with free_spectra.
Spectrum* alloc_spectra(int count, int bins, bool& ok) {
    auto* s = new (std::nothrow) Spectrum[count]();
    if (!s) {
        ok = false;
        return nullptr;
    }
    for (int i = 0; ok && i < count; ++i) ok = alloc_spectrum(s[i], bins);
    return s;
}

void free_spectra(Spectrum* s, int count) {
    if (!s) return;
    for (int i = 0; i < count; ++i) free_spectrum(s[i]);
    delete[] s;
}

// A partition below this share of its response's energy is rounding residue of silence.
constexpr double kSilentPartition = 1e-12;

// Splits each loudspeaker's N-point response into H-tap partitions and transforms each,
// zero-padded, into a 2H-point spectrum. The response's 1/N is folded in here.
void prepare_partitions(VirtualSpeakerConvolver* c) {
    const int h = c->block;
    const int n = c->fftSize;
    const float scale = 1.0f / static_cast<float>(n);
    for (int s = 0; s < c->speakers; ++s) {
        // The inverse transform is unscaled, so outputFrame holds N times the response. The energy
        // test below compares two such sums, where the factor cancels out.
        fft_inverse(c->plan, c->responses[s].re, c->responses[s].im, c->outputFrame);
        double total = 0.0;
        for (int i = 0; i < n; ++i)
            total += static_cast<double>(c->outputFrame[i]) * c->outputFrame[i];
        for (int p = 0; p < c->partitionCount; ++p) {
            double energy = 0.0;
            for (int i = 0; i < h; ++i)
                energy +=
                    static_cast<double>(c->outputFrame[p * h + i]) * c->outputFrame[p * h + i];
            // The comparison is strict, so an all-zero response marks no partition as used (0 > 0
            // is false).
            c->partitionUsed[s * c->partitionCount + p] = energy > kSilentPartition * total;
            for (int i = 0; i < h; ++i) c->inputFrame[i] = c->outputFrame[p * h + i] * scale;
            // H taps followed by H zeros confine the circular wrap-around to the first half of the
            // 2H-point result; processing reads only the second.
            std::memset(c->inputFrame + h, 0, sizeof(float) * h);
            Spectrum& part = c->partitions[s * c->partitionCount + p];
            fft_forward(c->framePlan, c->inputFrame, part.re, part.im);
        }
    }
    c->prepared = true;
}

}  // namespace

int virtual_speaker_binaural_create(VirtualSpeakerConvolver** out, int block, int fftSize,
                                    int speakers, bool standardMaps, bool convolves) {
    *out = nullptr;
    // The last test ensures at least two partitions and lets the fftSize-long scratch frames hold
    // 2 * block samples. Block 512 with fftSize 4096 gives 8 partitions.
    if (speakers < 1 || !power_of_two(block) || 2 * block > fftSize) return 1;
    auto* c = new (std::nothrow) VirtualSpeakerConvolver{};
    if (!c) return 1;
    c->speakers = speakers;
    c->block = block;
    c->fftSize = fftSize;
    c->partitionCount = fftSize / block;
    const int bins = fftSize / 2 + 1;
    c->current = new (std::nothrow) int32_t[speakers]();
    c->previous = new (std::nothrow) int32_t[speakers]();
    c->crossfade = new (std::nothrow) uint8_t[speakers]();
    bool ok = c->current && c->previous && c->crossfade;
    c->responses = alloc_spectra(speakers, bins, ok);
    c->fadeIn = aligned_floats(block);
    c->fadeOut = aligned_floats(block);
    ok = ok && c->fadeIn && c->fadeOut;
    if (convolves) {
        const int frameBins = block + 1;
        const int slots = speakers * c->partitionCount;
        ok = ok && fft_plan_create_unmeasured(&c->plan, fftSize, true) == 0 &&
             fft_plan_create(&c->framePlan, 2 * block, true) == 0;
        c->lastBlock = new (std::nothrow) float*[speakers]();
        c->partitionUsed = new (std::nothrow) uint8_t[slots]();
        ok = ok && c->lastBlock && c->partitionUsed;
        c->partitions = alloc_spectra(slots, frameBins, ok);
        c->history = alloc_spectra(slots, frameBins, ok);
        for (int s = 0; ok && s < speakers; ++s) ok = (c->lastBlock[s] = aligned_floats(block));
        c->inputFrame = aligned_floats(fftSize);
        c->outputFrame = aligned_floats(fftSize);
        ok = ok && alloc_spectrum(c->sum, frameBins) && c->inputFrame && c->outputFrame;
    }
    if (!ok) {
        virtual_speaker_binaural_free(c);
        return 1;
    }

    // Null means each loudspeaker feeds the plane of its own index, which also applies with
    // standardMaps when the count is neither 8 nor 12.
    const int* map = nullptr;
    if (standardMaps && speakers == 12) map = kStandardMap12;
    if (standardMaps && speakers == 8) map = kStandardMap8;
    for (int s = 0; s < speakers; ++s) c->current[s] = c->previous[s] = map ? map[s] : s;

    for (int i = 0; i < block; ++i) {
        // The argument is formed in single precision, as the rest of the path rounds it.
        const float arg = kPiF * static_cast<float>(i) / (2.0f * static_cast<float>(block));
        const float s = static_cast<float>(std::sin(arg));
        // The squared sine rises from 0 through 0.5 at half the block. fadeOut is formed as the
        // remainder, so the two gains add up to 1 and a fade keeps the level.
        c->fadeIn[i] = s * s;
        c->fadeOut[i] = 1.0f - c->fadeIn[i];
    }
    *out = c;
    return 0;
}

// Only sets the mark; the rebuilding falls in the next process call. The ring of input spectra is
// kept, so earlier blocks meet the new responses too.
void virtual_speaker_binaural_responses_changed(VirtualSpeakerConvolver* c) {
    c->prepared = false;
}

void virtual_speaker_binaural_process(VirtualSpeakerConvolver* c, float** outputPlanes,
                                      const float* const* speakerPlanes) {
    if (!c->framePlan) return;  // made without its convolution
    if (!c->prepared) prepare_partitions(c);
    const int h = c->block;
    const int bins = h + 1;
    const int parts = c->partitionCount;
    // Inverse 2H-point transform, unscaled.
    const float g = 1.0f / static_cast<float>(2 * h);
    const int slot = c->ringPosition;
    float* y = c->outputFrame;
    for (int s = 0; s < c->speakers; ++s) {
        // Overlap-save frame: previous block, then this one.
        std::memcpy(c->inputFrame, c->lastBlock[s], sizeof(float) * h);
        std::memcpy(c->inputFrame + h, speakerPlanes[s], sizeof(float) * h);
        // Comes after lastBlock has been copied into the frame, which still needs the previous
        // block.
        std::memcpy(c->lastBlock[s], speakerPlanes[s], sizeof(float) * h);
        Spectrum* history = c->history + s * parts;
        const Spectrum* partitions = c->partitions + s * parts;
        fft_forward(c->framePlan, c->inputFrame, history[slot].re, history[slot].im);

        // Partition p meets the frame of p blocks ago.
        std::memset(c->sum.re, 0, sizeof(float) * bins);
        std::memset(c->sum.im, 0, sizeof(float) * bins);
        const uint8_t* used = c->partitionUsed + s * parts;
        for (int p = 0; p < parts; ++p) {
            if (!used[p]) continue;
            // Adding parts keeps the index from going negative: with 8 parts and slot 2, p = 5
            // gives (2 - 5 + 8) % 8 = 5, the slot written five blocks ago.
            const Spectrum& x = history[(slot - p + parts) % parts];
            complex_multiply_accumulate_split(x.re, x.im, partitions[p].re, partitions[p].im,
                                              c->sum.re, c->sum.im, bins);
        }
        fft_inverse(c->framePlan, c->sum.re, c->sum.im, y);

        // The second half of the frame is this block's output: every earlier block's
        // contribution (the loudspeaker's tail) is already in it.
        const float* v = y + h;
        // Output is added, so several loudspeakers may share a plane, and whatever it held before
        // the call remains in it. The plane indices are not checked here.
        float* cur = outputPlanes[c->current[s]];
        if (c->crossfade[s]) {
            float* prev = outputPlanes[c->previous[s]];
            for (int i = 0; i < h; ++i) {
                cur[i] += v[i] * c->fadeIn[i] * g;
                prev[i] += v[i] * c->fadeOut[i] * g;
            }
        } else {
            for (int i = 0; i < h; ++i) cur[i] += v[i] * g;
        }
    }
    // Moves on only after the last loudspeaker, since all of them use the same slot in this block.
    // The next slot holds the oldest spectrum, which the next call overwrites.
    c->ringPosition = (slot + 1) % parts;
}

// Takes a half-built object too, as members not yet made are null. Without the convolution
// lastBlock is null, hence the test in its loop.
void virtual_speaker_binaural_free(VirtualSpeakerConvolver* c) {
    if (!c) return;
    const int slots = c->speakers * c->partitionCount;
    fft_plan_free(c->plan);
    fft_plan_free(c->framePlan);
    free_spectra(c->responses, c->speakers);
    free_spectra(c->partitions, slots);
    free_spectra(c->history, slots);
    for (int s = 0; c->lastBlock && s < c->speakers; ++s) aligned_free(c->lastBlock[s]);
    delete[] c->lastBlock;
    delete[] c->partitionUsed;
    delete[] c->current;
    delete[] c->previous;
    delete[] c->crossfade;
    free_spectrum(c->sum);
    aligned_free(c->fadeIn);
    aligned_free(c->fadeOut);
    aligned_free(c->inputFrame);
    aligned_free(c->outputFrame);
    delete c;
}

}  // namespace vrprocessor
