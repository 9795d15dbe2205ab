#include "player/render/lens_table.h"

#include <cmath>

namespace ZEL {
namespace {

// The lens is known by these measured radii (index: value). The other entries are synthesised
// by monotone piecewise-cubic Hermite interpolation through them (Fritsch-Carlson slopes), which
// passes exactly through every anchor, never overshoots between them and so keeps the table
// strictly increasing; the first three anchors are collinear, so the curve starts as the
// straight line the lens has near its axis.
struct Anchor {
    int index;
    double value;
};
const Anchor kAnchors[] = {
    {0, 0.0},
    {1, 0.006788263482946677},
    {2, 0.013576526965893353},
    {50, 0.33907758800436194},
    {100, 0.6761301884588958},
    {200, 1.3361504420612704},
    {300, 1.9640458382372},
    {400, 2.5424426092645938},
    {500, 3.047588481737408},
    {600, 3.442448750644843},
    {650, 3.585774723428119},
    {651, kBuiltInLensTableEnd},
};
constexpr int kAnchorCount = sizeof(kAnchors) / sizeof(kAnchors[0]);

struct Table {
    double values[kBuiltInLensTableLength];

    Table() {
        double secant[kAnchorCount - 1];
        for (int k = 0; k + 1 < kAnchorCount; ++k) {
            secant[k] = (kAnchors[k + 1].value - kAnchors[k].value) /
                        (kAnchors[k + 1].index - kAnchors[k].index);
        }
        double slope[kAnchorCount];
        slope[0] = secant[0];
        slope[kAnchorCount - 1] = secant[kAnchorCount - 2];
        for (int k = 1; k + 1 < kAnchorCount; ++k) {
            // Harmonic mean of the neighbouring secants (Fritsch-Carlson): monotone by design.
            const double a = secant[k - 1], b = secant[k];
            slope[k] = (a * b <= 0.0) ? 0.0 : 2.0 * a * b / (a + b);
        }
        for (int k = 0; k + 1 < kAnchorCount; ++k) {
            const int i0 = kAnchors[k].index, i1 = kAnchors[k + 1].index;
            const double h = i1 - i0;
            const double y0 = kAnchors[k].value, y1 = kAnchors[k + 1].value;
            for (int i = i0; i < i1; ++i) {
                const double t = (i - i0) / h;
                const double t2 = t * t, t3 = t2 * t;
                values[i] = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * slope[k] +
                            (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * slope[k + 1];
            }
        }
        values[kBuiltInLensTableLength - 1] = kBuiltInLensTableEnd;
    }
};

}  // namespace

const double* builtInLensTable() {
    static const Table table;
    return table.values;
}

}  // namespace ZEL
