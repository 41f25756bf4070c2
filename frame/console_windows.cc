// The console on Windows: the standard handles, written in full by
// WriteFile, byte for byte. The C runtime's streams, which would turn each
// LF into CR LF, are not used by the program; the tools, which write through
// them, put them in binary mode first.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "frame/console.h"

namespace tolvar {
namespace {

bool write_in_full_to(DWORD standard, std::string_view text) {
  HANDLE handle = ::GetStdHandle(standard);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  while (!text.empty()) {
    DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

// A console that cannot be written to (closed, a full pipe) is not a reason
// to stop handling packets: the log holds the same messages.
void console_write(std::string_view text) { (void)write_in_full_to(STD_OUTPUT_HANDLE, text); }

bool standard_output_write(std::string_view text) {
  return write_in_full_to(STD_OUTPUT_HANDLE, text);
}

void make_standard_streams_binary() {
  for (std::FILE* stream : {stdin, stdout, stderr}) (void)::_setmode(::_fileno(stream), _O_BINARY);
}

void error_console_write(std::string_view text) { (void)write_in_full_to(STD_ERROR_HANDLE, text); }

}  // namespace tolvar
