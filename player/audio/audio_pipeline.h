#pragma once
// The audio pipeline's factories for the player's runtime: the audio renderer and the default
// output. Both are made from the default allocator (null when it refuses), so that the
// runtime's deleters free them.

namespace ZEL {

class AudioBackend;
class AudioRenderer;
class AudioRendererObserver;

AudioRenderer* createAudioPipelineRenderer(AudioRendererObserver* observer);
AudioBackend* createAudioPipelineBackend();

}  // namespace ZEL
