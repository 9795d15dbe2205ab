#include "platform/h264_decoder/h264_held_sets.h"

#include "platform/h264_decoder/h264_sps.h"
#include "platform/h264_decoder/h264_unit_filter.h"

namespace vekplatform {
namespace {

void appendUnit(const std::vector<uint8_t>& unit, std::vector<uint8_t>* out) {
    for (int shift = 8 * (kUnitLengthBytes - 1); shift >= 0; shift -= 8) {
        out->push_back(uint8_t(uint64_t(unit.size()) >> shift));
    }
    out->insert(out->end(), unit.begin(), unit.end());
}

}  // namespace

void H264HeldSets::take(const uint8_t* data, size_t size) {
    if (!data) return;
    H264LengthUnits units(data, size);
    const uint8_t* nal = nullptr;
    size_t length = 0;
    while (units.next(&nal, &length)) {
        // The sets libavcodec keeps, as H264ParameterSets tells them: a set it cannot read
        // leaves the one held under its id, and a picture parameter set that names a sequence
        // parameter set not held is refused.
        SpsPicture picture{};
        int ppsId = 0, spsId = 0;
        if (readSpsPicture(nal, length, &picture)) {
            sps_[picture.id] = std::make_shared<const std::vector<uint8_t>>(nal, nal + length);
        } else if (readPpsReference(nal, length, &ppsId, &spsId) && sps_[spsId]) {
            pps_[ppsId] = std::make_shared<const std::vector<uint8_t>>(nal, nal + length);
            ppsSps_[ppsId] = sps_[spsId];
        }
    }
}

void H264HeldSets::replay(std::vector<uint8_t>* out) const {
    for (int i = 0; i < kPpsIds; ++i) {
        if (!pps_[i]) continue;
        appendUnit(*ppsSps_[i], out);
        appendUnit(*pps_[i], out);
    }
    for (const Unit& sps : sps_) {
        if (sps) appendUnit(*sps, out);
    }
}

void H264HeldSets::clear() {
    for (Unit& u : sps_) u.reset();
    for (Unit& u : pps_) u.reset();
    for (Unit& u : ppsSps_) u.reset();
}

}  // namespace vekplatform
