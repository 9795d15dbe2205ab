/*
 * Keeps one process-wide hook and calls it on whichever thread reaches a pass point.
 */
#include "player/audio/audio_pass_hook.h"

namespace ZEL {
namespace {

std::atomic<AudioPassHook> gHook{nullptr};
std::atomic<void*> gContext{nullptr};

}  // namespace

void setAudioPassHook(AudioPassHook hook, void* context) {
    // Stored before the hook, so a thread that loads the new hook finds its context.
    gContext = context;
    gHook = hook;
}

void audioPassReached(AudioPassPoint point) {
    if (AudioPassHook hook = gHook.load()) hook(gContext.load(), point);
}

}  // namespace ZEL
