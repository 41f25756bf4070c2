#pragma once
// Windows only, for the platform layer's *_windows.cc sources (and the tests'
// own platform support, which expects the reasons they give): the system's
// wide-character text and our UTF-8 met at the edges, and the system's reason
// for an error in words.

#include <string>
#include <string_view>

namespace tolvar {

// UTF-8 to UTF-16 and back; bytes that are not UTF-8 become U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

// The system's text for error `code` (a GetLastError value), with its number.
std::string windows_error_text(unsigned long code);

}  // namespace tolvar
