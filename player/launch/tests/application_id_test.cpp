#include "player/launch/application_id.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "player/launch/tests/scratch_folder.h"

namespace ZEL {
namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ApplicationId, FoldersJoinedWithDotsAndTheProgramEnding) {
    struct Case {
        const char* path;
        const char* id;
    };
    const Case cases[] = {
        {"/Apps/Video/Viewer.exe", "Apps.Video.Viewer"},
        {"/Viewer.exe", "Viewer"},
        {"/opt/vek/bin/vek-play", "opt.vek.bin.vek-play"},  // no ".exe": the name stays whole
        {"/Apps/My Tools/VIEWER.EXE", "Apps.My Tools.VIEWER"},
        {"/usr/bin/viewer.Exe", "usr.bin.viewer"},
        {"/usr/bin/ab", "usr.bin.ab"},  // shorter than the ending
        {"/usr/bin/runexe", "usr.bin.runexe"},
        {"/caf\xC3\xA9/bin/x", "caf\xC3\xA9.bin.x"},
        {"Viewer.exe", "Viewer"},  // no separator at all
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(applicationIdFromPath(c.path).data(), c.id) << (c.path ? c.path : "null");
    }
}

TEST(ApplicationId, LongPathsKeepOnlyFoldersBeginningInTheLast256Characters) {
    // 302 characters: the tail of 256 begins at character 46, inside the folder of a's.
    const std::string path = "/" + repeat("a", 60) + "/" + repeat("b", 60) + "/" + repeat("c", 60) +
                             "/" + repeat("d", 60) + "/" + repeat("e", 50) + "/viewer";
    ASSERT_EQ(path.size(), 302u);
    const std::string id = repeat("b", 60) + "." + repeat("c", 60) + "." + repeat("d", 60) + "." +
                           repeat("e", 50) + ".viewer";
    EXPECT_EQ(applicationIdFromPath(path.c_str()).data(), id);

    // 256 characters exactly: every folder is kept.
    const std::string exact = "/" + repeat("f", 100) + "/" + repeat("g", 147) + "/viewer";
    ASSERT_EQ(exact.size(), 256u);
    EXPECT_EQ(applicationIdFromPath(exact.c_str()).data(),
              repeat("f", 100) + "." + repeat("g", 147) + ".viewer");

    // A file name longer than the tail: no folder begins within it.
    const std::string longName = "/opt/" + repeat("n", 300);
    EXPECT_EQ(applicationIdFromPath(longName.c_str()).data(), repeat("n", 300));
}

TEST(ApplicationId, PathFillingTheWholeBufferIsReadWithinIt) {
    // 2047 characters and the zero in a block of exactly 2048 bytes: AddressSanitizer would see
    // a read past it. Folders of ten characters begin at 1, 11, ...; the tail begins at 1791,
    // so the first kept folder begins at 1801: 24 folders and the name.
    const std::string text = "/" + repeat("abcdefghi/", 204) + "vekXYZ";
    ASSERT_EQ(text.size(), 2047u);
    std::unique_ptr<char[]> exact(new char[kExecutablePathBufferBytes]);
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);
    EXPECT_EQ(applicationIdFromPath(exact.get()).data(), repeat("abcdefghi.", 24) + "vekXYZ");
}

TEST(ApplicationId, ExecutablePathFromALinkThatFitsOrNothing) {
    vektest::ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // Link targets need not exist: the length is what is tested.
    const std::string fits = "/" + repeat("x", 2046);
    const std::string tooLong = "/" + repeat("y", 2047);
    const std::string fitsLink = (folder.path() / "fits").string();
    const std::string longLink = (folder.path() / "long").string();
    ASSERT_EQ(symlink(fits.c_str(), fitsLink.c_str()), 0);
    ASSERT_EQ(symlink(tooLong.c_str(), longLink.c_str()), 0);

    EXPECT_EQ(readExecutablePath(fitsLink.c_str()).data(), fits);
    EXPECT_FALSE(readExecutablePath(longLink.c_str()).hasText());
    EXPECT_FALSE(readExecutablePath((folder.path() / "missing").c_str()).hasText());
    EXPECT_FALSE(readExecutablePath(nullptr).hasText());
    EXPECT_STREQ(applicationIdFromPath(readExecutablePath(longLink.c_str()).data()).data(), "");
}

TEST(ApplicationId, OwnIdIsThatOfThisProgramsPath) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    ASSERT_GT(n, 0);
    path[n] = '\0';
    std::string expected = path + 1;
    for (char& c : expected) {
        if (c == '/') c = '.';
    }
    if (n <= 257) {
        EXPECT_EQ(ownApplicationId().data(), expected);
    }
    EXPECT_NE(std::string(ownApplicationId().data()).find("vek_player_launch_tests"),
              std::string::npos);
}

}  // namespace
}  // namespace ZEL
