#pragma once
// How the spatial-capture synthesis processors take the direction metadata their synthesis
// metadata control holds (framework/spac_metadata.h). Metadata reaches them from decoders of
// outside streams and from other processors, so nothing of another shape than the processor's
// is ever copied: a configuration must describe 32 bands and the processor's transport
// channels, block metadata 32 bands in at least one time slot, and every vector must hold the
// entries its counts promise. A record of another shape leaves what the processor had.
// Processing thread; nothing is allocated.

namespace vrprocessor {

struct SpacArrayModel;
struct SpacBlockMetadata;
struct SpacMetadataConfig;
struct SpacSynthesisState;
struct SourceDirections;

// The band count of every configuration and block the synthesis processors take.
constexpr int kSpacMetadataBands = 32;
// Largest direct or diffuse gain a configuration can set; the stored tunings stay below 1.5.
constexpr float kSpacMaxStreamGain = 50.0f;

// True when `config` describes kSpacMetadataBands bands and `channels` transport channels, with
// every vector of that length.
bool spac_config_fits(const SpacMetadataConfig* config, int channels);

// Copies the configuration into the engine: bandFrequency into the model's band frequencies,
// directGain and diffuseGain into the synthesis, and each transport channel's direction and
// distance into the model's microphone positions (spherical_to_cartesian). The caller has
// checked it with spac_config_fits for the model's microphone count. The microphone
// triangulation and the diffuse pairing are left as they are. Damaged values never reach the
// engine: a gain that is not finite becomes 0 and any other is clamped to
// +-kSpacMaxStreamGain; a band frequency that is not finite and above 0, or a channel with a
// value that is not finite, keeps what the engine had.
void spac_apply_config(const SpacMetadataConfig& config, SpacArrayModel* model,
                       SpacSynthesisState* synthesis);

// Per band the azimuth, elevation and ratio (into `value`) of the block's last time slot (slots
// are written in order and each overwrites the previous one). True when copied; false, with
// `directions` untouched, for a null block or one of another shape (band count other than the
// directions' kSpacMetadataBands, no time slot, or rows shorter than promised).
bool spac_copy_block_metadata(const SpacBlockMetadata* block, SourceDirections* directions);

// Directions as the synthesis processors start before any block metadata: every band from the
// front with ratio 0, so the sound is rendered diffuse only.
void spac_clear_band_directions(SourceDirections* directions);

}  // namespace vrprocessor
