// The console on POSIX: the standard descriptors, written in full.

#include <unistd.h>

#include "frame/console.h"
#include "frame/files.h"

namespace tolvar {

void console_write(std::string_view text) {
  // A console that cannot be written to (closed, a full pipe) is not a reason
  // to stop handling packets: the log holds the same messages.
  (void)write_in_full(STDOUT_FILENO, text);
}

bool standard_output_write(std::string_view text) { return write_in_full(STDOUT_FILENO, text); }

void make_standard_streams_binary() {}

void error_console_write(std::string_view text) { (void)write_in_full(STDERR_FILENO, text); }

}  // namespace tolvar
