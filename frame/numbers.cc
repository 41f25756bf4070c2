#include "frame/numbers.h"

namespace tolvar {
namespace {

bool is_number_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::uint16_t read_number(std::string_view text) {
  std::size_t at = 0;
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

std::string signed16_decimal(std::uint16_t value) {
  return std::to_string(static_cast<std::int16_t>(value));
}

}  // namespace tolvar
