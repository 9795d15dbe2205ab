#pragma once
// Appends each message as a line "L/tag: message\n" to a file under the storage root. The file is
// created (or emptied) at the first message of each logger object and stays open; if it cannot be
// opened nothing is written and the next message tries again. Not guarded: messages to one file
// logger from several threads must be serialised by the caller.

#include <cstdarg>
#include <cstdio>

#include "player/base/logger.h"

namespace ZEL {

class FileLogger : public Logger {
public:
    // `path` is under the storage root; constant text, not owned.
    explicit FileLogger(const char* path) : path_(path) {}
    // Closes the file if one is open.
    ~FileLogger() override;

    void verbose(const char* tag, const char* format, va_list arguments) override;
    void debug(const char* tag, const char* format, va_list arguments) override;
    void info(const char* tag, const char* format, va_list arguments) override;
    void warning(const char* tag, const char* format, va_list arguments) override;
    void error(const char* tag, const char* format, va_list arguments) override;

    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

private:
    void write(char level, const char* tag, const char* format, va_list arguments);

    const char* path_;
    std::FILE* file_ = nullptr;
};

}  // namespace ZEL
