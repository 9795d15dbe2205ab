// The per-process state of the playback library and the factory of its big objects: default
// allocators, storage and asset roots, console logger registration, render device. The exported
// factory initialises it before making the player; destroy shuts it down after.
//
// Threads: no lock. initialize, shutdown and the factories run on the host's thread that creates
// and destroys the player, with its OpenGL context current (the render device sets up and
// releases OpenGL state).
#pragma once

#include <cstdint>

#include "player/api/vek_player.h"

namespace ZEL {

class AudioBackend;
class AudioRenderer;
class AudioRendererObserver;
class MemoryAllocator;
class RenderingManager;
class VideoProvider;

// Constructors of objects that other parts of the library provide. Each allocates from the
// default allocator (createObject(currentAllocator(), ...)) so that the runtime's deleters can
// free it. A null entry keeps the built-in object (a silent audio renderer and output, a
// rendering manager that draws nothing).
struct RuntimeFactories {
    AudioRenderer* (*createAudioRenderer)(AudioRendererObserver* observer);
    AudioBackend* (*createAudioBackend)();
    RenderingManager* (*createRenderingManager)();
};

struct Runtime {
    // 0, or 200 when already initialised (nothing changes then).
    static int initialize(int rendererType, const VEK::PlatformParameters* parameters,
                          MemoryAllocator* allocator);
    // Whether or not initialised.
    static void shutdown();
    static bool isInitialized();

    // Process-wide; install before the first player is made. Null restores the built-ins.
    static void setFactories(const RuntimeFactories* factories);

    // Null unless initialised or when allocation fails.
    static AudioBackend* createAudioBackend();
    static AudioRenderer* createAudioRenderer(AudioRendererObserver* observer);
    static RenderingManager* createRenderingManager();
    static VideoProvider* createVideoProvider();
    // Null allowed.
    static void deleteAudioBackend(AudioBackend* backend);
    static void deleteAudioRenderer(AudioRenderer* renderer);
    static void deleteRenderingManager(RenderingManager* manager);
    static void deleteVideoProvider(VideoProvider* provider);
};

}  // namespace ZEL
