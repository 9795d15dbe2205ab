// vek-mp4probe: its line formats, and its exit status with a one-line reason on bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "trellan/tests/test_support.h"

namespace {

using namespace trellan_test;

// Runs the probe; answers the exit status and fills stdout and stderr.
int probe(const std::string& args, std::string& out, std::string& err) {
    // One file per test process: CTest runs the probe's tests side by side.
    const std::string errFile =
        std::string(TRELLAN_FIXTURE_DIR) + "/probe_stderr." + std::to_string(getpid()) + ".txt";
    // popen with "r" gives the caller standard output alone, so the shell sends standard error to
    // a file. `args` reaches the shell as written, which lets one string carry an option and a
    // path, or nothing.
    std::string cmd = std::string(VEK_MP4PROBE) + " " + args + " 2>" + errFile;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    size_t n;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose waits for the command to end, so the error file is complete before it is read. The
    // pipe has been read to its end by then, and the probe cannot be stuck writing to a full one.
    int status = pclose(p);
    {
        // The inner scope closes the stream before the file is removed.
        std::ifstream e(errFile);
        err.assign(std::istreambuf_iterator<char>(e), {});
    }
    std::remove(errFile.c_str());
    // pclose answers a wait status, not the exit code: the macros take the code out of it. A
    // command that did not exit normally gives -1, which matches none of the statuses expected
    // here (0, 1 and 2).
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Splits at newlines and drops them. A final newline adds no empty line: "a\nb\n" and "a\nb" both
// give two, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) out.push_back(line);
    return out;
}

// Durations are the mdhd values: FFmpeg trims the last AAC frame's padding there (1.021 s).
TEST(Mp4Probe, SummaryListsBrandsAndOneLinePerTrack) {
    std::string out, err;
    ASSERT_EQ(probe(fixture("av.mp4"), out, err), 0) << err;
    EXPECT_EQ(lines(out),
              (std::vector<std::string>{
                  "major_brand=isom minor_version=512 compatible_brands=isom,iso2,avc1,mp41",
                  "track=1 type=video codec=avc1 samples=30 width=128 height=64 duration=1.000",
                  "track=2 type=audio codec=mp4a samples=48 channels=2 rate=48000 duration=1.021",
              }));
}

TEST(Mp4Probe, SummarySaysWhichDamagedTimingTheReaderMended) {
    std::string out, err;
    ASSERT_EQ(probe(fixture("far_edit.mp4"), out, err), 0) << err;
    auto l = lines(out);
    // The brands line, then one line per track. This is an ASSERT because the checks below index
    // up to l[2].
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1],
              "track=1 type=video codec=avc1 samples=30 width=128 height=64 duration=1.000 "
              "mended=edit");
    EXPECT_EQ(l[2].find("mended"), std::string::npos) << l[2];
    ASSERT_EQ(probe(fixture("zero_delta.mp4"), out, err), 0) << err;
    // The newline in the sought text pins the end of the line: another repair listed after
    // zero-deltas would fail the match.
    EXPECT_NE(out.find("samples=30 width=128 height=64 duration=1.000 mended=zero-deltas\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(probe(fixture("ctts_max.mp4"), out, err), 0) << err;
    EXPECT_NE(out.find("samples=60 width=128 height=64 duration=2.000 mended=offsets\n"),
              std::string::npos)
        << out;
}

// The sound's repairs, each on the sound's line, with the length its data plays: the media
// header's (priming and all), or, where the mended last delta runs past the edit, the 1.000 s
// the edit presents.
TEST(Mp4Probe, SummaryNamesTheSoundsTimingRepairs) {
    const struct {
        const char* file;
        const char* words;
    } cases[] = {{"sound_deltas.mp4", "1.000 mended=long-deltas"},
                 {"sound_timescale1.mp4", "1.021 mended=timescale"},
                 {"sound_delay_far.mp4", "1.021 mended=delay"}};
    for (const auto& c : cases) {
        std::string out, err;
        ASSERT_EQ(probe(fixture(c.file), out, err), 0) << err;
        auto l = lines(out);
        ASSERT_EQ(l.size(), 3u) << out;
        EXPECT_EQ(l[1].find("mended"), std::string::npos) << l[1];
        // Compares the whole line, so `words` must end it: for sound_delay_far.mp4 it ends in
        // "rate=48000 duration=1.021 mended=delay".
        EXPECT_EQ(l[2], std::string("track=2 type=audio codec=mp4a samples=48 channels=2 "
                                    "rate=48000 duration=") +
                            c.words);
    }
}

// A rate below any AAC has and a video's far empty edit, each named on its track's line.
TEST(Mp4Probe, SummaryNamesTheRateAndTheVideosDelay) {
    std::string out, err;
    ASSERT_EQ(probe(fixture("rate_1hz.mp4"), out, err), 0) << err;
    auto l = lines(out);
    ASSERT_EQ(l.size(), 3u) << out;
    EXPECT_EQ(l[1].find("mended"), std::string::npos) << l[1];
    // Compares everything from " mended=" to the end of the line, so both repairs must appear, in
    // this order, with nothing after them. Without that word find gives npos and substr throws,
    // which also fails the test.
    EXPECT_EQ(l[2].substr(l[2].find(" mended=")), " mended=long-deltas,rate") << l[2];
    ASSERT_EQ(probe(fixture("video_delay_far.mp4"), out, err), 0) << err;
    l = lines(out);
    ASSERT_EQ(l.size(), 3u) << out;
    EXPECT_EQ(l[1].substr(l[1].find(" mended=")), " mended=delay") << l[1];
    EXPECT_EQ(l[2].find("mended"), std::string::npos) << l[2];
}

TEST(Mp4Probe, SummaryListsADamagedSideTrackWithoutSamples) {
    std::string out, err;
    ASSERT_EQ(probe(fixture("sound_timescale0.mp4"), out, err), 0) << err;
    auto l = lines(out);
    ASSERT_EQ(l.size(), 3u) << out;
    EXPECT_EQ(l[1], "track=1 type=video codec=avc1 samples=30 width=128 height=64 duration=1.000");
    // The damaged track keeps its line and its kind, with an empty codec and no channels or rate,
    // and the probe still exits 0.
    EXPECT_EQ(l[2], "track=2 type=audio codec= samples=0 duration=0.000 damaged=3");
}

TEST(Mp4Probe, PacketsGiveOneLinePerSampleInDecodingOrder) {
    std::string out, err;
    ASSERT_EQ(probe("--packets " + fixture("h264_bframes.mp4"), out, err), 0) << err;
    auto l = lines(out);
    ASSERT_EQ(l.size(), 60u);
    // The expected size comes from the first row of FFmpeg's packet list, not from a constant.
    EXPECT_EQ(l[0], "track=1 sample=0 pts_ms=0 size=" +
                        std::to_string(std::stoul(
                            readCompact(fixture("h264_bframes.packets.txt"))[0].at("size"))) +
                        " sync=1");
    for (size_t i = 0; i < l.size(); ++i) {
        unsigned track = 0, sample = 0, pts = 0, size = 0, sync = 9;
        int used = 0;
        // %n stores the number of characters read and is not counted in sscanf's result, hence 5
        // for six conversions.
        ASSERT_EQ(std::sscanf(l[i].c_str(), "track=%u sample=%u pts_ms=%u size=%u sync=%u%n",
                              &track, &sample, &pts, &size, &sync, &used),
                  5)
            << l[i];
        // All characters consumed means that nothing follows the sync field.
        EXPECT_EQ(size_t(used), l[i].size()) << l[i];
        EXPECT_EQ(sample, i);
        EXPECT_LE(sync, 1u);
    }
}

TEST(Mp4Probe, UnreadableFileExitsNonZeroWithOneLine) {
    const std::string text = fixture("probe_not_mp4.txt");
    // The temporary stream is destroyed at the end of this statement, so the text is on file
    // before the probe runs.
    std::ofstream(text) << "not a movie\n";
    for (const std::string& path : {text, fixture("does_not_exist.mp4")}) {
        std::string out, err;
        EXPECT_EQ(probe(path, out, err), 1) << path;
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(lines(err).size(), 1u) << err;
        // The single error line must name the path it was given.
        EXPECT_NE(err.find(path), std::string::npos) << err;
    }
    std::string out, err;
    // No path at all answers 2, apart from the 1 of a file that cannot be read.
    EXPECT_EQ(probe("", out, err), 2);
}

TEST(Mp4Probe, FragmentedMovieIsRefusedWithTheReason) {
    std::string out, err;
    EXPECT_EQ(probe(fixture("frag_keyframe.mp4"), out, err), 1);
    EXPECT_TRUE(out.empty()) << out;
    // Looks for the reason anywhere in the error text, leaving the words around it free.
    EXPECT_NE(err.find("movie fragments are not supported"), std::string::npos) << err;
}

}  // namespace
