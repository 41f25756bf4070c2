#include "frame/windows_text.h"

#include <windows.h>

namespace tolvar {

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
  }
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          size, nullptr, nullptr);
  }
  return narrow;
}

namespace {

// The system's texts hold inserts ("%1 is not a valid Win32 application")
// that it fills only from arguments we never give it. Each stands for the
// thing the failure concerned, which our message has named just before the
// reason ("cannot start P: ..."): "it" takes its place, so that the text
// reads whole without naming that thing twice. "%n" is a line break, "%%"
// and the like the character itself; "%0" ends the text.
std::string without_inserts(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (c != '%' || at + 1 == text.size()) {
      plain.push_back(c);
      continue;
    }
    char next = text[at + 1];
    if (next >= '1' && next <= '9') {
      ++at;
      while (at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9') ++at;
      // A printf-like form of the insert, "%1!d!", goes with it.
      if (at + 1 < text.size() && text[at + 1] == '!') {
        std::size_t form_end = text.find('!', at + 2);
        if (form_end != std::string_view::npos) at = form_end;
      }
      plain += "it";
    } else if (next == '0') {
      break;
    } else {
      plain.push_back(next == 'n' ? ' ' : next);
      ++at;
    }
  }
  return plain;
}

}  // namespace

std::string windows_error_text(unsigned long code) {
  wchar_t* words = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::string text = length > 0 ? without_inserts(utf8_from_wide({words, length})) : std::string();
  if (words != nullptr) ::LocalFree(words);
  // One line, without the full stop and line end the system's texts close
  // with, so that our own words can follow it.
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = "system error";
  return text + " (error " + std::to_string(code) + ")";
}

}  // namespace tolvar
