// What the reader's tests allocate through operator new (the reader's tracks, descriptions and
// track lists; not its sample tables, which come from table_memory): the program's operator new
// and delete are replaced, in allocation_meter.cpp, by ones that count the bytes they hand out.
// Counts are process-wide and atomic; the tests that read them run on one thread.
#pragma once

#include <cstdint>

namespace trellan_test {

class AllocationMeter {
public:
    // Starts a measurement at what is held now.
    AllocationMeter();
    // The most held at once since the meter started, beyond what was held as it started.
    uint64_t peakBytes() const;
    // What is held now beyond what was held as the meter started.
    uint64_t heldBytes() const;

private:
    uint64_t start_;
};

}  // namespace trellan_test
