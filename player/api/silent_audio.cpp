#include "player/api/silent_audio.h"

namespace ZEL {
namespace {
// The latency the default output declares: one 60 Hz refresh.
constexpr uint64_t kDefaultOutputLatencyUs = 16666;
// The silent renderer never has an input: reads answer "not configured or no input".
constexpr int kReadNoInput = 4;
}  // namespace

int SilentAudioRenderer::configure(uint8_t channels, int outputMode, int sampleFormat) {
    if (channels < 2 || channels > 8 || outputMode < 0 || outputMode > 2 || sampleFormat < 0 ||
        sampleFormat > 2 || (channels > 2 && outputMode != 2)) {
        return 300;
    }
    configured_ = true;
    return 0;
}

int SilentAudioRenderer::readInt16(uint64_t, int16_t*, uint64_t* written) {
    if (written) *written = 0;
    return kReadNoInput;
}

int SilentAudioRenderer::readFloat(uint64_t, float*, uint64_t* written) {
    if (written) *written = 0;
    return kReadNoInput;
}

bool SilentAudioRenderer::setVolume(double volume) {
    if (volume == volume_) return false;
    volume_ = volume;
    return true;
}

void SilentAudioBackend::attach(AudioRenderer* renderer) {
    renderer_ = renderer;
    if (renderer_) renderer_->setOutputLatency(kDefaultOutputLatencyUs);
}

}  // namespace ZEL
