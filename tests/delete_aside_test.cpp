// Deleting an input through the real program, held by strace in its last
// steps: the name moved aside, what moved compared with the file read, then
// the unlink. A file renamed over the input in that instant is never
// deleted, and a file that then takes the name is never replaced.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "harness.h"
#include "seg2writer/seg2_writer.h"

using namespace harness;

namespace {

const char* const KEYWORDS = "* keywords\nCHANNEL_NUMBER 1 8 1\n";
const std::string NAME = "SEG00001.DAT";

std::string shotFile(int number) {
    seg2w::FileSpec spec;
    for (int trace = 0; trace < 2; ++trace) {
        std::vector<double> values(20);
        for (std::size_t s = 0; s < values.size(); ++s) values[s] = 1000.0 * number + 10.0 * trace + static_cast<double>(s);
        spec.traces.push_back(seg2w::makeTrace(2, values, {seg2w::text("CHANNEL_NUMBER " + std::to_string(trace + 1))}));
    }
    return seg2w::buildSeg2(spec);
}

// The hidden names the deletion uses, left in the directory.
std::vector<std::string> asideNames(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("." + NAME + ".deleting.", 0) == 0) names.push_back(name);
    }
    return names;
}

// Once strace's trace holds a finished line with `after`, `change` runs, while
// the program waits in the next call held; `check` then says whether the
// program was where the step expects it (empty when it was).
struct Step {
    std::string after;
    std::function<std::string(const TempDir&)> change;
};

struct HeldRun {
    int status = -1;
    std::string out;
    std::string trace;
    std::vector<std::string> missed;  // one per step, empty when it was held
};

// A line of the trace that has ended.
bool finishedLine(const std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    return at != std::string::npos && text.find('\n', at) != std::string::npos;
}

HeldRun deleteHeld(const TempDir& dir, const std::vector<std::string>& injects, const std::vector<Step>& steps) {
    int log[2];
    HeldRun result;
    if (pipe(log) != 0) return result;
    const TempDir sideFiles;  // outside dir, which the test lists
    const std::string console = (sideFiles / "console").string();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || dup2(log[1], 2) < 0) _exit(126);
        close(log[0]);
        close(log[1]);
        setenv("PATH", "/nonexistent-dir", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot run under ptrace
        alarm(30);
        std::vector<const char*> argv = {"strace", "-f", "-qq", "-e",
                                         "trace=%stat,%lstat,%fstat,rename,renameat,renameat2,link,linkat,unlink,unlinkat"};
        for (const std::string& inject : injects) argv.insert(argv.end(), {"-e", inject.c_str()});
        argv.insert(argv.end(), {SEG2TAV_EXE, "-q", "-p", "SEG", "-e", ".DAT", "--first", "00001", "--last", "00001",
                                 "-o", "out.tav", "--delete", nullptr});
        execv("/usr/bin/strace", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(log[1]);
    char chunk[4096];
    ssize_t got = 0;
    std::size_t step = 0;
    while ((got = read(log[0], chunk, sizeof chunk)) > 0) {
        result.trace.append(chunk, static_cast<std::size_t>(got));
        while (step < steps.size() && finishedLine(result.trace, steps[step].after))
            result.missed.push_back(steps[step++].change(dir));
    }
    close(log[0]);
    for (; step < steps.size(); ++step) result.missed.push_back("the trace never showed " + steps[step].after);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(console);
    fs::remove(console);
    return result;
}

// A new file renamed over the input's name, as a copy tool does.
void renameOver(const TempDir& dir, const std::string& bytes) {
    dir.write(".incoming", bytes);
    fs::rename(dir / ".incoming", dir / NAME);
}

struct Survey {
    TempDir dir;
    std::string input = shotFile(1);
    std::string newer = shotFile(7);
    Survey() {
        dir.write("tavKEYWO.RD", KEYWORDS);
        dir.write(NAME, input);
    }
};

const std::string WORKING = "\nWorking on " + NAME + "\nData revision number =  1\nNumber of traces =  2\n";
const std::string DELETING = "Deleting " + NAME + "\n";
std::string summary(int kept) {
    return "Run complete: 1 files converted, 0 skipped, " + std::to_string(kept) +
           " kept; 2 records written (0 dead traces).\n";
}
// The check of the name before the deletion: the first status of the name itself.
const std::string NAME_CHECKED = "\"" + NAME + "\", {";
const std::string MOVED_ASIDE = "\"" + NAME + "\", AT_FDCWD, \"." + NAME + ".deleting.";
const std::string HELD = "delay_enter=1500000";

}  // namespace

// Renamed over the input after its name was checked and before it is moved
// aside (the rename held): what moves aside is the new file, which goes back
// under its name and is kept. Where renameat2 cannot (EINVAL, as from a file
// system without it) the move aside is a plain rename and the way back a
// link and an unlink.
TEST(DeleteAside, FileRenamedOverTheInputBeforeItIsMovedAsideIsKept) {
    ASSERT_EQ(access("/usr/bin/strace", X_OK), 0) << "strace is needed to hold the deletion";
    const struct {
        const char* name;
        std::vector<std::string> injects;
        const char* wayBack;  // the call that put the new file back
    } cases[] = {
        {"renamed back without replacing", {"inject=renameat2:" + HELD + ":when=1"}, "renameat2(AT_FDCWD, \"."},
        {"linked back where renameat2 cannot", {"inject=renameat2:error=EINVAL", "inject=rename,renameat:" + HELD},
         "link(\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Survey survey;
        const HeldRun run = deleteHeld(survey.dir, c.injects, {{NAME_CHECKED, [&](const TempDir& dir) {
                                                                    renameOver(dir, survey.newer);
                                                                    return asideNames(dir).empty()
                                                                               ? std::string()
                                                                               : "the input was moved aside already";
                                                                }}});
        ASSERT_EQ(run.missed, std::vector<std::string>{""}) << run.trace;
        EXPECT_EQ(run.status, 0) << run.trace;
        EXPECT_EQ(run.out, WORKING + DELETING + NAME + " was replaced while it was converted; kept\n" + summary(1))
            << run.trace;
        EXPECT_EQ(survey.dir.read(NAME), survey.newer);
        EXPECT_TRUE(asideNames(survey.dir).empty());
        EXPECT_NE(run.trace.find(c.wayBack), std::string::npos) << run.trace;
    }
}

// Renamed over the input once it was moved aside, while the unlink is held:
// the unlink is of the hidden name, so the new file stays and the input read
// goes.
TEST(DeleteAside, FileRenamedOverTheNameWhileTheInputIsUnlinkedStays) {
    ASSERT_EQ(access("/usr/bin/strace", X_OK), 0) << "strace is needed to hold the deletion";
    Survey survey;
    const HeldRun run =
        deleteHeld(survey.dir, {"inject=unlink,unlinkat:" + HELD}, {{MOVED_ASIDE, [&](const TempDir& dir) {
                                                                       renameOver(dir, survey.newer);
                                                                       const auto aside = asideNames(dir);
                                                                       return aside.size() == 1 && dir.read(aside[0]) == survey.input
                                                                                  ? std::string()
                                                                                  : "the input was not under its hidden name";
                                                                   }}});
    ASSERT_EQ(run.missed, std::vector<std::string>{""}) << run.trace;
    EXPECT_EQ(run.status, 0) << run.trace;
    EXPECT_EQ(run.out, WORKING + DELETING + summary(0)) << run.trace;
    EXPECT_EQ(survey.dir.read(NAME), survey.newer);
    EXPECT_TRUE(asideNames(survey.dir).empty());
}

// A new file moved aside in the input's place, and yet another file under the
// name before it goes back: nothing is replaced; the new file stays under the
// hidden name, which the line gives.
TEST(DeleteAside, NameTakenAgainLeavesTheNewFileUnderTheHiddenName) {
    ASSERT_EQ(access("/usr/bin/strace", X_OK), 0) << "strace is needed to hold the deletion";
    Survey survey;
    const std::string third = shotFile(9);
    const HeldRun run = deleteHeld(survey.dir, {"inject=renameat2:" + HELD},
                                   {{NAME_CHECKED,
                                     [&](const TempDir& dir) {
                                         renameOver(dir, survey.newer);
                                         return asideNames(dir).empty() ? std::string() : "moved aside already";
                                     }},
                                    {MOVED_ASIDE, [&](const TempDir& dir) {
                                         dir.write(NAME, third);
                                         const auto aside = asideNames(dir);
                                         return aside.size() == 1 && dir.read(aside[0]) == survey.newer
                                                    ? std::string()
                                                    : "the new file was not under its hidden name";
                                     }}});
    ASSERT_EQ(run.missed, (std::vector<std::string>{"", ""})) << run.trace;
    const auto aside = asideNames(survey.dir);
    ASSERT_EQ(aside.size(), 1u) << run.trace;
    EXPECT_EQ(run.status, 0) << run.trace;
    EXPECT_EQ(run.out, WORKING + DELETING + NAME + " was replaced while it was converted; kept as " + aside[0] +
                           ": another file has taken its name since\n" + summary(1))
        << run.trace;
    EXPECT_EQ(survey.dir.read(NAME), third);
    EXPECT_EQ(survey.dir.read(aside[0]), survey.newer);
}
