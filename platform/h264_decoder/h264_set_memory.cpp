#include "platform/h264_decoder/h264_set_memory.h"

#include <algorithm>
#include <climits>

#include "platform/h264_decoder/h264_sps.h"
#include "platform/h264_decoder/h264_unit_filter.h"

namespace vekplatform {
namespace {

constexpr uint8_t kNalTypeSps = 7;
constexpr uint8_t kNalTypePps = 8;

void appendUnit(const std::vector<uint8_t>& unit, std::vector<uint8_t>* out) {
    for (int shift = 8 * (kUnitLengthBytes - 1); shift >= 0; shift -= 8) {
        out->push_back(uint8_t(uint64_t(unit.size()) >> shift));
    }
    out->insert(out->end(), unit.begin(), unit.end());
}

}  // namespace

struct H264SetMemory::Set {
    std::vector<uint8_t> unit;  // the NAL unit
    int slot = 0;
    // A picture parameter set's: the sequence parameter set it took as it came.
    SetRef sps;
};

H264SetMemory::H264SetMemory() = default;
H264SetMemory::~H264SetMemory() = default;

size_t H264SetMemory::costOf(const Set& set) {
    return kChangeOverheadBytes + set.unit.size() + (set.sps ? set.sps->unit.size() : 0);
}

bool H264SetMemory::sameSet(const Set* a, const Set* b) {
    if (!a || !b) return a == b;
    if (a->unit != b->unit) return false;
    if (!a->sps || !b->sps) return a->sps == b->sps;
    return a->sps->unit == b->sps->unit;
}

void H264SetMemory::observe(const uint8_t* units, size_t size, SetRef* last,
                            std::vector<int>* slots) {
    H264LengthUnits walk(units, size);
    const uint8_t* nal = nullptr;
    size_t length = 0;
    while (walk.next(&nal, &length)) {
        const uint8_t type = nal[0] & 0x1f;
        int slot = 0;
        SetRef sps;
        if (type == kNalTypeSps) {
            SpsPicture picture{};
            if (!readSpsPicture(nal, length, &picture)) continue;
            slot = picture.id;
        } else if (type == kNalTypePps) {
            int ppsId = 0, spsId = 0;
            if (!readPpsReference(nal, length, &ppsId, &spsId)) continue;
            // libavcodec refuses a picture parameter set that names a sequence parameter set it
            // does not hold, and keeps the one it had.
            if (!running_[spsId]) continue;
            slot = kSpsSlots + ppsId;
            sps = running_[spsId];
        } else {
            continue;
        }
        auto set = std::make_shared<Set>();
        set->unit.assign(nal, nal + length);
        set->slot = slot;
        set->sps = std::move(sps);
        running_[slot] = set;
        if (last) last[slot] = set;
        if (slots) slots->push_back(slot);
    }
}

void H264SetMemory::enterEntry(uint64_t entry, const uint8_t* sets, size_t size) {
    entry_ = entry;
    // Its sets take the place of those in band before them: the samples after them begin a run.
    runStartPending_ = continuing_;
    for (SetRef& set : entrySets_) set.reset();
    observe(sets, size, entrySets_);
}

void H264SetMemory::addEntrySets(const uint8_t* sets, size_t size) {
    observe(sets, size, entrySets_);
}

void H264SetMemory::flushed() {
    continuing_ = false;
    runStartPending_ = false;
}

void H264SetMemory::tookPacket(int64_t position, const uint8_t* units, size_t size) {
    if (runStartPending_) {
        runStarts_[position] = entry_;
        if (runStarts_.size() > kMaxRunStarts) runStarts_.erase(runStarts_.begin());
        runStartPending_ = false;
    }
    continuing_ = true;
    SetRef last[kSlots];
    std::vector<int> slots;
    observe(units, size, last, &slots);
    if (slots.empty()) return;
    // Several sets of one slot in a packet: the last one is what the packet leaves in force,
    // and the order the slots' last sets came in is the order to hand them over again.
    std::vector<size_t> lastAt(kSlots, 0);
    for (size_t i = 0; i < slots.size(); ++i) lastAt[slots[i]] = i;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (lastAt[slots[i]] == i) remember(position, slots[i], last[slots[i]]);
    }
}

int64_t H264SetMemory::runStartAt(int64_t position) const {
    auto it = runStarts_.upper_bound(position);
    if (it == runStarts_.begin()) return INT64_MIN;
    return std::prev(it)->first;
}

const H264SetMemory::Change* H264SetMemory::inForce(int slot, int64_t position,
                                                    int64_t runStart) const {
    const Change* latest = nullptr;
    auto it = changes_.lower_bound({slot, position});
    if (it != changes_.begin() && std::prev(it)->first.first == slot) {
        latest = &std::prev(it)->second;
    }
    const Change& folded = folded_[slot];
    if (folded.set && folded.position < position &&
        (!latest || folded.position > latest->position)) {
        latest = &folded;
    }
    // A change of an earlier run, or one read with another entry (a run whose start was never
    // read), is not in force here: the entry's set is.
    if (!latest || latest->position < runStart || latest->entry != entry_) return nullptr;
    return latest;
}

void H264SetMemory::remember(int64_t position, int slot, const SetRef& set) {
    if (changes_.count({slot, position})) return;  // the sample was read before
    const Change* current = inForce(slot, position, runStartAt(position));
    const Set* before = current ? current->set.get() : entrySets_[slot].get();
    if (sameSet(before, set.get())) return;
    Change change;
    change.position = position;
    change.order = ++order_;
    change.entry = entry_;
    change.set = set;
    changes_.emplace(std::make_pair(slot, position), std::move(change));
    byPosition_.emplace(position, slot);
    changeBytes_ += costOf(*set);
    while (changeBytes_ > kMaxChangeBytes && !byPosition_.empty()) foldEarliest();
}

void H264SetMemory::foldEarliest() {
    const std::pair<int64_t, int> earliest = *byPosition_.begin();
    byPosition_.erase(byPosition_.begin());
    auto it = changes_.find({earliest.second, earliest.first});
    if (it == changes_.end()) return;
    Change& folded = folded_[earliest.second];
    if (!folded.set || folded.position <= it->second.position) folded = it->second;
    changeBytes_ -= costOf(*it->second.set);
    changes_.erase(it);
}

std::vector<uint8_t> H264SetMemory::setsInForce(int64_t position, const uint8_t* entrySets,
                                                size_t size) {
    // The entry's sets go in first.
    observe(entrySets, size, nullptr);
    const int64_t runStart = runStartAt(position);
    std::vector<const Change*> changes;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (const Change* change = inForce(slot, position, runStart)) changes.push_back(change);
    }
    std::sort(changes.begin(), changes.end(), [](const Change* a, const Change* b) {
        return a->position != b->position ? a->position < b->position : a->order < b->order;
    });
    std::vector<uint8_t> out;
    auto hand = [&](const SetRef& set) {
        appendUnit(set->unit, &out);
        running_[set->slot] = set;
    };
    for (const Change* change : changes) {
        const SetRef& sps = change->set->sps;
        // A picture parameter set takes the sequence parameter set of its id that libavcodec
        // holds as it comes: the one it took as it came in the stream.
        if (sps && !sameSet(running_[sps->slot].get(), sps.get())) hand(sps);
        hand(change->set);
    }
    // Sequence parameter sets handed for the picture parameter sets above that have been
    // followed by another of their id.
    for (const Change* change : changes) {
        const SetRef& set = change->set;
        if (set->slot < kSpsSlots && !sameSet(running_[set->slot].get(), set.get())) hand(set);
    }
    return out;
}

void H264SetMemory::clear() {
    for (SetRef& set : running_) set.reset();
    for (SetRef& set : entrySets_) set.reset();
    for (Change& change : folded_) change = Change();
    entry_ = 0;
    changes_.clear();
    byPosition_.clear();
    runStarts_.clear();
    continuing_ = false;
    runStartPending_ = false;
    order_ = 0;
    changeBytes_ = 0;
}

}  // namespace vekplatform
