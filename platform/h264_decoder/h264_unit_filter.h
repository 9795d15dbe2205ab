// The NAL units of one H.264 packet that go on to libavcodec, in length form. Every road a packet
// takes to the decoder passes here: samples as the file stores them (in the length form of their
// sample entry, or in start-code form where the entry has no configuration record or the lengths
// do not walk), packets in start-code form, and the judgement of the first packets as a file
// opens.
//
// libavcodec keeps bookkeeping for every NAL unit of a packet, whatever the unit's size, for as
// long as it runs, and copies every unit it parses: a packet of a million one-byte units cost
// gigabytes, one unit of hundreds of megabytes as many. So:
//  - delimiters, filler data and the reserved and unspecified types, which carry nothing the
//    decoder uses, are left out;
//  - slices beyond the macroblocks of the largest picture the stream's sequence parameter sets
//    declare, at most the largest H.264 allows (kMaxFrameMacroblocks), are left out: a picture
//    has at most one slice per macroblock;
//  - parameter sets beyond those libavcodec can hold (32 sequence, 256 picture), or whose syntax
//    is longer than any it reads, are left out: sets are bounded by their ids and their syntax,
//    and count against no other units' budget (SEI in front of a key frame's sets must not crowd
//    them out). Zero bytes after a set's stop bit are no part of its syntax: the set goes on
//    without them and is bounded by what is left (writers pad the sets of a configuration record
//    with zeros, which libavcodec does not read either);
//  - other units (SEI, extension units) beyond kMaxSideUnits, or beyond kMaxSideBytes together,
//    are left out: no real stream comes near either.
// Kept units go on in the length form MP4 stores, each behind a 4-byte big-endian length,
// whatever form they came in (the form ffmpeg hands an MP4 file's samples on in). libavcodec
// sizes a unit's bookkeeping in start-code form from the bytes left in the packet after it
// (4 KB for all but the last units of a large packet), and in length form from the unit's own
// length: a few hundred bytes for a small unit. The units are those libavcodec would read from
// the packet: one found by start codes ends before the zero bytes in front of the next start
// code, and a start code inside a unit of the length form begins another unit, as libavcodec
// reads both; their bytes are copied as they are.
// Cost: a packet's bytes are searched for start codes once, at the same pace whatever they hold
// (findH264StartCode), and the units kept are copied once; the list of those units takes 16
// bytes a unit until the packet is written.
// Threads: none of its own; plain functions and objects of one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vekplatform {

// Parameter sets kept of one packet: as many of each kind as libavcodec holds by id.
constexpr uint32_t kMaxSequenceSets = 32;
constexpr uint32_t kMaxPictureSets = 256;
// The longest sets there are. A sequence parameter set's longest syntax (255 reference frame
// offsets, two HRD descriptions of 32 buffers, twelve scaling lists, all at their longest codes)
// takes under 4.3 KB, a picture parameter set's (its scaling lists) under 1.1 KB, half as much
// again with emulation prevention bytes. Only the explicit slice group map of a picture
// parameter set is longer, and libavcodec decodes no slice groups.
constexpr size_t kMaxSequenceSetBytes = 8 << 10;
constexpr size_t kMaxPictureSetBytes = 2 << 10;
// Other units than slices and parameter sets kept of one packet: SEI and extension units.
constexpr uint32_t kMaxSideUnits = 64;
// Bytes of those units kept of one packet, together: SEI messages and extension headers are
// bytes to kilobytes a packet. libavcodec copies them into its own buffer for each frame thread,
// and user-data SEI into every picture decoded from the packet as well, held as long as the
// picture is (some 60 pictures of a small clip between libavcodec and the host): 352 units of a
// megabyte cost gigabytes, and a megabyte of user data a packet still 100 MiB. A unit that does
// not fit in what is left is passed over, and the smaller ones after it may still fit.
constexpr size_t kMaxSideBytes = 256 << 10;

// The length field in front of every unit the filter writes, big-endian: libavcodec reads that
// form with an avcC record that states it.
constexpr int kUnitLengthBytes = 4;

// libavcodec reads a packet of the length form unit by unit while at least this many bytes are
// left, whatever its length size: fewer bytes after the last unit hold no unit (the zero padding
// some writers leave behind a sample's units). A length field of 0, one that runs past the
// packet, or one with nothing after it fails the whole packet there. Zero padding of four bytes
// or more is no unit either here: libavcodec would lose the sample's picture to it, and a copy
// in start-code form (which drops empty units) shows it.
constexpr size_t kMinUnitReadBytes = 4;

// How one packet is read and bounded.
struct H264UnitBounds {
    // Length field size of the length form (1 to 4); the packet is read in that form when its
    // lengths walk to its end as libavcodec walks them (isLengthPrefixed), and in start-code
    // form otherwise. 0: start-code form only.
    int lengthSize = 4;
    // Slices kept at most: the macroblocks of the largest picture known. A sequence parameter
    // set in the packet itself that declares a larger picture raises it for the units after it,
    // up to kMaxFrameMacroblocks.
    uint32_t maxSlices = 0;
};

// True when big-endian lengths of lengthSize bytes walk the packet as libavcodec walks them:
// every unit at least one byte and inside the packet, up to fewer than kMinUnitReadBytes bytes
// before its end or up to zero bytes only.
bool isLengthPrefixed(const uint8_t* data, size_t size, int lengthSize);

// The offset of the first start code (00 00 01) in data, or size when there is none. The bytes
// are looked at 16 at a time whatever they hold (a byte at a time with each step over up to
// three bytes that cannot end a start code where SSE2 is missing): a unit of 01 or of zero bytes
// is passed over at the pace of any other.
size_t findH264StartCode(const uint8_t* data, size_t size);

// The units of one packet that go on, found in one pass over its bytes; write() copies them,
// each behind its 4-byte length. The packet's bytes must stay as they are until then.
class H264KeptUnits {
public:
    H264KeptUnits(const uint8_t* data, size_t size, const H264UnitBounds& bounds);
    // Bytes write() writes: the units kept and their lengths.
    size_t size() const { return bytes_; }
    // out: size() bytes.
    void write(uint8_t* out) const;

    // A unit kept (a part of the packet), whose bytes go on as they are.
    struct Unit {
        const uint8_t* data;
        size_t size;
    };

private:
    std::vector<Unit> units_;
    size_t bytes_ = 0;
};

// The units of a packet in the form H264KeptUnits writes, one by one.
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
