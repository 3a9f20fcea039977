#pragma once
#include <string>

namespace core {
struct RunSettings;
}  // namespace core

namespace run {

enum class CommandLineAction { RUN, HELP, VERSION, USAGE_ERROR };

struct CommandLine {
    CommandLineAction action = CommandLineAction::RUN;
    std::string error;  // for USAGE_ERROR: one line naming the option and the reason
};

// Fills the settings from the options. Any answer option replaces the whole
// dialogue; --keywords, --quiet and --check go with either. Nothing is opened.
CommandLine parseCommandLine(int argc, const char* const* argv, core::RunSettings& settings);

const char* usageText();

// The exit status of a usage error.
constexpr int STATUS_USAGE = 2;

}  // namespace run
