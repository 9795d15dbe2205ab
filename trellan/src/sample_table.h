// Expands a track's stts/ctts/stsc/stsz/stz2/stco/co64/stss/elst boxes into one row per
// sample: file offset, size, presentation time and duration in milliseconds, description
// index and sync flag.
#pragma once

#include <cstdint>

#include "trellan/src/track_model.h"

namespace trellan {

// Answers a TRELLAN result code. Tables that disagree in length give the shorter consistent
// answer (the samples every table covers); samples whose bytes run past `fileSize` are cut
// off together with every sample after them, so a truncated file keeps its intact prefix.
// Damaged timing is mended and noted in the track's timingRepairs: `stts` deltas of 0 (samples
// at one decoding time), composition offsets that reach far past the track or put every
// sample at one moment, an edit outside the track's media, and an AAC sound table that claims
// far more time than its data plays (sound_timing.h).
int buildSampleTable(Track& track, const RawTables& raw, uint32_t movieTimescale,
                     uint64_t fileSize);

// For a track listed without samples: the empty edits in front of its media, where its time
// would have started (Track::editDelayMovieUnits; its timescale may be unknown).
void readEditDelay(Track& track, const RawTables& raw, uint32_t movieTimescale);

// The rows buildSampleTable allocates for the track's table: the sample count its `stsz` or
// `stz2` states, or 0 when there is none or buildSampleTable refuses the count before it
// allocates anything (more than kMaxTableEntries, or more samples than the file has bytes).
uint64_t tableRows(const RawTables& raw, uint64_t fileSize);

}  // namespace trellan
