#include "seg2sgy/trace_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "cli/letter_case.h"

namespace seg2sgy {

namespace {

// The keywords a rule reads; the rest "feed nothing". Views, so that the
// tally of every string of a run measures none of them again.
constexpr std::string_view RULE_KEYWORDS[] = {
    "CHANNEL_NUMBER", "SOURCE_STATION_NUMBER", "RECEIVER_STATION_NUMBER", "CDP_NUMBER", "CDP_TRACE",
    "TRACE_TYPE", "STACK", "RECEIVER_LOCATION", "SOURCE_LOCATION", "DATUM", "STATIC_CORRECTIONS", "DELAY",
    "SAMPLE_INTERVAL", "FIXED_GAIN", "ALIAS_FILTER", "NOTCH_FREQUENCY", "LOW_CUT_FILTER", "HIGH_CUT_FILTER",
    "DIGITAL_LOW_CUT_FILTER", "DIGITAL_HIGH_CUT_FILTER", "ACQUISITION_DATE", "ACQUISITION_TIME",
    "SHOT_SEQUENCE_NUMBER", "DESCALING_FACTOR", "UNITS", "TRACE_SORT", "JOB_ID", "LINE_ID", "INSTRUMENT",
    "CLIENT", "COMPANY", "OBSERVER", "NOTE",
};

void store(unsigned char* header, const SegyField& field, std::int64_t value, bool littleEndian) {
    const auto bits = static_cast<std::uint64_t>(value);
    unsigned char* at = header + (field.start - 1);
    for (int i = 0; i < field.width; ++i) {
        const int shift = littleEndian ? 8 * i : 8 * (field.width - 1 - i);
        at[i] = static_cast<unsigned char>(bits >> shift);
    }
}

void storeBig(unsigned char* header, int start, int width, std::uint64_t bits) {
    for (int i = 0; i < width; ++i) header[start - 1 + i] = static_cast<unsigned char>(bits >> (8 * (width - 1 - i)));
}

void storeDouble(unsigned char* header, int start, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    storeBig(header, start, 8, bits);
}

// The trace header's fields by first byte, looked up once.
struct FieldIndex {
    std::array<SegyField, TRACE_HEADER_BYTES + 1> byStart{};
    FieldIndex() {
        for (int start = 1; start <= static_cast<int>(TRACE_HEADER_BYTES); ++start)
            if (const auto found = segyFieldAt(start)) byStart[static_cast<std::size_t>(start)] = *found;
    }
};

SegyField field(int start) {
    static const FieldIndex index;
    return index.byStart[static_cast<std::size_t>(start)];
}

// Keywords compare ignoring ASCII case; the length first, as most differ there.
const Seg2String* findIn(const std::vector<Seg2String>& strings, std::string_view keyword) {
    for (const Seg2String& string : strings)
        if (cli::equalsIgnoringCase(string.keyword, keyword)) return &string;
    return nullptr;
}

std::string traceName(const TraceSource& source) {
    return source.file.path + " trace " + std::to_string(source.index + 1);
}

struct Builder {
    const RunPlan& plan;
    const TraceSource& source;
    TraceHeaders& headers;
    PlanTally* tally;
    std::vector<std::string>* refusals;
    bool littleEndian = plan.options.su;

    // A string for a rule: none when --map takes the keyword over.
    const Seg2String* rule(const char* keyword) const {
        if (!plan.map.entries.empty() && plan.map.find(keyword) != nullptr) return nullptr;
        return findString(source, keyword);
    }

    // The value is formatted only for the first trace that fills the field.
    void note(const SegyField& f, const char* keyword, std::int64_t value) const {
        if (tally == nullptr) return;
        auto use = tally->fieldUses.find(std::pair<int, std::string_view>{f.start, keyword});
        if (use == tally->fieldUses.end()) use = tally->fieldUses.try_emplace({f.start, keyword}).first;
        if (use->second.traces++ == 0) use->second.first = std::to_string(value);
    }

    // value into the field, held at the field's ends when it is beyond them.
    void put(int start, std::int64_t value, const char* keyword = nullptr) const {
        const SegyField f = field(start);
        std::int64_t kept = value;
        if (value < f.lowest() || value > f.highest()) {
            kept = value < f.lowest() ? f.lowest() : f.highest();
            countOutOfRange(keyword != nullptr ? keyword : f.name);
        }
        store(headers.standard.data(), f, kept, littleEndian);
        if (keyword != nullptr) note(f, keyword, kept);
    }

    void put(int start, const Decimal& value, int powers, const char* keyword) const {
        const SegyField f = field(start);
        const auto r = roundedAt(value, powers, f.highest());
        if (r && *r >= f.lowest()) {
            put(start, *r, keyword);
            return;
        }
        put(start, value.negative ? f.lowest() : f.highest(), keyword);
        if (!r || *r < f.lowest()) countOutOfRange(keyword);
    }

    void countOutOfRange(const char* keyword) const {
        if (tally == nullptr) return;
        if (tally->outOfRange.values++ == 0) tally->outOfRange.first = std::string(keyword) + " of " + traceName(source);
    }

    void countRounding(RoundingCount PlanTally::*which, std::size_t values) const {
        if (tally == nullptr || values == 0) return;
        RoundingCount& count = tally->*which;
        if (count.values == 0) count.first = traceName(source);
        count.values += values;
    }

    void build();
    void fillPositions(std::optional<Position>& sourcePosition, std::optional<Position>& receiverPosition);
    void fillDateAndTime();
    void fillMapped();
};

std::optional<Position> positionOf(const Seg2String* string, UnitReading::Kind units) {
    if (string == nullptr) return std::nullopt;
    const auto x = numberAt(string->value, 0);
    if (!x) return std::nullopt;
    Position position;
    position.x = inSurveyUnits(*x, units);
    if (auto y = numberAt(string->value, 1)) position.y = inSurveyUnits(*y, units);
    if (auto z = numberAt(string->value, 2)) position.z = inSurveyUnits(*z, units);
    return position;
}

void Builder::fillPositions(std::optional<Position>& sourcePosition, std::optional<Position>& receiverPosition) {
    const UnitReading::Kind units = source.file.units;
    sourcePosition = positionOf(rule("SOURCE_LOCATION"), units);
    receiverPosition = positionOf(rule("RECEIVER_LOCATION"), units);

    if (plan.sources) {
        std::optional<Decimal> station;
        std::string by;
        const Seg2String* sourceStation = findString(source, "SOURCE_STATION_NUMBER");
        if (plan.options.sourcesBy != SourcesBy::FILE_NUMBER && sourceStation != nullptr) {
            station = numberAt(sourceStation->value, 0);
            by = "SOURCE_STATION_NUMBER";
        } else if (plan.options.sourcesBy != SourcesBy::STATION) {
            station = fromInteger(source.file.number);
            by = "file number";
        } else {
            by = "SOURCE_STATION_NUMBER";
        }
        const StationRow* row = station ? plan.sources->find(*station) : nullptr;
        if (row != nullptr) {
            sourcePosition = row->position;
            if (tally != nullptr) tally->sourcesMatched.insert(decimalText(*station));
        } else if (refusals != nullptr) {
            refusals->push_back(traceName(source) + ": " +
                                (station ? "source station " + decimalText(*station) + " (by its " + by +
                                               ") has no row in " + plan.sources->path
                                         : "has no " + by + " to find its row in " + plan.sources->path));
        }
    }
    if (plan.receivers) {
        std::optional<Decimal> station;
        std::string by;
        const Seg2String* receiverStation = findString(source, "RECEIVER_STATION_NUMBER");
        const Seg2String* channel = findString(source, "CHANNEL_NUMBER");
        if (plan.options.receiversBy != ReceiversBy::CHANNEL && receiverStation != nullptr) {
            station = numberAt(receiverStation->value, 0);
            by = "RECEIVER_STATION_NUMBER";
        } else if (plan.options.receiversBy == ReceiversBy::STATION) {
            by = "RECEIVER_STATION_NUMBER";
        } else if (channel != nullptr) {
            station = numberAt(channel->value, 0);
            by = "CHANNEL_NUMBER";
        } else {
            station = fromInteger(static_cast<std::int64_t>(source.index) + 1);
            by = "position in its file";
        }
        const StationRow* row = station ? plan.receivers->find(*station) : nullptr;
        if (row != nullptr) {
            receiverPosition = row->position;
            if (tally != nullptr) tally->receiversMatched.insert(decimalText(*station));
        } else if (refusals != nullptr) {
            refusals->push_back(traceName(source) + ": " +
                                (station ? "receiver station " + decimalText(*station) + " (by its " + by +
                                               ") has no row in " + plan.receivers->path
                                         : "has no " + by + " to find its row in " + plan.receivers->path));
        }
    }
}

void Builder::fillDateAndTime() {
    const bool su = plan.options.su;
    const FilePlan& file = source.file;
    if (file.date) {
        put(157, file.date->year, "ACQUISITION_DATE");
        put(159, dayOfYear(*file.date), "ACQUISITION_DATE");
    }
    if (file.time) {
        put(161, file.time->hour, "ACQUISITION_TIME");
        put(163, file.time->minute, "ACQUISITION_TIME");
        put(165, file.time->second, "ACQUISITION_TIME");
        if (!su) storeBig(headers.extension.data(), 141, 4, static_cast<std::uint32_t>(file.time->nanoseconds));
    }
    if (file.date || file.time) put(167, 1);
}

void Builder::fillMapped() {
    for (const KeywordEntry& entry : plan.map.entries) {
        const Seg2String* string = findString(source, entry.keyword);
        if (string == nullptr) continue;
        const auto value = numberAt(string->value, 0);
        if (!value) {
            if (refusals != nullptr) {
                refusals->push_back(traceName(source) + ": " + entry.keyword + " '" + string->value +
                                    "' is not a number for bytes " + std::to_string(entry.field.start) + "-" +
                                    std::to_string(entry.field.last()) + " (" + plan.options.map.value_or("") +
                                    " line " + std::to_string(entry.line) + ")");
            }
            continue;
        }
        const Decimal scaled = multiplied(*value, entry.factor);
        const auto r = rounded(scaled, std::numeric_limits<std::int64_t>::max() / 2);
        if (!r || *r < entry.field.lowest() || *r > entry.field.highest()) {
            if (refusals != nullptr) {
                refusals->push_back(traceName(source) + ": " + entry.keyword + " " + decimalText(scaled) +
                                    " does not fit bytes " + std::to_string(entry.field.start) + "-" +
                                    std::to_string(entry.field.last()) + " (" + std::to_string(entry.field.lowest()) +
                                    " to " + std::to_string(entry.field.highest()) + ")");
            }
            continue;
        }
        store(headers.standard.data(), entry.field, *r, littleEndian);
        if (tally != nullptr) {
            FieldUse& use = tally->fieldUses[{entry.field.start, entry.keyword}];
            if (use.traces++ == 0) use.first = std::to_string(*r);
        }
    }
}

void Builder::build() {
    const Options& options = plan.options;
    const bool su = options.su;
    const bool rev2 = options.revision == 2 && !su;
    const auto sequence = static_cast<std::int64_t>(source.sequence);
    const auto position = static_cast<std::int64_t>(source.index) + 1;
    unsigned char* extension = headers.extension.data();

    put(1, sequence);
    put(5, sequence);
    put(9, source.file.number);
    const auto numberOr = [&](const char* keyword, int start, std::optional<std::int64_t> otherwise) {
        const Seg2String* string = rule(keyword);
        const auto value = string != nullptr ? numberAt(string->value, 0) : std::nullopt;
        if (value) put(start, *value, 0, keyword);
        else if (otherwise) put(start, *otherwise);
    };
    numberOr("CHANNEL_NUMBER", 13, position);
    numberOr("SOURCE_STATION_NUMBER", 17, std::nullopt);
    numberOr("CDP_NUMBER", 21, std::nullopt);
    numberOr("CDP_TRACE", 25, position);

    TraceKind kind;
    if (const Seg2String* type = rule("TRACE_TYPE")) {
        if (auto read = readTraceType(type->value)) {
            kind = *read;
            note(field(29), "TRACE_TYPE", kind.identification);
        }
    }
    const TraceRecord& record = source.file.traces[source.index];
    if (!record.readable) kind.identification = 2;
    put(29, kind.identification);
    put(35, kind.dataUse);

    std::int64_t stack = 1;
    if (const Seg2String* string = rule("STACK")) {
        if (auto value = numberAt(string->value, 0)) {
            const auto r = rounded(*value, 32767);
            stack = !r ? (value->negative ? 1 : 32767) : std::max<std::int64_t>(1, *r);
            note(field(31), "STACK", stack);
        }
    }
    if (tally != nullptr) tally->stacks.insert(stack);
    put(31, stack);
    put(33, 1);

    std::optional<Position> sourcePosition, receiverPosition;
    fillPositions(sourcePosition, receiverPosition);
    headers.source = sourcePosition;
    std::optional<Decimal> datum;
    if (const Seg2String* string = rule("DATUM")) {
        if (auto value = numberAt(string->value, 0)) datum = inSurveyUnits(*value, source.file.units);
    }

    // Elevations: receiver z, source z, datum, under one scalar.
    {
        std::vector<Decimal> values;
        values.reserve(3);
        if (receiverPosition) values.push_back(receiverPosition->z);
        if (sourcePosition) values.push_back(sourcePosition->z);
        if (datum) values.push_back(*datum);
        const ScalarChoice choice = chooseScalar(values, std::numeric_limits<std::int32_t>::max());
        if (!choice.exact) countRounding(&PlanTally::elevationRounding, values.size());
        if (tally != nullptr && !values.empty()) tally->elevationScalars.insert(choice.scalar);
        put(69, values.empty() ? 1 : choice.scalar);
        if (receiverPosition) put(41, receiverPosition->z, choice.powers, "RECEIVER_LOCATION");
        if (sourcePosition) put(45, sourcePosition->z, choice.powers, "SOURCE_LOCATION");
        if (datum) {
            put(53, *datum, choice.powers, "DATUM");
            put(57, *datum, choice.powers, "DATUM");
        }
        if (rev2) {
            if (receiverPosition) storeDouble(extension, 33, toDouble(receiverPosition->z));
            if (sourcePosition) storeDouble(extension, 49, toDouble(sourcePosition->z));
            if (datum) {
                storeDouble(extension, 65, toDouble(*datum));
                storeDouble(extension, 73, toDouble(*datum));
            }
        }
    }
    // Coordinates under the other.
    {
        std::vector<Decimal> values;
        values.reserve(4);
        if (sourcePosition) {
            values.push_back(sourcePosition->x);
            values.push_back(sourcePosition->y);
        }
        if (receiverPosition) {
            values.push_back(receiverPosition->x);
            values.push_back(receiverPosition->y);
        }
        const ScalarChoice choice = chooseScalar(values, std::numeric_limits<std::int32_t>::max());
        if (!choice.exact) countRounding(&PlanTally::coordinateRounding, values.size());
        if (tally != nullptr && !values.empty()) tally->coordinateScalars.insert(choice.scalar);
        put(71, values.empty() ? 1 : choice.scalar);
        const char* sourceKeyword = plan.sources ? "--sources" : "SOURCE_LOCATION";
        const char* receiverKeyword = plan.receivers ? "--receivers" : "RECEIVER_LOCATION";
        if (sourcePosition) {
            put(73, sourcePosition->x, choice.powers, sourceKeyword);
            put(77, sourcePosition->y, choice.powers, sourceKeyword);
        }
        if (receiverPosition) {
            put(81, receiverPosition->x, choice.powers, receiverKeyword);
            put(85, receiverPosition->y, choice.powers, receiverKeyword);
        }
        put(89, 1);
        if (rev2) {
            if (sourcePosition) {
                storeDouble(extension, 97, toDouble(sourcePosition->x));
                storeDouble(extension, 105, toDouble(sourcePosition->y));
            }
            if (receiverPosition) {
                storeDouble(extension, 113, toDouble(receiverPosition->x));
                storeDouble(extension, 121, toDouble(receiverPosition->y));
            }
        }
        if (sourcePosition && receiverPosition) {
            const double sx = toDouble(sourcePosition->x), sy = toDouble(sourcePosition->y);
            const double rx = toDouble(receiverPosition->x), ry = toDouble(receiverPosition->y);
            double distance = std::hypot(rx - sx, ry - sy);
            const int order = compareDecimals(receiverPosition->x, sourcePosition->x);
            if (order < 0 || (order == 0 && compareDecimals(receiverPosition->y, sourcePosition->y) < 0))
                distance = -distance;
            const double limit = 2147483647.0;
            const double kept = std::round(distance);
            put(37, kept > limit ? std::int64_t{2147483647} : kept < -limit ? std::int64_t{-2147483647}
                                                                            : static_cast<std::int64_t>(kept),
                "offset");
            if (rev2) storeDouble(extension, 129, distance);
        }
    }

    // Times, in ms, under the times scalar (whole ms for SU).
    {
        std::vector<Decimal> values;
        values.reserve(4);
        std::optional<Decimal> statics[3], delay;
        if (const Seg2String* string = rule("STATIC_CORRECTIONS")) {
            for (int i = 0; i < 3; ++i) {
                statics[i] = numberAt(string->value, i);
                if (statics[i]) values.push_back(*(statics[i] = shifted(*statics[i], 3)));
            }
        }
        if (const Seg2String* string = rule("DELAY")) {
            delay = numberAt(string->value, 0);
            if (delay) values.push_back(*(delay = shifted(*delay, 3)));
        }
        ScalarChoice choice;
        if (su) {
            choice.exact = true;
            for (const Decimal& value : values) choice.exact = choice.exact && wholeAt(value, 0);
        } else {
            choice = chooseScalar(values, 32767);
            if (tally != nullptr && !values.empty()) tally->timeScalars.insert(choice.scalar);
            put(215, values.empty() ? 1 : choice.scalar);
        }
        if (!choice.exact) countRounding(&PlanTally::timeRounding, values.size());
        for (int i = 0; i < 3; ++i)
            if (statics[i]) put(99 + 2 * i, *statics[i], choice.powers, "STATIC_CORRECTIONS");
        if (delay) put(109, *delay, choice.powers, "DELAY");
    }

    // Sample count and interval.
    const std::uint32_t samples = plan.samples;
    if (rev2) {
        put(115, samples > 65535 ? 0 : static_cast<std::int64_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(samples))));
        storeBig(extension, 137, 4, samples);
        storeDouble(extension, 145, toDouble(plan.intervalMicroseconds));
        const auto interval = rounded(plan.intervalMicroseconds, 65535);
        put(117, interval ? static_cast<std::int16_t>(static_cast<std::uint16_t>(*interval)) : 0);
    } else {
        put(115, samples);
        put(117, *rounded(plan.intervalMicroseconds, 32767));
    }

    if (const Seg2String* string = rule("FIXED_GAIN")) {
        if (auto gain = numberAt(string->value, 0)) {
            put(119, 1);
            put(121, *gain, 0, "FIXED_GAIN");
            put(123, 0);
        }
    }

    // Filters: frequency and slope; the digital ones where the analogue one is absent.
    const auto filter = [&](const char* analogue, const char* digital, int frequencyAt, int slopeAt) {
        const char* keyword = analogue;
        const Seg2String* string = rule(analogue);
        if (string == nullptr && digital != nullptr) {
            keyword = digital;
            string = rule(digital);
        }
        if (string == nullptr) return;
        if (auto frequency = numberAt(string->value, 0)) put(frequencyAt, *frequency, 0, keyword);
        if (slopeAt != 0)
            if (auto slope = numberAt(string->value, 1)) put(slopeAt, *slope, 0, keyword);
    };
    filter("ALIAS_FILTER", nullptr, 141, 143);
    filter("NOTCH_FREQUENCY", nullptr, 145, 0);
    filter("LOW_CUT_FILTER", "DIGITAL_LOW_CUT_FILTER", 149, 153);
    filter("HIGH_CUT_FILTER", "DIGITAL_HIGH_CUT_FILTER", 151, 155);

    fillDateAndTime();

    if (!su) {
        if (const Seg2String* string = rule("SHOT_SEQUENCE_NUMBER")) {
            if (auto shot = numberAt(string->value, 0)) {
                put(197, *shot, 0, "SHOT_SEQUENCE_NUMBER");
                put(201, 1);
            }
        }
        if (const Seg2String* string = rule("DESCALING_FACTOR")) {
            if (auto factor = numberAt(string->value, 0)) {
                headers.descale = toDouble(*factor);
                if (options.descale) {
                    put(203, 3);
                    put(205, 1, "DESCALING_FACTOR");
                    put(209, 0);
                    put(211, 3);
                } else if (auto constant = transductionConstant(*factor)) {
                    put(205, constant->mantissa, "DESCALING_FACTOR");
                    put(209, constant->exponent);
                    put(211, 3);
                }
            }
        }
    } else if (const Seg2String* string = rule("DESCALING_FACTOR")) {
        if (auto factor = numberAt(string->value, 0)) headers.descale = toDouble(*factor);
    }

    fillMapped();

    if (rev2) {
        std::memcpy(headers.standard.data() + 232, "SEG00000", 8);
        storeBig(extension, 1, 8, source.sequence);
        storeBig(extension, 9, 8, source.sequence);
        storeBig(extension, 17, 8, static_cast<std::uint64_t>(source.file.number));
        if (const Seg2String* string = rule("CDP_NUMBER")) {
            if (auto value = numberAt(string->value, 0)) {
                if (auto r = rounded(*value, std::numeric_limits<std::int64_t>::max() / 2))
                    storeBig(extension, 25, 8, static_cast<std::uint64_t>(*r));
            }
        }
        storeBig(extension, 157, 2, 1);
        std::memcpy(extension + 232, "SEG00001", 8);
    }

    if (tally != nullptr) {
        const auto countUnused = [&](const std::vector<Seg2String>& strings) {
            for (const Seg2String& string : strings) {
                bool used = plan.map.find(string.keyword) != nullptr;
                for (const std::string_view keyword : RULE_KEYWORDS)
                    used = used || (keyword.size() == string.keyword.size() && sameWord(string.keyword, keyword));
                if (!used) ++tally->unusedStrings[string.keyword];
            }
        };
        countUnused(source.trace.strings);
        if (source.index == 0) countUnused(source.seg2.strings);
    }
}

}  // namespace

const Seg2String* findString(const TraceSource& source, std::string_view keyword) {
    if (const Seg2String* string = findIn(source.trace.strings, keyword)) return string;
    return findIn(source.seg2.strings, keyword);
}

Decimal inSurveyUnits(const Decimal& value, UnitReading::Kind units) {
    if (units == UnitReading::CENTIMETRES) return shifted(value, -2);
    if (units == UnitReading::INCHES) return fromDouble(toDouble(value) / 12.0);
    return value;
}

void makeTraceHeaders(const RunPlan& plan, const TraceSource& source, TraceHeaders& headers, PlanTally* tally,
                      std::vector<std::string>* refusals) {
    headers = TraceHeaders{};
    Builder builder{plan, source, headers, tally, refusals};
    builder.build();
}

}  // namespace seg2sgy
