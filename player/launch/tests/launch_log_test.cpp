/*
 * Runs launch counting, launch events and registration data against a real store file in a scratch
 * folder. The fixture points XDG_CONFIG_HOME into that folder, so what a LaunchLog writes can be
 * read back through Registry or as raw text. Events reach a test through a listener that gathers
 * them in a vector, or as an object built directly and handed to python3 for parsing. The system
 * root is state of the whole process, so it is reset after each fixture test.
 */
#include "player/launch/launch_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "player/base/json_writer.h"
#include "player/base/memory_allocator.h"
#include "player/launch/application_id.h"
#include "player/launch/device_info.h"
#include "player/launch/registry.h"
#include "player/launch/tests/scratch_folder.h"

namespace ZEL {
namespace {

namespace fs = std::filesystem;

class LaunchLogTest : public ::testing::Test {
protected:
    void TearDown() override { Registry::setSystemRoot(nullptr); }

    // The context is the vector's address given to setEventListener. The text is copied into a
    // string, so it can be examined after the callback has returned.
    static void collect(void* context, const char* text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    }
    // Gives 0 both for a missing count and for one that readQword refuses, so an expected 1 or
    // more also shows that the stored text is a plain decimal number.
    uint64_t storedCount(const LaunchLog& log) {
        uint64_t count = 0;
        const std::string name = std::string(log.applicationId().data()) + ".count";
        return Registry::readQword(name.c_str(), &count) ? count : 0;
    }

    // Must stay declared before config, whose initializer uses its path. Destruction runs in
    // reverse, so the variable is restored before the folder is removed.
    vektest::ScratchFolder folder;
    vektest::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
};

TEST_F(LaunchLogTest, StartsAndEndsItsThreadAndKnowsTheProgram) {
    {
        // The inner block ends the log's life before the folder check below, so the check covers
        // the destructor as well.
        LaunchLog log("1.0.1");
        EXPECT_STREQ(log.registrationThread().name(), "RegistrationThread");
        EXPECT_STREQ(log.applicationId().data(), ownApplicationId().data());
        EXPECT_STREQ(log.sdkVersion(), "1.0.1");
        EXPECT_EQ(log.registrationData().value(), nullptr);
        // The empty body ends at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The five-second limit turns a thread that does not finish into a failed expectation
        // instead of a hanging test.
        while (log.registrationThread().state() != FINISHED &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(log.registrationThread().state(), FINISHED);
    }
    EXPECT_FALSE(fs::exists(folder.path() / "config"));  // the store is left alone
}

// After countLaunch(true) the store holds the first-launch line and no count, so the loop's first
// call stores 1. Launch 9 stores 9 and gives one event; launch 10 stores 10 and gives two, with
// "10 x launch" second.
TEST_F(LaunchLogTest, CountsLaunchesAndBuildsTheTenLaunchEventFromTheTenth) {
    LaunchLog log("1.0.1");
    std::vector<std::string> events;
    log.setEventListener(collect, &events);
    const std::string id = log.applicationId().data();

    ASSERT_TRUE(log.countLaunch(true));
    EXPECT_EQ(folder.read("config/Morvane/Vek/PlayerSDK.ini"), id + ".first=First\n");
    EXPECT_TRUE(events.empty());

    for (uint64_t launch = 1; launch <= 12; ++launch) {
        // Without this the sizes below would add up over the launches instead of counting one
        // launch's events.
        events.clear();
        ASSERT_TRUE(log.countLaunch(false)) << launch;
        EXPECT_EQ(storedCount(log), launch);
        // The first-launch value is there, so every launch builds that event too.
        ASSERT_EQ(events.size(), launch >= 10 ? 2u : 1u) << launch;
        EXPECT_NE(events[0].find("\"event\":\"First launch\""), std::string::npos);
        if (launch >= 10) {
            EXPECT_NE(events[1].find("\"event\":\"10 x launch\""), std::string::npos);
        }
    }
}

// readQword refuses "many" at its first letter, so the log counts as if nothing were stored and
// replaces the text with 1.
TEST_F(LaunchLogTest, CountStartsAfreshWhenTheStoredOneIsUnreadable) {
    LaunchLog log("1.0.1");
    const std::string id = log.applicationId().data();
    folder.write("config/Morvane/Vek/PlayerSDK.ini", id + ".count=many\n");
    ASSERT_TRUE(log.countLaunch(false));
    EXPECT_EQ(storedCount(log), 1u);
}

// Parses the event and the description with python3's json module and checks their members.
constexpr const char* kJsonCheck = R"(
import base64, json, re, sys
event = json.load(open(sys.argv[1], encoding="utf-8"))
description = json.load(open(sys.argv[2], encoding="utf-8"))
assert list(event) == ["event", "properties"], event
assert event["event"] == "10 x launch", event
p = event["properties"]
assert list(p) == ["distinct_id", "token", "SDKVersion", "License", "time"], p
assert re.fullmatch(r"Linux[0-9]+", base64.b64decode(p["distinct_id"]).decode()), p
assert p["token"] == 'tok"en\\', p
assert p["SDKVersion"] == "1.0.1" and p["License"] == "commercial", p
assert isinstance(p["time"], int) and p["time"] > 1600000000, p
assert list(description) == ["DeviceType", "OperatingSystem", "ApplicationID"], description
assert description["DeviceType"] == 'Ve"nd\\or\ufffd\ufffd / P / C', description
assert description["OperatingSystem"] == "Linux", description
assert description["ApplicationID"] == open(sys.argv[3]).read(), description
print("ok")
)";

// Quotes, backslashes and two bytes that are not UTF-8 enter through the fixture files and the
// token. After parsing, the script expects quotes and backslashes unchanged, and 0xff and 0xfe
// each turned into one U+FFFD.
TEST_F(LaunchLogTest, EventAndDeviceDescriptionAreValidJsonWhateverTheTextsHold) {
    folder.write("root/sys/class/dmi/id/sys_vendor", "Ve\"nd\\or\xff\xfe\n");
    folder.write("root/sys/class/dmi/id/product_name", "P\n");
    folder.write("root/proc/cpuinfo", "model name\t: C\n");
    ASSERT_TRUE(Registry::setSystemRoot((folder.path() / "root").c_str()));
    ASSERT_TRUE(Registry::writeString(Registry::kTokenValueName, "tok\"en\\"));

    LaunchLog log("1.0.1");
    // The test owns the returned object: it closes it into a file below and then destroys it with
    // the current allocator.
    JsonObject* description = log.registrationData().create("install");
    ASSERT_NE(description, nullptr);
    ASSERT_NE(log.registrationData().value(), nullptr);
    // Registry::readString appends to its output, so the output has to begin as the empty text.
    FixedString2048 stored = FixedString2048::emptyText();
    ASSERT_TRUE(Registry::readString("install", stored));
    EXPECT_STREQ(stored.data(), log.registrationData().value());

    JsonObject event(LaunchLog::kPropertiesCapacity);
    // False selects the ten-launch event, whose name the script asserts.
    log.buildEvent(false, event);
    folder.write("event.json", event.close(false));
    folder.write("description.json", description->close(false));
    destroyObject(currentAllocator(), description);

    // Written without a line end, because the script compares the whole content with
    // ApplicationID.
    folder.write("application_id.txt", log.applicationId().data());
    folder.write("check.py", kJsonCheck);
    // Error output joins the pipe so that the traceback of a failed Python assertion appears in
    // the test's message.
    const std::string command = "python3 " + (folder.path() / "check.py").string() + " " +
                                (folder.path() / "event.json").string() + " " +
                                (folder.path() / "description.json").string() + " " +
                                (folder.path() / "application_id.txt").string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char output[4096] = {};
    const size_t n = std::fread(output, 1, sizeof output - 1, pipe);
    output[n] = '\0';
    // A failed assertion makes python3 exit with a nonzero status, which pclose passes on.
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_STREQ(output, "ok\n");
}

TEST_F(LaunchLogTest, RegistrationDataLoadsAppendsAndRemoves) {
    RegistrationData data;
    EXPECT_FALSE(data.load("install"));
    EXPECT_EQ(data.value(), nullptr);
    ASSERT_TRUE(Registry::writeString("install", "abc"));
    ASSERT_TRUE(data.load("install"));
    ASSERT_TRUE(data.load("install"));
    EXPECT_STREQ(data.value(), "abcabc");  // each load appends
    // The first call deletes the stored entry, so the second finds nothing to delete and a later
    // load fails too.
    EXPECT_TRUE(data.remove("install"));
    EXPECT_FALSE(data.remove("install"));
    EXPECT_FALSE(data.load("install"));
}

// A set drops duplicates, so one repeated id would leave 999 entries or fewer.
TEST(InstallId, ThousandIdsMadeAtOnceAreAllDifferent) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        const FixedString2048 id = DeviceInfo::installId();
        ASSERT_TRUE(id.hasText());
        ids.insert(id.data());
    }
    EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
}  // namespace ZEL
