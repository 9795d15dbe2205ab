// Helpers shared by the reader's tests: fixture paths, an opened reader, FFmpeg's packet and
// stream lists parsed from the fixture script's ffprobe dumps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace trellan_test {

inline std::string fixture(const std::string& name) {
    return std::string(TRELLAN_FIXTURE_DIR) + "/" + name;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ReaderCloser {
    void operator()(TRELLAN::TrellanFileReaderInterface* r) const {
        r->Close();
        TRELLAN::TrellanFileReaderInterface::Destroy(r);
    }
};
using ReaderPtr = std::unique_ptr<TRELLAN::TrellanFileReaderInterface, ReaderCloser>;

// A reader initialised on a file; the source lives beside it.
struct OpenFile {
    TRELLAN::FileByteSource source;
    ReaderPtr reader;
    int initResult = -1;

    explicit OpenFile(const std::string& path)
        : reader(TRELLAN::TrellanFileReaderInterface::Create()) {
        if (source.open(path.c_str())) initResult = reader->Initialize(&source);
    }
    TRELLAN::TrellanFileReaderInterface* operator->() { return reader.get(); }
};

// A reader initialised on bytes in memory (or, with `initialize` false, made and not yet
// initialised: the test calls Initialize on `source` itself).
struct OpenBytes {
    std::vector<uint8_t> bytes;
    TRELLAN::MemoryByteSource source;
    ReaderPtr reader;
    int initResult = -1;

    explicit OpenBytes(std::vector<uint8_t> b, bool initialize = true)
        : bytes(std::move(b)),
          source(bytes.data(), bytes.size()),
          reader(TRELLAN::TrellanFileReaderInterface::Create()) {
        if (initialize) initResult = reader->Initialize(&source);
    }
    TRELLAN::TrellanFileReaderInterface* operator->() { return reader.get(); }
};

// "key=value|key=value" lines of ffprobe's compact output.
using Row = std::map<std::string, std::string>;
inline std::vector<Row> readCompact(const std::string& path) {
    std::vector<Row> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Row row;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '|')) {
            auto eq = field.find('=');
            if (eq != std::string::npos) row[field.substr(0, eq)] = field.substr(eq + 1);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs a command, capturing its standard error; answers the exit status.
inline int runCapturingStderr(const std::string& command, std::string& err) {
    std::string cmd = command + " 2>&1 >/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    size_t n;
    err.clear();
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) err.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace trellan_test
