#pragma once
// "AAC Decoder API": the small C-style layer over the AAC-LC decoder core that the player's two
// AAC paths use (the decode queue and the spatial decoder's plug-in). A handle owns one core,
// opens one stream (ADTS/ADIF header or raw AudioSpecificConfig) and decodes one access unit
// per call. A handle is used by one thread at a time; the layer takes no locks.

#include <cstdint>

#include "player/aac/aac_decoder.h"
#include "player/aac/aac_repackager.h"

namespace dulaudiodecoder {

// Results of every operation.
enum AacApiResult : int {
    kAacApiOk = 0,
    kAacApiOutOfMemory = -1,
    kAacApiUnsupported = -2,  // unknown mode or key, or open on a handle without core
    kAacApiBadHandle = -3,    // null handle or its tag overwritten
    kAacApiBadArguments = -4,
    kAacApiHeaderRefused = -5,  // the core refused the ADTS or ADIF header
    kAacApiNotOpened = -6,
    kAacApiFrameError = -7,     // the core reported an error for the frame
    kAacApiConfigRefused = -8,  // the core refused the AudioSpecificConfig
};

// create modes and open keys.
constexpr int kAacModeDecode = 0;
constexpr int kAacModeNoCore = 1;
constexpr int kAacKeyAdts = 0;
constexpr int kAacKeyRaw = 1;

// Bytes of the side-data buffer of a handle, reported by create as the packet buffer size.
constexpr int kAacSideDataBytes = 6144;

extern const char kAacApiTag[16];    // "AAC Decoder API"
extern const char kAacSdkVersion[];  // "VekAudioSDK-1.1.4-HEAD-2d3766f"

struct AacStreamInfo {
    const int16_t* pcm;  // interleaved, owned by the handle until its next decode
    int sampleCount;     // samples over all channels
    uint16_t channels;
    uint32_t sampleRate;
    const uint8_t* dseData;
    uint16_t dseBytes;
    int adtsFrameBytes;  // ADTS frame length at open; -1 for raw
    int frameLength;     // samples per channel per frame
};

struct AacDecoderHandle {
    char tag[16];
    uint8_t opened;
    int mode;
    IDecoder* core;
    AacFrameInfo frame;
    int16_t headerLength;
    uint8_t sideData[kAacSideDataBytes];
    int sideCapacity;
    uint16_t sideUsed;
    AacRepackState repack;
    int routine;  // key chosen at open
};

namespace AacDecoderApi {
// modeAndSize: [0] mode in, [1] buffer size out. *out receives the handle (null on failure).
int create(AacDecoderHandle** out, int* modeAndSize);
int open(AacDecoderHandle* handle, const uint8_t* config, int size, int key, AacStreamInfo* info);
int decode(AacDecoderHandle* handle, const uint8_t* data, int size, AacStreamInfo* info);
int close(AacDecoderHandle* handle);
// Extracts the side data of the handle's data stream element tag from one ADTS frame into the
// handle's side-data buffer (info->dseData / dseBytes). key must be 0.
int repackage(AacDecoderHandle* handle, const uint8_t* data, int size, AacStreamInfo* info,
              int key);
const char* sdkVersion();
}  // namespace AacDecoderApi

}  // namespace dulaudiodecoder
