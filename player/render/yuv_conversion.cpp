#include "player/render/yuv_conversion.h"

#include "player/render/render_device.h"

namespace ZEL {
namespace {

// One conversion in the form every path uses: luma scale and offset, chroma offset, and the
// four chroma coefficients (v in red, u and v in green, u in blue).
struct YuvForm {
    double lumaScale;
    double lumaOffset;
    double chromaOffset;
    double redV;
    double greenU;
    double greenV;
    double blueU;
};

// Luma and blue-difference weights of each matrix (Kr, Kb); Kg = 1 - Kr - Kb.
struct LumaWeights {
    double kr;
    double kb;
};
constexpr LumaWeights kBt601 = {0.299, 0.114};
constexpr LumaWeights kBt709 = {0.2126, 0.0722};
constexpr LumaWeights kBt2020 = {0.2627, 0.0593};

// 8-bit coding: video range puts luma on 16..235 and chroma on 16..240 around 128; full range
// uses 0..255 for both, chroma around 128.
constexpr double kLumaFoot = 16.0 / 255.0;
constexpr double kLumaSpan = 219.0 / 255.0;
constexpr double kChromaSpan = 224.0 / 255.0;
constexpr double kChromaCentre = 128.0 / 255.0;

YuvForm standardForm(bool fullRange, LumaWeights w) {
    const double kg = 1.0 - w.kr - w.kb;
    const double chroma = fullRange ? 1.0 : 1.0 / kChromaSpan;
    YuvForm f;
    f.lumaScale = fullRange ? 1.0 : 1.0 / kLumaSpan;
    f.lumaOffset = fullRange ? 0.0 : kLumaFoot;
    f.chromaOffset = kChromaCentre;
    f.redV = chroma * 2.0 * (1.0 - w.kr);
    f.greenU = chroma * 2.0 * w.kb * (1.0 - w.kb) / kg;
    f.greenV = chroma * 2.0 * w.kr * (1.0 - w.kr) / kg;
    f.blueU = chroma * 2.0 * (1.0 - w.kb);
    return f;
}

YuvForm unsignalledForm(UnsignalledYuv path) {
    if (path == UnsignalledYuv::kVideoRangeBt601) {
        return {1.164, kLumaFoot, 0.5, 1.596, 0.392, 0.813, 2.017};
    }
    return {1.0 / kLumaSpan, kLumaFoot, kChromaCentre, 1.403, 0.344, 0.714, 1.770};
}

LumaWeights weightsOf(uint8_t colorMatrix) {
    switch (colorMatrix) {
        case kColorMatrixBt709:
            return kBt709;
        case kColorMatrixBt2020:
            return kBt2020;
        default:
            return kBt601;
    }
}

bool signals(uint8_t colorRange, uint8_t colorMatrix) {
    const bool range = colorRange == kColorRangeLimited || colorRange == kColorRangeFull;
    const bool matrix = colorMatrix == kColorMatrixBt601 || colorMatrix == kColorMatrixBt709 ||
                        colorMatrix == kColorMatrixBt2020;
    return range || matrix;
}

}  // namespace

void yuvToRgbMatrix(uint8_t colorRange, uint8_t colorMatrix, UnsignalledYuv unsignalled,
                    float out[16]) {
    const YuvForm f = signals(colorRange, colorMatrix)
                          ? standardForm(colorRange == kColorRangeFull, weightsOf(colorMatrix))
                          : unsignalledForm(unsignalled);
    const double y0 = f.lumaScale * f.lumaOffset;
    const double c0 = f.chromaOffset;
    // Columns: the weight of y, of u, of v, then the constant term (rows r, g, b, 1).
    const double m[16] = {
        f.lumaScale,
        f.lumaScale,
        f.lumaScale,
        0.0,
        0.0,
        -f.greenU,
        f.blueU,
        0.0,
        f.redV,
        -f.greenV,
        0.0,
        0.0,
        -y0 - f.redV * c0,
        -y0 + (f.greenU + f.greenV) * c0,
        -y0 - f.blueU * c0,
        1.0,
    };
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
}

void setYuvToRgb(ProgramHandle program, UniformHandle uniform, const TextureSet& set,
                 UnsignalledYuv unsignalled) {
    if (set.format != kPixelFormatNv12 && set.format != kPixelFormatYuv420) return;
    float matrix[16];
    yuvToRgbMatrix(set.colorRange, set.colorMatrix, unsignalled, matrix);
    RenderDevice::setUniform(program, uniform, matrix, 1);
}

}  // namespace ZEL
