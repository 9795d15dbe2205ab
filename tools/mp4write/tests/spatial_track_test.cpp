// The spatial track's file options: the configuration and the block metadata read from files,
// and the SpaC property described from the configuration itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/mp4write/description.h"
#include "tools/mp4write/json.h"
#include "tools/mp4write/mp4_writer.h"
#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// High byte first, the order in which the configuration is parsed.
void putU16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void putF32(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// Two bands at 0 and 3000 Hz; groups of channel counts, channel i at azimuth i x 0.5 rad,
// elevation 0.25 rad, distance 0.01 x (i + 1).
Bytes configuration(const std::vector<int>& groups) {
    Bytes b;
    // These three bytes are skipped by spacFromConfig, so their values do not affect the SpaC
    // property.
    putU16(b, 512);
    b.push_back(0);
    // One time slot, then two bands: both counts are at the low end of what is accepted, and two
    // bands are the fewest that show one band ending where the next begins.
    putU16(b, 1);
    putU16(b, 2);
    for (float f : {0.0f, 3000.0f}) {
        putF32(b, f);
        // The two gains of the band. They only need to take up their eight bytes, as the parser
        // steps over them.
        putF32(b, 0.5f);
        putF32(b, 0.7f);
    }
    b.push_back(uint8_t(groups.size()));
    int channel = 0;
    for (int n : groups) {
        b.push_back(uint8_t(n));
        // `channel` keeps counting across groups while c starts again, so each microphone has its
        // own azimuth and distance and a mixed-up order would show.
        for (int c = 0; c < n; ++c, ++channel) {
            putF32(b, 0.5f * channel);
            putF32(b, 0.25f);
            putF32(b, 0.01f * (channel + 1));
        }
    }
    return b;
}

class SpatialTrack : public ::testing::Test {
protected:
    // Gives each file a common prefix in the test's temporary directory. With an empty name it
    // returns the bare prefix, which the refusal test puts in place of "@".
    std::string path(const std::string& name) {
        return ::testing::TempDir() + "/mp4write_spatial_" + name;
    }
    void writeBytes(const std::string& name, const Bytes& b) {
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before build() opens the file.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // Builds the file of one spatial track described by `track` (JSON); empty on failure, with
    // the reason in error.
    Bytes build(const std::string& track, std::string& error) {
        mp4write::Json d;
        mp4write::FileSpec spec;
        Bytes out;
        const std::string text = "{\"tracks\": [" + track + "]}";
        // The three stages run in order and the first failure ends the chain, so `error` holds the
        // reason of the stage that refused.
        if (!mp4write::parseJson(text, d, error) || !mp4write::buildFileSpec(d, spec, error) ||
            !mp4write::writeFile(spec, out, error)) {
            return {};
        }
        return out;
    }
};

// Writes a track from files and reads it back with the reader, so the expected values come from
// the inputs and not from the writer's own structures.
TEST_F(SpatialTrack, FilesAndSpacFromConfigurationReadBack) {
    const Bytes config = configuration({2, 1});
    writeBytes("config.bin", config);
    Bytes blocks;
    // Three blocks of six bytes with values 0 to 17, so that each block can be told from the
    // others.
    for (int i = 0; i < 3 * 6; ++i) blocks.push_back(uint8_t(i));
    writeBytes("blocks.bin", blocks);
    std::string error;
    const Bytes file = build(
        "{\"kind\": \"spatial\", \"timescale\": 48000, \"SpaC\": \"from_config\","
        " \"config_file\": \"" +
            path("config.bin") + "\", \"block_file\": \"" + path("blocks.bin") +
            "\", \"block_size\": 6, \"sample_duration\": 512,"
            " \"edit\": {\"media_time\": 1024}}",
        error);
    // An empty result is the only sign of failure, and everything below needs the file.
    ASSERT_FALSE(file.empty()) << error;

    // Reads from the memory of `file`, which has to stay in place until the reader is closed.
    TRELLAN::MemoryByteSource source(file.data(), file.size());
    TRELLAN::TrellanFileReaderInterface* r = TRELLAN::TrellanFileReaderInterface::Create();
    ASSERT_EQ(r->Initialize(&source), TRELLAN::kOk);
    TRELLAN::spaCProperty spac;
    ASSERT_EQ(r->GetPropertySpaC(1, 0, spac), TRELLAN::kOk);
    ASSERT_EQ(spac.frequencyBands.size(), 2u);
    EXPECT_EQ(spac.frequencyBands[0].lowHz, 0u);
    EXPECT_EQ(spac.frequencyBands[0].highHz, 3000u);
    EXPECT_EQ(spac.frequencyBands[1].lowHz, 3000u);
    // The upper edge of the last band is the fixed 24000 Hz; the configuration holds no value for
    // it.
    EXPECT_EQ(spac.frequencyBands[1].highHz, 24000u);
    ASSERT_EQ(spac.microphonePositions.size(), 1u);
    ASSERT_EQ(spac.microphonePositions[0].size(), 3u);  // both groups, in order
    // Channel 2, the only one of the second group: 2 x 0.5 rad is 57.29578 degrees, 0.25 rad is
    // 14.323945 degrees, and 0.01 x 3 is 0.03.
    EXPECT_NEAR(spac.microphonePositions[0][2].azimuthDeg, 57.29578f, 1e-3f);
    EXPECT_NEAR(spac.microphonePositions[0][2].elevationDeg, 14.323945f, 1e-3f);
    EXPECT_FLOAT_EQ(spac.microphonePositions[0][2].distanceM, 0.03f);
    TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo> configs;
    ASSERT_EQ(r->GetDecoderConfiguration(1, 0, configs), TRELLAN::kOk);
    ASSERT_EQ(configs.size(), 1u);
    // Describing the configuration in SpaC must not alter it: the stored copy has to match byte
    // for byte.
    EXPECT_EQ(Bytes(configs[0].data.begin(), configs[0].data.end()), config);

    TRELLAN::DynArray<TRELLAN::TrackInformation> tracks;
    ASSERT_EQ(r->GetTrackInformations(tracks), TRELLAN::kOk);
    ASSERT_EQ(tracks[0].samples.size(), 3u);
    uint64_t decodeTime = 0, emptyDelay = 0;
    int32_t offset = 0;
    uint32_t duration = 0;
    int64_t mediaTime = 0;
    ASSERT_EQ(r->GetSampleMediaTimes(1, 2, decodeTime, offset, duration), TRELLAN::kOk);
    // Sample numbers start at 0, so sample 2 is the third: two samples of 512 units come before
    // it.
    EXPECT_EQ(decodeTime, 1024u);
    EXPECT_EQ(duration, 512u);
    ASSERT_EQ(r->GetTrackEdit(1, emptyDelay, mediaTime), TRELLAN::kOk);
    EXPECT_EQ(mediaTime, 1024);
    uint32_t size = 6;
    Bytes sample(6);
    ASSERT_EQ(r->GetTrackSampleData(1, 1, sample.data(), size, false), TRELLAN::kOk);
    // Sample 1 is the second block, bytes 6 to 11 of the block file.
    EXPECT_EQ(sample, Bytes(blocks.begin() + 6, blocks.begin() + 12));
    r->Close();
    TRELLAN::TrellanFileReaderInterface::Destroy(r);
}

TEST_F(SpatialTrack, RefusesWhatItCannotDescribe) {
    Bytes longer = configuration({2});
    // The counts ask for 8 + 24 + 1 + 24 = 57 bytes and the file has 58, so the parse completes
    // and the final length comparison refuses it.
    longer.push_back(0);
    writeBytes("long.bin", longer);
    Bytes shorter = configuration({2});
    // With 56 bytes the group of two channels needs 24 and finds 23, so this is refused earlier,
    // inside the channel loop.
    shorter.pop_back();
    writeBytes("short.bin", shorter);
    writeBytes("good.bin", configuration({2}));
    // Seven bytes do not divide into blocks of 3, yet make exactly one block of 7; the second case
    // thus gets past the size and fails on the missing duration.
    writeBytes("seven.bin", Bytes(7, 1));
    const struct {
        const char* track;
        const char* reason;
    } cases[] = {
        {"\"SpaC\": \"from_config\", \"config_file\": \"@long.bin\", \"samples\": []",
         "its counts ask for"},
        {"\"SpaC\": \"from_config\", \"config_file\": \"@short.bin\", \"samples\": []",
         "cut short"},
        {"\"SpaC\": \"from_config\", \"samples\": []", "needs \"config\""},
        {"\"SpaC\": \"guess\", \"config_file\": \"@good.bin\", \"samples\": []", "from_config"},
        {"\"block_file\": \"@seven.bin\", \"block_size\": 3, \"sample_duration\": 512",
         "whole number"},
        {"\"block_file\": \"@seven.bin\", \"block_size\": 7", "sample_duration"},
        {"\"block_file\": \"@missing.bin\", \"block_size\": 7, \"sample_duration\": 1",
         "cannot open"},
    };
    for (const auto& c : cases) {
        std::string track = c.track;
        // Each "@" in a case becomes the path prefix, since the temporary directory is not known
        // when the table is written.
        for (size_t at; (at = track.find('@')) != std::string::npos;)
            track.replace(at, 1, path(""));
        std::string error;
        EXPECT_TRUE(build("{\"kind\": \"spatial\", " + track + "}", error).empty()) << c.track;
        // Checks the wording too, so a description refused for some other reason does not pass.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.track << ": " << error;
    }
}

}  // namespace
