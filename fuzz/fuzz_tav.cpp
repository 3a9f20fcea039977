// Arbitrary bytes through the two readers of tav2segy's outside input: the
// TAV walk and the field map reader.
//
// Input: a first byte below 0x80 makes the rest a TAV file, walked twice,
// reading the samples and skipping them; both walks must find the same
// records with the same header words and stop at the same fault, and every
// record must fit the bytes. Any other first byte makes the rest a field map:
// every entry it accepts must name a field of the table that tav2segy does
// not fill itself, at most once, with values that fit the field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tav2segy/field_map.h"
#include "tavfile/tav_walk.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_tav: %s\n", what);
    std::abort();
}

struct Seen {
    std::int64_t number, offset;
    std::array<std::int16_t, tav::HEADER_WORDS> words;
    std::size_t samples;
};

tavfile::WalkResult walk(const std::string& bytes, tavfile::WalkSamples mode, std::vector<Seen>& seen) {
    std::istringstream in(bytes);
    return tavfile::walkTavFile(
        in,
        [&](const tavfile::TavRecord& record) {
            seen.push_back({record.number, record.offset, record.words, record.samples.size()});
            return tavfile::Visit::CONTINUE;
        },
        mode);
}

void checkWalk(const std::string& bytes) {
    std::vector<Seen> read, skipped;
    const tavfile::WalkResult full = walk(bytes, tavfile::WalkSamples::READ, read);
    const tavfile::WalkResult skip = walk(bytes, tavfile::WalkSamples::SKIP, skipped);
    if (full.records != skip.records || full.bytesWalked != skip.bytesWalked || full.fault != skip.fault ||
        full.faultRecord != skip.faultRecord || full.faultOffset != skip.faultOffset || full.faultText != skip.faultText)
        fail("the reading and the skipping walk differ");
    if (read.size() != skipped.size() || static_cast<std::int64_t>(read.size()) != full.records)
        fail("records visited differ from records counted");
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
        const Seen& r = read[i];
        if (r.words != skipped[i].words || r.offset != skipped[i].offset || r.number != static_cast<std::int64_t>(i + 1))
            fail("a record differs between the walks");
        if (r.offset != offset || skipped[i].samples != 0) fail("record offset or skipped samples wrong");
        if (r.samples != static_cast<std::size_t>(r.words[tav::WORD_SAMPLE_COUNT - 1])) fail("sample count wrong");
        offset += static_cast<std::int64_t>(tav::HEADER_BYTES + 4 * r.samples);
    }
    if (offset != full.bytesWalked || full.bytesWalked > static_cast<std::int64_t>(bytes.size()))
        fail("walked past the bytes");
    if (full.clean() && full.bytesWalked != static_cast<std::int64_t>(bytes.size())) fail("clean walk left bytes");
    if (!full.clean() && tavfile::describeFault(full).empty()) fail("fault without words");
}

void checkMap(const std::string& text) {
    tav2segy::MapError error;
    const auto map = tav2segy::parseFieldMap(text, error);
    if (!map) {
        if (error.line < 1 || error.text.empty()) fail("a refused map without its line");
        return;
    }
    std::set<int> fed;
    std::array<std::int16_t, tav::HEADER_WORDS> words{};
    for (const tav2segy::FieldEntry& entry : map->entries) {
        const auto field = segy::segyFieldAt(entry.field.start);
        if (!field || field->width != entry.field.width || segy::isOwnField(*field))
            fail("an entry names no field or an own field");
        if (!fed.insert(entry.field.start).second) fail("a field fed twice");
        if (entry.word < 0 || entry.word > tav::HEADER_WORDS) fail("a word out of range");
        for (const int value : {-32768, -1, 0, 1, 9, 32767}) {
            words.fill(static_cast<std::int16_t>(value));
            const std::int32_t out = entry.value(words);
            if (entry.field.width == 2 && (out < std::numeric_limits<std::int16_t>::min() || out > std::numeric_limits<std::int16_t>::max()))
                fail("a value does not fit its 2-byte field");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] < 0x80) checkWalk(rest);
    else checkMap(rest);
    return 0;
}
