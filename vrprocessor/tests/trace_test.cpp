// Debug traces: which variables open files, file names, the WAVE layout, reading back, and files
// that must be refused without reading past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/testing/temp_folder.h"
#include "common/wav/wav_file.h"
#include "vrprocessor/framework/trace_manager.h"

namespace vrprocessor {
namespace {

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    // Names of the files in the folder, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void remove_files() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            std::filesystem::remove(entry.path());
    }
    std::vector<uint8_t> bytes(const std::string& name) const {
        std::ifstream in(dir_ + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void store(const std::string& name, const std::vector<uint8_t>& b) const {
        std::ofstream(dir_ + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    vektesting::TempFolder folder_{"vek_trace"};
    const std::string dir_ = folder_.path() + "/";
};

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A traced instance: a float, three int32 values and a guard after them.
struct Instance {
    float level = 0.0f;
    int32_t counts[3] = {};
    int32_t guard = 0x5a5a5a5a;
};

int g_direction = kTraceWrite;
int g_rawBuffer = 0;  // 0: the variables below are raw; else WAVE with this buffer length

// Declares ".level" (kind 'a', float, 1 value) and ".counts" (kind 'b', int32, 3 values).
void declare_instance(TraceRecord& r) {
    auto* in = static_cast<Instance*>(r.context());
    r.AddFloatTrace('a', ".level.wav", &in->level, 1, g_rawBuffer, g_direction);
    r.AddIntTrace('b', ".counts.wav", in->counts, 3, g_rawBuffer ? 3 * g_rawBuffer : 0,
                  g_direction);
}

// Writes `blocks` blocks of the instances' variables of the enabled kinds to files named from
// `prefix`, calling fill(b) before block b; the files are closed when it returns.
void write_traces(const std::vector<void*>& instances, const std::string& prefix, const char* kinds,
                  int blocks, const std::function<void(int)>& fill = {}) {
    g_direction = kTraceWrite;
    TraceManager m;
    m.AddTrace(".grp", 'G', &declare_instance, instances, 0);
    m.SetWritePrefix(prefix);
    m.SetEnabledKinds(kinds);
    ASSERT_EQ(m.Declare(nullptr), 0);
    for (int b = 0; b < blocks; ++b) {
        if (fill) fill(b);
        ASSERT_EQ(m.WriteBlock(nullptr), 0);
    }
}

TEST_F(TraceTest, EnabledKindsDecideWhichVariablesOpenFiles) {
    struct Case {
        const char* kinds;
        int files;
    } cases[] = {{"", 0}, {"x", 0}, {"a", 1}, {"b", 1}, {"ab", 2}, {"*", 2}, {"**", 0}};
    g_direction = kTraceWrite;
    g_rawBuffer = 94;
    for (const Case& c : cases) {
        Instance one;
        TraceManager m;
        m.AddTrace(".grp", 'G', &declare_instance, {&one}, 0);
        m.SetWritePrefix(dir_ + "p");
        m.SetEnabledKinds(c.kinds);
        EXPECT_EQ(m.Declare(nullptr), 0) << c.kinds;
        EXPECT_EQ(m.record(0).open_files(), c.files) << c.kinds;
        m.Close();
        EXPECT_EQ(files().size(), static_cast<size_t>(c.files)) << c.kinds;
        remove_files();
    }
}

// Ten blocks of one float: data size 40, RIFF size 76, and a header that says 1 channel of
// 32-bit float at the buffer length.
TEST_F(TraceTest, WaveTraceHeaderAndSizes) {
    Instance one;
    g_rawBuffer = 94;
    write_traces({&one}, dir_ + "p", "a", 10, [&](int b) { one.level = 0.25f * b; });
    const std::vector<uint8_t> b = bytes("p.grp.level.wav");
    ASSERT_EQ(b.size(), 84u);
    EXPECT_EQ(le32(b, 4), 76u);
    EXPECT_EQ(le32(b, 40), 40u);
    EXPECT_EQ(le16(b, 20), 3);  // float
    EXPECT_EQ(le16(b, 22), 1);  // channels
    EXPECT_EQ(le32(b, 24), 94u);
    EXPECT_EQ(le32(b, 28), 4u * 94u);
    EXPECT_EQ(le16(b, 32), 4);
    EXPECT_EQ(le16(b, 34), 32);
    vekwav::WavAudio a;
    std::string error;
    ASSERT_TRUE(vekwav::read_wav(dir_ + "p.grp.level.wav", &a, &error)) << error;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.planes[0][i], 0.25f * i);
}

// Two contexts: raw variables get ".ch1" and ".ch2" files; WAVE variables share one file with a
// channel per context, channel 0 first in every frame.
TEST_F(TraceTest, TwoContextsNameRawFilesAndShareWaveFiles) {
    Instance x, y;
    g_direction = kTraceWrite;
    for (int wave : {0, 1}) {
        g_rawBuffer = wave ? 94 : 0;
        TraceManager m;
        m.AddTrace(".grp", 'G', &declare_instance, {&x, &y}, 0);
        m.SetWritePrefix(dir_ + (wave ? "w" : "r"));
        m.SetEnabledKinds("*");
        ASSERT_EQ(m.Declare(nullptr), 0);
        x.counts[0] = 1, x.counts[1] = 2, x.counts[2] = 3;
        y.counts[0] = -1, y.counts[1] = -2, y.counts[2] = -3;
        ASSERT_EQ(m.WriteBlock(nullptr), 0);
        m.Close();
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"r.grp.ch1.counts.wav", "r.grp.ch1.level.wav",
                                                 "r.grp.ch2.counts.wav", "r.grp.ch2.level.wav",
                                                 "w.grp.counts.wav", "w.grp.level.wav"}));
    EXPECT_EQ(bytes("r.grp.ch2.counts.wav").size(), 12u);  // raw: 3 int32, no header
    const std::vector<uint8_t> w = bytes("w.grp.counts.wav");
    ASSERT_EQ(w.size(), 44u + 24u);
    EXPECT_EQ(le16(w, 20), 1);  // PCM
    EXPECT_EQ(le16(w, 22), 2);  // one channel per context
    EXPECT_EQ(le32(w, 24), 3u * 94u);
    const int32_t frames[6] = {1, -1, 2, -2, 3, -3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<int32_t>(le32(w, 44 + 4 * i)), frames[i]);
}

// An int32 WAVE trace and a raw one read back what was written, block by block, and store
// nothing past the variable; after the last block the reader says end of file.
TEST_F(TraceTest, Int32TracesReadBackTheValuesWritten) {
    for (int wave : {1, 0}) {
        g_rawBuffer = wave ? 94 : 0;
        Instance x, y;
        write_traces({&x, &y}, dir_, "b", 4, [&](int b) {
            for (int i = 0; i < 3; ++i) x.counts[i] = 100 * b + i, y.counts[i] = -100 * b - i;
        });
        Instance rx, ry;
        g_direction = kTraceRead;
        TraceManager m;
        m.AddTrace(".grp", 'G', &declare_instance, {&rx, &ry}, 0);
        m.SetReadPrefix(dir_);
        m.SetEnabledKinds("b");
        std::string error;
        ASSERT_EQ(m.Declare(&error), 0) << error;
        for (int b = 0; b < 4; ++b) {
            ASSERT_EQ(m.ReadBlock(&error), 0) << error;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(rx.counts[i], 100 * b + i) << wave;
                EXPECT_EQ(ry.counts[i], -100 * b - i) << wave;
            }
            EXPECT_EQ(rx.guard, 0x5a5a5a5a);
            EXPECT_EQ(ry.guard, 0x5a5a5a5a);
        }
        EXPECT_EQ(m.ReadBlock(&error), kTraceEndOfFile);
        EXPECT_EQ(error.rfind("End of file ", 0), 0u) << error;
        remove_files();
    }
}

// Reading refuses what does not fit the variable, and headers that would make it read past the
// file or loop.
TEST_F(TraceTest, ReadingRefusesMismatchesAndBrokenHeaders) {
    // A valid 1-channel int32 file of two blocks of three values.
    Instance x;
    g_rawBuffer = 94;
    write_traces({&x}, dir_, "b", 2);
    const std::vector<uint8_t> good = bytes(".grp.counts.wav");
    auto with = [&](size_t at, std::vector<uint8_t> v) {
        std::vector<uint8_t> b = good;
        for (size_t i = 0; i < v.size(); ++i) b[at + i] = v[i];
        return b;
    };
    // A chunk before "fmt " whose size wraps a 32-bit position back onto itself.
    std::vector<uint8_t> looping(good.begin(), good.begin() + 12);
    const uint8_t list[8] = {'L', 'I', 'S', 'T', 0xF8, 0xFF, 0xFF, 0xFF};
    looping.insert(looping.end(), list, list + 8);
    looping.insert(looping.end(), good.begin() + 12, good.end());

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int sampleType;
        int contexts;
        const char* message;
    } cases[] = {
        {"float variable", good, kTraceFloat32, 1,
         "Sample type FLOAT32 trace read not supported: "},
        {"two contexts", good, kTraceInt32, 2,
         "Channel count does not match between wav file and trace variable: "},
        {"16-bit file", with(34, {16, 0}), kTraceInt32, 1,
         "Sample types do not match between wav file and trace variable: "},
        {"data past the end", with(40, {25, 0, 0, 0}), kTraceInt32, 1, "Cannot read wav file "},
        {"fmt past the end", with(16, {0xFF, 0xFF, 0xFF, 0x7F}), kTraceInt32, 1,
         "Cannot read wav file "},
        {"looping chunk", looping, kTraceInt32, 1, "Cannot read wav file "},
        {"float tag", with(20, {3, 0}), kTraceInt32, 1, "Cannot read wav file "},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 30), kTraceInt32, 1,
         "Cannot read wav file "},
        {"empty", {}, kTraceInt32, 1, "Cannot read wav file "},
    };
    for (const Case& c : cases) {
        store("in.wav", c.file);
        FIO_WFILE f(c.sampleType, 3);
        std::string error;
        int32_t values[2][4] = {};
        int r = f.open(dir_, "", "in.wav", "rb", 0, nullptr, error);
        if (r == kTraceOk) {
            for (int i = 0; i < c.contexts; ++i) f.add_channel(values[i]);
            r = f.read_trace(nullptr, error);
        }
        EXPECT_EQ(r, kTraceError) << c.what;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.what << ": " << error;
        EXPECT_EQ(values[0][3], 0) << c.what;
    }
}

TEST_F(TraceTest, OpenAndWriteErrorsAreReported) {
    std::string error;
    FIO_FILE f;
    EXPECT_EQ(f.open(dir_, dir_, "x", "r+", 0, nullptr, error), kTraceError);
    EXPECT_EQ(error, "Use modes rb, rt, wb, wt, ab, or at. Cannot open file x");
    EXPECT_EQ(f.open(dir_, dir_, "missing", "rb", 0, nullptr, error), kTraceError);
    EXPECT_EQ(error, "Cannot open file " + dir_ + "missing");
    // A raw file opened without a serialiser cannot write; one with too small a buffer neither.
    ASSERT_EQ(f.open(dir_, dir_, "raw", "wb", 8, nullptr, error), kTraceOk);
    unsigned char scratch[8];
    const double value = 1.0;
    EXPECT_EQ(f.trace_write(&value, scratch, 8, error), kTraceError);
    EXPECT_EQ(error, "Internal trace_write error" + dir_ + "raw");
    ASSERT_EQ(f.open(dir_, dir_, "raw", "wb", 8, &kTraceBytesSerializer, error), kTraceOk);
    EXPECT_EQ(f.trace_write(&value, scratch, 4, error), kTraceError);
    EXPECT_EQ(error, "Trace buffer overflow" + dir_ + "raw");
    EXPECT_EQ(f.trace_write(&value, scratch, 8, error), kTraceOk);
}

TEST_F(TraceTest, ListModePrintsDeclarationsAndOpensNothing) {
    Instance one;
    TraceManager m;
    m.AddTrace(".grp", 'G', &declare_instance, {&one}, 0);
    m.SetEnabledKinds("*");
    m.SetWritePrefix(dir_);
    m.record(0).set_list_mode(1);
    g_direction = kTraceWrite;
    ::testing::internal::CaptureStdout();
    m.Declare(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "   a\twb\t.level.wav\n   b\twb\t.counts.wav\n");
    EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace vrprocessor
