/*
 * Answers questions about pixel formats from constant tables indexed directly by the format
 * number. Each lookup checks the range first and returns a pointer into static storage, which the
 * caller must not free. The flag queries go through the info lookup and inherit its range check.
 * The size calculation works from a block record passed in by the caller, rounds the picture up to
 * whole blocks and derives the byte count from the rounded size.
 */
#include "player/render/texture_format.h"

namespace ZEL {
namespace {

// The position in the list is the format number, so the order must follow the enum. The leading
// number in each row of the two tables below repeats that position, but the lookups here index by
// position and do not read it.
const char* const kNames[kTextureFormatCount] = {
    "BC1",        "BC1A1",       "BC2",          "BC3",          "BC4",        "BC5",
    "ETC1",       "ETC2",        "ETC2EAC",      "ETC2A1",       "PVRTCIRGB2", "PVRTCIRGBA2",
    "PVRTCIRGB4", "PVRTCIRGBA4", "PVRTCIIRGBA2", "PVRTCIIRGBA4", "A8",         "R8",
    "R8I",        "R8U",         "R8S",          "R16",          "R16I",       "R16U",
    "R16F",       "R16S",        "R32I",         "R32U",         "R32F",       "RG8",
    "RG8I",       "RG8U",        "RG8S",         "RG16",         "RG16I",      "RG16U",
    "RG16F",      "RG16S",       "RG32I",        "RG32U",        "RG32F",      "RGB8",
    "RGB9E5F",    "BGRA8",       "RGBA8",        "RGBA8I",       "RGBA8U",     "RGBA8S",
    "RGBA16",     "RGBA16I",     "RGBA16U",      "RGBA16F",      "RGBA16S",    "RGBA32I",
    "RGBA32U",    "RGBA32F",     "R5G6B5",       "RGBA4",        "RGB5A1",     "RGB10A2",
    "R11G11B10F", "D16",         "D24",          "D32",          "D16F",       "D24F",
    "D32F",       "D24S8",       "S8",           "S16",
};

// {format, compressed, depthBits, stencilBits, bitsPerPixel}
const TextureFormatInfo kInfo[kTextureFormatCount] = {
    {0, 1, 0, 0, 24},   {1, 1, 0, 0, 32},   {2, 1, 0, 0, 32},   {3, 1, 0, 0, 32},
    {4, 1, 0, 0, 8},    {5, 1, 0, 0, 16},   {6, 1, 0, 0, 24},   {7, 1, 0, 0, 24},
    {8, 1, 0, 0, 32},   {9, 1, 0, 0, 32},   {10, 1, 0, 0, 24},  {11, 1, 0, 0, 32},
    {12, 1, 0, 0, 24},  {13, 1, 0, 0, 32},  {14, 1, 0, 0, 32},  {15, 1, 0, 0, 32},
    {16, 0, 0, 0, 8},  // A8
    {17, 0, 0, 0, 8},   {18, 0, 0, 0, 8},   {19, 0, 0, 0, 8},   {20, 0, 0, 0, 8},
    {21, 0, 0, 0, 16},  {22, 0, 0, 0, 16},  {23, 0, 0, 0, 16},  {24, 0, 0, 0, 16},
    {25, 0, 0, 0, 16},  {26, 0, 0, 0, 32},  {27, 0, 0, 0, 32},  {28, 0, 0, 0, 32},
    {29, 0, 0, 0, 16},  {30, 0, 0, 0, 16},  {31, 0, 0, 0, 16},  {32, 0, 0, 0, 16},
    {33, 0, 0, 0, 32},  {34, 0, 0, 0, 32},  {35, 0, 0, 0, 32},  {36, 0, 0, 0, 32},
    {37, 0, 0, 0, 32},  {38, 0, 0, 0, 64},  {39, 0, 0, 0, 64},  {40, 0, 0, 0, 64},
    {41, 0, 0, 0, 24},  {42, 0, 0, 0, 32},  {43, 0, 0, 0, 32},  {44, 0, 0, 0, 32},
    {45, 0, 0, 0, 32},  {46, 0, 0, 0, 32},  {47, 0, 0, 0, 32},  {48, 0, 0, 0, 64},
    {49, 0, 0, 0, 64},  {50, 0, 0, 0, 64},  {51, 0, 0, 0, 64},  {52, 0, 0, 0, 64},
    {53, 0, 0, 0, 128}, {54, 0, 0, 0, 128}, {55, 0, 0, 0, 128}, {56, 0, 0, 0, 16},
    {57, 0, 0, 0, 16},  {58, 0, 0, 0, 16},  {59, 0, 0, 0, 32},  {60, 0, 0, 0, 32},
    {61, 0, 16, 0, 16}, {62, 0, 24, 0, 24}, {63, 0, 32, 0, 32}, {64, 0, 16, 0, 16},
    {65, 0, 24, 0, 24}, {66, 0, 32, 0, 32}, {67, 0, 24, 8, 32}, {68, 0, 0, 8, 8},
    {69, 0, 0, 16, 16},
};

// {format, bitsPerPixel, blockWidth, blockHeight, blockBytes, minBlocksX, minBlocksY}
const TextureBlockInfo kBlocks[kCompressedFormatCount] = {
    {0, 4, 4, 4, 8, 1, 1},  {1, 4, 4, 4, 8, 1, 1},  {2, 8, 4, 4, 16, 1, 1}, {3, 8, 4, 4, 16, 1, 1},
    {4, 4, 4, 4, 8, 1, 1},  {5, 8, 4, 4, 16, 1, 1}, {6, 4, 4, 4, 8, 1, 1},  {7, 4, 4, 4, 8, 1, 1},
    {8, 8, 4, 4, 16, 1, 1}, {9, 4, 4, 4, 8, 1, 1},  {10, 2, 8, 4, 8, 2, 2}, {11, 2, 8, 4, 8, 2, 2},
    {12, 4, 4, 4, 8, 2, 2}, {13, 4, 4, 4, 8, 2, 2}, {14, 2, 8, 4, 8, 2, 2}, {15, 4, 4, 4, 8, 2, 2},
};

// The array length comes from kTextureFormatCount, so adding a format to the enum stops the build
// here, a reminder to extend the tables as well.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 70, "70 names");

}  // namespace

// The type is signed, so the lower bound matters: Invalid is -1 and would index before the tables.
bool isValidTextureFormat(TextureFormat format) {
    return format >= 0 && format < kTextureFormatCount;
}

const char* textureFormatName(TextureFormat format) {
    return isValidTextureFormat(format) ? kNames[format] : "INVALID";
}

const TextureFormatInfo* textureFormatInfo(TextureFormat format) {
    return isValidTextureFormat(format) ? &kInfo[format] : nullptr;
}

// Indexing works because the compressed formats occupy 0 to 15. BC1 has 4 bits per pixel here
// against 24 in kInfo; storage sizes need the value from here.
const TextureBlockInfo* textureBlockInfo(TextureFormat format) {
    return format >= 0 && format < kCompressedFormatCount ? &kBlocks[format] : nullptr;
}

// The flag is set on exactly rows 0 to 15, so true also means that textureBlockInfo returns a
// record.
bool isCompressedFormat(TextureFormat format) {
    const TextureFormatInfo* info = textureFormatInfo(format);
    return info && info->compressed != 0;
}

bool formatHasDepth(TextureFormat format) {
    const TextureFormatInfo* info = textureFormatInfo(format);
    return info && info->depthBits > 0;
}

// D24S8 passes both this test and formatHasDepth, while S8 and S16 pass only this one.
bool formatHasStencil(TextureFormat format) {
    const TextureFormatInfo* info = textureFormatInfo(format);
    return info && info->stencilBits > 0;
}

int64_t compressedImageSize(const TextureBlockInfo& block, uint16_t& width, uint16_t& height) {
    auto raise = [](uint32_t size, uint32_t blockSize, uint32_t minBlocks) {
        // Avoids a division by zero; the dimension stays as given.
        if (blockSize == 0) return size;
        // Integer division rounds up to a multiple: 5 pixels in blocks of 4 give (5 + 3) / 4 * 4 =
        // 8.
        const uint32_t whole = (size + blockSize - 1) / blockSize * blockSize;
        // Small and zero dimensions end up here. A 1 x 1 PVRTCIRGB2 image needs 2 x 2 blocks of 8
        // x 4, so it becomes 16 x 8 and takes 16 * 8 * 2 / 8 = 32 bytes.
        const uint32_t minimum = minBlocks * blockSize;
        return whole > minimum ? whole : minimum;
    };
    const uint32_t w = raise(width, block.blockWidth, block.minBlocksX);
    const uint32_t h = raise(height, block.blockHeight, block.minBlocksY);
    // A 65535-wide image raised to whole blocks no longer fits 16 bits; the caller sees the
    // clamped size, the byte count uses the true one.
    width = static_cast<uint16_t>(w > 0xFFFFu ? 0xFFFFu : w);
    height = static_cast<uint16_t>(h > 0xFFFFu ? 0xFFFFu : h);
    // Widened before multiplying, since 65536 x 65536 already exceeds 32 bits.
    return static_cast<int64_t>(w) * static_cast<int64_t>(h) * block.bitsPerPixel / 8;
}

}  // namespace ZEL
