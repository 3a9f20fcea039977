// Nothing lost around the output, through the real program: a file-size
// limit, outputs that are not whole TAV records, a dangling symbolic link,
// and a stop inside a file followed by a re-run from it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "harness.h"
#include "support/held_call.h"
#include "seg2writer/seg2_writer.h"

using namespace harness;

namespace {

const char* const KEYWORDS = "* keywords\nCHANNEL_NUMBER 1 8 1\n";
constexpr int TRACES = 4;
constexpr std::uint32_t SAMPLES = 50;
constexpr std::size_t RECORD = 240 + 4 * SAMPLES;
constexpr std::size_t FILE_BYTES = TRACES * RECORD;

std::string fileName(int number) { return "SEG0000" + std::to_string(number) + ".DAT"; }

std::string shotFile(int number) {
    seg2w::FileSpec spec;
    for (int trace = 0; trace < TRACES; ++trace) {
        std::vector<double> values(SAMPLES);
        for (std::uint32_t s = 0; s < SAMPLES; ++s) values[s] = 1000.0 * number + 10.0 * trace + s;
        spec.traces.push_back(seg2w::makeTrace(2, values, {seg2w::text("CHANNEL_NUMBER " + std::to_string(trace + 1))}));
    }
    return seg2w::buildSeg2(spec);
}

struct Conversion {
    int status = -1;  // 128 + the signal when one ended it
    std::string out;
};

// The converter over files `first` to `last` into `output`, with deletion, in
// `directory`. SIGXFSZ keeps the action it has by default: the converter
// itself must ignore it.
Conversion runConversion(const fs::path& directory, int first, int last, const std::string& output,
            std::optional<rlim_t> fileSizeLimit = std::nullopt, int ssn = 1) {
    std::vector<std::string> arguments = {SEG2TAV_EXE, "-q", "-p", "SEG", "-e", ".DAT",
                                          "--first", "0000" + std::to_string(first), "--last",
                                          "0000" + std::to_string(last), "-o", output, "--delete",
                                          "--ssn", std::to_string(ssn)};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const TempDir sideFiles;  // outside the directory, which the test lists
    const std::string console = (sideFiles / "console").string();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0) _exit(126);
        signal(SIGXFSZ, SIG_DFL);
        if (fileSizeLimit) {
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        setenv("PATH", "/nonexistent-dir", 1);
        alarm(10);  // a hang ends as SIGALRM
        execv(SEG2TAV_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Conversion run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(console);
    fs::remove(console);
    return run;
}

// Three shots in a fresh directory, and their full conversion.
struct Survey {
    TempDir dir;
    std::string files[4];
    std::string full;

    Survey() {
        dir.write("tavKEYWO.RD", KEYWORDS);
        for (int k = 1; k <= 3; ++k) {
            files[k] = shotFile(k);
            dir.write(fileName(k), files[k]);
        }
        TempDir reference;
        reference.write("tavKEYWO.RD", KEYWORDS);
        for (int k = 1; k <= 3; ++k) reference.write(fileName(k), files[k]);
        EXPECT_EQ(runConversion(reference.path, 1, 3, "full.tav").status, 0);
        full = reference.read("full.tav");
        EXPECT_EQ(full.size(), 3 * FILE_BYTES);
    }
    void restore() const {
        for (int k = 1; k <= 3; ++k) dir.write(fileName(k), files[k]);
    }
};

std::string zeroedGap(const std::string& full) {
    std::string copies;
    for (int k = 0; k < 40; ++k) copies += full;
    copies.replace(40 * RECORD, 4 * RECORD, 4 * RECORD, '\0');
    return copies;
}

std::string hex16(int word) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(word) & 0xFFFF);
    return text;
}

}  // namespace

// A file-size limit is a failed write: the message and status 1, the output
// cut back to where the third file's records began, the first two files
// deleted; the third, kept and run again, then gives each shot once.
TEST(NothingLost, SizeLimitIsTheWriteFailureAndARerunGivesEachShotOnce) {
    Survey survey;
    const Conversion limited = runConversion(survey.dir.path, 1, 3, "lim.tav", 2 * FILE_BYTES + RECORD * 2 + 100);
    EXPECT_EQ(limited.status, 1) << limited.out;
    EXPECT_NE(limited.out.find("Error during write. Possible disk full condition.\nThe output was cut back to byte " +
                               std::to_string(2 * FILE_BYTES) + "; " + fileName(3) + " kept, its 2 records removed.\n"),
              std::string::npos)
        << limited.out;
    EXPECT_TRUE(survey.dir.read("lim.tav") == survey.full.substr(0, 2 * FILE_BYTES));
    EXPECT_FALSE(survey.dir.exists(fileName(1)));
    EXPECT_FALSE(survey.dir.exists(fileName(2)));
    EXPECT_EQ(survey.dir.read(fileName(3)), survey.files[3]);

    const Conversion rerun = runConversion(survey.dir.path, 3, 3, "lim.tav", std::nullopt, 3);
    EXPECT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_TRUE(survey.dir.read("lim.tav") == survey.full) << "not each shot once";
    EXPECT_FALSE(survey.dir.exists(fileName(3)));
}

// An existing output that is not whole TAV records is refused before any
// input is read: one line, status 1, nothing written or deleted.
TEST(NothingLost, OutputThatIsNotWholeTavRecordsIsRefused) {
    Survey survey;
    struct Case {
        const char* name;
        std::string output;  // the file's name
        std::string bytes;   // what it holds; empty: an input of the range
        std::string fault;   // the line between "NAME is not a whole TAV file: " and "; nothing was written."
    };
    const std::string& full = survey.full;
    const std::string twoShots = std::to_string(2 * FILE_BYTES);
    const std::vector<Case> cases = {
        {"torn in the samples", "torn.tav", full.substr(0, full.size() - 100),
         "record 12 at byte " + std::to_string(11 * RECORD) + " is cut short: the file ends at byte " +
             std::to_string(full.size() - 100) + " (11 whole records end at byte " +
             std::to_string(11 * RECORD) + ", the last whole shot at byte " + twoShots + ")"},
        {"cut in a header", "cut.tav", full.substr(0, 2 * FILE_BYTES + 100),
         "record 9 at byte " + twoShots + " is cut short: the file ends at byte " +
             std::to_string(2 * FILE_BYTES + 100) + " (8 whole records end at byte " +
             twoShots + ", the last whole shot at byte " + twoShots + ")"},
        {"cut inside its first record", "first.tav", full.substr(0, 300),
         "record 1 at byte 0 is cut short: the file ends at byte 300 (no whole record)"},
        {"junk", "junk.tav", std::string(1000, 'x'),
         "record 1 is not a TAV record: word 60 is 0x7878, not the float mark 0x55AA"},
        {"an input of the range", fileName(3), "",
         "record 1 is not a TAV record: word 60 is " + hex16(headerWord(survey.files[3], 0, 60)) +
             ", not the float mark 0x55AA"},
        {"junk behind a whole shot", "behind.tav", full.substr(0, FILE_BYTES) + std::string(RECORD, 'x'),
         "record 5 at byte " + std::to_string(FILE_BYTES) +
             " has 0x7878 in word 60, not the float mark 0x55AA (4 whole records end at byte " +
             std::to_string(FILE_BYTES) + ", the last whole shot at byte " + std::to_string(FILE_BYTES) + ")"},
        // The size a multiple of the record length, the first and last headers in place.
        // A crash's zero-filled gap deep inside a long file: every header is walked.
        {"40 copies with records 41 to 44 zeroed", "gap.tav", zeroedGap(full),
         "record 41 at byte " + std::to_string(40 * RECORD) +
             " has 0x0000 in word 60, not the float mark 0x55AA (40 whole records end at byte " +
             std::to_string(40 * RECORD) + ", the last whole shot at byte " + std::to_string(40 * RECORD) + ")"},
        {"a record 8 bytes short inside", "shifted.tav",
         full.substr(0, 2 * RECORD - 8) + full.substr(2 * RECORD, RECORD) + std::string(8, 'x') + full.substr(3 * RECORD),
         "record 3 at byte " + std::to_string(2 * RECORD) + " has " + hex16(headerWord(full, 2 * RECORD + 8, 60)) +
             " in word 60, not the float mark 0x55AA (2 whole records end at byte " + std::to_string(2 * RECORD) +
             ", no whole shot)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        survey.restore();
        if (!c.bytes.empty()) survey.dir.write(c.output, c.bytes);
        const std::string before = survey.dir.read(c.output);
        const Conversion run = runConversion(survey.dir.path, 1, 3, c.output);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.output + " is not a whole TAV file: " + c.fault + "; nothing was written.\n");
        EXPECT_TRUE(survey.dir.read(c.output) == before) << "the output was changed";
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(survey.dir.read(fileName(k)), survey.files[k]) << fileName(k);
    }

    // Cut at the last whole shot, as the line says, the run goes on from the next file.
    survey.restore();
    survey.dir.write("cut.tav", full.substr(0, 2 * FILE_BYTES + 100));
    fs::resize_file(survey.dir / "cut.tav", 2 * FILE_BYTES);
    const Conversion mended = runConversion(survey.dir.path, 3, 3, "cut.tav", std::nullopt, 3);
    EXPECT_EQ(mended.status, 0) << mended.out;
    EXPECT_TRUE(survey.dir.read("cut.tav") == full);
}

// A symbolic link to a file not yet there: the run makes the link's target,
// as the shell's >> does, and finishes (a spin would end as SIGALRM).
TEST(NothingLost, DanglingLinkAsTheOutputMakesItsTarget) {
    Survey survey;
    fs::create_directory(survey.dir / "sub");
    fs::create_symlink("sub/hop.tav", survey.dir / "d.tav");
    fs::create_symlink("new.tav", survey.dir / "sub" / "hop.tav");
    const Conversion run = runConversion(survey.dir.path, 1, 3, "d.tav");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::is_symlink(survey.dir / "d.tav"));
    EXPECT_TRUE(survey.dir.read("sub/new.tav") == survey.full);
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(survey.dir.exists(fileName(k)));

    // A loop of links never settles: refused at once.
    fs::create_symlink("loop.b", survey.dir / "loop.a");
    fs::create_symlink("loop.a", survey.dir / "loop.b");
    survey.restore();
    const Conversion loop = runConversion(survey.dir.path, 1, 3, "loop.a");
    EXPECT_EQ(loop.status, 1);
    EXPECT_EQ(loop.out, "**OUTPUT FILE OPEN FAILURE**\n     **ABORTING**\n");
}

// A lock that another program holds on the output, shared (an export
// reading it) or exclusive (a conversion writing it), refuses the run.
TEST(NothingLost, OutputLockedByAnotherProgramIsRefused) {
    for (const int lock : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(lock == LOCK_SH ? "shared" : "exclusive");
        Survey survey;
        survey.dir.write("held.tav", survey.full.substr(0, FILE_BYTES));
        const int holder = open((survey.dir / "held.tav").c_str(), O_RDONLY);
        ASSERT_EQ(flock(holder, lock | LOCK_NB), 0);
        const Conversion run = runConversion(survey.dir.path, 2, 3, "held.tav");
        close(holder);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "Another program is using held.tav (a conversion writing it or an export reading it); "
                           "nothing was written.\n");
        EXPECT_TRUE(survey.dir.read("held.tav") == survey.full.substr(0, FILE_BYTES));
        EXPECT_TRUE(survey.dir.exists(fileName(2)));
    }
}

// The output's size is taken under its lock: another run may append between
// the open and the lock (held there by strace), and a later cut must still
// find the file as this run left it.
TEST(NothingLost, SizeIsMeasuredUnderTheLock) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    Survey survey;
    const std::string shot = survey.full.substr(0, FILE_BYTES);
    survey.dir.write("out.tav", shot);
    int log[2];
    ASSERT_EQ(pipe(log), 0);
    const TempDir sideFiles;  // outside the survey, which the test lists
    const std::string console = (sideFiles / "console").string();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(survey.dir.path.c_str()) != 0) _exit(126);
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || dup2(log[1], 2) < 0) _exit(126);
        close(log[0]);
        close(log[1]);
        const rlim_t size = 2 * FILE_BYTES + RECORD + 100;
        const rlimit limit{size, size};
        setrlimit(RLIMIT_FSIZE, &limit);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot run under ptrace
        alarm(20);
        execl("/usr/bin/strace", "strace", "-f", "-qq", "-e", "trace=openat,flock,%fstat", "-e",
              "inject=flock:delay_enter=1000000", SEG2TAV_EXE, "-q", "-p", "SEG", "-e", ".DAT", "--first", "00002",
              "--last", "00002", "-o", "out.tav", "--delete", "--ssn", "2", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(log[1]);
    // Once the output is open and its status read once, the bytes go in while
    // the lock waits in strace.
    std::string text;
    char chunk[4096];
    ssize_t got = 1;
    const std::string opened = "\"out.tav\", O_WRONLY|O_APPEND|O_CLOEXEC) = ";
    auto statusRead = [&text, &opened] {
        const std::size_t at = text.find(opened);
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        const std::string descriptor = std::to_string(std::atoi(text.c_str() + at + opened.size()));
        for (const char* call : {"fstat(", "fstatat("}) {
            const std::size_t stat = text.find(call + descriptor + ",", at);
            if (stat != std::string::npos && text.find('\n', stat) != std::string::npos) return true;
        }
        return false;
    };
    while (!statusRead() && (got = read(log[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    bool appended = false;
    if (got > 0) {
        const int other = open((survey.dir / "out.tav").c_str(), O_WRONLY | O_APPEND);
        if (other >= 0 && flock(other, LOCK_EX | LOCK_NB) == 0)
            appended = write(other, shot.data(), shot.size()) == static_cast<ssize_t>(shot.size());
        if (other >= 0) close(other);
    }
    while (read(log[0], chunk, sizeof chunk) > 0) {
    }
    close(log[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = readFile(console);
    fs::remove(console);
    ASSERT_TRUE(appended) << "the program was not held at its lock:\n" << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find("The output was cut back to byte " + std::to_string(2 * FILE_BYTES) + "; " + fileName(2) +
                       " kept, its 1 record removed.\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(survey.dir.read("out.tav") == shot + shot);
}

namespace {

// What the run prints of file k before its end.
std::string working(int k) {
    return "\nWorking on " + fileName(k) + "\nData revision number =  1\nNumber of traces =  4\n";
}

struct HeldRun {
    bool held = false;  // the change was made while the program was held
    Conversion run;
};

// The converter over files 1 to 3 into out.tav under strace, every call of
// `held` slowed: once the output holds `bytes`, `change` runs while the
// program waits in that call.
HeldRun runHeld(const Survey& survey, const char* held, std::size_t bytes, bool remove,
                const std::function<void()>& change) {
    HeldRun result;
    const TempDir sideFiles;  // outside the survey, which the test lists
    const std::string console = (sideFiles / "console").string();
    const std::string inject = std::string("inject=") + held + ":delay_enter=" + (remove ? "1000000" : "400000");
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(survey.dir.path.c_str()) != 0) _exit(126);
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0) _exit(126);
        setenv("PATH", "/nonexistent-dir", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot run under ptrace
        alarm(30);
        std::vector<const char*> argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", inject.c_str(), SEG2TAV_EXE,
                                         "-q", "-p", "SEG", "-e", ".DAT", "--first", "00001", "--last", "00003",
                                         "-o", "out.tav"};
        if (remove) argv.push_back("--delete");
        argv.push_back(nullptr);
        execv("/usr/bin/strace", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int status = 0;
    for (;;) {
        std::error_code ignored;
        if (fs::file_size(survey.dir / "out.tav", ignored) >= bytes && !ignored) {
            result.held = waitpid(child, &status, WNOHANG) == 0;
            if (result.held) change();
            break;
        }
        if (waitpid(child, &status, WNOHANG) == child) break;
        usleep(2000);
    }
    if (result.held) waitpid(child, &status, 0);
    result.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.run.out = readFile(console);
    fs::remove(console);
    return result;
}

}  // namespace

// The output's name taken from the run while it waits to sync the first
// file: another file renamed over it (a sync tool, an editor), the file
// removed, or moved away. No input goes: one line, status 1.
TEST(NothingLost, OutputRenamedOrRemovedDuringTheRunKeepsEveryInput) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string line = "out.tav was renamed or removed during the run: its records are no longer under that "
                             "name; SEG00001.DAT and the inputs after it are kept.\n";
    const struct {
        const char* name;
        std::function<void(const TempDir&)> change;
        const char* recordsIn;  // where the first file's records are then; empty: nowhere
    } cases[] = {
        {"another file renamed over it",
         [](const TempDir& dir) {
             dir.write(".other", "");
             fs::rename(dir / ".other", dir / "out.tav");
         },
         ""},
        {"removed", [](const TempDir& dir) { fs::remove(dir / "out.tav"); }, ""},
        {"moved away", [](const TempDir& dir) { fs::rename(dir / "out.tav", dir / "moved.tav"); }, "moved.tav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Survey survey;
        const HeldRun held = runHeld(survey, "fsync", FILE_BYTES, true, [&] { c.change(survey.dir); });
        ASSERT_TRUE(held.held) << "the program was not held at its sync:\n" << held.run.out;
        EXPECT_EQ(held.run.status, 1);
        EXPECT_EQ(held.run.out, working(1) + line);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(survey.dir.read(fileName(k)), survey.files[k]) << fileName(k);
        if (*c.recordsIn) {
            EXPECT_TRUE(survey.dir.read(c.recordsIn) == survey.full.substr(0, FILE_BYTES));
        }
    }
}

// Without deletion the run still ends by saying where its records are not.
TEST(NothingLost, OutputRemovedDuringARunWithoutDeletionFailsAtItsEnd) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    Survey survey;
    const HeldRun held = runHeld(survey, "pread64", FILE_BYTES, false, [&] { fs::remove(survey.dir / "out.tav"); });
    ASSERT_TRUE(held.held) << "the program was not held at its reads:\n" << held.run.out;
    EXPECT_EQ(held.run.status, 1);
    EXPECT_EQ(held.run.out, working(1) + working(2) + working(3) +
                                "out.tav was renamed or removed during the run: its records are no longer under that "
                                "name.\n");
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(survey.dir.exists(fileName(k)));
}

// An input replaced under its name while it is converted (a card copied
// again): the new file is kept, the others go as usual.
TEST(NothingLost, InputReplacedWhileItIsConvertedIsKept) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    Survey survey;
    const std::string newer = shotFile(7);
    const HeldRun held = runHeld(survey, "fsync", FILE_BYTES, true, [&] {
        survey.dir.write(".tmpnew", newer);
        fs::rename(survey.dir / ".tmpnew", survey.dir / fileName(1));
    });
    ASSERT_TRUE(held.held) << "the program was not held at its sync:\n" << held.run.out;
    EXPECT_EQ(held.run.status, 0) << held.run.out;
    EXPECT_EQ(held.run.out, working(1) + "SEG00001.DAT was replaced while it was converted; kept\n" + working(2) +
                                "Deleting SEG00002.DAT\n" + working(3) +
                                "Deleting SEG00003.DAT\nRun complete: 3 files converted, 0 skipped, 1 kept; 12 "
                                "records written (0 dead traces).\n");
    EXPECT_EQ(survey.dir.read(fileName(1)), newer);
    EXPECT_FALSE(survey.dir.exists(fileName(2)));
    EXPECT_TRUE(survey.dir.read("out.tav") == survey.full);
}

// Standard output or standard error appended to the output file: refused
// before a byte is written, the inputs kept, the line on the other stream.
// The dialogue has printed into the output before it learns its name: that
// text is taken out again.
TEST(NothingLost, ConsoleStreamThatIsTheOutputIsRefused) {
    const struct {
        int stream;
        bool dialogue;
    } cases[] = {{1, false}, {2, false}, {1, true}};
    for (const auto& [stream, dialogue] : cases) {
        SCOPED_TRACE(std::string(stream == 1 ? "standard output" : "standard error") + (dialogue ? ", the dialogue" : ""));
        Survey survey;
        const std::string shot = survey.full.substr(0, FILE_BYTES);
        survey.dir.write("out.tav", shot);
        const TempDir sideFiles;  // outside the survey, which the test lists
        const std::string errors = (sideFiles / "errors").string();
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(survey.dir.path.c_str()) != 0) _exit(126);
            const int output = open("out.tav", O_WRONLY | O_APPEND);
            const int other = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (output < 0 || other < 0 || dup2(output, stream) < 0 || dup2(other, 3 - stream) < 0) _exit(126);
            setenv("PATH", "/nonexistent-dir", 1);
            alarm(10);
            if (dialogue) {
                int answers[2];
                const char text[] = "\nSEG\n.DAT\n00001\n00003\ny\nout.tav\n";
                if (pipe(answers) != 0 || write(answers[1], text, sizeof text - 1) < 0 || dup2(answers[0], 0) < 0)
                    _exit(126);
                close(answers[1]);
                execl(SEG2TAV_EXE, SEG2TAV_EXE, static_cast<char*>(nullptr));
            } else {
                execl(SEG2TAV_EXE, SEG2TAV_EXE, "-q", "-p", "SEG", "-e", ".DAT", "--first", "00001", "--last",
                      "00003", "-o", "out.tav", "--delete", static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const std::string other = readFile(errors);
        fs::remove(errors);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        const std::string line = std::string("seg2tav: ") + (stream == 1 ? "standard output" : "standard error") +
                                 " is the output file out.tav; nothing was converted.\n";
        // The line goes to the other stream.
        EXPECT_EQ(other, line);
        EXPECT_TRUE(survey.dir.read("out.tav") == shot);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(survey.dir.read(fileName(k)), survey.files[k]) << fileName(k);
    }
}

namespace {

// The converter over files 1 to 3 into out.tav with deletion, under strace
// tracing its writes (with -y: each names its file) into `log`.
Conversion convertTracingWrites(const Survey& survey, const std::string& log, const std::string& inject) {
    const TempDir sideFiles;  // outside the survey, which the test lists
    const std::string console = (sideFiles / "console").string();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(survey.dir.path.c_str()) != 0) _exit(126);
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0) _exit(126);
        setenv("PATH", "/nonexistent-dir", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot run under ptrace
        alarm(20);  // a spin ends as SIGALRM
        std::vector<const char*> argv = {"strace", "-f", "-qq", "-y", "-o", log.c_str(), "-e", "trace=write"};
        if (!inject.empty()) argv.insert(argv.end(), {"-e", inject.c_str()});
        argv.insert(argv.end(), {SEG2TAV_EXE, "-q", "-p", "SEG", "-e", ".DAT", "--first", "00001", "--last", "00003",
                                 "-o", "out.tav", "--delete", nullptr});
        execv("/usr/bin/strace", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Conversion run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(console);
    fs::remove(console);
    return run;
}

// Whether the strace line that holds `at` is a call on out.tav.
bool callOnOutput(const std::string& calls, std::size_t at) {
    const std::size_t lineStart = calls.rfind('\n', at) + 1;  // npos + 1 is 0
    const std::size_t name = calls.find('<', lineStart);
    const std::size_t end = name == std::string::npos ? name : calls.find('>', name);
    return end != std::string::npos && calls.substr(name, end - name).ends_with("/out.tav");
}

}  // namespace

// A write of the output that the system answers with 0 bytes and no error
// would be asked again forever: it is the failed write, and the file is kept.
TEST(NothingLost, AWriteThatWritesNothingIsAFailedWrite) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    Survey survey;
    const std::string log = survey.dir.path.string() + ".strace";
    // A run without the fault counts the writes up to the output's first.
    const Conversion plain = convertTracingWrites(survey, log, "");
    ASSERT_EQ(plain.status, 0) << plain.out;
    const std::string traced = readFile(log);
    int first = 0;
    for (std::size_t at = traced.find(" write("); at != std::string::npos; at = traced.find(" write(", at + 1)) {
        ++first;
        if (callOnOutput(traced, at)) break;
    }
    survey.restore();
    fs::remove(survey.dir / "out.tav");

    const Conversion run = convertTracingWrites(survey, log, "inject=write:retval=0:when=" + std::to_string(first));
    const std::string calls = readFile(log);
    fs::remove(log);
    const std::size_t injected = calls.find("(INJECTED)");
    ASSERT_NE(injected, std::string::npos) << calls;
    EXPECT_TRUE(callOnOutput(calls, injected)) << "the write of 0 bytes was not the output's:\n" << calls;
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out, working(1) + "Error during write. Possible disk full condition.\n" + fileName(1) +
                           " kept, none of its records in the output.\n");
    EXPECT_EQ(survey.dir.read("out.tav"), "");
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(survey.dir.read(fileName(k)), survey.files[k]) << fileName(k);
}
