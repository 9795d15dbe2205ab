#include "vrprocessor/base/aligned_memory.h"

#include <cstdlib>
#include <cstring>

namespace vrprocessor {

void* aligned_alloc32(std::size_t bytes) noexcept {
    if (bytes == 0) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, kBufferAlignment, bytes) != 0) return nullptr;
    return p;
}

float* aligned_floats(long count) noexcept {
    if (count <= 0) return nullptr;
    auto* p = static_cast<float*>(aligned_alloc32(static_cast<std::size_t>(count) * sizeof(float)));
    if (p) std::memset(p, 0, static_cast<std::size_t>(count) * sizeof(float));
    return p;
}

void aligned_free(void* p) noexcept {
    std::free(p);
}

}  // namespace vrprocessor
