#pragma once
// PICKS put in place: the whole text made first, then written through the
// SEG-Y room's output target (a temporary file beside PICKS, synced and
// renamed; standard output, a device or a pipe written directly).
#include <ostream>
#include <span>
#include <string>

#include "platform/platform.h"

namespace tavpick {

// A stop before anything is written: the one line, then the end by the
// signal. out names PICKS (empty: none asked).
[[noreturn]] void stopBeforeWriting(const std::string& out, std::ostream& err);
// Ends the run by a pending stop request, as stopBeforeWriting does.
void stopWhenAsked(const std::string& out, std::ostream& err);

// Writes text to out ("-": standard output); the exit status (0, 1, or 2
// for a PICKS that is one of the inputs), every failure told on err and
// PICKS then as it was. A stop meanwhile ends the program.
int writePicksText(const std::string& out, const std::string& text, std::span<const platform::FileStatus> inputs,
                   std::ostream& err);

}  // namespace tavpick
