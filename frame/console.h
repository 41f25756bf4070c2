#pragma once
// The console is written to and never read. Each message goes out in one
// write, unbuffered, so that its bytes stand in order with whatever a codec
// program started by this run prints to the same terminal.

#include <string_view>

namespace tolvar {

void console_write(std::string_view text);

// Standard output written in full for a tool whose output is its result:
// whether every byte went out.
bool standard_output_write(std::string_view text);

// Puts the C runtime's standard streams (std::cout and the like, which the
// tools write through) in binary mode, so that a "\n" goes out as itself
// and not as CR LF; nothing to do on POSIX, where every stream is binary.
void make_standard_streams_binary();

// Standard error, where a person reads what went wrong in detail; written in
// one write, and never read by the host.
void error_console_write(std::string_view text);

}  // namespace tolvar
