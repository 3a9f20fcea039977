#pragma once
// The converter's reading of a file descriptor block, through the SEG-2
// format layer: the dialogue's messages and stops, each string handed to
// the keyword interpreter.
#include <cstdint>
#include <vector>

namespace core {
struct Console;
struct ConversionState;
struct DescriptorString;
}  // namespace core

namespace keywords {
struct KeywordTable;
struct KeywordTally;
}  // namespace keywords

namespace output {
struct TraceHeader;
}  // namespace output

namespace seg2 {
struct InputFile;
}  // namespace seg2

namespace convert {

// Byte offsets of the current file's trace descriptor blocks.
struct TracePointerTable {
    std::vector<std::uint32_t> entries;  // room for N + 2, the first N from the file
    std::int16_t count = 0;
    bool made = false;
};

constexpr int MAX_TRACE_COUNT = 32765;

// CUT_SHORT: a string ran past the end of the file (interpreted as far as it
// lay in it) and ended the list.
enum class StringListEnd { TERMINATED, BAD_LENGTH, END_OF_FILE, CUT_SHORT };

// Reads descriptor string entries from the current position, by the
// converter's signed lengths, and has each one interpreted, until a zero
// length, a bad length or the end of the file.
StringListEnd readStringList(seg2::InputFile& input, core::DescriptorString& descriptor, const keywords::KeywordTable& keywords,
                             output::TraceHeader& header, core::Console& console, keywords::KeywordTally* tally = nullptr);

// Measures the file, refuses what is no little-endian SEG-2 file (a stop),
// takes the trace pointers and interprets the file's strings.
void readFileDescriptor(core::ConversionState& state, seg2::InputFile& input, TracePointerTable& pointers, core::DescriptorString& descriptor,
                        const keywords::KeywordTable& keywords, output::TraceHeader& header, core::Console& console,
                        keywords::KeywordTally* tally = nullptr);

}  // namespace convert
