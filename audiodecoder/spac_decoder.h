#pragma once
// Decoder "spac": transport channels coded as AAC, decoded through the caller's AudioDecoder
// (named exactly "aac"), 16-bit output. Each access unit carries blocksPerFrame processing blocks
// (frame length / block length: 2 for 1024-sample frames and 512-frame blocks) and needs exactly
// that many metadata entries.
#include "audiodecoder/spac_raw_decoder.h"

namespace vekaudiodecoder {

class VekAudioSpacDecoder : public VekAudioSpacRawDecoder {
public:
    VekAudioSpacDecoder() = default;

    int init(SpatialDecoderConfig* config, SpatialDecodedAudio* info, AudioDecoder* coded) override;
    // A decoded frame shorter than blocksPerFrame x block length x transport channels is refused
    // with kSpatialDecodeFailed.
    int decode(SpatialDecodeInput* input, SpatialDecodedAudio* out) override;

protected:
    ~VekAudioSpacDecoder() override = default;

private:
    AudioDecoder* coded_ = nullptr;  // the caller's
    CodecParameters parameters_{};
};

}  // namespace vekaudiodecoder
