#pragma once
// A program held by strace inside one of its system calls, so that a test
// acts at that moment (sends a signal, changes a file) and can tell that it
// did: the call's entry is in strace's log, its end not yet. POSIX (Linux)
// only; header-only, for the suites that do not link test_platform.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace heldcall {

inline const char* const STRACE = "/usr/bin/strace";

// Why strace cannot trace a program here (not installed, ptrace not
// allowed, as in some containers); empty when it can.
inline std::string straceUnavailable() {
    if (access(STRACE, X_OK) != 0) return "strace is not installed";
    if (std::system("/usr/bin/strace -f -qq -o /dev/null /bin/true 2>/dev/null") != 0)
        return "strace cannot trace a program here (is ptrace forbidden?)";
    return {};
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A line of a log of strace -f: the thread, and the event after it.
struct LogLine {
    std::string thread;
    std::string event;
};

inline std::vector<LogLine> logLines(const std::string& log) {
    std::vector<LogLine> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::size_t event = line.find_first_not_of(' ', space);  // the thread is padded
        lines.push_back({line.substr(0, space), event == std::string::npos ? "" : line.substr(event)});
    }
    return lines;
}

// Whether the event is an entry into `call` on a file (-y) whose full name
// starts with `filePrefix`.
inline bool entersOn(const std::string& event, const std::string& call, const std::string& filePrefix) {
    if (event.compare(0, call.size() + 1, call + "(") != 0) return false;
    const std::size_t name = event.find('<');
    return name != std::string::npos && event.compare(name + 1, filePrefix.size(), filePrefix) == 0;
}

// `command` under strace with `options`, from a child whose standard
// output goes to the null device and standard error to `errorPath`.
inline pid_t startTraced(std::vector<std::string> options, const std::vector<std::string>& command,
                         const std::string& errorPath) {
    std::vector<std::string> args = {STRACE, "-f", "-qq", "-y"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        // The program's own default actions, whatever the test runner set.
        for (const int stop : {SIGINT, SIGTERM, SIGHUP}) signal(stop, SIG_DFL);
        // LeakSanitizer cannot run under ptrace.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        alarm(60);  // a hang ends strace by SIGALRM
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// strace ends as the signal that ended the program did.
inline int statusOf(int waited) { return WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited); }

// A run of `command` to its end under strace, to count its calls: which of
// a thread's calls of `call` is its nth on a file whose name starts with
// `filePrefix`, as strace's when= counts them (every call of the thread:
// a sanitizer writes to pipes of its own); 0 when no thread gets there.
// strace's log and standard error go to `scratch` + ".strace", ".stderr".
inline int callNumber(const std::vector<std::string>& command, const std::string& call, const std::string& filePrefix,
                      int nth, const std::string& scratch) {
    const std::string log = scratch + ".strace", errors = scratch + ".stderr";
    const pid_t strace = startTraced({"-o", log, "-e", "trace=" + call}, command, errors);
    waitpid(strace, nullptr, 0);
    std::map<std::string, int> calls, onFile;  // by thread
    int number = 0;
    for (const LogLine& line : logLines(readAll(log))) {
        if (line.event.compare(0, call.size() + 1, call + "(") != 0) continue;
        ++calls[line.thread];
        if (entersOn(line.event, call, filePrefix) && ++onFile[line.thread] == nth) {
            number = calls[line.thread];
            break;
        }
    }
    std::remove(log.c_str());
    std::remove(errors.c_str());
    return number;
}

struct Hold {
    std::string call = "write";  // the system call held
    int when = 2;                // which of each thread's calls of it (strace's when=)
    std::string filePrefix;      // the held call is on a file whose full name starts so
    // Long enough for a loaded machine to see the moment and act in it.
    int delayMicroseconds = 1500000;
};

// `command` under strace, `hold.call` logged with the file of each
// descriptor (-y), the call numbered `hold.when` of each thread delayed at
// its entry. strace's log and the program's standard error are kept in
// `scratch` + ".strace" and ".stderr" (outside the directory a test looks
// at) until the end; standard output goes to the null device.
class HeldProgram {
public:
    HeldProgram(const std::vector<std::string>& command, const Hold& hold, const std::string& scratch)
        : hold_(hold), log_(scratch + ".strace"), errors_(scratch + ".stderr") {
        const std::string inject = "inject=" + hold.call + ":delay_enter=" + std::to_string(hold.delayMicroseconds) +
                                   ":when=" + std::to_string(hold.when);
        strace_ = startTraced({"-o", log_, "-e", "trace=" + hold.call, "-e", inject}, command, errors_);
    }
    ~HeldProgram() {
        if (strace_ > 0 && !ended_) {
            if (program_ > 0) kill(program_, SIGKILL);
            kill(strace_, SIGKILL);
            waitpid(strace_, nullptr, 0);
        }
        std::remove(log_.c_str());
        std::remove(errors_.c_str());
    }
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

    // Looks once: true once a thread of the program is inside the held call
    // on the file wanted. `missed` says why it never will be (the program
    // ended, or the call held is on another file).
    bool held() {
        if (held_ || !missed.empty()) return held_;
        const std::vector<LogLine> lines = logLines(readLog());
        if (const LogLine* entry = heldEntry(lines)) {
            if (!entersOn(entry->event, hold_.call, hold_.filePrefix)) {
                missed = "the call held is not on " + hold_.filePrefix + "...: " + entry->event;
                return false;
            }
            thread_ = entry->thread;
            program_ = childOfStrace();
            held_ = program_ > 0;
            if (!held_) missed = "the traced program is not strace's child";
            return held_;
        }
        int waited = 0;
        if (waitpid(strace_, &waited, WNOHANG) == strace_) {
            ended_ = true;
            status_ = statusOf(waited);
            missed = "the program ended (status " + std::to_string(status_) + ") before its " + hold_.call +
                     " number " + std::to_string(hold_.when) + ":\n" + readLog();
        }
        return false;
    }

    // Whether the held call has not ended yet: nothing the program does
    // after it has happened.
    bool stillHeld() const {
        if (!held_) return false;
        for (const LogLine& line : logLines(readLog()))
            if (line.thread == thread_ && line.event.find("(DELAYED)") != std::string::npos) return false;
        return true;
    }

    // The signal to the process, as kill(1) sends it; whether it came while
    // the call was still held.
    bool signalWhileHeld(int number) {
        if (!held_) return false;
        kill(program_, number);
        return stillHeld();
    }

    // Waits for the end: the exit status, or 128 + the signal that ended it.
    int wait() {
        if (!ended_) {
            int waited = 0;
            waitpid(strace_, &waited, 0);
            ended_ = true;
            status_ = statusOf(waited);
        }
        return status_;
    }

    std::string readLog() const { return readAll(log_); }
    // What the program wrote on standard error (strace adds nothing with -qq).
    std::string errorText() const { return readAll(errors_); }

    std::string missed;

private:
    // The entry into the held call: the thread's call of it numbered
    // hold_.when; null while no thread has made it.
    const LogLine* heldEntry(const std::vector<LogLine>& lines) const {
        std::map<std::string, int> calls;  // by thread
        for (const LogLine& line : lines)
            if (line.event.compare(0, hold_.call.size() + 1, hold_.call + "(") == 0 && ++calls[line.thread] == hold_.when)
                return &line;
        return nullptr;
    }

    pid_t childOfStrace() const {
        std::ifstream in("/proc/" + std::to_string(strace_) + "/task/" + std::to_string(strace_) + "/children");
        pid_t child = 0;
        in >> child;
        return child;
    }

    Hold hold_;
    std::string log_;
    std::string errors_;
    pid_t strace_ = -1;
    pid_t program_ = 0;
    std::string thread_;  // the one held
    bool held_ = false;
    bool ended_ = false;
    int status_ = -1;
};

// Looks at every program in turn until each is held or missed, and acts on
// each the moment it is held (its hold runs out while others are waited for).
template <typename Act>
void whenEachHeld(const std::vector<std::unique_ptr<HeldProgram>>& programs, Act act, int seconds = 30) {
    std::vector<bool> done(programs.size(), false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (std::size_t left = programs.size(); left > 0;) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            if (done[k]) continue;
            const bool held = programs[k]->held();  // looked at once: it may come true at any time
            if (held) act(k, *programs[k]);
            else if (programs[k]->missed.empty() && std::chrono::steady_clock::now() > until)
                programs[k]->missed = "the program was not held in " + std::to_string(seconds) + " s";
            if (held || !programs[k]->missed.empty()) {
                done[k] = true;
                --left;
            }
        }
        if (left > 0) usleep(1000);
    }
}

// What a test saw as it signalled a held program.
struct Signalled {
    bool fileThere = false;  // the file looked for was there as the signal went
    bool whileHeld = false;  // the call was still held once it had gone
};

// Sends each program its signal the moment it is held, having looked
// whether `there(k)` (the program's temporary file, say) at that instant.
template <typename There>
std::vector<Signalled> signalEachWhenHeld(const std::vector<std::unique_ptr<HeldProgram>>& programs,
                                          const std::vector<int>& signals, There there) {
    std::vector<Signalled> seen(programs.size());
    whenEachHeld(programs, [&](std::size_t k, HeldProgram& program) {
        seen[k].fileThere = there(k);
        seen[k].whileHeld = program.signalWhileHeld(signals[k]);
    });
    return seen;
}

}  // namespace heldcall
