// tav2segy and tavinfo --plot, run as a user runs them, where OUT or IN is
// not what a plain run expects: a file the user may not write, a link, a
// FIFO, a file a conversion holds, a hangup under nohup, a failed sync.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/held_call.h"
#include "../tavinfo/tav_file_builder.h"

namespace {

namespace fs = std::filesystem;
using tavtest::readFile;
using tavtest::TraceFields;
using tavtest::tavRecord;
using tavtest::writeFile;

struct Sandbox {
    fs::path path;
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "companion-faults-XXXXXX").string();
        path = mkdtemp(pattern.data());
        // Open to the user nobody, as a shared scratch directory is.
        fs::permissions(path, fs::perms::all);
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct Launch {
    bool asNobody = false;
    bool hangupIgnored = false;  // SIGHUP ignored before exec, as nohup leaves it
    bool hangups = false;        // SIGHUP sent again and again while it runs
    std::string stdoutPath;      // empty: a file in the sandbox
    std::string stderrPath;      // empty: a file in the sandbox
    bool appends = false;        // the given paths are opened as >> opens them
    bool traced = false;         // run under strace
};

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

const char* setprivPath() {
    for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (access(candidate, X_OK) == 0) return candidate;
    return nullptr;
}

bool canRunAsNobody() {
    return geteuid() == 0 && setprivPath() != nullptr && getpwnam("nobody") != nullptr && getgrnam("nogroup") != nullptr;
}

ProgramRun runProgram(const Sandbox& box, std::vector<std::string> args, const Launch& launch = {}) {
    if (launch.asNobody) args.insert(args.begin(), {setprivPath(), "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    const std::string outPath = launch.stdoutPath.empty() ? box / ".stdout" : launch.stdoutPath;
    const std::string errPath = launch.stderrPath.empty() ? box / ".stderr" : launch.stderrPath;
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Closed by the exec: from then on the child ignores SIGHUP.
    int started[2] = {-1, -1};
    if (launch.hangups && pipe2(started, O_CLOEXEC) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        const int given = launch.appends ? O_APPEND : O_TRUNC;
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | (launch.stdoutPath.empty() ? O_TRUNC : given), 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | (launch.stderrPath.empty() ? O_TRUNC : given), 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (launch.hangupIgnored) signal(SIGHUP, SIG_IGN);
        // Under LeakSanitizer: no table of suppressions on standard error, and
        // no leak check under strace, where it cannot run.
        if (const char* lsan = std::getenv("LSAN_OPTIONS"))
            setenv("LSAN_OPTIONS", (std::string(lsan) + ":print_suppressions=0").c_str(), 1);
        if (launch.traced) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        }
        alarm(30);  // a run that blocks ends by SIGALRM, status 142
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (launch.hangups) {
        close(started[1]);
        char ignored;
        while (read(started[0], &ignored, 1) > 0) {
        }
        close(started[0]);
        while (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGHUP);
            usleep(500);
        }
    } else {
        waitpid(child, &status, 0);
    }
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (launch.stdoutPath.empty()) run.out = readFile(outPath);
    if (launch.stderrPath.empty()) run.err = readFile(errPath);
    fs::remove(box / ".stdout");
    fs::remove(box / ".stderr");
    return run;
}

// One shot of three traces of n samples, readable by everyone.
std::string shot(std::size_t samples, int records = 3) {
    std::string bytes;
    for (int r = 1; r <= records; ++r) {
        TraceFields fields;
        fields.channel = static_cast<std::int16_t>((r - 1) % 24 + 1);
        fields.last = r == records;
        fields.samples.assign(samples, 0.0f);
        for (std::size_t i = 0; i < samples; ++i) fields.samples[i] = static_cast<float>((i * 7 + static_cast<std::size_t>(r)) % 11) - 5;
        bytes += tavRecord(fields);
    }
    return bytes;
}

enum class Program { TAV2SEGY, TAVINFO };

const char* nameOf(Program program) { return program == Program::TAV2SEGY ? "tav2segy" : "tavinfo"; }

std::vector<std::string> commandFor(Program program, const std::string& in, const std::string& out) {
    if (program == Program::TAV2SEGY) return {TAV2SEGY_EXE, in, out};
#ifdef TAVINFO_EXE
    return {TAVINFO_EXE, "--plot", out, in};
#else
    return {};
#endif
}

// What a complete new OUT starts with.
bool holdsNewOutput(Program program, const std::string& path) {
    const std::string bytes = readFile(path);
    if (program == Program::TAVINFO) return bytes.rfind("\x89PNG\r\n\x1A\n", 0) == 0;
    return bytes.size() > 3600 && static_cast<unsigned char>(bytes[0]) == 0xC3;  // EBCDIC 'C' of "C 1"
}

mode_t modeOf(const std::string& path) {
    struct stat status{};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

struct FaultCase {
    const char* name;
    Program program;
    bool needsNobody;
    std::function<void(const Sandbox&)> setUp;  // in.tav exists already
    std::string in, out;                        // names in the sandbox
    Launch launch;
    int status;
    std::string err;  // "" for none; IN and OUT stand for the full paths
    std::function<void(const Sandbox&, const FaultCase&)> check;
};

std::string filled(std::string text, const Sandbox& box, const FaultCase& c) {
    for (const auto& [mark, name] : {std::pair{std::string("IN"), c.in}, std::pair{std::string("OUT"), c.out}}) {
        const auto at = text.find(mark);
        if (at != std::string::npos) text.replace(at, mark.size(), box / name);
    }
    return text;
}

TEST(CompanionFaults, OutputsAndInputsThatAreNotPlainFiles) {
    // Held by the test itself, as a conversion holds its output.
    int held = -1;
    const auto holdIn = [&held](int lock) {
        return [&held, lock](const Sandbox& box) {
            held = open((box / "in.tav").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(held, lock | LOCK_NB), 0);
        };
    };
    const auto oldOut = [](const std::string& name, mode_t mode) {
        return [name, mode](const Sandbox& box) {
            writeFile(box / name, std::string(4000, 'o').replace(3500, 10, "old conten"));
            chmod((box / name).c_str(), mode);
        };
    };
    const auto danglingLink = [](const std::string& name) {
        return [name](const Sandbox& box) {
            fs::create_directory(box / "sub");
            fs::create_symlink("sub/" + name + ".new", box / name);
        };
    };
    const auto bigIn = [](const Sandbox& box) { writeFile(box / "in.tav", shot(20000, 300)); };
    const auto unchanged = [](mode_t mode) {
        return [mode](const Sandbox& box, const FaultCase& c) {
            EXPECT_EQ(readFile(box / c.out).substr(3500, 10), "old conten");
            EXPECT_EQ(modeOf(box / c.out), mode);
        };
    };
    const auto replacedKeeping = [](mode_t mode) {
        return [mode](const Sandbox& box, const FaultCase& c) {
            EXPECT_TRUE(holdsNewOutput(c.program, box / c.out));
            EXPECT_EQ(modeOf(box / c.out), mode);
        };
    };
    const auto throughLink = [](const Sandbox& box, const FaultCase& c) {
        EXPECT_TRUE(fs::is_symlink(box / c.out));
        EXPECT_TRUE(holdsNewOutput(c.program, box / ("sub/" + c.out + ".new")));
    };
    const auto written = [](const Sandbox& box, const FaultCase& c) { EXPECT_TRUE(holdsNewOutput(c.program, box / c.out)); };
    const auto nothingWritten = [](const Sandbox& box, const FaultCase& c) { EXPECT_FALSE(fs::exists(box / c.out)); };
    Launch nobody;
    nobody.asNobody = true;
    Launch underNohup;
    underNohup.hangupIgnored = true;
    underNohup.hangups = true;

    std::vector<FaultCase> cases;
    for (const Program program : {Program::TAV2SEGY, Program::TAVINFO}) {
#ifndef TAVINFO_EXE
        if (program == Program::TAVINFO) continue;
#endif
        const std::string prefix = nameOf(program);
        cases.push_back({"a root-owned 0444 OUT, run as nobody", program, true, oldOut("ro.out", 0444), "in.tav", "ro.out",
                         nobody, 1, prefix + ": cannot write OUT: Permission denied\n", unchanged(0444)});
        cases.push_back({"a 0640 OUT is replaced keeping its mode", program, false, oldOut("m.out", 0640), "in.tav",
                         "m.out", {}, 0, "", replacedKeeping(0640)});
        cases.push_back({"a dangling link as OUT", program, false, danglingLink("d.out"), "in.tav", "d.out", {}, 0, "",
                         throughLink});
        cases.push_back({"nohup, then SIGHUP again and again", program, false, bigIn, "in.tav", "n.out", underNohup, 0,
                         "", written});
    }
    cases.push_back({"a FIFO as IN, no writer", Program::TAV2SEGY, false,
                     [](const Sandbox& box) { mkfifo((box / "fifo").c_str(), 0644); }, "fifo", "f.out", {}, 1,
                     "tav2segy: IN: not a regular file\n", nothingWritten});
    cases.push_back({"IN held by a conversion's exclusive lock", Program::TAV2SEGY, false, holdIn(LOCK_EX), "in.tav",
                     "h.out", {}, 1,
                     "tav2segy: IN: a conversion is still writing it (another program holds its lock); nothing was "
                     "exported\n",
                     nothingWritten});
    cases.push_back({"IN read by another export (a shared lock)", Program::TAV2SEGY, false, holdIn(LOCK_SH), "in.tav",
                     "s.out", {}, 0, "", written});

    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.program)) + ": " + c.name);
        if (c.needsNobody && !canRunAsNobody()) {
            std::cout << "[ SKIPPED  ] " << nameOf(c.program) << ": " << c.name << ": not root, or no setpriv or nobody\n";
            continue;
        }
        Sandbox box;
        writeFile(box / "in.tav", shot(50));
        fs::permissions(box / "in.tav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                           fs::perms::others_read);
        c.setUp(box);
        const std::vector<std::string> before = box.entries();
        const ProgramRun run = runProgram(box, commandFor(c.program, box / c.in, box / c.out), c.launch);
        if (held >= 0) close(held);
        held = -1;
        EXPECT_EQ(run.status, c.status) << run.err;
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, filled(c.err, box, c));
        }
        if (c.status != 0) {
            EXPECT_EQ(box.entries(), before);  // no temporary file left
        }
        c.check(box, c);
    }
}

// The directory's sync fails after the rename: OUT is the new file already,
// and the line says so rather than that it stayed as it was.
TEST(CompanionFaults, AFailedDirectorySyncSaysOutHoldsTheNewFile) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    for (const Program program : {Program::TAV2SEGY, Program::TAVINFO}) {
#ifndef TAVINFO_EXE
        if (program == Program::TAVINFO) continue;
#endif
        SCOPED_TRACE(nameOf(program));
        Sandbox box;
        writeFile(box / "in.tav", shot(50));
        writeFile(box / "out", std::string(4000, 'o').replace(3500, 10, "old conten"));
        std::vector<std::string> command = commandFor(program, box / "in.tav", box / "out");
        // The first fsync is the temporary file's, the second the directory's.
        command.insert(command.begin(), {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                         "inject=fsync:error=EIO:when=2"});
        Launch traced;
        traced.traced = true;
        const ProgramRun run = runProgram(box, command, traced);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string(nameOf(program)) + ": " + (box / "out") +
                               (program == Program::TAV2SEGY ? " holds the new export" : " holds the new picture") +
                               ", but its name may not survive a crash: cannot sync the directory " + box.path.string() +
                               ": Input/output error\n");
        EXPECT_TRUE(holdsNewOutput(program, box / "out"));
        EXPECT_EQ(box.entries(), (std::vector<std::string>{"in.tav", "out"}));
    }
}

// A stop that comes while the temporary file is synced (held there by
// strace) is seen before the rename: OUT stays as it was.
TEST(CompanionFaults, AStopDuringTheSyncLeavesOutAsItWas) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    for (const Program program : {Program::TAV2SEGY, Program::TAVINFO}) {
#ifndef TAVINFO_EXE
        if (program == Program::TAVINFO) continue;
#endif
        SCOPED_TRACE(nameOf(program));
        Sandbox box;
        writeFile(box / "in.tav", shot(50));
        writeFile(box / "out", "old");
        const std::string log = box.path.string() + ".strace";
        std::vector<std::string> command = commandFor(program, box / "in.tav", box / "out");
        command.insert(command.begin(), {"/usr/bin/strace", "-f", "-qq", "-y", "-o", log, "-e", "trace=fsync", "-e",
                                         "inject=fsync:delay_enter=1000000:when=1"});
        std::vector<char*> argv;
        for (auto& arg : command) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            signal(SIGTERM, SIG_DFL);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot run under ptrace
            alarm(30);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Every line of the log is a sync, started by the process it names first.
        const std::string held = "<" + box.path.string() + "/.out.";
        pid_t tracee = 0;
        for (int wait = 0; wait < 2000 && tracee == 0 && waitpid(child, nullptr, WNOHANG) == 0; ++wait) {
            const std::string calls = readFile(log);
            const std::size_t at = calls.find(held);
            if (at != std::string::npos) tracee = std::atoi(calls.c_str() + calls.rfind('\n', at) + 1);
            else usleep(5000);
        }
        if (tracee > 0) kill(tracee, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        fs::remove(log);
        ASSERT_GT(tracee, 0) << "the program was not seen at its sync";
        EXPECT_EQ(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), 128 + SIGTERM);
        EXPECT_EQ(readFile(box / "out"), "old");
        EXPECT_EQ(box.entries(), (std::vector<std::string>{"in.tav", "out"}));
    }
}

// Whether the call of a strace -y log at `at` is on a file whose name starts
// with `start`.
bool callInto(const std::string& calls, std::size_t at, const std::string& start) {
    const std::size_t name = calls.find('<', at);
    return name != std::string::npos && calls.compare(name + 1, start.size(), start) == 0;
}

// Which write call of a strace log, counted from 1, is the first into a file
// whose name starts with `start`; 0 when none is.
int firstWriteInto(const std::string& calls, const std::string& start) {
    int count = 0;
    for (std::size_t at = calls.find(" write("); at != std::string::npos; at = calls.find(" write(", at + 1)) {
        ++count;
        if (callInto(calls, at, start)) return count;
    }
    return 0;
}

// A write that the system answers with 0 bytes and no error would be asked
// again forever: it is a failed write, and OUT stays as it was.
TEST(CompanionFaults, AWriteThatWritesNothingFails) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    for (const Program program : {Program::TAV2SEGY, Program::TAVINFO}) {
#ifndef TAVINFO_EXE
        if (program == Program::TAVINFO) continue;
#endif
        SCOPED_TRACE(nameOf(program));
        Sandbox box;
        writeFile(box / "in.tav", shot(50));
        const std::string log = box.path.string() + ".strace";
        const std::string temporary = box.path.string() + "/.out.";
        Launch traced;
        traced.traced = true;
        // A run without the fault counts the writes before the temporary file's
        // first (a sanitizer writes to pipes of its own); the next run gets 0 there.
        std::string when;
        for (const bool inject : {false, true}) {
            writeFile(box / "out", "old");
            std::vector<std::string> command = commandFor(program, box / "in.tav", box / "out");
            command.insert(command.begin(), {"/usr/bin/strace", "-f", "-qq", "-y", "-o", log, "-e", "trace=write"});
            if (inject) command.insert(command.begin() + 8, {"-e", "inject=write:retval=0:when=" + when});
            const ProgramRun run = runProgram(box, command, traced);
            const std::string calls = readFile(log);
            fs::remove(log);
            const int first = firstWriteInto(calls, temporary);
            if (!inject) {
                ASSERT_EQ(run.status, 0) << run.err;
                ASSERT_GT(first, 0) << calls;
                when = std::to_string(first);
                continue;
            }
            const std::size_t injected = calls.find("(INJECTED)");
            ASSERT_NE(injected, std::string::npos) << calls;
            EXPECT_TRUE(callInto(calls, calls.rfind('\n', injected) + 1, temporary))
                << "the write of 0 bytes was not the temporary file's:\n" << calls;
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("the system wrote nothing"), std::string::npos) << run.err;
            EXPECT_EQ(readFile(box / "out"), "old");
            EXPECT_EQ(box.entries(), (std::vector<std::string>{"in.tav", "out"}));
        }
    }
}

// OUT that standard output or standard error already writes to (>> OUT):
// the rename would leave the stream on the old file, so nothing is written
// and the line says why. With "-", the data and the messages in one file.
TEST(CompanionFaults, OutThatAStandardStreamWritesToIsRefused) {
    const std::string old = std::string(4000, 'o');
    struct Case {
        Program program;
        bool toStandardOutput;  // else "-" with both streams into OUT
        bool stdoutIsOut, stderrIsOut;
        std::string line;  // after "PROGRAM: "
    };
    std::vector<Case> cases = {
        {Program::TAV2SEGY, false, true, false, "OUT is also standard output\n"},
        {Program::TAV2SEGY, false, false, true, "OUT is also standard error\n"},
        {Program::TAV2SEGY, true, true, true, "standard output and standard error are the same file\n"},
    };
#ifdef TAVINFO_EXE
    cases.push_back({Program::TAVINFO, false, true, false, "OUT is also standard output\n"});
    cases.push_back({Program::TAVINFO, false, false, true, "OUT is also standard error\n"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.program)) + ": " + c.line);
        Sandbox box;
        writeFile(box / "in.tav", shot(50));
        writeFile(box / "out", old);
        Launch launch;
        launch.appends = true;
        if (c.stdoutIsOut) launch.stdoutPath = box / "out";
        if (c.stderrIsOut) launch.stderrPath = box / "out";
        const ProgramRun run = runProgram(
            box, c.toStandardOutput ? std::vector<std::string>{TAV2SEGY_EXE, box / "in.tav", "-"}
                                    : commandFor(c.program, box / "in.tav", box / "out"),
            launch);
        EXPECT_EQ(run.status, 1);
        std::string line = std::string(nameOf(c.program)) + ": " + c.line;
        if (const auto at = line.find("OUT"); at != std::string::npos) line.replace(at, 3, box / "out");
        EXPECT_EQ(c.stderrIsOut ? readFile(box / "out") : old + run.err, old + line);
        EXPECT_EQ(box.entries(), (std::vector<std::string>{"in.tav", "out"}));
    }
}

// A name of 254 bytes: the temporary name beside it cuts the base to fit.
TEST(CompanionFaults, AnOutOfTheLongestNameIsWritten) {
    for (const Program program : {Program::TAV2SEGY, Program::TAVINFO}) {
#ifndef TAVINFO_EXE
        if (program == Program::TAVINFO) continue;
#endif
        SCOPED_TRACE(nameOf(program));
        Sandbox box;
        writeFile(box / "in.tav", shot(50));
        const std::string name = std::string(250, 'a') + ".out";
        for (const bool exists : {false, true}) {
            const ProgramRun run = runProgram(box, commandFor(program, box / "in.tav", box / name));
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(holdsNewOutput(program, box / name)) << exists;
            EXPECT_EQ(box.entries(), (std::vector<std::string>{name, "in.tav"}));
        }
    }
}

// Help and version that cannot reach standard output are a failure, told on
// standard error.
TEST(CompanionFaults, HelpAndVersionOnAFullDisk) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Sandbox box;
    Launch full;
    full.stdoutPath = "/dev/full";
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const ProgramRun run = runProgram(box, {TAV2SEGY_EXE, option}, full);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tav2segy: cannot write standard output: No space left on device\n");
    }
}

}  // namespace
