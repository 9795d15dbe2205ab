/*
 * Checks the parts of the renderer that can be computed without a graphics driver: colour packing,
 * default states, vertex layouts, texture format tables, handle pools, record tables and renderer
 * names. The tests share no state and can run in any order. Several of them walk a table of inputs
 * with expected results, so a new case is usually one more row. Numbers are often written out
 * instead of taken from the constants, so that a changed default or a reordered table fails here.
 * The last test builds an OpenGL context in prepared memory to measure how much its constructor
 * writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "player/base/hash.h"
#include "player/render/handle_pool.h"
#include "player/render/render_context_gl.h"
#include "player/render/render_device.h"
#include "player/render/render_states.h"
#include "player/render/texture_format.h"
#include "player/render/vertex_layout.h"

namespace ZEL {
namespace {

// Channels are floats where 1.0 is full strength; the packed word holds red in its top byte and
// alpha in its lowest.
struct PackCase {
    float r, g, b, a;
    uint32_t packed;
};
// In the last row 0.999 * 255 is 254.745, which truncates to 254 or 0xFE; rounding would have
// given 0xFF.
const PackCase kPackCases[] = {
    {0.0f, 0.0f, 0.0f, 1.0f, 0x000000FFu},
    {1.0f, 0.5f, 0.0f, 1.0f, 0xFF7F00FFu},   // 127.5 truncates to 127
    {2.0f, -1.0f, 0.0f, 0.0f, 0xFF000000u},  // clamped both ways
    {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, 1.0f, 0x00FFFFFFu},  // NaN is 0
    {1.0f / 255.0f, 0.999f, 0.0f, 0.0f, 0x01FE0000u},
};

TEST(PackColor, PacksRedHighestAndTruncates) {
    for (const PackCase& c : kPackCases) {
        EXPECT_EQ(RenderDevice::packColor(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g;
    }
}

// The defaults are compared with plain numbers. These are the renderer's own small indices, not
// OpenGL enum values, so depth function 4 means less only through the renderer's table.
TEST(RenderStates, DefaultsAreTheFreshContextState) {
    const BlendState blend;
    EXPECT_EQ(blend.enable, 0);
    EXPECT_EQ(blend.srcColor, 1u);
    EXPECT_EQ(blend.dstColor, 0u);
    EXPECT_EQ(blend.srcAlpha, 1u);
    EXPECT_EQ(blend.dstAlpha, 0u);
    EXPECT_EQ(blend.colorOp, 0u);
    EXPECT_EQ(blend.writeMask, 15u);
    for (uint8_t c : blend.blendColor) EXPECT_EQ(c, 255);

    const DepthStencilState ds;
    EXPECT_EQ(ds.depthTest, 0);
    EXPECT_EQ(ds.depthWrite, 0u);
    EXPECT_EQ(ds.depthFunc, 4u);  // less
    EXPECT_EQ(ds.stencilTest, 0);
    EXPECT_EQ(ds.stencilMask, 255);
    for (const StencilFaceState* f : {&ds.front, &ds.back}) {
        EXPECT_EQ(f->func, 1u);  // always
        EXPECT_EQ(f->failOp, 0u);
        EXPECT_EQ(f->depthFailOp, 0u);
        EXPECT_EQ(f->passOp, 0u);
    }

    const RasterizerState rs;
    EXPECT_EQ(rs.cullMode, 2u);
    EXPECT_EQ(rs.fillMode, 0u);
    EXPECT_EQ(rs.frontFace, 1u);
    EXPECT_EQ(rs.scissorTest, 0);

    // Changes just the last byte of the blend colour: equality has to cover the whole array, or a
    // cache comparing states would miss such a change.
    BlendState other;
    other.blendColor[3] = 0;
    EXPECT_NE(blend, other);
    // The extra brackets keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
    EXPECT_NE((Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 5}));
}

// Three floats take 12 bytes, so the texture coordinate starts at 12, and two more floats bring
// the stride to 20.
TEST(VertexLayout, RendererLayoutPacksPositionThenTextureCoord) {
    VertexLayout layout;
    layout.begin()
        .add("aPosition", VertexAttributeType::Float, 3, false)
        .add("aTextureCoord", VertexAttributeType::Float, 2, false)
        .end();
    EXPECT_EQ(layout.stride(), 20);
    EXPECT_EQ(layout.attributeCount(), 2u);
    EXPECT_EQ(layout.offsetOf("aPosition"), 0);
    EXPECT_EQ(layout.offsetOf("aTextureCoord"), 12);
    EXPECT_EQ(layout.offsetOf("aColor"), 0);  // absent names answer 0

    // A copy has to carry the stride and the offsets along, not just the attribute list.
    VertexLayout copy = layout;
    EXPECT_EQ(copy.stride(), 20);
    EXPECT_EQ(copy.offsetOf("aTextureCoord"), 12);
}

// Three bytes and two half floats make 3 + 4 = 7. Nothing is padded, so b starts at the odd offset
// 3. An unknown type still takes an attribute slot but adds no bytes, which leaves c at 7 and the
// stride at 7.
TEST(VertexLayout, MixedTypesPackWithoutAlignmentAndSeventeenthIsRefused) {
    VertexLayout layout;
    layout.begin();
    layout.add("a", VertexAttributeType::UnsignedByte, 3, true);
    layout.add("b", VertexAttributeType::HalfFloat, 2);
    layout.add("c", 99, 4);  // unknown type: size 0
    EXPECT_EQ(layout.stride(), 7);
    EXPECT_EQ(layout.offsetOf("b"), 3);
    EXPECT_EQ(layout.offsetOf("c"), 7);

    // A second begin() drops the earlier attributes. Of the 17 floats 16 are kept, 16 * 4 = 64
    // bytes; the refused one must not widen the stride either.
    layout.begin();
    for (int i = 0; i < 17; ++i) {
        const std::string name = "v" + std::to_string(i);
        layout.add(name.c_str(), VertexAttributeType::Float, 1);
    }
    EXPECT_EQ(layout.attributeCount(), 16u);
    EXPECT_EQ(layout.stride(), 64);
}

// The layout stores a hash and not the text, so whoever looks up attributes by nameHash must use
// the same hashString.
TEST(VertexLayout, AttributesAreNamedByTheLibraryStringHash) {
    VertexLayout layout;
    layout.begin().add("aPosition", VertexAttributeType::Float, 3).end();
    EXPECT_EQ(layout.attribute(0).nameHash, hashString("aPosition"));
    EXPECT_EQ(layout.attribute(0).type, VertexAttributeType::Float);
    EXPECT_EQ(layout.attribute(0).componentCount, 3u);
}

struct FormatNameCase {
    TextureFormat format;
    const char* name;
};
// Covers the first format, the last one, and the neighbours on both sides of the table, -1 and 70,
// which must answer INVALID without reading outside it.
const FormatNameCase kFormatNames[] = {
    {17, "R8"}, {24, "R16F"},         {29, "RG8"}, {44, "RGBA8"},   {67, "D24S8"},
    {0, "BC1"}, {15, "PVRTCIIRGBA4"}, {69, "S16"}, {-1, "INVALID"}, {70, "INVALID"},
};

// Each table row must sit at the index equal to its own format value. Compressed formats have to
// come first, because being compressed is the same as lying below kCompressedFormatCount, and
// block data exists for those alone.
TEST(TextureFormats, NamesFollowTheIndex) {
    for (const auto& c : kFormatNames) EXPECT_STREQ(textureFormatName(c.format), c.name);
    for (TextureFormat f = 0; f < kTextureFormatCount; ++f) {
        ASSERT_NE(textureFormatInfo(f), nullptr);
        EXPECT_EQ(textureFormatInfo(f)->format, static_cast<uint32_t>(f));
        EXPECT_EQ(isCompressedFormat(f), f < kCompressedFormatCount) << f;
        EXPECT_EQ(textureBlockInfo(f) != nullptr, f < kCompressedFormatCount) << f;
    }
    EXPECT_EQ(textureFormatInfo(70), nullptr);
    EXPECT_EQ(glFormatOf(-1), nullptr);
}

// The three checks sort each format into both, stencil only, depth only or neither. Depth-only
// formats must stay one unbroken range from D16 to D32F.
TEST(TextureFormats, OnlyD24S8HasDepthAndStencil) {
    for (TextureFormat f = 0; f < kTextureFormatCount; ++f) {
        const bool depth = formatHasDepth(f);
        const bool stencil = formatHasStencil(f);
        EXPECT_EQ(depth && stencil, f == TextureFormats::D24S8) << textureFormatName(f);
        EXPECT_EQ(stencil && !depth, f == TextureFormats::S8 || f == TextureFormats::S16)
            << textureFormatName(f);
        EXPECT_EQ(depth && !stencil, f >= TextureFormats::D16 && f <= TextureFormats::D32F)
            << textureFormatName(f);
    }
}

struct CompressedCase {
    TextureFormat format;
    uint16_t width, height;
    uint16_t raisedWidth, raisedHeight;
    int64_t bytes;
};
// Raising 5 x 3 to whole 4 x 4 blocks gives 8 x 4, two blocks of 8 bytes, so 16. The last row is
// already whole: 64 * 32 blocks of 16 bytes make 32768.
const CompressedCase kCompressedCases[] = {
    {TextureFormats::BC1, 1, 1, 4, 4, 8},
    {TextureFormats::BC3, 1, 1, 4, 4, 16},
    {TextureFormats::PVRTCIRGB2, 1, 1, 16, 8, 32},  // two 8 x 4 blocks minimum each way
    {TextureFormats::PVRTCIRGB4, 1, 1, 8, 8, 32},
    {TextureFormats::BC1, 5, 3, 8, 4, 16},
    {TextureFormats::ETC2EAC, 256, 128, 256, 128, 32768},
};

TEST(TextureFormats, CompressedSizeRaisesToWholeBlocks) {
    for (const auto& c : kCompressedCases) {
        // Copies are needed because compressedImageSize writes the raised size back through these
        // arguments.
        uint16_t w = c.width, h = c.height;
        EXPECT_EQ(compressedImageSize(*textureBlockInfo(c.format), w, h), c.bytes)
            << textureFormatName(c.format);
        EXPECT_EQ(w, c.raisedWidth);
        EXPECT_EQ(h, c.raisedHeight);
    }
}

// The low 16 bits hold the index and the high 16 the generation. After the release, 7 comes back
// before the untouched 5, now with generation 2.
TEST(HandlePool, HandsOutTopIndexFirstAndReusesTheLastReleased) {
    HandlePool<8> pool;
    const uint32_t first = pool.allocate();
    EXPECT_EQ(first, 7u | 1u << 16);
    const uint32_t second = pool.allocate();
    EXPECT_EQ(second, 6u | 1u << 16);
    EXPECT_TRUE(pool.release(first));
    EXPECT_FALSE(pool.release(first));  // the second release finds a stale generation
    EXPECT_FALSE(pool.isValid(first));
    EXPECT_EQ(pool.allocate(), 7u | 2u << 16);
}

TEST(HandlePool, GenerationWrapsFrom65535ToOne) {
    HandlePool<4> pool;
    // Index 3 is the first one a pool of four hands out, so the next allocate meets the prepared
    // generation.
    pool.setGeneration(3, 0xFFFF);
    const uint32_t h = pool.allocate();
    EXPECT_EQ(h >> 16, 0xFFFFu);
    ASSERT_TRUE(pool.release(h));
    // The wrap happens on release, before the slot is handed out again.
    EXPECT_EQ(pool.generation(3), 1);
    EXPECT_EQ(pool.allocate(), 3u | 1u << 16);
}

// A slot's first handle carries generation 1, so comparing generations alone would accept a forged
// handle for a slot that is still free. Accepting it would put index 0 on the free list twice and
// hand one slot to two owners.
TEST(HandlePool, ExhaustedPoolGivesZeroAndForgedHandlesCannotOverfillIt) {
    HandlePool<2> pool;
    // Index 0 with generation 1 was never handed out: releasing it must not push it twice.
    EXPECT_FALSE(pool.isValid(0u | 1u << 16));
    EXPECT_FALSE(pool.release(0u | 1u << 16));
    EXPECT_EQ(pool.freeCount(), 2u);
    EXPECT_NE(pool.allocate(), 0u);
    EXPECT_NE(pool.allocate(), 0u);
    EXPECT_EQ(pool.allocate(), 0u);
    EXPECT_FALSE(pool.isValid(0));
    EXPECT_FALSE(pool.isValid(0xFFFFu | 1u << 16));  // index beyond the pool
}

// Types start at -1, so the name of type t is at t + 1 and -1 finds Invalid. Outside -1 to 6 the
// answer is a null pointer, which callers must not print unchecked.
TEST(RendererNames, TableAndOutsideValues) {
    const char* const names[] = {"Invalid", "NULL / NIL", "OpenGL ES", "OpenGL",
                                 "D3D11",   "D3D12",      "Metal",     "Vulkan"};
    for (int t = -1; t <= 6; ++t) EXPECT_STREQ(RenderDevice::rendererName(t), names[t + 1]);
    EXPECT_EQ(RenderDevice::rendererName(7), nullptr);
    EXPECT_EQ(RenderDevice::rendererName(-2), nullptr);

    uint32_t list[4] = {};
    // Starts at a wrong value to show that the function sets the count itself.
    uint8_t count = 1;
    RenderDevice::supportedRendererTypes(list, &count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(list[1], 0u);
    EXPECT_EQ(list[2], 2u);
    EXPECT_EQ(list[3], 6u);
}

// The default of -1 tells a constructed record from memory that merely happens to be zero.
TEST(RecordTable, ReadsDefaultsUntilAnIndexIsReachedFromTheTop) {
    struct Record {
        int32_t value = -1;
        uint32_t name = 0;
    };
    RecordTable<Record, 8> table;
    // Reading through a const reference constructs nothing, whereas indexing the table itself
    // extends the run down to that index.
    const RecordTable<Record, 8>& view = table;
    EXPECT_EQ(table.begin(), table.end());
    EXPECT_EQ(view[0].value, -1);
    EXPECT_EQ(view[7].value, -1);
    table[5].value = 50;  // constructs 7, 6 and 5
    table[7].name = 70;
    EXPECT_EQ(table.end() - table.begin(), 3);
    EXPECT_EQ(view[5].value, 50);
    EXPECT_EQ(view[6].value, -1);
    EXPECT_EQ(view[7].name, 70u);
    EXPECT_EQ(view[4].value, -1);  // below the run: a default record, nothing constructed
    EXPECT_EQ(table.end() - table.begin(), 3);
    int sum = 0;
    // Iteration covers the constructed run 5 to 7 and not all eight slots, which gives 50 - 1 - 1
    // = 48.
    for (Record& r : table) sum += r.value;
    EXPECT_EQ(sum, 50 - 1 - 1);
}

TEST(RecordTable, ANewContextLeavesItsRecordTablesUntouched) {
    // Megabytes of records filled while the player was made cost a page fault per 4 KB before
    // the file was even opened. The constructor makes no OpenGL calls, so it runs without one.
    constexpr unsigned char kMark = 0xA5;
    const size_t size = sizeof(RenderContextGL);
    // The spare alignof bytes let std::align move the start up to a suitable address and still
    // leave room for the whole object.
    std::unique_ptr<unsigned char[]> storage(new unsigned char[size + alignof(RenderContextGL)]);
    void* raw = storage.get();
    size_t space = size + alignof(RenderContextGL);
    ASSERT_NE(std::align(alignof(RenderContextGL), size, raw, space), nullptr);
    auto* bytes = static_cast<unsigned char*>(raw);
    // Marking has to come before construction: a byte that no longer holds the mark was written by
    // the constructor.
    std::memset(bytes, kMark, size);
    auto* context = new (raw) RenderContextGL(RendererTypes::OpenGL, nullptr);
    size_t written = 0;
    for (size_t i = 0; i < size; ++i) written += bytes[i] != kMark ? 1 : 0;
    // Placement new needs the destructor called by hand, and storage frees the bytes. It runs
    // after the count, so that its own writes are not included.
    context->~RenderContextGL();
    // The object exceeds 1 MiB while construction may change less than 16 KiB of it. Giving the
    // record tables filled-in member defaults would break the second limit.
    EXPECT_GT(size, size_t(1) << 20);
    EXPECT_LT(written, size_t(16) << 10) << "of " << size << " bytes";
}

}  // namespace
}  // namespace ZEL
