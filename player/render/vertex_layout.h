// The vertex layout: each attribute named by the hash of its name in the vertex shader, packed
// in the order added without alignment.
#pragma once

#include <cstdint>

namespace ZEL {

// Attributes one layout holds.
constexpr uint32_t kMaxVertexAttributes = 16;

// Byte size of one component of a VertexAttributeType; 0 for any other value.
uint32_t vertexAttributeTypeSize(uint32_t type);

struct VertexAttribute {
    uint64_t nameHash = 0;  // hashString of the name in the vertex shader
    uint32_t type = 0;      // VertexAttributeType
    uint32_t offset = 0;
    uint32_t componentCount = 0;  // 1 to 4
    uint8_t normalized = 0;
};

class VertexLayout {
public:
    // Builder chain: begin().add(...).add(...).end().
    VertexLayout& begin();
    // Appends an attribute at the current stride. A seventeenth attribute is refused (the layout
    // stays as it was).
    VertexLayout& add(const char* name, uint32_t type, uint32_t componentCount,
                      bool normalized = false);
    VertexLayout& end() { return *this; }

    // Offset of the first attribute with that name; 0 when there is none.
    uint16_t offsetOf(const char* name) const;
    uint16_t stride() const { return stride_; }
    uint32_t attributeCount() const { return static_cast<uint32_t>(attributeCount_); }
    const VertexAttribute& attribute(uint32_t i) const { return attributes_[i]; }

    VertexLayout() = default;
    VertexLayout(const VertexLayout& other) { *this = other; }
    VertexLayout& operator=(const VertexLayout& other);

private:
    uint16_t stride_ = 0;
    uint64_t attributeCount_ = 0;
    VertexAttribute attributes_[kMaxVertexAttributes];
};

}  // namespace ZEL
