// The media source that the player object and the rendering manager talk to. One long-lived
// VideoProviderPrivate per player owns at most one file provider (one open file) at a time.
//
// Threads: open, close, play, pause, resume, seek and the setters come from the host's control
// threads (open and close with the host's OpenGL context current, because the decoders own
// OpenGL objects); tracks, tracksChanged, availableTracks, setRequestedTracks, textureSet and
// updateFrame come from the rendering manager on the host's OpenGL thread.
// Times: milliseconds at this interface. Results: internal result codes (result_codes.h).
#pragma once

#include <cstdint>

#include "player/media/metadata_maps.h"
#include "player/media/texture_set.h"
#include "player/media/track_id_list.h"

namespace VEK {
struct Quaternion;
}

namespace ZEL {

class AudioInput;

// Reports of the provider (Provider states and internal result codes), on the thread that
// caused them. The observer may call back into the provider.
class VideoProviderObserver {
public:
    virtual ~VideoProviderObserver() = default;
    virtual void onStateChanged(int providerState) = 0;
    virtual void onError(int resultCode) = 0;
};

// ZEL::ProviderState.
enum ProviderState : int {
    kProviderNone = -1,  // no file provider
    kProviderOpening = 0,
    kProviderPlaying = 3,
    kProviderReady = 4,  // public BUFFERING
    kProviderPaused = 5,
    kProviderEndOfStream = 6,
    kProviderStopped = 7,
    kProviderQuit = 8,
    kProviderHandshake = 11,
};

// updateFrame results.
constexpr int kFrameTracksChanged = 0;
constexpr int kFrameNotPlaying = 1;
constexpr int kFrameUnchanged = 2;
constexpr int kFrameEnded = 4;  // also: an open is pending

class VideoProvider {
public:
    virtual ~VideoProvider() = default;
    virtual TrackMap* tracks() = 0;
    virtual bool textureSet(uint8_t trackId, TextureSet* out) = 0;
    virtual uint64_t presentationTimeMs() = 0;
    virtual bool hasSource() = 0;
    virtual bool tracksChanged() = 0;
    // The tracks that have a picture to show. The list stays valid on the calling thread until
    // its next call.
    virtual const TrackIdList* availableTracks() = 0;
    virtual int updateFrame() = 0;
    virtual void setAudioInputBuffer(AudioInput* input) = 0;
    virtual void setRequestedTracks(const TrackSelection* selection) = 0;
    virtual int setObserver(VideoProviderObserver* observer) = 0;
    virtual void clearObserver() = 0;
    virtual int state() = 0;
    // uri: "file://" and the file system's bytes, or "asset://" and UTF-8 text.
    virtual int open(const char* uri) = 0;
    virtual int play() = 0;
    virtual int close() = 0;
    virtual int resume() = 0;
    virtual int pause() = 0;
    virtual int seek(uint64_t milliseconds) = 0;
    virtual int seekToFrame(int frameIndex) = 0;
    // See TrellanProviderPrivate::stepFrames and targetMs.
    virtual int stepFrames(int frames) = 0;
    virtual uint64_t targetMs() = 0;
    virtual uint64_t durationMs() = 0;
    virtual uint64_t elapsedMs() = 0;
    virtual uint64_t currentFrameIndex() = 0;
    virtual uint64_t frameCount() = 0;
    virtual double frameRate() = 0;
    virtual void setViewOrientation(const VEK::Quaternion* orientation) = 0;
    // ErrorReasonCode (result_codes.h) of the last error of the current file; any thread.
    virtual int errorReason() = 0;
};

}  // namespace ZEL
