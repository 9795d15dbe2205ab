/*
 * Tests the process-wide logger registry and the two loggers that write text. A call such as
 * logInfo formats nothing itself: it passes the tag, format and arguments to each registered
 * logger in registration order. RecordingLogger keeps what arrives so tests can compare it, while
 * the console and file loggers are checked by their output. The registry holds plain pointers, so
 * a logger must be unregistered before another message is logged after its destruction.
 */
#include "player/base/logger.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/base/console_logger.h"
#include "player/base/file_logger.h"
#include "player/base/file_roots.h"
#include "player/base/memory_allocator.h"

namespace ZEL {
namespace {

// Records every call as "L tag message".
class RecordingLogger : public Logger {
public:
    std::vector<std::string> lines;
    void verbose(const char* t, const char* f, va_list a) override { record('V', t, f, a); }
    void debug(const char* t, const char* f, va_list a) override { record('D', t, f, a); }
    void info(const char* t, const char* f, va_list a) override { record('I', t, f, a); }
    void warning(const char* t, const char* f, va_list a) override { record('W', t, f, a); }
    void error(const char* t, const char* f, va_list a) override { record('E', t, f, a); }

private:
    // Formatting uses up the va_list, so a dispatcher that handed the same one to two loggers
    // would give the second wrong arguments. Messages are cut at 255 characters.
    void record(char level, const char* tag, const char* format, va_list arguments) {
        char message[256];
        vsnprintf(message, sizeof message, format, arguments);
        lines.push_back(std::string(1, level) + " " + tag + " " + message);
    }
};

// Leaves the registry empty whatever a test did.
class BaseLogger : public ::testing::Test {
protected:
    void TearDown() override {
        // Only compares pointers, so loggers that are already gone are fine here.
        for (Logger* l : registered_) Logger::unregisterLogger(l);
        // The form without an argument removes the console logger, which `registered_` does not
        // list.
        Logger::unregisterLogger();
    }
    std::vector<Logger*> registered_;
};

TEST_F(BaseLogger, DispatchGoesToEveryLoggerInOrderWithItsArguments) {
    RecordingLogger a, b;
    // Filled before anything is registered, so TearDown cleans up even if a check stops the test
    // early.
    registered_ = {&a, &b};
    logInfo("Tag", "nothing registered %d", 0);  // goes nowhere
    EXPECT_EQ(Logger::registerLogger(&a), 0u);
    EXPECT_EQ(Logger::registerLogger(&b), 1u);
    logVerbose("T", "v%d", 1);
    logDebug("T", "d%s", "2");
    logInfo("T", "i%c", '3');
    logWarning("T", "w%u", 4u);
    logError("T", "e%.1f", 5.0);
    const std::vector<std::string> expected = {"V T v1", "D T d2", "I T i3", "W T w4", "E T e5.0"};
    EXPECT_EQ(a.lines, expected);
    EXPECT_EQ(b.lines, expected);  // the second logger got intact arguments too
}

TEST_F(BaseLogger, RegistryKeepsOneEntryPerLoggerAndItsOrder) {
    RecordingLogger a, b, c;
    registered_ = {&a, &b, &c};
    EXPECT_EQ(Logger::registerLogger(&a), 0u);
    EXPECT_EQ(Logger::registerLogger(&a), 0u);  // twice: same index, one entry
    EXPECT_EQ(Logger::registeredCount(), 1u);
    Logger::registerLogger(&b);
    Logger::registerLogger(&c);
    // Removing b moves c from index 2 to 1, so an index returned earlier may no longer match. That
    // is why b gets 2 when it comes back.
    Logger::unregisterLogger(&b);  // from the middle
    EXPECT_EQ(Logger::registeredCount(), 2u);
    logError("T", "x");
    EXPECT_EQ(a.lines.size(), 1u);
    EXPECT_TRUE(b.lines.empty());
    EXPECT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(Logger::registerLogger(&b), 2u);  // appended after c
    Logger::unregisterLogger(&b);
    Logger::unregisterLogger(&b);  // absent: nothing
    // Null gets the same answer as a full registry, so this result alone does not tell the two
    // apart.
    EXPECT_EQ(Logger::registerLogger(nullptr), Logger::kRegistryFull);
}

TEST_F(BaseLogger, ThirtyThirdLoggerIsRefused) {
    // Sized once and never grown, because the registry keeps the addresses of the elements.
    std::vector<RecordingLogger> loggers(33);
    for (auto& l : loggers) registered_.push_back(&l);
    for (uint64_t i = 0; i < 32; ++i) EXPECT_EQ(Logger::registerLogger(&loggers[i]), i);
    EXPECT_EQ(Logger::registerLogger(&loggers[32]), Logger::kRegistryFull);
    EXPECT_EQ(Logger::registeredCount(), 32u);
    logInfo("T", "x");
    EXPECT_TRUE(loggers[32].lines.empty());
    EXPECT_EQ(loggers[31].lines.size(), 1u);
}

TEST_F(BaseLogger, ConsoleLineReadsLevelTagMessage) {
    EXPECT_EQ(Logger::registerLogger(), 0u);
    // Registering without an argument already added this same instance, so the duplicate rule
    // returns index 0 again.
    EXPECT_EQ(Logger::registerLogger(ConsoleLogger::instance()), 0u);
    testing::internal::CaptureStderr();
    logDebug("Player", "open");
    logWarning("Player", "%d frames", 3);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "D/Player: open\nW/Player: 3 frames\n");
    Logger::unregisterLogger();
    EXPECT_EQ(Logger::registeredCount(), 0u);
}

TEST_F(BaseLogger, ConsoleLinesAreCutAt1023Characters) {
    Logger::registerLogger();
    std::string longMessage(2000, 'm');
    testing::internal::CaptureStderr();
    logInfo("Tag", "%s", longMessage.c_str());
    std::string out = testing::internal::GetCapturedStderr();
    // Uncut, the line would have 7 + 2000 + 1 = 2008 characters: prefix, message and newline. The
    // limit applies to the whole line, not just to the message.
    EXPECT_EQ(out.size(), 1023u);
    EXPECT_EQ(out.substr(0, 6), "I/Tag:");
    Logger::unregisterLogger();
}

TEST_F(BaseLogger, FileLoggerStartsFreshAndAppendsLines) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vek_base_log_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string root = dir.string() + "/";
    ASSERT_TRUE(FileRoots::setStorageRoot(root.c_str()));
    // Old text the logger must drop. The file is emptied when it is opened, not at each message,
    // or the first of the two lines below would be lost as well.
    std::ofstream(dir / "player.log") << "old content\n";
    initializeAllocators(nullptr);  // lines come from the debug allocator
    {
        FileLogger logger("player.log");
        registered_ = {&logger};
        Logger::registerLogger(&logger);
        logInfo("Player", "open %s", "a.mp4");
        logError("Player", "code %d", 400);
        // Has to come before the end of the scope, which destroys the logger. The scope in turn
        // ends before the allocators shut down and the file is read back.
        Logger::unregisterLogger(&logger);
    }
    shutdownAllocators();
    std::stringstream content;
    content << std::ifstream(dir / "player.log").rdbuf();
    EXPECT_EQ(content.str(), "I/Player: open a.mp4\nE/Player: code 400\n");

    // A file that cannot be opened writes nothing and is tried again at the next message.
    {
        FileLogger logger("missing-folder/x.log");
        registered_ = {&logger};
        Logger::registerLogger(&logger);
        // The folder does not exist yet, so this message is dropped rather than stored; only the
        // one logged after create_directories reaches the file.
        logInfo("Player", "lost");
        fs::create_directories(dir / "missing-folder");
        logInfo("Player", "kept");
        Logger::unregisterLogger(&logger);
    }
    std::stringstream second;
    second << std::ifstream(dir / "missing-folder" / "x.log").rdbuf();
    EXPECT_EQ(second.str(), "I/Player: kept\n");
    registered_.clear();
    // The storage root is shared by the whole process, so it must not keep pointing at the folder
    // removed next.
    FileRoots::setStorageRoot("");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ZEL
