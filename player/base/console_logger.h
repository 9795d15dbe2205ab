#pragma once
// The process's console logger: each message becomes one line "L/tag: message\n" on stderr (L
// the level letter). Message and line are each cut at kMaxLineCharacters. Keeps no state; may be
// called from several threads at once (each line is one write).

#include <cstdarg>
#include <cstdint>

#include "player/base/logger.h"

namespace ZEL {

class ConsoleLogger : public Logger {
public:
    // Buffers of 1024 bytes: at most 1023 characters and the zero.
    static constexpr uint64_t kLineBufferSize = 1024;
    static constexpr uint64_t kMaxLineCharacters = kLineBufferSize - 1;

    void verbose(const char* tag, const char* format, va_list arguments) override;
    void debug(const char* tag, const char* format, va_list arguments) override;
    void info(const char* tag, const char* format, va_list arguments) override;
    void warning(const char* tag, const char* format, va_list arguments) override;
    void error(const char* tag, const char* format, va_list arguments) override;

    // The line as written, into out (kLineBufferSize bytes); `level` is 'V', 'D', 'I', 'W' or 'E'.
    static void formatLine(char level, const char* tag, const char* format, va_list arguments,
                           char* out);

    // The one instance of the process (exists from load to unload).
    static ConsoleLogger* instance();
};

}  // namespace ZEL
