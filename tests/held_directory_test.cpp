// The platform's temporary file in a held directory: made, renamed and
// removed through the directory's handle, wherever the directory has gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::FileHandle;

std::string resolved(const fs::path& path) {
    std::string name;
    EXPECT_FALSE(platform::resolveSymbolicLinks(path.string(), name)) << path;
    return name;
}

std::string nameIn(const std::string& path) { return fs::path(path).filename().string(); }

TEST(HeldDirectory, ATemporaryFileIsRenamedAndRemovedWhereverItsDirectoryWent) {
    harness::TempDir dir;
    const fs::path first = dir / "d", moved = dir / "d2";
    fs::create_directory(first);
    FileHandle directory;
    ASSERT_FALSE(platform::openDirectory(first.string(), directory));
    std::string now;
    ASSERT_FALSE(platform::currentNameOf(directory, now));
    EXPECT_EQ(now, resolved(first));

    FileHandle file;
    std::string path;
    ASSERT_FALSE(platform::createTemporaryFileIn(directory, first.string(), ".out.", file, path));
    EXPECT_EQ(fs::path(path).parent_path(), first);
    EXPECT_EQ(nameIn(path).rfind(".out.", 0), 0u);
    EXPECT_EQ(nameIn(path).size(), 11u);
    ASSERT_FALSE(platform::writeAll(file, "new bytes", 9).error);

    // Where a held directory can move, the handle follows it. Windows
    // refuses to move one that holds an open file and is held without delete
    // sharing; Wine lets it go, and its handles keep the old name, so there
    // it stays where it is.
    if (!platform::WINDOWS) fs::rename(first, moved);
    const fs::path there = platform::WINDOWS ? first : moved;
    ASSERT_FALSE(platform::currentNameOf(directory, now));
    EXPECT_EQ(now, resolved(there));

    ASSERT_FALSE(platform::replaceFromDirectory(directory, nameIn(path), (there / "out").string()));
    ASSERT_FALSE(platform::closeFile(file));
    EXPECT_EQ(harness::readFile(there / "out"), "new bytes");

    // A second one removed, open (Windows marks it through its handle) and
    // closed; then one that is no longer there.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        ASSERT_FALSE(platform::createTemporaryFileIn(directory, first.string(), ".out.", file, path));
        if (!open) {
            ASSERT_FALSE(platform::closeFile(file));
        }
        EXPECT_FALSE(platform::removeFromDirectory(directory, file, nameIn(path)));
        platform::closeFile(file);
        EXPECT_FALSE(fs::exists(there / nameIn(path)));
        EXPECT_EQ(platform::removeFromDirectory(directory, FileHandle{}, nameIn(path)).kind, ErrorKind::NOT_FOUND);
    }
    std::size_t names = 0;
    for (const auto& entry : fs::directory_iterator(there)) names += entry.path().filename() == "out" ? 0 : 1;
    EXPECT_EQ(names, 0u);
    ASSERT_FALSE(platform::closeFile(directory));
}

// Linux shows a directory removed while held as "NAME (deleted)": it then
// has no name. (Windows keeps a held directory from being removed.)
TEST(HeldDirectory, ARemovedDirectoryHasNoName) {
    if (platform::WINDOWS) GTEST_SKIP() << "a held directory cannot be removed on Windows";
    harness::TempDir dir;
    const fs::path gone = dir / "gone";
    fs::create_directory(gone);
    FileHandle directory;
    ASSERT_FALSE(platform::openDirectory(gone.string(), directory));
    fs::remove(gone);
    std::string now;
    EXPECT_EQ(platform::currentNameOf(directory, now).kind, ErrorKind::NOT_FOUND) << now;
    platform::closeFile(directory);
}

}  // namespace
