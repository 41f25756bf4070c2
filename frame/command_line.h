#pragma once
// Windows hands a program one command line, not an argument vector; the
// program's C runtime splits it again. An argument vector becomes a command
// line that the usual runtime splits back into exactly the same arguments:
//
//   - an argument with no blank, tab, line feed, vertical tab or quote, and
//     not empty, stands as it is;
//   - any other is put in quotes; inside them a quote is written \" and the
//     backslashes just before a quote, or before the closing quote, are
//     doubled (other backslashes stand as they are);
//   - the first argument, the program's name, is read by other rules (no
//     escapes, up to the next quote): it is put in quotes when it has a blank
//     or a tab, and one with a quote in it cannot be passed at all.
//
// The arguments are taken as UTF-8 and left so; the caller widens the line.

#include <optional>
#include <string>
#include <vector>

namespace tolvar {

// The longest command line Windows accepts, in UTF-16 units with its end.
inline constexpr std::size_t LONGEST_COMMAND_LINE = 32767;

// The command line for `argv`, or nothing when its first argument holds a
// quote or any argument holds a NUL.
std::optional<std::string> command_line_of(const std::vector<std::string>& argv);

}  // namespace tolvar
