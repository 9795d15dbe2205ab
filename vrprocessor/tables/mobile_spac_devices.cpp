#include "vrprocessor/tables/mobile_spac_devices.h"

#include <cstring>

namespace vrprocessor {
namespace {

#define FLAT \
    { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }
#define RAMP                                                                                    \
    {                                                                                           \
        1.8417f, 1.7833f, 1.725f, 1.6667f, 1.6083f, 1.55f, 1.4917f, 1.4333f, 1.375f, 1.3167f,   \
            1.2583f, 1.2f, 1.1417f, 1.0833f, 1.025f, 0.9667f, 0.9083f, 0.85f, 0.7917f, 0.7333f, \
            0.675f, 0.6167f, 0.5583f, 0.5f                                                      \
    }

const char* const kNames[kMobileDeviceCount] = {nullptr,  "vanta6", "cobaltproto", "slateplus",
                                                "marlo",  "lirra",  "oskel",       "veyra360",
                                                "veyra1", "dalen",  "tovin4mic",   "marlo10"};

// Fields in order: fine lag range, microphones, spacing, spacing2, front/back offsets, invert,
// peak weight, peak normaliser, lag scale, broadband bins, band-edge row, then per microphone the
// azimuths, elevations (radians) and distances (metres), and the equaliser.
// clang-format off
const MobileSpacDevice kDevices[kMobileDeviceCount] = {
    {},
    /* vanta6 */      {24, 3, 0.155f, 0.021f, {8, 4, -3, 1, -2, -2}, 1, 0.2f, 0.4f, 1.0f, 20, 260, 5,
                       {1.56f, -1.57f, 1.5f, 1.5f}, {0, 0, 0, 0}, {0.078f, 0.078f, 0.078f, 0.078f}, FLAT},
    /* cobaltproto */ {24, 3, 0.165f, 0.021f, {4, 3, 2, 2, 2, 2}, 0, 0.2f, 0.4f, 1.0f, 40, 260, 5,
                       {1.16f, -1.16f, 1.97f, -1.97f}, {0, 0, 0, 0}, {0.081f, 0.081f, 0.081f, 0.081f}, FLAT},
    /* slateplus */   {24, 3, 0.165f, 0.0f, {0, 0, 0, 0, 0, 0}, 0, 0.10544f, 0.253f, 1.0f, 20, 100, 1,
                       {1.5f, -1.5f, 1.63f, -1.63f}, {0, 0, 0, 0}, {0.08f, 0.08f, 0.08f, 0.08f}, FLAT},
    /* marlo */       {24, 4, 0.13f, 0.021f, {-2, 0, 0, 0, 0, 0}, 0, 0.2f, 0.4f, 1.0f, 20, 260, 4,
                       {1.5f, -1.5f, 1.63f, -1.63f}, {0.14f, -0.29f, 0, 0}, {0.07f, 0.07f, 0.07f, 0.07f}, RAMP},
    /* lirra */       {24, 3, 0.136f, 0.021f, {0, 0, 0, 0, 0, 0}, 0, 0.2f, 0.05f, 1.0f, 20, 260, 5,
                       {1.5f, -1.5f, 1.64f, -1.64f}, {0, 0, 0, 0}, {0.035f, 0.035f, 0.035f, 0.035f}, FLAT},
    /* oskel */       {24, 4, 0.143f, 0.0f, {0, 0, 0, 0, 0, 0}, 0, 0.2f, 0.1f, 1.0f, 20, 260, 5,
                       {1.5f, -1.5f, 1.63f, -1.63f}, {0, 0, 0, 0}, {0.073f, 0.073f, 0.073f, 0.073f}, FLAT},
    /* veyra360 */    {30, 3, 0.06f, 0.021f, {0, 0, 0, 0, 0, 0}, 0, 0.2f, 0.4f, 0.5f, 20, 260, 4,
                       {1.02f, -1.02f, 2.12f, 2.12f}, {0, 0, 0, -1.11f}, {0.033f, 0.033f, 0.033f, 0.064f}, FLAT},
    /* veyra1 */      {25, 3, 0.075f, 0.021f, {0, 0, 0, 0, 0, 0}, 0, 0.2f, 0.4f, 1.0f, 20, 260, 15,
                       {1.16f, -1.16f, 1.97f, -1.97f}, {0, 0, 0, 0}, {0.035f, 0.035f, 0.035f, 0.035f}, FLAT},
    /* dalen */       {30, 3, 0.075f, 0.021f, {0, 0, 0, 0, 0, 0}, 0, 0.2f, 0.4f, 1.0f, 20, 260, 14,
                       {1.36f, -1.36f, 1.78f, -1.78f}, {-0.19f, 0.19f, -0.19f, 0.19f}, {0.035f, 0.035f, 0.035f, 0.035f}, FLAT},
    /* tovin4mic */   {30, 4, 0.042f, 0.021f, {0, 0, 0, 0, 0, 0}, 0, 0.2f, 0.4f, 0.5f, 20, 260, 14,
                       {1.29f, -1.29f, 1.85f, 1.29f}, {0, 0, 0, -0.82f}, {0.019f, 0.019f, 0.019f, 0.029f}, FLAT},
    /* marlo10 */     {24, 3, 0.145f, 0.021f, {0, 0, 0, 0, 0, 0}, 0, 0.2f, 0.4f, 1.0f, 20, 260, 4,
                       {1.51f, -1.57f, 1.63f, 1.63f}, {0, 0, 0, 0}, {0.06f, 0.066f, 0.066f, 0.066f}, RAMP},
};
// clang-format on

#undef FLAT
#undef RAMP

constexpr int kEdges = kMobileBands + 1;
constexpr int kBaseEdges[kEdges] = {1,  2,  3,  4,   5,   6,   7,   8,   9,   10,  12,
                                    14, 16, 18, 20,  23,  26,  29,  33,  37,  44,  51,
                                    61, 80, 98, 115, 130, 196, 280, 350, 550, 750, 1000};

struct EdgeRows {
    int rows[kMobileBandEdgeRows][kEdges];
    EdgeRows() {
        for (auto& row : rows) std::memcpy(row, kBaseEdges, sizeof(kBaseEdges));
        rows[0][15] = 20;
        const int row1[] = {27, 27, 40, 40, 40};
        for (int i = 0; i < 5; ++i) rows[1][16 + i] = row1[i];
        // Rows 2 .. 15 each change one entry.
        const int entry[] = {16, 17, 18, 20, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
        const int value[] = {23, 26, 29, 47, 33, 37, 44, 51, 61, 80, 98, 115, 160, 260};
        for (int r = 2; r < kMobileBandEdgeRows; ++r) rows[r][entry[r - 2]] = value[r - 2];
    }
};
const EdgeRows kEdgeRows;

}  // namespace

const float kMobileEqualiserCentres[kMobileEqualiserBands] = {
    60,   150,  250,  350,  450,  570,  700,  840,  1000, 1170, 1370,  1600,
    1850, 2150, 2500, 2900, 3400, 4000, 4800, 5800, 7000, 8500, 10500, 13500};

int mobile_spac_device_index(const char* name) {
    if (!name) return 0;
    for (int i = 1; i < kMobileDeviceCount; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return i;
    return 0;
}

const MobileSpacDevice* mobile_spac_device(int index) {
    if (index < 1 || index >= kMobileDeviceCount) return nullptr;
    return &kDevices[index];
}

const int* mobile_spac_band_edges(int row) {
    if (row < 0 || row >= kMobileBandEdgeRows) return nullptr;
    return kEdgeRows.rows[row];
}

}  // namespace vrprocessor
