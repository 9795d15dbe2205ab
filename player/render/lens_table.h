// The built-in radius table of the camera's stock fisheye lens: 652 image radii for off-axis
// angles from 0 to 95 degrees in equal steps (entry i at i / 651 x 95 degrees), rising from 0.0
// to kBuiltInLensTableEnd. The camera renderer uses it divided by its last value (so it ends at
// 1.0) with a field of view of 190 degrees.
#pragma once

#include <cstdint>

namespace ZEL {

constexpr uint64_t kBuiltInLensTableLength = 652;
constexpr double kBuiltInLensTableEnd = 3.588285;
constexpr float kBuiltInLensFovRad = 3.3161256f;  // 190 degrees

// kBuiltInLensTableLength values, strictly increasing. Built once, on first use; thread-safe.
const double* builtInLensTable();

}  // namespace ZEL
