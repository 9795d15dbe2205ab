#pragma once

// The configurations of one file's sample entries, each made once: the first sample read with
// an entry asks the reader for it, and every later change to that entry hands the stream the
// same shared object (a change costs a lookup, whatever the record's size). Entries whose kept
// configurations are equal byte for byte share one object, and entries whose records are equal
// one record, across the file's tracks: each is hashed and compared once, when it is made.
// What the table holds is at most a few times the file's sample-entry bytes (the reader lists
// 256 entries a file at most), for the life of the file.
//
// Owned by the parser; reader thread only (the parser's lock or its open).

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "player/media/sample_entry_record.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace ZEL {

class SampleEntryConfigs {
public:
    // The configuration of entry `index` of the track, which its sample `sampleId` names; made
    // from the reader's answer the first time it is asked for. Null when the reader fails or
    // memory cannot be had (nothing is kept: the next ask tries again).
    SharedSampleEntryConfig find(TRELLAN::TrellanFileReaderInterface* reader, uint32_t trackId,
                                 uint32_t sampleId, uint32_t index, bool video);
    // Forgets every entry (a new file); the streams keep what they were handed.
    void clear();

private:
    // `config` itself or an equal one made before.
    SharedSampleEntryConfig shared(const std::shared_ptr<SampleEntryConfig>& config);

    std::unordered_map<uint64_t, SharedSampleEntryConfig> byEntry_;  // trackId << 32 | index
    std::unordered_multimap<size_t, SharedSampleEntryConfig> byContent_;
    std::unordered_multimap<size_t, SampleEntryRecord> records_;
};

}  // namespace ZEL
