#include "player/base/console_logger.h"

#include <unistd.h>
#include <cstdio>
#include <cstring>

#include "player/base/text.h"

namespace ZEL {

void ConsoleLogger::formatLine(char level, const char* tag, const char* format, va_list arguments,
                               char* out) {
    char message[kLineBufferSize];
    message[0] = '\0';
    if (format) formatText(message, sizeof message, format, arguments);
    // The level letter joins the pattern "L/%s: %s\n"; both buffers cut at 1023 characters, so
    // a cut here is expected and its length not needed.
    const int wanted =
        std::snprintf(out, kLineBufferSize, "%c/%s: %s\n", level, tag ? tag : "", message);
    static_cast<void>(wanted);
}

namespace {

void writeLine(char level, const char* tag, const char* format, va_list arguments) {
    char line[ConsoleLogger::kLineBufferSize];
    ConsoleLogger::formatLine(level, tag, format, arguments, line);
    // One write per line so that lines from several threads do not interleave.
    std::fputs(line, stderr);
}

}  // namespace

void ConsoleLogger::verbose(const char* tag, const char* format, va_list arguments) {
    writeLine('V', tag, format, arguments);
}
void ConsoleLogger::debug(const char* tag, const char* format, va_list arguments) {
    writeLine('D', tag, format, arguments);
}
void ConsoleLogger::info(const char* tag, const char* format, va_list arguments) {
    writeLine('I', tag, format, arguments);
}
void ConsoleLogger::warning(const char* tag, const char* format, va_list arguments) {
    writeLine('W', tag, format, arguments);
}
void ConsoleLogger::error(const char* tag, const char* format, va_list arguments) {
    writeLine('E', tag, format, arguments);
}

ConsoleLogger* ConsoleLogger::instance() {
    static ConsoleLogger logger;
    return &logger;
}

}  // namespace ZEL
