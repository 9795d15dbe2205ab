// What of a packet goes on to libavcodec, form by form: which unit types, how many slices and
// other units, and the bytes of the units kept; and the slice bound the stream's sequence
// parameter sets give.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "platform/h264_decoder/h264_parameter_sets.h"
#include "platform/h264_decoder/h264_unit_filter.h"
#include "platform/h264_decoder/tests/h264_test_units.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vekplatform::findH264StartCode;
using vekplatform::H264KeptUnits;
using vekplatform::H264ParameterSets;
using vekplatform::H264UnitBounds;
using vekplatform::kMaxFrameMacroblocks;
using vekplatform::kMaxPictureSetBytes;
using vekplatform::kMaxPictureSets;
using vekplatform::kMaxSequenceSetBytes;
using vekplatform::kMaxSequenceSets;
using vekplatform::kMaxSideBytes;
using vekplatform::kMaxSideUnits;
using vektest::lengths;
using vektest::ppsOf;
using vektest::spsOf;

Bytes filtered(const Bytes& in, uint32_t maxSlices = 1000, int lengthSize = 4) {
    H264UnitBounds bounds;
    bounds.lengthSize = lengthSize;
    bounds.maxSlices = maxSlices;
    const H264KeptUnits kept(in.data(), in.size(), bounds);
    Bytes out(kept.size());
    kept.write(out.data());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 320 x 160 (20 x 10 macroblocks), baseline profile, id 0.
const Bytes kSps = {0x67, 0x42, 0x00, 0x1e, 0xda, 0x05, 0x0a, 0xc8};

// Every form in, the length form with 4-byte lengths out: the units libavcodec would read from
// the packet, less those it has no use for.
TEST(H264UnitFilter, UnitsKeptInEveryFormGoOnInLengthForm) {
    struct Case {
        const char* what;
        Bytes in;
        Bytes expected;
        int lengthSize;
    };
    const Case cases[] = {
        {"length form: delimiter, filler, reserved types out",
         lengths({{0x09, 0xF0}, {0x0C, 0xFF, 0x80}, {0x17}, {0x1F}, {0x65, 0x88}, {0x06, 5}}),
         lengths({{0x65, 0x88}, {0x06, 5}}), 4},
        {"length form with 2-byte lengths",
         {0, 2, 0x65, 0x88, 0, 1, 0x09, 0, 2, 0x41, 0x9A},
         lengths({{0x65, 0x88}, {0x41, 0x9A}}),
         2},
        {"start-code form: a unit ends before the zero bytes in front of the next code",
         {0,    0,    0, 1, 0x09, 0xF0, 0,    0, 1, 0x67, 1, 0, 0,    0,    1,
          0x0C, 0xFF, 0, 0, 1,    0x41, 0x9A, 0, 0, 0,    0, 1, 0x41, 0x9B, 0},
         lengths({{0x67, 1}, {0x41, 0x9A}, {0x41, 0x9B, 0}}),
         4},
        {"start-code form: bytes before the first code belong to no unit",
         {7, 7, 0, 0, 1, 0x41, 0x9A},
         lengths({{0x41, 0x9A}}),
         4},
        {"start-code form: 00 00 02 and 00 00 03 start nothing",
         {0, 0, 1, 0x41, 0, 0, 2, 0, 0, 3, 1},
         lengths({{0x41, 0, 0, 2, 0, 0, 3, 1}}),
         4},
        {"start codes inside a unit of the length form begin units of their own, as libavcodec "
         "reads them",
         lengths({{0x65, 0x88, 0, 0, 0, 1, 0x0C, 0xFF, 0, 0, 1, 0x06, 5, 0, 0, 1, 0x41, 7}}),
         lengths({{0x65, 0x88}, {0x06, 5}, {0x41, 7}}), 4},
        {"a unit of the length form that starts with a start code",
         lengths({{0, 0, 1, 0x41, 7}, {0x41, 8}}), lengths({{0x41, 7}, {0x41, 8}}), 4},
        {"lengths that do not walk are read as start codes: a flood of one-byte filler units "
         "in length form, then a length past the end",
         cat({lengths({{0x0C}, {0x0C}, {0x0C}}), {0, 0, 0xFF, 0xFF}}),
         {},
         4},
        {"a packet of filler only gives nothing", lengths({{0x0C}, {0x0C}}), {}, 4},
        // libavcodec reads no unit from fewer than four bytes after the last one, whatever the
        // length size; zero padding of any length after the last unit holds none either; a zero
        // length field before other bytes, or a field with nothing after it, fails its packet.
        {"a tail of three zero bytes holds no unit", cat({lengths({{0x65, 0x88}}), {0, 0, 0}}),
         lengths({{0x65, 0x88}}), 4},
        {"nor do three bytes that read as a length and a unit with 2-byte lengths",
         {0, 2, 0x65, 0x88, 0, 1, 0x41},
         lengths({{0x65, 0x88}}),
         2},
        {"a tail of four zero bytes is padding too", cat({lengths({{0x65, 0x88}}), {0, 0, 0, 0}}),
         lengths({{0x65, 0x88}}), 4},
        {"five zero bytes after the last unit with 2-byte lengths",
         {0, 2, 0x65, 0x88, 0, 0, 0, 0, 0},
         lengths({{0x65, 0x88}}),
         2},
        {"a zero length field before more units: no length form, and no start code in it",
         cat({lengths({{0x65, 0x88}}), {0, 0, 0, 0}, lengths({{0x41, 0x9A}})}),
         {},
         4},
        {"a length field with nothing after it",
         cat({lengths({{0x65, 0x88}}), {0, 0, 0, 1}}),
         {},
         4},
        {"extension units kept", lengths({{0x0E, 1}, {0x0F, 2}, {0x13, 3}}),
         lengths({{0x0E, 1}, {0x0F, 2}, {0x13, 3}}), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(filtered(c.in, 1000, c.lengthSize), c.expected) << c.what;
}

// Slices beyond the macroblocks of the largest picture known, SEI units beyond kMaxSideUnits,
// and SEI units larger than their budget are left out.
TEST(H264UnitFilter, UnitsBeyondWhatAPictureHoldsAreLeftOut) {
    Bytes slices;
    for (int i = 0; i < 300; ++i) slices = cat({slices, lengths({{0x41, uint8_t(i)}})});
    EXPECT_EQ(filtered(slices, 200).size(), 200u * 6);
    // A sequence parameter set in the packet raises the bound to its picture's 200 macroblocks.
    EXPECT_EQ(filtered(cat({lengths({kSps}), slices}), 1).size(), kSps.size() + 4 + 200u * 6);

    Bytes sei;
    for (uint32_t i = 0; i < kMaxSideUnits + 100; ++i) sei = cat({sei, lengths({{0x06, 1}})});
    const Bytes kept = filtered(cat({sei, lengths({{0x65, 0x88}})}));
    EXPECT_EQ(kept.size(), kMaxSideUnits * 6 + 6u);
    EXPECT_EQ(Bytes(kept.end() - 2, kept.end()), (Bytes{0x65, 0x88}));

    Bytes large(kMaxSideBytes + 1, 0x80);
    large[0] = 0x06;
    Bytes edge(kMaxSideBytes, 0x80);
    edge[0] = 0x06;
    EXPECT_EQ(filtered(lengths({large, {0x41, 1}})), lengths({{0x41, 1}}));
    EXPECT_EQ(filtered(lengths({edge})).size(), kMaxSideBytes + 4);
    // A slice of any size goes on.
    large[0] = 0x65;
    EXPECT_EQ(filtered(lengths({large})).size(), large.size() + 4);
}

Bytes unit(uint8_t header, size_t size) {
    Bytes u(size, 0x80);
    u[0] = header;
    return u;
}

struct BudgetCase {
    const char* what;
    std::vector<Bytes> units;
    std::vector<size_t> kept;  // indices into units
};

void expectKept(const BudgetCase& c) {
    Bytes in, expected;
    for (size_t i = 0; i < c.units.size(); ++i) {
        in = cat({in, lengths({c.units[i]})});
        for (size_t k : c.kept) {
            if (k == i) expected = cat({expected, lengths({c.units[i]})});
        }
    }
    EXPECT_TRUE(filtered(in) == expected) << c.what;
}

// SEI and extension units share one budget of bytes a packet: user data of a megabyte, unit
// after unit, would otherwise be copied into every picture libavcodec decodes from the packet.
// Slices count for nothing against it.
TEST(H264UnitFilter, SeiUnitsShareOneBudgetOfBytes) {
    const size_t whole = kMaxSideBytes, quarter = kMaxSideBytes / 4;
    const Bytes slice = unit(0x65, 8);
    const BudgetCase cases[] = {
        {"one unit of the whole budget", {unit(0x06, whole), slice}, {0, 1}},
        {"one unit a byte past it", {unit(0x06, whole + 1), slice}, {1}},
        {"a megabyte of user data, again and again: the first",
         {unit(0x06, whole), unit(0x06, whole), unit(0x06, whole), slice},
         {0, 3}},
        {"a unit that no longer fits is passed over, a smaller one after it still fits",
         {unit(0x06, 3 * quarter), unit(0x06, quarter + 1), unit(0x0E, 16), slice},
         {0, 2, 3}},
        {"slices count for nothing",
         {unit(0x06, whole), unit(0x65, 2 * whole), unit(0x41, 8)},
         {0, 1, 2}},
    };
    for (const BudgetCase& c : cases) expectKept(c);
}

// Parameter sets are bounded by their ids and their syntax, apart from the SEI's budget: SEI in
// front of a key frame's sets (which H.264 allows) crowded them out, and the stream was refused.
TEST(H264UnitFilter, ParameterSetsHaveABoundOfTheirOwn) {
    const Bytes slice = unit(0x65, 8);
    const Bytes sps = unit(0x67, 16), pps = unit(0x68, 8);
    std::vector<Bytes> manySei(kMaxSideUnits, unit(0x06, 40));
    manySei.insert(manySei.end(), {sps, pps, slice});
    std::vector<size_t> allKept(manySei.size());
    for (size_t i = 0; i < allKept.size(); ++i) allKept[i] = i;
    // One set of each kind more than libavcodec holds, then a slice.
    std::vector<Bytes> sets(kMaxSequenceSets + 1, sps);
    sets.insert(sets.end(), kMaxPictureSets + 1, pps);
    sets.push_back(slice);
    std::vector<size_t> setsKept;
    for (size_t i = 0; i < sets.size(); ++i) {
        if (i != kMaxSequenceSets && i != sets.size() - 2) setsKept.push_back(i);
    }
    const BudgetCase cases[] = {
        {"user data of the whole budget in front of the sets",
         {unit(0x06, kMaxSideBytes), sps, pps, slice},
         {0, 1, 2, 3}},
        {"as many SEI units as are kept, in front of the sets", manySei, allKept},
        {"sets beyond the ids libavcodec holds", sets, setsKept},
        {"sets of the longest size there is",
         {unit(0x67, kMaxSequenceSetBytes), unit(0x68, kMaxPictureSetBytes), slice},
         {0, 1, 2}},
        {"sets a byte longer",
         {unit(0x67, kMaxSequenceSetBytes + 1), unit(0x68, kMaxPictureSetBytes + 1), slice},
         {2}},
    };
    for (const BudgetCase& c : cases) expectKept(c);
}

Bytes zeroPadded(const Bytes& unit, size_t size) {
    Bytes out = unit;
    out.resize(size, 0);
    return out;
}

// Zero bytes after a set's stop bit are no part of its syntax: the set goes on without them, and
// its bound holds for what is left (a configuration record that padded its sets past the bound
// was refused). Other units keep their zero bytes, as libavcodec reads them.
TEST(H264UnitFilter, SetsAreBoundedByTheirSyntaxNotTheirZeroPadding) {
    const Bytes pps = ppsOf(0, 0);
    const Bytes slice = {0x65, 0x88, 0x80, 0, 0};
    struct Case {
        const char* what;
        Bytes in;
        Bytes expected;
    };
    const Case cases[] = {
        {"length form, each padded a byte past its bound",
         lengths({zeroPadded(kSps, kMaxSequenceSetBytes + 1),
                  zeroPadded(pps, kMaxPictureSetBytes + 1), slice}),
         lengths({kSps, pps, slice})},
        {"padded to 64 KiB, as far as a record's size field goes",
         lengths({zeroPadded(kSps, 65535), zeroPadded(pps, 65535)}), lengths({kSps, pps})},
        {"start-code form, the last unit of the packet padded",
         cat({{0, 0, 0, 1}, kSps, {0, 0, 1}, zeroPadded(pps, kMaxPictureSetBytes + 8)}),
         lengths({kSps, pps})},
        {"a set whose syntax runs past the bound before its zeros",
         lengths({zeroPadded(unit(0x67, kMaxSequenceSetBytes + 1), kMaxSequenceSetBytes + 9),
                  zeroPadded(unit(0x68, kMaxPictureSetBytes + 1), kMaxPictureSetBytes + 9)}),
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(filtered(c.in), c.expected) << c.what;
    // A padded set still raises the slice bound to its picture's 200 macroblocks.
    Bytes slices;
    for (int i = 0; i < 300; ++i) slices = cat({slices, lengths({{0x41, uint8_t(i)}})});
    EXPECT_EQ(filtered(cat({lengths({zeroPadded(kSps, 9000)}), slices}), 1).size(),
              kSps.size() + 4 + 200u * 6);
}

// Start codes are found at every place, whatever the bytes around them: against a search byte
// by byte over bytes of few values (zeros, 01 and what lies near them), at every length and
// offset that the search's steps of sixteen bytes and its scalar tail meet.
TEST(H264UnitFilter, StartCodesAreFoundWhereverTheyLie) {
    const auto naive = [](const uint8_t* p, size_t n) {
        for (size_t i = 0; i + 3 <= n; ++i) {
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
        }
        return n;
    };
    const uint8_t values[] = {0, 0, 0, 1, 1, 2, 3, 0x80, 0xFF};
    std::mt19937 random(7);
    Bytes bytes(80);
    for (int round = 0; round < 20000; ++round) {
        for (uint8_t& b : bytes) b = values[random() % sizeof(values)];
        const size_t offset = random() % 8, size = random() % (bytes.size() - offset + 1);
        ASSERT_EQ(findH264StartCode(bytes.data() + offset, size),
                  naive(bytes.data() + offset, size))
            << "round " << round;
    }
    // One code at each place of a long run of zeros or of 01 bytes.
    for (uint8_t fill : {0, 1}) {
        for (size_t at = 0; at + 3 <= 70; ++at) {
            Bytes run(70, fill);
            run[at] = run[at + 1] = 0;
            run[at + 2] = 1;
            if (fill == 0) std::fill(run.begin() + at + 3, run.end(), uint8_t(2));
            ASSERT_EQ(findH264StartCode(run.data(), run.size()), naive(run.data(), run.size()))
                << "fill " << int(fill) << ", code at " << at;
        }
    }
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The least CPU time of a few filterings of a packet the filter keeps nothing of (the least is
// the one the machine's load disturbed least).
double filterSeconds(const Bytes& packet) {
    H264UnitBounds bounds;
    bounds.lengthSize = 4;
    bounds.maxSlices = 1000;
    double least = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double start = threadCpuSeconds();
        const H264KeptUnits kept(packet.data(), packet.size(), bounds);
        least = std::min(least, threadCpuSeconds() - start);
        EXPECT_EQ(kept.size(), 0u);
    }
    return least;
}

// A unit is searched for start codes at one pace whatever its bytes hold: a filler unit of 01
// bytes, each of which stopped the search for the byte after it, took 30 times as long as one
// of FF bytes (a 400 MB unit held a file's opening for 22 s). Four times the time of the FF
// bytes and 20 ms leave room for a loaded machine, and none for a search that stops at each
// byte.
TEST(H264UnitFilter, UnitsOfAnyBytesAreSearchedAtOnePace) {
    constexpr size_t kUnitBytes = 16 << 20;
    // One filler unit behind its 4-byte length.
    const auto fillerOf = [](uint8_t value) {
        Bytes packet(4 + kUnitBytes, value);
        for (int i = 0; i < 4; ++i) packet[i] = uint8_t(kUnitBytes >> (24 - 8 * i));
        packet[4] = 0x0C;
        return packet;
    };
    const double ff = filterSeconds(fillerOf(0xFF));
    for (uint8_t value : {0x01, 0x00}) {
        const double seconds = filterSeconds(fillerOf(value));
        EXPECT_LE(seconds, 4 * ff + 0.020)
            << "bytes " << int(value) << ": " << seconds << " s, FF bytes " << ff << " s";
    }
}

// The slice bound is the largest picture the stream's sequence parameter sets declare, whatever
// their ids, and never more than H.264 allows: a set no slice uses may declare billions of
// macroblocks.
TEST(H264UnitFilter, SliceBoundIsTheLargestPictureDeclaredUpToTheLevelMaximum) {
    struct BoundCase {
        const char* what;
        Bytes sets;  // NAL units as the decoder hands them on
        uint32_t bound;
    };
    const BoundCase cases[] = {
        {"no set yet", {}, 0},
        {"one set, id 0", lengths({kSps}), 200},
        {"the set of id 0 is the larger", lengths({spsOf(0, 40, 30), spsOf(3, 20, 10)}), 1200},
        {"an 8K set beside it", lengths({kSps, spsOf(1, 512, 272)}), 139264},
        {"a set of 65,536 x 131,072 macroblocks", lengths({kSps, spsOf(1, 65536, 131072)}),
         kMaxFrameMacroblocks},
        {"one just past the largest picture", lengths({spsOf(5, 512, 273)}), kMaxFrameMacroblocks},
        {"a set replaced by a smaller one of its id", lengths({spsOf(0, 65536, 65536), kSps}), 200},
    };
    for (const BoundCase& c : cases) {
        H264ParameterSets sets;
        sets.take(c.sets.data(), c.sets.size(), nullptr);
        EXPECT_EQ(sets.largestPicture(), c.bound) << c.what;
    }
    // A set in the packet itself raises the filter's bound up to the same maximum.
    Bytes packet = lengths({spsOf(1, 65536, 131072)});
    for (uint32_t i = 0; i < kMaxFrameMacroblocks + 1000; ++i) {
        packet.insert(packet.end(), {0, 0, 0, 1, 0x41});
    }
    const Bytes kept = filtered(packet, 200);
    EXPECT_EQ(kept.size(), packet.size() - 1000 * 5);
}

}  // namespace
