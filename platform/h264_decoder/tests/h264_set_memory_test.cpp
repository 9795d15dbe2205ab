// The in-band parameter sets in force at a sample after a flush, as a play from the start has
// them there: the runs of sample entries, the order a picture parameter set needs its sequence
// parameter set in, and what a stream that changes its sets at every sample costs.
#include "platform/h264_decoder/h264_set_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/h264_decoder/tests/h264_test_units.h"

namespace {

using vekplatform::H264SetMemory;
using vektest::Bytes;
using vektest::lengths;
using vektest::ppsOf;
using vektest::sliceOf;
using vektest::spsOf;

// Two streams' sets of the same ids (their pictures 20 x 10 and 40 x 20 macroblocks), a picture
// parameter set that differs from another of its id only in its entropy coder (a stale
// configuration's), and a 10-bit sequence parameter set.
const Bytes kSpsA = spsOf(0, 20, 10);
const Bytes kSpsB = spsOf(0, 40, 20);
const Bytes kSpsC = spsOf(0, 60, 30);
const Bytes kSps10 = spsOf(0, 20, 10, 10);
const Bytes kPps = ppsOf(0, 0);
const Bytes kPpsCabac = ppsOf(0, 0, true);
const Bytes kIdr = sliceOf(0, true);
const Bytes kSlice = sliceOf(0);

struct Step {
    enum Kind { kEntry, kPacket, kFlush } kind;
    int64_t position;  // kPacket: the sample's number
    uint64_t entry;    // kEntry: which one
    Bytes units;       // in length form
};
Step entry(uint64_t id, std::initializer_list<Bytes> sets) {
    return {Step::kEntry, 0, id, lengths(sets)};
}
// An entry without sets (its samples bring them).
Step bareEntry(uint64_t id) {
    return {Step::kEntry, 0, id, {}};
}
Step packet(int64_t position, std::initializer_list<Bytes> units) {
    return {Step::kPacket, position, 0, lengths(units)};
}
Step flush() {
    return {Step::kFlush, 0, 0, {}};
}

struct InForceCase {
    const char* what;
    std::vector<Step> steps;
    int64_t target;    // the sample of the first packet after the last flush
    Bytes expected;    // the sets to hand after the entry's, in length form
    int changes = -1;  // changes remembered (-1: not checked)
};

TEST(H264SetMemory, SetsInForceAreThoseAPlayFromTheStartHasThere) {
    // A clip whose first part's sets are its entry's and whose second part, from sample 15 on,
    // brings other sets of the same ids in band.
    const std::vector<Step> twoParts = {entry(1, {kSpsA, kPps}), packet(0, {kIdr}),
                                        packet(1, {kSlice}),     packet(15, {kSpsB, kPps, kIdr}),
                                        packet(16, {kSlice}),    flush()};
    // A stale entry (CAVLC where the slices are CABAC), the right sets in band in sample 0 only.
    const std::vector<Step> stale = {entry(1, {kSpsA, kPps}), packet(0, {kSpsA, kPpsCabac, kIdr}),
                                     packet(1, {kSlice})};
    auto with = [](std::vector<Step> steps, std::initializer_list<Step> more) {
        steps.insert(steps.end(), more);
        return steps;
    };
    const InForceCase cases[] = {
        {"back before a change of in-band sets: the entry's alone", twoParts, 0, {}, 2},
        {"the same, a sample before the change", twoParts, 14, {}},
        {"past the change: the sets it brought", twoParts, 30, lengths({kSpsB, kPps})},
        {"sets repeated in front of every key frame are remembered once",
         with(twoParts, {packet(30, {kSpsB, kPps, kIdr}), packet(45, {kSpsB, kPps, kIdr})}), 60,
         lengths({kSpsB, kPps}), 2},
        {"a stale entry's right set from the first sample holds beyond what was read",
         with(stale, {flush()}), 90, lengths({kPpsCabac})},
        {"a sample read again adds nothing",
         with(stale, {flush(), packet(0, {kSpsA, kPpsCabac, kIdr}), flush()}), 90,
         lengths({kPpsCabac}), 1},
        {"a sequence parameter set alone after the picture parameter set: the picture parameter "
         "set goes behind the one it took",
         {bareEntry(1), packet(0, {kSpsA, kPps, kIdr}), packet(50, {kSps10, kSlice}), flush()},
         60,
         lengths({kSpsA, kPps, kSps10})},
        {"several sets of one id in a packet: the last, in the packet's order",
         {entry(1, {kSpsA, kPps}), packet(10, {kSpsB, kPpsCabac, kSpsC, kIdr}), flush()},
         20,
         lengths({kSpsB, kPpsCabac, kSpsC})},
        {"a new entry between two packets starts a run: the sets before it do not apply",
         with(stale, {entry(2, {kSpsB, kPps}), packet(2, {kSlice}), flush()}),
         5,
         {}},
        {"back into the first entry: the sets of its own run",
         with(stale,
              {entry(2, {kSpsB, kPps}), packet(2, {kSlice}), flush(), entry(1, {kSpsA, kPps})}),
         1, lengths({kPpsCabac})},
        {"an entry whose run start was never read: the sets of another entry stop the look back",
         with(stale, {flush(), entry(2, {kSpsB, kPps}), packet(40, {kIdr}), flush()}),
         50,
         {}},
        {"the same entry handed again between packets: a run of its sets",
         with(stale, {entry(1, {kSpsA, kPps}), packet(90, {kIdr}), flush()}),
         120,
         {}},
    };
    for (const InForceCase& c : cases) {
        H264SetMemory memory;
        Bytes entrySets;
        for (const Step& s : c.steps) {
            if (s.kind == Step::kEntry) {
                entrySets = s.units;
                memory.enterEntry(s.entry, entrySets.data(), entrySets.size());
            } else if (s.kind == Step::kPacket) {
                memory.tookPacket(s.position, s.units.data(), s.units.size());
            } else {
                memory.flushed();
            }
        }
        if (c.changes >= 0) {
            EXPECT_EQ(memory.changeCount(), size_t(c.changes)) << c.what;
        }
        EXPECT_EQ(memory.setsInForce(c.target, entrySets.data(), entrySets.size()), c.expected)
            << c.what;
    }
}

// A hostile stream alternates a set at every sample: the changes stay within their budget, a
// seek near where the reading got still finds the sets of the sample before it, and the right
// set a stale entry's first sample brought, long folded, still holds.
TEST(H264SetMemory, SetsThatChangeAtEverySampleCostTheBudgetAndNoMore) {
    // Sequence parameter sets of id 1 (which no picture parameter set names), small and of
    // 8,000 bytes (zero bytes after the stop bit), the largest kind.
    Bytes bigA = spsOf(1, 20, 10), bigB = spsOf(1, 40, 20);
    bigA.resize(8000, 0);
    bigB.resize(8000, 0);
    struct CostCase {
        const char* what;
        Bytes first, second;  // the set samples of even and odd numbers carry
    };
    const CostCase cases[] = {
        {"small sets", spsOf(1, 20, 10), spsOf(1, 40, 20)},
        {"sets of 8,000 bytes", bigA, bigB},
    };
    const Bytes entrySets = lengths({kSpsA, kPps});  // stale: CAVLC
    constexpr int64_t kSamples = 10000;
    for (const CostCase& c : cases) {
        H264SetMemory memory;
        memory.enterEntry(1, entrySets.data(), entrySets.size());
        size_t most = 0;
        for (int64_t i = 0; i < kSamples; ++i) {
            const Bytes& set = i % 2 ? c.second : c.first;
            const Bytes sample = i == 0 ? lengths({kPpsCabac, set, kIdr}) : lengths({set, kSlice});
            memory.tookPacket(i, sample.data(), sample.size());
            most = std::max(most, memory.changeBytes());
        }
        EXPECT_LE(most, H264SetMemory::kMaxChangeBytes) << c.what;
        memory.flushed();
        // The last sample carried the second set, the one before it the first.
        EXPECT_EQ(memory.setsInForce(kSamples, entrySets.data(), entrySets.size()),
                  lengths({kPpsCabac, c.second}))
            << c.what;
        EXPECT_EQ(memory.setsInForce(kSamples - 1, entrySets.data(), entrySets.size()),
                  lengths({kPpsCabac, c.first}))
            << c.what;
    }
}

}  // namespace
