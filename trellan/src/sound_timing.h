// Bounds a sound track's times by what its data can play. The length of a file is the later of
// its pictures' end and its sound's end, so a sound table or edit that claims days for seconds
// of AAC holds a player on its last picture, silent, for those days. Such timing is damaged: it
// is mended (and noted in Track::timingRepairs) as the other timing repairs are.
#pragma once

#include <vector>

#include "trellan/src/track_model.h"

namespace trellan {

// For an AAC sound track whose table claims far more time than its access units decode to (each
// decodes to 1024 or 960 samples at its core rate): when the media header's timescale is not
// the sound's rate and the deltas read at that rate fit the data, the timescale is what lies and
// the rate replaces it (kTimingRepairTimescaleReplaced); otherwise every delta longer than any
// access unit gets the track's usual delta (kTimingRepairLongDeltasCut). Runs after the table is
// cut to the file and before the edit is read, which is then read at the mended timescale. Tracks
// of other codecs and tracks whose times fit their data are left as they are.
void mendSoundTable(Track& track);

// Passes over the empty edit of a sound track that would start only after every picture of the
// file has ended (kTimingRepairDelayIgnored): such a sound plays along nothing, and its delay
// is damage, not a late start. A late start within the pictures stays. Needs every track's
// table built; does nothing in a file without pictures.
void mendSoundDelays(std::vector<Track>& tracks, uint32_t movieTimescale);

// Passes over the empty edit of a video track that would start its pictures only after every
// sound of the file has ended and that is longer than the track's own pictures plus a second
// (kTimingRepairDelayIgnored): a picture that late shows along nothing, and the file stayed
// open without a picture for as long as the edit said (days). A delay within the sound, or one
// of a file without sound (whose clock starts with its earliest track), stays. Runs before
// mendSoundDelays, which then judges the sound against the pictures' mended start.
void mendVideoDelays(std::vector<Track>& tracks, uint32_t movieTimescale);

}  // namespace trellan
