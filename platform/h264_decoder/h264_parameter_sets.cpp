/*
 * Walks a packet's NAL units, stores the parameter sets by id, and resolves the packet's first
 * slice through its picture parameter set to a picture description. Each table has a parallel flag
 * array that tells which ids are held. Units are handled in order, so a slice sees only the sets
 * in front of it; those behind it count from the next call.
 */
#include "platform/h264_decoder/h264_parameter_sets.h"

#include <algorithm>
#include <cstring>

#include "platform/h264_decoder/h264_unit_filter.h"

namespace vekplatform {
namespace {

constexpr uint8_t kNalTypeSliceNonIdr = 1;
constexpr uint8_t kNalTypeSliceIdr = 5;

// Widened before multiplying: 65536 by 131072 macroblocks, the most readSpsPicture lets through,
// is 2^33.
uint64_t macroblocks(const SpsPicture& sps) {
    return uint64_t(sps.widthMbs) * uint64_t(sps.heightMbs);
}

}  // namespace

H264ParameterSets::H264ParameterSets() {
    clear();
}

void H264ParameterSets::clear() {
    std::memset(sps_, 0, sizeof(sps_));
    std::memset(hasSps_, 0, sizeof(hasSps_));
    std::memset(ppsSps_, 0, sizeof(ppsSps_));
    std::memset(hasPps_, 0, sizeof(hasPps_));
    largest_ = 0;
}

bool H264ParameterSets::take(const uint8_t* data, size_t size, SpsPicture* used) {
    if (!data) return false;
    H264LengthUnits units(data, size);
    const uint8_t* nal = nullptr;
    size_t length = 0;
    bool sliceSeen = false, known = false, setsChanged = false;
    while (units.next(&nal, &length)) {
        const uint8_t type = nal[0] & 0x1f;
        if (type == kNalTypeSliceNonIdr || type == kNalTypeSliceIdr) {
            // Every slice of a picture activates the same sequence parameter set: the first of
            // the packet tells.
            if (sliceSeen) continue;
            sliceSeen = true;
            int pps = 0;
            // When the id is unreadable or not held, *used keeps what the caller had in it.
            known = readSlicePps(nal, length, &pps) && hasPps_[pps];
            if (known && used) *used = ppsSps_[pps];
            continue;
        }
        SpsPicture picture{};
        int ppsId = 0, spsId = 0;
        if (readSpsPicture(nal, length, &picture)) {
            takeSps(picture);
            setsChanged = true;
        } else if (readPpsReference(nal, length, &ppsId, &spsId)) {
            takePps(ppsId, spsId);
            setsChanged = true;
        }
    }
    if (setsChanged) findLargest();
    return known;
}

void H264ParameterSets::takeSps(const SpsPicture& sps) {
    sps_[sps.id] = sps;
    hasSps_[sps.id] = true;
}

void H264ParameterSets::takePps(int ppsId, int spsId) {
    if (!hasSps_[spsId]) return;
    ppsSps_[ppsId] = sps_[spsId];
    hasPps_[ppsId] = true;
}

void H264ParameterSets::findLargest() {
    uint64_t largest = 0;
    for (int i = 0; i < kSpsIds; ++i) {
        if (hasSps_[i]) largest = std::max(largest, macroblocks(sps_[i]));
    }
    // A replaced set may live on only here: if id 0 goes from 120x68 to 40x30 macroblocks, a
    // picture parameter set that took the first keeps the largest at 8160.
    for (int i = 0; i < kPpsIds; ++i) {
        if (hasPps_[i]) largest = std::max(largest, macroblocks(ppsSps_[i]));
    }
    // Capped before narrowing, since 2^33 cut to 32 bits would become 0.
    largest_ = static_cast<uint32_t>(std::min<uint64_t>(largest, kMaxFrameMacroblocks));
}

bool H264ParameterSets::anySps(SpsPicture* out) const {
    for (int i = 0; i < kSpsIds; ++i) {
        if (!hasSps_[i]) continue;
        if (out) *out = sps_[i];
        return true;
    }
    return false;
}

}  // namespace vekplatform
