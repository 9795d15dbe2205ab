// trellan_open_bench FILE
// Opens and indexes FILE once, as the player does when it opens a file: Initialize, the track
// list with its full sample table and the timestamp list of every track; prints the number of
// samples indexed on stderr. One whole process per run, so run.sh can race it against ffprobe
// with the start-up of both counted.
#include <cstdio>

#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"

using namespace TRELLAN;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trellan_open_bench FILE\n");
        return 2;
    }
    FileByteSource source;
    if (!source.open(argv[1])) {
        std::fprintf(stderr, "trellan_open_bench: cannot open %s\n", argv[1]);
        return 1;
    }
    TrellanFileReaderInterface* reader = TrellanFileReaderInterface::Create();
    if (reader->Initialize(&source) != kOk) {
        TrellanFileReaderInterface::Destroy(reader);
        std::fprintf(stderr, "trellan_open_bench: %s is not a readable MP4 file\n", argv[1]);
        return 1;
    }
    DynArray<TrackInformation> tracks;
    reader->GetTrackInformations(tracks);
    size_t samples = 0;
    for (const TrackInformation& t : tracks) {
        DynArray<TimestampIDPair> pairs;
        reader->GetTrackTimestamps(t.trackId, pairs);
        samples += pairs.size();
    }
    reader->Close();
    TrellanFileReaderInterface::Destroy(reader);
    std::fprintf(stderr, "samples %zu\n", samples);
    return samples > 0 ? 0 : 1;
}
