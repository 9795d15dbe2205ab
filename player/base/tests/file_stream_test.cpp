#include "player/base/file_stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "player/base/file_roots.h"
#include "player/base/file_system.h"
#include "player/base/root_file.h"
#include "player/base/uri.h"

namespace ZEL {
namespace {

namespace fs = std::filesystem;

// A scratch folder with one 10-byte file; restores the roots and working folder it changes.
class BaseFileStream : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vek_base_fs_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "sub" / "inner");
        std::ofstream(dir_ / "data.bin", std::ios::binary) << "0123456789";
        std::ofstream(dir_ / "sub" / "movie.mp4", std::ios::binary) << "mp4";
        // A FIFO without a writer: a plain open for reading would wait for one for ever.
        ASSERT_EQ(mkfifo((dir_ / "fifo.mp4").c_str(), 0600), 0);
        savedCwd_ = fs::current_path();
        FileRoots::setStorageRoot("");
        FileRoots::setAssetRoot("");
    }
    void TearDown() override {
        fs::current_path(savedCwd_);
        FileRoots::setStorageRoot("");
        FileRoots::setAssetRoot("");
        fs::remove_all(dir_);
    }
    std::string abs(const char* name) const { return (dir_ / name).string(); }
    std::string rootText() const { return dir_.string() + "/"; }

    fs::path dir_;
    fs::path savedCwd_;
};

TEST_F(BaseFileStream, FileSchemeOpensAnAbsolutePathWithEmptyRoot) {
    std::string uri = "file://" + abs("data.bin");
    FileStream* s = FileStream::openUri(uri.c_str(), FILE_MODE_READ);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isOpen());
    EXPECT_TRUE(s->isWritable());  // a storage stream, even opened for reading
    char buf[4] = {};
    EXPECT_EQ(s->read(buf, 3), 3u);
    EXPECT_STREQ(buf, "012");
    EXPECT_EQ(s->tell(), 3);
    EXPECT_EQ(s->size(), 10u);
    EXPECT_EQ(s->tell(), 3);  // size keeps the position
    EXPECT_TRUE(s->skip(2));
    EXPECT_EQ(s->readBytes(buf, 1), 1u);
    EXPECT_EQ(buf[0], '5');
    EXPECT_EQ(s->write("x", 1), 0u);  // streams do not write
    EXPECT_TRUE(s->seekTo(9));
    EXPECT_EQ(s->read(buf, 4), 1u);
    s->close();
    EXPECT_FALSE(s->isOpen());
    EXPECT_EQ(s->tell(), -1);
    EXPECT_EQ(s->size(), 0u);
    EXPECT_EQ(s->read(buf, 1), 0u);
    EXPECT_FALSE(s->skip(1));
    FileStream::release(s);
    FileStream::release(nullptr);
}

TEST_F(BaseFileStream, RefusedUris) {
    std::string path = abs("data.bin");
    const std::string refused[] = {
        "FILE://" + path,  // scheme comparison is exact
        "http://" + path,  // in the scheme table, but opens nothing
        "https://" + path,
        path,  // a plain path has no scheme
        "",
        "file://" + abs("missing.bin"),
        "file://" + abs("sub"),              // a folder is not a file
        "file://" + abs("fifo.mp4"),         // nor a FIFO: refused at once, without waiting
        "asset://" + path + "\xC3",          // an asset name that is not UTF-8
        "file://" + std::string(1100, 'a'),  // does not fit a path
    };
    for (const auto& uri : refused) {
        EXPECT_EQ(FileStream::openUri(uri.c_str(), FILE_MODE_READ), nullptr) << uri;
    }
    EXPECT_EQ(FileStream::openUri(nullptr, FILE_MODE_READ), nullptr);
    EXPECT_EQ(FileStream::openUri(("file://" + path).c_str(), 7), nullptr);  // unknown mode
}

// POSIX names are bytes: a "file://" name opens the file under exactly those bytes, UTF-8 text
// or not (here Latin-1 "café" and the bytes FF FE).
TEST_F(BaseFileStream, FileNamesThatAreNotUtf8OpenAsTheFileSystemHoldsThem) {
    for (const std::string name : {"caf\xE9.bin", "clip\xFF\xFE.bin"}) {
        std::ofstream(dir_ / name, std::ios::binary) << "abc";
        const std::string uri = "file://" + abs(name.c_str());
        EXPECT_TRUE(FileSystem::isRegularFile(uri.c_str())) << name;
        FileStream* s = FileStream::openUri(uri.c_str(), FILE_MODE_READ);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->size(), 3u);
        FileStream::release(s);
        // The same name with the bytes replaced by U+FFFD, as a lossy decoder leaves it, is
        // another name.
        const std::string replaced = "file://" + abs("caf\xEF\xBF\xBD.bin");
        EXPECT_EQ(FileStream::openUri(replaced.c_str(), FILE_MODE_READ), nullptr);
    }
}

TEST_F(BaseFileStream, OnlyPlainFilesAreRegular) {
    const std::pair<std::string, bool> cases[] = {
        {"file://" + abs("data.bin"), true},  {"file://" + abs("sub"), false},
        {"file://" + abs("fifo.mp4"), false}, {"file://" + abs("missing.bin"), false},
        {"http://" + abs("data.bin"), false},
    };
    for (const auto& [uri, regular] : cases) {
        EXPECT_EQ(FileSystem::isRegularFile(uri.c_str()), regular) << uri;
    }
}

TEST_F(BaseFileStream, AssetRootIsReadOnlyAndPrepended) {
    ASSERT_TRUE(FileRoots::setAssetRoot(rootText().c_str()));
    FileStream* s = FileStream::openUri("asset://data.bin", FILE_MODE_READ);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isWritable());
    EXPECT_EQ(s->size(), 10u);
    FileStream::release(s);
    EXPECT_EQ(FileStream::openUri("asset://data.bin", FILE_MODE_WRITE), nullptr);
    EXPECT_EQ(FileStream::openUri("asset://new.bin", FILE_MODE_READ_WRITE), nullptr);
    EXPECT_FALSE(fs::exists(dir_ / "new.bin"));
}

TEST_F(BaseFileStream, StorageRootIsPrependedWithoutSeparator) {
    ASSERT_TRUE(FileRoots::setStorageRoot(rootText().c_str()));
    EXPECT_TRUE(FileSystem::exists("file://data.bin"));
    EXPECT_TRUE(FileSystem::exists("file://sub/movie.mp4"));
    EXPECT_FALSE(FileSystem::exists("asset://data.bin"));  // the asset root is still empty
    EXPECT_FALSE(FileSystem::exists("http://data.bin"));
    EXPECT_STREQ(FileSystem::resolvePath("file://data.bin").data(), abs("data.bin").c_str());
    EXPECT_STREQ(FileSystem::resolvePath("ftp://x").data(), "Error: Invalid path");
    EXPECT_STREQ(StorageFile::path("x").data(), (rootText() + "x").c_str());
    // A null root leaves it as it was; one that does not fit is refused.
    EXPECT_TRUE(FileRoots::setStorageRoot(nullptr));
    EXPECT_FALSE(FileRoots::setStorageRoot(std::string(1024, 'r').c_str()));
    EXPECT_STREQ(FileRoots::storageRoot().data(), rootText().c_str());
}

TEST_F(BaseFileStream, PathsThatClimbAboveASetRootAreRefused) {
    ASSERT_TRUE(FileRoots::setStorageRoot((rootText() + "sub/").c_str()));
    const char* refused[] = {
        "file://../data.bin",
        "file://./../data.bin",
        "file://movie/../../data.bin",
        "file://..\\data.bin",
    };
    for (const char* uri : refused) {
        EXPECT_EQ(FileStream::openUri(uri, FILE_MODE_READ), nullptr) << uri;
        EXPECT_FALSE(FileSystem::exists(uri)) << uri;
        EXPECT_STREQ(FileSystem::resolvePath(uri).data(), "Error: Invalid path") << uri;
    }
    // Staying inside is fine, dots and all.
    EXPECT_TRUE(FileSystem::exists("file://inner/../movie.mp4"));
    EXPECT_TRUE(FileSystem::exists("file://./movie.mp4"));
    EXPECT_FALSE(StorageFile::remove("../data.bin"));
    EXPECT_TRUE(fs::exists(dir_ / "data.bin"));
    EXPECT_FALSE(StorageFile::rename("movie.mp4", "../stolen.mp4"));
    EXPECT_FALSE(fs::exists(dir_ / "stolen.mp4"));
}

TEST_F(BaseFileStream, EmptyStorageRootResolvesAgainstTheWorkingFolder) {
    fs::current_path(dir_);
    FileStream* s = FileStream::openUri("file://sub/movie.mp4", FILE_MODE_READ);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size(), 3u);
    FileStream::release(s);
}

TEST_F(BaseFileStream, StorageFileWritesRenamesAndRemoves) {
    ASSERT_TRUE(FileRoots::setStorageRoot(rootText().c_str()));
    std::FILE* f = StorageFile::open("out.txt", FILE_MODE_WRITE, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(StorageFile::write(f, "abc", 3), 3u);
    StorageFile::close(f);
    f = StorageFile::open("out.txt", FILE_MODE_WRITE, 1);  // append
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(StorageFile::write(f, "de", 2), 2u);
    EXPECT_EQ(StorageFile::size(f), 5u);
    StorageFile::close(f);
    EXPECT_EQ(StorageFile::open("out.txt", FILE_MODE_WRITE, 2), nullptr);  // bad append flag
    EXPECT_EQ(StorageFile::write(nullptr, "x", 1), 0u);
    EXPECT_TRUE(StorageFile::rename("out.txt", "moved.txt"));
    EXPECT_TRUE(StorageFile::exists("moved.txt"));
    EXPECT_FALSE(StorageFile::exists("out.txt"));
    FileData all = FileSystem::readAll("file://moved.txt");
    ASSERT_NE(all.data, nullptr);
    EXPECT_EQ(all.size, 5u);
    EXPECT_STREQ(all.data, "abcde");
    all.release();
    EXPECT_EQ(all.data, nullptr);
    EXPECT_EQ(all.size, 0u);
    EXPECT_TRUE(StorageFile::remove("moved.txt"));
    EXPECT_FALSE(StorageFile::remove("moved.txt"));
    FileData missing = FileSystem::readAll("file://moved.txt");
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(RootFileOps::size(nullptr), 0u);
    EXPECT_FALSE(RootFileOps::skip(nullptr, 1));
    RootFileOps::close(nullptr);
}

TEST(BaseUri, TextOperations) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* path;
        const char* extension;
        const char* stripped;
        const char* fileName;
    };
    const Case cases[] = {
        {"file://a/b/movie.mp4", "file://", "a/b/movie.mp4", "mp4", "file://a/b/movie",
         "movie.mp4"},
        {"movie.mp4", "", "movie.mp4", "mp4", "movie", ""},  // no "/": no file name
        {".hidden", "", ".hidden", "", ".hidden", ""},       // the only dot is the first character
        {"noext", "", "noext", "", "noext", ""},
        {"a/b/noext", "", "a/b/noext", "", "a/b/noext", ""},
        {"x://y://z", "x://", "y://z", "", "x://y://z", ""},  // the first "://" splits
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(Uri::scheme(c.text).data(), c.scheme) << c.text;
        EXPECT_STREQ(Uri::path(c.text).data(), c.path) << c.text;
        EXPECT_STREQ(Uri::extension(c.text).data(), c.extension) << c.text;
        EXPECT_STREQ(Uri::stripExtension(c.text).data(), c.stripped) << c.text;
        EXPECT_STREQ(Uri::fileName(c.text).data(), c.fileName) << c.text;
    }
    EXPECT_TRUE(Uri::hasScheme("asset://x"));
    EXPECT_FALSE(Uri::hasScheme("plain/path"));
    EXPECT_STREQ(Uri::fileUri("a/b/movie.mp4").data(), "file://movie.mp4");
    EXPECT_STREQ(Uri::substring("h\xC3\xA9llo", 1, 2).data(), "\xC3\xA9l");
    EXPECT_STREQ(Uri::dot().data(), ".");
    EXPECT_STREQ(Uri::slash().data(), "/");
    EXPECT_STREQ(Uri::schemeSeparator().data(), "://");
    // An over-long text gives empty results, not an overflow.
    std::string longText(2000, 'a');
    EXPECT_TRUE(Uri::path(longText.c_str()).isEmpty());
}

}  // namespace
}  // namespace ZEL
