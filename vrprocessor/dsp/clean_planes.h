#pragma once
// A renderer's own copy of its input planes, taken block by block with damaged samples cleared
// (vector_copy_sound), for engines that read the host's planes directly and mix the channels
// before anything could clear a sample (the spherical-harmonic rotator): cleared any later, one
// damaged sample would silence the other channels' samples beside it. Made in a processor's Init
// and freed with its engines; filling allocates nothing.
namespace vrprocessor {

struct CleanPlanes {
    float** planes = nullptr;  // count planes of `frames` floats
    int count = 0;
    int frames = 0;
};

// 0, or 1 (nothing kept) for counts below 1 or when memory runs out.
int clean_planes_create(CleanPlanes* p, int count, int frames);
// Releases the planes and clears the record.
void clean_planes_free(CleanPlanes* p);
// Copies the planes source[0..count) of `frames` floats each, cleared, and returns the copies.
const float* const* clean_planes_fill(CleanPlanes* p, const float* const* source);

}  // namespace vrprocessor
