#pragma once

// The timing set-up of one open file: which tracks' times can be played, and where the file's
// timeline starts. Runs on the reader thread, inside the parser's stream creation and the
// stream manager's open. Times are microseconds unless named Ms.

#include <cstdint>

#include "player/media/trellan_parser.h"

namespace ZEL {

// False when the track's pictures cannot be shown in order: more than one sample and every
// one at the same decoding time, or shown at the same millisecond (damaged times the reader
// could not mend). Logs what the reader mended in the track's times, and the refusal.
bool trackTimingPlayable(TRELLAN::TrellanFileReaderInterface* reader,
                         const TRELLAN::TrackInformation& track);

// The earliest start of any audio or video stream: the moment the file's clock starts from.
// A track that starts later (an empty edit before its media) waits on that clock for its own
// start, so that every track stays in step with the others. 0 without streams.
int64_t timelineStartUs(AudioStreamList* audio, VideoStreamList* video);

// Moves each video format's duration from the track's own length to its end on the timeline
// measured from `startUs`: a late start lengthens the file by the time before it.
void extendVideoDurations(VideoStreamList* video, int64_t startUs);

// The longest video format duration (after extendVideoDurations: where the last picture ends,
// measured from the timeline's start); 0 without video.
int64_t latestVideoDurationUs(VideoStreamList* video);

// Where playing ends on the timeline: at the pictures' end, or at the sound's when it runs on
// past them by more than one of its packets (`soundPacketUs`): an encoder pads the last packet
// of its sound, which the sound's length counts but the file does not play. `soundEndUs` -1:
// not known.
int64_t playEndUs(int64_t pictureEndUs, int64_t soundEndUs, int64_t soundPacketUs);

}  // namespace ZEL
