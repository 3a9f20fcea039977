#include "seg2sgy/trace_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "cli/letter_case.h"
#include "segy/trace_header.h"

namespace seg2sgy {

namespace {

namespace t = segy::trace_field;
namespace e = segy::extension_field;
using segy::SegyField;

// The keywords a rule reads; the rest "feed nothing". Views, so that the
// tally of every string of a run measures none of them again.
constexpr std::string_view RULE_KEYWORDS[] = {
    "CHANNEL_NUMBER", "SOURCE_STATION_NUMBER", "RECEIVER_STATION_NUMBER", "CDP_NUMBER", "CDP_TRACE",
    "TRACE_TYPE", "STACK", "RECEIVER_LOCATION", "SOURCE_LOCATION", "DATUM", "STATIC_CORRECTIONS", "DELAY",
    "SAMPLE_INTERVAL", "FIXED_GAIN", "ALIAS_FILTER", "NOTCH_FREQUENCY", "LOW_CUT_FILTER", "HIGH_CUT_FILTER",
    "DIGITAL_LOW_CUT_FILTER", "DIGITAL_HIGH_CUT_FILTER", "ACQUISITION_DATE", "ACQUISITION_TIME",
    "ACQUISITION_DATE_UTC", "ACQUISITION_TIME_UTC", "ACQUISITION_TIME_MICROSECONDS_UTC",
    "SHOT_SEQUENCE_NUMBER", "DESCALING_FACTOR", "UNITS", "TRACE_SORT", "JOB_ID", "LINE_ID", "INSTRUMENT",
    "CLIENT", "COMPANY", "OBSERVER", "NOTE",
};

// Keywords compare ignoring ASCII case; the length first, as most differ there.
const seg2::Seg2String* findIn(const std::vector<seg2::Seg2String>& strings, std::string_view keyword) {
    for (const seg2::Seg2String& string : strings)
        if (cli::equalsIgnoringCase(string.keyword, keyword)) return &string;
    return nullptr;
}

// Indexes count from 0 but messages from 1: index 0 is shown as "trace 1".
std::string traceName(const TraceSource& source) {
    return source.file.path + " trace " + std::to_string(source.index + 1);
}

// Makes one trace's headers: its standard header (little-endian for SU) and
// in rev 2 its extension, stage by stage, telling the plan pass's tallies
// and refusals as it goes.
struct TraceHeaderMaker {
    const RunPlan& plan;
    const TraceSource& source;
    TraceHeaders& headers;
    PlanTally* tally;
    std::vector<std::string>* refusals;
    segy::ByteOrder order = plan.options.su ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG;
    bool su = plan.options.su;
    bool rev2 = plan.options.revision == 2 && !plan.options.su;
    unsigned char* extension = headers.extension.data();
    TraceCorrection fix{};  // of --corrections

    // A string for a rule: none when --map takes the keyword over.
    const seg2::Seg2String* rule(const char* keyword) const {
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
    void put(const SegyField& f, std::int64_t value, const char* keyword = nullptr) const {
        std::int64_t kept = value;
        if (value < f.lowest() || value > f.highest()) {
            kept = value < f.lowest() ? f.lowest() : f.highest();
            countOutOfRange(keyword != nullptr ? keyword : f.name);
        }
        segy::store(headers.standard.data(), f, kept, order);
        if (keyword != nullptr) note(f, keyword, kept);
    }

    void put(const SegyField& f, const Decimal& value, int powers, const char* keyword) const {
        const auto r = roundedAt(value, powers, f.highest());
        if (r && *r >= f.lowest()) {
            put(f, *r, keyword);
            return;
        }
        put(f, value.negative ? f.lowest() : f.highest(), keyword);
        if (!r || *r < f.lowest()) countOutOfRange(keyword);
    }

    // Extension 1 is big-endian: rev 2 only.
    void putExtension(const SegyField& f, std::int64_t value) const { segy::store(extension, f, value); }
    void putExtensionDouble(const SegyField& f, double value) const { segy::storeDouble(extension, f, value); }

    void countOutOfRange(const char* keyword) const {
        if (tally == nullptr) return;
        if (tally->outOfRange.values++ == 0) tally->outOfRange.first = std::string(keyword) + " of " + traceName(source);
    }

    // The run's scalar of a kind, once the plan has decided it; in the plan
    // pass, while its tally gathers what the run's values allow, the trace's own.
    ScalarChoice scalarFor(ScalarKind kind, std::span<const Decimal> values, std::int64_t limit) const {
        if (tally == nullptr) {
            return kind == ScalarKind::COORDINATE  ? plan.coordinateScalar
                   : kind == ScalarKind::ELEVATION ? plan.elevationScalar
                                                   : plan.timeScalar;
        }
        ScalarTally& kindTally = kind == ScalarKind::COORDINATE  ? tally->coordinates
                                 : kind == ScalarKind::ELEVATION ? tally->elevations
                                                                 : tally->times;
        addScalarValues(kindTally, values, limit, [this] { return traceName(source); });
        return chooseScalar(values, limit);
    }

    // A value under the run's scalar; the plan pass keeps the first of each
    // field to show it at the scalar the run takes.
    void putScaled(const SegyField& f, const Decimal& value, const ScalarChoice& choice, ScalarKind kind,
                   const char* keyword) const {
        put(f, value, choice.powers, keyword);
        if (tally != nullptr) tally->scaledFirsts.try_emplace({f.start, keyword}, ScaledFirst{value, kind});
    }

    bool finiteValues(const seg2::Seg2String* string, const char* keyword, int count, bool tell) const;
    void make();
    void fillNumbers();
    void findCorrections();
    void fillTraceKind();
    void fillPositions(std::optional<Position>& sourcePosition, std::optional<Position>& receiverPosition);
    void findSourceRow(std::optional<Position>& sourcePosition);
    void findReceiverRow(std::optional<Position>& receiverPosition);
    const StationRow* lookUpRow(const StationTable& table, const std::optional<Decimal>& station,
                                const std::string& by, std::set<std::string>* matched, MissingStations* missing) const;
    void fillElevations(const std::optional<Position>& sourcePosition, const std::optional<Position>& receiverPosition);
    void fillCoordinates(const std::optional<Position>& sourcePosition, const std::optional<Position>& receiverPosition);
    void fillOffset(const Position& sourcePosition, const Position& receiverPosition);
    void fillMidpoint(const std::optional<Position>& midpoint, const ScalarChoice& choice);
    void fillCdpNumber(const std::optional<Position>& midpoint, const std::optional<Position>& receiverPosition);
    std::optional<Decimal> readDelay(const seg2::Seg2String& string) const;
    void fillTimes();
    void fillSampling();
    void fillGainAndFilters();
    void fillDateAndTime();
    void fillShotAndDescaling();
    void fillMapped();
    void fillExtensionNumbers();
    void tallyUnusedStrings();
    void tallyLineId();
};

// Halfway from source to receiver, exact in decimal.
std::optional<Position> midpointOf(const std::optional<Position>& sourcePosition,
                                   const std::optional<Position>& receiverPosition) {
    if (!sourcePosition || !receiverPosition) return std::nullopt;
    const auto half = [](const Decimal& a, const Decimal& b) { return shifted(multiplied(added(a, b), fromInteger(5)), -1); };
    Position midpoint;
    midpoint.x = half(sourcePosition->x, receiverPosition->x);
    midpoint.y = half(sourcePosition->y, receiverPosition->y);
    return midpoint;
}

std::optional<Position> positionOf(const seg2::Seg2String* string, UnitReading::Kind units) {
    if (string == nullptr) return std::nullopt;
    const auto x = numberAt(string->value, 0);
    if (!x) return std::nullopt;
    Position position;
    position.x = inSurveyUnits(*x, units);
    if (auto y = numberAt(string->value, 1)) position.y = inSurveyUnits(*y, units);
    if (auto z = numberAt(string->value, 2)) position.z = inSurveyUnits(*z, units);
    return position;
}

// The first count values of a string hold no infinity and no NaN (which
// would reach the offset's arithmetic); else false, told as a refusal when
// tell is set.
bool TraceHeaderMaker::finiteValues(const seg2::Seg2String* string, const char* keyword, int count, bool tell) const {
    if (string == nullptr) return true;
    for (int i = 0; i < count; ++i) {
        const std::string_view value = valueAt(string->value, i);
        if (value.empty()) return true;
        if (const auto reason = notFinite(value)) {
            if (tell && refusals != nullptr)
                refusals->push_back(traceName(source) + ": " + keyword + " '" + std::string(value) + "' " + *reason);
            return false;
        }
    }
    return true;
}

// The strings' positions, unless a station table gives them: its row
// replaces them, or the trace is refused for the row it lacks.
void TraceHeaderMaker::fillPositions(std::optional<Position>& sourcePosition,
                                     std::optional<Position>& receiverPosition) {
    const UnitReading::Kind units = source.file.units;
    const seg2::Seg2String* sourceString = rule("SOURCE_LOCATION");
    const seg2::Seg2String* receiverString = rule("RECEIVER_LOCATION");
    if (finiteValues(sourceString, "SOURCE_LOCATION", 3, !plan.sources)) sourcePosition = positionOf(sourceString, units);
    if (finiteValues(receiverString, "RECEIVER_LOCATION", 3, !plan.receivers))
        receiverPosition = positionOf(receiverString, units);
    if (plan.sources) findSourceRow(sourcePosition);
    if (plan.receivers) findReceiverRow(receiverPosition);
    // Without a table, the stations the strings (or a correction) give.
    const auto stationText = [&](const char* keyword) {
        const seg2::Seg2String* string = findString(source, keyword);
        const auto station = string != nullptr ? numberAt(string->value, 0) : std::nullopt;
        return station ? decimalText(*station) : std::string();
    };
    if (!plan.sources)
        headers.sourceStation = fix.sourceStation ? decimalText(*fix.sourceStation) : stationText("SOURCE_STATION_NUMBER");
    if (!plan.receivers) headers.receiverStation = stationText("RECEIVER_STATION_NUMBER");
}

// The source's row of --sources, by its station number or its file's number.
void TraceHeaderMaker::findSourceRow(std::optional<Position>& sourcePosition) {
    std::optional<Decimal> station;
    std::string by;
    const seg2::Seg2String* sourceStation = findString(source, "SOURCE_STATION_NUMBER");
    if (fix.sourceStation) {
        station = fix.sourceStation;
        by = "correction";
    } else if (plan.options.sourcesBy != SourcesBy::FILE_NUMBER && sourceStation != nullptr) {
        station = numberAt(sourceStation->value, 0);
        by = "SOURCE_STATION_NUMBER";
    } else if (plan.options.sourcesBy != SourcesBy::STATION) {
        station = fromInteger(source.file.number);
        by = "file number";
    } else {
        by = "SOURCE_STATION_NUMBER";
    }
    const StationRow* row = lookUpRow(*plan.sources, station, by, tally != nullptr ? &tally->sourcesMatched : nullptr,
                                      tally != nullptr ? &tally->sourcesMissing : nullptr);
    if (row != nullptr) sourcePosition = row->position;
    if (row != nullptr) headers.sourceStation = decimalText(*station);
    // For --check, the file's first trace's in the plan pass: the write pass copies no rows.
    if (tally == nullptr || source.index != 0) return;
    StationLookup& lookup = headers.sourceRow.emplace();
    lookup.by = by;
    if (station) lookup.station = decimalText(*station);
    if (row != nullptr) lookup.row = *row;
}

// The receiver's row of --receivers, by its station number, its channel or
// its place in its file.
void TraceHeaderMaker::findReceiverRow(std::optional<Position>& receiverPosition) {
    std::optional<Decimal> station;
    std::string by;
    const seg2::Seg2String* receiverStation = findString(source, "RECEIVER_STATION_NUMBER");
    const seg2::Seg2String* channel = findString(source, "CHANNEL_NUMBER");
    if (fix.receiverStation) {
        station = fix.receiverStation;
        by = "correction";
    } else if (plan.options.receiversBy != ReceiversBy::CHANNEL && receiverStation != nullptr) {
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
    const StationRow* row = lookUpRow(*plan.receivers, station, by,
                                      tally != nullptr ? &tally->receiversMatched : nullptr,
                                      tally != nullptr ? &tally->receiversMissing : nullptr);
    if (row != nullptr) receiverPosition = row->position;
    if (row != nullptr) headers.receiverStation = decimalText(*station);
}

// A station's row: matched, or counted for the one refusal of the station
// (a dead trace, which is not refused for its strings, is not counted).
const StationRow* TraceHeaderMaker::lookUpRow(const StationTable& table, const std::optional<Decimal>& station,
                                              const std::string& by, std::set<std::string>* matched,
                                              MissingStations* missing) const {
    const StationRow* row = station ? table.find(*station) : nullptr;
    if (row != nullptr) {
        if (matched != nullptr) matched->insert(decimalText(*station));
    } else if (missing != nullptr && refusals != nullptr) {
        MissingStation& count = (*missing)[{station ? decimalText(*station) : std::string(), by}];
        if (count.traces++ == 0) count.first = traceName(source);
    }
    return row;
}

void TraceHeaderMaker::fillDateAndTime() {
    const FilePlan& file = source.file;
    if (file.date) {
        put(t::YEAR, file.date->year, "ACQUISITION_DATE");
        put(t::DAY_OF_YEAR, dayOfYear(*file.date), "ACQUISITION_DATE");
    }
    if (file.time) {
        const char* keyword = file.utc ? "ACQUISITION_TIME_UTC" : "ACQUISITION_TIME";
        put(t::HOUR, file.time->hour, keyword);
        put(t::MINUTE, file.time->minute, keyword);
        put(t::SECOND, file.time->second, keyword);
        if (!su) putExtension(e::NANOSECONDS, static_cast<std::int64_t>(static_cast<std::uint32_t>(file.time->nanoseconds)));
    }
    // 1 local, 4 UTC.
    if (file.date || file.time) put(t::TIME_BASIS, file.utc ? 4 : 1);
}

void TraceHeaderMaker::fillMapped() {
    for (const KeywordEntry& entry : plan.map.entries) {
        const seg2::Seg2String* string = findString(source, entry.keyword);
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
        segy::store(headers.standard.data(), entry.field, *r, order);
        if (tally != nullptr) {
            FieldUse& use = tally->fieldUses[{entry.field.start, entry.keyword}];
            if (use.traces++ == 0) use.first = std::to_string(*r);
        }
    }
}

// Sequence numbers, the file's number, channel, station and ensemble.
void TraceHeaderMaker::fillNumbers() {
    const auto sequence = static_cast<std::int64_t>(source.sequence);
    const auto position = static_cast<std::int64_t>(source.index) + 1;
    put(t::SEQUENCE_IN_LINE, sequence);
    put(t::SEQUENCE_IN_FILE, sequence);
    put(t::FIELD_RECORD, source.file.number);
    const auto numberOr = [&](const char* keyword, const SegyField& f, std::optional<std::int64_t> otherwise) {
        const seg2::Seg2String* string = rule(keyword);
        const auto value = string != nullptr ? numberAt(string->value, 0) : std::nullopt;
        if (value) put(f, *value, 0, keyword);
        else if (otherwise) put(f, *otherwise);
    };
    numberOr("CHANNEL_NUMBER", t::TRACE_NUMBER, position);
    numberOr("SOURCE_STATION_NUMBER", t::ENERGY_SOURCE_POINT, std::nullopt);
    // --cdp-bin numbers the CDPs from the midpoints instead.
    if (!plan.options.cdpBin) numberOr("CDP_NUMBER", t::ENSEMBLE, std::nullopt);
    numberOr("CDP_TRACE", t::TRACE_IN_ENSEMBLE, position);
}

// The trace's rows of --corrections, by its file's number and the channel
// just written into bytes 13-16; a source station goes into bytes 17-20.
void TraceHeaderMaker::findCorrections() {
    if (!plan.corrections) return;
    const std::int64_t channel = segy::load(headers.standard.data(), t::TRACE_NUMBER, order);
    fix = correctionOf(*plan.corrections, source.file.number, channel,
                       tally != nullptr ? &tally->correctionsMatched : nullptr);
    if (fix.sourceStation) put(t::ENERGY_SOURCE_POINT, *fix.sourceStation, 0, "--corrections");
    headers.flip = fix.flip;
    if (tally != nullptr && fix.flip) ++tally->flips;
}

// The trace's kind (dead when it cannot be read), its use and its stack.
void TraceHeaderMaker::fillTraceKind() {
    TraceKind kind;
    if (const seg2::Seg2String* type = rule("TRACE_TYPE")) {
        if (auto read = readTraceType(type->value)) {
            kind = *read;
            note(t::IDENTIFICATION, "TRACE_TYPE", kind.identification);
        }
    }
    const TraceRecord& record = source.file.traces[source.index];
    if (!record.readable || fix.kill) kind.identification = 2;
    put(t::IDENTIFICATION, kind.identification);
    put(t::DATA_USE, kind.dataUse);

    std::int64_t stack = 1;
    if (const seg2::Seg2String* string = rule("STACK")) {
        if (auto value = numberAt(string->value, 0)) {
            const auto r = rounded(*value, 32767);
            stack = !r ? (value->negative ? 1 : 32767) : std::max<std::int64_t>(1, *r);
            note(t::VERTICALLY_SUMMED, "STACK", stack);
        }
    }
    if (tally != nullptr) tally->stacks.insert(stack);
    put(t::VERTICALLY_SUMMED, stack);
    put(t::HORIZONTALLY_STACKED, 1);
}

// Elevations: receiver z, source z, datum, under one scalar.
void TraceHeaderMaker::fillElevations(const std::optional<Position>& sourcePosition,
                                      const std::optional<Position>& receiverPosition) {
    std::optional<Decimal> datum;
    const seg2::Seg2String* datumString = rule("DATUM");
    if (datumString != nullptr && finiteValues(datumString, "DATUM", 1, true)) {
        if (auto value = numberAt(datumString->value, 0)) datum = inSurveyUnits(*value, source.file.units);
    }
    std::vector<Decimal> values;
    values.reserve(3);
    if (receiverPosition) values.push_back(receiverPosition->z);
    if (sourcePosition) values.push_back(sourcePosition->z);
    if (datum) values.push_back(*datum);
    const ScalarKind kind = ScalarKind::ELEVATION;
    const ScalarChoice choice = scalarFor(kind, values, std::numeric_limits<std::int32_t>::max());
    put(t::ELEVATION_SCALAR, choice.scalar);
    // Named by where they came from, as the coordinates are.
    const char* receiverKeyword = plan.receivers ? "--receivers" : "RECEIVER_LOCATION";
    const char* sourceKeyword = plan.sources ? "--sources" : "SOURCE_LOCATION";
    if (receiverPosition) putScaled(t::GROUP_ELEVATION, receiverPosition->z, choice, kind, receiverKeyword);
    if (sourcePosition) putScaled(t::SOURCE_ELEVATION, sourcePosition->z, choice, kind, sourceKeyword);
    if (datum) {
        putScaled(t::GROUP_DATUM, *datum, choice, kind, "DATUM");
        putScaled(t::SOURCE_DATUM, *datum, choice, kind, "DATUM");
    }
    if (!rev2) return;
    if (receiverPosition) putExtensionDouble(e::GROUP_ELEVATION, toDouble(receiverPosition->z));
    if (sourcePosition) putExtensionDouble(e::SOURCE_ELEVATION, toDouble(sourcePosition->z));
    if (datum) {
        putExtensionDouble(e::GROUP_DATUM, toDouble(*datum));
        putExtensionDouble(e::SOURCE_DATUM, toDouble(*datum));
    }
}

// Coordinates under the other scalar, and the offset from them.
void TraceHeaderMaker::fillCoordinates(const std::optional<Position>& sourcePosition,
                                       const std::optional<Position>& receiverPosition) {
    std::vector<Decimal> values;
    values.reserve(6);
    const std::optional<Position> midpoint = midpointOf(sourcePosition, receiverPosition);
    if (midpoint && !su) {
        values.push_back(midpoint->x);
        values.push_back(midpoint->y);
    }
    if (sourcePosition) {
        values.push_back(sourcePosition->x);
        values.push_back(sourcePosition->y);
    }
    if (receiverPosition) {
        values.push_back(receiverPosition->x);
        values.push_back(receiverPosition->y);
    }
    const ScalarKind kind = ScalarKind::COORDINATE;
    const ScalarChoice choice = scalarFor(kind, values, std::numeric_limits<std::int32_t>::max());
    put(t::COORDINATE_SCALAR, choice.scalar);
    const char* sourceKeyword = plan.sources ? "--sources" : "SOURCE_LOCATION";
    const char* receiverKeyword = plan.receivers ? "--receivers" : "RECEIVER_LOCATION";
    if (sourcePosition) {
        putScaled(t::SOURCE_X, sourcePosition->x, choice, kind, sourceKeyword);
        putScaled(t::SOURCE_Y, sourcePosition->y, choice, kind, sourceKeyword);
    }
    if (receiverPosition) {
        putScaled(t::GROUP_X, receiverPosition->x, choice, kind, receiverKeyword);
        putScaled(t::GROUP_Y, receiverPosition->y, choice, kind, receiverKeyword);
    }
    put(t::COORDINATE_UNITS, 1);
    fillMidpoint(midpoint, choice);
    if (plan.options.cdpBin) fillCdpNumber(midpoint, receiverPosition);
    if (rev2 && sourcePosition) {
        putExtensionDouble(e::SOURCE_X, toDouble(sourcePosition->x));
        putExtensionDouble(e::SOURCE_Y, toDouble(sourcePosition->y));
    }
    if (rev2 && receiverPosition) {
        putExtensionDouble(e::GROUP_X, toDouble(receiverPosition->x));
        putExtensionDouble(e::GROUP_Y, toDouble(receiverPosition->y));
    }
    if (sourcePosition && receiverPosition) fillOffset(*sourcePosition, *receiverPosition);
}

// The ensemble X and Y, under the coordinate scalar the midpoint shares;
// none for SU, whose own fields take bytes 181-188.
void TraceHeaderMaker::fillMidpoint(const std::optional<Position>& midpoint, const ScalarChoice& choice) {
    if (!midpoint || su) return;
    putScaled(t::ENSEMBLE_X, midpoint->x, choice, ScalarKind::COORDINATE, "midpoint");
    putScaled(t::ENSEMBLE_Y, midpoint->y, choice, ScalarKind::COORDINATE, "midpoint");
    if (!rev2) return;
    putExtensionDouble(e::ENSEMBLE_X, toDouble(midpoint->x));
    putExtensionDouble(e::ENSEMBLE_Y, toDouble(midpoint->y));
}

// --cdp-bin: the plan pass gathers the line and the midpoints; the write
// pass numbers each trace's CDP by the binning the plan decided.
void TraceHeaderMaker::fillCdpNumber(const std::optional<Position>& midpoint,
                                     const std::optional<Position>& receiverPosition) {
    const auto planar = [](const Position& p) { return PlanePoint{toDouble(p.x), toDouble(p.y)}; };
    if (tally != nullptr) {
        if (receiverPosition) addReceiver(tally->cdpLine, planar(*receiverPosition));
        if (midpoint) addMidpoint(tally->cdpLine, planar(*midpoint));
    }
    if (!midpoint) return;
    const std::int64_t number = plan.cdpBinning ? cdpNumber(*plan.cdpBinning, planar(*midpoint)) : 1;
    put(t::ENSEMBLE, number, "--cdp-bin");
}

// Finite positions far apart can still be further apart than a double holds.
void TraceHeaderMaker::fillOffset(const Position& sourcePosition, const Position& receiverPosition) {
    const double distance = segy::signedDistance(toDouble(receiverPosition.x) - toDouble(sourcePosition.x),
                                                 toDouble(receiverPosition.y) - toDouble(sourcePosition.y));
    if (!std::isfinite(distance)) {
        if (refusals != nullptr) {
            refusals->push_back(traceName(source) + ": offset: the distance from " +
                                (plan.sources ? "--sources" : "SOURCE_LOCATION") + " to " +
                                (plan.receivers ? "--receivers" : "RECEIVER_LOCATION") +
                                " is beyond the range of a double");
        }
        return;
    }
    put(t::OFFSET, segy::offsetFieldValue(distance), "offset");
    if (rev2) putExtensionDouble(e::OFFSET, distance);
}

// DELAY in seconds. A positive one is recording begun after the shot, or
// with --delay-as pretrigger time recorded before it; by the standard's
// sign it is counted, since a recorder may have meant a pre-trigger.
std::optional<Decimal> TraceHeaderMaker::readDelay(const seg2::Seg2String& string) const {
    const auto delay = numberAt(string.value, 0);
    if (!delay || delay->negative || delay->isZero()) return delay;
    if (plan.options.delayAs == DelayAs::PRETRIGGER) return negated(*delay);
    if (tally != nullptr) {
        if (tally->positiveDelays.values++ == 0) {
            tally->positiveDelays.first = traceName(source);
            tally->positiveDelay = decimalText(*delay);
        }
    }
    return delay;
}

// Times, in ms, under the times scalar (whole ms for SU).
void TraceHeaderMaker::fillTimes() {
    std::vector<Decimal> values;
    values.reserve(4);
    std::optional<Decimal> statics[3], delay;
    if (const seg2::Seg2String* string = rule("STATIC_CORRECTIONS")) {
        for (int i = 0; i < 3; ++i) {
            statics[i] = numberAt(string->value, i);
            if (statics[i]) values.push_back(*(statics[i] = shifted(*statics[i], 3)));
        }
    }
    if (const seg2::Seg2String* string = rule("DELAY")) delay = readDelay(*string);
    // Stacked, a shift moves the samples instead.
    if (fix.shift && !plan.options.stack) delay = added(delay.value_or(Decimal{}), *fix.shift);
    if (delay) values.push_back(*(delay = shifted(*delay, 3)));
    headers.delay = delay;
    // SU has no times scalar: whole ms, held at 10^0 by the plan.
    const ScalarKind kind = ScalarKind::TIME;
    const ScalarChoice choice = scalarFor(kind, values, 32767);
    if (!su) put(t::TIME_SCALAR, choice.scalar);
    const SegyField staticFields[3] = {t::SOURCE_STATIC, t::GROUP_STATIC, t::TOTAL_STATIC};
    for (int i = 0; i < 3; ++i)
        if (statics[i]) putScaled(staticFields[i], *statics[i], choice, kind, "STATIC_CORRECTIONS");
    if (delay) putScaled(t::DELAY, *delay, choice, kind, "DELAY");
}

// Sample count and interval: rev 2 reads them unsigned, and past 65535
// samples the count is extension 1's alone.
void TraceHeaderMaker::fillSampling() {
    const std::uint32_t samples = plan.samples;
    if (!rev2) {
        put(t::SAMPLE_COUNT, samples);
        put(t::SAMPLE_INTERVAL, *rounded(plan.intervalMicroseconds, 32767));
        return;
    }
    const auto asSigned = [](std::int64_t value) {
        return static_cast<std::int64_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    };
    put(t::SAMPLE_COUNT, samples > 65535 ? 0 : asSigned(samples));
    putExtension(e::SAMPLE_COUNT, static_cast<std::int64_t>(samples));
    putExtensionDouble(e::SAMPLE_INTERVAL, toDouble(plan.intervalMicroseconds));
    const auto interval = rounded(plan.intervalMicroseconds, 65535);
    put(t::SAMPLE_INTERVAL, interval ? asSigned(*interval) : 0);
}

// A fixed gain, and the filters: frequency and slope, the digital ones
// where the analogue one is absent.
void TraceHeaderMaker::fillGainAndFilters() {
    if (const seg2::Seg2String* string = rule("FIXED_GAIN")) {
        if (auto gain = numberAt(string->value, 0)) {
            put(t::GAIN_TYPE, 1);
            put(t::GAIN_CONSTANT, *gain, 0, "FIXED_GAIN");
            put(t::INITIAL_GAIN, 0);
        }
    }
    const auto filter = [&](const char* analogue, const char* digital, const SegyField& frequencyField,
                            const SegyField* slopeField) {
        const char* keyword = analogue;
        const seg2::Seg2String* string = rule(analogue);
        if (string == nullptr && digital != nullptr) {
            keyword = digital;
            string = rule(digital);
        }
        if (string == nullptr) return;
        if (auto frequency = numberAt(string->value, 0)) put(frequencyField, *frequency, 0, keyword);
        if (slopeField != nullptr)
            if (auto slope = numberAt(string->value, 1)) put(*slopeField, *slope, 0, keyword);
    };
    filter("ALIAS_FILTER", nullptr, t::ALIAS_FREQUENCY, &t::ALIAS_SLOPE);
    filter("NOTCH_FREQUENCY", nullptr, t::NOTCH_FREQUENCY, nullptr);
    filter("LOW_CUT_FILTER", "DIGITAL_LOW_CUT_FILTER", t::LOW_CUT_FREQUENCY, &t::LOW_CUT_SLOPE);
    filter("HIGH_CUT_FILTER", "DIGITAL_HIGH_CUT_FILTER", t::HIGH_CUT_FREQUENCY, &t::HIGH_CUT_SLOPE);
}

// The shot number and the descaling factor (SU keeps its own bytes there:
// only the factor for --descale).
void TraceHeaderMaker::fillShotAndDescaling() {
    const seg2::Seg2String* descaling = rule("DESCALING_FACTOR");
    if (su) {
        if (descaling != nullptr)
            if (auto factor = numberAt(descaling->value, 0)) headers.descale = toDouble(*factor);
        return;
    }
    if (const seg2::Seg2String* string = rule("SHOT_SEQUENCE_NUMBER")) {
        if (auto shot = numberAt(string->value, 0)) {
            put(t::SHOTPOINT, *shot, 0, "SHOT_SEQUENCE_NUMBER");
            put(t::SHOTPOINT_SCALAR, 1);
        }
    }
    if (descaling == nullptr) return;
    const auto factor = numberAt(descaling->value, 0);
    if (!factor) return;
    headers.descale = toDouble(*factor);
    if (plan.options.descale) {
        put(t::MEASUREMENT_UNIT, 3);
        put(t::TRANSDUCTION_MANTISSA, 1, "DESCALING_FACTOR");
        put(t::TRANSDUCTION_EXPONENT, 0);
        put(t::TRANSDUCTION_UNITS, 3);
    } else if (auto constant = transductionConstant(*factor)) {
        put(t::TRANSDUCTION_MANTISSA, constant->mantissa, "DESCALING_FACTOR");
        put(t::TRANSDUCTION_EXPONENT, constant->exponent);
        put(t::TRANSDUCTION_UNITS, 3);
    }
}

// Rev 2: the headers' names, and extension 1's numbers.
void TraceHeaderMaker::fillExtensionNumbers() {
    segy::storeText(headers.standard.data(), t::HEADER_NAME, segy::STANDARD_HEADER_NAME);
    putExtension(e::SEQUENCE_IN_LINE, static_cast<std::int64_t>(source.sequence));
    putExtension(e::SEQUENCE_IN_FILE, static_cast<std::int64_t>(source.sequence));
    putExtension(e::FIELD_RECORD, source.file.number);
    if (const seg2::Seg2String* string = rule("CDP_NUMBER")) {
        if (auto value = numberAt(string->value, 0)) {
            if (auto r = rounded(*value, std::numeric_limits<std::int64_t>::max() / 2)) putExtension(e::ENSEMBLE, *r);
        }
    }
    putExtension(e::EXTENSION_COUNT, 1);
    segy::storeText(extension, e::HEADER_NAME, segy::EXTENSION_1_NAME);
}

// The trace's own LINE_ID, and its file's with the first trace: the run
// writes a line number only when all give one whole number.
void TraceHeaderMaker::tallyLineId() {
    LineIdTally& lines = tally->lineIds;
    if (!lines.other.empty()) return;
    const auto add = [&](const seg2::Seg2String* string, bool ofFile) {
        if (string == nullptr || !lines.other.empty()) return;
        const auto value = numberAt(string->value, 0);
        const auto whole = value && wholeAt(*value, 0) ? rounded(*value, 2147483647) : std::nullopt;
        if (whole && lines.value && *whole == *lines.value) return;
        const std::string where = (ofFile ? source.file.path : traceName(source)) + ": LINE_ID '" + string->value + "'";
        if (whole && !lines.value) {
            lines.value = whole;
            lines.first = where;
        } else {
            lines.other = where;  // no whole number, or another
        }
    };
    add(findIn(source.trace.strings, "LINE_ID"), false);
    if (source.index == 0) add(findIn(source.seg2.strings, "LINE_ID"), true);
}

void TraceHeaderMaker::tallyUnusedStrings() {
    const auto countUnused = [&](const std::vector<seg2::Seg2String>& strings) {
        for (const seg2::Seg2String& string : strings) {
            bool used = plan.map.find(string.keyword) != nullptr;
            for (const std::string_view keyword : RULE_KEYWORDS)
                used = used || (keyword.size() == string.keyword.size() && sameWord(string.keyword, keyword));
            if (!used) ++tally->unusedStrings[string.keyword];
        }
    };
    countUnused(source.trace.strings);
    if (source.index == 0) countUnused(source.seg2.strings);
}

// The stages in the order they have always run: a later one may overwrite
// an earlier one's field (a --map entry, rev 2's header name).
void TraceHeaderMaker::make() {
    fillNumbers();
    findCorrections();
    fillTraceKind();
    std::optional<Position> sourcePosition, receiverPosition;
    fillPositions(sourcePosition, receiverPosition);
    headers.source = sourcePosition;
    headers.receiver = receiverPosition;
    fillElevations(sourcePosition, receiverPosition);
    fillCoordinates(sourcePosition, receiverPosition);
    fillTimes();
    fillSampling();
    fillGainAndFilters();
    fillDateAndTime();
    fillShotAndDescaling();
    fillMapped();
    if (rev2) fillExtensionNumbers();
    if (tally != nullptr) {
        tallyUnusedStrings();
        tallyLineId();
    }
}

}  // namespace

const seg2::Seg2String* findString(const TraceSource& source, std::string_view keyword) {
    if (const seg2::Seg2String* string = findIn(source.trace.strings, keyword)) return string;
    return findIn(source.seg2.strings, keyword);
}

// Centimetres become metres and inches become feet: 250 cm gives 2.5, and so does 30 in. The
// inches go through a double because a twelfth has no finite decimal form. Other units pass
// unchanged.
Decimal inSurveyUnits(const Decimal& value, UnitReading::Kind units) {
    if (units == UnitReading::CENTIMETRES) return shifted(value, -2);
    if (units == UnitReading::INCHES) return fromDouble(toDouble(value) / 12.0);
    return value;
}

void makeTraceHeaders(const RunPlan& plan, const TraceSource& source, TraceHeaders& headers, PlanTally* tally,
                      std::vector<std::string>* refusals) {
    headers = TraceHeaders{};
    TraceHeaderMaker maker{plan, source, headers, tally, refusals};
    maker.make();
}

}  // namespace seg2sgy
