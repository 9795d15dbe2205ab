#pragma once
// A point in the "AudioRenderer" thread's pass where a test can hold the thread: a unit of sound
// decoded and not yet handed on. A busy machine can stop the thread there for seconds; a test
// that installs a hook holds it there on purpose, at the moment it chooses (a seek), and lets it
// go when it likes, so that what the player does meanwhile and afterwards does not depend on
// the machine's load.
//
// Threads: the hook runs on the audio thread; install it before the player starts and remove it
// after the player is gone (the pointer and its context are read without a lock). Without a
// hook (the default) a pass point costs one atomic load.
#include <atomic>

namespace ZEL {

enum class AudioPassPoint {
    // The plain AAC path decoded a unit, or the spatial path rendered one; its samples are not
    // yet in the sample ring or the queue of decoded blocks.
    kUnitDecoded,
};

using AudioPassHook = void (*)(void* context, AudioPassPoint point);

// Null removes the hook.
void setAudioPassHook(AudioPassHook hook, void* context);
// Audio thread: calls the hook, when there is one.
void audioPassReached(AudioPassPoint point);

}  // namespace ZEL
