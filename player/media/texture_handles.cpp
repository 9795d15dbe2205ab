/*
 * Routes wrapping and release through one atomically swapped table, held by pointer, so the table
 * must outlive its use.
 */
#include "player/media/texture_handles.h"

#include <atomic>

namespace ZEL {
namespace {
std::atomic<const TextureHandleFunctions*> gFunctions{nullptr};
}

void setTextureHandleFunctions(const TextureHandleFunctions* functions) {
    gFunctions = functions;
}

uint32_t wrapNativeTexture(uint32_t glTexture, uint32_t format, uint16_t width, uint16_t height) {
    // One load, so the checks and the call use the same table.
    const TextureHandleFunctions* f = gFunctions.load();
    return f && f->wrap ? f->wrap(glTexture, format, width, height) : glTexture;
}

void releaseTextureHandle(uint32_t handle) {
    const TextureHandleFunctions* f = gFunctions.load();
    // Without a table nothing is freed here.
    if (f && f->release && handle != 0) f->release(handle);
}

}  // namespace ZEL
