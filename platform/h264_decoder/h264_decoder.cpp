#include "platform/h264_decoder/h264_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

namespace vekplatform {
namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

bool hasStartCode(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return true;
    return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

// True when big-endian lengths of lengthSize bytes walk exactly to the end of the packet.
bool isLengthPrefixed(const uint8_t* data, size_t size, int lengthSize) {
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < static_cast<size_t>(lengthSize)) return false;
        size_t nal = 0;
        for (int i = 0; i < lengthSize; ++i) nal = (nal << 8) | data[pos + i];
        pos += lengthSize;
        if (nal == 0 || nal > size - pos) return false;
        pos += nal;
    }
    return pos == size && size > 0;
}

// One row of NV12 chroma from the two planar rows: u0 v0 u1 v1 ...
void interleaveRow(const uint8_t* u, const uint8_t* v, uint8_t* out, int count) {
    int x = 0;
#if defined(__SSE2__)
    // A 4K picture has 3.5 MB of chroma per frame; byte by byte it would cost the reader thread
    // more than the decoder's own output.
    for (; x + 16 <= count; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(a, b));
    }
#endif
    for (; x < count; ++x) {
        out[2 * x] = u[x];
        out[2 * x + 1] = v[x];
    }
}

}  // namespace

struct H264Decoder::Impl {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool hasPicture = false;
    int lengthSize = 4;
    std::vector<uint8_t> parameterSets;  // Annex B
    bool sendParameterSets = false;
    std::vector<uint8_t> scratch;

    ~Impl() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }

    void appendNal(const uint8_t* nal, size_t size, std::vector<uint8_t>* out) {
        out->insert(out->end(), kStartCode, kStartCode + 4);
        out->insert(out->end(), nal, nal + size);
    }

    // avcC: version, profile, compat, level, 0xFC|lengthSizeMinusOne, 0xE0|numSps,
    // {u16 size, sps}..., numPps, {u16 size, pps}...
    bool parseAvcC(const uint8_t* data, size_t size) {
        if (size < 7) return false;
        std::vector<uint8_t> sets;
        size_t pos = 5;
        for (int kind = 0; kind < 2; ++kind) {
            if (pos >= size) return false;
            int count = kind == 0 ? (data[pos] & 0x1f) : data[pos];
            ++pos;
            for (int i = 0; i < count; ++i) {
                if (size - pos < 2) return false;
                size_t n = (size_t(data[pos]) << 8) | data[pos + 1];
                pos += 2;
                if (n == 0 || n > size - pos) return false;
                appendNal(data + pos, n, &sets);
                pos += n;
            }
        }
        lengthSize = (data[4] & 3) + 1;
        parameterSets.insert(parameterSets.end(), sets.begin(), sets.end());
        return true;
    }
};

H264Decoder::H264Decoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
H264Decoder::~H264Decoder() = default;

std::unique_ptr<H264Decoder> H264Decoder::create(int threadCount) {
    // Corrupt input is answered with result codes; libavcodec's own messages would only
    // clutter the host's standard error.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->context = avcodec_alloc_context3(codec);
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    if (!impl->context || !impl->packet || !impl->frame) return nullptr;
    impl->context->thread_count = threadCount;
    impl->context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(impl->context, codec, nullptr) < 0) return nullptr;
    return std::unique_ptr<H264Decoder>(new H264Decoder(std::move(impl)));
}

H264Decoder::Status H264Decoder::addParameterSet(const uint8_t* data, size_t size) {
    if (!data || size == 0) return kError;
    Impl& d = *impl_;
    if (data[0] == 1) {
        if (!d.parseAvcC(data, size)) return kError;
    } else if (hasStartCode(data, size)) {
        d.parameterSets.insert(d.parameterSets.end(), data, data + size);
    } else {
        d.appendNal(data, size, &d.parameterSets);
    }
    d.sendParameterSets = true;
    return kOk;
}

H264Decoder::Status H264Decoder::sendPacket(const uint8_t* data, size_t size, int64_t ptsUs) {
    Impl& d = *impl_;
    if (!data || size == 0) return kError;
    d.scratch.clear();
    if (d.sendParameterSets) {
        d.scratch = d.parameterSets;
    }
    if (isLengthPrefixed(data, size, d.lengthSize)) {
        size_t pos = 0;
        while (pos < size) {
            size_t nal = 0;
            for (int i = 0; i < d.lengthSize; ++i) nal = (nal << 8) | data[pos + i];
            pos += d.lengthSize;
            d.appendNal(data + pos, nal, &d.scratch);
            pos += nal;
        }
    } else {
        d.scratch.insert(d.scratch.end(), data, data + size);
    }
    // libavcodec's bitstream reader may read past the end; it asks for zeroed padding.
    const size_t payload = d.scratch.size();
    d.scratch.resize(payload + AV_INPUT_BUFFER_PADDING_SIZE, 0);

    av_packet_unref(d.packet);
    d.packet->data = d.scratch.data();
    d.packet->size = static_cast<int>(payload);
    d.packet->pts = ptsUs;
    d.packet->dts = AV_NOPTS_VALUE;
    int rc = avcodec_send_packet(d.context, d.packet);
    d.packet->data = nullptr;
    d.packet->size = 0;
    if (rc == AVERROR(EAGAIN)) return kAgain;
    if (rc < 0) return kError;
    d.sendParameterSets = false;
    return kOk;
}

H264Decoder::Status H264Decoder::sendEnd() {
    int rc = avcodec_send_packet(impl_->context, nullptr);
    if (rc == AVERROR(EAGAIN)) return kAgain;
    if (rc == AVERROR_EOF) return kOk;
    return rc < 0 ? kError : kOk;
}

H264Decoder::Status H264Decoder::receivePicture(H264Picture* picture) {
    Impl& d = *impl_;
    d.hasPicture = false;
    av_frame_unref(d.frame);
    int rc = avcodec_receive_frame(d.context, d.frame);
    if (rc == AVERROR(EAGAIN)) return kAgain;
    if (rc == AVERROR_EOF) return kEnded;
    if (rc < 0) return kError;
    d.hasPicture = true;
    if (picture) {
        int64_t pts = d.frame->pts;
        if (pts == AV_NOPTS_VALUE) pts = d.frame->best_effort_timestamp;
        picture->hasPts = pts != AV_NOPTS_VALUE;
        picture->ptsUs = picture->hasPts ? pts : 0;
        picture->width = d.frame->width;
        picture->height = d.frame->height;
    }
    return kOk;
}

bool H264Decoder::copyNv12(uint8_t* dst, size_t dstSize, int pitch, int lumaRows) const {
    const Impl& d = *impl_;
    const AVFrame* f = d.frame;
    if (!d.hasPicture || !dst || pitch <= 0 || lumaRows <= 0) return false;
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) return false;
    const size_t chromaRows = static_cast<size_t>(lumaRows) / 2;
    if (dstSize < static_cast<size_t>(pitch) * (lumaRows + chromaRows)) return false;

    const int width = std::min(f->width, pitch);
    const int height = std::min(f->height, lumaRows);
    for (int y = 0; y < height; ++y) {
        std::memcpy(dst + size_t(y) * pitch, f->data[0] + size_t(y) * f->linesize[0], width);
    }
    uint8_t* chroma = dst + size_t(pitch) * lumaRows;
    const int cw = std::min((f->width + 1) / 2, pitch / 2);
    const int ch = std::min((f->height + 1) / 2, static_cast<int>(chromaRows));
    for (int y = 0; y < ch; ++y) {
        interleaveRow(f->data[1] + size_t(y) * f->linesize[1],
                      f->data[2] + size_t(y) * f->linesize[2], chroma + size_t(y) * pitch, cw);
    }
    return true;
}

void H264Decoder::flush() {
    Impl& d = *impl_;
    avcodec_flush_buffers(d.context);
    av_frame_unref(d.frame);
    d.hasPicture = false;
    d.sendParameterSets = !d.parameterSets.empty();
}

}  // namespace vekplatform
