/*
 * Sets up the metadata renderer and the buffers around it, then renders blocks for the derived
 * decoders. setUp picks the output mode, gets the block length from the renderer and sizes
 * transport_, work_ and output_ from it. For each block a derived class puts float samples into
 * transport_ and calls renderBlock; after the last one, deliver points the caller's record at
 * output_. The derived init functions must fill converter_ before setUp, and initialised_ turns
 * true only once setUp has finished.
 */
#include "audiodecoder/base_decoder.h"

#include <cstring>
#include <new>

namespace vekaudiodecoder {
namespace {

// The renderer of spatial-capture metadata (vraudio::createVRDecoder).
constexpr int kVrDecoderId = 0;
// Output modes, compared exactly.
constexpr const char kBinaural[] = "binaural";
constexpr const char kLoudspeakers[] = "loudspeakers";
constexpr int kBinauralChannels = 2;

}  // namespace

int VekAudioBaseDecoder::init(SpatialDecoderConfig*, SpatialDecodedAudio*, AudioDecoder*) {
    return initialised_ ? kSpatialNotReady : kSpatialOk;
}

// A refusal part way can leave renderer_ set while initialised_ is still false, so users must test
// initialised_ and not the pointer. A later init replaces that renderer.
int VekAudioBaseDecoder::setUp(const SpatialDecoderConfig& config, int sampleRate,
                               int transportChannels, int frameLength) {
    renderer_.reset(vraudio::createVRDecoder(kVrDecoderId));
    if (!renderer_) return kSpatialNoResources;

    vraudio::VRDecoderConfig vr;
    if (config.outputMode && std::strcmp(config.outputMode, kBinaural) == 0) {
        if (config.outputChannels != kBinauralChannels) return kSpatialBadArgument;
        vr.outputChannels = kBinauralChannels;
        vr.loudspeakers = 0;
    } else if (config.outputMode && std::strcmp(config.outputMode, kLoudspeakers) == 0) {
        vr.outputChannels = config.outputChannels;
        vr.loudspeakers = 1;
    } else {
        return kSpatialBadArgument;
    }
    vr.sampleRate = sampleRate;
    vr.transportChannels = transportChannels;
    vr.layoutName = config.layoutName;
    vr.metadataConfig = config.metadataConfigs[0].data;
    vr.metadataConfigLength = static_cast<int>(config.metadataConfigs[0].size);
    // A configuration longer than any readable one is refused by its length check anyway.
    if (config.metadataConfigs[0].size > 0x7FFFFFFFu) return kSpatialNotReady;
    vrConfig_ = vr;

    int blockLength = 0;
    if (renderer_->init(vrConfig_, &blockLength) != vraudio::kVrOk) return kSpatialNotReady;
    vrConfig_.layoutName = nullptr;
    vrConfig_.metadataConfig = nullptr;  // the caller's bytes; read during init only
    // A block longer than a coded frame would need more audio than one unit holds.
    if (frameLength > 0 && blockLength > frameLength) return kSpatialNotReady;
    blockLength_ = blockLength;
    // Whole blocks only: 1024 / 512 gives 2. A frame length of 0 gives 0, which is raised to one
    // block per decode.
    const int blocks = frameLength / blockLength;
    blocksPerFrame_ = blocks < 1 ? 1 : static_cast<int16_t>(blocks);
    transportChannels_ = transportChannels;
    outputChannels_ = vrConfig_.outputChannels;

    const std::size_t frames = static_cast<std::size_t>(blockLength_);
    try {
        transport_.assign(frames * transportChannels_, 0.0f);
        work_.assign(frames * outputChannels_, 0.0f);
        // Sized for the output format chosen in init: 2 blocks x 2 channels x 512 frames x 2 bytes
        // is 4096 bytes for int16.
        output_.assign(static_cast<std::size_t>(blocksPerFrame_) * outputChannels_ * frames *
                           pcm_sample_bytes(converter_.toFormat),
                       0);
    } catch (const std::bad_alloc&) {
        return kSpatialNoResources;
    }
    unreadableMetadataBlocks_ = 0;
    initialised_ = true;
    return kSpatialOk;
}

void VekAudioBaseDecoder::renderBlock(int index, const CodecConfigBlob& metadata) {
    const int result = renderer_->process(transport_.data(), work_.data(), metadata.data,
                                          static_cast<int>(metadata.size));
    if (result == vraudio::kVrBlockUnreadable) ++unreadableMetadataBlocks_;
    PcmConverter toOutput;
    pcm_converter_set(&toOutput, kSpatialPcmFloat32, converter_.toFormat);
    // Block `index` starts index x samples x sample bytes into output_: with 2 channels, 512
    // frames and int16, block 1 starts at byte 2048.
    const std::size_t samples = static_cast<std::size_t>(outputChannels_) * blockLength_;
    pcm_convert(toOutput, work_.data(),
                output_.data() + index * samples * pcm_sample_bytes(converter_.toFormat), samples);
}

void VekAudioBaseDecoder::deliver(SpatialDecodedAudio* out, uint32_t sampleRate) const {
    // The record holds a plain void*, so const is cast away; the bytes stay the decoder's and the
    // next decode overwrites them.
    out->data = const_cast<uint8_t*>(output_.data());
    out->sampleCount = static_cast<uint32_t>(blocksPerFrame_) * outputChannels_ *
                       static_cast<uint32_t>(blockLength_);
    out->channels = static_cast<uint16_t>(outputChannels_);
    out->sampleRate = sampleRate;
}

int VekAudioBaseDecoder::setOrientation(double yawDeg, double pitchDeg, double rollDeg) {
    if (!initialised_) return kSpatialNotReady;
    return renderer_->setOrientation(yawDeg, pitchDeg, rollDeg) ? kSpatialOk : kSpatialDecodeFailed;
}

}  // namespace vekaudiodecoder
