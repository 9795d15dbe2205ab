// The process-wide pool that hands out video decoders: at most two exist at once (one per eye
// of a two-track stereo file), and they are destroyed together when the file provider goes.
//
// Threads: every operation holds the pool's global lock for its whole duration (including
// decoder construction and destruction). destroyAll frees OpenGL objects: call it with the
// host's OpenGL context current.
#pragma once

#include <cstdint>

namespace ZEL {

class MediaFormat;
class VideoDecoder;

class DecoderPool {
public:
    static constexpr int kMaxDecoders = 2;

    // Does nothing; returns 0.
    static int startup();
    // A new decoder for the track, or null when two decoders are already held (active or
    // released but not yet destroyed) or none can be made.
    static VideoDecoder* acquire(const MediaFormat* format);
    // The decoder moves from the active to the pending list; it keeps counting against the
    // limit until destroyAll.
    static void release(VideoDecoder* decoder);
    // Destroys every active and pending decoder.
    static void destroyAll();

    // Decoders active and pending, for tests and diagnostics.
    static int activeCount();
    static int pendingCount();

    // Tests: make decoders with this function instead of the H.264 decoder (null restores it).
    using Factory = VideoDecoder* (*)(const MediaFormat* format);
    static void setFactory(Factory factory);
};

}  // namespace ZEL
