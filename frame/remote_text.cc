/*
 * Escapes remote bytes for display and copies the rest unchanged.
 */
#include "frame/remote_text.h"

namespace tolvar {

std::string shown_remote(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(bytes.size());
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (!shown_escaped(byte)) {
      shown += c;
      continue;
    }
    shown += "\\x";
    // The high four bits come first: byte 13 splits into 0 and 13, giving "0D".
    shown += HEX[byte >> 4];
    shown += HEX[byte & 15];
  }
  return shown;
}

}  // namespace tolvar
