// The device's handle bookkeeping over the null context: no graphics driver involved.
#include <gtest/gtest.h>

#include <vector>

#include "player/render/render_context.h"
#include "player/render/render_device.h"
#include "player/render/render_device_testing.h"

namespace ZEL {
namespace {

// Handle pools belong to the process and survive shutdown, so each test starts from a full reset.
// Without it the exact indices and generations expected below would depend on which tests ran
// earlier.
class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDeviceTesting::resetProcessState();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // context.
        ASSERT_EQ(RenderDevice::init(RendererTypes::Null, nullptr), RenderDevice::kInitOk);
    }
    // Also clears the live context, since the tests do not call shutdown themselves and a second
    // init would be refused.
    void TearDown() override { RenderDeviceTesting::resetProcessState(); }

    // Returns a live 4 x 4 handle without pixel data. The test destroys it or leaves it to the
    // reset in TearDown.
    static TextureHandle makeTexture() {
        TextureDataDesc desc;
        desc.width = 4;
        desc.height = 4;
        desc.format = TextureFormats::RGBA8;
        return RenderDevice::createTextureFromData(desc);
    }
};

// A handle joins an index with a generation. Destroying the texture moves index 4095 on to
// generation 2, so the old handle no longer matches although its index is in use again.
TEST_F(NullDeviceTest, FirstTextureIsIndex4095GenerationOneAndReuseAdvances) {
    const TextureHandle first = makeTexture();
    EXPECT_EQ(first.index(), 4095);
    EXPECT_EQ(first.generation(), 1);
    EXPECT_TRUE(RenderDevice::isValid(first));

    RenderDevice::destroyTexture(first);
    EXPECT_FALSE(RenderDevice::isValid(first));
    const TextureHandle again = makeTexture();
    EXPECT_EQ(again.index(), 4095);
    EXPECT_EQ(again.generation(), 2);

    // Destroying the stale handle twice changes nothing: the live handle stays valid.
    RenderDevice::destroyTexture(first);
    RenderDevice::destroyTexture(first);
    EXPECT_TRUE(RenderDevice::isValid(again));
    // Of 4096 slots one is live. Had a stale destroy pushed index 4095 again, the count would be
    // higher and two textures could share a slot.
    EXPECT_EQ(RenderDeviceTesting::freeTextures(), 4095u);
}

// Each kind draws on its own pool and starts at the pool size less one: 512 programs, 1024
// uniforms, 4096 index buffers and 512 framebuffers.
TEST_F(NullDeviceTest, FirstHandleOfEachKindHasTheTopIndex) {
    EXPECT_EQ(RenderDevice::createProgram("v", "f").index(), 511);
    EXPECT_EQ(RenderDevice::createUniform("u", kUniformMat4).index(), 1023);
    EXPECT_EQ(RenderDevice::createIndexBuffer(IndexBufferDesc{}).index(), 4095);
    EXPECT_EQ(RenderDevice::createFramebuffer(FramebufferDesc{}).index(), 511);
}

// Fills the pool to its last slot. An exhausted pool answers with value 0, the invalid handle, so
// callers have to check the result of a create.
TEST_F(NullDeviceTest, VertexBufferPoolRunsOutAt4096AndReusesAReleasedIndex) {
    std::vector<VertexBufferHandle> handles;
    for (int i = 0; i < 4096; ++i) {
        handles.push_back(RenderDevice::createVertexBuffer(VertexBufferDesc{}));
        ASSERT_TRUE(RenderDevice::isValid(handles.back())) << i;
    }
    EXPECT_EQ(RenderDevice::createVertexBuffer(VertexBufferDesc{}).value, 0u);  // the 4097th

    // Indices count down from 4095, so handles[100] has index 3995. With the pool otherwise full
    // it is the one free slot, and the next create must return it with generation 2.
    const VertexBufferHandle released = handles[100];
    RenderDevice::destroyVertexBuffer(released);
    const VertexBufferHandle reused = RenderDevice::createVertexBuffer(VertexBufferDesc{});
    EXPECT_EQ(reused.index(), released.index());
    EXPECT_EQ(reused.generation(), released.generation() + 1);
    EXPECT_EQ(RenderDeviceTesting::freeVertexBuffers(), 0u);
}

TEST_F(NullDeviceTest, GenerationAfter65535IsOne) {
    // Sets the counter directly instead of recycling the slot 65534 times. It has to be done
    // before makeTexture, and on 4095, the index handed out next.
    RenderDeviceTesting::setTextureGeneration(4095, 0xFFFF);
    const TextureHandle last = makeTexture();
    EXPECT_EQ(last.generation(), 0xFFFF);
    RenderDevice::destroyTexture(last);
    const TextureHandle next = makeTexture();
    EXPECT_EQ(next.index(), 4095);
    // Generation 0 is skipped: index 0 with generation 0 would make the value 0, which means no
    // handle.
    EXPECT_EQ(next.generation(), 1);
}

// The third field of the description decides ownership: with 1 the textures die with the
// framebuffer, with 0 they stay the caller's. Here a is 4095 and b is 4094; b is released first,
// so a ends on top of the free list.
TEST_F(NullDeviceTest, FramebufferOwningItsTexturesDestroysThemLastFirst) {
    const TextureHandle a = makeTexture();
    const TextureHandle b = makeTexture();
    const TextureHandle textures[] = {a, b};
    FramebufferTexturesDesc owning{textures, 2, 1, 0};
    const FramebufferHandle fb = RenderDevice::createFramebufferFromTextures(owning);
    ASSERT_TRUE(RenderDevice::isValid(fb));
    RenderDevice::destroyFramebuffer(fb);
    EXPECT_FALSE(RenderDevice::isValid(fb));
    EXPECT_FALSE(RenderDevice::isValid(a));
    EXPECT_FALSE(RenderDevice::isValid(b));
    // Released last first: a (pushed last) is handed out next.
    EXPECT_EQ(makeTexture().index(), a.index());

    const TextureHandle c = makeTexture();
    const TextureHandle kept[] = {c};
    const FramebufferHandle borrowing =
        RenderDevice::createFramebufferFromTextures(FramebufferTexturesDesc{kept, 1, 0, 0});
    RenderDevice::destroyFramebuffer(borrowing);
    EXPECT_TRUE(RenderDevice::isValid(c));
}

// 33 is one more than the limit. The refusal comes back as value 0, and the next framebuffer still
// gets 511, the first index of its pool.
TEST_F(NullDeviceTest, MoreThan32AttachmentsAreRefusedWithoutTakingAHandle) {
    std::vector<TextureHandle> textures(33);
    for (TextureHandle& t : textures) t = makeTexture();
    const FramebufferHandle fb = RenderDevice::createFramebufferFromTextures(
        FramebufferTexturesDesc{textures.data(), 33, 1, 0});
    EXPECT_EQ(fb.value, 0u);
    EXPECT_EQ(RenderDevice::createFramebuffer(FramebufferDesc{}).index(), 511);
}

TEST_F(NullDeviceTest, NullContextAcceptsEveryCallAndKeepsLoadTimeCaps) {
    EXPECT_EQ(RenderDevice::rendererType(), 0);
    // The null context does not fill in the caps, so they still hold -1 although rendererType()
    // already answers 0. Texture formats read as unsupported for the same reason.
    EXPECT_EQ(RenderDevice::caps().rendererType, -1);
    EXPECT_FALSE(RenderDevice::isTextureFormatSupported(TextureFormats::RGBA8));
    IRenderContext* context = RenderDevice::context();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->reservedQueryA());
    EXPECT_TRUE(context->reservedQueryB());

    // Null shader texts still give a valid handle, because validity is the pool's bookkeeping and
    // does not depend on anything being compiled.
    const ProgramHandle program = RenderDevice::createProgram(nullptr, nullptr);
    const UniformHandle uniform = RenderDevice::createUniform("uColor", kUniformVec4);
    const TextureHandle texture = makeTexture();
    const uint32_t host = 7;
    const FramebufferHandle target =
        RenderDevice::createFramebufferFromNative(NativeFramebufferDesc{16, 16, &host});
    EXPECT_TRUE(RenderDevice::isValid(program));
    EXPECT_TRUE(RenderDevice::isValid(target));
    // The host's id 7 is not recorded: the handle is valid, yet the native id reads 0.
    EXPECT_EQ(RenderDevice::nativeFramebufferId(target), 0u);

    // Differs from the default, so the comparison with BlendState() at the end can show that
    // nothing was cached.
    BlendState blend;
    blend.enable = 1;
    RenderDevice::beginFrame();
    RenderDevice::setBlendState(blend);
    RenderDevice::setViewport(0, 0, 16, 16);
    RenderDevice::bindFramebuffer(target);
    RenderDevice::bindProgram(program);
    RenderDevice::bindTexture(texture, 3);
    const float color[4] = {1, 0, 0, 1};
    RenderDevice::setUniform(program, uniform, color, 1);
    RenderDevice::setUniformForBoundProgram(uniform, color, 1);
    RenderDevice::setTextureSampler(texture, TextureSampler{});
    RenderDevice::clear(ClearFlags::Color | ClearFlags::Depth, 0, 0, 0, 1, 1.0f, 0);
    RenderDevice::pushDebugGroup("NullDeviceTest");
    RenderDevice::draw(kPrimitiveTriangles, 0, 3);
    // A null offset and the largest count are harmless here because the null context draws
    // nothing.
    RenderDevice::drawIndexed(kPrimitiveTriangleStrip, nullptr, 0xFFFFFFFFu);
    RenderDevice::popDebugGroup();
    RenderDevice::endFrame();
    // The null context never touches its cache outside resetState.
    EXPECT_EQ(context->cachedBlend(), BlendState());
    EXPECT_EQ(context->cachedTexture(3).value, 0u);
}

// A refused init leaves no context, which is why the loop can try the next type without a
// shutdown. Values 3 to 6 have names in the renderer table but no context; -1 and 42 lie outside
// the usable types.
TEST(RenderDeviceInit, RendererTypesWithoutAContextAreRefusedAndEverythingIsInert) {
    RenderDeviceTesting::resetProcessState();
    for (RendererType type : {-1, 3, 4, 5, 6, 42}) {
        EXPECT_EQ(RenderDevice::init(type, nullptr), RenderDevice::kInitNotSupported) << type;
        EXPECT_FALSE(RenderDevice::hasContext());
    }
    // Without a context the type is -1, as opposed to 0 for the null renderer.
    EXPECT_EQ(RenderDevice::rendererType(), -1);
    EXPECT_EQ(RenderDevice::createVertexBuffer(VertexBufferDesc{}).value, 0u);
    EXPECT_EQ(RenderDevice::createTextureFromData(TextureDataDesc{}).value, 0u);
    RenderDevice::beginFrame();
    RenderDevice::clearColor(1, 1, 1, 1);
    RenderDevice::draw(kPrimitiveTriangles, 0, 3);
    RenderDevice::endFrame();
    // Shutdown, like the frame calls above, has to be harmless when there is nothing to shut down.
    RenderDevice::shutdown();
    // No handle was consumed by the refused creates.
    EXPECT_EQ(RenderDeviceTesting::freeVertexBuffers(), 4096u);
}

// A live context gives kInitWrongState, not the kInitNotSupported of an unknown type. The first
// context stays in place until shutdown, after which init works again.
TEST(RenderDeviceInit, SecondInitIsRefusedWhileAContextLives) {
    RenderDeviceTesting::resetProcessState();
    ASSERT_EQ(RenderDevice::init(RendererTypes::Null, nullptr), RenderDevice::kInitOk);
    EXPECT_EQ(RenderDevice::init(RendererTypes::Null, nullptr), RenderDevice::kInitWrongState);
    RenderDevice::shutdown();
    EXPECT_FALSE(RenderDevice::hasContext());
    EXPECT_EQ(RenderDevice::init(RendererTypes::Null, nullptr), RenderDevice::kInitOk);
    RenderDeviceTesting::resetProcessState();
}

// Shutdown ends the context but releases no handles. The program made before it still holds index
// 511, so the first one created under the new context gets 510.
TEST(RenderDeviceInit, HandlesOutliveShutdown) {
    RenderDeviceTesting::resetProcessState();
    ASSERT_EQ(RenderDevice::init(RendererTypes::Null, nullptr), RenderDevice::kInitOk);
    const ProgramHandle program = RenderDevice::createProgram("v", "f");
    RenderDevice::shutdown();
    EXPECT_TRUE(RenderDevice::isValid(program));
    ASSERT_EQ(RenderDevice::init(RendererTypes::Null, nullptr), RenderDevice::kInitOk);
    EXPECT_EQ(RenderDevice::createProgram("v", "f").index(), 510);
    RenderDeviceTesting::resetProcessState();
}

}  // namespace
}  // namespace ZEL
