/*
 * Turns pictures and decode work into numbers the playback tests can compare. A running checksum
 * over bytes is the base: the texture read-back feeds it the luma plane and then the chroma plane,
 * so one value stands for a whole picture. The read-back needs a current GL context that can
 * supply the three entry points it looks up. Separately, a decode loop feeds a reference clip to a
 * fresh decoder and times it on the steady clock.
 */
#include "player/media/tests/playback_test_support.h"

#include <GL/glcorearb.h>

#include <chrono>
#include <memory>

#include "platform/h264_decoder/h264_decoder.h"
#include "platform/headless_gl/headless_gl_context.h"

namespace vektest {

std::string fixturePath(const std::string& name) {
    return std::string(VEK_PLAYBACK_FIXTURES) + "/" + name;
}

// Passing an earlier result as `sum` continues it, so data may come in pieces. From 0, the bytes
// 1, 2 give a = 3 and b = 1 + 3 = 4, hence 0x00040003.
uint32_t frameSum(const uint8_t* data, size_t size, uint32_t sum) {
    // Adler-32 with framecrc's start value; 5552 keeps the sums below 2^32 between reductions.
    uint32_t a = sum & 0xffff, b = sum >> 16;
    while (size > 0) {
        size_t n = size < 5552 ? size : 5552;
        size -= n;
        while (n--) {
            a += *data++;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

uint32_t textureSum(uint32_t lumaTexture, uint32_t chromaTexture, int width, int height) {
    using GetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void*);
    using BindTexture = void (*)(GLenum, GLuint);
    using PixelStorei = void (*)(GLenum, GLint);
    auto getTexImage =
        reinterpret_cast<GetTexImage>(vekheadless::GlContext::procAddress("glGetTexImage"));
    auto bindTexture =
        reinterpret_cast<BindTexture>(vekheadless::GlContext::procAddress("glBindTexture"));
    auto pixelStorei =
        reinterpret_cast<PixelStorei>(vekheadless::GlContext::procAddress("glPixelStorei"));
    std::vector<uint8_t> luma(size_t(width) * height);
    // U, V pairs over half of each side, rounded up: an odd side keeps its last chroma sample.
    std::vector<uint8_t> chroma(size_t((width + 1) / 2) * size_t((height + 1) / 2) * 2);
    // With the default alignment of 4, a 5-pixel luma row would be written as 8 bytes and overrun
    // the tightly sized vector.
    pixelStorei(GL_PACK_ALIGNMENT, 1);
    bindTexture(GL_TEXTURE_2D, lumaTexture);
    getTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, luma.data());
    bindTexture(GL_TEXTURE_2D, chromaTexture);
    getTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, chroma.data());
    bindTexture(GL_TEXTURE_2D, 0);
    pixelStorei(GL_PACK_ALIGNMENT, 4);
    // The luma sum seeds the chroma sum, which equals one pass over both planes back to back.
    return frameSum(chroma.data(), chroma.size(), frameSum(luma.data(), luma.size()));
}

double secondsToDecodePicture(const RefClip& clip, int64_t targetUs) {
    using vekplatform::H264Decoder;
    std::unique_ptr<H264Decoder> decoder = H264Decoder::create();
    if (!decoder || clip.avcC.empty()) return -1;
    decoder->addParameterSet(clip.avcC.data(), clip.avcC.size());
    // Started after creation and parameter set-up, so neither is counted.
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    size_t next = 0;
    bool endSent = false;
    for (;;) {
        vekplatform::H264Picture picture{};
        H264Decoder::Status status;
        while ((status = decoder->receivePicture(&picture)) == H264Decoder::kOk) {
            // The first picture at or after the target counts, so a target between two pictures is
            // met by the later one.
            if (picture.hasPts && picture.ptsUs >= targetUs) return seconds();
        }
        if (status == H264Decoder::kEnded) return -1;
        // An error before the end was sent doesn't stop the loop; the remaining packets still go
        // in.
        if (status == H264Decoder::kError && endSent) return -1;
        if (next < clip.packets.size()) {
            const RefPacket& p = clip.packets[next];
            // Refused: pictures first, then the same packet again.
            if (decoder->sendPacket(p.bytes.data(), p.bytes.size(), p.ptsUs) !=
                H264Decoder::kAgain) {
                ++next;
            }
        } else if (!endSent) {
            // A refused end is offered again on the next turn, after more pictures are taken out.
            endSent = decoder->sendEnd() != H264Decoder::kAgain;
        }
    }
}

}  // namespace vektest
