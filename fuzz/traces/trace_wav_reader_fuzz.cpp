// libFuzzer target over the debug-trace reader: arbitrary bytes stored as a trace file, opened
// for reading and read block by block until it ends or fails.
//
// Input layout: byte 0 picks the variable; the rest is the file.
//   bits 0-1: sample type (0 int16, 1 int32, 2 float32; 3 reads as int32)
//   bits 2-4: values per block - 1 (1 to 8)
//   bit 5:    through a trace record (declared like a renderer's variables) instead of the file
//             class alone
//   bit 6:    two contexts (record path), so a WAVE file needs two channels
//   bit 7:    raw trace (record path) instead of WAVE
// Every variable lives in a heap block of exactly its size, so a store past it is caught.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vrprocessor/framework/trace_manager.h"

using namespace vrprocessor;

namespace {

// The most channels the file-class path gives pointers to; more is refused by the count check.
constexpr int kMaxChannels = 64;

const std::string& folder() {
    static const std::string dir = "/tmp/trace_wav_reader_" + std::to_string(getpid()) + "_";
    return dir;
}

bool store(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

int bytes_of(int type) {
    return type == kTraceInt16 ? 2 : 4;
}

struct Variable {
    int type;
    int values;
    std::unique_ptr<unsigned char[]> data;
    Variable(int t, int v) : type(t), values(v), data(new unsigned char[bytes_of(t) * v]) {}
};

void read_file_class(int type, int values) {
    FIO_WFILE file(type, values);
    std::string error;
    if (file.open(folder(), "", "in.wav", "rb", 0, nullptr, error) != kTraceOk) return;
    const int channels = file.channels() <= kMaxChannels ? file.channels() : 1;
    std::vector<Variable> vars;
    for (int c = 0; c < channels; ++c) {
        vars.emplace_back(type, values);
        file.add_channel(vars.back().data.get());
    }
    while (file.read_trace(nullptr, error) == kTraceOk) {
    }
}

// The record's contexts are the variables; the callback declares each as the renderers do.
int g_type = kTraceInt32;
int g_values = 1;
bool g_raw = false;

void declare(TraceRecord& r) {
    auto* v = static_cast<Variable*>(r.context());
    const int buffer = g_raw ? 0 : 94 * g_values;
    if (g_type == kTraceFloat32)
        r.AddFloatTrace('b', ".x.wav", reinterpret_cast<float*>(v->data.get()), g_values, buffer,
                        kTraceRead);
    else
        r.AddIntTrace('b', ".x.wav", reinterpret_cast<int32_t*>(v->data.get()), g_values, buffer,
                      kTraceRead);
}

void read_record(int type, int values, bool two, bool raw, const uint8_t* data, size_t size) {
    g_type = type == kTraceFloat32 ? kTraceFloat32 : kTraceInt32;
    g_values = values;
    g_raw = raw;
    // Raw files of two contexts are named per context; both get the same bytes.
    const std::string base = folder() + "rec.r";
    const std::vector<std::string> names =
        raw && two ? std::vector<std::string>{base + ".ch1.x.wav", base + ".ch2.x.wav"}
                   : std::vector<std::string>{base + ".x.wav"};
    for (const auto& n : names)
        if (!store(n, data, size)) return;
    std::vector<std::unique_ptr<Variable>> vars;
    std::vector<void*> contexts;
    for (int c = 0; c < (two ? 2 : 1); ++c) {
        vars.push_back(std::make_unique<Variable>(g_type, values));
        contexts.push_back(vars.back().get());
    }
    TraceManager m;
    m.AddTrace(".r", 'G', &declare, contexts, 0);
    m.SetReadPrefix(folder() + "rec");
    m.SetEnabledKinds("*");
    std::string error;
    if (m.Declare(&error) != kTraceOk) return;
    while (m.ReadBlock(&error) == kTraceOk) {
    }
}

}  // namespace

// The files of this process go when it ends.
static void remove_files() {
    for (const char* name : {"in.wav", "rec.r.x.wav", "rec.r.ch1.x.wav", "rec.r.ch2.x.wav"})
        std::remove((folder() + name).c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder();  // made before the handler is registered, so it is destroyed after it runs
    std::atexit(&remove_files);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const int type = (pick & 3) == 3 ? kTraceInt32 : pick & 3;
    const int values = 1 + ((pick >> 2) & 7);
    if (pick & 0x20) {
        read_record(type, values, pick & 0x40, pick & 0x80, data + 1, size - 1);
    } else if (store(folder() + "in.wav", data + 1, size - 1)) {
        read_file_class(type, values);
    }
    return 0;
}
