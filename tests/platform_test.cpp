#include "platform/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using harness::TempDir;
using platform::ErrorKind;
using platform::FileHandle;
using platform::FileStatus;

// Joined as text: a std::filesystem::path made from a narrow string is not
// UTF-8 with mingw's library.
std::string name(const TempDir& dir, const std::string& file) {
    return dir.path.string() + platform::DIRECTORY_SEPARATOR + file;
}

TEST(PlatformFiles, AppendCreateReadTruncateAndIdentity) {
    TempDir dir;
    FileHandle file;
    bool created = false;
    ASSERT_FALSE(testplatform::openForAppending(name(dir, "out.tav"), file, created));
    // The flag tells a new file from an existing one: true here in an empty directory, false at
    // the second opening below.
    EXPECT_TRUE(created);
    ASSERT_FALSE(platform::writeAll(file, "abcdef", 6).error);
    // Two ranges go out in one call, and the count returned is their sum: 2 + 3 = 5 bytes. The
    // file then holds 6 + 5 = 11.
    const platform::ByteRange ranges[] = {{"gh", 2}, {"ijk", 3}};
    EXPECT_EQ(platform::writeGathered(file, ranges, 2).bytes, 5u);
    EXPECT_FALSE(platform::syncFile(file));
    ASSERT_FALSE(platform::closeFile(file));

    // Reopened, it is appended to, never truncated.
    ASSERT_FALSE(testplatform::openForAppending(name(dir, "out.tav"), file, created));
    EXPECT_FALSE(created);
    ASSERT_FALSE(platform::writeAll(file, "XY", 2).error);
    FileStatus byHandle, byName;
    ASSERT_FALSE(platform::fileStatus(file, byHandle));
    ASSERT_FALSE(platform::pathStatus(name(dir, "out.tav"), byName));
    EXPECT_EQ(byHandle.type, platform::FileType::REGULAR);
    // 6 bytes from the first write, 5 gathered and 2 after reopening make 13; a truncating open
    // would have left 2.
    EXPECT_EQ(byHandle.size, 13);
    // The identity belongs to the file and not to the way it was asked for, so the handle and the
    // name must agree. The later tests rely on this to notice a replaced file.
    EXPECT_EQ(byHandle.identity, byName.identity);
    // Cutting through the handle opened for appending keeps the first 4 of the 13 bytes, "abcd".
    ASSERT_FALSE(platform::truncateFile(file, 4));
    ASSERT_FALSE(platform::closeFile(file));
    EXPECT_EQ(dir.read("out.tav"), "abcd");

    FileHandle reader;
    ASSERT_FALSE(platform::openForReading(name(dir, "out.tav"), reader));
    char bytes[8] = {};
    // Asks for 8 bytes from offset 1 of a 4-byte file. A short read is no error: 3 bytes come
    // back, and the caller must go by the count.
    const platform::IoResult read = platform::readAt(reader, bytes, sizeof bytes, 1);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(std::string(bytes, read.bytes), "bcd");
    // An offset past the end gives 0 bytes rather than a failure.
    EXPECT_EQ(platform::readAt(reader, bytes, sizeof bytes, 100).bytes, 0u);

    FileStatus other;
    dir.write("other", "x");
    ASSERT_FALSE(platform::pathStatus(name(dir, "other"), other));
    // Fills byHandle again, now through the reader, so that two files existing at the same moment
    // are compared.
    ASSERT_FALSE(platform::fileStatus(reader, byHandle));
    EXPECT_NE(byHandle.identity, other.identity);
    platform::closeFile(reader);

    // A fresh handle starts at the first byte, so the sequential reads below do not depend on what
    // the positioned reads did before. Of 4 bytes the first call takes 3 and the second gets the 1
    // that is left.
    ASSERT_FALSE(platform::openForReading(name(dir, "out.tav"), reader));
    EXPECT_EQ(testplatform::readSome(reader, bytes, 3).bytes, 3u);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_EQ(testplatform::readSome(reader, bytes, 3).bytes, 1u);
    platform::closeFile(reader);

    ASSERT_FALSE(platform::pathStatus(dir.path.string(), byName));
    EXPECT_EQ(byName.type, platform::FileType::DIRECTORY);
    // A missing name has its own kind, which callers can tell from other failures; looking it up
    // and opening it must agree on that.
    EXPECT_EQ(platform::pathStatus(name(dir, "missing"), byName).kind, ErrorKind::NOT_FOUND);
    EXPECT_EQ(platform::openForReading(name(dir, "missing"), reader).kind, ErrorKind::NOT_FOUND);
}

// The output lock: a second holder is refused at once, while reads and
// appends through other handles go on (Windows locks are mandatory).
TEST(PlatformFiles, ExclusiveLockRefusesASecondHolderOnly) {
    TempDir dir;
    dir.write("out.tav", "0123");
    FileHandle first, second, reader;
    bool created = false;
    ASSERT_FALSE(testplatform::openForAppending(name(dir, "out.tav"), first, created));
    ASSERT_FALSE(testplatform::openForAppending(name(dir, "out.tav"), second, created));
    ASSERT_FALSE(platform::lockFile(first, platform::LockKind::EXCLUSIVE));
    // The refusal comes as WOULD_BLOCK instead of a wait, for the shared kind as well as the
    // exclusive one. A call that waited would hang here, since the same thread holds the first
    // lock.
    EXPECT_EQ(platform::lockFile(second, platform::LockKind::EXCLUSIVE).kind, ErrorKind::WOULD_BLOCK);
    EXPECT_EQ(platform::lockFile(second, platform::LockKind::SHARED).kind, ErrorKind::WOULD_BLOCK);
    // Writes while the other handle still holds the lock: 4 bytes in the file and 2 appended give
    // the 6 that the reader must see.
    EXPECT_FALSE(platform::writeAll(second, "45", 2).error);
    ASSERT_FALSE(platform::openForReading(name(dir, "out.tav"), reader));
    char bytes[8];
    EXPECT_EQ(platform::readAt(reader, bytes, sizeof bytes, 0).bytes, 6u);
    ASSERT_FALSE(platform::unlockFile(first));
    // Succeeds only because the exclusive lock was given up just before; the same request was
    // refused above.
    EXPECT_FALSE(platform::lockFile(second, platform::LockKind::SHARED));
    for (FileHandle* file : {&first, &second, &reader}) platform::closeFile(*file);
}

// The converter's check of an existing output reads it through a second
// handle, which must be on the file the first has open, never on what the
// name names by then.
TEST(PlatformFiles, SecondReaderIsOnTheFileAlreadyOpen) {
    TempDir dir;
    dir.write("out.tav", "abc");
    FileHandle file, reader;
    bool created = false;
    ASSERT_FALSE(testplatform::openForAppending(name(dir, "out.tav"), file, created));
    ASSERT_FALSE(platform::reopenForReading(file, name(dir, "out.tav"), reader));
    char bytes[8] = {};
    // Braces around the buffer do not matter here, as the string is built from the returned count
    // and not from a terminating zero.
    EXPECT_EQ(std::string(bytes, platform::readAt(reader, bytes, sizeof bytes, 0).bytes), "abc");
    platform::closeFile(reader);

    // Windows (Wine at least) replaces no file held open; ReOpenFile opens
    // the handle itself again in any case.
    if (!platform::WINDOWS) {
        dir.write("other.tav", "other");
        // The name now leads to another file, while the handle is still on the old one, whose
        // contents were "abc".
        ASSERT_FALSE(platform::replaceFile(name(dir, "other.tav"), name(dir, "out.tav")));
        // An error is the wanted result: opening by name would reach "other". The reader must also
        // stay closed, so that a caller cannot go on with the wrong file.
        EXPECT_TRUE(platform::reopenForReading(file, name(dir, "out.tav"), reader));
        EXPECT_FALSE(reader.isOpen());
    }
    platform::closeFile(file);
}

// Another program renaming a file over the converter's output, or deleting
// it, while the run holds it: Windows refuses both; POSIX lets them, and the
// handle then shows that its file has lost the name.
TEST(PlatformFiles, OutputHeldOpenKeepsItsNameOrShowsTheLoss) {
    // Both ways of losing the name run with a directory of their own, as the first one uses up the
    // file "other".
    for (const bool renameOver : {true, false}) {
        SCOPED_TRACE(renameOver ? "another file renamed over it" : "deleted");
        TempDir dir;
        dir.write("out.tav", "abc");
        dir.write("other", "x");
        std::string path = name(dir, "out.tav");
        FileHandle output;
        bool created = false;
        ASSERT_FALSE(platform::openForAppendingFollowingLinks(path, output, created));
        const platform::Error refused =
            renameOver ? platform::replaceFile(name(dir, "other"), path) : platform::deleteFile(path);
        // An error is expected exactly where WINDOWS is true, so one comparison covers both
        // systems.
        EXPECT_EQ(static_cast<bool>(refused), platform::WINDOWS) << refused.text;
        FileStatus held, named;
        ASSERT_FALSE(platform::fileStatus(output, held));
        // The order matters: named is filled by pathStatus and may be compared only after that
        // call succeeded. The link count shows a file without any name left. The identity covers a
        // file that still has another hard link while this path leads elsewhere.
        const bool stillNamed =
            held.links > 0 && !platform::pathStatus(path, named) && named.identity == held.identity;
        EXPECT_EQ(stillNamed, platform::WINDOWS);
        platform::closeFile(output);
        if (platform::WINDOWS) {
            // A refused rename or deletion must also have left the contents alone.
            EXPECT_EQ(dir.read("out.tav"), "abc");
        }
    }
}

TEST(PlatformFiles, TemporaryFileReplacesTheTargetAndIsDeleted) {
    TempDir dir;
    dir.write("out.segy", "old");
    FileHandle file;
    std::string temporary;
    // The temporary file is made in the target's own directory, which the next check confirms, so
    // the replacement stays within one file system and can be a plain rename.
    ASSERT_FALSE(platform::createTemporaryFile(dir.path.string(), ".out.segy.", file, temporary));
    EXPECT_EQ(platform::directoryOf(temporary), dir.path.string());
    ASSERT_FALSE(platform::writeAll(file, "new", 3).error);
    // Synced and closed before the rename, so that the target's name does not move to a file whose
    // data has yet to be written out.
    ASSERT_FALSE(platform::syncFile(file));
    ASSERT_FALSE(platform::closeFile(file));
    ASSERT_FALSE(platform::replaceFile(temporary, name(dir, "out.segy")));
    // Takes the path of the file, not of the directory. The rename is a change to the directory,
    // which syncing the file alone does not cover.
    EXPECT_FALSE(platform::syncDirectoryOf(name(dir, "out.segy")));
    EXPECT_EQ(dir.read("out.segy"), "new");
    // The replacement moves the file instead of copying it, so the temporary name must be gone.
    EXPECT_FALSE(dir.exists(fs::u8path(temporary).filename().string()));
    EXPECT_FALSE(platform::checkWritable(name(dir, "out.segy")));
    std::string resolved;
    ASSERT_FALSE(platform::resolveSymbolicLinks(name(dir, "out.segy"), resolved));
    // Only the last part is compared: the temporary directory's own path may run through symbolic
    // links, which would make the full texts differ.
    EXPECT_EQ(fs::u8path(resolved).filename(), "out.segy");
    ASSERT_FALSE(platform::deleteFile(name(dir, "out.segy")));
    // Deleting twice is reported, not passed over: the second call finds no such name.
    EXPECT_EQ(platform::deleteFile(name(dir, "out.segy")).kind, ErrorKind::NOT_FOUND);
}

TEST(PlatformFiles, ReadOnlyFileIsRefusedForWriting) {
    TempDir dir;
    dir.write("old.tav", "x");
    fs::permissions(dir / "old.tav", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Tries the write itself before expecting a refusal, because permission bits do not hold back
    // root on POSIX. Opened for appending, the probe leaves the contents as they were.
    if (std::ofstream(dir / "old.tav", std::ios::app)) GTEST_SKIP() << "this user writes read-only files (root)";
    EXPECT_EQ(platform::checkWritable(name(dir, "old.tav")).kind, ErrorKind::ACCESS);
    FileHandle file;
    bool created = false;
    EXPECT_EQ(testplatform::openForAppending(name(dir, "old.tav"), file, created).kind, ErrorKind::ACCESS);
    // A name that does not exist is told apart from one that may not be written.
    EXPECT_EQ(platform::checkWritable(name(dir, "missing.tav")).kind, ErrorKind::NOT_FOUND);
}

// Names are UTF-8 everywhere, also in a directory listing.
TEST(PlatformFiles, Utf8NamesRoundTrip) {
    TempDir dir;
    // The bytes C3 A9 are one accented letter in UTF-8. The second escape ends before the "s",
    // which is no hexadecimal digit; a following letter from a to f would be taken into it.
    const std::string accented = "m\xc3\xa9sure.tav";
    FileHandle file;
    bool created = false;
    ASSERT_FALSE(testplatform::openForAppending(name(dir, accented), file, created));
    platform::closeFile(file);
    std::vector<std::string> names;
    ASSERT_FALSE(platform::listDirectory(dir.path.string(), names));
    // Equality with a one-element list also shows that the listing leaves out "." and "..".
    EXPECT_EQ(names, std::vector<std::string>{accented});
    std::FILE* stream = platform::openStream(name(dir, accented), "rb");
    EXPECT_NE(stream, nullptr);
    if (stream) std::fclose(stream);
}

TEST(PlatformNames, DirectoryOfAndTheProgramsOwnDirectory) {
    // A bare file name lies in the current directory, so the answer is "." and not an empty
    // string, which could not be opened as a directory.
    EXPECT_EQ(platform::directoryOf("out.tav"), ".");
    const std::string separator(1, platform::DIRECTORY_SEPARATOR);
    EXPECT_EQ(platform::directoryOf("data" + separator + "out.tav"), "data");
    const std::string own = platform::executableDirectory();
    EXPECT_FALSE(own.empty());
    FileStatus status;
    ASSERT_FALSE(platform::pathStatus(own, status));
    EXPECT_EQ(status.type, platform::FileType::DIRECTORY);
    std::string current;
    EXPECT_FALSE(platform::currentDirectory(current));
    EXPECT_FALSE(current.empty());
}

// Under Wine a CTRL C cannot be sent from inside: the end-to-end runs send it.
TEST(PlatformStops, CaughtHeldBackAndReleased) {
    if (platform::WINDOWS) GTEST_SKIP() << "a console control event needs a console";
    platform::StopHandling handling;
    platform::catchStopRequests(handling, true);
    EXPECT_EQ(platform::pendingStopRequest(), platform::StopRequest::NONE);
    std::raise(SIGTERM);
    EXPECT_EQ(platform::pendingStopRequest(), platform::StopRequest::TERMINATE);

    platform::catchStopRequests(handling, true);
    const platform::StopMask mask = platform::blockStopRequests();
    std::raise(SIGINT);
    EXPECT_EQ(platform::pendingStopRequest(), platform::StopRequest::NONE);
    platform::unblockStopRequests(mask);
    EXPECT_EQ(platform::pendingStopRequest(), platform::StopRequest::INTERRUPT);
    EXPECT_STREQ(platform::stopRequestName(platform::pendingStopRequest()), "SIGINT");
    platform::releaseStopRequests(handling);
}

#ifndef _WIN32
// Whether `condition` comes true, looked at every millisecond for as long
// as a loaded machine may take.
template <typename Condition>
bool comesTrue(Condition condition) {
    for (int look = 0; look < 20000; ++look) {
        if (condition()) return true;
        ::usleep(1000);
    }
    return false;
}

// Whether the thread `thread` of this process waits inside a write or a
// gathered write on `descriptor`, as /proc shows its system call.
bool waitsInAWriteOn(long thread, int descriptor) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string first;
    if (!(in >> number >> first)) return false;  // "running"
    return (number == SYS_write || number == SYS_writev) && std::stol(first, nullptr, 16) == descriptor;
}
#endif

// The write loop, into a pipe a reader drains late: a signal that interrupts
// the blocked write is retried, unless stops end the write; thousands of
// ranges (past the gathered write's limit) arrive whole and in order. The
// pipe holds 64 KiB: the writer waits inside its write until the reader has
// seen it there, signalled it and seen the signal caught.
TEST(PlatformWrites, InterruptedWritesAreRetriedUnlessAStopEndsThem) {
#ifdef _WIN32
    GTEST_SKIP() << "a signal that interrupts a write is POSIX's";
#else
    for (const bool stopsEnd : {false, true}) {
        SCOPED_TRACE(stopsEnd ? "stops end the write" : "stops wait");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::string expected;
        std::vector<std::string> pieces;
        for (int i = 0; i < 3000; ++i) pieces.push_back(std::string(100, static_cast<char>('a' + i % 26)));
        std::vector<platform::ByteRange> ranges;
        for (const std::string& piece : pieces) {
            ranges.push_back({piece.data(), piece.size()});
            expected += piece;
        }
        platform::StopHandling handling;
        platform::catchStopRequests(handling, false);
        const pthread_t writerThread = ::pthread_self();
        const long writer = ::syscall(SYS_gettid);
        std::string read;
        bool waitedInTheWrite = false, caught = false;
        std::thread reader([&] {
            waitedInTheWrite = comesTrue([&] { return waitsInAWriteOn(writer, ends[1]); });
            ::pthread_kill(writerThread, SIGTERM);
            caught = comesTrue([] { return platform::pendingStopRequest() != platform::StopRequest::NONE; });
            char buffer[4096];
            for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(got));
        });
        const platform::WriteResult written =
            platform::writeAll(FileHandle{ends[1], false}, ranges.data(), ranges.size(), stopsEnd);
        ::close(ends[1]);
        reader.join();
        ::close(ends[0]);
        EXPECT_TRUE(waitedInTheWrite) << "the writer was not seen waiting inside its write";
        EXPECT_TRUE(caught) << "the signal was not caught before the pipe was drained";
        EXPECT_EQ(platform::pendingStopRequest(), platform::StopRequest::TERMINATE);
        platform::releaseStopRequests(handling);
        EXPECT_EQ(read, expected.substr(0, written.bytes));
        if (stopsEnd) {
            EXPECT_EQ(written.error.kind, ErrorKind::INTERRUPTED);
            EXPECT_LT(written.bytes, expected.size());
        } else {
            EXPECT_FALSE(written.error) << written.error.text;
            EXPECT_EQ(written.bytes, expected.size());
            EXPECT_GE(written.calls, 3u);  // above the limit, and the interrupted call
        }
    }
#endif
}

TEST(PlatformStops, StatusOfAProgramEndedByARequest) {
    using platform::StopRequest;
    if (platform::WINDOWS) {
        // Compared as unsigned, because the value has its top bit set and would be negative as a
        // 32-bit int.
        EXPECT_EQ(static_cast<unsigned>(platform::stopRequestStatus(StopRequest::INTERRUPT)), 0xC000013Au);
    } else {
        // POSIX shells report a program ended by signal n as 128 + n: 130 for SIGINT (2) and 143
        // for SIGTERM (15).
        EXPECT_EQ(platform::stopRequestStatus(StopRequest::INTERRUPT), 128 + SIGINT);
        EXPECT_EQ(platform::stopRequestStatus(StopRequest::TERMINATE), 128 + SIGTERM);
    }
}

}  // namespace
