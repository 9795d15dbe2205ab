// One decoded frame as the renderers see it. Copied by value between the video decoder, the
// file provider, the rendering manager and the renderers.
#pragma once

#include <cstdint>
#include <cstring>

namespace ZEL {

// TextureSet::format values.
enum TexturePixelFormat : int32_t {
    kPixelFormatNone = -1,
    kPixelFormatRgb = 1,
    kPixelFormatRgba = 2,
    kPixelFormatRgb422 = 3,
    kPixelFormatYuv420 = 4,  // three planes
    kPixelFormatNv12 = 5,    // textures[1] luma (one channel), textures[2] chroma (two channels)
};

// TextureSet::colorRange and colorMatrix values: how the samples of a YUV frame stand for
// colours, as its stream signals it. A frame that signals neither is converted as the renderers
// always converted such frames.
enum TextureColorRange : uint8_t {
    kColorRangeUnspecified = 0,
    kColorRangeLimited = 1,  // video range: luma 16..235, chroma 16..240
    kColorRangeFull = 2,     // 0..255
};
enum TextureColorMatrix : uint8_t {
    kColorMatrixUnspecified = 0,
    kColorMatrixBt601 = 1,
    kColorMatrixBt709 = 2,
    kColorMatrixBt2020 = 3,  // non-constant luminance
};

constexpr uint32_t kInvalidTextureHandle = 0;
constexpr int kTextureSetSlots = 7;

struct TextureSet {
    uint8_t trackId;
    int32_t format;
    uint32_t textures[kTextureSetSlots];  // render-device handles
    uint8_t planeCount;
    uint16_t width;           // pixels
    uint16_t height;          // pixels
    float textureMatrix[16];  // column-major, applied to texture coordinates
    uint8_t colorRange;       // TextureColorRange
    uint8_t colorMatrix;      // TextureColorMatrix

    // All zero (so the matrix too, and no colour signalled), no format, every handle invalid.
    void init() {
        std::memset(this, 0, sizeof(*this));
        format = kPixelFormatNone;
        for (uint32_t& t : textures) t = kInvalidTextureHandle;
    }
};

}  // namespace ZEL
