#pragma once
// Reading a decimal number that a file or an argument holds, other than by
// the program's own number rule for options and text lines (frame/numbers.h,
// which takes blanks, a sign and any number of digits modulo 65536): here a
// number is ASCII digits only, no blank, no sign, within its type's range.
// std::from_chars does the reading, and says exactly how far it read.

#include <charconv>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tolvar {

// Takes the digits at the front of `text` off it and gives their value;
// nothing, with `text` as it was, when it begins with no digit or the value
// does not fit `Number`.
template <typename Number>
std::optional<Number> take_decimal(std::string_view& text) {
  static_assert(std::is_unsigned_v<Number>, "a decimal here has no sign");
  Number value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The value of `text` when it is digits and nothing else, and fits `Number`.
template <typename Number>
std::optional<Number> parse_decimal(std::string_view text) {
  std::optional<Number> value = take_decimal<Number>(text);
  if (!text.empty()) return std::nullopt;
  return value;
}

}  // namespace tolvar
