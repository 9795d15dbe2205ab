/*
 * Writes log messages to a file that is opened on the first message. The level methods all pass
 * through write(), which builds the whole line in a String and hands it over in one call.
 */
#include "player/base/file_logger.h"

#include "player/base/dynamic_string.h"
#include "player/base/memory_allocator.h"
#include "player/base/root_file.h"

namespace ZEL {

FileLogger::~FileLogger() {
    RootFileOps::close(file_);
}

void FileLogger::write(char level, const char* tag, const char* format, va_list arguments) {
    if (!file_) {
        // "wb": each logger object starts its file afresh.
        file_ = StorageFile::open(path_, FILE_MODE_WRITE, 0);
        if (!file_) return;
    }
    MemoryAllocator* allocator = debugAllocator();
    String line(allocator ? allocator : currentAllocator(), uint64_t{0});
    line.appendFormat("%c/%s: ", level, tag ? tag : "");
    // An empty message adds nothing here and returns false, which is ignored, so the prefix and
    // newline are still written.
    line.appendFormatV(format, arguments);
    line.append("\n");
    // size() counts the zero, which must stay out of the file: "I/net: up\n" has size 11 and 10
    // bytes are written.
    if (line.size() > 1) StorageFile::write(file_, line.data(), line.size() - 1);
}

void FileLogger::verbose(const char* tag, const char* format, va_list arguments) {
    write('V', tag, format, arguments);
}
void FileLogger::debug(const char* tag, const char* format, va_list arguments) {
    write('D', tag, format, arguments);
}
void FileLogger::info(const char* tag, const char* format, va_list arguments) {
    write('I', tag, format, arguments);
}
void FileLogger::warning(const char* tag, const char* format, va_list arguments) {
    write('W', tag, format, arguments);
}
void FileLogger::error(const char* tag, const char* format, va_list arguments) {
    write('E', tag, format, arguments);
}

}  // namespace ZEL
