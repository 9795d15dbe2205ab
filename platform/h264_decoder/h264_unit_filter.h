// The NAL units of one H.264 packet that go on to libavcodec, in start-code form. Every road a
// packet takes to the decoder passes here: samples the reader converted to start codes, samples
// stored in start-code form (a description without a configuration record, or samples whose
// lengths do not walk and are read as they are stored), packets in length form, and the
// judgement of the first packets as a file opens.
//
// libavcodec keeps a few kilobytes of bookkeeping for every NAL unit of a packet, whatever the
// unit's size, for as long as it runs, and copies every unit it parses: a packet of a million
// one-byte units cost gigabytes, one unit of hundreds of megabytes as many. So:
//  - delimiters, filler data and the reserved and unspecified types, which carry nothing the
//    decoder uses, are left out;
//  - slices beyond the macroblocks of the largest picture the stream's sequence parameter sets
//    declare, at most the largest H.264 allows (kMaxFrameMacroblocks), are left out: a picture
//    has at most one slice per macroblock;
//  - other units (parameter sets, SEI, extension units) beyond kMaxSideUnits, or larger than
//    kMaxSideUnitBytes, are left out: no real stream comes near either.
// Kept units are copied byte for byte, with their own start codes when the packet has them.
// Threads: none of its own; plain functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vekplatform {

// Units other than slices kept of one packet: every parameter set a stream may hold (32
// sequence, 256 picture) and 64 more for SEI and extension units.
constexpr uint32_t kMaxSideUnits = 32 + 256 + 64;
// The largest unit other than a slice that is kept: SEI messages, parameter sets and extension
// headers are bytes to kilobytes.
constexpr size_t kMaxSideUnitBytes = 1 << 20;

// How one packet is read and bounded.
struct H264UnitBounds {
    // Length field size of the length form (1, 2 or 4); the packet is read in that form when
    // its lengths walk exactly to its end, and in start-code form otherwise.
    int lengthSize = 4;
    // Slices kept at most: the macroblocks of the largest picture known. A sequence parameter
    // set in the packet itself that declares a larger picture raises it for the units after it,
    // up to kMaxFrameMacroblocks.
    uint32_t maxSlices = 0;
};

// True when big-endian lengths of lengthSize bytes walk exactly to the end of the packet, every
// unit at least one byte.
bool isLengthPrefixed(const uint8_t* data, size_t size, int lengthSize);

// Writes the kept units of the packet to out (when not null) and answers how many bytes they
// take: with out null, the size to make room for.
size_t filterH264Units(const uint8_t* data, size_t size, const H264UnitBounds& bounds,
                       uint8_t* out);

}  // namespace vekplatform
