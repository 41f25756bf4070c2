#pragma once
// The identity of bytes by their content: SHA-256 (nettle on POSIX systems,
// the system's BCrypt on Windows). An inbound file
// comes from a remote peer, and a file the node takes for one it received
// before is skipped; with a non-cryptographic hash a peer could craft other
// bytes with the same value and have them skipped, a loss. No one can craft a
// second file with a given SHA-256.
//
// The digest is taken incrementally, so that one pass over a file gives the
// digest of the whole and of any prefix on the way (a file that grew after it
// was handed over is recognised by the digest of its first bytes), and bytes
// added later extend it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tolvar {

// A digest in its text form: 64 lowercase hexadecimal digits.
inline constexpr std::size_t DIGEST_TEXT_SIZE = 64;

class content_digest {
 public:
  content_digest();
  ~content_digest();
  content_digest(content_digest&& other) noexcept;
  content_digest& operator=(content_digest&& other) noexcept;

  void add(std::string_view bytes);
  // How many bytes have been added.
  std::uint64_t length() const { return length_; }
  // The digest of every byte added so far; more may be added afterwards.
  std::string text() const;

 private:
  // The digest's 32 bytes in their text form.
  static std::string text_of(const std::uint8_t* digest);

  // The running hash, as each system's source keeps it.
  struct state;
  std::unique_ptr<state> state_;
  std::uint64_t length_ = 0;
};

// The digest of `bytes` alone.
std::string digest_of(std::string_view bytes);

// Whether `text` has the form of a digest's text.
bool is_digest_text(std::string_view text);

}  // namespace tolvar
