#include "tav2segy/textual_header.h"

#include <vector>

#include "segy/textual_header.h"

namespace tav2segy {

namespace {

// A constant, marked by word 0, reads "start-last=value". A header word reads "W6>9-12", with one
// "(from=to)" behind it for each translation, so 0 translated to 1 gives "W6>9-12(0=1)".
std::string entryText(const FieldEntry& entry) {
    const std::string bytes = std::to_string(entry.field.start) + "-" + std::to_string(entry.field.last());
    if (entry.word == 0) return bytes + "=" + std::to_string(entry.constant);
    std::string text = std::string("W").append(std::to_string(entry.word)).append(">").append(bytes);
    for (const auto& [from, to] : entry.translations) {
        text.append("(").append(std::to_string(from)).append("=").append(std::to_string(to)).append(")");
    }
    return text;
}

}  // namespace

std::array<unsigned char, segy::TEXT_HEADER_BYTES> textualHeader(const std::string& in, const ExportOptions& options,
                                                           const ExportPlan& plan) {
    std::vector<std::string> lines;
    lines.push_back("SEG-Y REV 1 FILE WRITTEN BY TAV2SEGY " SEG2TAV_VERSION " (SEG2TAV) FROM A TAV SEG-Y FILE");
    lines.push_back("INPUT " + segy::printableText(in, 70));
    std::string traces = "TRACES " + std::to_string(plan.records) + " OF " + std::to_string(plan.inRecords) +
                         " RECORDS";
    if (options.records || options.ssn || options.fileNumber) {
        traces += ", SELECTED BY";
        if (options.records) {
            // An open range has last 0 and prints as "5-", with nothing after the dash.
            traces += " RECORDS " + std::to_string(options.records->first) + "-" +
                      (options.records->last ? std::to_string(options.records->last) : std::string());
        }
        if (options.ssn) traces += " SSN " + std::to_string(*options.ssn);
        if (options.fileNumber) traces += " FILE " + std::to_string(*options.fileNumber);
    }
    lines.push_back(traces);
    lines.push_back("SHOTS " + std::to_string(plan.ssns.count()) + ", SSN " + std::to_string(plan.ssnLow) + "-" +
                    std::to_string(plan.ssnHigh) + ", INPUT FILES " + std::to_string(plan.fileNumbers.count()) +
                    " (NUMBERS " + std::to_string(plan.fileLow) + "-" + std::to_string(plan.fileHigh) + ")");
    lines.push_back("DEAD TRACES " + std::to_string(plan.dead));
    lines.push_back("SAMPLES PER TRACE " + std::to_string(plan.maxSamples) + ", SAMPLE INTERVAL " +
                    std::to_string(plan.interval) + " US");
    if (plan.firstOtherCount != 0) {
        lines.push_back("SHORTER TRACES PADDED WITH ZEROS TO " + std::to_string(plan.maxSamples) + " SAMPLES");
    }
    lines.push_back(options.ibm ? "SAMPLES 4-BYTE IBM FLOATS (FORMAT 1)" : "SAMPLES 4-BYTE IEEE FLOATS (FORMAT 5)");
    lines.push_back(options.units == LengthUnit::FEET ? "LENGTHS IN FEET (MEASUREMENT SYSTEM 2)"
                                                      : "LENGTHS IN METRES (MEASUREMENT SYSTEM 1)");
    lines.push_back("FIELD MAP " + segy::printableText(options.mapName, 66) + ": TAV WORD>TRACE HEADER BYTES");
    std::string line;
    std::size_t shown = 0;
    std::size_t onLine = 0;  // entries of `line`, given up with it when the header is full
    for (const FieldEntry& entry : options.map.entries) {
        const std::string text = entryText(entry);
        // The 1 is the joining blank: 70 characters and an entry of 6 would make 77, so the entry
        // starts a new line. Testing line.empty() first keeps an overlong entry from pushing an
        // empty line.
        if (!line.empty() && line.size() + 1 + text.size() > 76) {
            // With 37 lines stored, one is left before the closing pair while entries still wait.
            // The pending line is given up for the count of what is missing: of 30 shown with 5
            // pending, 25 remain.
            if (lines.size() == 37) {
                shown -= onLine;
                break;
            }
            lines.push_back(line);
            line.clear();
            onLine = 0;
        }
        line += (line.empty() ? "" : " ") + text;
        ++shown;
        ++onLine;
    }
    // After the break, line still holds the entries given up and is overwritten here. When the
    // whole map fitted, shown equals its size and the last line stays as built.
    if (shown < options.map.entries.size()) line = "... " + std::to_string(options.map.entries.size() - shown) +
                                                   " MORE ENTRIES IN THE MAP";
    if (!line.empty()) lines.push_back(line);
    while (lines.size() < 38) lines.emplace_back();
    lines.push_back("SEG Y REV1");
    lines.push_back("END TEXTUAL HEADER");
    return segy::textualHeaderOf(lines, options.ascii);
}

}  // namespace tav2segy
