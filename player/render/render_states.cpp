/*
 * Member-by-member equality for the device's state records and rectangles, and the packing of a
 * float colour into one 32-bit word. The header's != operators are built on these comparisons, so
 * a field added to a record must be added here too or changes to it go unnoticed.
 */
#include "player/render/render_states.h"

#include <cmath>

namespace ZEL {

// Compared by field because the record has padding bytes, whose content a memcmp would also see.
bool operator==(const BlendState& a, const BlendState& b) {
    return a.enable == b.enable && a.alphaToCoverage == b.alphaToCoverage &&
           a.srcColor == b.srcColor && a.dstColor == b.dstColor && a.srcAlpha == b.srcAlpha &&
           a.dstAlpha == b.dstAlpha && a.colorOp == b.colorOp && a.alphaOp == b.alphaOp &&
           a.writeMask == b.writeMask && a.blendColor[0] == b.blendColor[0] &&
           a.blendColor[1] == b.blendColor[1] && a.blendColor[2] == b.blendColor[2] &&
           a.blendColor[3] == b.blendColor[3];
}

bool operator==(const StencilFaceState& a, const StencilFaceState& b) {
    return a.func == b.func && a.failOp == b.failOp && a.depthFailOp == b.depthFailOp &&
           a.passOp == b.passOp;
}

// depthWrite is compared as a whole word, so 0 and 0x100 differ although their low bytes agree.
bool operator==(const DepthStencilState& a, const DepthStencilState& b) {
    return a.depthTest == b.depthTest && a.depthWrite == b.depthWrite &&
           a.depthFunc == b.depthFunc && a.stencilTest == b.stencilTest &&
           a.stencilRef == b.stencilRef && a.stencilMask == b.stencilMask && a.front == b.front &&
           a.back == b.back;
}

bool operator==(const RasterizerState& a, const RasterizerState& b) {
    return a.cullMode == b.cullMode && a.fillMode == b.fillMode && a.frontFace == b.frontFace &&
           a.scissorTest == b.scissorTest;
}

bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

namespace {
uint32_t packComponent(float c) {
    const float scaled = c * 255.0f;
    // NaN fails both comparisons and lands on 0.
    if (!(scaled > 0.0f)) return 0;
    // Tested before the cast, since converting a float beyond the integer's range is undefined;
    // infinity ends here as 255.
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
}
}  // namespace

// (1, 0.5, 0, 1) gives 0xFF7F00FF: 0.5 scales to 127.5 and is cut to 127.
uint32_t packColorRgba(float r, float g, float b, float a) {
    return packComponent(r) << 24 | packComponent(g) << 16 | packComponent(b) << 8 |
           packComponent(a);
}

}  // namespace ZEL
