/*
 * Gives digests their text form and checks it; the hashing is done by the class's other methods.
 */
#include "frame/content_digest.h"

namespace tolvar {

std::string content_digest::text_of(const std::uint8_t* digest) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  text.reserve(DIGEST_TEXT_SIZE);
  for (std::size_t i = 0; i < DIGEST_TEXT_SIZE / 2; ++i) {
    // High half first: the byte 0x3a becomes "3a".
    text.push_back(HEX[digest[i] >> 4]);
    text.push_back(HEX[digest[i] & 0xf]);
  }
  return text;
}

std::string digest_of(std::string_view bytes) {
  content_digest digest;
  digest.add(bytes);
  return digest.text();
}

bool is_digest_text(std::string_view text) {
  if (text.size() != DIGEST_TEXT_SIZE) return false;
  for (char c : text) {
    // Capitals are refused too, as text_of never writes them.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tolvar
