// The console on Windows: the standard handles, written in full by
// WriteFile, byte for byte; the C runtime's streams, which would turn each
// LF into CR LF, are never used.

#include <windows.h>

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

void error_console_write(std::string_view text) { (void)write_in_full_to(STD_ERROR_HANDLE, text); }

}  // namespace tolvar
