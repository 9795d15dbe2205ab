/*
 * Fans each log message out to the registered loggers. The level functions, generated by one
 * macro, hand dispatch a pointer to the Logger method of their level, and dispatch calls it on
 * each entry of one shared table. The table holds bare pointers and never deletes them, so a
 * logger must outlive its registration.
 */
#include "player/base/logger.h"

#include "player/base/console_logger.h"

namespace ZEL {
namespace {

struct Registry {
    uint64_t count = 0;
    Logger* items[Logger::kMaxLoggers] = {};
};

// Built on first use, so registering during another source file's static initialisation still
// finds a constructed table.
Registry& registry() {
    static Registry r;
    return r;
}

using Slot = void (Logger::*)(const char*, const char*, va_list);

void dispatch(Slot slot, const char* tag, const char* format, va_list arguments) {
    Registry& r = registry();
    for (uint64_t i = 0; i < r.count; ++i) {
        // Each logger consumes the list, so each gets its own copy.
        va_list copy;
        va_copy(copy, arguments);
        (r.items[i]->*slot)(tag, format, copy);
        va_end(copy);
    }
}

}  // namespace

uint64_t Logger::registerLogger(Logger* logger) {
    if (!logger) return kRegistryFull;
    Registry& r = registry();
    // Searching before the capacity check lets a logger already present get its index even when
    // the table is full.
    for (uint64_t i = 0; i < r.count; ++i) {
        if (r.items[i] == logger) return i;
    }
    if (r.count == kMaxLoggers) return kRegistryFull;
    r.items[r.count] = logger;
    return r.count++;
}

uint64_t Logger::registerLogger() {
    return registerLogger(ConsoleLogger::instance());
}

void Logger::unregisterLogger(Logger* logger) {
    Registry& r = registry();
    for (uint64_t i = 0; i < r.count; ++i) {
        if (r.items[i] != logger) continue;
        // Closing the gap keeps nulls out of the first count entries, which dispatch calls through
        // unchecked. Indexes returned earlier can go stale: removing A from A, B, C moves C from 2
        // to 1.
        for (uint64_t k = i + 1; k < r.count; ++k) r.items[k - 1] = r.items[k];
        r.items[--r.count] = nullptr;
        return;
    }
}

void Logger::unregisterLogger() {
    unregisterLogger(ConsoleLogger::instance());
}

uint64_t Logger::registeredCount() {
    return registry().count;
}

// The V form leaves va_end to its caller, whose list stays unread because dispatch consumes only
// copies.
#define ZEL_DEFINE_LOG_LEVEL(function, slot)                                   \
    void function##V(const char* tag, const char* format, va_list arguments) { \
        dispatch(&Logger::slot, tag, format, arguments);                       \
    }                                                                          \
    void function(const char* tag, const char* format, ...) {                  \
        va_list arguments;                                                     \
        va_start(arguments, format);                                           \
        dispatch(&Logger::slot, tag, format, arguments);                       \
        va_end(arguments);                                                     \
    }

ZEL_DEFINE_LOG_LEVEL(logVerbose, verbose)
ZEL_DEFINE_LOG_LEVEL(logDebug, debug)
ZEL_DEFINE_LOG_LEVEL(logInfo, info)
ZEL_DEFINE_LOG_LEVEL(logWarning, warning)
ZEL_DEFINE_LOG_LEVEL(logError, error)

#undef ZEL_DEFINE_LOG_LEVEL

}  // namespace ZEL
