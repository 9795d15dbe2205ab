#include "player/api/vek_player_private.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/gl/gl_entry_points.h"
#include "player/api/eye_view.h"
#include "player/api/rendering_manager.h"
#include "player/api/result_translation.h"
#include "player/api/runtime.h"
#include "player/base/memory_allocator.h"
#include "player/launch/launch_log.h"
#include "player/media/audio_input.h"
#include "player/media/result_codes.h"
#include "player/render/render_caps.h"
#include "player/render/render_context_gl.h"
#include "player/render/render_device.h"

namespace VEK {
namespace {

constexpr int kPublicNoOutput = 300;
constexpr int kPublicFailed = 301;
constexpr int kPublicWrongState = 200;
constexpr int kReadNotConfigured = 4;

// One player per process: the runtime it sets up is torn down by its destroy.
std::atomic<bool> gPlayerAlive{false};

// The version text the launch log keeps a pointer to: process-wide, made by each player.
constexpr const char* kVersionFormat = "%d.%d.%d";
char gVersionText[16];

int rendererTypeFor(GraphicsAPI::Enum api) {
    switch (api) {
        case GraphicsAPI::OPENGL:
            return ZEL::RendererTypes::OpenGL;
        case GraphicsAPI::OPENGL_ES:
            return ZEL::RendererTypes::OpenGLES;
        case GraphicsAPI::VULKAN:
            return ZEL::RendererTypes::Vulkan;
        case GraphicsAPI::METAL:
            return ZEL::RendererTypes::Metal;
        case GraphicsAPI::D3D11:
            return ZEL::RendererTypes::D3D11;
        case GraphicsAPI::D3D12:
            return ZEL::RendererTypes::D3D12;
        default:
            return ZEL::RendererTypes::Invalid;
    }
}

}  // namespace

constexpr Version VekPlayerPrivate::kVersion;

IVekPlayer* IVekPlayer::create(GraphicsAPI::Enum api, PlatformParameters* parameters) {
    bool expected = false;
    if (!gPlayerAlive.compare_exchange_strong(expected, true)) return nullptr;
    if (api == GraphicsAPI::OPENGL || api == GraphicsAPI::OPENGL_ES) {
        if (!vekgl::glGetIntegerv) vekgl::resolveEntryPoints(vekgl::EntryPointGroup::Base);
        GLint viewport[4] = {0, 0, 0, 0};
        if (vekgl::glGetIntegerv) vekgl::glGetIntegerv(GL_VIEWPORT, viewport);
        ZEL::RenderContextGL::saveHostTarget(viewport[2], viewport[3]);
    }
    if (ZEL::Runtime::initialize(rendererTypeFor(api), parameters, nullptr) != 0) {
        gPlayerAlive = false;
        return nullptr;
    }
    VekPlayerPrivate* player = ZEL::createObject<VekPlayerPrivate>(ZEL::defaultAllocator());
    if (!player) {
        ZEL::Runtime::shutdown();
        gPlayerAlive = false;
    }
    return player;
}

void IVekPlayer::destroy(IVekPlayer* player) {
    ZEL::MemoryAllocator* allocator = ZEL::currentAllocator();
    if (player) ZEL::destroyObject(allocator, player);
    ZEL::Runtime::shutdown();
    gPlayerAlive = false;
}

VekPlayerPrivate::VekPlayerPrivate() : allocator_(ZEL::defaultAllocator()) {
    provider_ = ZEL::Runtime::createVideoProvider();
    if (provider_) provider_->setObserver(this);
    renderingManager_ = ZEL::Runtime::createRenderingManager();
    audioRenderer_ = ZEL::Runtime::createAudioRenderer(this);
    if (provider_ && audioRenderer_) provider_->setAudioInputBuffer(audioRenderer_->inputBuffer());
    std::snprintf(gVersionText, sizeof gVersionText, kVersionFormat, kVersion.major, kVersion.minor,
                  kVersion.patch);
    if (allocator_) launchLog_ = ZEL::createObject<ZEL::LaunchLog>(allocator_, gVersionText);
}

VekPlayerPrivate::~VekPlayerPrivate() {
    ZEL::destroyObject(allocator_, launchLog_);
    launchLog_ = nullptr;
    // The own output goes quiet first but is freed only after the reader and audio threads
    // have ended: until then their reports (a last state, a flush) are still routed to it.
    withOwnOutput([](ZEL::AudioBackend* own) { own->stop(); }, true);
    // The provider stops its reader thread and frees its decoders (OpenGL context current).
    ZEL::Runtime::deleteVideoProvider(provider_);
    provider_ = nullptr;
    // Joins every audio thread, a retired input's still held in a pass among them: the
    // library's code runs on no thread of its own once the player is gone.
    ZEL::Runtime::deleteAudioRenderer(audioRenderer_);
    audioRenderer_ = nullptr;
    ownOutputInUse_ = false;
    // No thread calls an output any more: every own output left is freed here.
    ownOutputs_.release();
    ZEL::Runtime::deleteRenderingManager(renderingManager_);
    renderingManager_ = nullptr;
}

// ---- IVekPlayer ----

uint32_t VekPlayerPrivate::createRenderTarget(const NativeFramebuffer* framebuffer, uint16_t width,
                                              uint16_t height) {
    return renderingManager_ ? renderingManager_->createRenderTarget(framebuffer, width, height)
                             : 0;
}

void VekPlayerPrivate::destroyRenderTarget(uint32_t handle) {
    if (renderingManager_) renderingManager_->destroyRenderTarget(handle);
}

uint32_t VekPlayerPrivate::renderTargetNativeId(uint32_t handle) {
    return renderingManager_ ? renderingManager_->renderTargetNativeId(handle) : 0;
}

// ---- IRenderer ----

void VekPlayerPrivate::beginFrame(const Quaternion* headOrientation) {
    ZEL::RenderDevice::beginFrame();
    const Quaternion identity{0, 0, 0, 1};
    float head[16];
    ZEL::Math::matrixFromQuaternion(headOrientation ? *headOrientation : identity, head);
    if (renderingManager_) renderingManager_->setHeadMatrix(head);
}

void VekPlayerPrivate::render(const RenderView* view) {
    if (!view || !renderingManager_) return;
    renderingManager_->renderView(ZEL::toEyeView(*view));
}

void VekPlayerPrivate::endFrame() {
    if (renderingManager_) renderingManager_->endFrame();
    ZEL::RenderDevice::endFrame();
}

// ---- IPlaybackControls ----

int VekPlayerPrivate::state() {
    return ZEL::toPublicState(provider_ ? provider_->state() : ZEL::kProviderNone);
}

int VekPlayerPrivate::load(const char* uri) {
    if (!audioInitialised_) return kPublicWrongState;
    if (!provider_) return ZEL::toPublicError(ZEL::rc::kNoProvider);
    const char* text = uri ? uri : "";
    // Opening may destroy the file before (and with it the track descriptions the rendering
    // manager's table points at), whether or not the new one opens: the table goes first and is
    // built again from whatever the provider holds afterwards.
    if (renderingManager_) renderingManager_->reset();
    // The provider refuses a name longer than its paths, and says why.
    const int result = provider_->open(text);
    if (renderingManager_) renderingManager_->attachProviderDefault(provider_);
    return ZEL::toPublicError(result);
}

int VekPlayerPrivate::play() {
    withOwnOutput([](ZEL::AudioBackend* own) { own->start(); }, true);
    return ZEL::toPublicError(provider_ ? provider_->play() : ZEL::rc::kWrongState);
}

int VekPlayerPrivate::pause() {
    withOwnOutput([](ZEL::AudioBackend* own) { own->pause(); }, true);
    return ZEL::toPublicError(provider_ ? provider_->pause() : ZEL::rc::kWrongState);
}

int VekPlayerPrivate::resume() {
    withOwnOutput([](ZEL::AudioBackend* own) { own->start(); }, true);
    return ZEL::toPublicError(provider_ ? provider_->resume() : ZEL::rc::kWrongState);
}

int VekPlayerPrivate::stop() {
    withOwnOutput([](ZEL::AudioBackend* own) { own->stop(); }, true);
    if (renderingManager_) renderingManager_->reset();
    return ZEL::toPublicError(provider_ ? provider_->close() : ZEL::rc::kWrongState);
}

int VekPlayerPrivate::seek(uint64_t milliseconds) {
    return ZEL::toPublicError(provider_ ? provider_->seek(milliseconds) : ZEL::rc::kWrongState);
}

int VekPlayerPrivate::stepFrames(int frames) {
    return ZEL::toPublicError(provider_ ? provider_->stepFrames(frames) : ZEL::rc::kWrongState);
}

uint64_t VekPlayerPrivate::targetTime() {
    return provider_ ? provider_->targetMs() : 0;
}

double VekPlayerPrivate::frameRate() {
    return provider_ ? provider_->frameRate() : 0.0;
}

uint64_t VekPlayerPrivate::elapsedTime() {
    return provider_ ? provider_->elapsedMs() : 0;
}

uint64_t VekPlayerPrivate::duration() {
    return provider_ ? provider_->durationMs() : 0;
}

int VekPlayerPrivate::errorReason() {
    // Internal reasons carry the public numbering.
    return provider_ ? provider_->errorReason() : ErrorReason::NONE;
}

// ---- IAudio ----

int VekPlayerPrivate::initDefaultOutput() {
    // A second call would leak the first output and leave the renderer attached to it.
    if (audioInitialised_) return kPublicWrongState;
    if (!audioRenderer_) return kPublicNoOutput;
    ZEL::AudioBackend* backend = ZEL::Runtime::createAudioBackend();
    if (!backend) return kPublicNoOutput;
    const int result = audioRenderer_->configure(2, 1, 2);
    if (result != 0) {
        ZEL::Runtime::deleteAudioBackend(backend);
        return ZEL::toPublicError(result);
    }
    // Attached before any call can reach it.
    backend->attach(audioRenderer_);
    if (!ownOutputs_.select(backend)) {
        ZEL::Runtime::deleteAudioBackend(backend);
        return kPublicNoOutput;
    }
    audioInitialised_ = true;
    ownOutputInUse_ = true;
    return ZEL::toPublicError(result);
}

int VekPlayerPrivate::initExternalOutput(AudioOutput* output, uint8_t channels, int outputMode,
                                         int sampleFormat) {
    if (!output) return kPublicFailed;
    if (audioInitialised_) return kPublicWrongState;
    if (!audioRenderer_) return kPublicNoOutput;
    hostOutput_ = output;
    const int result = audioRenderer_->configure(channels, ZEL::toRendererOutputMode(outputMode),
                                                 ZEL::toRendererSampleFormat(sampleFormat));
    if (result == 0) {
        audioInitialised_ = true;
        ownOutputInUse_ = false;
    }
    return ZEL::toPublicError(result);
}

int VekPlayerPrivate::releaseOutput() {
    ownOutputInUse_ = false;
    // The own output goes quiet at once and is freed now, or by the last call still inside it
    // as it comes out: the audio thread's pump, which a busy machine can stop in the middle of
    // its pass for seconds, is not waited for.
    withOwnOutput([](ZEL::AudioBackend* own) { own->stop(); }, true);
    ownOutputs_.release();
    if (hostOutput_.load()) {
        // The host may delete its output once this returns: the calls inside it (the audio
        // thread's among them) are waited for.
        std::unique_lock<std::shared_mutex> alone(hostUse_);
        hostOutput_ = nullptr;
    }
    audioInitialised_ = false;
    return ZEL::toPublicError(audioRenderer_ ? audioRenderer_->disableOutput() : 0);
}

int VekPlayerPrivate::setVolume(float volume) {
    if (!audioInitialised_ || !audioRenderer_) return kPublicWrongState;
    return audioRenderer_->setVolume(static_cast<double>(volume)) ? 0 : 1;
}

int VekPlayerPrivate::setOutputLatency(uint64_t microseconds) {
    if (!hostOutputOnly() || !audioRenderer_) return kPublicWrongState;
    return ZEL::toPublicError(audioRenderer_->setOutputLatency(microseconds));
}

int VekPlayerPrivate::readSamplesInt16(uint64_t count, int16_t* buffer, uint64_t* written) {
    if (!hostOutputOnly() || !audioRenderer_) return -1;
    return ZEL::toPublicReadResult(audioRenderer_->readInt16(count, buffer, written));
}

int VekPlayerPrivate::readSamplesFloat(uint64_t count, float* buffer, uint64_t* written) {
    if (!audioInitialised_) return kReadNotConfigured;
    if (ownOutputInUse_ || !audioRenderer_) return -1;
    return ZEL::toPublicReadResult(audioRenderer_->readFloat(count, buffer, written));
}

int VekPlayerPrivate::publishOutputLatency() {
    if (!hostOutputOnly() || !audioRenderer_) return kPublicWrongState;
    audioRenderer_->publishOutputLatency();
    return 0;
}

void VekPlayerPrivate::setListenerOrientation(const Quaternion* orientation) {
    if (!orientation || !audioRenderer_) return;
    const Quaternion copy = *orientation;
    audioRenderer_->setHeadOrientation(&copy);
}

// ---- events ----

void VekPlayerPrivate::onStateChanged(int providerState) {
    // The host's observer is called with no output held: it may release the output.
    if (providerState == ZEL::kProviderStopped) {
        withOwnOutput([](ZEL::AudioBackend* own) { own->stop(); }, false);
    }
    if (VideoPlaybackObserver* o = observer_.load()) {
        o->onStateChanged(ZEL::toPublicState(providerState));
    }
}

void VekPlayerPrivate::onError(int resultCode) {
    if (VideoPlaybackObserver* o = observer_.load()) {
        o->onErrorOccurred(ZEL::toPublicError(resultCode));
    }
    withOwnOutput([resultCode](ZEL::AudioBackend* own) { own->onError(resultCode); }, false);
}

void VekPlayerPrivate::onOutputReady() {
    if (withOwnOutput([](ZEL::AudioBackend* own) { own->onOutputReady(); }, false)) return;
    withHostOutput([this](AudioOutput* host) {
        if (audioRenderer_) host->onOutputFormat(audioRenderer_->outputSampleRate());
    });
}

void VekPlayerPrivate::onSamplesAvailable() {
    // The pump, on the audio thread with no lock held: it frees the own output when the host
    // released it meanwhile.
    if (withOwnOutput([](ZEL::AudioBackend* own) { own->onSamplesAvailable(); }, true)) return;
    withHostOutput([](AudioOutput* host) { host->onSamplesAvailable(); });
}

void VekPlayerPrivate::onFlush() {
    if (withOwnOutput([](ZEL::AudioBackend* own) { own->onFlush(); }, false)) return;
    withHostOutput([](AudioOutput* host) { host->onFlush(); });
}

int64_t VekPlayerPrivate::playbackPosition() {
    int64_t position = 0;
    auto own = [&position](ZEL::AudioBackend* o) { position = o->playbackPosition(); };
    if (withOwnOutput(own, false)) return position;
    withHostOutput([&position](AudioOutput* host) { position = host->playbackPosition(); });
    return position;
}

void VekPlayerPrivate::onStopped() {
    withOwnOutput([](ZEL::AudioBackend* own) { own->onStopped(); }, false);
}

bool VekPlayerPrivate::isPlayingOut() {
    bool playing = false;
    withOwnOutput([&playing](ZEL::AudioBackend* own) { playing = own->isPlayingOut(); }, false);
    return playing;
}

// ---- the own outputs ----

// A slot's word: whether its output is selected (calls may start on it), whether the slot holds
// an output not freed yet, whether a thread claimed it to free that output, and how many calls
// pin it.
void VekPlayerPrivate::OwnOutputs::FreeBackend::operator()(ZEL::AudioBackend* backend) const {
    ZEL::Runtime::deleteAudioBackend(backend);
}

VekPlayerPrivate::OwnOutputs::Use::Use(OwnOutputs& outputs, bool mayFree) : mayFree_(mayFree) {
    Entries::Entry* entry = outputs.selected_.load();
    if (!entry) return;
    // Pinned, its output stays while this runs, even if it is released meanwhile. Released
    // since it was looked up (the entry perhaps listed again for the next output, which is then
    // the one called): the pin is let go unused.
    pin_ = Entries::pin(entry);
    if (pin_.listed) backend_ = Entries::payload(pin_).get();
}

VekPlayerPrivate::OwnOutputs::Use::~Use() {
    // The last use of an output released meanwhile frees it here, when it may.
    if (pin_.entry) Entries::unpin(pin_, mayFree_);
}

void VekPlayerPrivate::OwnOutputs::freeUnused() {
    for (Entries::Entry* e = entries_.first(); e; e = Entries::next(e)) Entries::reclaim(e);
}

bool VekPlayerPrivate::OwnOutputs::select(ZEL::AudioBackend* backend) {
    freeUnused();
    std::lock_guard<std::mutex> lock(changeLock_);
    Owned owned(backend);
    Entries::Entry* entry = entries_.list(std::move(owned));
    if (!entry) {
        owned.release();  // not taken: the caller keeps it
        return false;
    }
    selected_.store(entry);
    return true;
}

void VekPlayerPrivate::OwnOutputs::release() {
    Owned unused;
    {
        std::lock_guard<std::mutex> lock(changeLock_);
        // No call starts on it from here; those inside it go on.
        if (Entries::Entry* entry = selected_.exchange(nullptr)) unused = Entries::unlist(entry);
    }
    // Freed here when nothing pins it, with no lock held; else the last call to let go frees it.
    unused.reset();
    freeUnused();
}

}  // namespace VEK
