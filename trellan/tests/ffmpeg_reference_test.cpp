// Every sample's presentation time, size and sync flag against ffprobe, stream properties
// against ffprobe's stream list, and the start-code form of video samples against FFmpeg's
// mp4toannexb filters, on FFmpeg-made files and on files our writer made from them.
#include <gtest/gtest.h>

#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

// Made by FFmpeg: B-frames and none (-g 15), HEVC, 29.97 fps, AAC mono/stereo/5.1 with
// priming, audio and video interleaved. Written by us: alternate groups and metadata tracks,
// 64-bit sizes with stz2/co64/size-0 mdat and an empty edit, moov last, PCM, no ftyp. Then
// video that starts 500 ms after its sound (an empty edit, made by FFmpeg), and damaged video
// timing whose references are the times the reader mends it to (see make_fixtures.sh): an
// edit past the track's media, an stts delta of 0, composition offsets hours away from the
// pictures or putting them all at one time (each shown at its decoding time, as FFmpeg shows
// the offset of 2^31-1), pairs of pictures at one decoding time and a second half at one (each
// given back the source's times). Sound that starts 500 ms late, and av.mp4's sound with timing
// that claims far more time than its AAC plays (each given back the times of its data).
const char* const kFiles[] = {"h264_bframes",
                              "h264_nobframes",
                              "hevc",
                              "ntsc",
                              "aac_mono",
                              "aac_stereo",
                              "aac_51",
                              "av",
                              "zel1",
                              "layout",
                              "moovlast",
                              "pcm",
                              "noftyp",
                              "late_video",
                              "late_sound",
                              "far_edit",
                              "zero_delta",
                              "ctts_far",
                              "ctts_min",
                              "ctts_max",
                              "ctts_cancel",
                              "stts_pairs",
                              "stts_zero_tail",
                              "sound_deltas",
                              "sound_last_delta",
                              "sound_timescale1",
                              "sound_delay_far",
                              "sound_delay_past"};

// ffprobe's pts in its time base, as our truncated millisecond value: samples before the
// start of the timeline (AAC priming, negative pts) read as 0.
uint32_t expectedMs(long long pts, long long num, long long den) {
    if (pts < 0) return 0;
    return static_cast<uint32_t>((__int128)pts * 1000 * num / den);
}

class FfmpegReference : public ::testing::TestWithParam<const char*> {};

TEST_P(FfmpegReference, PacketsMatchFfprobe) {
    const std::string name = GetParam();
    OpenFile f(fixture(name + ".mp4"));
    ASSERT_EQ(f.initResult, kOk);
    DynArray<TrackInformation> tracks;
    ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
    auto streams = readCompact(fixture(name + ".streams.txt"));
    auto packets = readCompact(fixture(name + ".packets.txt"));
    ASSERT_EQ(streams.size(), tracks.size());
    ASSERT_FALSE(packets.empty());

    std::vector<size_t> next(tracks.size(), 0);
    for (const Row& p : packets) {
        size_t s = std::stoul(p.at("stream_index"));
        ASSERT_LT(s, tracks.size());
        const TrackInformation& t = tracks[s];
        size_t i = next[s]++;
        ASSERT_LT(i, t.samples.size()) << name << " stream " << s;
        long long num = 0, den = 1;
        std::sscanf(streams[s].at("time_base").c_str(), "%lld/%lld", &num, &den);
        DynArray<uint32_t> times;
        ASSERT_EQ(f->GetSampleTimestamps(t.trackId, t.samples[i].sampleId, times), kOk);
        ASSERT_EQ(times.size(), 1u);
        EXPECT_EQ(times[0], expectedMs(std::stoll(p.at("pts")), num, den))
            << name << " stream " << s << " sample " << i;
        EXPECT_EQ(t.samples[i].sampleSize, std::stoul(p.at("size"))) << name << " sample " << i;
        EXPECT_EQ(t.samples[i].sampleType == kSampleTypeSync, p.at("flags")[0] == 'K')
            << name << " stream " << s << " sample " << i;
    }
    for (size_t s = 0; s < tracks.size(); ++s) {
        // ffprobe lists no packets for tracks FFmpeg cannot identify; it still counts frames.
        if (next[s] == 0) continue;
        EXPECT_EQ(next[s], tracks[s].samples.size()) << name << " stream " << s;
    }
}

TEST_P(FfmpegReference, StreamPropertiesMatchFfprobe) {
    const std::string name = GetParam();
    OpenFile f(fixture(name + ".mp4"));
    ASSERT_EQ(f.initResult, kOk);
    DynArray<TrackInformation> tracks;
    ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
    auto streams = readCompact(fixture(name + ".streams.txt"));
    ASSERT_EQ(streams.size(), tracks.size());
    for (size_t s = 0; s < tracks.size(); ++s) {
        const Row& row = streams[s];
        const uint32_t id = tracks[s].trackId;
        FourCC code;
        ASSERT_EQ(f->GetDecoderCodeType(id, 0, code), kOk);
        EXPECT_EQ(std::string(code.c_str()), row.at("codec_tag_string")) << name;
        if (row.count("nb_frames") && row.at("nb_frames") != "N/A") {
            EXPECT_EQ(tracks[s].samples.size(), std::stoul(row.at("nb_frames"))) << name;
        }
        if (row.at("codec_type") == "video" && (tracks[s].typeFlags & kTrackTypeVideo)) {
            uint32_t w = 0, h = 0;
            ASSERT_EQ(f->GetDisplayWidth(id, w), kOk);
            ASSERT_EQ(f->GetDisplayHeight(id, h), kOk);
            EXPECT_EQ(w, std::stoul(row.at("width"))) << name;
            EXPECT_EQ(h, std::stoul(row.at("height"))) << name;
        }
        if (row.at("codec_type") == "audio") {
            uint32_t ch = 0, rate = 0;
            ASSERT_EQ(f->GetAudioChannelCount(id, 0, ch), kOk);
            ASSERT_EQ(f->GetAudioSampleRate(id, 0, rate), kOk);
            EXPECT_EQ(ch, std::stoul(row.at("channels"))) << name;
            EXPECT_EQ(rate, std::stoul(row.at("sample_rate"))) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FfmpegReference, ::testing::ValuesIn(kFiles));

struct AnnexBCase {
    const char* mp4;
    const char* elementary;
};
const AnnexBCase kAnnexBCases[] = {
    {"h264_bframes.mp4", "h264_bframes.h264"},
    {"h264_nobframes.mp4", "h264_nobframes.h264"},
    {"ntsc.mp4", "ntsc.h264"},
    {"hevc.mp4", "hevc.hevc"},
};

TEST(StartCodeForm, VideoSamplesEqualFfmpegBitstreamFilterOutput) {
    for (const AnnexBCase& c : kAnnexBCases) {
        OpenFile f(fixture(c.mp4));
        ASSERT_EQ(f.initResult, kOk) << c.mp4;
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        const TrackInformation& t = tracks[0];
        std::vector<uint8_t> all, buffer(t.maxSampleSize);
        for (const SampleInformation& s : t.samples) {
            uint32_t size = static_cast<uint32_t>(buffer.size());
            ASSERT_EQ(f->GetTrackSampleData(t.trackId, s.sampleId, buffer.data(), size, true), kOk)
                << c.mp4 << " sample " << s.sampleId << ": maxSampleSize must bound the output";
            all.insert(all.end(), buffer.begin(), buffer.begin() + size);
        }
        EXPECT_TRUE(all == readBytes(fixture(c.elementary))) << c.mp4;
    }
}

TEST(StartCodeForm, DecoderConfigurationCarriesRecordAndParameterSets) {
    OpenFile f(fixture("h264_bframes.mp4"));
    ASSERT_EQ(f.initResult, kOk);
    DynArray<DecoderSpecificInfo> configs;
    ASSERT_EQ(f->GetDecoderConfiguration(1, 0, configs), kOk);
    ASSERT_EQ(configs.size(), 3u);
    EXPECT_EQ(configs[0].type, kConfigAvcC);
    EXPECT_EQ(configs[0].data[0], 1);  // configurationVersion
    EXPECT_EQ(configs[1].type, kConfigH264Sps);
    EXPECT_EQ(configs[1].data[0] & 0x1F, 7);
    EXPECT_EQ(configs[2].type, kConfigH264Pps);
    EXPECT_EQ(configs[2].data[0] & 0x1F, 8);

    OpenFile a(fixture("aac_stereo.mp4"));
    ASSERT_EQ(a.initResult, kOk);
    ASSERT_EQ(a->GetDecoderConfiguration(1, 0, configs), kOk);
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].type, kConfigDecoderSpecific);
    // AudioSpecificConfig: AAC-LC (2), 48 kHz (index 3), 2 channels.
    ASSERT_GE(configs[0].data.size(), 2u);
    EXPECT_EQ(configs[0].data[0], 0x11);
    EXPECT_EQ(configs[0].data[1], 0x90);
}

}  // namespace

struct RepairCase {
    const char* file;
    uint32_t videoRepairs;  // kTimingRepair* bits of the video track
};
const RepairCase kRepairCases[] = {
    {"av", 0},
    {"late_video", 0},  // an empty edit before the media is not damage
    {"far_edit", kTimingRepairEditIgnored},
    {"zero_delta", kTimingRepairZeroDeltasFilled},
    {"ctts_far", kTimingRepairOffsetsIgnored},
    {"ctts_min", kTimingRepairOffsetsIgnored},
    {"ctts_max", kTimingRepairOffsetsIgnored},
    {"ctts_cancel", kTimingRepairOffsetsIgnored},
    {"stts_pairs", kTimingRepairZeroDeltasFilled},
    {"stts_zero_tail", kTimingRepairZeroDeltasFilled},
};

TEST(TimingRepairs, ReaderSaysWhatItMendedInATracksTimes) {
    for (const RepairCase& c : kRepairCases) {
        OpenFile f(fixture(std::string(c.file) + ".mp4"));
        ASSERT_EQ(f.initResult, kOk) << c.file;
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        for (const TrackInformation& t : tracks) {
            uint32_t repairs = 99;
            ASSERT_EQ(f->GetTrackTimingRepairs(t.trackId, repairs), kOk) << c.file;
            const bool video = t.typeFlags & kTrackTypeVideo;
            EXPECT_EQ(repairs, video ? c.videoRepairs : 0u) << c.file << " track " << t.trackId;
        }
    }
    OpenFile f(fixture("av.mp4"));
    uint32_t repairs = 0;
    EXPECT_EQ(f->GetTrackTimingRepairs(99, repairs), kErrorTrackNotFound);
}

// Where the sound track (track 2) ends: its last sample's end in ms, and its header's length.
struct SoundEnd {
    uint32_t lastEndMs = 0;
    float seconds = 0;
};
SoundEnd soundEnd(OpenFile& f) {
    SoundEnd end;
    DynArray<TrackInformation> tracks;
    EXPECT_EQ(f->GetTrackInformations(tracks), kOk);
    if (tracks.size() != 2 || tracks[1].samples.empty()) {
        ADD_FAILURE() << "no sound track";
        return end;
    }
    const SampleInformation& last = tracks[1].samples[tracks[1].samples.size() - 1];
    DynArray<uint32_t> times;
    uint32_t durationMs = 0;
    EXPECT_EQ(f->GetSampleTimestamps(2, last.sampleId, times), kOk);
    EXPECT_EQ(f->GetSampleDuration(2, last.sampleId, durationMs), kOk);
    if (times.size() == 1) end.lastEndMs = times[0] + durationMs;
    EXPECT_EQ(f->GetTrackDuration(2, end.seconds), kOk);
    return end;
}

struct SoundRepairCase {
    const char* file;
    uint32_t soundRepairs;
};
// av.mp4's second of AAC (48 access units at 48 kHz, then 1 s of pictures) with timing that
// claims days for it; and a sound 500 ms late, which is no damage.
const SoundRepairCase kSoundRepairCases[] = {
    {"sound_deltas", kTimingRepairLongDeltasCut},          // every delta 1 s: 48 s
    {"sound_last_delta", kTimingRepairLongDeltasCut},      // the last delta 24.8 h
    {"sound_timescale1", kTimingRepairTimescaleReplaced},  // each unit 1024 s: 13.6 h
    {"sound_delay_far", kTimingRepairDelayIgnored},        // starts after 11.6 days
    {"sound_delay_past", kTimingRepairDelayIgnored},       // starts 0.5 s after the last picture
    {"late_sound", 0},
};

// Sound timing that claims far more time than the data plays is mended to what the data
// plays: the sound ends where av.mp4's does (within its last unit, 21.3 ms, whose delta the
// damage replaced), the video is left alone, and a late start within the pictures stays.
TEST(TimingRepairs, SoundEndsWhereItsDataEnds) {
    OpenFile ref(fixture("av.mp4"));
    ASSERT_EQ(ref.initResult, kOk);
    const SoundEnd want = soundEnd(ref);
    for (const SoundRepairCase& c : kSoundRepairCases) {
        OpenFile f(fixture(std::string(c.file) + ".mp4"));
        ASSERT_EQ(f.initResult, kOk) << c.file;
        uint32_t repairs = 99;
        ASSERT_EQ(f->GetTrackTimingRepairs(1, repairs), kOk);
        EXPECT_EQ(repairs, 0u) << c.file << ": the video";
        ASSERT_EQ(f->GetTrackTimingRepairs(2, repairs), kOk);
        EXPECT_EQ(repairs, c.soundRepairs) << c.file;
        const uint32_t lateMs = c.soundRepairs == 0 ? 500 : 0;
        const SoundEnd got = soundEnd(f);
        EXPECT_NEAR(double(got.lastEndMs), double(want.lastEndMs + lateMs), 22.0) << c.file;
        EXPECT_NEAR(got.seconds, want.seconds, 0.022) << c.file;
    }
}
