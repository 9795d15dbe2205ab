/*
 * Turns a sample entry's decoder configuration, asked of the reader, into a shared object found
 * again by track and entry index. A lookup that misses builds the configuration, then passes it
 * through two content tables: first its record is swapped for an equal one already held, then the
 * whole is matched against earlier configurations. That order matters, because the second step
 * hashes and compares records by address.
 */
#include "player/media/trellan_parser_configs.h"

#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <utility>

namespace ZEL {

namespace {

size_t hashBytes(const uint8_t* data, uint64_t size, size_t seed) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    return std::hash<std::string_view>{}(bytes) ^ (seed + 0x9e3779b97f4a7c15ULL + (seed << 6));
}

size_t hashOf(const SampleEntryConfig& config) {
    size_t h = config.count;
    for (uint32_t i = 0; i < config.count; ++i) {
        h = hashBytes(config.entries[i].data.elements, config.entries[i].data.size(),
                      h ^ config.entries[i].type);
    }
    // Records are shared before: an equal one is the same object.
    return h ^ std::hash<const void*>{}(config.record.get());
}

// The size test keeps memcmp from being called on empty arrays, whose pointers may be null.
bool sameBytes(const TRELLAN::DynArray<uint8_t>& a, const TRELLAN::DynArray<uint8_t>& b) {
    return a.size() == b.size() &&
           (a.size() == 0 || std::memcmp(a.elements, b.elements, a.size()) == 0);
}

// Records are compared as pointers, so both sides must already have been through the record step
// of shared(); equal bytes in two separate objects would count as different.
bool sameConfig(const SampleEntryConfig& a, const SampleEntryConfig& b) {
    if (a.count != b.count || a.record != b.record) return false;
    for (uint32_t i = 0; i < a.count; ++i) {
        if (a.entries[i].type != b.entries[i].type ||
            !sameBytes(a.entries[i].data, b.entries[i].data)) {
            return false;
        }
    }
    return true;
}

}  // namespace

SharedSampleEntryConfig SampleEntryConfigs::find(TRELLAN::TrellanFileReaderInterface* reader,
                                                 uint32_t trackId, uint32_t sampleId,
                                                 uint32_t index, bool video) {
    // Track 2, index 3 gives 0x200000003. Neither sampleId nor video is part of the key, so the
    // first call for an entry settles the answer for later ones.
    const uint64_t key = (uint64_t{trackId} << 32) | index;
    const auto known = byEntry_.find(key);
    if (known != byEntry_.end()) return known->second;
    TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo> entries;
    if (!reader || reader->GetDecoderConfiguration(trackId, sampleId, entries) != TRELLAN::kOk) {
        return nullptr;
    }
    try {
        SharedSampleEntryConfig config = shared(makeSampleEntryConfig(std::move(entries), video));
        if (config) byEntry_.emplace(key, config);
        return config;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

SharedSampleEntryConfig SampleEntryConfigs::shared(
    const std::shared_ptr<SampleEntryConfig>& config) {
    if (!config) return nullptr;
    if (config->record) {
        const size_t h = hashBytes(config->record->data(), config->record->size(), 0);
        const auto range = records_.equal_range(h);
        bool found = false;
        for (auto it = range.first; it != range.second && !found; ++it) {
            // Different records can have the same hash, so the bytes decide.
            if (*it->second != *config->record) continue;
            config->record = it->second;
            found = true;
        }
        if (!found) records_.emplace(h, config->record);
    }
    const size_t h = hashOf(*config);
    const auto range = byContent_.equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
        if (sameConfig(*it->second, *config)) return it->second;
    }
    // From here on the configuration must not change, or its stored hash would no longer match its
    // content.
    byContent_.emplace(h, config);
    return config;
}

void SampleEntryConfigs::clear() {
    // Track ids and indexes can recur in another file, so stale keys would return the wrong
    // configuration.
    byEntry_.clear();
    byContent_.clear();
    records_.clear();
}

}  // namespace ZEL
