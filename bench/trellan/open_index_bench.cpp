// Opening and indexing a long file: Initialize, the track list with its full sample table and
// the timestamp list, as the player does when it opens a file. The file comes from run.sh
// (TRELLAN_BENCH_FILE): a one-hour, 30 fps video track.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace {

using namespace TRELLAN;

const char* benchFile() {
    const char* path = std::getenv("TRELLAN_BENCH_FILE");
    return path != nullptr ? path : "";
}

void OpenAndIndex(benchmark::State& state) {
    uint64_t samples = 0;
    for (auto _ : state) {
        FileByteSource source;
        if (!source.open(benchFile())) {
            state.SkipWithError("TRELLAN_BENCH_FILE cannot be opened");
            return;
        }
        TrellanFileReaderInterface* r = TrellanFileReaderInterface::Create();
        if (r->Initialize(&source) != kOk) {
            TrellanFileReaderInterface::Destroy(r);
            state.SkipWithError("Initialize failed");
            return;
        }
        DynArray<TrackInformation> tracks;
        r->GetTrackInformations(tracks);
        samples = 0;
        for (const TrackInformation& t : tracks) {
            DynArray<TimestampIDPair> pairs;
            r->GetTrackTimestamps(t.trackId, pairs);
            samples += pairs.size();
        }
        benchmark::DoNotOptimize(samples);
        r->Close();
        TrellanFileReaderInterface::Destroy(r);
    }
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(OpenAndIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
