// seg2sgy, tav2segy and tavinfo --plot, run as a user runs them, where OUT's
// name or directory is not what a plain run expects: a name that leads to a
// pipe (/dev/stdout), and a directory renamed, removed or made read-only
// while the program is held inside a write of the temporary file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../tavinfo/tav_file_builder.h"
#include "seg2_writer.h"

namespace {

namespace fs = std::filesystem;
using tavtest::readFile;
using tavtest::writeFile;

struct Sandbox {
    fs::path path;
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "output-directory-XXXXXX").string();
        path = fs::canonical(mkdtemp(pattern.data()));
        // Open to the user nobody, as a shared scratch directory is.
        fs::permissions(path, fs::perms::all);
    }
    ~Sandbox() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(path, ignored))
            if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(directory, missing)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

enum class Program { SEG2SGY, TAV2SEGY, TAVINFO };

const char* nameOf(Program program) {
    switch (program) {
        case Program::SEG2SGY: return "seg2sgy";
        case Program::TAV2SEGY: return "tav2segy";
        case Program::TAVINFO: return "tavinfo";
    }
    return "";
}

std::vector<Program> programs() {
    std::vector<Program> all{Program::SEG2SGY, Program::TAV2SEGY};
#ifdef TAVINFO_EXE
    all.push_back(Program::TAVINFO);
#endif
    return all;
}

// The inputs of each program in the sandbox: a small SEG-2 survey, and one
// TAV shot of three traces.
void writeInputs(const Sandbox& box) {
    seg2w::SurveySpec spec;
    spec.fileCount = 2;
    spec.channels = 4;
    spec.samples = 100;
    spec.format = 4;
    seg2w::writeSurvey(box.path.string(), spec);
    std::string tav;
    for (int r = 1; r <= 3; ++r) {
        tavtest::TraceFields fields;
        fields.channel = static_cast<std::int16_t>(r);
        fields.last = r == 3;
        for (int i = 0; i < 50; ++i) fields.samples.push_back(static_cast<float>((i * 7 + r) % 11) - 5);
        tav += tavtest::tavRecord(fields);
    }
    writeFile(box.path / "in.tav", tav);
    for (const auto& entry : fs::directory_iterator(box.path))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
}

std::vector<std::string> commandFor(Program program, const Sandbox& box, const std::string& out) {
    switch (program) {
        case Program::SEG2SGY: return {SEG2SGY_EXE, "-q", box / "SEG00001.DAT", box / "SEG00002.DAT", "-o", out};
        case Program::TAV2SEGY: return {TAV2SEGY_EXE, box / "in.tav", out};
        case Program::TAVINFO:
#ifdef TAVINFO_EXE
            return {TAVINFO_EXE, "--plot", out, box / "in.tav"};
#else
            break;
#endif
    }
    return {};
}

// A complete new OUT.
bool holdsNewOutput(Program program, const std::string& bytes) {
    if (program == Program::TAVINFO) return bytes.rfind("\x89PNG\r\n\x1A\n", 0) == 0;
    return bytes.size() > 3600 && static_cast<unsigned char>(bytes[0]) == 0xC3;  // EBCDIC 'C' of "C 1"
}

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// Starts the command with standard input /dev/null, standard output
// `outFd` (a pipe's end) or a file, standard error a file.
pid_t start(const Sandbox& box, std::vector<std::string> command, int outFd = -1) {
    std::vector<char*> argv;
    for (auto& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outPath = box / ".stdout", errPath = box / ".stderr";
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = outFd >= 0 ? outFd : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Under LeakSanitizer: no table of suppressions on standard error, and
        // no leak check under strace, where it cannot run.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        alarm(60);  // a run that blocks ends by SIGALRM, status 142
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

ProgramRun finish(const Sandbox& box, pid_t child, bool outToFile = true) {
    int status = 0;
    waitpid(child, &status, 0);
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (outToFile) run.out = readFile(box / ".stdout");
    run.err = readFile(box / ".stderr");
    fs::remove(box / ".stdout");
    fs::remove(box / ".stderr");
    return run;
}

// --- a name that leads to a pipe ------------------------------------------------

// /dev/stdout and /proc/self/fd/1 with standard output a pipe lead, link by
// link, to "pipe:[N]", which names nothing: the program writes the pipe
// through the name as given, the bytes it writes into a file.
TEST(OutputName, StandardOutputByNameIntoAPipeIsWrittenDirectly) {
    for (const Program program : programs()) {
        for (const std::string name : {"/dev/stdout", "/proc/self/fd/1"}) {
            SCOPED_TRACE(std::string(nameOf(program)) + " -o " + name);
            Sandbox box;
            writeInputs(box);
            const ProgramRun plain = finish(box, start(box, commandFor(program, box, box / "out")));
            ASSERT_EQ(plain.status, 0) << plain.err;
            const std::string expected = readFile(box / "out");
            ASSERT_TRUE(holdsNewOutput(program, expected));
            fs::remove(box / "out");
            const std::vector<std::string> before = entriesOf(box.path);

            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            const pid_t child = start(box, commandFor(program, box, name), ends[1]);
            close(ends[1]);
            std::string piped;
            char buffer[65536];
            for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<std::size_t>(got));
            close(ends[0]);
            const ProgramRun run = finish(box, child, false);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            // tavinfo then says on standard output, the same pipe, what it wrote.
            const std::string told = program == Program::TAVINFO ? plain.out : "";
            std::string expectedTold = told;
            if (const auto at = expectedTold.find(box / "out"); at != std::string::npos)
                expectedTold.replace(at, (box / "out").size(), name);
            EXPECT_TRUE(piped == expected + expectedTold) << piped.size() << " bytes, " << expected.size() << " expected";
            EXPECT_EQ(entriesOf(box.path), before);  // no temporary file, no OUT
        }
    }
}

// --- OUT's directory during the write ----------------------------------------------

bool straceWorks() {
    return access("/usr/bin/strace", X_OK) == 0 && std::system("/usr/bin/strace -o /dev/null true 2>/dev/null") == 0;
}

const char* setprivPath() {
    for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (access(candidate, X_OK) == 0) return candidate;
    return nullptr;
}

bool canRunAsNobody() {
    return geteuid() == 0 && setprivPath() != nullptr && getpwnam("nobody") != nullptr && getgrnam("nogroup") != nullptr;
}

// Where a strace -f -y log first shows a write into a file whose name starts
// with `start`: the offset of the call's line, or npos.
std::size_t firstWriteInto(const std::string& calls, const std::string& start) {
    for (std::size_t at = calls.find(" write("); at != std::string::npos; at = calls.find(" write(", at + 1)) {
        const std::size_t name = calls.find('<', at);
        if (name != std::string::npos && calls.compare(name + 1, start.size(), start) == 0) return calls.rfind('\n', at) + 1;
    }
    return std::string::npos;
}

// A line of a strace -f log: the process, and the call after the blanks.
struct LogLine {
    std::string pid;
    std::string call;
};

LogLine logLine(const std::string& calls, std::size_t at) {
    const std::size_t end = std::min(calls.find('\n', at), calls.size());
    const std::size_t blank = calls.find(' ', at);
    if (blank == std::string::npos || blank >= end) return {};
    const std::size_t call = calls.find_first_not_of(' ', blank);
    return {calls.substr(at, blank - at), calls.substr(call, end - call)};
}

// Which write of its own process, counted from 1, the call at `line` is
// (strace counts an injection's calls per process).
int writesOfItsProcessTo(const std::string& calls, std::size_t line) {
    const std::string pid = logLine(calls, line).pid;
    int count = 0;
    for (std::size_t at = 0; at <= line && at < calls.size(); at = calls.find('\n', at) + 1) {
        const LogLine one = logLine(calls, at);
        if (one.pid == pid && one.call.rfind("write(", 0) == 0) ++count;
        if (calls.find('\n', at) == std::string::npos) break;
    }
    return count;
}

// Whether the call at `line` has returned: a result on its line, or a
// "<... write resumed>" of its process after it.
bool returned(const std::string& calls, std::size_t line) {
    const LogLine held = logLine(calls, line);
    if (held.call.find(") = ") != std::string::npos) return true;
    for (std::size_t at = calls.find('\n', line); at != std::string::npos && at + 1 < calls.size(); at = calls.find('\n', at + 1)) {
        const LogLine one = logLine(calls, at + 1);
        if (one.pid == held.pid && one.call.rfind("<... write resumed>", 0) == 0) return true;
    }
    return false;
}

struct Held {
    const char* name;
    bool asNobody;
    // Done by the test while the program is held in its first write of the
    // temporary file in box/d.
    std::function<void(const Sandbox&)> meanwhile;
    // The line on standard error after "PROGRAM: "; {D} stands for box/d,
    // {D2} for box/d2.
    std::string line;
    std::function<void(const Sandbox&, Program)> check;
};

std::string filled(std::string text, const Sandbox& box) {
    for (const auto& [mark, name] : {std::pair{"{D}", "d"}, std::pair{"{D2}", "d2"}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, std::strlen(mark), box / name);
    return text;
}

// The program under strace, its first write of the temporary file in box/d
// held for two seconds; `meanwhile` runs within them. Fails when the write
// was not seen, or had ended before `meanwhile` was done.
ProgramRun runHeldInAWrite(const Sandbox& box, Program program, const Held& held) {
    const std::string log = box / "strace.log";
    const std::string temporary = box / "d/.out.";
    std::vector<std::string> command = commandFor(program, box, box / "d/out");
    if (held.asNobody) command.insert(command.begin(), {setprivPath(), "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    // A first run, the directory kept, counts the writes before the one held.
    std::vector<std::string> counted = command;
    counted.insert(counted.begin(), {"/usr/bin/strace", "-f", "-qq", "-y", "-o", log, "-e", "trace=write"});
    const std::string old = readFile(box / "d/out");
    const ProgramRun plain = finish(box, start(box, counted));
    std::string calls = readFile(log);
    const std::size_t first = firstWriteInto(calls, temporary);
    if (plain.status != 0 || first == std::string::npos) {
        ADD_FAILURE() << "the run to count the writes failed (" << plain.status << "): " << plain.err << calls;
        return {};
    }
    const int when = writesOfItsProcessTo(calls, first);
    fs::remove(log);  // the next run's log is read while it is written
    writeFile(box / "d/out", old);
    if (held.asNobody) chown((box / "d/out").c_str(), getpwnam("nobody")->pw_uid, getgrnam("nogroup")->gr_gid);

    command.insert(command.begin(), {"/usr/bin/strace", "-f", "-qq", "-y", "-o", log, "-e", "trace=write", "-e",
                                     "inject=write:delay_enter=2000000:when=" + std::to_string(when)});
    const pid_t child = start(box, command);
    std::size_t line = std::string::npos;
    for (int wait = 0; wait < 4000 && line == std::string::npos; ++wait) {
        calls = readFile(log);
        line = firstWriteInto(calls, temporary);
        if (line == std::string::npos) usleep(2000);
    }
    if (line != std::string::npos) held.meanwhile(box);
    calls = readFile(log);
    const ProgramRun run = finish(box, child);
    EXPECT_NE(line, std::string::npos) << "the program was not seen in its write:\n" << calls;
    if (line != std::string::npos) {
        // Still held when the test was done: else the moment was missed.
        EXPECT_FALSE(returned(calls, line)) << "the write had ended before the test acted:\n" << calls;
    }
    fs::remove(log);
    return run;
}

TEST(OutputDirectory, MovedRemovedOrMadeReadOnlyDuringTheWrite) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot run here";
    const auto newDirectoryWith = [](const Sandbox& box, const std::string& bytes) {
        fs::create_directory(box.path / "d");
        writeFile(box.path / "d/out", bytes);
    };
    const std::vector<Held> cases = {
        {"renamed, another directory made in its place", false,
         [&](const Sandbox& box) {
             fs::rename(box.path / "d", box.path / "d2");
             newDirectoryWith(box, "another");
         },
         "the directory {D} moved while {D}/out was written (it is now {D2}); {D}/out left as it was",
         [](const Sandbox& box, Program) {
             EXPECT_EQ(entriesOf(box.path / "d2"), std::vector<std::string>{"out"});  // the temporary file removed there
             EXPECT_EQ(readFile(box.path / "d2/out"), "old contents");
             EXPECT_EQ(entriesOf(box.path / "d"), std::vector<std::string>{"out"});
             EXPECT_EQ(readFile(box.path / "d/out"), "another");
         }},
        {"renamed, nothing in its place", false, [](const Sandbox& box) { fs::rename(box.path / "d", box.path / "d2"); },
         "the directory {D} moved while {D}/out was written (it is now {D2}); {D}/out left as it was",
         [](const Sandbox& box, Program) {
             EXPECT_FALSE(fs::exists(box.path / "d"));
             EXPECT_EQ(entriesOf(box.path / "d2"), std::vector<std::string>{"out"});
             EXPECT_EQ(readFile(box.path / "d2/out"), "old contents");
         }},
        {"removed with all it held", false, [](const Sandbox& box) { fs::remove_all(box.path / "d"); },
         "the directory {D} was removed while {D}/out was written; {D}/out left as it was",
         [](const Sandbox& box, Program) { EXPECT_FALSE(fs::exists(box.path / "d")); }},
        // The temporary file cannot go: the line names it, and it is emptied.
        {"made read-only, run as nobody", true, [](const Sandbox& box) { fs::permissions(box.path / "d", fs::perms(0555)); },
         "cannot rename the temporary file to {D}/out: Permission denied; cannot remove the temporary file "
         "{D}/TEMPORARY: Permission denied; it is left empty",
         [](const Sandbox& box, Program) {
             const std::vector<std::string> names = entriesOf(box.path / "d");
             ASSERT_EQ(names.size(), 2u);
             EXPECT_EQ(names[1], "out");
             EXPECT_EQ(fs::file_size(box.path / "d" / names[0]), 0u);
             EXPECT_EQ(readFile(box.path / "d/out"), "old contents");
         }},
    };
    for (const Held& c : cases) {
        for (const Program program : programs()) {
            SCOPED_TRACE(std::string(nameOf(program)) + ": " + c.name);
            if (c.asNobody && !canRunAsNobody()) {
                std::cout << "[ SKIPPED  ] " << nameOf(program) << ": " << c.name << ": not root, or no setpriv or nobody\n";
                continue;
            }
            Sandbox box;
            writeInputs(box);
            fs::create_directory(box.path / "d");
            writeFile(box.path / "d/out", "old contents");
            if (c.asNobody) {
                const uid_t nobody = getpwnam("nobody")->pw_uid;
                const gid_t nogroup = getgrnam("nogroup")->gr_gid;
                ASSERT_EQ(chown((box / "d").c_str(), nobody, nogroup), 0);
                ASSERT_EQ(chown((box / "d/out").c_str(), nobody, nogroup), 0);
            }
            const ProgramRun run = runHeldInAWrite(box, program, c);
            EXPECT_EQ(run.status, 1) << run.err;
            std::string line = filled(std::string(nameOf(program)) + ": " + c.line + "\n", box);
            if (const auto at = line.find("TEMPORARY"); at != std::string::npos) {
                const std::vector<std::string> names = entriesOf(box.path / "d");
                line.replace(at, 9, names.empty() ? std::string("?") : names.front());
            }
            EXPECT_EQ(run.err, line);
            EXPECT_EQ(run.out, "");
            c.check(box, program);
        }
    }
}

}  // namespace
