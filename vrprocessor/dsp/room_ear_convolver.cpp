#include "vrprocessor/dsp/room_ear_convolver.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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
    Spectrum joined{};          // joinFft / 2 + 1: the room times one ear
    // choices x 2 (ear), joinFft / 2 + 1 bins: the ears of the direction in earDirection, kept
    // per choice slot because neighbouring loudspeakers (a ring) share their choices, and no
    // more than that because touching new memory costs more set-up time than the transforms.
    std::vector<Spectrum> ears;
    std::vector<int> earDirection;  // choices: -1 until a slot is filled
    int taps = 0;                   // of the joined response: roomFft + earFft - 1

    bool create(int roomFft, int earFft, int choices) {
        taps = roomFft + earFft - 1;
        int joinFft = 1;
        while (joinFft < taps) joinFft *= 2;
        const int bins = joinFft / 2 + 1;
        ears.assign(static_cast<std::size_t>(choices) * 2, Spectrum{});
        earDirection.assign(static_cast<std::size_t>(choices), -1);
        for (Spectrum& e : ears)
            if (!alloc_spectrum(e, bins)) return false;
        return fft_plan_create_unmeasured(&roomPlan, roomFft, true) == 0 &&
               fft_plan_create_unmeasured(&earPlan, earFft, true) == 0 &&
               fft_plan_create_unmeasured(&joinPlan, joinFft, true) == 0 &&
               (roomTime = aligned_floats(roomFft)) && (earTime = aligned_floats(earFft)) &&
               (frame = aligned_floats(joinFft)) && alloc_spectrum(room, bins) &&
               alloc_spectrum(joined, bins);
    }
    ~Preparation() {
        fft_plan_free(roomPlan);
        fft_plan_free(earPlan);
        fft_plan_free(joinPlan);
        aligned_free(roomTime);
        aligned_free(earTime);
        aligned_free(frame);
        free_spectrum(room);
        free_spectrum(joined);
        for (Spectrum& e : ears) free_spectrum(e);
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

// The room response in w.room joined with ear e of direction d (of left, right), the direction
// of choice slot `choice`, into w.frame, w.taps long.
void join(Preparation& w, const Spectrum* left, const Spectrum* right, int choice, int d, int e) {
    const int joinFft = fft_plan_size(w.joinPlan);
    const int bins = joinFft / 2 + 1;
    if (w.earDirection[choice] != d) {
        to_join_spectrum(w.earPlan, left[d], w.earTime, w, w.ears[2 * choice]);
        to_join_spectrum(w.earPlan, right[d], w.earTime, w, w.ears[2 * choice + 1]);
        w.earDirection[choice] = d;
    }
    const Spectrum& ear = w.ears[2 * static_cast<std::size_t>(choice) + e];
    complex_multiply_split(w.room.re, w.room.im, ear.re, ear.im, w.joined.re, w.joined.im, bins);
    fft_inverse(w.joinPlan, w.joined.re, w.joined.im, w.frame);
    const float scale = 1.0f / static_cast<float>(joinFft);
    for (int i = 0; i < w.taps; ++i) w.frame[i] *= scale;
}

// Partition p of a joined response (`taps` long): H taps from p H, zero beyond the response.
float tap(const float* joined, int taps, int p, int h, int i) {
    const int t = p * h + i;
    return t < taps ? joined[t] : 0.0f;
}

// Flags the H-tap partitions of the joined response that are not silent, from slot `first` on.
void mark_partitions(RoomEarConvolver* c, int first, int taps, const float* joined) {
    const int h = c->block;
    double total = 0.0;
    for (int i = 0; i < taps; ++i) total += static_cast<double>(joined[i]) * joined[i];
    for (int p = 0; p < c->partitionCount; ++p) {
        double energy = 0.0;
        for (int i = 0; i < h; ++i) {
            const float v = tap(joined, taps, p, h, i);
            energy += static_cast<double>(v) * v;
        }
        c->partitionUsed[first + p] = energy > kSilentPartition * total;
    }
}

// The flagged partitions from slot `first` on, each zero-padded to 2H and transformed, with the
// inverse's 1/(2H) folded in.
void transform_partitions(RoomEarConvolver* c, int first, int taps, const float* joined) {
    const int h = c->block;
    const float scale = 1.0f / static_cast<float>(2 * h);
    for (int p = 0; p < c->partitionCount; ++p) {
        if (!c->partitionUsed[first + p]) continue;
        for (int i = 0; i < h; ++i) c->inputFrame[i] = tap(joined, taps, p, h, i) * scale;
        std::fill(c->inputFrame + h, c->inputFrame + 2 * h, 0.0f);
        Spectrum& part = c->partitions[first + p];
        fft_forward(c->framePlan, c->inputFrame, part.re, part.im);
    }
}

// Runs `use(first slot, joined response)` for every loudspeaker, choice and ear.
template <typename Use>
void for_each_joined(RoomEarConvolver* c, Preparation& w, const Spectrum* rooms,
                     const Spectrum* left, const Spectrum* right, const int* choiceDirection,
                     Use use) {
    for (int s = 0; s < c->speakers; ++s) {
        to_join_spectrum(w.roomPlan, rooms[s], w.roomTime, w, w.room);
        for (int choice = 0; choice < c->choices; ++choice) {
            const int d = choiceDirection[s * c->choices + choice];
            for (int e = 0; e < 2; ++e) {
                join(w, left, right, choice, d, e);
                use(((s * c->choices + choice) * 2 + e) * c->partitionCount, w.frame);
            }
        }
    }
}

// Joins every response twice: first to find the silent partitions, then to transform the others
// into one block of exactly their size (about half of all partitions are silent, and the memory
// a table touches costs more set-up time than the transforms).
bool prepare(RoomEarConvolver* c, int roomFft, const Spectrum* rooms, int earFft,
             const Spectrum* left, const Spectrum* right, const int* choiceDirection) {
    Preparation w;
    if (!w.create(roomFft, earFft, c->choices)) return false;
    const int taps = w.taps;
    for_each_joined(c, w, rooms, left, right, choiceDirection, [&](int first, const float* joined) {
        mark_partitions(c, first, taps, joined);
    });
    const int slots = 2 * c->speakers * c->choices * c->partitionCount;
    long used = 0;
    for (int i = 0; i < slots; ++i) used += c->partitionUsed[i];
    // Each part of a partition starts on a 32-byte boundary.
    const long stride = (c->block + 1 + 7) / 8 * 8;
    c->partitionStore = aligned_floats(2 * std::max(used, 1L) * stride);
    if (!c->partitionStore) return false;
    float* next = c->partitionStore;
    for (int i = 0; i < slots; ++i) {
        if (!c->partitionUsed[i]) continue;
        c->partitions[i] = {next, next + stride};
        next += 2 * stride;
    }
    for_each_joined(c, w, rooms, left, right, choiceDirection, [&](int first, const float* joined) {
        transform_partitions(c, first, taps, joined);
    });
    return true;
}

// Each loudspeaker's choices name distinct directions that exist.
bool choices_fit(int speakers, int directions, int choices, const int* choiceDirection) {
    for (int s = 0; s < speakers; ++s)
        for (int i = 0; i < choices; ++i) {
            const int d = choiceDirection[s * choices + i];
            if (d < 0 || d >= directions) return false;
            for (int j = 0; j < i; ++j)
                if (choiceDirection[s * choices + j] == d) return false;
        }
    return true;
}

int create(RoomEarConvolver** out, int block, int speakers, int roomFft, const Spectrum* rooms,
           int earFft, const Spectrum* left, const Spectrum* right, int directions, int choices,
           const int* choiceDirection) {
    *out = nullptr;
    if (speakers < 1 || !power_of_two(block) || block > kMaxFft / 2 || !power_of_two(roomFft) ||
        roomFft > kMaxFft || !power_of_two(earFft) || earFft > kMaxFft || choices < 1 ||
        directions < 1 || !choices_fit(speakers, directions, choices, choiceDirection))
        return 1;
    auto* c = new (std::nothrow) RoomEarConvolver{};
    if (!c) return 1;
    c->speakers = speakers;
    c->choices = choices;
    c->directions = directions;
    c->block = block;
    c->partitionCount = (roomFft + earFft - 1 + block - 1) / block;
    const int frameBins = block + 1;
    const int slots = 2 * speakers * choices * c->partitionCount;
    bool ok = fft_plan_create(&c->framePlan, 2 * block, true) == 0;
    c->partitionUsed = new (std::nothrow) uint8_t[slots]();
    c->partitions = new (std::nothrow) Spectrum[slots]();
    c->choiceOf = new (std::nothrow) int32_t[static_cast<std::size_t>(speakers) * directions];
    c->lastBlock = alloc_planes(speakers, block, ok);
    ok = ok && c->partitionUsed && c->partitions && c->choiceOf;
    c->history = alloc_spectra(speakers * c->partitionCount, frameBins, ok);
    c->inputFrame = aligned_floats(2 * block);
    c->outputFrame = aligned_floats(2 * block);
    for (Spectrum& sum : c->sums) ok = ok && alloc_spectrum(sum, frameBins);
    // Only moving loudspeakers cross-fade.
    for (auto& pair : c->fading)
        for (Spectrum& sum : pair) ok = ok && (choices == 1 || alloc_spectrum(sum, frameBins));
    ok = ok && c->inputFrame && c->outputFrame &&
         prepare(c, roomFft, rooms, earFft, left, right, choiceDirection);
    if (!ok) {
        room_ear_convolver_free(c);
        return 1;
    }
    std::fill_n(c->choiceOf, static_cast<std::size_t>(speakers) * directions, -1);
    for (int s = 0; s < speakers; ++s)
        for (int i = 0; i < choices; ++i)
            c->choiceOf[s * directions + choiceDirection[s * choices + i]] = i;
    *out = c;
    return 0;
}

void clear(Spectrum& sum, int bins) {
    std::memset(sum.re, 0, sizeof(float) * bins);
    std::memset(sum.im, 0, sizeof(float) * bins);
}

// Overlap-save frame of loudspeaker s (previous block, then this one) into its history.
void take_block(RoomEarConvolver* c, int s, const float* plane) {
    const int h = c->block;
    std::memcpy(c->inputFrame, c->lastBlock[s], sizeof(float) * h);
    std::memcpy(c->inputFrame + h, plane, sizeof(float) * h);
    std::memcpy(c->lastBlock[s], plane, sizeof(float) * h);
    Spectrum& slot = c->history[s * c->partitionCount + c->ringPosition];
    fft_forward(c->framePlan, c->inputFrame, slot.re, slot.im);
}

// Loudspeaker s at its choice `choice`, both ears, into sums[0] and sums[1]. Partition p meets
// the frame of p blocks ago.
void accumulate(RoomEarConvolver* c, int s, int choice, Spectrum* sums) {
    const int bins = c->block + 1;
    const int parts = c->partitionCount;
    const Spectrum* history = c->history + s * parts;
    const int firstLeft = (s * c->choices + choice) * 2 * parts;
    const int firstRight = firstLeft + parts;
    // Both ears read each frame in one pass.
    for (int p = 0; p < parts; ++p) {
        const Spectrum& x = history[(c->ringPosition - p + parts) % parts];
        const bool useLeft = c->partitionUsed[firstLeft + p];
        const bool useRight = c->partitionUsed[firstRight + p];
        const Spectrum& l = c->partitions[firstLeft + p];
        const Spectrum& r = c->partitions[firstRight + p];
        if (useLeft && useRight) {
            complex_multiply_accumulate_pair_split(x.re, x.im, l.re, l.im, r.re, r.im, sums[0].re,
                                                   sums[0].im, sums[1].re, sums[1].im, bins);
        } else if (useLeft) {
            complex_multiply_accumulate_split(x.re, x.im, l.re, l.im, sums[0].re, sums[0].im, bins);
        } else if (useRight) {
            complex_multiply_accumulate_split(x.re, x.im, r.re, r.im, sums[1].re, sums[1].im, bins);
        }
    }
}

// The second half of the inverse frame of `sum`: this block's output.
const float* block_of(RoomEarConvolver* c, const Spectrum& sum) {
    fft_inverse(c->framePlan, sum.re, sum.im, c->outputFrame);
    return c->outputFrame + c->block;
}

void advance(RoomEarConvolver* c) {
    c->ringPosition = (c->ringPosition + 1) % c->partitionCount;
}

int choice_of(const RoomEarConvolver* c, int s, int32_t direction) {
    if (direction < 0 || direction >= c->directions) return -1;
    return c->choiceOf[s * c->directions + direction];
}

}  // namespace

int room_ear_convolver_create(RoomEarConvolver** out, int block, int speakers, int roomFft,
                              const Spectrum* rooms, int earFft, const Spectrum* left,
                              const Spectrum* right, const int* speakerDirection) {
    // Fixed loudspeakers: one choice each, among as many directions as they name.
    int directions = 0;
    for (int s = 0; s < speakers; ++s) directions = std::max(directions, speakerDirection[s] + 1);
    return create(out, block, speakers, roomFft, rooms, earFft, left, right, directions, 1,
                  speakerDirection);
}

int room_ear_convolver_create_moving(RoomEarConvolver** out, int block, int speakers, int roomFft,
                                     const Spectrum* rooms, int earFft, const Spectrum* left,
                                     const Spectrum* right, int directions, int choices,
                                     const int* choiceDirection) {
    return create(out, block, speakers, roomFft, rooms, earFft, left, right, directions, choices,
                  choiceDirection);
}

void room_ear_convolver_process(RoomEarConvolver* c, const float* const* speakerPlanes, float* left,
                                float* right) {
    const int h = c->block;
    for (Spectrum& sum : c->sums) clear(sum, h + 1);
    for (int s = 0; s < c->speakers; ++s) {
        take_block(c, s, speakerPlanes[s]);
        accumulate(c, s, 0, c->sums);
    }
    float* ears[2] = {left, right};
    for (int e = 0; e < 2; ++e) std::memcpy(ears[e], block_of(c, c->sums[e]), sizeof(float) * h);
    advance(c);
}

void room_ear_convolver_process_moving(RoomEarConvolver* c, const float* const* speakerPlanes,
                                       const int32_t* current, const int32_t* previous,
                                       const uint8_t* crossfade, const float* fadeIn,
                                       const float* fadeOut, float* left, float* right) {
    const int h = c->block;
    for (Spectrum& sum : c->sums) clear(sum, h + 1);
    bool fading = false;
    for (int s = 0; s < c->speakers; ++s) {
        take_block(c, s, speakerPlanes[s]);
        const int now = choice_of(c, s, current[s]);
        const int before = choice_of(c, s, previous[s]);
        if (!crossfade[s] || c->choices == 1) {
            if (now >= 0) accumulate(c, s, now, c->sums);
            continue;
        }
        if (!fading) {
            for (auto& pair : c->fading)
                for (Spectrum& sum : pair) clear(sum, h + 1);
            fading = true;
        }
        if (now >= 0) accumulate(c, s, now, c->fading[0]);
        if (before >= 0) accumulate(c, s, before, c->fading[1]);
    }
    float* ears[2] = {left, right};
    for (int e = 0; e < 2; ++e) {
        std::memcpy(ears[e], block_of(c, c->sums[e]), sizeof(float) * h);
        if (!fading) continue;
        const float* in = block_of(c, c->fading[0][e]);
        for (int i = 0; i < h; ++i) ears[e][i] += fadeIn[i] * in[i];
        const float* out = block_of(c, c->fading[1][e]);
        for (int i = 0; i < h; ++i) ears[e][i] += fadeOut[i] * out[i];
    }
    advance(c);
}

void room_ear_convolver_free(RoomEarConvolver* c) {
    if (!c) return;
    fft_plan_free(c->framePlan);
    delete[] c->partitions;
    aligned_free(c->partitionStore);
    free_spectra(c->history, c->speakers * c->partitionCount);
    free_planes(c->lastBlock, c->speakers);
    delete[] c->partitionUsed;
    delete[] c->choiceOf;
    for (Spectrum& sum : c->sums) free_spectrum(sum);
    for (auto& pair : c->fading)
        for (Spectrum& sum : pair) free_spectrum(sum);
    aligned_free(c->inputFrame);
    aligned_free(c->outputFrame);
    delete c;
}

}  // namespace vrprocessor
