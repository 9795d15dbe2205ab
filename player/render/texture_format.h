// The 70 texture and render-buffer formats of the render device and their constant tables.
//
// The query functions accept any int: out-of-range formats give null records, "INVALID" names
// and false flags rather than reading outside the tables.
#pragma once

#include <cstdint>

namespace ZEL {

using TextureFormat = int32_t;

namespace TextureFormats {
enum : int32_t {
    Invalid = -1,
    BC1 = 0,
    BC1A1,
    BC2,
    BC3,
    BC4,
    BC5,
    ETC1,
    ETC2,
    ETC2EAC,
    ETC2A1,
    PVRTCIRGB2,
    PVRTCIRGBA2,
    PVRTCIRGB4,
    PVRTCIRGBA4,
    PVRTCIIRGBA2,
    PVRTCIIRGBA4,
    A8,
    R8,
    R8I,
    R8U,
    R8S,
    R16,
    R16I,
    R16U,
    R16F,
    R16S,
    R32I,
    R32U,
    R32F,
    RG8,
    RG8I,
    RG8U,
    RG8S,
    RG16,
    RG16I,
    RG16U,
    RG16F,
    RG16S,
    RG32I,
    RG32U,
    RG32F,
    RGB8,
    RGB9E5F,
    BGRA8,
    RGBA8,
    RGBA8I,
    RGBA8U,
    RGBA8S,
    RGBA16,
    RGBA16I,
    RGBA16U,
    RGBA16F,
    RGBA16S,
    RGBA32I,
    RGBA32U,
    RGBA32F,
    R5G6B5,
    RGBA4,
    RGB5A1,
    RGB10A2,
    R11G11B10F,
    D16,
    D24,
    D32,
    D16F,
    D24F,
    D32F,
    D24S8,
    S8,
    S16,
    Count  // 70
};
}
constexpr int32_t kTextureFormatCount = TextureFormats::Count;
// Formats 0-15 are block-compressed.
constexpr int32_t kCompressedFormatCount = 16;

struct TextureFormatInfo {
    uint32_t format;
    uint8_t compressed;
    uint8_t depthBits;
    uint8_t stencilBits;
    // Bits of one stored pixel: a level of an uncompressed format is bitsPerPixel / 8 x width x
    // height bytes. For compressed formats the block table governs storage.
    uint8_t bitsPerPixel;
};

struct TextureBlockInfo {
    uint32_t format;
    uint8_t bitsPerPixel;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockBytes;
    uint8_t minBlocksX;
    uint8_t minBlocksY;
};

// The three values for glTexImage2D; glRenderbufferStorage and glCompressedTexImage2D take the
// internal format only.
struct GlFormat {
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
};

const char* textureFormatName(TextureFormat format);               // "INVALID" outside 0..69
const TextureFormatInfo* textureFormatInfo(TextureFormat format);  // null outside 0..69
const TextureBlockInfo* textureBlockInfo(TextureFormat format);    // null outside 0..15
const GlFormat* glFormatOf(TextureFormat format);                  // null outside 0..69
bool isValidTextureFormat(TextureFormat format);
bool isCompressedFormat(TextureFormat format);
bool formatHasDepth(TextureFormat format);
bool formatHasStencil(TextureFormat format);

// Size in bytes of one image of a block-compressed format. Raises width and height to whole
// blocks, and to at least the format's minimum block count, and writes them back.
int64_t compressedImageSize(const TextureBlockInfo& block, uint16_t& width, uint16_t& height);

}  // namespace ZEL
