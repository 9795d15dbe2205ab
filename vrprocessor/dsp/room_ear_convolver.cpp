#include "vrprocessor/dsp/room_ear_convolver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/plane_arrays.h"

namespace vrprocessor {
namespace {

bool power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Transform sizes beyond this are no responses of the renderers.
constexpr int kMaxFft = 1 << 20;

// A partition below this share of its response's energy is rounding residue of silence.
constexpr double kSilentPartition = 1e-12;

// Work space of the preparation: the transforms of the responses and of their product.
struct Preparation {
    FftPlan* roomPlan = nullptr;
    FftPlan* earPlan = nullptr;
    FftPlan* joinPlan = nullptr;
    float* roomTime = nullptr;  // roomFft
    float* earTime = nullptr;   // earFft
    float* frame = nullptr;     // joinFft
    Spectrum room{};            // joinFft / 2 + 1: the loudspeaker's room response
    Spectrum ear{};             // joinFft / 2 + 1: one ear's response, then the product

    bool create(int roomFft, int earFft, int joinFft) {
        const int bins = joinFft / 2 + 1;
        return fft_plan_create_unmeasured(&roomPlan, roomFft, true) == 0 &&
               fft_plan_create_unmeasured(&earPlan, earFft, true) == 0 &&
               fft_plan_create_unmeasured(&joinPlan, joinFft, true) == 0 &&
               (roomTime = aligned_floats(roomFft)) && (earTime = aligned_floats(earFft)) &&
               (frame = aligned_floats(joinFft)) && alloc_spectrum(room, bins) &&
               alloc_spectrum(ear, bins);
    }
    ~Preparation() {
        fft_plan_free(roomPlan);
        fft_plan_free(earPlan);
        fft_plan_free(joinPlan);
        aligned_free(roomTime);
        aligned_free(earTime);
        aligned_free(frame);
        free_spectrum(room);
        free_spectrum(ear);
    }
};

// The impulse response of a spectrum of `plan`'s size, in `time`, zero-padded into the join
// frame and transformed there into `to`.
void to_join_spectrum(FftPlan* plan, const Spectrum& s, float* time, Preparation& w,
                      const Spectrum& to) {
    const int n = fft_plan_size(plan);
    const int joinFft = fft_plan_size(w.joinPlan);
    fft_inverse(plan, s.re, s.im, time);
    const float scale = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) w.frame[i] = time[i] * scale;
    std::fill(w.frame + n, w.frame + joinFft, 0.0f);
    fft_forward(w.joinPlan, w.frame, to.re, to.im);
}

// Splits the joined response in w.frame (`taps` long) into the H-tap partitions of slot `first`
// onwards, each zero-padded to 2H and transformed, with the inverse's 1/(2H) folded in.
void partition(RoomEarConvolver* c, int first, int taps, const float* joined) {
    const int h = c->block;
    double total = 0.0;
    for (int i = 0; i < taps; ++i) total += static_cast<double>(joined[i]) * joined[i];
    const float scale = 1.0f / static_cast<float>(2 * h);
    for (int p = 0; p < c->partitionCount; ++p) {
        double energy = 0.0;
        for (int i = 0; i < h; ++i) {
            const int t = p * h + i;
            const float v = t < taps ? joined[t] : 0.0f;
            energy += static_cast<double>(v) * v;
            c->inputFrame[i] = v * scale;
        }
        std::fill(c->inputFrame + h, c->inputFrame + 2 * h, 0.0f);
        c->partitionUsed[first + p] = energy > kSilentPartition * total;
        Spectrum& part = c->partitions[first + p];
        fft_forward(c->framePlan, c->inputFrame, part.re, part.im);
    }
}

bool prepare(RoomEarConvolver* c, int roomFft, const Spectrum* rooms, int earFft,
             const Spectrum* left, const Spectrum* right, const int* speakerDirection) {
    const int taps = roomFft + earFft - 1;
    int joinFft = 1;
    while (joinFft < taps) joinFft *= 2;
    Preparation w;
    if (!w.create(roomFft, earFft, joinFft)) return false;
    const int bins = joinFft / 2 + 1;
    for (int s = 0; s < c->speakers; ++s) {
        to_join_spectrum(w.roomPlan, rooms[s], w.roomTime, w, w.room);
        const int d = speakerDirection[s];
        const Spectrum* ears[2] = {&left[d], &right[d]};
        for (int e = 0; e < 2; ++e) {
            to_join_spectrum(w.earPlan, *ears[e], w.earTime, w, w.ear);
            complex_multiply_split(w.room.re, w.room.im, w.ear.re, w.ear.im, w.ear.re, w.ear.im,
                                   bins);
            fft_inverse(w.joinPlan, w.ear.re, w.ear.im, w.frame);
            const float scale = 1.0f / static_cast<float>(joinFft);
            for (int i = 0; i < taps; ++i) w.frame[i] *= scale;
            partition(c, (2 * s + e) * c->partitionCount, taps, w.frame);
        }
    }
    return true;
}

}  // namespace

int room_ear_convolver_create(RoomEarConvolver** out, int block, int speakers, int roomFft,
                              const Spectrum* rooms, int earFft, const Spectrum* left,
                              const Spectrum* right, const int* speakerDirection) {
    *out = nullptr;
    if (speakers < 1 || !power_of_two(block) || block > kMaxFft / 2 || !power_of_two(roomFft) ||
        roomFft > kMaxFft || !power_of_two(earFft) || earFft > kMaxFft)
        return 1;
    auto* c = new (std::nothrow) RoomEarConvolver{};
    if (!c) return 1;
    c->speakers = speakers;
    c->block = block;
    c->partitionCount = (roomFft + earFft - 1 + block - 1) / block;
    const int frameBins = block + 1;
    const int slots = 2 * speakers * c->partitionCount;
    bool ok = fft_plan_create(&c->framePlan, 2 * block, true) == 0;
    c->partitionUsed = new (std::nothrow) uint8_t[slots]();
    c->lastBlock = alloc_planes(speakers, block, ok);
    ok = ok && c->partitionUsed;
    c->partitions = alloc_spectra(slots, frameBins, ok);
    c->history = alloc_spectra(speakers * c->partitionCount, frameBins, ok);
    c->inputFrame = aligned_floats(2 * block);
    c->outputFrame = aligned_floats(2 * block);
    ok = ok && alloc_spectrum(c->sums[0], frameBins) && alloc_spectrum(c->sums[1], frameBins) &&
         c->inputFrame && c->outputFrame &&
         prepare(c, roomFft, rooms, earFft, left, right, speakerDirection);
    if (!ok) {
        room_ear_convolver_free(c);
        return 1;
    }
    *out = c;
    return 0;
}

void room_ear_convolver_process(RoomEarConvolver* c, const float* const* speakerPlanes, float* left,
                                float* right) {
    const int h = c->block;
    const int bins = h + 1;
    const int parts = c->partitionCount;
    const int slot = c->ringPosition;
    for (Spectrum& sum : c->sums) {
        std::memset(sum.re, 0, sizeof(float) * bins);
        std::memset(sum.im, 0, sizeof(float) * bins);
    }
    for (int s = 0; s < c->speakers; ++s) {
        // Overlap-save frame: previous block, then this one.
        std::memcpy(c->inputFrame, c->lastBlock[s], sizeof(float) * h);
        std::memcpy(c->inputFrame + h, speakerPlanes[s], sizeof(float) * h);
        std::memcpy(c->lastBlock[s], speakerPlanes[s], sizeof(float) * h);
        Spectrum* history = c->history + s * parts;
        fft_forward(c->framePlan, c->inputFrame, history[slot].re, history[slot].im);
        // Partition p meets the frame of p blocks ago; both ears read it in one pass.
        const int firstLeft = 2 * s * parts;
        const int firstRight = firstLeft + parts;
        for (int p = 0; p < parts; ++p) {
            const Spectrum& x = history[(slot - p + parts) % parts];
            const bool useLeft = c->partitionUsed[firstLeft + p];
            const bool useRight = c->partitionUsed[firstRight + p];
            const Spectrum& l = c->partitions[firstLeft + p];
            const Spectrum& r = c->partitions[firstRight + p];
            if (useLeft && useRight) {
                complex_multiply_accumulate_pair_split(x.re, x.im, l.re, l.im, r.re, r.im,
                                                       c->sums[0].re, c->sums[0].im, c->sums[1].re,
                                                       c->sums[1].im, bins);
            } else if (useLeft) {
                complex_multiply_accumulate_split(x.re, x.im, l.re, l.im, c->sums[0].re,
                                                  c->sums[0].im, bins);
            } else if (useRight) {
                complex_multiply_accumulate_split(x.re, x.im, r.re, r.im, c->sums[1].re,
                                                  c->sums[1].im, bins);
            }
        }
    }
    // The second half of each frame is this block's output.
    float* ears[2] = {left, right};
    for (int e = 0; e < 2; ++e) {
        fft_inverse(c->framePlan, c->sums[e].re, c->sums[e].im, c->outputFrame);
        std::memcpy(ears[e], c->outputFrame + h, sizeof(float) * h);
    }
    c->ringPosition = (slot + 1) % parts;
}

void room_ear_convolver_free(RoomEarConvolver* c) {
    if (!c) return;
    const int slots = 2 * c->speakers * c->partitionCount;
    fft_plan_free(c->framePlan);
    free_spectra(c->partitions, slots);
    free_spectra(c->history, c->speakers * c->partitionCount);
    free_planes(c->lastBlock, c->speakers);
    delete[] c->partitionUsed;
    free_spectrum(c->sums[0]);
    free_spectrum(c->sums[1]);
    aligned_free(c->inputFrame);
    aligned_free(c->outputFrame);
    delete c;
}

}  // namespace vrprocessor
