#include "frame/content_digest.h"

namespace tolvar {

content_digest::content_digest() { sha256_init(&state_); }

void content_digest::add(std::string_view bytes) {
  sha256_update(&state_, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  length_ += bytes.size();
}

std::string content_digest::text() const {
  // Taking the digest resets the state, so it is taken from a copy.
  sha256_ctx copy = state_;
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&copy, sizeof digest, digest);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  text.reserve(DIGEST_TEXT_SIZE);
  for (std::uint8_t byte : digest) {
    text.push_back(HEX[byte >> 4]);
    text.push_back(HEX[byte & 0xf]);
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
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tolvar
