// Public interface of the playback library VekPlayer.
//
// A host makes one player with IVekPlayer::create and ends it with IVekPlayer::destroy (the only
// two exported functions); everything else is a virtual call on that object. The player reports
// back through the host's VideoPlaybackObserver, on whichever thread caused the report (the
// caller of a transport call, the reader thread "TrellanProvider", the host's OpenGL thread inside
// beginFrame, or the audio thread "AudioRenderer"); a host may call back into the player from
// inside a report.
//
// Times are milliseconds at this interface. Records below cross the library boundary: their
// field order and widths are fixed.
#pragma once

#include <cstdint>

#define VEK_PLAYER_EXPORT __attribute__((visibility("default")))

namespace VEK {

struct GraphicsAPI {
    enum Enum { OPENGL = 1, OPENGL_ES = 2, VULKAN = 4, METAL = 8, D3D11 = 16, D3D12 = 32 };
};

struct PlatformParameters {
    void* nativeContext;      // handed by address to the render device
    void* reserved;           // not read
    const char* storageRoot;  // UTF-8 root of "file://" names, may be null
    const char* assetRoot;    // UTF-8 root of "asset://" names, may be null
};

struct Version {
    uint16_t major;
    uint16_t minor;
    uint16_t patch;
};

// Head orientation for pictures and sound; w last. Not required to be normalised.
struct Quaternion {
    float x;
    float y;
    float z;
    float w;
};

struct NativeFramebuffer {
    uint32_t glFramebuffer;  // OpenGL framebuffer name of the host's target
};

// One view to draw; matrices are column-major. Only the projection and the eye are read.
struct RenderView {
    uint32_t renderTarget;  // handle from IVekPlayer::createRenderTarget
    uint16_t width;
    uint16_t height;
    uint16_t x;
    uint16_t y;
    uint32_t eye;  // 0 left, any other value right
    float projection[16];
    float eyeTransform[16];
};

struct PlaybackState {
    enum Enum { IDLE = 0, PLAYING = 2, BUFFERING = 3, PAUSED = 4, END_OF_FILE = 5, STOPPED = 6 };
};

struct ErrorCode {
    enum Enum {
        OK = 0,
        NO_EFFECT = 1,
        PASSED_ON_4 = 2,  // passed on from an internal code
        PASSED_ON_3 = 3,  // two-stream stereo fallback
        OUT_OF_MEMORY = 100,
        UNSPECIFIED = 101,
        WRONG_STATE = 200,  // also: audio input not ready
        QUEUE_EMPTY = 201,
        QUEUE_FULL = 202,
        NOT_SUPPORTED = 300,
        FAILED = 301,
        MISSING_FILE = 400,
        READER_INIT_FAILED = 401,
        FORMAT_ERROR = 402,  // also: unsupported file
    };
};

// Why a file failed, where the error code alone does not say (IPlaybackControls::errorReason).
struct ErrorReason {
    enum Enum {
        NONE = 0,
        FILE_NOT_FOUND = 1,       // with 400: no such file, or it does not open
        NOT_A_REGULAR_FILE = 2,   // with 400: a folder, a FIFO, a device or a socket
        PICTURE_TOO_LARGE = 3,    // with 301: larger than the largest texture of the host's context
        VIDEO_NOT_DECODABLE = 4,  // with 301: not one picture of the video can be decoded
        // with 300: the spatial sound's metadata cannot be used; the picture plays on, and the
        // sound plays as the plain sound of its track where the metadata track was at fault
        SPATIAL_SOUND_UNUSABLE = 5,
        NOT_MP4 = 6,          // with 300: the file does not begin as an MP4 file does
        EMPTY_FILE = 7,       // with 300: the file holds no bytes
        NO_MOVIE_HEADER = 8,  // with 300: MP4 boxes, but no movie header (`moov`)
        MOVIE_FRAGMENTS = 9,  // with 300: a fragmented movie, which the player does not read
        NO_VIDEO_TRACK = 10,  // with 300: a movie without a video track
        NAME_TOO_LONG = 11,   // with 400: longer than the player's file names
        // Not given by the player ("file://" names need not be UTF-8); a host that received a
        // name with unreadable bytes may use it to say it cannot tell which file is meant.
        NAME_NOT_UTF8 = 12,
        NOT_MP4_NAME = 13,  // with 402: the name ends in neither .mp4 nor .vekprw
        DAMAGED_FILE = 14,  // with 402, 401 or 301: a part of the file the player cannot read
        READ_FAILED = 15,   // with 101 or 301: data the file should hold cannot be read
        // with 301: the video's pictures have more than 8 bits a sample (10-bit video), which
        // the player does not show
        VIDEO_BIT_DEPTH = 16,
        // with 301: the video's pictures have 4:2:2 or 4:4:4 chroma (what an encoder writes
        // from RGB pictures by default), which the player does not show
        VIDEO_CHROMA_FORMAT = 17,
        // with 301: the video is H.264, but its pictures do not decode: its samples are damaged
        // or stored in a form the player does not read
        VIDEO_DAMAGED = 18,
    };
};

// Implemented by the host. Calls come on any thread of the player (see top of file).
class VideoPlaybackObserver {
public:
    virtual ~VideoPlaybackObserver() = default;
    virtual void onStateChanged(int playbackState) = 0;  // PlaybackState::Enum
    virtual void onErrorOccurred(int errorCode) = 0;     // ErrorCode::Enum
};

// A host that plays the sound itself; called on the audio thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void onSamplesAvailable() = 0;
    virtual int64_t playbackPosition() = 0;  // microseconds of sound played
    virtual void onFlush() = 0;
    virtual void onOutputFormat(int sampleRate) = 0;
};

class IAudio;
class IPlaybackControls;
class IRenderer;

// Called on the host's OpenGL thread with its context current.
class IRenderer {
public:
    virtual ~IRenderer() = default;  // destroys the whole player
    // Picks the due frame, uploads it into textures and rebuilds renderers when the track
    // set changed. END_OF_FILE is reported from inside this call.
    virtual void beginFrame(const Quaternion* headOrientation) = 0;
    virtual void render(const RenderView* view) = 0;
    // Unbinds the library's objects and re-binds the host target captured at create.
    virtual void endFrame() = 0;
};

// Transport; results are ErrorCode values unless said otherwise.
class IPlaybackControls {
public:
    virtual ~IPlaybackControls() = default;  // destroys the whole player
    virtual void setObserver(VideoPlaybackObserver* observer) = 0;
    virtual int state() = 0;  // PlaybackState::Enum, IDLE without a file
    // uri: "file://..." or UTF-8 "asset://...". After "file://" come the file system's own
    // bytes for the path, UTF-8 or not. Must run with the OpenGL context current.
    virtual int load(const char* uri) = 0;
    virtual int play() = 0;
    virtual int pause() = 0;
    virtual int resume() = 0;
    // Must run with the OpenGL context current (frees the decoders' textures).
    virtual int stop() = 0;
    virtual int seek(uint64_t milliseconds) = 0;
    virtual uint64_t elapsedTime() = 0;  // milliseconds
    virtual uint64_t duration() = 0;     // milliseconds
    // ErrorReason of the last error the current file returned or reported (NONE after a load
    // that went through). Any thread, also from inside onErrorOccurred.
    virtual int errorReason() = 0;
    // Moves the picture `frames` pictures on (negative: back), the clip's own pictures in the
    // order they are shown, from where the seek or step under way goes, or from the picture
    // on screen when none is; paused or playing, like seek. The first and the last picture are
    // as far as it goes: NO_EFFECT when the picture would not move.
    virtual int stepFrames(int frames) = 0;
    // Milliseconds, counted as elapsedTime counts them: where the seek or step under way goes
    // (elapsedTime keeps the picture on screen until the new one shows), elapsedTime() when
    // none is under way.
    virtual uint64_t targetTime() = 0;
    // Pictures a second of the clip's first video track (its pictures over its length; 0 while
    // no file is open), so that a host can go by the clip's own frame period. Any thread.
    virtual double frameRate() = 0;
};

class IAudio {
public:
    virtual ~IAudio() = default;  // destroys the whole player
    virtual int initDefaultOutput() = 0;
    virtual int initExternalOutput(AudioOutput* output, uint8_t channels, int outputMode,
                                   int sampleFormat) = 0;
    virtual int releaseOutput() = 0;
    // 0 when the volume changed, 1 when it already had that value, 200 without an output.
    virtual int setVolume(float volume) = 0;
    virtual int setOutputLatency(uint64_t microseconds) = 0;
    // Sample reads answer the renderer's read result (0..5) or -1; see the player's contract.
    virtual int readSamplesInt16(uint64_t count, int16_t* buffer, uint64_t* written) = 0;
    virtual int readSamplesFloat(uint64_t count, float* buffer, uint64_t* written) = 0;
    virtual int publishOutputLatency() = 0;
    virtual void setListenerOrientation(const Quaternion* orientation) = 0;
};

class IVekPlayer {
public:
    // Call on the host's OpenGL thread with the context current and the host's target bound:
    // its framebuffer and viewport are captured here and restored by every endFrame.
    // Returns null when a player already exists in this process or allocation fails.
    VEK_PLAYER_EXPORT static IVekPlayer* create(GraphicsAPI::Enum api,
                                                PlatformParameters* parameters);
    // Ends the player (null allowed) and tears the per-process runtime down.
    VEK_PLAYER_EXPORT static void destroy(IVekPlayer* player);

    virtual ~IVekPlayer() = default;
    virtual Version version() = 0;
    virtual IAudio* audio() = 0;
    virtual IPlaybackControls* playbackControls() = 0;
    virtual IRenderer* renderer() = 0;
    virtual uint32_t createRenderTarget(const NativeFramebuffer* framebuffer, uint16_t width,
                                        uint16_t height) = 0;
    virtual void destroyRenderTarget(uint32_t handle) = 0;
    virtual uint32_t renderTargetNativeId(uint32_t handle) = 0;
};

}  // namespace VEK
