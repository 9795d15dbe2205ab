/*
 * Judges whether a track's sample times allow playback, and works out where a file's timeline
 * starts and ends. The track check asks the reader, logs the timing repairs it made and turns down
 * a track whose samples share one time. The timeline functions work on streams already made: the
 * earliest start of any stream is the origin, videos that start after it get longer durations, and
 * the latest video duration can then be weighed against the sound's end. Nothing is kept here
 * between calls; the lengthened durations live in the streams' formats.
 */
#include "player/media/stream_timing.h"

#include "player/base/logger.h"
#include "player/media/media_format.h"
#include "player/media/media_stream.h"
#include "player/media/video_stream.h"

namespace ZEL {
namespace {

// Tag of this module's log lines.
const char kLogTag[] = "StreamTiming";

// The repairs are independent bits, so one track can log several lines.
void logRepairs(uint32_t repairs, uint32_t trackId) {
    if (repairs & TRELLAN::kTimingRepairEditIgnored) {
        logWarning(kLogTag, "track %u: its edit lies outside its media and is ignored", trackId);
    }
    if (repairs & TRELLAN::kTimingRepairZeroDeltasFilled) {
        logWarning(kLogTag, "track %u: samples without a duration were given one", trackId);
    }
    if (repairs & TRELLAN::kTimingRepairOffsetsIgnored) {
        logWarning(kLogTag, "track %u: its damaged composition offsets are ignored", trackId);
    }
    if (repairs & TRELLAN::kTimingRepairTimescaleReplaced) {
        logWarning(kLogTag, "track %u: its sound is timed at its sample rate, not its header's",
                   trackId);
    }
    if (repairs & TRELLAN::kTimingRepairLongDeltasCut) {
        logWarning(kLogTag, "track %u: sound samples far longer than their data were shortened",
                   trackId);
    }
    if (repairs & TRELLAN::kTimingRepairDelayIgnored) {
        logWarning(kLogTag,
                   "track %u: its empty edit would start it after the other tracks have "
                   "ended; it starts with the file",
                   trackId);
    }
    if (repairs & TRELLAN::kTimingRepairRateIgnored) {
        logWarning(kLogTag,
                   "track %u: its AAC sampling rate is below 7350 Hz; its times are bounded "
                   "at another rate",
                   trackId);
    }
}

// Whether every sample is shown at the same millisecond; asks sample by sample and stops at
// the first that differs, within the first few samples of any playable track.
bool allShownAtOneTime(TRELLAN::TrellanFileReaderInterface* reader,
                       const TRELLAN::TrackInformation& track) {
    // Reads samples[0] unchecked: the caller has already returned for tracks of fewer than two
    // samples. Only the first timestamp of each sample is compared.
    TRELLAN::DynArray<uint32_t> first, time;
    if (reader->GetSampleTimestamps(track.trackId, track.samples[0].sampleId, first) !=
            TRELLAN::kOk ||
        first.empty()) {
        return false;  // a reader without times: nothing to judge by
    }
    for (const TRELLAN::SampleInformation& sample : track.samples) {
        if (reader->GetSampleTimestamps(track.trackId, sample.sampleId, time) != TRELLAN::kOk ||
            time.empty() || time[0] != first[0]) {
            // A sample whose time cannot be read counts as different, so a failed read never
            // condemns the track.
            return false;
        }
    }
    return true;
}

}  // namespace

// False only when the reader's times prove that all samples coincide; a track too short to
// compare, or one whose times cannot be read, passes.
bool trackTimingPlayable(TRELLAN::TrellanFileReaderInterface* reader,
                         const TRELLAN::TrackInformation& track) {
    uint32_t repairs = 0;
    if (reader->GetTrackTimingRepairs(track.trackId, repairs) == TRELLAN::kOk) {
        logRepairs(repairs, track.trackId);
    }
    const uint64_t count = track.samples.size();
    if (count < 2) return true;
    // Decoding times never fall, so the first and the last tell whether they all agree.
    uint64_t first = 0, last = 0;
    int32_t offset = 0;
    uint32_t duration = 0;
    if (reader->GetSampleMediaTimes(track.trackId, track.samples[0].sampleId, first, offset,
                                    duration) != TRELLAN::kOk ||
        reader->GetSampleMediaTimes(track.trackId, track.samples[count - 1].sampleId, last, offset,
                                    duration) != TRELLAN::kOk) {
        return true;  // a reader without media times: nothing to judge by
    }
    // Pictures shown all at one moment are as unplayable as pictures decoded at one: the
    // first one would stand for the whole track.
    if (last != first && !allShownAtOneTime(reader, track)) return true;
    // Reached in two ways: first and last decoding times are equal, which needs no walk over the
    // samples, or they differ but every sample is shown at the same millisecond.
    logError(kLogTag, "track %u: all its %llu samples have one time; it cannot be played",
             track.trackId, static_cast<unsigned long long>(count));
    return false;
}

// The earliest start among all streams, in microseconds; either list may be null. Sound at 40 ms
// and video at 120 ms give 40000.
int64_t timelineStartUs(AudioStreamList* audio, VideoStreamList* video) {
    int64_t startMs = -1;
    auto take = [&startMs](const MediaStream* s) {
        const int64_t ms = s->startTimeMs();
        // Negative start times are passed over, and -1 in startMs means that none has been found
        // yet; a file with no usable start begins at 0.
        if (ms >= 0 && (startMs < 0 || ms < startMs)) startMs = ms;
    };
    for (uint64_t i = 0; audio && i < audio->size(); ++i) take((*audio)[i]);
    for (uint64_t i = 0; video && i < video->size(); ++i) take((*video)[i]);
    return startMs < 0 ? 0 : startMs * 1000;
}

// Adds to each video's duration the time by which it starts after startUs, so that the duration
// counts from the timeline's start: a 10 s video starting 0.5 s late becomes 10.5 s. The sum is
// written back to the format, so a second call would add the delay again.
void extendVideoDurations(VideoStreamList* video, int64_t startUs) {
    for (uint64_t i = 0; video && i < video->size(); ++i) {
        VideoStream* v = (*video)[i];
        MediaFormat* format = v->format();
        const int64_t ownStartUs = v->startTimeMs() * 1000;
        if (!format || ownStartUs <= startUs) continue;
        const int64_t lateUs = ownStartUs - startUs;
        // lateUs is above zero here, so the subtraction cannot overflow; a sum that would not fit
        // leaves the duration as it was.
        if (format->durationUs() > INT64_MAX - lateUs) continue;  // a hostile header's length
        format->setDurationUs(format->durationUs() + lateUs);
    }
}

// Gives 0 when the list is null or empty, or when no format has a positive duration.
int64_t latestVideoDurationUs(VideoStreamList* video) {
    int64_t latestUs = 0;
    for (uint64_t i = 0; video && i < video->size(); ++i) {
        const MediaFormat* format = (*video)[i]->format();
        if (format && format->durationUs() > latestUs) latestUs = format->durationUs();
    }
    return latestUs;
}

// Playback ends with the picture unless the sound outlasts it by more than one packet. With the
// picture ending at 10000000 and packets of 20000, sound ending at 10015000 changes nothing, while
// sound ending at 12000000 moves the end there.
int64_t playEndUs(int64_t pictureEndUs, int64_t soundEndUs, int64_t soundPacketUs) {
    // A negative sound end or packet length leaves the picture alone to decide.
    if (soundEndUs < 0 || soundPacketUs < 0) return pictureEndUs;
    // Sound that ends before the picture gives a negative difference and so takes this branch too.
    if (soundEndUs - pictureEndUs <= soundPacketUs) return pictureEndUs;
    return soundEndUs;
}

}  // namespace ZEL
