#pragma once
// Every multi-byte number in the files this program shares with the host and
// with other nodes is stored least-significant byte first, whatever the
// machine's own order. These helpers are the only place that knows it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvar {

inline void put_u16le(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

inline void put_u32le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Overwrites the two bytes at `at` of a record laid out in place; the
// record must already reach that far.
inline void put_u16le_at(std::string& out, std::size_t at, std::uint16_t value) {
  if (at + 2 > out.size()) throw std::out_of_range("put_u16le_at past the end of the record");
  out[at] = static_cast<char>(value & 0xff);
  out[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

// The readers take the position explicitly and never read past the end of
// `bytes`: a missing byte reads as zero, so a short input cannot run off the
// buffer. Callers that must tell a short input apart check the size first.
inline std::uint8_t get_u8(std::string_view bytes, std::size_t at) {
  return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
}

inline std::uint16_t get_u16le(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(get_u8(bytes, at) | (get_u8(bytes, at + 1) << 8));
}

inline std::uint32_t get_u32le(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(get_u16le(bytes, at)) |
         (static_cast<std::uint32_t>(get_u16le(bytes, at + 2)) << 16);
}

// A text field of a record laid out in place: its bytes up to the first NUL,
// or to the end of `bytes`; empty past the end.
inline std::string_view nul_ended_text_at(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return {};
  std::string_view rest = bytes.substr(at);
  return rest.substr(0, rest.find('\0'));
}

// Writes `value` and its ending NUL at `at` of a record laid out in place,
// which must already reach that far.
inline void put_nul_ended_text_at(std::string& out, std::size_t at, const std::string& value) {
  out.replace(at, value.size() + 1, value.c_str(), value.size() + 1);
}

}  // namespace tolvar
