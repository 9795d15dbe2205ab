// Turns the bytes of a `moov` box into the reader's file model: track headers, references,
// sample descriptions and (through sample_table) the expanded sample tables.
#pragma once

#include <cstdint>

#include "trellan/src/byte_cursor.h"
#include "trellan/src/track_model.h"

namespace trellan {

// `moov` is the box payload. `fileSize` bounds every sample offset. Answers a TRELLAN
// result code: kOk, kErrorInvalidContainer, kErrorLimitExceeded or kErrorOutOfMemory.
// A damaged track other than video is kept without samples, its code in Track::damage.
// Throws nothing except std::bad_alloc, which the caller turns into kErrorOutOfMemory.
int parseMovie(ByteCursor moov, uint64_t fileSize, FileModel& model);

// Parses one stsd entry (header already consumed: `format` and its payload).
// `handler` picks the entry layout for formats the reader does not know by name.
bool parseSampleEntry(uint32_t format, ByteCursor payload, uint32_t handler,
                      SampleDescription& out);

}  // namespace trellan
