// Arbitrary bytes as a keyword file followed by descriptor strings, through
// the keyword loader and the descriptor string interpreter.
//
// Input: the keyword file's bytes up to the first 0xFF; after it, descriptor
// strings separated by 0xFE. Each string may only change header words that
// some loaded entry names (its word, the two after it for a triple, word 3
// for a sort), and the table never holds more than its capacity. Every
// blank-separated field of both parts is also read as a real number, which
// must equal the C library's decimal conversion with D taken for E.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/number_text.h"
#include "core/console.h"
#include "core/descriptor_string.h"
#include "core/program_stop.h"
#include "keywords/descriptor_interpreter.h"
#include "keywords/keyword_file.h"
#include "keywords/keyword_table.h"
#include "output/trace_header.h"

namespace {

constexpr char KEYWORD_FILE_END = '\xFF';
constexpr char STRING_END = '\xFE';

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_keywords: %s\n", what);
    std::abort();
}

std::FILE* devNull() {
    static std::FILE* const stream = std::fopen("/dev/null", "w");
    if (stream == nullptr) fail("cannot open /dev/null");
    return stream;
}

// Words 1..120 that the table's entries may write.
std::array<bool, tav::HEADER_WORDS + 1> writableWords(const keywords::KeywordTable& table) {
    std::array<bool, tav::HEADER_WORDS + 1> writable{};
    auto allow = [&writable](int number) {
        if (number >= 1 && number <= tav::HEADER_WORDS) writable[static_cast<std::size_t>(number)] = true;
    };
    for (int i = 0; i < table.count; ++i) {
        const keywords::KeywordEntry& entry = table.entries[static_cast<std::size_t>(i)];
        switch (entry.functionCode) {
            case keywords::KW_SCALED:
            case keywords::KW_TRACE_TYPE:
                allow(entry.headerWord);
                break;
            case keywords::KW_SORT:
                allow(entry.headerWord);
                allow(3);
                break;
            case keywords::KW_TRIPLE:
                for (int k = 0; k < 3; ++k) allow(entry.headerWord + k);
                break;
            default:
                break;
        }
    }
    return writable;
}

// strtod reads hexadecimal, infinities and NaNs, which are no numbers here.
bool strtodAgrees(std::string_view field) {
    const std::size_t start = field.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos) return true;
    std::string_view rest = field.substr(start);
    if (rest[0] == '+' || rest[0] == '-') rest.remove_prefix(1);
    if (rest.empty()) return true;
    const char first = rest[0];
    if (first == 'i' || first == 'I' || first == 'n' || first == 'N') return false;
    return !(rest.size() > 1 && first == '0' && (rest[1] == 'x' || rest[1] == 'X'));
}

void checkRealNumbers(std::string_view text) {
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) return;
        text.remove_prefix(start);
        const std::string_view field = text.substr(0, text.find(' '));
        text.remove_prefix(field.size());
        if (!strtodAgrees(field)) continue;
        std::string withE(field);
        for (char& c : withE)
            if (c == 'D' || c == 'd') c = 'e';
        const double expected = std::strtod(withE.c_str(), nullptr);
        const double read = cli::readReal(field);
        if (!(read == expected && std::signbit(read) == std::signbit(expected))) {
            std::fprintf(stderr, "readReal(\"%s\") = %.17g, strtod gives %.17g\n", std::string(field).c_str(), read,
                         expected);
            fail("readReal differs from the C library's conversion");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t fileEnd = input.find(KEYWORD_FILE_END);
    const std::string keywordFile(input.substr(0, fileEnd));
    checkRealNumbers(keywordFile);

    core::Console console;
    console.in = devNull();
    console.out = devNull();
    keywords::KeywordTable table;
    if (!keywordFile.empty()) {
        std::FILE* file = fmemopen(const_cast<char*>(keywordFile.data()), keywordFile.size(), "r");
        if (file == nullptr) fail("fmemopen failed");
        try {
            keywords::readKeywordLines(file, table, console);
        } catch (const core::ProgramStop& stop) {
            std::fclose(file);
            if (stop.status != 1) fail("the keyword file stopped with a status other than 1");
            return 0;  // the run ends here
        }
        std::fclose(file);
    }
    if (table.count < 0 || table.count > keywords::MAX_KEYWORD_ENTRIES) fail("table count out of range");
    for (int i = table.count; i < keywords::MAX_KEYWORD_ENTRIES; ++i) {
        const keywords::KeywordEntry& unused = table.entries[static_cast<std::size_t>(i)];
        if (!unused.keyword.empty() || unused.functionCode != 0 || unused.headerWord != 0)
            fail("an entry past the table count was filled");
    }
    if (fileEnd == std::string_view::npos) return 0;

    const std::array<bool, tav::HEADER_WORDS + 1> writable = writableWords(table);
    output::TraceHeader header;
    for (int number = 1; number <= tav::HEADER_WORDS; ++number)
        output::setWord(header, number, static_cast<std::int16_t>(0x1357 * number));
    header.intervalFresh = false;

    core::DescriptorString descriptor;
    std::string_view strings = input.substr(fileEnd + 1);
    for (;;) {
        const std::size_t end = strings.find(STRING_END);
        descriptor.assign(strings.substr(0, end));
        checkRealNumbers(strings.substr(0, end));
        const output::TraceHeader before = header;
        keywords::interpretDescriptorString(descriptor, table, header, console);
        for (int number = 1; number <= tav::HEADER_WORDS; ++number)
            if (output::word(header, number) != output::word(before, number) && !writable[static_cast<std::size_t>(number)])
                fail("a descriptor string changed a header word no entry names");
        if (header.intervalFresh && !before.intervalFresh && !writable[59])
            fail("the interval was marked fresh without an entry for word 59");
        if (end == std::string_view::npos) break;
        strings.remove_prefix(end + 1);
    }
    console.flush();
    return 0;
}
