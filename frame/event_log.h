#pragma once
// The event log: every entry of the program is appended by `log_event` to the
// host's NETDAT0.LOG in the log directory and, when asked, shown on the
// console. Each entry is one write to the file at the log's path, found
// through CONFIG.DAT for each entry; the descriptor is kept between entries
// while that path still names the same file.
//
// Only frame/messages.cc calls log_event: every other place names a message
// of its tables, which give the text and the flags.

#include <cstdint>
#include <string_view>

#include "frame/messages.h"

namespace tolvar {

inline constexpr const char* LOG_FILE_NAME = "NETDAT0.LOG";

// Appends `text` (already formatted, line end included if it has one) to the
// log, behind the error prefix with LOG_ERROR (`code` is read only then).
// With LOG_ABORT this does not return: it shows and logs the abort line and
// ends the run. A log that cannot be opened ends the run with "Error in
// logfile!" on the console, whatever the flags.
void log_event(std::string_view code, std::string_view text, std::uint16_t flags);

// Closes the log kept open between entries; the next entry opens it again.
// For a process that goes on once it is done with a node's folder (the
// tests, which remove it: on Windows the name of a file that is still open
// stays until it is closed).
void close_kept_log();

}  // namespace tolvar
