/*
 * Owns aligned planes sized once at creation and overwrites them on each fill, so the returned
 * pointers stay the same until the next create or free.
 */
#include "vrprocessor/dsp/clean_planes.h"

#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/vector_ops.h"

namespace vrprocessor {

int clean_planes_create(CleanPlanes* p, int count, int frames) {
    // Reads the old pointers, so the record must be initialised before the first call.
    clean_planes_free(p);
    if (count < 1 || frames < 1) return 1;
    // The () zeroes the pointers: after a failure midway the cleanup loop still visits all count
    // slots.
    p->planes = new (std::nothrow) float*[count]();
    if (!p->planes) return 1;
    p->count = count;
    p->frames = frames;
    for (int c = 0; c < count; ++c) {
        p->planes[c] = aligned_floats(frames);
        if (!p->planes[c]) {
            clean_planes_free(p);
            return 1;
        }
    }
    return 0;
}

void clean_planes_free(CleanPlanes* p) {
    if (p->planes)
        for (int c = 0; c < p->count; ++c) aligned_free(p->planes[c]);
    delete[] p->planes;
    *p = CleanPlanes{};
}

const float* const* clean_planes_fill(CleanPlanes* p, const float* const* source) {
    for (int c = 0; c < p->count; ++c) vector_copy_sound(source[c], p->planes[c], p->frames);
    return p->planes;
}

}  // namespace vrprocessor
