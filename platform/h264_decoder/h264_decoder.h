// H.264 decoding for the playback library, in place of the platform's hardware decoder
// transform. Backed by libavcodec with frame threading; nothing outside this folder sees it.
//
// Threads: one decoder object is used by one thread at a time (the reader thread feeds it and
// copies its pictures out). No locks inside; the picture size limit may be set from any thread.
//
// Memory: libavcodec holds about one picture per frame thread besides its reference and reorder
// pictures. The context opens with the first packet, when the sequence parameter set tells the
// real picture size, and a large picture gets fewer frame threads (see threadsForPicture). The
// pictures of all frame threads come from one pool.
// Times: presentation times in microseconds, passed through unchanged from packet to picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;

namespace vekplatform {

// A decoded 8-bit 4:2:0 picture kept after the decoder moved on (see H264Decoder::keepPicture):
// a reference to the decoder's own memory, which goes back to its pool when the reference is
// reset or destroyed, from any thread. Planes: 0 luma, 1 U, 2 V; rows of pitch(plane) bytes.
class H264PictureRef {
public:
    H264PictureRef() = default;
    ~H264PictureRef();
    H264PictureRef(const H264PictureRef&) = delete;
    H264PictureRef& operator=(const H264PictureRef&) = delete;

    bool empty() const { return frame_ == nullptr; }
    void reset();
    int width() const;
    int height() const;
    const uint8_t* plane(int index) const;
    int pitch(int index) const;
    // The chroma planes as NV12's interleaved U, V: (width + 1) / 2 pairs a row, (height + 1) / 2
    // rows of `pitch` bytes (at least one row's pairs). False when empty or dstSize is too small.
    bool copyChromaNv12(uint8_t* dst, size_t dstSize, int pitch) const;

private:
    friend class H264Decoder;
    AVFrame* frame_ = nullptr;
};

// Facts about the picture that receivePicture made current.
struct H264Picture {
    int64_t ptsUs;  // the presentation time of the packet the picture came from
    bool hasPts;    // false when the decoder could not tie the picture to a packet (ptsUs 0)
    int width;
    int height;
};

class H264Decoder {
public:
    enum Status {
        kOk = 0,
        kAgain = 1,   // send: take pictures out first; receive: feed more input
        kEnded = 2,   // receive: every picture was delivered after sendEnd
        kError = -1,  // corrupt or unsupported input; the decoder stays usable
    };

    // Each frame thread keeps about three pictures' worth of memory alive (the picture it
    // decodes, and its own pools of pictures and of motion and macroblock tables); the threads
    // together stay within this much: 3840 x 1920 gets 5 threads, 7680 x 3840 two, 1920 x 960
    // as many as allowed.
    static constexpr uint64_t kFrameThreadMemory = 160ull << 20;
    static constexpr uint64_t kPicturesPerThread = 3;
    // One frame thread decodes at half the pace of two: pictures up to this size (8192 x 4320
    // takes 53 MB) keep two threads even beyond the budget, larger ones get one.
    static constexpr uint64_t kTwoThreadPictureBytes = 64ull << 20;

    // threadCount 0 allows one thread per core; fewer are used for large pictures. Null when no
    // H.264 decoder exists.
    static std::unique_ptr<H264Decoder> create(int threadCount = 0);
    // Threads for a picture of the given coded size (macroblocks), at most `threadCap` (> 0).
    static int threadsForPicture(int threadCap, int widthMbs, int heightMbs);
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // Decoder configuration bytes as the container stores them: an avcC record (version byte 1),
    // a raw SPS or PPS NAL unit, or start-code-prefixed NAL units. Kept and sent in front of the
    // next packet. An avcC record also fixes the NAL length size of later packets.
    Status addParameterSet(const uint8_t* data, size_t size);

    // One access unit: length-prefixed NAL units (MP4 form) or start-code-prefixed (Annex B),
    // told apart by whether the lengths walk exactly to the end of the packet.
    Status sendPacket(const uint8_t* data, size_t size, int64_t ptsUs);
    // No more input: the pictures still held come out, then receivePicture answers kEnded.
    Status sendEnd();
    // Makes the next picture in presentation order current.
    Status receivePicture(H264Picture* picture);
    // Copies the current picture as NV12 into dst: lumaRows rows of `pitch` bytes of luma, then
    // lumaRows / 2 rows of `pitch` bytes of interleaved U, V. Rows and columns beyond the
    // picture are left as they are; a picture larger than the layout is cut to it.
    // False when there is no current picture, it is not 8-bit 4:2:0, or dstSize is too small.
    bool copyNv12(uint8_t* dst, size_t dstSize, int pitch, int lumaRows) const;
    // Keeps the current picture without copying it: libavcodec decodes later pictures into
    // other memory while the reference lives. False when there is no current picture, it is not
    // 8-bit 4:2:0, or no reference could be made.
    bool keepPicture(H264PictureRef* out) const;
    // Drops every packet and picture inside; the decoder starts over (parameter sets are kept
    // and sent again in front of the next packet).
    void flush();
    // flush(), and the parameter sets are forgotten as well: the next input is another stream.
    void reset();

    // Pictures wider or taller than this (visible luma samples; 0: no limit) are refused before
    // libavcodec allocates them: their packets fail and pictureTooLarge() answers true. Any
    // thread; takes effect with the next picture.
    void setPictureSizeLimit(int maxWidth, int maxHeight);
    bool pictureTooLarge() const;
    // Size of the picture refused for being too large (0 x 0 before one was).
    void refusedPictureSize(int* width, int* height) const;
    // The coded size (macroblocks) the stream's sequence parameter set declared when the
    // context opened with the first packet; false before then. Any thread.
    bool declaredPictureSize(int* widthMbs, int* heightMbs) const;

private:
    struct Impl;
    explicit H264Decoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vekplatform
