/*
 * Picks the concrete classes behind the audio renderer and backend interfaces, so that callers of
 * these factories need only the header's forward declarations.
 */
#include "player/audio/audio_pipeline.h"

#include "player/audio/audio_renderer.h"
#include "player/audio/sound_output.h"
#include "player/base/memory_allocator.h"

namespace ZEL {

AudioRenderer* createAudioPipelineRenderer(AudioRendererObserver* observer) {
    return createObject<AudioRendererPrivate>(currentAllocator(), observer);
}

AudioBackend* createAudioPipelineBackend() {
    return createObject<DSoundBackend>(currentAllocator());
}

}  // namespace ZEL
