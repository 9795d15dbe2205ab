#include "platform/headless_gl/host_framebuffer.h"

// Private copy: other modules may embed stb_image_write as well.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace vekheadless {

bool writePng(const std::string& path, const uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return false;
    const int stride = width * 4;
    // OpenGL's rows run bottom-up; start at the last row and walk back with a negative stride.
    const uint8_t* topRow = rgba + static_cast<size_t>(height - 1) * static_cast<size_t>(stride);
    return stbi_write_png(path.c_str(), width, height, 4, topRow, -stride) != 0;
}

}  // namespace vekheadless
