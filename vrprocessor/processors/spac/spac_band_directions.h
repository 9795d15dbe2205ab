#pragma once
// Read access to the per-band directions a microphone-array processor analysed in its last
// block, before any listener rotation: for diagnostic tools (vek-spatial render
// --directions-out) and tests. The record belongs to the processor and is rewritten by every
// Process; read it on the processing thread between blocks.

namespace vrprocessor {

struct SourceDirections;

class ISpacBandDirections {
public:
    virtual ~ISpacBandDirections() = default;
    // 32 entries of azimuth, elevation (radians) and ratio (`value`) of the last block, or null
    // while the processor is not configured.
    virtual const SourceDirections* BandDirections() const = 0;
};

}  // namespace vrprocessor
