// H.264 decoding for the playback library, in place of the platform's hardware decoder
// transform. Backed by libavcodec with frame threading; nothing outside this folder sees it.
//
// Threads: one decoder object is used by one thread at a time (the reader thread feeds it and
// copies its pictures out). No locks inside; the picture size limit may be set from any thread.
//
// Memory: libavcodec holds about one picture per frame thread besides its reference and reorder
// pictures. The context opens with the first packet, when the sequence parameter set tells the
// real picture size, and a large picture gets fewer frame threads (see threadsForPicture). A
// later picture that wants fewer threads than the context has (a stream that opens small and
// turns 8K, through a new sample entry or sets in band) goes to a new context counted for it:
// the old one takes the end of its input and its pictures come out first (sendPacket answers
// kAgain until they are out), then it closes and the new one opens with the parameter sets the
// old one held, so that the two never hold pictures at once. Threads only ever go down, so this
// happens at most 15 times a decoder. The pictures of all frame threads come from one pool. Each
// frame thread keeps bookkeeping for the NAL units of the largest packet it was handed: packets go
// to libavcodec in length form, as the unit filter bounds them (h264_unit_filter.h), where a unit
// costs it a few hundred bytes. The in-band parameter sets remembered for seeks take under 10 MiB
// (h264_set_memory.h). Threads: counted from the cores the process may run on (its affinity), not
// the machine's. Times: presentation times in microseconds, passed through unchanged from packet
// to picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;

namespace vekplatform {

// How a picture's samples stand for colours, as the stream's sequence parameter set signals it
// (libavcodec reports both on every picture). Unspecified: the stream says nothing.
enum class H264ColorRange {
    kUnspecified = 0,
    kLimited = 1,  // video range: luma 16..235, chroma 16..240
    kFull = 2,     // 0..255 (what the "J" pixel formats mean)
};
enum class H264ColorMatrix {
    kUnspecified = 0,
    kBt601 = 1,   // also SMPTE 170M: standard definition
    kBt709 = 2,   // high definition
    kBt2020 = 3,  // BT.2020 non-constant luminance
};

// A decoded 8-bit 4:2:0 picture kept after the decoder moved on (see H264Decoder::keepPicture):
// a reference to the decoder's own memory, which goes back to its pool when the reference is
// reset or destroyed, from any thread. Planes: 0 luma, 1 U, 2 V; rows of pitch(plane) bytes. A
// picture kept as NV12 has the luma and, as plane 1, the chroma interleaved (U, V pairs) and no
// plane 2.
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
    bool isNv12() const { return frame_ && nv12_; }
    H264ColorRange colorRange() const;
    H264ColorMatrix colorMatrix() const;

private:
    friend class H264Decoder;
    AVFrame* frame_ = nullptr;
    bool nv12_ = false;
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
        kAgain = 1,  // send: take pictures out first; receive: feed more input
        kEnded = 2,  // receive: every picture was delivered after sendEnd
        // send: the packet's pictures have samples beyond setPlayableSamples; it was not
        // decoded, and the pictures sent before it still come out
        kUnplayable = 3,
        kError = -1,  // corrupt or unsupported input; the decoder stays usable
    };

    // Frame threads: one per core and one more, as libavcodec's own default (the thread that
    // feeds them mostly waits), at most kMaxFrameThreads...
    static constexpr int kMaxFrameThreads = 16;
    // ...and no more than the memory budget holds. Each frame thread adds about 2.75 pictures'
    // worth of resident memory (the picture it decodes, and its own pools of pictures and of
    // motion and macroblock tables: about 125 MiB at 7680 x 3840); the threads together stay
    // within kFrameThreadMemory. 7680 x 3840 (44 MB a picture) gets 5 threads, which keeps a
    // player's whole process near 1.15 GiB; 3840 x 1920 and smaller get what the cores allow.
    static constexpr uint64_t kFrameThreadMemory = 640ull << 20;
    static constexpr uint64_t kThreadPictureQuarters = 11;  // 2.75 pictures a thread
    // One frame thread decodes at half the pace of two: pictures up to this size (8192 x 4320
    // takes 53 MB) keep two threads even beyond the budget, larger ones get one.
    static constexpr uint64_t kTwoThreadPictureBytes = 64ull << 20;

    // Threads as threadsForPicture decides for `cores` cores (0: the cores this process may run
    // on). Null when no H.264 decoder exists.
    static std::unique_ptr<H264Decoder> create(int cores = 0);
    // Frame threads for a picture of the given coded size (macroblocks) on `cores` cores (> 0);
    // an unknown size (0) gets the cores' count.
    static int threadsForPicture(int cores, int widthMbs, int heightMbs);
    // The cores this process's calling thread may run on (at least 1).
    static int allowedCores();
    // The frame threads the context opened with (0 before the first packet, and while the
    // context of smaller pictures puts out its last ones).
    int threadCount() const;
    ~H264Decoder();
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // The configuration of the sample entry the next packets were stored with, as ffmpeg hands
    // libavcodec an MP4 track's configuration once, and again as new extradata where the track's
    // sample entry changes: an avcC record (version byte 1), parameter sets in start-code form,
    // or none (size 0: the samples carry start codes and their sets in band). Its NAL length
    // size reads the packets from now on (none: start codes), and its parameter sets go to
    // libavcodec in front of the next packet, once; libavcodec keeps them, and the sets the
    // stream brings in band after them take their place. Handed between two packets sent in a
    // row, the entry starts a run of samples whose in-band sets are remembered apart from those
    // before it (see flush). kError for a record that breaks (nothing changes).
    Status setSampleEntry(const uint8_t* record, size_t size);
    // A sample entry's configuration as the decoder reads it from its record: read once
    // (readSampleEntry, a pass over the record's bytes) and handed at every change to that entry
    // (setSampleEntry below, which costs the kept sets' bytes, not the record's): a file whose
    // samples take turns between entries of megabytes of configuration would otherwise be read
    // again at every turn.
    struct SampleEntry {
        std::vector<uint8_t> sets;  // the parameter sets kept, as the unit filter writes them
        int nalLengthSize = 0;      // of the packets read with the entry; 0: start codes
        uint64_t identity = 0;      // tells one record's bytes from another's; 0: no record
    };
    // kError for a record that breaks.
    static Status readSampleEntry(const uint8_t* record, size_t size, SampleEntry* entry);
    // As setSampleEntry(record, size), with the record read before.
    Status setSampleEntry(const SampleEntry& entry);
    // Decoder configuration bytes added to what the stream holds: an avcC record, a raw SPS or
    // PPS NAL unit, or start-code-prefixed NAL units, sent in front of the next packet, once.
    // An avcC record also fixes the NAL length size of later packets.
    Status addParameterSet(const uint8_t* data, size_t size);

    // One access unit: length-prefixed NAL units (MP4 form, of the sample entry's length size)
    // or start-code-prefixed (Annex B), told apart by whether the lengths walk the packet as
    // libavcodec walks them. Its units go on as h264_unit_filter.h keeps them (here, for
    // inspectPacket and for the first packets' judgement alike), in memory libavcodec refers to
    // rather than copies. A packet without a slice (a delimiter, SEI, parameter sets alone) is
    // taken and its units go in front of the next packet, and so do the sample entry's sets
    // until a packet took them.
    // position: the sample's number in its track's decoding order, from which the parameter
    // sets it brings in band are remembered (H264SetMemory) for the packets sent after a
    // flush; negative where it is not known (nothing is remembered, and a flush keeps the sets
    // libavcodec holds).
    static constexpr int64_t kNoPosition = -1;
    Status sendPacket(const uint8_t* data, size_t size, int64_t ptsUs,
                      int64_t position = kNoPosition);
    // No more input: the pictures still held come out, then receivePicture answers kEnded.
    // kAgain while the last packet may still wait in libavcodec's input: take pictures out
    // until receivePicture answers kAgain (it has taken all input), then send the end again.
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
    // With nv12, the chroma is interleaved on the way, into memory from the decoder's pool that
    // stands in for the two planes (which go back at once): the reference then holds no more
    // memory than the planar picture did, and whoever uploads it copies without converting.
    // Rows of the interleaved chroma: pitch(1) bytes, a multiple of 16.
    bool keepPicture(H264PictureRef* out, bool nv12 = false) const;
    // Bits a sample and chroma format (0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4) of the current
    // picture as libavcodec decoded it; 0 and -1 without one. A picture keepPicture refuses for
    // its samples tells why here.
    void pictureSamples(int* bitDepth, int* chromaFormat) const;
    // Drops every packet and picture inside. The next packet sent with a position (a seek's
    // key frame) goes in behind the sample entry's parameter sets and the in-band sets in force
    // at its sample, as a play from the start has them there: those the samples of the entry's
    // run before it brought, as far as they were sent (samples never sent bring nothing). Units
    // held from a packet without a slice are dropped then: their sets are among those. A packet
    // without a position goes on with the sets libavcodec holds and the units held, as ffmpeg's
    // decoder does at a seek.
    void flush();
    // flush(), and the parameter sets are forgotten as well: the next input is another stream.
    void reset();

    // The picture size the container states for the track, or 0 x 0. Handed to libavcodec when
    // the context opens, if the stream's sequence parameter set declares the same number of
    // macroblocks: libavcodec then crops the columns and rows the encoder coded beyond it (its
    // "container cropping", which ffmpeg applies from the same container), so that a camera's
    // padding never reaches the picture. A size of another macroblock count is no such padding
    // and is not handed on. Call before the first packet.
    void setContainerPictureSize(int width, int height);
    // Pictures the decoder holds back before it puts one out, as the container's composition
    // offsets show them (0 to 16). libavcodec takes the larger of this and the depth the
    // sequence parameter set states; where the set states none, it would otherwise learn the
    // depth from the first picture that comes out of order, and drop that picture. Call before
    // the first packet.
    void setReorderDepth(int pictures);
    // Bits per sample (the larger of luma and chroma) that the stream's pictures are coded with:
    // the most that a sequence parameter set used by a slice sent or inspected so far declares
    // (a set no slice refers to does not count); 0 before the first slice. Any thread.
    int declaredBitDepth() const;
    // The chroma format of the same sets (0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4): the highest
    // used so far; -1 before the first slice. Any thread.
    int declaredChromaFormat() const;
    // Packets whose first slice uses a sequence parameter set of more bits a sample, or of a
    // higher chroma format, than these are not decoded: sendPacket answers kUnplayable, their
    // set does not count for the two above, and unplayableSamples tells what it declares. A
    // stream that changes its samples midway (a clip joined from an 8-bit and a 10-bit one)
    // plays up to the change. No limit (0 and -1) until called.
    void setPlayableSamples(int maxBitDepth, int maxChromaFormat);
    // Bits a sample and chroma format of the set of the last packet answered kUnplayable
    // (0 and -1 before one was).
    void unplayableSamples(int* bitDepth, int* chromaFormat) const;
    // Reads one packet (either form) as sendPacket would, without decoding it: its parameter
    // sets are kept and the set its first slice uses counts for the two above. For a feeder that
    // judges a stream before its decoding starts. The packet still goes in with sendPacket.
    void inspectPacket(const uint8_t* data, size_t size);
    // Whether the packet decodes to a picture as the first of a stream, with the parameter sets
    // given so far and those it carries: for a feeder that judges a stream before its decoding
    // starts, whose file should not open on a picture that never comes. Decoded on the calling
    // thread by a context of its own, which is closed again: this decoder stays as it was. A
    // picture with errors counts, and so does one that refers to pictures before it (a stream
    // may start on one); a packet with no slice libavcodec takes (a damaged sample, or bytes of
    // another form) does not. Costs one picture's decoding on one core, and its memory for that
    // time. A picture larger than H.264 allows is not decoded here (true): the size limit judges
    // it once decoding starts.
    bool decodesAlone(const uint8_t* data, size_t size);
    // The same judgement over the stream's first packets, one call each in decoding order:
    // whether the packets given so far decode to a picture as the first of a stream (a first
    // sample may hold only a delimiter, SEI or parameter sets, and the picture come with the
    // next). The judging context is kept from call to call, with the parameter sets the packets
    // brought, until endFirstPictureJudgement; this decoder stays as it was. A packet that gives
    // no picture costs little more than its parsing.
    bool judgeFirstPicture(const uint8_t* data, size_t size);
    void endFirstPictureJudgement();

    // Pictures wider or taller than this (visible luma samples; 0: no limit) are refused before
    // libavcodec allocates them: their packets fail and pictureTooLarge() answers true. Any
    // thread; takes effect with the next picture.
    void setPictureSizeLimit(int maxWidth, int maxHeight);
    bool pictureTooLarge() const;
    // Size of the picture refused for being too large (0 x 0 before one was).
    void refusedPictureSize(int* width, int* height) const;
    // The coded size (macroblocks) the stream's sequence parameter set declared when the
    // context opened (with the first packet, or again for a larger picture); false before then.
    // Any thread.
    bool declaredPictureSize(int* widthMbs, int* heightMbs) const;

private:
    struct Impl;
    explicit H264Decoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vekplatform
