#pragma once
// State and set-up shared by the two spatial decoders: the metadata renderer, the sample-format
// converter and the three block buffers (transport in float, rendered float, output in the
// output format), allocated once at init and reused by every decode.
#include <memory>
#include <vector>

#include "audiodecoder/pcm_converter.h"
#include "audiodecoder/vraudio/vr_decoder.h"
#include "vekaudiodecoder/vek_audio_decoder.h"

namespace vekaudiodecoder {

class VekAudioBaseDecoder : public VekAudioDecoder {
public:
    // The shared first step of both decoders' init: kSpatialNotReady when already initialised,
    // else kSpatialOk.
    int init(SpatialDecoderConfig* config, SpatialDecodedAudio* info, AudioDecoder* coded) override;
    int setOrientation(double yawDeg, double pitchDeg, double rollDeg) override;

    // Blocks whose metadata could not be read since init: each was rendered with the previous
    // block's directions (for tests and diagnostics).
    int unreadableMetadataBlocks() const { return unreadableMetadataBlocks_; }
    int blockLength() const { return blockLength_; }
    int blocksPerFrame() const { return blocksPerFrame_; }

protected:
    VekAudioBaseDecoder() = default;
    ~VekAudioBaseDecoder() override = default;

    // Creates and initialises the renderer for `transportChannels` at `sampleRate` and sizes the
    // buffers. frameLength: frames per coded unit (0: one block per decode).
    int setUp(const SpatialDecoderConfig& config, int sampleRate, int transportChannels,
              int frameLength);
    // Renders block `index` of the current decode: transport_ (already float) through the
    // renderer into work_, then into the output buffer in the output format.
    void renderBlock(int index, const CodecConfigBlob& metadata);
    // Points `out` at the output buffer: blocksPerFrame blocks of the output channels.
    void deliver(SpatialDecodedAudio* out, uint32_t sampleRate) const;

    bool initialised_ = false;
    PcmConverter converter_;
    int transportChannels_ = 0;
    int outputChannels_ = 0;
    int blocksPerFrame_ = 1;
    int blockLength_ = 0;
    std::vector<float> transport_;  // transport channels x block length, interleaved
    std::vector<float> work_;       // output channels x block length, interleaved
    std::vector<uint8_t> output_;   // blocksPerFrame x output channels x block length samples
    std::unique_ptr<vraudio::VRDecoder> renderer_;
    vraudio::VRDecoderConfig vrConfig_;
    int unreadableMetadataBlocks_ = 0;
};

}  // namespace vekaudiodecoder
