#pragma once
// The coded-audio decoder interface of vekaudiodecoder. The spatial decoder does not decode AAC
// itself: its caller hands it an object implementing AudioDecoder (the playback library's AAC
// decoder), which the spatial decoder calls once per access unit. The object stays owned by
// the caller, who destroys it after the spatial decoder.
//
// Records crossing this interface are plain data; nothing is thrown across it; results are
// 0 for success and negative codes otherwise.

#include <cstdint>

#include "export.h"

namespace vekaudiodecoder {

// A byte block owned by whoever passes it.
struct CodecConfigBlob {
    const uint8_t* data;
    uint32_t size;  // bytes
};

// Second argument of AudioDecoder::init. The caller fills role, format and sampleFormat; the
// decoder fills the rest.
struct CodecParameters {
    void* data;            // cleared by the decoder
    uint32_t sampleCount;  // channels x frameLength
    uint16_t channels;
    uint32_t sampleRate;  // Hz
    int frameLength;      // samples per channel per coded frame
    const char* role;     // "decoder"
    const char* format;   // "raw" (AudioSpecificConfig) or "adts"
    int sampleFormat;     // 1 = int16
};

// Out-record of AudioDecoder::decode.
struct CodecFrame {
    const int16_t* data;   // interleaved PCM, owned by the decoder until its next decode
    uint32_t sampleCount;  // samples over all channels
    uint16_t channels;
    uint32_t sampleRate;
};

class VEKAUDIODECODER_API AudioDecoder {
public:
    explicit AudioDecoder(const char* codecName) : name_(codecName) {}

    // Deletes the object.
    virtual void destroy() = 0;
    // Called once before any decode; 0 on success.
    virtual int init(const CodecConfigBlob* config, CodecParameters* params) = 0;
    // Decodes one access unit of `size` bytes; 0 on success.
    virtual int decode(const uint8_t* data, int size, CodecFrame* out) = 0;
    // The codec name ("aac").
    virtual const char* name() { return name_; }
    virtual ~AudioDecoder() = default;

    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

protected:
    const char* name_;
};

}  // namespace vekaudiodecoder
