/*
 * Checks the name of a file, creates a file provider for it and passes the player's calls on to
 * that object while it exists. The shared state is file_: a forwarding call loads it once and
 * gives a fallback answer when it is null. After an open, openPending_ makes tracksChanged report
 * a change until tracks is called, which moves the file's new tracks into cachedTracks_. The audio
 * input and the observer are kept here and handed to the next file as well.
 */
#include "player/media/video_provider_private.h"

#include <cctype>
#include <cstring>

#include "player/base/file_system.h"
#include "player/base/logger.h"
#include "player/base/memory_allocator.h"
#include "player/base/text.h"
#include "player/media/result_codes.h"
#include "player/media/trellan_provider.h"

namespace ZEL {
namespace {

constexpr const char* kLogTag = "VideoProvider";
constexpr const char* kStreamingManifest = ".mpd";
constexpr const char* kStreamingScheme = "http://";
constexpr const char* kExtensionMp4 = ".mp4";
constexpr const char* kExtensionRaw = ".vekprw";

// Plain byte search, ASCII letters compared without case.
bool containsNoCase(const char* text, const char* needle) {
    const size_t n = std::strlen(needle);
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        // p[i] stops the comparison at the end of text. The casts matter because tolower is
        // undefined for negative char values, which bytes beyond ASCII can be.
        while (i < n && p[i] &&
               std::tolower(static_cast<unsigned char>(p[i])) ==
                   std::tolower(static_cast<unsigned char>(needle[i]))) {
            ++i;
        }
        if (i == n) return true;
    }
    return false;
}

}  // namespace

static_assert(VideoProviderPrivate::kUriCapacity == TrellanProviderPrivate::kUriCapacity,
              "a name the filter lets through fits the file provider");

VideoProviderPrivate::VideoProviderPrivate() = default;

VideoProviderPrivate::~VideoProviderPrivate() {
    TrellanProviderPrivate* file = file_.exchange(nullptr);
    if (file) {
        file->close();
        destroyObject(currentAllocator(), file);
    }
}

// Sets a reason beside the result code, since several refusals share a code. The tests run from
// the name alone to the file system, and the first that fails decides.
int VideoProviderPrivate::checkName(const char* uri, int* reason) {
    int unused;
    if (!reason) reason = &unused;
    *reason = kReasonNone;
    // A name longer than the library's paths is refused rather than cut to another name.
    if (std::strlen(uri) >= kUriCapacity) {
        logError(kLogTag, "name longer than %u bytes: %.64s...", unsigned(kUriCapacity - 1), uri);
        *reason = kReasonNameTooLong;
        return rc::kFileNotFound;
    }
    // Tested before the extension, so an http name ending in .mp4 is refused here and never looked
    // up as a file. The reason stays kReasonNone.
    if (containsNoCase(uri, kStreamingManifest) || containsNoCase(uri, kStreamingScheme)) {
        return rc::kNotSupported;
    }
    if (!containsNoCase(uri, kExtensionMp4) && !containsNoCase(uri, kExtensionRaw)) {
        // The code stays that of a refused name; the reason tells a folder from a file.
        const bool folder = FileSystem::exists(uri) && !FileSystem::isRegularFile(uri);
        logError(kLogTag, "%s: %s", folder ? "not a regular file" : "neither .mp4 nor .vekprw",
                 uri);
        *reason = folder ? kReasonNotRegularFile : kReasonNotMp4Name;
        return rc::kUnsupportedFile;
    }
    if (!FileSystem::exists(uri)) {
        logError(kLogTag, "file not found: %s", uri);
        *reason = kReasonFileNotFound;
        return rc::kFileNotFound;
    }
    // Reached by a folder whose own name contains an accepted extension, such as "takes.mp4".
    if (!FileSystem::isRegularFile(uri)) {
        logError(kLogTag, "not a regular file: %s", uri);
        *reason = kReasonNotRegularFile;
        return rc::kFileNotFound;
    }
    return rc::kOk;
}

int VideoProviderPrivate::open(const char* uri) {
    if (!uri) uri = "";
    // Set before the name is checked, so that a refused open also makes tracksChanged report true
    // and the emptied track map is fetched.
    openPending_ = true;
    cachedTracks_.clearEntries();
    int reason = kReasonNone;
    const int nameResult = checkName(uri, &reason);
    loadReason_ = reason;
    loadRefused_ = nameResult != rc::kOk;
    if (nameResult != rc::kOk) return nameResult;

    TrellanProviderPrivate* file = file_.load();
    // A stopped file provider is replaced without a close call from the host; in other states the
    // host has to close first. file_ is cleared before the object is destroyed, so a later load
    // finds null.
    if (file && file->state() == kProviderStopped) {
        file_ = nullptr;
        destroyObject(currentAllocator(), file);
        file = nullptr;
    }
    if (file) return rc::kWrongState;  // a file is open: close it first

    file = createObject<TrellanProviderPrivate>(currentAllocator());
    if (!file) return rc::kAllocationFailed;
    // The input and the observer are handed over before file->open, so they are in place for
    // whatever the opening reports.
    if (audioInput_) file->setAudioInputBuffer(audioInput_);
    file->setObserver(observer_);
    // Published before file->open because the observer may call back into this object during it.
    // The pointer stays whatever open returns, so errorReason can still ask the file.
    file_ = file;
    return file->open(uri);
}

int VideoProviderPrivate::close() {
    TrellanProviderPrivate* file = file_.load();
    if (!file) return rc::kWrongState;
    // file_ still points to the file while it closes, so calls made from its reports reach it. The
    // object is destroyed even when close returns an error, which is passed on.
    const int result = file->close();
    file_ = nullptr;
    destroyObject(currentAllocator(), file);
    return result;
}

// Returns the same map object each time; its contents change with a later call or the next open.
// Without new tracks the entries fetched before stay.
TrackMap* VideoProviderPrivate::tracks() {
    TrellanProviderPrivate* file = file_.load();
    if (file && file->hasTracks() && file->tracksChanged()) {
        TrackMap* source = file->trackMap();
        cachedTracks_.clearEntries();
        for (auto it = source->begin(); it != source->end(); it = source->next(it)) {
            cachedTracks_.insertOrAssign(it.key(), it.value());
        }
        // The source is emptied only after its entries were copied.
        source->clearEntries();
    }
    openPending_ = false;
    return &cachedTracks_;
}

bool VideoProviderPrivate::tracksChanged() {
    if (openPending_) return true;
    TrellanProviderPrivate* file = file_.load();
    return file ? file->tracksChanged() : false;
}

bool VideoProviderPrivate::textureSet(uint8_t trackId, TextureSet* out) {
    TrellanProviderPrivate* file = file_.load();
    return file ? file->textureSet(trackId, out) : false;
}

uint64_t VideoProviderPrivate::presentationTimeMs() {
    TrellanProviderPrivate* file = file_.load();
    return file ? file->presentationTimeMs() : 0;
}

const TrackIdList* VideoProviderPrivate::availableTracks() {
    TrellanProviderPrivate* file = file_.load();
    return file ? file->availableTracks() : &noTracks_;
}

int VideoProviderPrivate::updateFrame() {
    TrellanProviderPrivate* file = file_.load();
    return file ? file->updateFrame() : rc::kNoProvider;
}

void VideoProviderPrivate::setAudioInputBuffer(AudioInput* input) {
    audioInput_ = input;
    if (TrellanProviderPrivate* file = file_.load()) file->setAudioInputBuffer(input);
}

// The selection is not kept here: without a file it is dropped, and a file opened later does not
// receive it.
void VideoProviderPrivate::setRequestedTracks(const TrackSelection* selection) {
    if (TrellanProviderPrivate* file = file_.load()) file->setRequestedTracks(selection);
}

int VideoProviderPrivate::setObserver(VideoProviderObserver* observer) {
    // Holds one observer at a time: even the same pointer is refused until clearObserver was
    // called.
    if (observer_) return rc::kObserverSet;
    observer_ = observer;
    TrellanProviderPrivate* file = file_.load();
    return file ? file->setObserver(observer) : rc::kOk;
}

void VideoProviderPrivate::clearObserver() {
    observer_ = nullptr;
    if (TrellanProviderPrivate* file = file_.load()) file->clearObserver();
}

int VideoProviderPrivate::state() {
    TrellanProviderPrivate* file = file_.load();
    return file ? file->state() : kProviderNone;
}

// Expands to a declaration and a return, so it must be the last thing in a function body of its
// own. The single load keeps the null test and the call on the same pointer.
#define VEK_FORWARD(call, fallback)              \
    TrellanProviderPrivate* file = file_.load(); \
    return file ? file->call : fallback

int VideoProviderPrivate::play() {
    VEK_FORWARD(play(), rc::kWrongState);
}
int VideoProviderPrivate::resume() {
    VEK_FORWARD(resume(), rc::kWrongState);
}
int VideoProviderPrivate::pause() {
    TrellanProviderPrivate* file = file_.load();
    if (!file) return rc::kWrongState;
    // The result is set aside because keepPausedAfterSeek runs even when pause reports an error.
    const int result = file->pause();
    // A pause during a seek asked for while playing keeps the seek's picture paused, and the
    // next seek too.
    file->keepPausedAfterSeek();
    return result;
}
int VideoProviderPrivate::seek(uint64_t ms) {
    VEK_FORWARD(seek(ms), rc::kWrongState);
}
int VideoProviderPrivate::seekToFrame(int i) {
    VEK_FORWARD(seekToFrame(i), rc::kNotSupported);
}
int VideoProviderPrivate::stepFrames(int frames) {
    VEK_FORWARD(stepFrames(frames), rc::kWrongState);
}
uint64_t VideoProviderPrivate::targetMs() {
    VEK_FORWARD(targetMs(), 0);
}
uint64_t VideoProviderPrivate::durationMs() {
    VEK_FORWARD(durationMs(), 0);
}
uint64_t VideoProviderPrivate::elapsedMs() {
    VEK_FORWARD(elapsedMs(), 0);
}
uint64_t VideoProviderPrivate::currentFrameIndex() {
    VEK_FORWARD(currentFrameIndex(), 0);
}
uint64_t VideoProviderPrivate::frameCount() {
    VEK_FORWARD(frameCount(), 0);
}
double VideoProviderPrivate::frameRate() {
    VEK_FORWARD(frameRate(), 0.0);
}

#undef VEK_FORWARD

int VideoProviderPrivate::errorReason() {
    // A refused load speaks for itself; the file provider of an earlier load does not.
    if (loadRefused_) return loadReason_.load();
    TrellanProviderPrivate* file = file_.load();
    return file ? file->errorReason() : kReasonNone;
}

// Like the track selection, the orientation reaches only a file that exists now.
void VideoProviderPrivate::setViewOrientation(const VEK::Quaternion* orientation) {
    if (TrellanProviderPrivate* file = file_.load()) file->setViewOrientation(orientation);
}

}  // namespace ZEL
