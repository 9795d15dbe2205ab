/*
 * Builds an interleaved vertex description one attribute at a time. Each added attribute starts
 * where the previous ones end, so the order of the add calls fixes the memory layout, and begin
 * restarts it. Names are kept and looked up by hash.
 */
#include "player/render/vertex_layout.h"

#include "player/base/hash.h"
#include "player/render/render_states.h"

namespace ZEL {

uint32_t vertexAttributeTypeSize(uint32_t type) {
    switch (type) {
        case VertexAttributeType::Byte:
        case VertexAttributeType::UnsignedByte:
            return 1;
        case VertexAttributeType::Short:
        case VertexAttributeType::UnsignedShort:
        case VertexAttributeType::HalfFloat:
            return 2;
        case VertexAttributeType::Int:
        case VertexAttributeType::UnsignedInt:
        case VertexAttributeType::Float:
            return 4;
        // An unknown type counts as zero bytes, so the attribute after it gets the same offset.
        default:
            return 0;
    }
}

VertexLayout& VertexLayout::begin() {
    stride_ = 0;
    attributeCount_ = 0;
    return *this;
}

VertexLayout& VertexLayout::add(const char* name, uint32_t type, uint32_t componentCount,
                                bool normalized) {
    // A full layout ignores further attributes without reporting it.
    if (attributeCount_ >= kMaxVertexAttributes) return *this;
    VertexAttribute& a = attributes_[attributeCount_++];
    a.nameHash = hashString(name);
    a.type = type;
    a.componentCount = componentCount;
    a.normalized = normalized ? 1 : 0;
    // The stride so far is the new offset: three Floats, then four UnsignedBytes, get offsets 0
    // and 12 and a stride of 16.
    a.offset = stride_;
    // Each product is kept to a byte, as the stride of the stored layouts always was.
    uint32_t stride = 0;
    for (uint64_t i = 0; i < attributeCount_; ++i) {
        stride +=
            (vertexAttributeTypeSize(attributes_[i].type) * attributes_[i].componentCount) % 256u;
    }
    stride_ = static_cast<uint16_t>(stride);
    return *this;
}

uint16_t VertexLayout::offsetOf(const char* name) const {
    const uint64_t hash = hashString(name);
    for (uint64_t i = 0; i < attributeCount_; ++i) {
        if (attributes_[i].nameHash == hash) return static_cast<uint16_t>(attributes_[i].offset);
    }
    // The first attribute also has offset 0, so this result does not prove that the name exists.
    return 0;
}

VertexLayout& VertexLayout::operator=(const VertexLayout& other) {
    if (this == &other) return *this;
    stride_ = other.stride_;
    attributeCount_ = other.attributeCount_;
    // Entries past the count stay stale, but the loops here stop at attributeCount_.
    for (uint64_t i = 0; i < attributeCount_; ++i) attributes_[i] = other.attributes_[i];
    return *this;
}

}  // namespace ZEL
