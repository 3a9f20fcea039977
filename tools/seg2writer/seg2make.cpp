// seg2make: writes synthetic SEG-2 shot gathers from the command line.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "seg2writer/seg2_writer.h"

namespace {

constexpr const char* USAGE =
    "usage: seg2make survey --dir DIR [--prefix SEG] [--ext .DAT] [--first 1] [--files N]\n"
    "                       [--width 5] [--channels 24] [--samples 1000] [--format 2]\n"
    "                       [--interval 0.00025] [--interval-text TEXT] [--delay 0] [--seed 1]\n"
    "                       [--byte-order little|big] [--faults DEAD,REVERSED,CLIPPED,FLAT]\n"
    "                       [--refraction V1,V2,DEPTH [--spacing 4] [--shots X,...]]\n"
    "       seg2make --help\n"
    "Writes N synthetic shot gathers PREFIX + zero-padded number + EXT into DIR\n"
    "and prints the path of each file written.\n"
    "With --refraction, refraction shots over two layers (V1 m/s, DEPTH m thick,\n"
    "over V2 m/s): receivers SPACING m apart from x = 0, the first arrival the\n"
    "direct wave or the head wave, whichever comes first; the sources at X,...\n"
    "(one file each), else N of them spread from one end of the line to the other.\n";

// Marks mistakes in the command line itself, so that main can answer them with a hint to --help;
// other exceptions get their message only.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses decimal text into a long long, then narrows it, so one range check serves signed and
// unsigned targets. Text with a leading plus or space is refused, because from_chars accepts
// neither.
template <typename Integer>
Integer integerValue(std::string_view option, std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters, as in 12x. For a 32-bit unsigned target, -1 falls
    // below the minimum 0 and 4294967296 lies above the maximum 4294967295. The value > 0 guard
    // keeps a negative number such as -5 from wrapping to a huge unsigned one and failing the
    // upper test.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() ||
        value < static_cast<long long>(std::numeric_limits<Integer>::min()) ||
        (value > 0 && static_cast<unsigned long long>(value) >
                          static_cast<unsigned long long>(std::numeric_limits<Integer>::max())))
        throw UsageError(std::string(option) + ": not a valid number: " + std::string(text));
    return static_cast<Integer>(value);
}

double realValue(std::string_view option, const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod leaves end at the first character it cannot use, so anything but the terminator there
    // means leftover text. Empty text would pass that test and needs its own.
    if (text.empty() || *end != '\0') throw UsageError(std::string(option) + ": not a valid number: " + text);
    return value;
}

// Four channels: one dead, one reversed, one clipped, one flat.
void setFaults(seg2w::SurveySpec& spec, const std::string& list) {
    int* channels[] = {&spec.deadChannel, &spec.reversedChannel, &spec.clippedChannel, &spec.flatChannel};
    std::size_t from = 0;
    for (int* channel : channels) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (from > list.size()) throw UsageError("--faults needs four channels: DEAD,REVERSED,CLIPPED,FLAT");
        *channel = integerValue<int>("--faults", std::string_view(list).substr(from, comma - from));
        from = comma + 1;
    }
    if (from <= list.size()) throw UsageError("--faults needs four channels: DEAD,REVERSED,CLIPPED,FLAT");
}

// Comma-separated numbers, at least one.
std::vector<double> realList(std::string_view option, const std::string& list) {
    std::vector<double> values;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        values.push_back(realValue(option, list.substr(from, comma - from)));
        from = comma + 1;
    }
    return values;
}

void setRefraction(seg2w::SurveySpec& spec, const std::string& list) {
    const std::vector<double> values = realList("--refraction", list);
    if (values.size() != 3) throw UsageError("--refraction needs three numbers: V1,V2,DEPTH");
    if (!spec.refraction) spec.refraction.emplace();
    spec.refraction->v1 = values[0];
    spec.refraction->v2 = values[1];
    spec.refraction->depth = values[2];
    if (!(values[0] > 0 && values[1] > values[0]) || !(values[2] >= 0) || !std::isfinite(values[1]) ||
        !std::isfinite(values[2]))
        throw UsageError("--refraction needs 0 < V1 < V2 and a DEPTH of 0 or more");
}

// --spacing and --shots only mean something with --refraction, given before
// or after them.
struct RefractionOptions {
    std::optional<double> spacing;
    std::vector<double> shots;
    bool filesGiven = false;
};

void finishRefraction(seg2w::SurveySpec& spec, const RefractionOptions& options) {
    if (!spec.refraction) {
        if (options.spacing || !options.shots.empty()) throw UsageError("--spacing and --shots need --refraction");
        return;
    }
    if (options.spacing) {
        if (!(*options.spacing > 0) || !std::isfinite(*options.spacing))
            throw UsageError("--spacing must be above 0");
        spec.refraction->spacing = *options.spacing;
    }
    if (options.shots.empty()) return;
    if (options.filesGiven && static_cast<std::size_t>(spec.fileCount) != options.shots.size())
        throw UsageError("--files and --shots disagree: one file per shot");
    spec.refraction->sources = options.shots;
    spec.fileCount = static_cast<int>(options.shots.size());
}

int runSurvey(int argc, char** argv) {
    seg2w::SurveySpec spec;
    RefractionOptions refraction;
    std::string directory;
    for (int i = 2; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) throw UsageError(std::string(option) + " needs a value");
        const std::string value = argv[i + 1];
        if (option == "--dir") directory = value;
        else if (option == "--prefix") spec.prefix = value;
        else if (option == "--ext") spec.extension = value;
        else if (option == "--first") spec.firstNumber = integerValue<int>(option, value);
        else if (option == "--files") spec.fileCount = integerValue<int>(option, value);
        else if (option == "--width") spec.width = integerValue<int>(option, value);
        else if (option == "--channels") spec.channels = integerValue<int>(option, value);
        else if (option == "--samples") spec.samples = integerValue<std::uint32_t>(option, value);
        else if (option == "--format") spec.format = integerValue<int>(option, value);
        else if (option == "--interval") spec.intervalSeconds = realValue(option, value);
        else if (option == "--interval-text") spec.intervalText = value;
        else if (option == "--delay") spec.delaySeconds = realValue(option, value);
        else if (option == "--seed") spec.seed = integerValue<unsigned>(option, value);
        else if (option == "--byte-order" && (value == "little" || value == "big")) spec.bigEndian = value == "big";
        else if (option == "--byte-order") throw UsageError("--byte-order must be little or big");
        else if (option == "--faults") setFaults(spec, value);
        else if (option == "--refraction") setRefraction(spec, value);
        else if (option == "--spacing") refraction.spacing = realValue(option, value);
        else if (option == "--shots") refraction.shots = realList(option, value);
        else throw UsageError("unknown option " + std::string(option));
        if (option == "--files") refraction.filesGiven = true;
    }
    finishRefraction(spec, refraction);
    if (directory.empty()) throw UsageError("--dir is required");
    if (spec.format < 1 || spec.format > 5) throw UsageError("--format must be 1 to 5");
    if (spec.fileCount < 0) throw UsageError("--files must not be negative");

    for (const std::string& path : seg2w::writeSurvey(directory, spec)) std::printf("%s\n", path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (command == "survey") return runSurvey(argc, argv);
        throw UsageError(command.empty() ? "no command given" : "unknown command " + std::string(command));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "seg2make: %s\nsee seg2make --help\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seg2make: %s\n", error.what());
    }
    // Reached only from the two handlers, so every reported error exits with 2.
    return 2;
}
