#pragma once
// The direct-to-total energy ratio of a band as the synthesis uses it: a share in 0..1. Ratios
// come from the analysis (0.1 .. 0.98) or from received metadata; anything outside 0..1, or not
// a number, would make the roots of the direct and diffuse weights undefined.

namespace vrprocessor {

inline float spac_ratio_share(float ratio) {
    if (!(ratio > 0.0f)) return 0.0f;
    return ratio > 1.0f ? 1.0f : ratio;
}

}  // namespace vrprocessor
