#pragma once
// The program's entry: the banner, the run's start line in the log, then the
// usage text, send mode or receive mode, chosen by the first argument.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar {

// The eleven lines shown when the program has no arguments, CR LF each.
extern const char* const USAGE_TEXT;

// The net number of receive mode: the decimal value of the second argument
// with its first character, whatever it is, skipped.
std::int16_t net_number_from_argument(std::string_view argument);

// What `tolvar -h` and `tolvar --help` show, LF ended: both modes, the
// options, the exit statuses and where the manual is.
std::string help_text();

// Runs the program on its command line (`args[0]` is the program's name) and
// gives the exit status: 0 for a run without a fatal message, 1 for receive
// mode without a net number. A fatal message ends the run by throwing
// `run_ended` (frame/run_end.h), which main turns into the exit status.
int run_program(const std::vector<std::string>& args);

}  // namespace tolvar
