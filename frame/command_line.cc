/*
 * Joins the arguments with single blanks in one pass, the first quoted by its own rule and the
 * others by the helper.
 */
#include "frame/command_line.h"

namespace tolvar {
namespace {

void append_quoted(std::string& line, const std::string& argument) {
  // An empty argument needs its quotes, or the split would lose it.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  // Held back until the next character shows how many to write: one before a quote becomes three,
  // one before a letter stays one.
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  // Before the closing quote they are escapes too.
  line.append(2 * backslashes, '\\');
  line += '"';
}

}  // namespace

std::optional<std::string> command_line_of(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    // A NUL would end the line there for whoever reads it as a C string.
    if (argument.find('\0') != std::string::npos) return std::nullopt;
    if (i == 0) {
      if (argument.find('"') != std::string::npos) return std::nullopt;
      bool blank = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
      line += blank ? '"' + argument + '"' : argument;
      continue;
    }
    line += ' ';
    append_quoted(line, argument);
  }
  return line;
}

}  // namespace tolvar
