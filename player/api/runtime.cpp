/*
 * Brings up the logger, allocators and render device in that order, and makes the objects a player
 * is built from. Until initialize succeeds the create functions return null. Audio objects and
 * rendering managers come from a registered factory if there is one, otherwise from a built-in
 * default; video providers are always built in. The delete functions must run before shutdown,
 * which takes the allocators down.
 */
#include "player/api/runtime.h"

#include <atomic>

#include "player/api/rendering_manager.h"
#include "player/api/silent_audio.h"
#include "player/base/file_roots.h"
#include "player/base/logger.h"
#include "player/base/memory_allocator.h"
#include "player/media/texture_handles.h"
#include "player/media/video_provider_private.h"
#include "player/render/render_device.h"
#include "player/render/render_states.h"
#include "player/render/rendering_manager_private.h"

#if defined(VEK_HAVE_AUDIO_PIPELINE)
#include "player/audio/audio_pipeline.h"
#endif

namespace ZEL {
namespace {

// Written only by initialize and shutdown, which run on one host thread.
bool gInitialized = false;
// Only the pointer is kept, so the record must stay alive for as long as create calls may read it.
// Null means built-in defaults.
std::atomic<const RuntimeFactories*> gFactories{nullptr};

// Decoders' own textures, wrapped as existing native 2D textures of the render device.
uint32_t wrapDecoderTexture(uint32_t glTexture, uint32_t format, uint16_t width, uint16_t height) {
    TextureDesc desc;
    desc.kind = TextureKind::Texture2DExternal;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.nativeTexture = &glTexture;  // the device copies the name
    return RenderDevice::createTexture(desc).value;
}

void releaseDecoderTexture(uint32_t handle) {
    RenderDevice::destroyTexture(TextureHandle{handle});
}

// Registered by address, so it needs static lifetime.
const TextureHandleFunctions kDeviceTextures = {wrapDecoderTexture, releaseDecoderTexture};

const RuntimeFactories* factories() {
    return gFactories.load();
}

}  // namespace

void Runtime::setFactories(const RuntimeFactories* f) {
    gFactories = f;
}

bool Runtime::isInitialized() {
    return gInitialized;
}

int Runtime::initialize(int rendererType, const VEK::PlatformParameters* parameters,
                        MemoryAllocator* allocator) {
    // A repeated call changes nothing, not even the roots or the allocator.
    if (gInitialized) return 200;
    Logger::registerLogger();
    initializeAllocators(allocator);
    // A null record is taken as one whose fields are all null.
    const VEK::PlatformParameters none{nullptr, nullptr, nullptr, nullptr};
    const VEK::PlatformParameters& p = parameters ? *parameters : none;
    // A null root leaves the current setting as it is.
    if (p.storageRoot) FileRoots::setStorageRoot(p.storageRoot);
    if (p.assetRoot) FileRoots::setAssetRoot(p.assetRoot);
    void* nativeContext = p.nativeContext;
    // A player that cannot draw is no player: a renderer type without a context, or an OpenGL
    // context whose entry points are missing, fails here rather than at the first frame.
    const int renderResult = RenderDevice::init(rendererType, &nativeContext);
    // Init can return 0 and still leave no context; that case is reported as 301, while a failure
    // of init keeps its own code. The steps are undone in reverse order and gInitialized stays
    // false, so the host may try again.
    if (renderResult != 0 || !RenderDevice::hasContext()) {
        RenderDevice::shutdown();
        shutdownAllocators();
        Logger::unregisterLogger();
        return renderResult != 0 ? renderResult : 301;
    }
    // Set only once the device is up, because both functions call into it.
    setTextureHandleFunctions(&kDeviceTextures);
    gInitialized = true;
    return 0;
}

void Runtime::shutdown() {
    // Unhooked first, so that no decoder texture is wrapped or released through a device that is
    // already down.
    setTextureHandleFunctions(nullptr);
    RenderDevice::shutdown();
    shutdownAllocators();
    Logger::unregisterLogger();
    gInitialized = false;
}

AudioBackend* Runtime::createAudioBackend() {
    if (!gInitialized) return nullptr;
    const RuntimeFactories* f = factories();
    // A registered record may leave single factories null; each null entry falls through to the
    // default for that object alone.
    if (f && f->createAudioBackend) return f->createAudioBackend();
#if defined(VEK_HAVE_AUDIO_PIPELINE)
    return createAudioPipelineBackend();
#else
    return createObject<SilentAudioBackend>(defaultAllocator());
#endif
}

AudioRenderer* Runtime::createAudioRenderer(AudioRendererObserver* observer) {
    if (!gInitialized) return nullptr;
    const RuntimeFactories* f = factories();
    if (f && f->createAudioRenderer) return f->createAudioRenderer(observer);
#if defined(VEK_HAVE_AUDIO_PIPELINE)
    return createAudioPipelineRenderer(observer);
#else
    // The silent renderer gets the observer too, just as the other two sources do.
    return createObject<SilentAudioRenderer>(defaultAllocator(), observer);
#endif
}

RenderingManager* Runtime::createRenderingManager() {
    if (!gInitialized) return nullptr;
    const RuntimeFactories* f = factories();
    if (f && f->createRenderingManager) return f->createRenderingManager();
    return createRenderingManagerPrivate();
}

VideoProvider* Runtime::createVideoProvider() {
    if (!gInitialized) return nullptr;
    return createObject<VideoProviderPrivate>(defaultAllocator());
}

void Runtime::deleteAudioBackend(AudioBackend* b) {
    // Objects from registered factories are also destroyed through the current allocator, so a
    // factory must allocate them in a way that destroyObject can release.
    destroyObject(currentAllocator(), b);
}
void Runtime::deleteAudioRenderer(AudioRenderer* r) {
    destroyObject(currentAllocator(), r);
}
void Runtime::deleteRenderingManager(RenderingManager* m) {
    destroyObject(currentAllocator(), m);
}
void Runtime::deleteVideoProvider(VideoProvider* p) {
    destroyObject(currentAllocator(), p);
}

}  // namespace ZEL
