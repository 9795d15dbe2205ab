// Generates the stored tables of the low-complexity renderers (see
// vrprocessor/tables/lc_table_data.h) and writes them as one C++ source file:
//
//   vek_lc_tablegen <measured.sofa> <out.cpp>
//
// Runs on the build host, in a few seconds. The output depends only on the SOFA file: all design
// work is double precision with fixed starting points and fixed iteration rules, the noise comes
// from fixed seeds, and floats are written exactly, so every run writes the same bytes.
//
// Tables made here:
// - the 25 x 90 x 37 direction table (lc_direction_table.cpp);
// - the two 10240-sample filterbank prototypes (lc_prototype_design.cpp);
// - the 2 x 16384 late-reverberation tail (lc_reverb_tail.cpp).
#include <cstdio>
#include <thread>
#include <vector>

#include "vrprocessor/tablegen/lc_direction_table.h"
#include "vrprocessor/tablegen/lc_prototype_design.h"
#include "vrprocessor/tablegen/lc_reverb_tail.h"
#include "vrprocessor/tablegen/table_writer.h"

using namespace vrprocessor::tablegen;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <measured.sofa> <out.cpp>\n", argv[0]);
        return 2;
    }
    // The prototype design is the long part; it runs beside the other two. Each part works on
    // its own data, so the result does not depend on the threads.
    std::vector<float> prototypes;
    bool prototypesOk = false;
    std::thread designer([&] { prototypesOk = make_lc_prototypes(prototypes); });
    std::vector<float> directions, tail;
    const bool ok = make_lc_direction_table(argv[1], directions) && make_lc_reverb_tail(tail);
    designer.join();
    if (!ok || !prototypesOk) return 1;

    const bool written = write_table_source(
        argv[2], "vek_lc_tablegen", "vrprocessor/tables/lc_table_data.h", [&](FILE* f) {
            write_float_table(f, "kLcDirectionTable", "kLcGridPlanes * kLcGridPlanePoints",
                              directions);
            write_float_table(f, "kLcPrototypes", "kLcPrototypeCount * kLcPrototypeLength",
                              prototypes);
            write_float_table(f, "kLcReverbTail", "kLcTailRows * kLcTailLength", tail);
        });
    return written ? 0 : 1;
}
