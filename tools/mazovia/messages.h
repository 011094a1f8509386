// What the program says on standard error, as "mazovia: ..." lines.
#pragma once

#include <string>

namespace mazovia {

// The exit code of a run that complained of a file it could not read,
// convert or write.
constexpr int failure = 1;

// Text as it may go to a terminal: the file names and arguments that a
// message quotes could hold hidden characters and bytes that are not UTF-8,
// which are shown as \xNN instead of moving the cursor or changing the
// terminal.
std::string printable(const std::string& text);

// Writes the message, printable; false, for the functions that stop there.
bool complain(const std::string& message);

}  // namespace mazovia
