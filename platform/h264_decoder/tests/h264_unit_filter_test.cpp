// What of a packet goes on to libavcodec, form by form: which unit types, how many slices and
// other units, and the bytes of the units kept; and the slice bound the stream's sequence
// parameter sets give.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/h264_decoder/h264_parameter_sets.h"
#include "platform/h264_decoder/h264_unit_filter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vekplatform::filterH264Units;
using vekplatform::H264ParameterSets;
using vekplatform::H264UnitBounds;
using vekplatform::kMaxFrameMacroblocks;
using vekplatform::kMaxSideBytes;
using vekplatform::kMaxSideUnits;

Bytes filtered(const Bytes& in, uint32_t maxSlices = 1000, int lengthSize = 4) {
    H264UnitBounds bounds;
    bounds.lengthSize = lengthSize;
    bounds.maxSlices = maxSlices;
    Bytes out(filterH264Units(in.data(), in.size(), bounds, nullptr));
    EXPECT_EQ(filterH264Units(in.data(), in.size(), bounds, out.data()), out.size());
    return out;
}

Bytes lengths(std::initializer_list<Bytes> units) {
    Bytes out;
    for (const Bytes& u : units) {
        const uint32_t n = uint32_t(u.size());
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(n >> shift));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 320 x 160 (20 x 10 macroblocks), baseline profile, id 0.
const Bytes kSps = {0x67, 0x42, 0x00, 0x1e, 0xda, 0x05, 0x0a, 0xc8};

// A baseline sequence parameter set of the given id declaring widthMbs x heightMbs macroblocks;
// more than 65,536 rows are coded as field pairs (frame_mbs_only_flag 0).
Bytes spsDeclaring(uint32_t id, uint32_t widthMbs, uint32_t heightMbs) {
    std::vector<bool> bits;
    auto u = [&](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
    };
    auto ue = [&](uint32_t v) {
        const uint64_t code = uint64_t(v) + 1;
        int length = 0;
        while ((code >> length) > 1) ++length;
        u(0, length);
        for (int i = length; i >= 0; --i) bits.push_back((code >> i) & 1);
    };
    const bool frames = heightMbs <= 65536;
    u(66, 8), u(0, 8), u(62, 8), ue(id);  // profile, constraints, level 6.2
    ue(0), ue(2), ue(1), u(0, 1);         // frame numbers, picture order type 2, one reference
    ue(widthMbs - 1), ue(frames ? heightMbs - 1 : heightMbs / 2 - 1), u(frames, 1);
    if (!frames) u(0, 1);       // no macroblock-adaptive frames and fields
    u(1, 1), u(0, 2), u(1, 1);  // direct 8x8 inference, no cropping, no VUI; the stop bit
    while (bits.size() % 8 != 0) bits.push_back(false);
    Bytes out = {0x67};
    int zeros = 0;
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t j = 0; j < 8; ++j) byte = uint8_t(byte << 1 | bits[i + j]);
        if (zeros >= 2 && byte <= 3) {  // emulation prevention
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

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
         {0, 2, 0x65, 0x88, 0, 1, 0x09, 0, 1, 0x41},
         lengths({{0x65, 0x88}, {0x41}}),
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
        {"extension units kept", lengths({{0x0E, 1}, {0x0F, 2}, {0x13, 3}}),
         lengths({{0x0E, 1}, {0x0F, 2}, {0x13, 3}}), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(filtered(c.in, 1000, c.lengthSize), c.expected) << c.what;
}

// Slices beyond the macroblocks of the largest picture known, other units beyond every parameter
// set a stream may hold and a few more, and other units of more than a megabyte are left out.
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

// Units other than slices share one budget of bytes a packet, parameter sets and SEI alike:
// user data of a megabyte, unit after unit, would otherwise be copied into every picture
// libavcodec decodes from the packet. Slices count for nothing against it.
TEST(H264UnitFilter, UnitsOtherThanSlicesShareOneBudgetOfBytes) {
    const auto unit = [](uint8_t header, size_t size) {
        Bytes u(size, 0x80);
        u[0] = header;
        return u;
    };
    const size_t whole = kMaxSideBytes, quarter = kMaxSideBytes / 4;
    const Bytes slice = unit(0x65, 8);
    struct BudgetCase {
        const char* what;
        std::vector<Bytes> units;
        std::vector<size_t> kept;  // indices into units
    };
    const BudgetCase cases[] = {
        {"one unit of the whole budget", {unit(0x06, whole), slice}, {0, 1}},
        {"one unit a byte past it", {unit(0x06, whole + 1), slice}, {1}},
        {"a megabyte of user data, again and again: the first",
         {unit(0x06, whole), unit(0x06, whole), unit(0x06, whole), slice},
         {0, 3}},
        {"a unit that no longer fits is passed over, a smaller one after it still fits",
         {unit(0x06, 3 * quarter), unit(0x06, quarter + 1), unit(0x68, 16), slice},
         {0, 2, 3}},
        {"parameter sets draw on the same budget",
         {unit(0x67, 3 * quarter), unit(0x68, quarter), unit(0x06, 1), slice},
         {0, 1, 3}},
        {"slices count for nothing",
         {unit(0x06, whole), unit(0x65, 2 * whole), unit(0x41, 8)},
         {0, 1, 2}},
    };
    for (const BudgetCase& c : cases) {
        Bytes in, expected;
        for (size_t i = 0; i < c.units.size(); ++i) {
            in = cat({in, lengths({c.units[i]})});
            for (size_t k : c.kept) {
                if (k == i) expected = cat({expected, lengths({c.units[i]})});
            }
        }
        EXPECT_TRUE(filtered(in) == expected) << c.what;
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
        {"the set of id 0 is the larger",
         lengths({spsDeclaring(0, 40, 30), spsDeclaring(3, 20, 10)}), 1200},
        {"an 8K set beside it", lengths({kSps, spsDeclaring(1, 512, 272)}), 139264},
        {"a set of 65,536 x 131,072 macroblocks", lengths({kSps, spsDeclaring(1, 65536, 131072)}),
         kMaxFrameMacroblocks},
        {"one just past the largest picture", lengths({spsDeclaring(5, 512, 273)}),
         kMaxFrameMacroblocks},
        {"a set replaced by a smaller one of its id",
         lengths({spsDeclaring(0, 65536, 65536), kSps}), 200},
    };
    for (const BoundCase& c : cases) {
        H264ParameterSets sets;
        sets.take(c.sets.data(), c.sets.size(), nullptr);
        EXPECT_EQ(sets.largestPicture(), c.bound) << c.what;
    }
    // A set in the packet itself raises the filter's bound up to the same maximum.
    Bytes packet = lengths({spsDeclaring(1, 65536, 131072)});
    for (uint32_t i = 0; i < kMaxFrameMacroblocks + 1000; ++i) {
        packet.insert(packet.end(), {0, 0, 0, 1, 0x41});
    }
    const Bytes kept = filtered(packet, 200);
    EXPECT_EQ(kept.size(), packet.size() - 1000 * 5);
}

}  // namespace
