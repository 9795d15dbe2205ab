#pragma once
// Points in the "AudioRenderer" thread's pass where a test can hold the thread. A busy machine
// can stop the thread at any of them for seconds; a test that installs a hook holds it there on
// purpose, at the moment it chooses (a seek, a pause), and lets it go when it likes, so that what
// the player does meanwhile and afterwards does not depend on the machine's load. The points
// differ in what the thread holds while it stands there, which decides what may wait for it.
//
// Threads: the hook runs on the audio thread; install it before the player starts and remove it
// after the player is gone (the pointer and its context are read without a lock). Without a
// hook (the default) a pass point costs one atomic load.
#include <atomic>

namespace ZEL {

enum class AudioPassPoint {
    // The plain AAC path decoded a unit, or the spatial path rendered one; its samples are not
    // yet in the sample ring or the queue of decoded blocks. No lock of the renderer is held.
    kUnitDecoded,
    // A decoded unit of the run still playing is about to be written into the sample ring. No
    // lock is held (the renderer's input lock was, and every caller of the renderer waited):
    // a flush meanwhile makes the ring refuse the unit.
    kUnitHandedOver,
    // The post-processor rendered a block and has not yet handed it to the output's ring; no
    // lock is held.
    kBlockRendered,
    // A drain ended: the input is STOPPED and the output not yet told. No lock is held (the
    // renderer's run lock was, and a seek's flush waited for it).
    kDrainEnding,
    // The default output pulled sound and is about to publish it into its buffer. No lock is
    // held (the output's was: the next input's set-up and its thread's pumps waited for it, and
    // the output's controls left their requests to it): a flush, a reset or the next input's
    // set-up meanwhile drops the pull.
    kOutputWriting,
    // A writer of the sample ring (the audio thread with decoded AAC; the reader thread writes
    // raw PCM) has copied a unit in and not yet published it. No lock is held (the ring's data
    // lock was, and a flush, a seek's or the clock's rejoin on the reader thread, waited for it).
    kRingWriteCopied,
    // The audio thread has copied a block's samples out of the sample ring and not yet taken
    // them. No lock is held (as above).
    kRingReadCopied,
    // The audio thread has found where its read of the sample ring begins (the ring's read end)
    // and has not yet noted it for the writer. No lock is held: a flush and a writer that refills
    // the ring meanwhile leave that start behind.
    kRingReadFound,
    // The audio thread has noted where its read begins and not yet checked that the read end
    // still stands there: the writer sees the note, which may lie far behind by then.
    kRingReadNoted,
    // The output's reader (the audio thread for the default output, a host output's own thread)
    // has converted samples of a rendered block and not yet delivered them. No lock is held (the
    // post-processor's block lock was, and a flush, on the reader thread or a host's, waited for
    // it): a flush meanwhile drops the conversion.
    kBlockConverted,
    // The spatial path copied a decoded unit into a block of its queue (the audio thread) and
    // has not yet published it. No lock is held (the wrapper's queue lock was, and a flush, on
    // the reader thread or a host's, waited for it): a flush meanwhile drops the block.
    kSpatialUnitCopied,
    // The output's reader copied (and scaled) samples of the spatial path's front block and has
    // not yet delivered them. No lock is held (as above): a flush meanwhile counts them as
    // dropped and the read delivers nothing.
    kSpatialSamplesCopied,
    // The playback clock heard a report of the output (samples consumed, the output's latency)
    // and has not taken it in yet; the thread may be the one that flushes, too. Reached through
    // the clock's own hook (Synchronizer::setReportHook), which a test connects to its hook here.
    kClockReport,
    // The default output's pump pulled sound and checks that the output was not flushed, reset
    // or set up for the next input since the pump began, before it publishes the pull. No lock
    // is held (the output's was: the next input's pumps and set-up waited for it).
    kOutputPublishing,
    // The default output's pump is halfway through its copy of a pull into the device's buffer.
    // No lock is held (the output's was, as above): the copy goes to the part of the buffer the
    // pump reserved in its run, which a flush, a reset or a set-up meanwhile leaves to it alone.
    kOutputCopying,
    // The audio thread took the delivery of its input's output notes (the stop at the end of a
    // drain, or notes another thread left to it) and has delivered none of them yet. It holds
    // that delivery, which only its own input's callers share: what they post for that input
    // meanwhile is left to it (the renderer's one delivery was every input's, and the next
    // input's pause, seek and close waited behind it). A retired input's notes reach nobody.
    kOutputNotes,
    // A report of the audio thread (a consumption, an underrun, an error, the output's latency)
    // holds a share of an observer it is to call, taken from the input's list, and has not yet
    // let go of that list's entry. No lock is held (the renderer's observer lock was, and the
    // provider's flush and its removal of its observers, at every close, waited for it): a
    // removal meanwhile returns at once, and the report does not call the observer removed.
    kObserversListed,
    // The post-processor is about to render the first block of a run (after a seek's or a
    // rejoin's flush) and takes up the processing chain set up for it, which has heard nothing.
    // No lock is held (the processor set-up lock was, which every input's set-up takes: the
    // thread set the chain up itself, and the next clip's set-up, with its first picture,
    // waited for it).
    kChainRestarting,
    // The spatial path is about to decode the first unit of a run (after a seek's or a rejoin's
    // flush) and takes up the decoders made and set up for it, which have heard nothing. No lock
    // is held (the thread made and set up the decoders itself here: it planned FFTs under the
    // planner's process-wide lock and looked its decoders up in the factories' registry, which
    // the next clip's set-up takes too, and that set-up, with its first picture, waited for it).
    kSpatialDecodersRestarting,
};

using AudioPassHook = void (*)(void* context, AudioPassPoint point);

// Null removes the hook.
void setAudioPassHook(AudioPassHook hook, void* context);
// Audio thread: calls the hook, when there is one.
void audioPassReached(AudioPassPoint point);

}  // namespace ZEL
