#include "vrprocessor/tables/agc_parameter_sets.h"

namespace vrprocessor {

// One group of entries per line; the comment gives the index of the line's first entry.
// clang-format off
const float kAgcSetA[kAgcParameterCount] = {
    -15, -15, -15, -15, -3, -3, -3, -3, -3, -3,                                   // 0: band weights
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // 10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // 20
    0, 0,                                                                         // 30
    1,                                                                            // 32: W
    0, 0.6f, 2, -9, -9.1f, -24,                                                   // 33: fast
    0.7f, 1.5f, -32.9f, -49.8f, 10, 0,                                            // 39: slow
    4, -23,                                                                       // 45: bass
    19, 24, 31,                                                                   // 47: sat. ranges
    -11, -4.3f, 1.5f,                                                             // 50: sat. dB
    0, 0, 0, 0.5f, 0.5f, 1, 1.5f, 1.5f, 2, 2, 2, 1.5f, 1, 0.5f, 0.25f, 0, 0, 0,   // 53: range 0
    0, 0, 0, 1, 1.5f, 2, 3, 3.5f, 4, 4, 4, 3.5f, 3, 2, 1, 0, 0, 0,                // 71: range 1
    0, 0, 0, 1, 1.5f, 2, 3, 4, 5, 5, 5, 4, 3, 2, 1.5f, 0.5f, 0, 0,                // 89: range 2
    0,                                                                            // 107
};

const float kAgcSetB[kAgcParameterCount] = {
    -15, -15, -15, -15, -3, -3, -3, -3, -3, -3,                                   // 0: band weights
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // 10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // 20
    0, 0,                                                                         // 30
    1,                                                                            // 32: W
    20, 1.2f, 4, 11.3f, -40, -24,                                                 // 33: fast
    0.7f, 1.5f, -24, -38, 10, -45,                                                // 39: slow
    4, -23,                                                                       // 45: bass
    19, 24, 31,                                                                   // 47: sat. ranges
    -11, -4.3f, 1.5f,                                                             // 50: sat. dB
    0, 0, 0, 0.5f, 0.5f, 1, 1.5f, 1.5f, 2, 2, 2, 1.5f, 1, 0.5f, 0.25f, 0, 0, 0,   // 53: range 0
    0, 0, 0, 1, 1.5f, 2, 3, 3.5f, 4, 4, 4, 3.5f, 3, 2, 1, 0, 0, 0,                // 71: range 1
    0, 0, 0, 1, 1.5f, 2, 3, 4, 5, 5, 5, 4, 3, 2, 1.5f, 0.5f, 0, 0,                // 89: range 2
    0,                                                                            // 107
};

const float kAgcSetC[kAgcParameterCount] = {
    -15, -15, -15, -15, -3, -3, -3, -3, -3, -3,                                   // 0: band weights
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // 10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                                 // 20
    0, 0,                                                                         // 30
    1,                                                                            // 32: W
    0, 0.6f, 2, -7, -7.1f, -24,                                                   // 33: fast
    0.7f, 1.5f, -32.9f, -49.8f, 10, 0,                                            // 39: slow
    4, -24,                                                                       // 45: bass
    19, 24, 31,                                                                   // 47: sat. ranges
    -9.5f, -3.3f, 2.0f,                                                           // 50: sat. dB
    0, 0, 0, 0.5f, 0.5f, 1, 1.5f, 1.5f, 2, 2, 2, 1.5f, 1, 0.5f, 0.25f, 0, 0, 0,   // 53: range 0
    0, 0, 0, 1, 1.5f, 2, 3, 3.5f, 4, 4, 4, 3.5f, 3, 2, 1, 0, 0, 0,                // 71: range 1
    0, 0, 0, 1, 1.5f, 2, 3, 4, 5, 5, 5, 4, 3, 2, 1.5f, 0.5f, 0, 0,                // 89: range 2
    0,                                                                            // 107
};

// clang-format on

}  // namespace vrprocessor
