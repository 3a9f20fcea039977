#include "keywords/keyword_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "cli/letter_case.h"
#include "cli/number_text.h"
#include "core/console.h"
#include "core/program_stop.h"
#include "tav/tav_layout.h"
#include "keywords/keyword_table.h"
#include "keywords/text_fields.h"
#include "platform/platform.h"

namespace keywords {

namespace {

// pathStatus yields a true value on failure, so a name that cannot be examined counts as no file.
bool isRegularFile(const std::string& path) {
    platform::FileStatus status;
    return !platform::pathStatus(path, status) && status.type == platform::FileType::REGULAR;
}

bool endsInSeparator(const std::string& directory) {
    return !directory.empty() && (directory.back() == '/' || directory.back() == platform::DIRECTORY_SEPARATOR);
}

// The directory must not be empty, or the result would start at the root. One that already ends in
// a separator, such as / itself, gets no second one.
std::string joinPath(const std::string& directory, const std::string& name) {
    if (endsInSeparator(directory)) return directory + name;
    return directory + platform::DIRECTORY_SEPARATOR + name;
}

// The keyword file in one directory: its exact name first, then the same
// name in other letter cases (the alphabetically first, for a repeatable run).
std::string findInDirectory(const std::string& directory) {
    const std::string exact = joinPath(directory, KEYWORD_FILE_NAME);
    if (isRegularFile(exact)) return exact;
    std::string found;
    std::vector<std::string> names;
    if (!platform::listDirectory(directory, names)) {
        for (const std::string& name : names) {
            if (!cli::equalsIgnoringCase(name, KEYWORD_FILE_NAME) || (!found.empty() && name >= found)) continue;
            if (isRegularFile(joinPath(directory, name))) found = name;
        }
    }
    return found.empty() ? std::string() : joinPath(directory, found);
}

[[noreturn]] void refuseKeywordFile(core::Console& console) {
    console.message("The keyword file cannot be used as it stands; no input has been read.\n");
    core::endProgram(console, 1);
}

bool isAbsolute(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == platform::DIRECTORY_SEPARATOR)) return true;
    // C:\x counts as absolute, C:x does not.
    return platform::WINDOWS && path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// A PATH piece or a named file may be relative.
std::string fullName(const std::string& path, const std::string& currentDirectory) {
    if (isAbsolute(path)) return path;
    std::string directory = currentDirectory;
    // The search stores "." when the directory could not be named, so the name is asked for once
    // more here.
    if (directory.empty() || directory == ".") platform::currentDirectory(directory);
    if (directory.empty()) return path;
    std::string_view rest = path;
    // In /data, ./sub/k becomes /data/sub/k; a leading ../ is kept as it stands.
    while (rest.size() >= 2 && rest[0] == '.' && (rest[1] == '/' || rest[1] == platform::DIRECTORY_SEPARATOR))
        rest.remove_prefix(2);
    return joinPath(directory, std::string(rest));
}

// Fields are cut at blanks, so the line's CR LF sticks to the last field or, after a blank, forms
// a field of its own. An empty field passes too.
bool isLineEnd(std::string_view field) { return field.find_first_not_of("\r\n") == std::string_view::npos; }

}  // namespace

KeywordSearch keywordSearchFromEnvironment() {
    KeywordSearch search;
    // A directory that cannot be named (deleted, or above an unreadable
    // one) is still the current one: it is searched as ".".
    if (platform::currentDirectory(search.currentDirectory)) search.currentDirectory = ".";
    search.pathVariable = platform::environmentVariable("PATH");
#ifdef SEG2TAV_KEYWORD_DIRECTORY
    search.installedDirectory = SEG2TAV_KEYWORD_DIRECTORY;
#else
    search.installedDirectory = platform::executableDirectory();
#endif
    return search;
}

std::string locateKeywordFile(const KeywordSearch& search) {
    std::string path = findInDirectory(search.currentDirectory);
    if (path.empty() && search.pathVariable) {
        std::string_view pieces = *search.pathVariable;
        while (path.empty() && !pieces.empty()) {
            const std::size_t separator = pieces.find(platform::PATH_LIST_SEPARATOR);
            const std::string_view piece = pieces.substr(0, separator);
            pieces = separator == std::string_view::npos ? std::string_view() : pieces.substr(separator + 1);
            // An empty piece is skipped; by POSIX custom it means the current directory, which has
            // been searched already.
            if (!piece.empty()) path = findInDirectory(std::string(piece));
        }
    }
    // A doubled separator (the last one, not at the start) becomes one.
    const std::size_t doubled = path.rfind("//");
    if (doubled != std::string::npos && doubled > 0) path.erase(doubled, 1);
    if constexpr (platform::WINDOWS) {
        // Two backslashes at the very start introduce a network path on Windows and must survive.
        const std::size_t doubledBackslash = path.rfind("\\\\");
        if (doubledBackslash != std::string::npos && doubledBackslash > 0) path.erase(doubledBackslash, 1);
    }
    return path;
}

void readKeywordLines(std::FILE* file, KeywordTable& table, core::Console& console) {
    std::string line;
    int position = 0;
    int lineNumber = 0;
    for (;;) {
        line.clear();
        int c = 0;
        // CR LF counts as one character, as a text-mode read on Windows
        // sees it: a line Notepad saved fits as the same line with LF does.
        const auto counted = [&line] {
            const bool crlf = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
            return line.size() - (crlf ? 1 : 0);
        };
        while ((c = std::fgetc(file)) != EOF) {
            line.push_back(static_cast<char>(c));
            if (c == '\n' || line.size() > MAX_KEYWORD_LINE + 1) break;
        }
        if (counted() > MAX_KEYWORD_LINE) {
            console.print("String too long!\n");
            core::endProgram(console, 1);
        }
        if (line.empty()) break;
        ++lineNumber;
        if (line[0] == '*') continue;

        std::vector<std::string_view> fields;
        std::string_view rest = line;
        while (const auto field = nextField(rest)) fields.push_back(*field);
        // A blank line, or one of blanks, holds no entry.
        if (fields.empty() || (fields.size() == 1 && isLineEnd(fields[0]))) continue;

        if (fields.size() < 3) {
            console.message("Keyword file line %d: a keyword, a function code and a header word are needed.\n",
                            lineNumber);
            refuseKeywordFile(console);
        }
        if (position == MAX_KEYWORD_ENTRIES) {
            console.message("Keyword file line %d: the table holds %d entries at most.\n", lineNumber,
                            MAX_KEYWORD_ENTRIES);
            refuseKeywordFile(console);
        }
        if (fields[0].size() > MAX_KEYWORD_LENGTH) {
            console.message("Keyword file line %d: a keyword has %zu characters at most.\n", lineNumber,
                            MAX_KEYWORD_LENGTH);
            refuseKeywordFile(console);
        }
        // A blank before the line end reads one more factor, 0.0; past the
        // tenth such a field is dropped rather than refused.
        std::size_t factorFields = fields.size() - 3;
        if (factorFields > MAX_FACTORS && isLineEnd(fields.back())) --factorFields;
        if (factorFields > MAX_FACTORS) {
            console.message("Keyword file line %d: an entry has %d factors at most.\n", lineNumber, MAX_FACTORS);
            refuseKeywordFile(console);
        }

        KeywordEntry& entry = table.entries[static_cast<std::size_t>(position)];
        entry.keyword = std::string(fields[0]);
        entry.functionCode = cli::readInteger16(fields[1]);
        entry.headerWord = cli::readInteger16(fields[2]);
        for (std::size_t k = 0; k < factorFields; ++k) entry.factors[k] = cli::readReal(fields[3 + k]);

        const int lastWord = entry.headerWord + (entry.functionCode == KW_TRIPLE ? 2 : 0);
        const bool writesWords = entry.functionCode >= KW_SCALED && entry.functionCode <= KW_TRACE_TYPE;
        if (writesWords && (entry.headerWord < 1 || lastWord > 120)) {
            const int outside = entry.headerWord < 1 ? entry.headerWord : (entry.headerWord > 120 ? entry.headerWord : 121);
            console.message("Keyword file line %d: header word %d lies outside 1 to 120 and is never written.\n",
                            lineNumber, outside);
        }
        // Word 58 tells a reader how many samples follow each header, so
        // the converter always sets it last.
        if (writesWords && entry.headerWord <= tav::WORD_SAMPLE_COUNT && lastWord >= tav::WORD_SAMPLE_COUNT)
            console.message("Keyword file line %d: header word 58 is the sample count, set by the converter on every "
                            "record; this entry is overridden there.\n",
                            lineNumber);
        ++position;
    }
    table.count = static_cast<std::int16_t>(position);
}

namespace {

// After the dialogue's own line, on standard error: where the file was
// looked for, in order, and the two ways out.
void tellWhereItWasLookedFor(const KeywordSearch& search, core::Console& console) {
    std::string places = "the working folder";
    if (search.currentDirectory != ".") places += " (" + search.currentDirectory + ")";
    if (search.pathVariable) places += ", then each folder of PATH";
    if (!search.installedDirectory.empty()) places += ", then " + search.installedDirectory;
    console.flush();
    std::fprintf(console.errors,
                 "%s was looked for in %s: give one with --keywords FILE, or copy one into the working folder, "
                 "such as a clone's share/%s\n",
                 KEYWORD_FILE_NAME, places.c_str(), KEYWORD_FILE_NAME);
    std::fflush(console.errors);
}

void readAndCloseKeywordFile(std::FILE* file, KeywordTable& table, core::Console& console) {
    try {
        readKeywordLines(file, table, console);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
}

}  // namespace

std::string loadKeywordFile(KeywordTable& table, const KeywordSearch& search, core::Console& console) {
    std::string path = locateKeywordFile(search);
    // Where the installed programs keep it: found there, it is named, since
    // the user may not know that a keyword file came with them.
    const bool installed = path.empty() && !search.installedDirectory.empty();
    if (installed) path = findInDirectory(search.installedDirectory);
    std::FILE* file = path.empty() ? nullptr : platform::openStream(path, "rb");
    if (file == nullptr) {
        console.print("tav keyword file  tavKEYWO.RD  not found. Can not continue\n");
        tellWhereItWasLookedFor(search, console);
        core::endProgram(console, 1);
    }
    if (installed) console.message("Using the keyword file installed with the program: %s\n", path.c_str());
    readAndCloseKeywordFile(file, table, console);
    return fullName(path, search.currentDirectory);
}

std::string loadNamedKeywordFile(KeywordTable& table, const std::string& path, core::Console& console) {
    platform::FileStatus status;
    std::FILE* file = nullptr;
    std::string reason;
    if (const platform::Error error = platform::pathStatus(path, status))
        reason = error.kind == platform::ErrorKind::NOT_FOUND ? "not found" : "cannot be read (" + error.text + ")";
    else if (status.type != platform::FileType::REGULAR)
        reason = "is not a regular file";
    else if ((file = platform::openStream(path, "rb")) == nullptr)
        reason = std::string("cannot be read (") + std::strerror(errno) + ")";
    if (file == nullptr) {
        console.message("tav keyword file  %s  %s. Can not continue\n", path.c_str(), reason.c_str());
        core::endProgram(console, 1);
    }
    readAndCloseKeywordFile(file, table, console);
    return fullName(path, std::string());
}

}  // namespace keywords
