// The watermark logo, a 512 x 512 RGBA PNG generated at build time
// (player/render/watermark/make_watermark_png.cpp).
#pragma once

namespace ZEL {
extern const unsigned char kWatermarkPng[];
extern const unsigned long kWatermarkPngSize;
}  // namespace ZEL
