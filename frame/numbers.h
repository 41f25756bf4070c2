#pragma once
// The program's one rule for decimal numbers, in arguments and in text files:
// leading white space (blank, tab, LF, VT, FF, CR) is skipped, then an
// optional '+' or '-', then decimal digits up to the first other byte. No
// digits give 0. The value is kept modulo 65536, so "-1" and "65535" read
// alike. Node numbers and lengths are written back as signed 16-bit decimals.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvar {

// Inline: a systems list is read by it line by line, tens of thousands of
// lines for a broadcast.
inline std::uint16_t read_number(std::string_view text) {
  std::size_t at = 0;
  auto is_number_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (at < text.size() && is_number_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // Unsigned arithmetic wraps modulo 2^32, a multiple of 65536, so the low
  // 16 bits come out right however many digits there are.
  std::uint32_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::uint16_t>(value);
}

// The 16 bits as a signed decimal: 65535 gives "-1", 32768 gives "-32768".
std::string signed16_decimal(std::uint16_t value);

}  // namespace tolvar
