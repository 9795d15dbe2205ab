// Generation-tested handles of the render device.
//
// A handle is a u32: the low 16 bits index the kind's pool, the high 16 bits hold the generation
// the index had when the handle was made. 0 is the invalid handle of every kind (generations
// start at 1), so a zero-initialised handle is never valid. Each kind is its own type so that a
// texture handle cannot be passed where a program is expected.
#pragma once

#include <cstdint>

namespace ZEL {

template <typename Tag>
struct RenderHandle {
    uint32_t value = 0;

    constexpr uint16_t index() const { return static_cast<uint16_t>(value & 0xFFFFu); }
    constexpr uint16_t generation() const { return static_cast<uint16_t>(value >> 16); }
    // Not the invalid handle. Whether it is still live is the device's generation test.
    constexpr bool isSet() const { return value != 0; }

    friend constexpr bool operator==(RenderHandle a, RenderHandle b) { return a.value == b.value; }
    friend constexpr bool operator!=(RenderHandle a, RenderHandle b) { return a.value != b.value; }
};

struct VertexBufferTag {};
struct IndexBufferTag {};
struct ProgramTag {};
struct UniformTag {};
struct TextureTag {};
struct FramebufferTag {};

using VertexBufferHandle = RenderHandle<VertexBufferTag>;
using IndexBufferHandle = RenderHandle<IndexBufferTag>;
using ProgramHandle = RenderHandle<ProgramTag>;
using UniformHandle = RenderHandle<UniformTag>;
using TextureHandle = RenderHandle<TextureTag>;
using FramebufferHandle = RenderHandle<FramebufferTag>;

// Pool capacities: the most of each kind that can exist at once in the process.
constexpr uint32_t kMaxVertexBuffers = 4096;
constexpr uint32_t kMaxIndexBuffers = 4096;
constexpr uint32_t kMaxPrograms = 512;
constexpr uint32_t kMaxUniforms = 1024;
constexpr uint32_t kMaxTextures = 4096;
constexpr uint32_t kMaxFramebuffers = 512;

// Texture units tracked by the state cache; a driver offering more is used up to this many.
constexpr uint32_t kMaxTextureUnits = 32;
// Attachments one framebuffer can hold.
constexpr uint32_t kMaxFramebufferAttachments = 32;

}  // namespace ZEL
