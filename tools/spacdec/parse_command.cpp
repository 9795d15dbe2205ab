// vek-spacdec parse CONFIG.bin [BLOCKS.bin]: the metadata as the decoder's reader gives it.
#include <cstdio>
#include <string>
#include <vector>

#include "audiodecoder/vraudio/spac_metadata_reader.h"
#include "tools/spacdec/spacdec_commands.h"
#include "tools/spacdec/spacdec_run.h"

namespace vekspacdec {

// Prints one record a line to stdout: config, then bands, channels and the metadata of each block.
// Blocks are read and printed one at a time, so lines printed before a refused block stay in the
// output and only the exit status tells whether the listing is whole.
int run_parse(const std::vector<std::string>& args) {
    if (args.size() < 1 || args.size() > 2) {
        std::fprintf(stderr, "vek-spacdec parse: CONFIG.bin [BLOCKS.bin]\n");
        return kExitUsage;
    }
    std::string error;
    std::vector<uint8_t> configBytes, blockBytes;
    // Only CONFIG.bin is held to kMaxConfigBytes; BLOCKS.bin may have any length. The first read
    // that fails skips the second, so error holds one reason.
    if (!read_file(args[0], &configBytes, &error, kMaxConfigBytes) ||
        (args.size() == 2 && !read_file(args[1], &blockBytes, &error))) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        return kExitFailed;
    }
    vraudio::SpacBitReader reader;
    vraudio::SpacCodedConfig config;
    const int read =
        vraudio::read_spac_config(reader, configBytes.data(), configBytes.size(), &config);
    if (read != vraudio::kSpacReadOk) {
        print_failure("init", read, config_unreadable(configBytes));
        return kExitFailed;
    }
    const vrprocessor::SpacMetadataConfig m = vraudio::spac_metadata_config(config);
    std::printf("config %d %d %d %d %d\n", config.blockLength, config.timeSlots, config.bandCount,
                config.groupCount, config.channelTotal);
    // Nine significant digits are enough to give a 32-bit float back exactly when the text is read
    // again.
    for (int b = 0; b < m.bandCount; ++b)
        std::printf("band %d %.9g %.9g %.9g\n", b, m.bandFrequency[b], m.diffuseGain[b],
                    m.directGain[b]);
    for (int i = 0; i < m.transportChannels; ++i)
        std::printf("channel %d %.9g %.9g %.9g\n", i, m.channelAzimuth[i], m.channelElevation[i],
                    m.channelDistance[i]);

    // Blocks of 3 x T x B bytes; a short last piece is read as it is (and refused).
    const std::size_t blockSize = 3u * config.timeSlots * config.bandCount;
    vraudio::SpacCodedBlock block;
    vrprocessor::SpacBlockMetadata metadata;
    for (std::size_t at = 0, index = 0; at < blockBytes.size(); at += blockSize, ++index) {
        // With 4 time slots and 10 bands a block is 120 bytes, so a file of 250 bytes is cut into
        // pieces of 120, 120 and 10. Without BLOCKS.bin blockBytes is empty and the loop never
        // runs.
        const std::size_t length = std::min(blockSize, blockBytes.size() - at);
        const int result =
            vraudio::read_spac_block(reader, config, blockBytes.data() + at, length, &block);
        if (result != vraudio::kSpacReadOk) {
            print_failure("decode", result,
                          "block " + std::to_string(index) + " is " + std::to_string(length) +
                              " bytes; a block of " + std::to_string(config.timeSlots) +
                              (config.timeSlots == 1 ? " time slot" : " time slots") + " and " +
                              std::to_string(config.bandCount) + " bands is " +
                              std::to_string(blockSize) + " bytes");
            return kExitFailed;
        }
        vraudio::spac_block_metadata(config, block, &metadata);
        // The line order is block, then time slot, then band, each counted from 0.
        for (int t = 0; t < metadata.timeSlots; ++t)
            for (int b = 0; b < metadata.bandCount; ++b)
                std::printf("meta %zu %d %d %.9g %.9g %.9g\n", index, t, b, metadata.azimuth[t][b],
                            metadata.elevation[t][b], metadata.ratio[t][b]);
    }
    return kExitOk;
}

}  // namespace vekspacdec
