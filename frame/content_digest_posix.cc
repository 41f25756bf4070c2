// SHA-256 by nettle.
#include <nettle/sha2.h>

#include "frame/content_digest.h"

namespace tolvar {

struct content_digest::state {
  sha256_ctx hash;
};

content_digest::content_digest() : state_(std::make_unique<state>()) { sha256_init(&state_->hash); }

content_digest::~content_digest() = default;
content_digest::content_digest(content_digest&& other) noexcept = default;
content_digest& content_digest::operator=(content_digest&& other) noexcept = default;

void content_digest::add(std::string_view bytes) {
  sha256_update(&state_->hash, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  length_ += bytes.size();
}

std::string content_digest::text() const {
  // Taking the digest resets the state, so it is taken from a copy.
  sha256_ctx copy = state_->hash;
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&copy, sizeof digest, digest);
  return text_of(digest);
}

}  // namespace tolvar
