#pragma once
// What the tavinfo suites share: the command run in-process, TAV files built
// to the byte in a directory of each test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_platform.h"
#include "tav_file_builder.h"
#include "tavinfo/program.h"

namespace tavinfotest {

using tavtest::tavRecord;
using tavtest::TraceFields;

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = tavinfo::runTavinfo(args, out, err);
    return {status, out.str(), err.str()};
}

// The text after a summary line's label.
inline std::string field(const std::string& summary, const std::string& label) {
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        // The label must start the line and be followed by a space, so "Trace" does not match a
        // line that begins with "Traces".
        if (line.rfind(label, 0) == 0 && line.size() > label.size() && line[label.size()] == ' ') {
            return line.substr(line.find_first_not_of(' ', label.size()));
        }
    }
    // The marker names the missing label, so a failed comparison explains itself.
    return "<no line " + label + ">";
}

// The texts of every summary line under the label, in order.
inline std::vector<std::string> fields(const std::string& summary, const std::string& label) {
    std::vector<std::string> texts;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label, 0) == 0 && line.size() > label.size() && line[label.size()] == ' ') {
            texts.push_back(line.substr(line.find_first_not_of(' ', label.size())));
        }
    }
    return texts;
}

// Two shots: SSN 7 from file 3 with a dead trace, a NaN and an infinite
// sample; SSN 8 from file 4 with a kind the keyword file set.
inline std::string twoShots() {
    // Five records of four samples, each 240 + 16 bytes, make 1280 bytes in all.
    return tavRecord({.fileNumber = 3, .ssn = 7, .channel = 1, .samples = {1, -2, NOT_A_NUMBER, 0.5f}}) +
           tavRecord({.fileNumber = 3, .ssn = 7, .channel = 2, .kind = 2, .samples = {0, 0, 0, 0}}) +
           tavRecord({.fileNumber = 3, .ssn = 7, .channel = 3, .last = true, .samples = {3, INFINITE, -4, 0}}) +
           tavRecord({.fileNumber = 4, .ssn = 8, .channel = 1, .samples = {0.25f, 0.25f, 0.25f, 0.25f}}) +
           tavRecord({.fileNumber = 4, .ssn = 8, .channel = 2, .kind = 5, .last = true,
                      .samples = {0.25f, 0.25f, 0.25f, 0.25f}});
}

class TavinfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string made;
        // The call returns something false on success and puts the directory's path in made.
        ASSERT_FALSE(testplatform::makeTemporaryDirectory(platform::temporaryDirectory(),
                                                      std::string("tavinfo_test_") + test->name() + "_", made));
        dir_ = made;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string file(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        tavtest::writeFile(path, bytes);
        return path.string();
    }
    // Gives a path without creating anything, for files that the command should write or should
    // not find.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before a test compares
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
};
}  // namespace tavinfotest
