#pragma once
// The event log: every report of the program goes through `log_event`, which
// appends it to the host's NETDAT0.LOG in the log directory and, when asked,
// shows it on the console. The log is opened, appended to and closed for every
// message; CONFIG.DAT is read anew each time to find it.

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/clock.h"
#include "frame/version.h"

namespace tolvar {

inline constexpr std::uint16_t LOG_ABORT = 1;  // abort line, then the run ends (status 1)
inline constexpr std::uint16_t LOG_ERROR = 2;  // "Tolvarix Error(<code>): " in front of the text
inline constexpr std::uint16_t LOG_ECHO = 4;   // also shown on the console
// Stands on a line of its own: a line this run left open (the "  Recieving"
// line of a packet, waiting for what became of it) is ended first, in the
// log and on the console, wherever it is open.
inline constexpr std::uint16_t LOG_OWN_LINE = 8;

// An error entry begins "Tolvarix Error(<code>): "; programs that run this one
// find the code of a refusal in its output by these two pieces.
inline constexpr std::string_view ERROR_PREFIX_OPEN = "Tolvarix Error(";
inline constexpr std::string_view ERROR_PREFIX_CLOSE = "): ";

inline constexpr const char* LOG_FILE_NAME = "NETDAT0.LOG";

// Appends `text` (already formatted, line end included if it has one) to the
// log. `code` is read only with LOG_ERROR. With LOG_ABORT this does not
// return: it shows and logs "Aborted.." and ends the run. A log that cannot be
// opened ends the run with "Error in logfile!" on the console, whatever the
// flags.
void log_event(std::string_view code, std::string_view text, std::uint16_t flags);

// log_event with all three flags, for the callers that must be sure it does
// not return: the error is logged with its prefix and echoed, then the run ends.
[[noreturn]] void log_fatal(std::string_view code, std::string_view text);

// Opens a run's entries: an empty line, then the start line with the version
// and the local time of day. Neither is shown on the console.
void log_start(std::string_view version);

// "#Tolvarix: <version> <hh>:<mm>.<ss>" and CR LF, the hour padded to two
// places with a blank.
std::string format_start_line(std::string_view version, const time_of_day& time);

}  // namespace tolvar
