// SHA-256 by the system's BCrypt: Debian's cross-toolchain has no nettle.
// The algorithm's provider is opened once, for the program's life; each
// digest is a hash object of its own, and its text is taken from a
// duplicate, since finishing a hash ends it. With its arguments right, as
// here, BCrypt fails only for want of memory, and that is told as any
// allocation that fails is.
#include <windows.h>
// after windows.h, whose types it uses
#include <bcrypt.h>

#include <new>

#include "frame/content_digest.h"

namespace tolvar {
namespace {

constexpr ULONG SHA256_SIZE = 32;

BCRYPT_ALG_HANDLE sha256_provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      opened = nullptr;
    }
    return opened;
  }();
  if (provider == nullptr) throw std::bad_alloc();
  return provider;
}

}  // namespace

struct content_digest::state {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~state() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
  }
};

content_digest::content_digest() : state_(std::make_unique<state>()) {
  if (!BCRYPT_SUCCESS(
          ::BCryptCreateHash(sha256_provider(), &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    throw std::bad_alloc();
  }
}

content_digest::~content_digest() = default;
content_digest::content_digest(content_digest&& other) noexcept = default;
content_digest& content_digest::operator=(content_digest&& other) noexcept = default;

void content_digest::add(std::string_view bytes) {
  // BCrypt takes at most 4 GiB less one byte at a time.
  constexpr std::size_t LONGEST_PIECE = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += LONGEST_PIECE) {
    std::string_view piece = bytes.substr(at, LONGEST_PIECE);
    ::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data())),
                     static_cast<ULONG>(piece.size()), 0);
  }
  length_ += bytes.size();
}

std::string content_digest::text() const {
  state copy;
  if (!BCRYPT_SUCCESS(::BCryptDuplicateHash(state_->hash, &copy.hash, nullptr, 0, 0))) {
    throw std::bad_alloc();
  }
  std::uint8_t digest[SHA256_SIZE];
  ::BCryptFinishHash(copy.hash, digest, SHA256_SIZE, 0);
  return text_of(digest);
}

}  // namespace tolvar
