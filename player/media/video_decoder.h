// The per-stream video decoder interface, and a null decoder beside it.
//
// Threads: the reader thread feeds packets and manages the queue (flush, decode, drain,
// releaseFramesUpTo, discardStale, canAccept); the host's OpenGL thread uploads the picture due
// at a time (uploadFrame, textureSet). endReached and hasFailed are read by both.
// Times are presentation times in microseconds.
#pragma once

#include <cstdint>

#include "player/media/texture_set.h"

namespace ZEL {

class TrellanMediaPacket;

// Why a decoder gave up on its track.
enum class DecoderFailure : int {
    kNone = 0,
    kUnsupported = 1,      // not H.264, or no decoder could be made
    kPictureTooLarge = 2,  // wider or taller than the largest texture of the host's context
    kUndecodable = 3,      // packet after packet decoded to nothing but errors
    kTooManyBits = 4,      // more than 8 bits a sample (10-bit video): the textures hold 8
    kChromaFormat = 5,     // 4:2:2 or 4:4:4 chroma: the textures hold 4:2:0 (NV12)
    kDamaged = 6,          // the track's first packet decodes to no picture (damaged samples)
};

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    // Drops every queued input and output; decoding starts over. Returns 0.
    virtual int flush() = 0;
    // Offers one compressed packet; true when taken (the caller may recycle it then).
    virtual bool decode(TrellanMediaPacket* packet) = 0;
    // No more input will come.
    virtual void drain() = 0;
    // All input was decoded and shown after a drain.
    virtual bool endReached() = 0;
    // Drops decoded frames up to `timeUs`; true when a later frame is ready.
    virtual bool releaseFramesUpTo(int64_t timeUs) = 0;
    // Recycles frames that are no longer needed.
    virtual void discardStale(int64_t timeUs) {}
    // The time of the earliest decoded picture not shown yet, once a packet of a time at or
    // before `timeUs` went in since the last flush; -1 when none is ready, or none went in (a
    // track that starts later has no picture of that moment to stand in for).
    virtual int64_t firstReadyTimeUs(int64_t timeUs) { return -1; }
    // OpenGL thread: true once per change that lets a decoder waiting for room go on (a picture
    // taken or passed over, the first pick), false otherwise. The reader thread sleeps while the
    // decoders are full; the host wakes it only when this says there is room, instead of at
    // every frame it draws. A decoder that cannot tell says true.
    virtual bool takeRoomMade() { return true; }
    // The flag with which the container reader requests each video sample's bytes.
    virtual bool reservedQuery() { return true; }
    // Whether the decoder still wants input before playback starts.
    virtual bool canAccept() { return false; }
    // OpenGL thread: uploads the picture for `timeUs` into the decoder's textures. On true,
    // *startUs and *durationUs give the uploaded picture's presentation time and duration.
    virtual bool uploadFrame(int64_t timeUs, int64_t* startUs, int64_t* durationUs) = 0;
    virtual TextureSet textureSet() = 0;
    // The track cannot be decoded (no decoder for its codec, or nothing but corrupt input):
    // no picture will ever come, and the file provider reports an error instead of waiting.
    virtual bool hasFailed() const { return failure() != DecoderFailure::kNone; }
    virtual DecoderFailure failure() const { return DecoderFailure::kNone; }
};

// Takes every packet and shows nothing; ends once drained.
class VideoDecoderNull : public VideoDecoder {
public:
    VideoDecoderNull() { textureSet_.init(); }
    int flush() override {
        ended_ = false;
        return 0;
    }
    bool decode(TrellanMediaPacket*) override { return true; }
    void drain() override { ended_ = true; }
    bool endReached() override { return ended_; }
    bool releaseFramesUpTo(int64_t) override { return true; }
    bool reservedQuery() override { return true; }
    bool canAccept() override { return false; }
    bool uploadFrame(int64_t, int64_t*, int64_t*) override { return true; }
    TextureSet textureSet() override { return textureSet_; }

private:
    bool ended_ = false;
    TextureSet textureSet_;
};

}  // namespace ZEL
