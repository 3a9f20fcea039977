#pragma once
// What the command line asks of one run.
#include <optional>
#include <string>
#include <vector>

#include "seg2sgy/field_rules.h"

namespace seg2sgy {

constexpr int EXIT_OK = 0;
constexpr int EXIT_REFUSED = 1;  // refused or failed: nothing written, OUT as it was
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_DAMAGED = 3;  // written, some samples zeros in place of what could not be read

enum class SourcesBy { AUTO, FILE_NUMBER, STATION };
enum class ReceiversBy { AUTO, CHANNEL, STATION };
// How a positive DELAY is read: as the standard has it (recording began
// after the shot) or as a pre-trigger (the shot lies inside the record).
enum class DelayAs { STANDARD, PRETRIGGER };

struct Options {
    std::vector<std::string> files;
    std::string out;  // "-": standard output; empty with --check
    bool quiet = false, ibm = false, floats = false, su = false, pad = false, descale = false, check = false;
    bool extensions = false;
    bool numbersInOrder = false;  // --record-numbers order: field record numbers 1, 2, ... as given  // rev 2: a trace header extension after every trace header, needed or not
    int revision = 1;
    std::optional<UnitReading::Kind> units;  // METRES or FEET
    DateOrder dateOrder = DateOrder::UNKNOWN;
    std::optional<std::string> sources, receivers, map, corrections;
    SourcesBy sourcesBy = SourcesBy::AUTO;
    ReceiversBy receiversBy = ReceiversBy::AUTO;
    DelayAs delayAs = DelayAs::STANDARD;
    bool delayAsGiven = false;
    bool stack = false;  // --stack: a source's consecutive files summed into one record
    // --cdp-bin: CDP numbers from the midpoints, bins of this size along the line.
    std::optional<double> cdpBin;
    std::string cdpBinText;
    // Planned for a picker (tavpick), which writes no SEG-Y: only the
    // refusals about reading the files and their positions apply, not those
    // of one SEG-Y file (one sample count, interval, date order, record
    // number a file, what a header field holds), nor the warnings of the
    // header fields' rounding. OUT is empty; plan with revision 2.
    bool forPicking = false;
};

}  // namespace seg2sgy
