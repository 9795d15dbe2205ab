#pragma once
// The individual channel stream of an AAC raw data block: ics_info, section data, scale
// factors, pulse data, TNS data and the Huffman-coded spectrum. Parsing is shared by the decoder
// core and the element walker of the re-packager; both call it on a bounded AacBitReader.
//
// Every count read from the stream is range-checked against the band tables of the stream's
// sampling rate, so a hostile unit ends with an error code instead of indexing past an array.

#include <cstdint>

#include "player/aac/aac_bit_reader.h"

namespace dulaudiodecoder {

enum AacWindowSequence { kOnlyLong = 0, kLongStart = 1, kEightShort = 2, kLongStop = 3 };

// Band codebook values beyond the spectral books.
constexpr int kZeroBook = 0;
constexpr int kReservedBook = 12;
constexpr int kNoiseBook = 13;
constexpr int kIntensityOutOfPhaseBook = 14;
constexpr int kIntensityInPhaseBook = 15;
// A noise band of a pair's second channel that reuses the first channel's noise.
constexpr int kNoiseSharedBook = 113;

constexpr int kMaxWindows = 8;
constexpr int kMaxBands = 51;      // most scale-factor bands of any long table
constexpr int kMaxTnsFilters = 4;  // 3 per long window, 1 per short one
constexpr int kMaxTnsOrder = 32;
constexpr int kMaxSectionsPerGroup = 120;

struct AacTnsData {
    int filterCount[kMaxWindows];
    int coefRes[kMaxWindows];
    int length[kMaxWindows][kMaxTnsFilters];
    int order[kMaxWindows][kMaxTnsFilters];
    int direction[kMaxWindows][kMaxTnsFilters];
    int coefCompress[kMaxWindows][kMaxTnsFilters];
    float coef[kMaxWindows][kMaxTnsFilters][kMaxTnsOrder];  // reflection coefficients
};

struct AacChannelStream {
    // ics_info
    int maxSfb;
    int numSwb;
    int numWindowGroups;
    int numWindows;
    int windowGroupLength[kMaxWindows];
    int windowSequence;
    int windowShape;
    int scaleFactorGrouping;
    int predictorDataPresent;
    int ltpDataPresent;
    // Band layout: offsets of one window (numSwb + 1 entries) and, per group, offsets in
    // grouped (window-interleaved) lines.
    const uint16_t* swbOffset;
    int sectSfbOffset[kMaxWindows][kMaxBands + 1];
    // Section data: the codebook of every band.
    uint8_t sfbCb[kMaxWindows][kMaxBands];
    int globalGain;
    // Scale factor, noise energy or intensity position of each band.
    int sf[kMaxWindows][kMaxBands];
    bool noiseFlag;
    bool intensityFlag;
    // Mid/side, kept in a pair's first channel stream.
    int msMaskPresent;
    uint8_t msUsed[kMaxWindows][kMaxBands];
    int pulseDataPresent;
    int numberPulse;
    int pulseStartSfb;
    int pulseOffset[4];
    int pulseAmp[4];
    int tnsDataPresent;
    AacTnsData tns;
};

// Parse results: 0, an AacCoreError code, or kAacBlockFailure for malformed or truncated data.
// Reads ics_info into `cs`; sfIndex 0..11, profile = object type minus 1.
int parseIcsInfo(AacBitReader& reader, AacChannelStream& cs, int sfIndex, int profile,
                 bool commonWindow);
// Reads ms_mask_present and ms_used for a pair with a common window into `cs`.
int parseMsMask(AacBitReader& reader, AacChannelStream& cs);
// Reads one individual channel stream. With commonWindow the ics_info already in `cs` is kept.
// `quant` receives the 1024 quantised lines in grouped order (may be null to skip storing).
int parseChannelStream(AacBitReader& reader, AacChannelStream& cs, int sfIndex, int profile,
                       bool commonWindow, int16_t* quant);

}  // namespace dulaudiodecoder
