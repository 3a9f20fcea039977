#include "tavinfo/header_listing.h"

#include <cstdio>

#include "cli/number_text.h"

namespace tavinfo {

namespace {

// Splits "a-b" at its dash; a text without one gives first = last = text.
void splitRange(const std::string& text, std::string& first, std::string& last, bool& hasDash) {
    // Only the first dash splits: "5-8-9" gives "5" and "8-9", and "-5" gives an empty first part.
    const auto dash = text.find('-');
    hasDash = dash != std::string::npos;
    first = hasDash ? text.substr(0, dash) : text;
    last = hasDash ? text.substr(dash + 1) : text;
}

void printCell(std::ostream& out, int width, std::int64_t value) {
    char text[32];
    // The width is a minimum, so a longer number pushes the row out of line but keeps its digits.
    std::snprintf(text, sizeof text, "%*lld", width, static_cast<long long>(value));
    out << text;
}

void printCell(std::ostream& out, int width, const std::string& value) {
    char text[32];
    // Text beyond 31 characters is cut off to fit the buffer.
    std::snprintf(text, sizeof text, "%*s", width, value.c_str());
    out << text;
}

constexpr int RECORD_WIDTH = 7;
constexpr int BYTE_WIDTH = 12;
constexpr int WORD_WIDTH = 7;  // " -32768"


}  // namespace

std::optional<std::vector<int>> parseWordList(const std::string& text, std::string& error) {
    std::vector<int> words;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::string firstText, lastText;
        bool hasDash = false;
        splitRange(item, firstText, lastText, hasDash);
        const auto first = cli::readDigits(firstText, tav::HEADER_WORDS);
        const auto last = cli::readDigits(lastText, tav::HEADER_WORDS);
        if (!first || !last || *first < 1 || *last < 1) {
            error = "bad word list '" + text + "': '" + item + "' is not a word number 1-120 or a range like 58-60";
            return std::nullopt;
        }
        if (*last < *first) {
            error = "bad word list '" + text + "': range '" + item + "' runs backwards";
            return std::nullopt;
        }
        for (auto k = *first; k <= *last; ++k) words.push_back(static_cast<int>(k));
        if (comma == std::string::npos) return words;
        start = comma + 1;
    }
}

tavfile::WalkResult listHeaders(std::istream& in, std::ostream& out, const std::vector<int>& words, RecordRange range,
                       ListingStyle style) {
    if (style == ListingStyle::CSV) {
        out << "record,byte";
        for (const int k : words) out << ",w" << k;
        out << '\n';
    } else {
        printCell(out, RECORD_WIDTH, "record");
        printCell(out, BYTE_WIDTH, "byte");
        for (const int k : words) printCell(out, WORD_WIDTH, "w" + std::to_string(k));
        out << '\n';
    }
    return tavfile::walkTavFile(in, [&](const tavfile::TavRecord& record) {
        if (!range.contains(record.number)) return tavfile::Visit::CONTINUE;
        if (style == ListingStyle::CSV) {
            out << record.number << ',' << record.offset;
            for (const int k : words) out << ',' << record.word(k);
        } else {
            printCell(out, RECORD_WIDTH, record.number);
            printCell(out, BYTE_WIDTH, record.offset);
            for (const int k : words) {
                // The float mark reads as the summary shows it; CSV keeps plain numbers.
                if (k == tav::WORD_FLOAT_MARK) printCell(out, WORD_WIDTH, tavfile::hex16(record.word(k)));
                else printCell(out, WORD_WIDTH, record.word(k));
            }
        }
        out << '\n';
        // Once the output fails the rest of the file cannot be listed.
        if (!out) return tavfile::Visit::STOP;
        return range.isLast(record.number) ? tavfile::Visit::STOP : tavfile::Visit::CONTINUE;
    });
}

}  // namespace tavinfo
