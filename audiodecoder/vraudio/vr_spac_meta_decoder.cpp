#include "audiodecoder/vraudio/vr_spac_meta_decoder.h"

#include "audiodecoder/vraudio/spac_config_check.h"
#include "vrprocessor/framework/processor_kinds.h"

namespace vraudio {
namespace {

// The full synthesis renders exactly eight transport channels; other transports go to the
// low-complexity one.
constexpr int kFullSynthesisChannels = 8;

}  // namespace

int VRSpacMetaDecoder::init(const VRDecoderConfig& config, int* blockLength) {
    config_ = config;
    const int result = setUp();
    if (result != kVrOk) release();
    config_.layoutName = nullptr;  // the caller's text; only the set-up reads it
    if (blockLength) *blockLength = blockLength_;
    return result;
}

int VRSpacMetaDecoder::setUp() {
    metadata_ = nullptr;
    if (!config_.metadataConfig || config_.metadataConfigLength < 1) return kVrConfigUnreadable;
    SpacCodedConfig coded;
    if (read_spac_config(reader_, config_.metadataConfig,
                         static_cast<std::size_t>(config_.metadataConfigLength),
                         &coded) != kSpacReadOk)
        return kVrConfigUnreadable;
    if (coded.bandCount != kSpacRendererBands) return kVrConfigUnreadable;
    if (coded.blockLength == 0) return kVrBlockLengthZero;
    int kind = vrprocessor::kSpacSynthesisProcessorLC;
    if (config_.loudspeakers == 1)
        kind = vrprocessor::kLsSpacSynthesisProcessor;
    else if (config_.transportChannels == kFullSynthesisChannels)
        kind = vrprocessor::kSpacSynthesisProcessor;
    if (coded.channelTotal != config_.transportChannels) return kVrConfigUnreadable;
    // Values no capture device writes would be played as noise at full scale or as silence.
    const vrprocessor::SpacMetadataConfig values = spac_metadata_config(coded);
    if (spac_config_refusal(values, kind != vrprocessor::kSpacSynthesisProcessorLC))
        return kVrConfigUnreadable;
    coded_ = std::move(coded);
    block_ = SpacCodedBlock();
    blockLength_ = coded_.blockLength;

    const int created = createProcessor(kind);
    if (created != kVrOk) return created;
    metadata_ = processor()->GetSynthesisMetadataControl();
    if (!metadata_) return kVrNotReady;
    metadata_->SetConfiguration(values);
    blockMetadata_ = vrprocessor::SpacBlockMetadata(coded_.bandCount, coded_.timeSlots);
    initialised_ = true;
    return kVrOk;
}

int VRSpacMetaDecoder::process(const float* interleaved, void* output, const uint8_t* metadata,
                               int length) {
    if (!initialised_) return kVrNotReady;
    // Metadata that cannot be read leaves the processor with the previous block's directions;
    // the block's own audio is rendered all the same, so the output keeps its timeline.
    int result = kVrOk;
    if (!metadata || length < 1 ||
        read_spac_block(reader_, coded_, metadata, static_cast<std::size_t>(length), &block_) !=
            kSpacReadOk) {
        result = kVrBlockUnreadable;
    } else {
        spac_block_metadata(coded_, block_, &blockMetadata_);
        metadata_->SetBlockMetadata(blockMetadata_);
    }
    const int rendered = render(interleaved, output);
    return rendered != kVrOk ? rendered : result;
}

}  // namespace vraudio
