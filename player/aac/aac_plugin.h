#pragma once
// The AAC decoder as a plug-in of the spatial decoder: AACDecoder4VR implements the coded-audio
// decoder interface over an "AAC Decoder API" handle and is made by name from a registry of
// decoder factories filled at load time. One object per stream, one thread at a time.

#include "audiodecoder/include/vekaudiodecoder/audio_decoder.h"
#include "player/aac/aac_decoder_api.h"

namespace dulaudiodecoder {

// Results of AACDecoder4VR.
constexpr int kPluginOk = 0;
constexpr int kPluginOpenFailed = -4;
constexpr int kPluginDecodeFailed = -5;
constexpr int kPluginNotAccepted = -6;
constexpr int kPluginHeaderFailed = -7;

class DulAudioDecoder : public vekaudiodecoder::AudioDecoder {
public:
    using vekaudiodecoder::AudioDecoder::AudioDecoder;
    // Deletes the object through its virtual destructor.
    void destroy() override;
};

class AACDecoder4VR final : public DulAudioDecoder {
public:
    AACDecoder4VR();
    ~AACDecoder4VR() override;
    // role "decoder", format "raw" (AudioSpecificConfig) or "adts", sampleFormat 1 (int16).
    // 0; -6 when the parameters are not accepted; -4 when the stream cannot be opened.
    int init(const vekaudiodecoder::CodecConfigBlob* config,
             vekaudiodecoder::CodecParameters* params) override;
    // 0; -7 when an ADTS header is refused; -5 for any other failure (no PCM then).
    int decode(const uint8_t* data, int size, vekaudiodecoder::CodecFrame* out) override;

private:
    AacDecoderHandle* handle_ = nullptr;
    int modeAndSize_[2] = {kAacModeDecode, 0};
    AacStreamInfo info_{};
};

class DulAudioDecoderFactory {
public:
    virtual ~DulAudioDecoderFactory() = default;
    virtual vekaudiodecoder::AudioDecoder* create() = 0;
};

class AACDecoder4VRFactory final : public DulAudioDecoderFactory {
public:
    vekaudiodecoder::AudioDecoder* create() override;
};

// Registers `factory` under `codecId`, replacing an existing entry. Load-time initialisers
// call it; it locks, so later registrations from other threads are safe too.
void registerDecoderFactory(int codecId, DulAudioDecoderFactory* factory);

// Makes a decoder by exact, case-sensitive name ("aac"); null for unknown names.
vekaudiodecoder::AudioDecoder* createDecoder(const char* name);

}  // namespace dulaudiodecoder
