#pragma once
// 32-byte aligned allocation for processor objects and FFT buffers: the widest vector loads the
// FFT and the per-block loops use (AVX) need it, and every buffer the FFT library sees must share
// the alignment its plans were made with.
#include <cstddef>

namespace vrprocessor {

constexpr std::size_t kBufferAlignment = 32;

// Returns null when memory runs out or bytes is 0. Free with aligned_free only.
void* aligned_alloc32(std::size_t bytes) noexcept;
// Allocates count floats set to zero; null on failure or count <= 0.
float* aligned_floats(long count) noexcept;
void aligned_free(void* p) noexcept;

// Test support: after this call the next `remaining` aligned allocations succeed and every later
// one fails as if memory had run out; a negative value (the default) lifts the limit. Lets tests
// walk every allocation a renderer's set-up makes and check that each failure is reported.
void set_aligned_allocation_limit(long remaining) noexcept;

}  // namespace vrprocessor
