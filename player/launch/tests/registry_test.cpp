/*
 * Checks Registry against real files: user values in a store below the configuration folder, and
 * machine values read from a made-up system tree. Each store test starts in a fresh scratch folder
 * and compares the raw file text as well as what the read methods return, so both the format and
 * the parsing are pinned down. The machine tests redirect the system root to their scratch folder
 * and must put it back, since the last test expects to find the default.
 */
#include "player/launch/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player/base/text.h"
#include "player/launch/device_info.h"
#include "player/launch/key_value_text.h"
#include "player/launch/tests/scratch_folder.h"

namespace ZEL {
namespace {

namespace fs = std::filesystem;

// Relative to the scratch folder: "config" is where the fixture points XDG_CONFIG_HOME, and the
// rest is what the store appends to that variable.
constexpr const char* kStoreFile = "config/Morvane/Vek/PlayerSDK.ini";

class RegistryStore : public ::testing::Test {
protected:
    std::string store() const { return folder.read(kStoreFile); }
    // Lists folders as well as files, at any depth. The existence check comes first because the
    // iterator throws on a missing folder.
    std::vector<std::string> filesUnderConfig() const {
        std::vector<std::string> names;
        if (!fs::exists(folder.path() / "config")) return names;
        for (const auto& e : fs::recursive_directory_iterator(folder.path() / "config")) {
            names.push_back(fs::relative(e.path(), folder.path()).string());
        }
        return names;
    }

    vektest::ScratchFolder folder;
    vektest::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
};

// Deleting a missing value fails before the store is written, so even deleteValue leaves no folder
// behind. Folders are made when a change is really written.
TEST_F(RegistryStore, ReadsCreateNothingAndTheFirstWriteMakesTheFile) {
    FixedString2048 out = FixedString2048::emptyText();
    uint64_t number = 0;
    EXPECT_FALSE(Registry::readString("app.first", out));
    EXPECT_FALSE(Registry::readQword("app.count", &number));
    EXPECT_FALSE(Registry::hasValue("app.first"));
    EXPECT_FALSE(Registry::deleteValue("app.first"));
    EXPECT_FALSE(fs::exists(folder.path() / "config"));

    ASSERT_TRUE(Registry::writeString("app.first", "First"));
    ASSERT_TRUE(Registry::writeQword("app.count", 12));
    EXPECT_EQ(store(), "app.first=First\napp.count=12\n");
    // The store's folders are created with mode 0700: full rights for the owner, none for group or
    // others.
    EXPECT_EQ(fs::status(folder.path() / "config/Morvane/Vek").permissions() & fs::perms::all,
              fs::perms::owner_all);
    // Nothing but the store is left behind (no temporary files).
    EXPECT_EQ(filesUnderConfig().size(), 3u);

    // The failed reads above left out empty. Since readString appends, a text already in it would
    // stand before "First".
    ASSERT_TRUE(Registry::readString("app.first", out));
    EXPECT_STREQ(out.data(), "First");
    ASSERT_TRUE(Registry::readQword("app.count", &number));
    EXPECT_EQ(number, 12u);
    EXPECT_TRUE(Registry::hasValue("app.count"));
}

TEST_F(RegistryStore, RewritesKeepOtherLinesAndDeleteRemovesEveryLineOfTheName) {
    folder.write(kStoreFile, "# kept\nother=1\napp.count=3\r\nloose line\napp.count=9\n");
    uint64_t number = 0;
    ASSERT_TRUE(Registry::readQword("app.count", &number));
    EXPECT_EQ(number, 3u);  // the first line counts, "\r\n" ends it as well

    // The new value takes the place of the first app.count line, and the later duplicate goes. The
    // comment and the loose line without "=" stay as they were.
    ASSERT_TRUE(Registry::writeQword("app.count", 4));
    EXPECT_EQ(store(), "# kept\nother=1\napp.count=4\nloose line\n");
    ASSERT_TRUE(Registry::deleteValue("app.count"));
    EXPECT_EQ(store(), "# kept\nother=1\nloose line\n");
    EXPECT_FALSE(Registry::deleteValue("app.count"));
    EXPECT_FALSE(Registry::hasValue("other="));
    EXPECT_TRUE(Registry::hasValue("other"));
}

// The limit is checked before each multiplication. With 1844674407370955161 read so far, a last
// digit 5 allows at most 1844674407370955161 and passes; a last digit 6 allows at most
// 1844674407370955160 and is refused.
TEST_F(RegistryStore, CountsAreDecimalDigitsThatFitSixtyFourBits) {
    struct Case {
        const char* stored;
        bool reads;
        uint64_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},  // one more than fits
        {"", false, 0},
        {"-1", false, 0},
        {"12a", false, 0},
        {" 12", false, 0},
        {"000000000000000000012", false, 0},  // more digits than any count has
    };
    for (const Case& c : cases) {
        folder.write(kStoreFile, std::string("n=") + c.stored + "\n");
        // A start value that no case stores shows that a refused read leaves the caller's number
        // untouched.
        uint64_t number = 77;
        EXPECT_EQ(Registry::readQword("n", &number), c.reads) << c.stored;
        EXPECT_EQ(number, c.reads ? c.value : 77u) << c.stored;
    }
}

TEST_F(RegistryStore, NamesAndValuesThatWouldBreakALineAreRefused) {
    ASSERT_TRUE(Registry::writeString("keep", "1"));
    // An "=" would move the border between name and value, and a line end would split the entry,
    // so both are refused for writing and deleting alike. The null name must be refused without
    // being read.
    const char* badNames[] = {"", "a=b", "a\nfirst", "a\rb", nullptr};
    for (const char* name : badNames) {
        EXPECT_FALSE(Registry::writeString(name, "x")) << (name ? name : "null");
        EXPECT_FALSE(Registry::writeQword(name, 1)) << (name ? name : "null");
        EXPECT_FALSE(Registry::deleteValue(name)) << (name ? name : "null");
    }
    // A value cannot slip a second entry (here a token) into the store.
    EXPECT_FALSE(Registry::writeString("app.first", "First\ntoken=forged"));
    EXPECT_FALSE(Registry::writeString("app.first", FixedString2048()));  // no text at all
    // The refused calls have left the earlier entry exactly as it was.
    EXPECT_EQ(store(), "keep=1\n");
}

// The file is four bytes over the limit. A write has to read the old store first, so it fails as
// well instead of replacing the file with a shortened one.
TEST_F(RegistryStore, OversizedStoreIsNeitherReadNorRewritten) {
    const std::string big = "a=1\n" + std::string(Registry::kMaxStoreBytes, '#');
    folder.write(kStoreFile, big);
    EXPECT_FALSE(Registry::hasValue("a"));
    EXPECT_FALSE(Registry::writeQword("a", 2));
    EXPECT_EQ(store().size(), big.size());
}

// Neither value begins with "/", so the store falls back to ".config" under HOME. The inner
// variable lives for one pass of the loop and is restored before the next.
TEST(RegistryConfigFolder, HomeWhenTheVariableIsMissingOrRelative) {
    vektest::ScratchFolder folder;
    vektest::ScopedEnvironment home("HOME", folder.path().string());
    for (const char* configHome : {"", "relative/config"}) {
        vektest::ScopedEnvironment config("XDG_CONFIG_HOME", configHome);
        ASSERT_TRUE(Registry::writeQword("n", 5)) << configHome;
        EXPECT_EQ(folder.read(".config/Morvane/Vek/PlayerSDK.ini"), "n=5\n") << configHome;
    }
}

// ---- machine values ----

constexpr const char* kVendorFile = "sys/class/dmi/id/sys_vendor";
constexpr const char* kProductFile = "sys/class/dmi/id/product_name";
constexpr const char* kCpuFile = "proc/cpuinfo";
// Two processors with different names: the expected "C" shows that the first "model name" line is
// the one used.
constexpr const char* kCpuList =
    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: C\nflags\t\t: fpu\n\n"
    "processor\t: 1\nmodel name\t: Other\n";

// Points the system root at the scratch folder for each test. TearDown runs before the folder
// member is destroyed, so the root does not go on naming a removed folder.
class MachineValues : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Registry::setSystemRoot(folder.path().c_str())); }
    void TearDown() override { Registry::setSystemRoot(nullptr); }
    vektest::ScratchFolder folder;
};

// Vendor and product are used only together: if either is missing or empty, "PC" stands for both.
// The processor part follows on its own and may be empty, as in "V / P / ".
TEST_F(MachineValues, DeviceTypeFromTheFixtureRoot) {
    struct Case {
        const char* vendor;   // null: no file
        const char* product;  // null: no file
        const char* cpuList;  // null: no file
        const char* type;
    };
    const Case cases[] = {
        {"V\n", "P\n", kCpuList, "V / P / C"},
        {"  V  \r\n", "\tP\n", kCpuList, "V / P / C"},  // trimmed, cut at the line end
        {"V\n", nullptr, kCpuList, "PC / C"},
        {nullptr, "P\n", kCpuList, "PC / C"},
        {"\n", "P\n", kCpuList, "PC / C"},                               // empty counts as missing
        {"V", "P", "model name:C", "V / P / C"},                         // no line ends at all
        {"V\n", "P\n", "processor : 0\nmodel names : X\n", "V / P / "},  // no such line
        {nullptr, nullptr, nullptr, "PC / "},
    };
    for (const Case& c : cases) {
        // Clears what the previous case wrote; otherwise a null entry would still find the old
        // file.
        std::filesystem::remove_all(folder.path() / "sys");
        std::filesystem::remove_all(folder.path() / "proc");
        if (c.vendor) folder.write(kVendorFile, c.vendor);
        if (c.product) folder.write(kProductFile, c.product);
        if (c.cpuList) folder.write(kCpuFile, c.cpuList);
        EXPECT_STREQ(DeviceInfo::deviceType().data(), c.type) << c.type;
    }
}

// The vendor line is 2 + 8192 bytes. Of the 2046 text bytes that fit, 2 go to "vv" and 2044 to
// whole characters; the zero makes the length 2047, as length() counts it.
TEST_F(MachineValues, LongLinesAreCutOnWholeCharactersWithinTheFixedString) {
    // 8 KiB of two-byte characters after two bytes: the 2047-byte line buffer ends inside one.
    const std::string vendor = "vv" + [] {
        std::string s;
        while (s.size() < 8192) s += "\xC3\xA9";
        return s;
    }() + "\n";
    folder.write(kVendorFile, vendor);
    folder.write(kProductFile, "P\n");
    folder.write(kCpuFile, std::string("model name : ") + std::string(5000, 'c') + "\n");

    FixedString2048 read = FixedString2048::emptyText();
    ASSERT_TRUE(Registry::readMachineString(MachineValue::SystemManufacturer, read));
    EXPECT_EQ(read.length(), 2047u);  // 2 + 1022 whole characters and the zero
    EXPECT_TRUE(isValidUtf8(read.data()));

    // The vendor nearly fills the string by itself, so joining the other parts has to cut again,
    // still on a whole character.
    const FixedString2048 type = DeviceInfo::deviceType();
    EXPECT_LE(type.length(), 2048u);
    EXPECT_TRUE(isValidUtf8(type.data()));
    // rfind with position 0 can match at the very start only, which makes this a test of the
    // prefix.
    EXPECT_EQ(std::string(type.data()).rfind("vv\xC3\xA9\xC3\xA9", 0), 0u);
}

TEST_F(MachineValues, ProcessorListWithoutLineEndsIsReadOnlySoFar) {
    // Zero bytes with no line end anywhere: the scan stops at its limit instead of running on.
    folder.write(kCpuFile, std::string(3 << 20, '\0'));
    FixedString2048 out = FixedString2048::emptyText();
    // A readable list without a model name succeeds with an empty text, whereas the absent product
    // file below makes the read fail.
    EXPECT_TRUE(Registry::readMachineString(MachineValue::ProcessorNameString, out));
    EXPECT_STREQ(out.data(), "");
    EXPECT_FALSE(Registry::readMachineString(MachineValue::SystemProductName, out));
}

// The refused 2000-character root must leave the old one in place, and an empty root means "/"
// again. The test therefore ends with the default set and needs no cleanup.
TEST(MachineValuesRoot, DefaultsToTheFileSystemRootAndRefusesWhatDoesNotFit) {
    EXPECT_STREQ(Registry::systemRoot().data(), "/");
    EXPECT_FALSE(Registry::setSystemRoot(std::string(2000, 'r').c_str()));
    EXPECT_STREQ(Registry::systemRoot().data(), "/");
    EXPECT_TRUE(Registry::setSystemRoot(""));
    EXPECT_STREQ(Registry::systemRoot().data(), "/");
}

}  // namespace
}  // namespace ZEL
