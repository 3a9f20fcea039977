#pragma once
// Exporting a TAV SEG-Y file as standard SEG-Y rev 1 or Seismic Unix.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "tav2segy/field_map.h"
#include "tavfile/record_range.h"

namespace tav2segy {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_FILE = 1;  // IN does not walk cleanly or cannot be exported, OUT cannot be written
constexpr int EXIT_USAGE = 2;

enum class OutputFormat { SEGY, SU };

// TAV carries no unit: the user says which one the coordinates are in.
enum class LengthUnit { METRES, FEET };

struct ExportOptions {
    OutputFormat format = OutputFormat::SEGY;
    bool ascii = false;  // textual header in ASCII rather than EBCDIC
    bool ibm = false;    // IBM floats (code 1) rather than IEEE (code 5)
    bool pad = false;    // pad shorter traces with zeros to the longest
    LengthUnit units = LengthUnit::METRES;
    std::optional<std::int16_t> ssn;
    std::optional<std::int16_t> fileNumber;
    std::optional<tavfile::RecordRange> records;
    FieldMap map;
    std::string mapName = "built-in";
};

// Exports in to out ("-": standard output). Errors and warnings go to err,
// one line each. Returns the exit status.
int exportTavFile(const std::string& in, const std::string& out, const ExportOptions& options, std::ostream& err);

}  // namespace tav2segy
