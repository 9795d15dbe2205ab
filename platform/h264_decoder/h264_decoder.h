// H.264 decoding for the playback library, in place of the platform's hardware decoder
// transform. Backed by libavcodec with frame threading; nothing outside this folder sees it.
//
// Threads: one decoder object is used by one thread at a time (the reader thread feeds it and
// copies its pictures out). No locks inside.
// Times: presentation times in microseconds, passed through unchanged from packet to picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vekplatform {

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

    // threadCount 0 lets libavcodec pick one thread per core. Null when no H.264 decoder exists.
    static std::unique_ptr<H264Decoder> create(int threadCount = 0);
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
    // Drops every packet and picture inside; the decoder starts over (parameter sets are kept
    // and sent again in front of the next packet).
    void flush();

private:
    struct Impl;
    explicit H264Decoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vekplatform
