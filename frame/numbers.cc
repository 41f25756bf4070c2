/*
 * Formats 16-bit values as signed decimals, the top bit giving the sign.
 */
#include "frame/numbers.h"

namespace tolvar {
std::string signed16_decimal(std::uint16_t value) {
  return std::to_string(static_cast<std::int16_t>(value));
}

}  // namespace tolvar
