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

std::uint16_t read_number(std::string_view text);

// The 16 bits as a signed decimal: 65535 gives "-1", 32768 gives "-32768".
std::string signed16_decimal(std::uint16_t value);

}  // namespace tolvar
