// The file provider's placing of sound on the file's timeline: where a run of sound (from an
// open or a seek) starts, what the decoder is given ahead of it, and what of that is cut before
// it plays. Runs on the reader thread.
//
// A run starts at a time T: 0 after an open, the landed time after a seek. The first audio
// stream is read from a little before T (after a seek, kAudioPreRollPackets packets before the
// first one at or after T), and the input is asked to cut the sound that lies before T. So the
// first sound played is T's own and whole: not the encoder's priming, not a frame rebuilt from
// the end of one decoded seconds before, and nothing past the target. The output's position
// then counts from T.
#include "player/base/logger.h"
#include "player/media/media_stream.h"
#include "player/media/media_stream_manager.h"
#include "player/media/trellan_provider.h"

namespace ZEL {
namespace {

constexpr const char* kLogTag = "TrellanProvider";

}  // namespace

void TrellanProviderPrivate::placeAudioAfterSeek(int64_t landedUs) {
    audioRunStartUs_ = landedUs;
    clock_.setSoundAhead(true);
    AudioStreamList* audio = streams_->audioStreams();
    for (uint64_t i = 0; i < audio->size(); ++i) {
        AudioStream* a = (*audio)[i];
        // A packet read before the seek and not taken by the input (it was full) would be the
        // first sound after the seek.
        a->flush();
        if (MediaStream* meta = a->metadataStream()) meta->flush();
        // The spatial decoder plays all it decodes: it gets no pre-roll.
        if (i == 0 && !a->isSpatial()) a->stepBack(kAudioPreRollPackets);
    }
}

int64_t TrellanProviderPrivate::startAudioRun(AudioStream* stream, TrellanMediaPacket* packet) {
    // Exact, not the packet's millisecond time: at the start of a file that says 0 for the
    // encoder's priming, which lies before the timeline starts.
    int64_t firstUs = packet->presentationTimeUs();
    streams_->exactPresentationTimeUs(stream, static_cast<uint32_t>(packet->sampleId()), &firstUs);
    const int64_t leadInUs = audioRunStartUs_ - firstUs;
    if (leadInUs <= 0) return firstUs;
    if (leadInUs > kMaxAudioLeadInUs) {
        logWarning(kLogTag, "audio starts %lld us before the picture; played as it is",
                   static_cast<long long>(leadInUs));
        return firstUs;
    }
    if (!audioInput_->skipLeadIn(static_cast<uint64_t>(leadInUs))) return firstUs;
    return audioRunStartUs_;
}

}  // namespace ZEL
