#pragma once
#include <cstdio>
#include <optional>
#include <string>

namespace core {
struct Console;
}  // namespace core

namespace keywords {

struct KeywordTable;

constexpr const char* KEYWORD_FILE_NAME = "tavKEYWO.RD";

// Where the keyword file is looked for: the current directory, then PATH,
// then where the installed program keeps its own.
struct KeywordSearch {
    std::string currentDirectory;
    std::optional<std::string> pathVariable;  // absent when PATH is not set
    std::string installedDirectory;           // empty: not searched
};

KeywordSearch keywordSearchFromEnvironment();

// The path of the keyword file in the current directory or along PATH,
// after the doubled-separator repair; empty when it was not found there.
std::string locateKeywordFile(const KeywordSearch& search);

// Reads the keyword file's lines into the table. Ends the program (status 1)
// on a line too long, or a file the table cannot hold.
void readKeywordLines(std::FILE* file, KeywordTable& table, core::Console& console);

// Finds and loads the keyword file, at last in the installed directory (and
// then names it in one line); ends the program (status 1) when it is missing
// or cannot be loaded. Gives the file's full name.
std::string loadKeywordFile(KeywordTable& table, const KeywordSearch& search, core::Console& console);

// Loads exactly the named keyword file, with no search; ends the program
// (status 1) with one line naming it when it is missing or unreadable.
// Gives the file's full name.
std::string loadNamedKeywordFile(KeywordTable& table, const std::string& path, core::Console& console);

}  // namespace keywords
