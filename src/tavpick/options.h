#pragma once
// What tavpick's command line asks of one run, read and checked before any
// input is opened. A wrong word is a cli::UsageError.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavpick/inputs.h"
#include "tavpick/pick_files.h"
#include "tavpick/picker.h"

namespace tavpick {

struct RunOptions {
    InputOptions inputs;
    PickerSettings picker;
    std::optional<std::string> out;  // -o PICKS; "-": standard output
    PickFormat format = PickFormat::SGT;
    WriteSettings write;
    std::optional<std::string> givenPicks;  // --picks: picks read, not made
    std::optional<std::string> compare;     // --compare
    double reciprocityLimit = 0.002;        // seconds
    std::optional<std::string> plot, traveltimes;
    std::optional<std::int64_t> record;  // --record: the field record --plot draws
    bool check = false, quiet = false;
};

enum class Answer { RUN, HELP, VERSION };

struct CommandAnswer {
    Answer answer = Answer::RUN;
    RunOptions options;
};

// Throws cli::UsageError.
CommandAnswer readCommandLine(const std::vector<std::string>& args);

const char* helpText();

const char* formatName(PickFormat format);

}  // namespace tavpick
