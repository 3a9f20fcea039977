#include "tav2segy/textual_header.h"

#include <cstdio>
#include <vector>

namespace tav2segy {

unsigned char toEbcdic(unsigned char c) {
    static constexpr char PRINTABLE[] =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    static constexpr unsigned char CODES[] = {
        0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
        0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
        0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
        0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
        0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
        0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1,
    };
    static_assert(sizeof PRINTABLE - 1 == sizeof CODES);
    if (c < 0x20 || c > 0x7E) return 0x6F;
    return CODES[c - 0x20];
}

namespace {

// The text with bytes outside printable ASCII as '?', cut from the front to
// at most width characters.
std::string printable(const std::string& text, std::size_t width) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte <= 0x7E ? c : '?';
    }
    if (shown.size() > width) shown.replace(0, shown.size() - (width - 3), "...");
    return shown;
}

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

std::array<unsigned char, TEXT_HEADER_BYTES> textualHeader(const std::string& in, const ExportOptions& options,
                                                           const ExportPlan& plan) {
    std::vector<std::string> lines;
    lines.push_back("SEG-Y REV 1 FILE WRITTEN BY TAV2SEGY " SEG2TAV_VERSION " (SEG2TAV) FROM A TAV SEG-Y FILE");
    lines.push_back("INPUT " + printable(in, 70));
    std::string traces = "TRACES " + std::to_string(plan.records) + " OF " + std::to_string(plan.inRecords) +
                         " RECORDS";
    if (options.records || options.ssn || options.fileNumber) {
        traces += ", SELECTED BY";
        if (options.records) {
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
    lines.push_back("FIELD MAP " + printable(options.mapName, 66) + ": TAV WORD>TRACE HEADER BYTES");
    std::string line;
    std::size_t shown = 0;
    std::size_t onLine = 0;  // entries of `line`, given up with it when the header is full
    for (const FieldEntry& entry : options.map.entries) {
        const std::string text = entryText(entry);
        if (!line.empty() && line.size() + 1 + text.size() > 76) {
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
    if (shown < options.map.entries.size()) line = "... " + std::to_string(options.map.entries.size() - shown) +
                                                   " MORE ENTRIES IN THE MAP";
    if (!line.empty()) lines.push_back(line);
    while (lines.size() < 38) lines.emplace_back();
    lines.push_back("SEG Y REV1");
    lines.push_back("END TEXTUAL HEADER");

    std::array<unsigned char, TEXT_HEADER_BYTES> header{};
    for (std::size_t i = 0; i < 40; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "C%2zu ", i + 1);
        std::string text = number + lines[i];
        text.resize(80, ' ');
        for (std::size_t k = 0; k < 80; ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            header[80 * i + k] = options.ascii ? c : toEbcdic(c);
        }
    }
    return header;
}

}  // namespace tav2segy
