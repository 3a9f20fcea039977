#include "tav2segy/field_map.h"

#include "cli/number_text.h"
#include "tav2segy/default_map.h"

namespace tav2segy {

namespace {

// The carriage return counts as blank, so a map with CR LF line ends reads the same as one with
// LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The blank-separated fields of a line, up to a '*' that starts a field.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) ++at;
        // A '*' opens a comment only where a field would begin; inside one, as in "9*", it stays
        // part of the text and fails the later number check.
        if (at == line.size() || line[at] == '*') break;
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at])) ++at;
        fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

// A whole decimal integer with an optional sign, within low..high.
std::optional<std::int64_t> parseInteger(const std::string& text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    if (text.size() > 12 || cli::readWholeNumber(text, low, high, value) != cli::WholeNumberFault::NONE)
        return std::nullopt;
    return value;
}

std::int64_t fieldLow(const SegyField& field) { return field.lowest(); }

std::int64_t fieldHigh(const SegyField& field) { return field.highest(); }

std::string rangeText(const SegyField& field) {
    return std::to_string(field.start) + "-" + std::to_string(field.last());
}

// "9" or "9-12": a field of the table, not one tav2segy fills itself.
std::optional<SegyField> parseBytes(const std::string& text, std::string& why) {
    const auto dash = text.find('-');
    const auto start = parseInteger(text.substr(0, dash), 1, 240);
    std::optional<SegyField> field;
    if (start && dash != 0) field = segy::segyFieldAt(static_cast<int>(*start));
    if (!field) {
        why = "'" + text + "' is not the first byte or the byte range of a SEG-Y rev 1 trace header field";
        return std::nullopt;
    }
    if (dash != std::string::npos) {
        const auto last = parseInteger(text.substr(dash + 1), 1, 240);
        if (!last || *last != field->last()) {
            why = "'" + text + "' is not a field's byte range; the field at byte " + std::to_string(field->start) +
                  " is bytes " + rangeText(*field) + " (" + field->name + ")";
            return std::nullopt;
        }
    }
    if (segy::isOwnField(*field)) {
        why = "bytes " + rangeText(*field) + " (" + field->name + ") are written by tav2segy itself";
        return std::nullopt;
    }
    return field;
}

}  // namespace

std::int32_t FieldEntry::value(const std::array<std::int16_t, tav::HEADER_WORDS>& words) const {
    if (word == 0) return constant;
    const std::int16_t raw = words[static_cast<std::size_t>(word - 1)];
    for (const auto& [from, to] : translations) {
        if (from == raw) return to;
    }
    return raw;
}

std::optional<FieldMap> parseFieldMap(const std::string& text, MapError& error) {
    FieldMap map;
    std::vector<int> fedOnLine(241, 0);
    int lineNumber = 0;
    std::size_t at = 0;
    auto fail = [&](std::string why) {
        error = {lineNumber, std::move(why)};
        return std::nullopt;
    };
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '*') continue;
        const std::vector<std::string> fields = splitFields(line);
        if (fields.empty()) continue;
        if (fields.size() < 2) return fail("an entry needs a TAV word (or SET) and a field's bytes");

        FieldEntry entry;
        entry.line = lineNumber;
        std::string why;
        const auto field = parseBytes(fields[1], why);
        if (!field) return fail(why);
        entry.field = *field;
        if (fedOnLine[static_cast<std::size_t>(field->start)] != 0) {
            return fail("bytes " + rangeText(*field) + " are already fed on line " +
                        std::to_string(fedOnLine[static_cast<std::size_t>(field->start)]));
        }

        if (fields[0] == "SET" || fields[0] == "set") {
            if (fields.size() != 3) return fail("SET takes a field's bytes and one value");
            const auto value = parseInteger(fields[2], fieldLow(*field), fieldHigh(*field));
            if (!value) {
                return fail("'" + fields[2] + "' is not a whole number from " + std::to_string(fieldLow(*field)) +
                            " to " + std::to_string(fieldHigh(*field)) + " for the " +
                            std::to_string(field->width) + "-byte field at bytes " + rangeText(*field));
            }
            entry.constant = static_cast<std::int32_t>(*value);
        } else {
            const auto word = parseInteger(fields[0], 1, tav::HEADER_WORDS);
            if (!word) return fail("'" + fields[0] + "' is not a TAV header word 1-120 or SET");
            entry.word = static_cast<int>(*word);
            for (std::size_t i = 2; i < fields.size(); ++i) {
                const std::string& pair = fields[i];
                const auto equals = pair.find('=');
                const auto from = equals == std::string::npos ? std::nullopt
                                                              : parseInteger(pair.substr(0, equals), -32768, 32767);
                const auto to = equals == std::string::npos
                                    ? std::nullopt
                                    : parseInteger(pair.substr(equals + 1), fieldLow(*field), fieldHigh(*field));
                if (!from || !to) {
                    return fail("'" + pair + "' is not FROM=TO with FROM a 16-bit value and TO fitting the " +
                                std::to_string(field->width) + "-byte field at bytes " + rangeText(*field));
                }
                for (const auto& earlier : entry.translations) {
                    if (earlier.first == *from) return fail("value " + std::to_string(*from) + " is translated twice");
                }
                entry.translations.emplace_back(static_cast<std::int16_t>(*from), static_cast<std::int32_t>(*to));
            }
        }
        fedOnLine[static_cast<std::size_t>(field->start)] = lineNumber;
        map.entries.push_back(std::move(entry));
    }
    return map;
}

const std::string& defaultMapText() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::string text = DEFAULT_FIELD_MAP;
    return text;
}

}  // namespace tav2segy
