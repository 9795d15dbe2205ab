#pragma once
// The small capture devices the mobile spatial-capture encoder knows (a phone or a compact
// camera with three or four microphones), and the band-edge rows its analyses use. Each device
// is found by its exact name (case and blanks count).

namespace vrprocessor {

constexpr int kMobileDeviceCount = 12;  // index 0 stands for "no such device" and has no row
constexpr int kMobileBandEdgeRows = 16;
constexpr int kMobileBands = 32;
constexpr int kMobileEqualiserBands = 24;

struct MobileSpacDevice {
    int fineLagRange;        // R: half-width of the fine front/back search, quarter samples
    int micCount;            // 3 or 4
    float spacing;           // horizontal pair, metres
    float spacing2;          // vertical pair, metres (four microphones only)
    int frontBackOffset[6];  // offsets of the front/back test by band and lag
    int frontBackInvert;     // 1: the front/back decision is inverted
    float peakWeight;        // weight of the broadband correlation in the band search
    float peakNormaliser;    // scale of the front/back score
    float lagScale;          // 1.0, or 0.5 for lags counted in half samples
    int broadbandFirstBin;
    int broadbandLastBin;
    int bandTableRow;
    float channelAzimuth[4];                 // radians
    float channelElevation[4];               // radians
    float channelDistance[4];                // metres
    float equaliser[kMobileEqualiserBands];  // gains at kMobileEqualiserCentres
};

// The centres of the equaliser's gains, Hz.
extern const float kMobileEqualiserCentres[kMobileEqualiserBands];

// 1 .. 11 for the table's names, 0 for any other name and for null.
int mobile_spac_device_index(const char* name);
// The row of device index 1 .. 11; null for 0 or any other index.
const MobileSpacDevice* mobile_spac_device(int index);
// Band-edge row 0 .. 15: 33 bin indices of the 2048-point transform (band b covers
// edge[b] .. edge[b + 1] - 1); null for another row.
const int* mobile_spac_band_edges(int row);

}  // namespace vrprocessor
