// The NAL units of one H.264 packet that go on to libavcodec, in length form. Every road a packet
// takes to the decoder passes here: samples the reader converted to start codes, samples stored
// in start-code form (a description without a configuration record, or samples whose lengths do
// not walk and are read as they are stored), packets in length form, and the judgement of the
// first packets as a file opens.
//
// libavcodec keeps bookkeeping for every NAL unit of a packet, whatever the unit's size, for as
// long as it runs, and copies every unit it parses: a packet of a million one-byte units cost
// gigabytes, one unit of hundreds of megabytes as many. So:
//  - delimiters, filler data and the reserved and unspecified types, which carry nothing the
//    decoder uses, are left out;
//  - slices beyond the macroblocks of the largest picture the stream's sequence parameter sets
//    declare, at most the largest H.264 allows (kMaxFrameMacroblocks), are left out: a picture
//    has at most one slice per macroblock;
//  - other units (parameter sets, SEI, extension units) beyond kMaxSideUnits, or beyond
//    kMaxSideBytes together, are left out: no real stream comes near either.
// Kept units go on in the length form MP4 stores, each behind a 4-byte big-endian length,
// whatever form they came in (the form ffmpeg hands an MP4 file's samples on in). libavcodec
// sizes a unit's bookkeeping in start-code form from the bytes left in the packet after it
// (4 KB for all but the last units of a large packet), and in length form from the unit's own
// length: a few hundred bytes for a small unit. The units are those libavcodec would read from
// the packet: one found by start codes ends before the zero bytes in front of the next start
// code, and a start code inside a unit of the length form begins another unit, as libavcodec
// reads both; their bytes are copied as they are.
// Threads: none of its own; plain functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vekplatform {

// Units other than slices kept of one packet: every parameter set a stream may hold (32
// sequence, 256 picture) and 64 more for SEI and extension units.
constexpr uint32_t kMaxSideUnits = 32 + 256 + 64;
// Bytes of the units other than slices kept of one packet, together: SEI messages, parameter
// sets and extension headers are bytes to kilobytes a packet. libavcodec copies them into its
// own buffer for each frame thread, and user-data SEI into every picture decoded from the packet
// as well, held as long as the picture is (some 60 pictures of a small clip between libavcodec
// and the host): 352 units of a megabyte cost gigabytes, and a megabyte of user data a packet
// still 100 MiB. A unit that does not fit in what is left is passed over, and the smaller ones
// after it may still fit.
constexpr size_t kMaxSideBytes = 256 << 10;

// The length field in front of every unit the filter writes, big-endian: libavcodec reads that
// form with an avcC record that states it.
constexpr int kUnitLengthBytes = 4;

// How one packet is read and bounded.
struct H264UnitBounds {
    // Length field size of the length form (1, 2 or 4); the packet is read in that form when
    // its lengths walk exactly to its end, and in start-code form otherwise. 0: start-code form
    // only.
    int lengthSize = 4;
    // Slices kept at most: the macroblocks of the largest picture known. A sequence parameter
    // set in the packet itself that declares a larger picture raises it for the units after it,
    // up to kMaxFrameMacroblocks.
    uint32_t maxSlices = 0;
};

// True when big-endian lengths of lengthSize bytes walk exactly to the end of the packet, every
// unit at least one byte.
bool isLengthPrefixed(const uint8_t* data, size_t size, int lengthSize);

// Writes the kept units of the packet to out (when not null), each behind its length,
// and answers how many bytes they take: with out null, the size to make room for.
size_t filterH264Units(const uint8_t* data, size_t size, const H264UnitBounds& bounds,
                       uint8_t* out);

// The units of a packet in the form filterH264Units writes, one by one.
class H264LengthUnits {
public:
    H264LengthUnits(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next unit without its length; false at the end, or at a length that runs past it.
    bool next(const uint8_t** nal, size_t* size);

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace vekplatform
