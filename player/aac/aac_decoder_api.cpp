/*
 * Wraps one decoder core in a tagged handle and turns its results into AacApiResult codes and a
 * flat AacStreamInfo. A handle goes through create, open, any number of decode calls and close;
 * decode refuses to run until an open has succeeded. The key given to open is stored in the handle
 * and decides whether decode parses an ADTS header before each unit or passes the bytes straight
 * to the core. repackage stands apart: it uses only the handle's side buffer and repack state, so
 * it needs neither a core nor an open stream.
 */
#include "player/aac/aac_decoder_api.h"

#include <cstring>
#include <new>

namespace dulaudiodecoder {

// Fifteen characters and the terminator fill the array exactly, so copying and comparing
// sizeof(kAacApiTag) bytes covers the terminator too.
const char kAacApiTag[16] = "AAC Decoder API";
const char kAacSdkVersion[] = "VekAudioSDK-1.1.4-HEAD-2d3766f";

namespace {

// An ADTS configuration must hold at least a 7-byte header and one byte of payload.
constexpr int kMinAdtsConfigBytes = 8;

bool validHandle(const AacDecoderHandle* h) {
    return h && std::memcmp(h->tag, kAacApiTag, sizeof(kAacApiTag)) == 0;
}

// Copies pointers, not data: the PCM stays in the core and dseData in the handle's frame record.
// The data stream bytes number at most 255 + 255 = 510, so they fit 16 bits.
void fillFromFrame(AacDecoderHandle* h, const int16_t* pcm, AacStreamInfo* info) {
    info->pcm = pcm;
    info->sampleCount = h->frame.samples;
    info->channels = static_cast<uint16_t>(h->frame.channels);
    info->sampleRate = static_cast<uint32_t>(h->frame.sampleRate);
    info->frameLength = h->frame.frameLength;
    info->dseData = h->frame.dseData;
    info->dseBytes = static_cast<uint16_t>(h->frame.dseBytes);
}

}  // namespace

namespace AacDecoderApi {

const char* sdkVersion() {
    return kAacSdkVersion;
}

int create(AacDecoderHandle** out, int* modeAndSize) {
    // Cleared before the other checks, so every later failure leaves the caller with null.
    if (out) *out = nullptr;
    if (!modeAndSize || !out) return kAacApiBadArguments;
    const int mode = modeAndSize[0];
    if (mode != kAacModeDecode && mode != kAacModeNoCore) return kAacApiUnsupported;
    AacDecoderHandle* h = new (std::nothrow) AacDecoderHandle;
    if (!h) return kAacApiOutOfMemory;
    // Must come before the tag, core and repack fields are set, as it would wipe them. It also
    // leaves core null, which is how a kAacModeNoCore handle stays.
    std::memset(static_cast<void*>(h), 0, sizeof(*h));
    std::memcpy(h->tag, kAacApiTag, sizeof(kAacApiTag));
    if (mode == kAacModeDecode && aacCoreCreate(&h->core) != 0) {
        delete h;
        return kAacApiOutOfMemory;
    }
    // Holds for the first extraction only; repackage clears it after its first aacRepackExtract
    // call.
    h->repack.options.resetTags = 1;
    h->repack.tags[0] = kUnboundTag;
    h->sideCapacity = kAacSideDataBytes;
    modeAndSize[1] = kAacSideDataBytes;
    h->mode = mode;
    *out = h;
    return kAacApiOk;
}

int open(AacDecoderHandle* h, const uint8_t* config, int size, int key, AacStreamInfo* info) {
    if (!validHandle(h)) return kAacApiBadHandle;
    if (!info) return kAacApiBadArguments;
    // Zeroed before the key and the stream are examined, so a refused open reports zero channels
    // and rate.
    std::memset(info, 0, sizeof(*info));
    if (key != kAacKeyAdts && key != kAacKeyRaw) return kAacApiUnsupported;
    h->routine = key;
    if (h->mode != kAacModeDecode || !h->core) return kAacApiUnsupported;
    if (key == kAacKeyRaw) {
        if (!config || size <= 0) return kAacApiConfigRefused;
        int rate = 0, channels = 0, frameLength = 0;
        // Only a negative result is a refusal here, whereas initFromStream below signals success
        // by exactly 0.
        if (h->core->initFromAudioSpecificConfig(config, static_cast<uint32_t>(size), &rate,
                                                 &channels, &frameLength) < 0) {
            return kAacApiConfigRefused;
        }
        h->opened = 1;
        info->channels = static_cast<uint16_t>(channels);
        info->sampleRate = static_cast<uint32_t>(rate);
        info->frameLength = frameLength;
        info->adtsFrameBytes = -1;
        return kAacApiOk;
    }
    if (!config || size < kMinAdtsConfigBytes) return kAacApiBadArguments;
    int headerBytes = 0, more = 0, frameBytes = 0, rate = 0, channels = 0, frameLength = 0,
        status = 0;
    if (h->core->initFromStream(config, static_cast<uint32_t>(size), &headerBytes, &more,
                                &frameBytes, &rate, &channels, &frameLength, &status) != 0) {
        return kAacApiHeaderRefused;
    }
    h->opened = 1;
    h->headerLength = static_cast<int16_t>(headerBytes);
    info->channels = static_cast<uint16_t>(channels);
    info->sampleRate = static_cast<uint32_t>(rate);
    info->frameLength = frameLength;
    info->adtsFrameBytes = frameBytes;
    return kAacApiOk;
}

int decode(AacDecoderHandle* h, const uint8_t* data, int size, AacStreamInfo* info) {
    if (!validHandle(h)) return kAacApiBadHandle;
    if (!data || size <= 0 || !info) return kAacApiBadArguments;
    if (!h->opened || !h->core) return kAacApiNotOpened;
    // Comes after the argument checks: a call rejected by them leaves the caller's record
    // untouched, while later failures start from zeros and a null pcm.
    std::memset(info, 0, sizeof(*info));
    const uint8_t* payload = data;
    size_t payloadSize = static_cast<size_t>(size);
    if (h->routine == kAacKeyAdts) {
        int headerBytes = 0, more = 0, frameBytes = 0, rate = 0, channels = 0, frameLength = 0,
            status = 0;
        const int rc =
            h->core->initFromStream(data, static_cast<uint32_t>(size), &headerBytes, &more,
                                    &frameBytes, &rate, &channels, &frameLength, &status);
        if (rc != 0) return rc;
        // Without this check the subtraction that gives payloadSize could wrap to a huge size_t.
        if (headerBytes > size) return kAacApiBadArguments;
        h->headerLength = static_cast<int16_t>(headerBytes);
        payload = data + headerBytes;
        // The frame ends at aac_frame_length when the caller passed more than one frame.
        size_t end = static_cast<size_t>(size);
        // With size 1000, a 7-byte header and a frame length of 400, end becomes 400 and the
        // payload 393 bytes. A length shorter than the header, or not below size, is ignored and
        // all the input after the header is used.
        if (frameBytes >= headerBytes && static_cast<size_t>(frameBytes) < end) {
            end = static_cast<size_t>(frameBytes);
        }
        payloadSize = end - static_cast<size_t>(headerBytes);
    }
    const int16_t* pcm = h->core->decodeFrame(&h->frame, payload, payloadSize);
    // Filled even when the frame failed: the core then delivers a frame of silence, so the caller
    // gets playable PCM together with kAacApiFrameError.
    fillFromFrame(h, pcm, info);
    return h->frame.error != 0 ? kAacApiFrameError : kAacApiOk;
}

int close(AacDecoderHandle* h) {
    if (!h) return kAacApiOk;
    if (!validHandle(h)) return kAacApiBadHandle;
    // The handle has no destructor that frees the core, so the core must go while the handle still
    // holds its pointer. A null core is accepted.
    aacCoreDestroy(&h->core);
    std::memset(h->tag, 0, sizeof(h->tag));
    delete h;
    return kAacApiOk;
}

int repackage(AacDecoderHandle* h, const uint8_t* data, int size, AacStreamInfo* info, int key) {
    if (!validHandle(h)) return kAacApiBadHandle;
    if (!info || !data || size <= 0) return kAacApiBadArguments;
    if (key != 0) return kAacApiUnsupported;
    std::memset(info, 0, sizeof(*info));
    h->repack.options.inputFormat = kRepackAdtsAlt;
    AacBufferView view{h->sideData, static_cast<size_t>(h->sideCapacity), 0};
    AacRepackResult result{};
    const int rc = aacRepackExtract(h->repack.options, &result, data, static_cast<size_t>(size),
                                    h->repack.tags, 1, &view);
    // Cleared whatever the result, so a failed first extraction also ends the initial state.
    h->repack.options.resetTags = 0;
    // The buffer holds 6144 bytes, so a count within it fits 16 bits. The count and pointer are
    // reported on failure as well.
    h->sideUsed = static_cast<uint16_t>(view.used);
    info->dseData = h->sideData;
    info->dseBytes = h->sideUsed;
    return rc == kRepackOk ? kAacApiOk : kAacApiFrameError;
}

}  // namespace AacDecoderApi
}  // namespace dulaudiodecoder
