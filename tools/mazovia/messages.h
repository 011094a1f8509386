// What the program says on standard error, as "mazovia: ..." lines.
#pragma once

#include <string>

namespace mazovia {

// The exit code of a run that complained of a file it could not read,
// convert or write.
constexpr int failure = 1;

// Writes the message; false, for the functions that stop there. The file
// names and arguments that a message quotes could hold hidden characters and
// bytes that are not UTF-8: they are shown as \xNN instead of moving the
// cursor or changing the terminal.
bool complain(const std::string& message);

}  // namespace mazovia
