#include "platform/h264_decoder/h264_decoder.h"

#include "platform/h264_decoder/h264_held_sets.h"
#include "platform/h264_decoder/h264_parameter_sets.h"
#include "platform/h264_decoder/h264_set_memory.h"
#include "platform/h264_decoder/h264_sps.h"
#include "platform/h264_decoder/h264_unit_filter.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

namespace vekplatform {
namespace {

// The configuration libavcodec opens with: an avcC record with no parameter sets and 4-byte
// lengths, which makes it read packets in the length form the unit filter writes (its
// bookkeeping of a unit in start-code form is sized from the rest of the packet, kilobytes for a
// unit of one byte). The stream's parameter sets go in band, in front of the packets.
constexpr uint8_t kLengthFormConfig[] = {
    1,              // configurationVersion
    0x64, 0, 0x28,  // profile, compatibility, level: not read by libavcodec
    0xff,           // 4-byte lengths
    0xe0,           // no sequence parameter set
    0,              // no picture parameter set
};
static_assert((kLengthFormConfig[4] & 3) + 1 == kUnitLengthBytes, "the form the filter writes");
// libavcodec holds back at most this many pictures for presentation order.
constexpr int kMaxReorderPictures = 16;

bool hasStartCode(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return true;
    return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

// Whether units in length form hold a slice (NAL unit types 1 to 5): a packet without one holds
// no picture, only a delimiter, SEI, parameter sets or filler, or nothing libavcodec can read.
bool carriesSlice(const uint8_t* data, size_t size) {
    H264LengthUnits units(data, size);
    const uint8_t* nal = nullptr;
    size_t length = 0;
    while (units.next(&nal, &length)) {
        const int type = nal[0] & 0x1f;
        if (type >= 1 && type <= 5) return true;
    }
    return false;
}

// Opens a context in the length form. False when it cannot be had.
bool openInLengthForm(AVCodecContext* context, const AVCodec* codec) {
    context->extradata =
        static_cast<uint8_t*>(av_mallocz(sizeof(kLengthFormConfig) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata) return false;
    std::memcpy(context->extradata, kLengthFormConfig, sizeof(kLengthFormConfig));
    context->extradata_size = sizeof(kLengthFormConfig);
    return avcodec_open2(context, codec, nullptr) == 0;
}

// Units of packets without a slice wait for the next packet up to this much; past it a packet
// goes in alone, as any other.
constexpr size_t kMaxHeldUnitBytes = 1 << 20;

// Tells one sample entry's configuration record from another (FNV-1a): the sets remembered
// under one never apply under another. Two records that collide share their memory, nothing
// worse.
uint64_t recordIdentity(const uint8_t* record, size_t size) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ record[i]) * 1099511628211ull;
    return hash;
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

bool isPlanar420(const AVFrame* f) {
    return f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P;
}

// Pictures of every frame thread come from one pool per plane. libavcodec's own allocator keeps a
// pool per frame thread, and each of those keeps what its thread ever had in flight: with eight
// threads that is about twice the pictures that are really alive at once.
// Threads: get() runs on libavcodec's threads, one call at a time; buffers come back from any
// thread (AVBufferPool is thread-safe).
class SharedFramePool {
public:
    ~SharedFramePool() { reset(); }

    // Fills the frame's planes for the context's pixel format and the frame's coded size, laid
    // out as libavcodec's default allocator lays them out. Negative AVERROR on failure.
    int get(AVCodecContext* c, AVFrame* frame) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pools_[0] || format_ != frame->format || width_ != frame->width ||
            height_ != frame->height) {
            const int rc = rebuild(c, frame);
            if (rc < 0) return rc;
        }
        for (int i = 0; i < 4; ++i) {
            frame->data[i] = nullptr;
            frame->linesize[i] = 0;
            if (!pools_[i]) continue;
            frame->buf[i] = av_buffer_pool_get(pools_[i]);
            if (!frame->buf[i]) {
                av_frame_unref(frame);
                return AVERROR(ENOMEM);
            }
            frame->data[i] = frame->buf[i]->data;
            frame->linesize[i] = linesize_[i];
        }
        frame->extended_data = frame->data;
        return 0;
    }

    // Memory for a picture's interleaved chroma; null when none is left. Any thread.
    AVBufferRef* getChroma(size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!chromaPool_ || chromaSize_ != size) {
            av_buffer_pool_uninit(&chromaPool_);  // buffers out return to the system
            chromaPool_ = av_buffer_pool_init2(size, this, &SharedFramePool::mapPicture, nullptr);
            chromaSize_ = chromaPool_ ? size : 0;
            if (!chromaPool_) return nullptr;
        }
        return av_buffer_pool_get(chromaPool_);
    }

    // Pictures are megabytes each: they get pages of their own, returned to the system when
    // the pool lets them go, rather than heap blocks that stay with a thread's arena.
    static void unmapPicture(void* opaque, uint8_t* data) {
        munmap(data, reinterpret_cast<size_t>(opaque));
    }
    static AVBufferRef* mapPicture(void*, size_t size) {
        void* data =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) return nullptr;
        // Huge pages where the kernel grants them on request: a 4K picture faults in as a few
        // 2 MB pages instead of thousands of small ones, which is most of what filling the pool
        // at start-up costs. Advice only: without it the pages are small and nothing else changes.
        madvise(data, size, MADV_HUGEPAGE);
        AVBufferRef* ref = av_buffer_create(static_cast<uint8_t*>(data), size, &unmapPicture,
                                            reinterpret_cast<void*>(size), 0);
        if (!ref) munmap(data, size);
        return ref;
    }

private:
    // Room past each plane for SIMD reads beyond its end (libavcodec's own padding).
    static constexpr int kPlanePadding = 16 + 64 - 1;

    void reset() {
        for (AVBufferPool*& pool : pools_) av_buffer_pool_uninit(&pool);
        av_buffer_pool_uninit(&chromaPool_);
    }

    int rebuild(AVCodecContext* c, const AVFrame* frame) {
        reset();
        const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
        int w = frame->width, h = frame->height;
        int strideAlign[AV_NUM_DATA_POINTERS];
        avcodec_align_dimensions2(c, &w, &h, strideAlign);
        int linesize[4] = {};
        bool unaligned = true;
        for (int tries = 0; unaligned && tries < 16; ++tries) {
            if (av_image_fill_linesizes(linesize, format, w) < 0) return AVERROR(EINVAL);
            w += w & ~(w - 1);  // wider by the lowest set bit for the next try
            unaligned = false;
            for (int i = 0; i < 4; ++i) unaligned |= linesize[i] % strideAlign[i] != 0;
        }
        if (unaligned) return AVERROR(EINVAL);
        ptrdiff_t linesizes[4];
        for (int i = 0; i < 4; ++i) linesizes[i] = linesize[i];
        size_t sizes[4] = {};
        if (av_image_fill_plane_sizes(sizes, format, h, linesizes) < 0) return AVERROR(EINVAL);
        for (int i = 0; i < 4 && sizes[i] > 0; ++i) {
            pools_[i] = av_buffer_pool_init2(sizes[i] + kPlanePadding, this,
                                             &SharedFramePool::mapPicture, nullptr);
            if (!pools_[i]) return AVERROR(ENOMEM);
            linesize_[i] = linesize[i];
        }
        format_ = frame->format;
        width_ = frame->width;
        height_ = frame->height;
        return 0;
    }

    std::mutex mutex_;
    AVBufferPool* pools_[4] = {};
    AVBufferPool* chromaPool_ = nullptr;  // interleaved chroma, of chromaSize_ bytes
    size_t chromaSize_ = 0;
    int linesize_[4] = {};
    int format_ = -1;
    int width_ = 0;
    int height_ = 0;
};

// Replaces the frame's U and V planes with one plane of interleaved U, V pairs from the pool.
bool interleaveChroma(AVFrame* frame, SharedFramePool* pool) {
    const int pairs = (frame->width + 1) / 2;
    const int rows = (frame->height + 1) / 2;
    if (!frame->data[1] || !frame->data[2] || pairs <= 0 || rows <= 0) return false;
    const int pitch = (2 * pairs + 15) / 16 * 16;
    AVBufferRef* chroma = pool->getChroma(size_t(pitch) * size_t(rows));
    if (!chroma) return false;
    for (int y = 0; y < rows; ++y) {
        interleaveRow(frame->data[1] + size_t(y) * frame->linesize[1],
                      frame->data[2] + size_t(y) * frame->linesize[2],
                      chroma->data + size_t(y) * pitch, pairs);
    }
    av_buffer_unref(&frame->buf[1]);
    av_buffer_unref(&frame->buf[2]);
    frame->buf[1] = chroma;
    frame->data[1] = chroma->data;
    frame->linesize[1] = pitch;
    frame->data[2] = nullptr;
    frame->linesize[2] = 0;
    return true;
}

// The context that judges a stream's first packets (H264Decoder::judgeFirstPicture): one
// thread, so that a picture comes out as the input ends without waiting for others.
struct FirstPictureJudge {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~FirstPictureJudge() { close(); }

    bool open(const AVCodec* codec) {
        context = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (context && packet && frame) {
            context->thread_count = 1;
            context->max_pixels = int64_t(kMaxFrameMacroblocks) * 256;
            // A picture that refers to pictures before it comes out too, concealed.
            context->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
            context->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
            if (openInLengthForm(context, codec)) return true;
        }
        close();
        return false;
    }

    void close() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

}  // namespace

struct H264Decoder::Impl {
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int cores = 1;  // cores the decoder counts threads for
    bool opened = false;
    bool openFailed = false;
    int threads = 0;  // the frame threads the context opened with
    // The context that decoded until a picture came that its frame threads may not hold (see
    // outgrows): it has taken the end of its input and puts out the pictures it holds
    // (receivePicture) before it closes and the next context opens, with fewer threads.
    AVCodecContext* retiring = nullptr;
    // The sets libavcodec holds, for a context that opens in another's place: it reads them in
    // front of its first packet (replaySets).
    H264HeldSets heldSets;
    bool replaySets = false;
    bool endSent = false;  // sendEnd before the context was ever opened
    // A packet was accepted and libavcodec has not yet asked for more input since. It may
    // still wait in libavcodec's input (accepted while a finished picture was waiting to be
    // taken), and an end sent now would drop it: libavcodec 5.1 marks its input ended at once.
    bool inputMayWait = false;
    bool hasPicture = false;
    int lengthSize = 4;
    // The sample entry's parameter sets, in length form as libavcodec reads them: what a
    // context of the first packets' judgement opens with...
    std::vector<uint8_t> configSets;
    // ...and those of them that go in front of the next packet, once. libavcodec keeps the sets
    // it has read over a flush: after one the entry's sets go again, followed by the in-band
    // sets in force at the next packet's sample, which take the place of those the stream
    // brought since (a seek back across a change of in-band sets).
    std::vector<uint8_t> pendingSets;
    H264ParameterSets sets;   // every set libavcodec holds, from the entry and in band
    H264SetMemory setMemory;  // the in-band sets, by the sample they came in
    bool flushed = false;     // no packet was taken since the last flush
    // The units of packets without a slice, in front of the next packet: sent alone, such a
    // packet makes libavcodec report an error, which frame threads hand back a few packets
    // later, as the answer to sending a packet that did decode (its picture was then lost).
    std::vector<uint8_t> heldUnits;
    // Read on libavcodec's frame threads inside getBuffer.
    std::atomic<int> maxWidth{0};
    std::atomic<int> maxHeight{0};
    std::atomic<bool> tooLarge{false};
    std::atomic<int> refusedWidth{0};
    std::atomic<int> refusedHeight{0};
    // Macroblocks of the sequence parameter set the context opened with (0 before).
    std::atomic<int> declaredWidthMbs{0};
    std::atomic<int> declaredHeightMbs{0};
    // The most bits a sample, and the highest chroma format, of the sequence parameter sets the
    // slices sent so far used (0 and -1 before the first slice).
    std::atomic<int> declaredBitDepth{0};
    std::atomic<int> declaredChromaFormat{-1};
    int reorderDepth = 0;  // the container's, handed to libavcodec as it opens
    int maxBitDepth = 0;   // setPlayableSamples (0: no limit)
    int maxChromaFormat = -1;
    int unplayableBitDepth = 0;  // of the last packet refused for its samples
    int unplayableChromaFormat = -1;
    int containerWidth = 0;  // the track's size as the container states it (0: none)
    int containerHeight = 0;
    SharedFramePool framePool;
    FirstPictureJudge judge;

    ~Impl() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&retiring);
        avcodec_free_context(&context);
    }

    // Every picture libavcodec decodes is allocated here: one too large for the host is refused
    // before its memory exists. Runs on libavcodec's threads, one call at a time.
    static int getBuffer(AVCodecContext* c, AVFrame* frame, int flags) {
        Impl* d = static_cast<Impl*>(c->opaque);
        const int maxW = d->maxWidth.load(), maxH = d->maxHeight.load();
        if ((maxW > 0 && c->width > maxW) || (maxH > 0 && c->height > maxH)) {
            d->refusedWidth = c->width;
            d->refusedHeight = c->height;
            d->tooLarge = true;
            return AVERROR(EINVAL);
        }
        if (!(c->codec->capabilities & AV_CODEC_CAP_DR1)) {
            return avcodec_default_get_buffer2(c, frame, flags);
        }
        return d->framePool.get(c, frame);
    }

    // Opens the context with threads sized for the picture of the sequence parameter set the
    // first slice uses (used; null when it is not known: then any set the stream carried, as
    // `known` holds them).
    bool open(const SpsPicture* used, const H264ParameterSets& known) {
        if (opened) return true;
        if (openFailed) return false;
        SpsPicture picture{};
        threads = threadsForPicture(cores, 0, 0);
        if (used) picture = *used;
        if (used || known.anySps(&picture)) {
            threads = threadsForPicture(cores, picture.widthMbs, picture.heightMbs);
            declaredWidthMbs = picture.widthMbs;
            declaredHeightMbs = picture.heightMbs;
            if (isPaddingOf(picture, containerWidth, containerHeight)) {
                // libavcodec takes a size given before the open as the container's, and crops
                // the decoded picture to it where the stream itself states no cropping.
                context->width = containerWidth;
                context->height = containerHeight;
            }
        }
        context->has_b_frames = reorderDepth;
        context->thread_count = threads;
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        context->opaque = this;
        context->get_buffer2 = &Impl::getBuffer;
        if (!openInLengthForm(context, codec)) {
            openFailed = true;
            return false;
        }
        opened = true;
        return true;
    }

    // Whether a picture of this size wants fewer frame threads than the context has: each thread
    // holds about 2.75 pictures of the size it decodes, so that a stream that opens small and
    // turns 8K would hold gigabytes with the threads counted for its first picture.
    bool outgrows(const SpsPicture& picture) const {
        return opened && threadsForPicture(cores, picture.widthMbs, picture.heightMbs) < threads;
    }

    // The context takes the end of its input and becomes the retiring one; another opens for
    // the next packet (which the caller offers again, kAgain) once the pictures of this one are
    // out: the two never hold pictures at once. A packet that may still wait in libavcodec's
    // input would be lost to the end: the caller takes pictures out first.
    Status retire() {
        if (inputMayWait || retiring) return kAgain;
        avcodec_send_packet(context, nullptr);
        retiring = context;
        context = avcodec_alloc_context3(codec);
        opened = false;
        openFailed = context == nullptr;
        replaySets = true;
        return kAgain;
    }

    // d.frame, just received, is the current picture.
    Status pictureOut(H264Picture* picture) {
        hasPicture = true;
        if (picture) {
            int64_t pts = frame->pts;
            if (pts == AV_NOPTS_VALUE) pts = frame->best_effort_timestamp;
            picture->hasPts = pts != AV_NOPTS_VALUE;
            picture->ptsUs = picture->hasPts ? pts : 0;
            picture->width = frame->width;
            picture->height = frame->height;
        }
        return kOk;
    }

    // A picture's slice used this set: what it declares counts from now on.
    void noteUsed(const SpsPicture& picture) {
        const int bits = std::max(picture.bitDepthLuma, picture.bitDepthChroma);
        if (bits > declaredBitDepth.load()) declaredBitDepth = bits;
        if (picture.chromaFormat > declaredChromaFormat.load()) {
            declaredChromaFormat = picture.chromaFormat;
        }
    }

    // The packet of sample `position` (negative: not known) was taken: its sets are remembered.
    void tookPacket(int64_t position, const uint8_t* units, size_t size) {
        flushed = false;
        if (position >= 0) setMemory.tookPacket(position, units, size);
    }

    // How this decoder's packets are read and bounded (see H264UnitBounds).
    H264UnitBounds unitBounds() const {
        H264UnitBounds bounds;
        bounds.lengthSize = lengthSize;
        bounds.maxSlices = sets.largestPicture();
        if (bounds.maxSlices == 0) bounds.maxSlices = kMaxFrameMacroblocks;
        return bounds;
    }

    // The packet as libavcodec takes it: `front` (units that go ahead of it), the units of data
    // the filter keeps, and the zeroed padding libavcodec's bitstream reader may read into. It
    // is handed over by reference: libavcodec keeps it as long as it needs it and makes no copy
    // of its own, and nothing here keeps a buffer of the largest packet seen. Null when there
    // is no memory; *payload: the bytes before the padding, *own: those of data.
    AVBufferRef* packetBuffer(const std::vector<uint8_t>* front, const uint8_t* data, size_t size,
                              size_t* payload, size_t* own) const {
        const H264KeptUnits kept(data, size, unitBounds());
        const size_t frontSize = front ? front->size() : 0;
        *own = kept.size();
        *payload = frontSize + *own;
        if (*payload > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return nullptr;
        AVBufferRef* buffer = av_buffer_alloc(*payload + AV_INPUT_BUFFER_PADDING_SIZE);
        if (!buffer) return nullptr;
        if (frontSize != 0) std::memcpy(buffer->data, front->data(), frontSize);
        kept.write(buffer->data + frontSize);
        std::memset(buffer->data + *payload, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        return buffer;
    }

    // Whether a picture of width x height pixels is the coded picture less some columns or rows
    // of its last macroblocks: what an encoder pads to whole macroblocks.
    static bool isPaddingOf(const SpsPicture& picture, int width, int height) {
        return width > 0 && height > 0 && (width + 15) / 16 == picture.widthMbs &&
               (height + 15) / 16 == picture.heightMbs;
    }

    // One unit behind its length, as libavcodec reads it.
    static void appendNal(const uint8_t* nal, size_t size, std::vector<uint8_t>* out) {
        for (int shift = 8 * (kUnitLengthBytes - 1); shift >= 0; shift -= 8) {
            out->push_back(uint8_t(uint64_t(size) >> shift));
        }
        out->insert(out->end(), nal, nal + size);
    }

    // Configuration bytes as the container stores them (an avcC record, a raw SPS or PPS NAL
    // unit, or start-code-prefixed NAL units) to the units of them the filter keeps, in length
    // form (a record may list filler, or more sets than libavcodec holds; a set padded with zero
    // bytes goes on without them, bounded by its syntax, not by its stored size), and the NAL
    // length size an avcC record states (0 for the other forms, which state none).
    static bool readConfiguration(const uint8_t* data, size_t size, std::vector<uint8_t>* sets,
                                  int* nalLengthSize) {
        *nalLengthSize = 0;
        H264UnitBounds bounds;
        bounds.lengthSize = kUnitLengthBytes;
        bounds.maxSlices = kMaxFrameMacroblocks;
        std::vector<uint8_t> units;
        if (data[0] == 1) {
            if (!parseAvcC(data, size, &units, nalLengthSize)) return false;
        } else if (hasStartCode(data, size)) {
            bounds.lengthSize = 0;  // start codes, whatever their bytes would read as
            units.assign(data, data + size);
        } else {
            if (size > UINT32_MAX) return false;
            appendNal(data, size, &units);
        }
        const H264KeptUnits kept(units.data(), units.size(), bounds);
        sets->resize(kept.size());
        kept.write(sets->data());
        return true;
    }

    // avcC: version, profile, compat, level, 0xFC|lengthSizeMinusOne, 0xE0|numSps,
    // {u16 size, sps}..., numPps, {u16 size, pps}...
    static bool parseAvcC(const uint8_t* data, size_t size, std::vector<uint8_t>* out,
                          int* nalLengthSize) {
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
        *nalLengthSize = (data[4] & 3) + 1;
        out->insert(out->end(), sets.begin(), sets.end());
        return true;
    }
};

H264Decoder::H264Decoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
H264Decoder::~H264Decoder() = default;

int H264Decoder::threadsForPicture(int cores, int widthMbs, int heightMbs) {
    if (cores <= 1) return 1;
    const int wanted = std::min(cores + 1, kMaxFrameThreads);
    if (widthMbs <= 0 || heightMbs <= 0) return wanted;
    // 384 bytes per macroblock: 256 luma and 128 chroma samples of 8-bit 4:2:0.
    const uint64_t pictureBytes = uint64_t(widthMbs) * uint64_t(heightMbs) * 384;
    const uint64_t fit = kFrameThreadMemory * 4 / (pictureBytes * kThreadPictureQuarters);
    const uint64_t fewest = pictureBytes <= kTwoThreadPictureBytes ? 2 : 1;
    return static_cast<int>(std::min<uint64_t>(std::max(fit, fewest), wanted));
}

int H264Decoder::allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int H264Decoder::threadCount() const {
    return impl_->opened ? impl_->context->thread_count : 0;
}

std::unique_ptr<H264Decoder> H264Decoder::create(int cores) {
    // Corrupt input is answered with result codes; libavcodec's own messages would only
    // clutter the host's standard error.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->codec = codec;
    impl->context = avcodec_alloc_context3(codec);
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    if (!impl->context || !impl->packet || !impl->frame) return nullptr;
    impl->cores = cores > 0 ? cores : allowedCores();
    return std::unique_ptr<H264Decoder>(new H264Decoder(std::move(impl)));
}

void H264Decoder::setPictureSizeLimit(int maxWidth, int maxHeight) {
    impl_->maxWidth = std::max(0, maxWidth);
    impl_->maxHeight = std::max(0, maxHeight);
}

bool H264Decoder::pictureTooLarge() const {
    return impl_->tooLarge.load();
}

bool H264Decoder::declaredPictureSize(int* widthMbs, int* heightMbs) const {
    const int w = impl_->declaredWidthMbs.load();
    const int h = impl_->declaredHeightMbs.load();
    if (widthMbs) *widthMbs = w;
    if (heightMbs) *heightMbs = h;
    return w > 0 && h > 0;
}

void H264Decoder::refusedPictureSize(int* width, int* height) const {
    if (width) *width = impl_->refusedWidth.load();
    if (height) *height = impl_->refusedHeight.load();
}

H264Decoder::Status H264Decoder::addParameterSet(const uint8_t* data, size_t size) {
    if (!data || size == 0) return kError;
    Impl& d = *impl_;
    std::vector<uint8_t> sets;
    int nalLengthSize = 0;
    if (!d.readConfiguration(data, size, &sets, &nalLengthSize)) return kError;
    if (nalLengthSize != 0) d.lengthSize = nalLengthSize;
    d.configSets.insert(d.configSets.end(), sets.begin(), sets.end());
    d.pendingSets.insert(d.pendingSets.end(), sets.begin(), sets.end());
    d.sets.take(sets.data(), sets.size(), nullptr);
    d.setMemory.addEntrySets(sets.data(), sets.size());
    return kOk;
}

H264Decoder::Status H264Decoder::readSampleEntry(const uint8_t* record, size_t size,
                                                 SampleEntry* entry) {
    entry->sets.clear();
    entry->nalLengthSize = 0;
    entry->identity = record ? recordIdentity(record, size) : 0;
    if (record && size != 0 &&
        !Impl::readConfiguration(record, size, &entry->sets, &entry->nalLengthSize)) {
        return kError;
    }
    return kOk;
}

H264Decoder::Status H264Decoder::setSampleEntry(const uint8_t* record, size_t size) {
    SampleEntry entry;
    if (readSampleEntry(record, size, &entry) != kOk) return kError;
    return setSampleEntry(entry);
}

H264Decoder::Status H264Decoder::setSampleEntry(const SampleEntry& entry) {
    Impl& d = *impl_;
    d.lengthSize = entry.nalLengthSize;
    // An earlier entry's sets that never reached libavcodec go with it.
    d.configSets = entry.sets;
    d.pendingSets = entry.sets;
    d.sets.take(d.configSets.data(), d.configSets.size(), nullptr);
    d.setMemory.enterEntry(entry.identity, d.configSets.data(), d.configSets.size());
    return kOk;
}

void H264Decoder::setReorderDepth(int pictures) {
    impl_->reorderDepth = std::min(std::max(0, pictures), kMaxReorderPictures);
}

void H264Decoder::setContainerPictureSize(int width, int height) {
    impl_->containerWidth = std::max(0, width);
    impl_->containerHeight = std::max(0, height);
}

void H264Decoder::setPlayableSamples(int maxBitDepth, int maxChromaFormat) {
    impl_->maxBitDepth = maxBitDepth;
    impl_->maxChromaFormat = maxChromaFormat;
}

void H264Decoder::unplayableSamples(int* bitDepth, int* chromaFormat) const {
    if (bitDepth) *bitDepth = impl_->unplayableBitDepth;
    if (chromaFormat) *chromaFormat = impl_->unplayableChromaFormat;
}

int H264Decoder::declaredBitDepth() const {
    return impl_->declaredBitDepth.load();
}

int H264Decoder::declaredChromaFormat() const {
    return impl_->declaredChromaFormat.load();
}

void H264Decoder::inspectPacket(const uint8_t* data, size_t size) {
    Impl& d = *impl_;
    if (!data || size == 0) return;
    size_t payload = 0, own = 0;
    AVBufferRef* units = d.packetBuffer(nullptr, data, size, &payload, &own);
    if (!units) return;
    // Judged on a copy: the sets are libavcodec's once the packet goes in with sendPacket.
    H264ParameterSets after = d.sets;
    SpsPicture used{};
    if (after.take(units->data, payload, &used)) d.noteUsed(used);
    av_buffer_unref(&units);
}

bool H264Decoder::decodesAlone(const uint8_t* data, size_t size) {
    endFirstPictureJudgement();
    const bool decoded = judgeFirstPicture(data, size);
    endFirstPictureJudgement();
    return decoded;
}

bool H264Decoder::judgeFirstPicture(const uint8_t* data, size_t size) {
    Impl& d = *impl_;
    if (!data || size == 0) return false;
    FirstPictureJudge& j = d.judge;
    // The configuration's sets go in front of the first packet, as they do for decoding.
    size_t payload = 0, own = 0;
    AVBufferRef* units =
        d.packetBuffer(j.context ? nullptr : &d.configSets, data, size, &payload, &own);
    if (!units) return false;
    H264ParameterSets after = d.sets;
    SpsPicture used{};
    if (after.take(units->data, payload, &used) &&
        int64_t(used.widthMbs) * used.heightMbs > int64_t(kMaxFrameMacroblocks)) {
        av_buffer_unref(&units);
        return true;
    }
    if (!j.context && !j.open(d.codec)) {
        av_buffer_unref(&units);
        return false;
    }
    av_packet_unref(j.packet);
    j.packet->buf = units;  // the packet's reference: libavcodec takes its own
    j.packet->data = units->data;
    j.packet->size = static_cast<int>(payload);
    // A packet libavcodec reports errors in may still have given a picture; the end that
    // follows it lets the picture out at once, whatever the stream's reorder depth.
    avcodec_send_packet(j.context, j.packet);
    av_packet_unref(j.packet);
    avcodec_send_packet(j.context, nullptr);
    const bool decoded = avcodec_receive_frame(j.context, j.frame) == 0;
    av_frame_unref(j.frame);
    // Ready for the next packet; libavcodec keeps the parameter sets it has read.
    if (!decoded) avcodec_flush_buffers(j.context);
    return decoded;
}

void H264Decoder::endFirstPictureJudgement() {
    impl_->judge.close();
}

H264Decoder::Status H264Decoder::sendPacket(const uint8_t* data, size_t size, int64_t ptsUs,
                                            int64_t position) {
    Impl& d = *impl_;
    if (!data || size == 0) return kError;
    if (d.flushed && position >= 0) {
        // The first packet after a flush: the sets in force at its sample go in front of it, and
        // those of packets held before the flush, which may lie anywhere, do not.
        d.flushed = false;
        d.pendingSets = d.configSets;
        const std::vector<uint8_t> inForce =
            d.setMemory.setsInForce(position, d.configSets.data(), d.configSets.size());
        d.pendingSets.insert(d.pendingSets.end(), inForce.begin(), inForce.end());
        d.heldUnits.clear();
    }
    std::vector<uint8_t> front;
    if (d.replaySets) d.heldSets.replay(&front);  // a context that opens in another's place
    front.insert(front.end(), d.pendingSets.begin(), d.pendingSets.end());
    front.insert(front.end(), d.heldUnits.begin(), d.heldUnits.end());
    size_t payload = 0, own = 0;
    AVBufferRef* units = d.packetBuffer(&front, data, size, &payload, &own);
    if (!units) return kError;
    const uint8_t* ownUnits = units->data + front.size();
    if (!carriesSlice(ownUnits, own) && d.heldUnits.size() + own <= kMaxHeldUnitBytes) {
        d.heldUnits.insert(d.heldUnits.end(), ownUnits, ownUnits + own);
        d.tookPacket(position, ownUnits, own);
        av_buffer_unref(&units);
        return kOk;
    }
    // The sets as libavcodec will hold them once it has this packet, those after its slices
    // too, and the one its picture activates: judged on a copy, kept once libavcodec took the
    // packet (a packet it refuses for now is judged again when it is offered again).
    H264ParameterSets after = d.sets;
    SpsPicture used{};
    const bool knowsUsed = after.take(units->data, payload, &used);
    if (knowsUsed) {
        const int bits = std::max(used.bitDepthLuma, used.bitDepthChroma);
        if ((d.maxBitDepth > 0 && bits > d.maxBitDepth) ||
            (d.maxChromaFormat >= 0 && used.chromaFormat > d.maxChromaFormat)) {
            d.unplayableBitDepth = bits;
            d.unplayableChromaFormat = used.chromaFormat;
            av_buffer_unref(&units);
            return kUnplayable;
        }
        d.noteUsed(used);
    }
    // A picture larger than the context's frame threads may hold: the context puts out what it
    // holds and closes, and one counted for this picture takes the packet when it is offered
    // again.
    if ((knowsUsed && d.outgrows(used)) || d.retiring) {
        av_buffer_unref(&units);
        return d.retiring ? kAgain : d.retire();
    }
    if (!d.open(knowsUsed ? &used : nullptr, after)) {
        av_buffer_unref(&units);
        return kError;
    }

    av_packet_unref(d.packet);
    d.packet->buf = units;  // the packet's reference: libavcodec takes its own
    d.packet->data = units->data;
    d.packet->size = static_cast<int>(payload);
    d.packet->pts = ptsUs;
    d.packet->dts = AV_NOPTS_VALUE;
    int rc = avcodec_send_packet(d.context, d.packet);
    if (rc != AVERROR(EAGAIN)) {
        // libavcodec read the packet's sets, whatever it reports of its pictures.
        d.heldSets.take(units->data, payload);
        d.tookPacket(position, ownUnits, own);
    }
    av_packet_unref(d.packet);
    if (rc == AVERROR(EAGAIN)) return kAgain;
    d.replaySets = false;
    d.sets = after;
    d.pendingSets.clear();  // they went in with the packet...
    d.heldUnits.clear();    // ...and so did these
    if (rc < 0) return kError;
    d.inputMayWait = true;
    return kOk;
}

H264Decoder::Status H264Decoder::sendEnd() {
    if (!impl_->opened) {  // nothing was ever sent: nothing to come out
        impl_->endSent = true;
        return kOk;
    }
    if (impl_->inputMayWait) return kAgain;
    int rc = avcodec_send_packet(impl_->context, nullptr);
    if (rc == AVERROR(EAGAIN)) return kAgain;
    if (rc == AVERROR_EOF) return kOk;
    return rc < 0 ? kError : kOk;
}

H264Decoder::Status H264Decoder::receivePicture(H264Picture* picture) {
    Impl& d = *impl_;
    d.hasPicture = false;
    av_frame_unref(d.frame);
    if (d.retiring) {
        // The pictures of the context that decoded before come first: they precede the new
        // context's in presentation order as in decoding order.
        const int rc = avcodec_receive_frame(d.retiring, d.frame);
        if (rc == 0) return d.pictureOut(picture);
        if (rc != AVERROR_EOF && rc != AVERROR(EAGAIN)) return kError;
        avcodec_free_context(&d.retiring);  // all out: the next context may open
    }
    if (!d.opened) return d.endSent ? kEnded : kAgain;
    int rc = avcodec_receive_frame(d.context, d.frame);
    if (rc == AVERROR(EAGAIN)) {
        d.inputMayWait = false;  // everything sent was taken in
        return kAgain;
    }
    if (rc == AVERROR_EOF) return kEnded;
    if (rc < 0) return kError;
    return d.pictureOut(picture);
}

void H264Decoder::pictureSamples(int* bitDepth, int* chromaFormat) const {
    const Impl& d = *impl_;
    int bits = 0, chroma = -1;
    const AVPixFmtDescriptor* desc =
        d.hasPicture ? av_pix_fmt_desc_get(static_cast<AVPixelFormat>(d.frame->format)) : nullptr;
    if (desc) {
        bits = desc->comp[0].depth;
        if (desc->nb_components < 3) {
            chroma = 0;
        } else if (desc->log2_chroma_w == 0) {
            chroma = 3;
        } else {
            chroma = desc->log2_chroma_h == 0 ? 2 : 1;
        }
    }
    if (bitDepth) *bitDepth = bits;
    if (chromaFormat) *chromaFormat = chroma;
}

bool H264Decoder::keepPicture(H264PictureRef* out, bool nv12) const {
    Impl& d = *impl_;
    if (!out) return false;
    out->reset();
    if (!d.hasPicture || !isPlanar420(d.frame)) return false;
    out->frame_ = av_frame_clone(d.frame);
    if (!out->frame_) return false;
    if (!nv12) return true;
    if (!interleaveChroma(out->frame_, &d.framePool)) {
        out->reset();
        return false;
    }
    out->nv12_ = true;
    return true;
}

H264PictureRef::~H264PictureRef() {
    reset();
}

void H264PictureRef::reset() {
    av_frame_free(&frame_);
    nv12_ = false;
}

int H264PictureRef::width() const {
    return frame_ ? frame_->width : 0;
}

int H264PictureRef::height() const {
    return frame_ ? frame_->height : 0;
}

H264ColorRange H264PictureRef::colorRange() const {
    if (!frame_) return H264ColorRange::kUnspecified;
    // The "J" formats are full range whatever the frame's own field says.
    if (frame_->color_range == AVCOL_RANGE_JPEG || frame_->format == AV_PIX_FMT_YUVJ420P) {
        return H264ColorRange::kFull;
    }
    if (frame_->color_range == AVCOL_RANGE_MPEG) return H264ColorRange::kLimited;
    return H264ColorRange::kUnspecified;
}

H264ColorMatrix H264PictureRef::colorMatrix() const {
    if (!frame_) return H264ColorMatrix::kUnspecified;
    switch (frame_->colorspace) {
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return H264ColorMatrix::kBt601;
        case AVCOL_SPC_BT709:
            return H264ColorMatrix::kBt709;
        case AVCOL_SPC_BT2020_NCL:
            return H264ColorMatrix::kBt2020;
        default:
            // Other matrices (FCC, SMPTE 240M, YCgCo, constant-luminance BT.2020...) are not
            // told apart: the picture is shown as an unsignalled one is.
            return H264ColorMatrix::kUnspecified;
    }
}

const uint8_t* H264PictureRef::plane(int index) const {
    return frame_ && index >= 0 && index < 3 ? frame_->data[index] : nullptr;
}

int H264PictureRef::pitch(int index) const {
    return frame_ && index >= 0 && index < 3 ? frame_->linesize[index] : 0;
}

bool H264Decoder::copyNv12(uint8_t* dst, size_t dstSize, int pitch, int lumaRows) const {
    const Impl& d = *impl_;
    const AVFrame* f = d.frame;
    if (!d.hasPicture || !dst || pitch <= 0 || lumaRows <= 0) return false;
    if (!isPlanar420(f)) return false;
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
    avcodec_free_context(&d.retiring);  // its pictures go with the rest
    if (d.opened) avcodec_flush_buffers(d.context);
    d.flushed = true;
    d.setMemory.flushed();
    av_frame_unref(d.frame);
    d.hasPicture = false;
    d.endSent = false;
    d.inputMayWait = false;
}

void H264Decoder::reset() {
    flush();
    impl_->configSets.clear();
    impl_->pendingSets.clear();
    impl_->heldUnits.clear();
    impl_->sets.clear();
    impl_->setMemory.clear();
    impl_->flushed = false;
    impl_->heldSets.clear();
    impl_->replaySets = false;
    impl_->declaredBitDepth = 0;
    impl_->declaredChromaFormat = -1;
    impl_->lengthSize = 4;
}

}  // namespace vekplatform
