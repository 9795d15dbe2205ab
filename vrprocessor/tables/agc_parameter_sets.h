#pragma once
// The gain control's three stored parameter sets, 108 entries each. Entries are decibels unless
// an index below says integer (those hold whole numbers). Meaning by index:
//   0..31   band weight of bands 0..31
//   32      warm-up blocks W (integer)
//   33..38  fast estimator: maximum gain, release and gain-rise rate (dB/s), estimate rise limit
//           (dB/s), target offset, knee level, minimum gain
//   39..44  slow estimator: release rate (dB/s), estimate rise limit (dB/s), target offset, knee
//           level, hold band, minimum gain
//   45, 46  bass stage: band count (integer), threshold
//   47..49  last band of saturation ranges 0, 1, 2 (integers)
//   50..52  saturation thresholds of ranges 0, 1, 2
//   53..106 direction tables of ranges 0, 1, 2: 18 entries each, entry j for an absolute
//           azimuth of j x 10 degrees (entry 17 also for 180)
//   107     not used
namespace vrprocessor {

constexpr int kAgcParameterCount = 108;

enum AgcParameterIndex {
    kAgcBandWeights = 0,
    kAgcWarmUp = 32,
    kAgcFastMaxGain = 33,
    kAgcFastRate = 34,
    kAgcFastRiseLimit = 35,
    kAgcFastOffset = 36,
    kAgcFastKnee = 37,
    kAgcFastMinGain = 38,
    kAgcSlowRelease = 39,
    kAgcSlowRiseLimit = 40,
    kAgcSlowOffset = 41,
    kAgcSlowKnee = 42,
    kAgcSlowHoldBand = 43,
    kAgcSlowMinGain = 44,
    kAgcBassBands = 45,
    kAgcBassThreshold = 46,
    kAgcSaturationLastBand = 47,
    kAgcSaturationThreshold = 50,
    kAgcDirectionTables = 53,
};

// Set A: the microphone-array renderer in every mode but internal 0; set B: the same in internal
// mode 0; set C: the binaural renderer of objects and channel beds in every mode.
extern const float kAgcSetA[kAgcParameterCount];
extern const float kAgcSetB[kAgcParameterCount];
extern const float kAgcSetC[kAgcParameterCount];

}  // namespace vrprocessor
