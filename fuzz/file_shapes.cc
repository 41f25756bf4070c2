/*
 * Walks a file's bytes from offset 0 in units of a record, a packet or a line, and moves on only
 * once the current unit is sound. The first flaw ends the walk with a text that names it and the
 * offset where its unit starts. Reaching the end of the bytes gives nothing, so an empty file
 * passes.
 */
#include "fuzz/file_shapes.h"

#include "packets/packet_format.h"

namespace tolvar::fuzz {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string at(std::size_t offset) { return " at offset " + std::to_string(offset); }

}  // namespace

std::optional<std::string> game_file_flaw(std::string_view bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    std::size_t digits_end = offset;
    while (digits_end < bytes.size() && is_digit(bytes[digits_end])) ++digits_end;
    // Five digits are enough for 32767, and the cap keeps std::stoul below from meeting a number
    // it cannot hold.
    if (digits_end == offset || digits_end - offset > 5) return "no record length" + at(offset);
    if (bytes.substr(digits_end, 2) != "\r\n") return "no CR LF after the length" + at(offset);
    std::size_t length = std::stoul(std::string(bytes.substr(offset, digits_end - offset)));
    if (length > 32767) return "a length past 32767" + at(offset);
    if (digits_end - offset > 1 && bytes[offset] == '0') return "a leading zero" + at(offset);
    std::size_t data = digits_end + 2;
    // For "3\r\nab" the data starts at 3 and would end at 6, past the 5 bytes there are.
    if (data + length > bytes.size()) return "a record cut short" + at(offset);
    offset = data + length;
  }
  return std::nullopt;
}

std::optional<std::string> packet_file_flaw(std::string_view bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    taken_packet taken = take_packet(bytes, offset, packet_layout::outbound);
    if (taken.damage != packet_damage::none) return describe(taken.damage) + at(offset);
    offset = taken.next;
  }
  return std::nullopt;
}

std::optional<std::string> systems_list_flaw(std::string_view bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    std::size_t end = bytes.find("\r\n", offset);
    if (end == std::string_view::npos) return "a line without CR LF" + at(offset);
    std::string_view line = bytes.substr(offset, end - offset);
    // One minus sign is taken off, so "-1" passes while "-" alone leaves an empty line and is
    // refused.
    if (!line.empty() && line[0] == '-') line.remove_prefix(1);
    if (line.empty() || line.size() > 5) return "no node number" + at(offset);
    for (char c : line) {
      if (!is_digit(c)) return "a line that is not a node number" + at(offset);
    }
    offset = end + 2;
  }
  return std::nullopt;
}

}  // namespace tolvar::fuzz
