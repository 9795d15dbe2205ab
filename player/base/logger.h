#pragma once
// Logging with five levels, V (verbose), D (debug), I (info), W (warning) and E (error). A
// message goes to every registered Logger in registration order; with none registered it goes
// nowhere.
//
// The registry (room for kMaxLoggers) has no lock: registration and removal happen only while the
// runtime starts and ends, with no other library thread running. Dispatch reads it from any
// thread.

#include <cstdarg>
#include <cstdint>

namespace ZEL {

class Logger {
public:
    // Room in the registry.
    static constexpr uint64_t kMaxLoggers = 32;
    // registerLogger()'s answer when the registry is full (the logger is not added).
    static constexpr uint64_t kRegistryFull = ~uint64_t{0};

    virtual ~Logger() = default;

    // One per level: tag, printf format and its arguments.
    virtual void verbose(const char* tag, const char* format, va_list arguments) = 0;
    virtual void debug(const char* tag, const char* format, va_list arguments) = 0;
    virtual void info(const char* tag, const char* format, va_list arguments) = 0;
    virtual void warning(const char* tag, const char* format, va_list arguments) = 0;
    virtual void error(const char* tag, const char* format, va_list arguments) = 0;

    // Index of the logger in the registry: its existing index when already registered, else the
    // index it was appended at; kRegistryFull (nothing added) when the registry is full or the
    // logger is null. The no-argument form registers the process's console logger.
    static uint64_t registerLogger(Logger* logger);
    static uint64_t registerLogger();
    // Removes the first entry equal to the logger, keeping the order of the others; nothing when
    // absent. The no-argument form removes the console logger.
    static void unregisterLogger(Logger* logger);
    static void unregisterLogger();
    static uint64_t registeredCount();
};

// Dispatch to every registered logger.
void logVerbose(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logDebug(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logInfo(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logWarning(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logError(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logVerboseV(const char* tag, const char* format, va_list arguments);
void logDebugV(const char* tag, const char* format, va_list arguments);
void logInfoV(const char* tag, const char* format, va_list arguments);
void logWarningV(const char* tag, const char* format, va_list arguments);
void logErrorV(const char* tag, const char* format, va_list arguments);

}  // namespace ZEL
