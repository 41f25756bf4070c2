/*
 * Lays out test packets and record bytes, and parses such bytes back strictly. Both parsers walk
 * an offset from item to item and give up everything parsed so far at the first malformed one.
 * Empty input yields an empty list, not nullopt.
 */
#include "robust/file_contents.h"

namespace tolvar::testing {

std::string inbound_packet(std::string_view id, std::string_view type, std::uint16_t request,
                           std::uint16_t key, std::string_view text, std::uint16_t from_node) {
  net_header net;
  net.to_node = 10;
  net.from_node = from_node;
  net.message_type = GAME_MESSAGE_TYPE;
  net.minor_type = 1;
  net.sent_time = 1700000000;
  // Counts the game header as well as the text, but not the net header.
  net.body_length = static_cast<std::uint32_t>(GAME_HEADER_SIZE + text.size());
  game_header game;
  set_field_string(game.game_id, id);
  set_field_string(game.game_type, type);
  game.encode_key = key;
  game.request = request;
  return lay_out_packet(net, {}, game, text);
}

std::optional<std::vector<packet>> packets_of(std::string_view bytes) {
  std::vector<packet> packets;
  for (std::size_t offset = 0; offset < bytes.size();) {
    taken_packet taken = take_packet(bytes, offset, packet_layout::outbound);
    if (taken.damage != packet_damage::none) return std::nullopt;
    packets.push_back(taken.value);
    offset = taken.next;
  }
  return packets;
}

std::optional<std::vector<std::string>> records_of(std::string_view bytes) {
  std::vector<std::string> records;
  for (std::size_t offset = 0; offset < bytes.size();) {
    std::size_t line_end = bytes.find("\r\n", offset);
    // Refusing an empty line and more than five characters keeps std::stoul below from throwing on
    // no digits or on overflow.
    if (line_end == std::string_view::npos || line_end == offset || line_end - offset > 5) {
      return std::nullopt;
    }
    std::string_view digits = bytes.substr(offset, line_end - offset);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::size_t length = std::stoul(std::string(digits));
    std::size_t data = line_end + 2;
    // For "4\r\nmove", data is 3 and 3 + 4 equals the size 7, so the record just fits and the loop
    // ends.
    if (data + length > bytes.size()) return std::nullopt;
    records.emplace_back(bytes.substr(data, length));
    offset = data + length;
  }
  return records;
}

// Reads back through records_of up to 99999 bytes; a six-digit length is refused there.
std::string record(std::string_view data) {
  return std::to_string(data.size()) + "\r\n" + std::string(data);
}

}  // namespace tolvar::testing
