/*
 * Builds test packets from defaults that chained setters change. The setters only store values;
 * the list count and body length are worked out when net() or bytes() is called, so the order of
 * the setters does not matter. bytes() uses the real packet layout unless a test has forced a body
 * length, and then joins the parts itself.
 */
#include "support/test_packet.h"

#include <stdexcept>

#include "frame/byte_order.h"
#include "support/node_dir.h"

namespace tolvar::testing {

// The list count and body length are not set here, because net() fills them in.
test_packet::test_packet() {
  net_.to_node = node_layout::NODE;
  net_.from_node = 5;
  net_.message_type = GAME_MESSAGE_TYPE;
  net_.minor_type = 1;
  net_.sent_time = 1700000000;  // 2023-11-14 22:13:20 UTC
  game_id("Chess");
  game_type("Board");
  game_.request = REQ_NONE;
}

test_packet& test_packet::to_node(std::uint16_t value) {
  net_.to_node = value;
  return *this;
}

test_packet& test_packet::to_user(std::uint16_t value) {
  net_.to_user = value;
  return *this;
}

test_packet& test_packet::from_node(std::uint16_t value) {
  net_.from_node = value;
  return *this;
}

test_packet& test_packet::from_user(std::uint16_t value) {
  net_.from_user = value;
  return *this;
}

test_packet& test_packet::message_type(std::uint16_t value) {
  net_.message_type = value;
  return *this;
}

test_packet& test_packet::minor_type(std::uint16_t value) {
  net_.minor_type = value;
  return *this;
}

test_packet& test_packet::sent_time(std::uint32_t value) {
  net_.sent_time = value;
  return *this;
}

test_packet& test_packet::reserved(std::uint16_t value) {
  net_.reserved = value;
  return *this;
}

test_packet& test_packet::node_list(std::vector<std::uint16_t> nodes) {
  node_list_ = std::move(nodes);
  return *this;
}

// Any value set here, even the true length, makes bytes() leave the checked layout and join the
// parts itself.
test_packet& test_packet::body_length(std::uint32_t value) {
  body_length_ = value;
  return *this;
}

// A name is written into a field of zeros: nothing of an earlier name stays
// behind its NUL.
test_packet& test_packet::game_id(std::string_view value) {
  game_.game_id = name_field{};
  if (!set_field_string(game_.game_id, value)) throw std::invalid_argument("game ID too long");
  return *this;
}

test_packet& test_packet::game_type(std::string_view value) {
  game_.game_type = name_field{};
  if (!set_field_string(game_.game_type, value)) throw std::invalid_argument("game type too long");
  return *this;
}

// Stores the field as given, without the clearing and length check of game_id, so a test can
// choose every byte of it.
test_packet& test_packet::game_id_field(const name_field& field) {
  game_.game_id = field;
  return *this;
}

test_packet& test_packet::encode_key(std::uint16_t value) {
  game_.encode_key = value;
  return *this;
}

test_packet& test_packet::request(std::uint16_t value) {
  game_.request = value;
  return *this;
}

test_packet& test_packet::text(std::string_view value) {
  text_ = value;
  return *this;
}

net_header test_packet::net() const {
  net_header header = net_;
  header.list_count = static_cast<std::uint16_t>(node_list_.size());
  // Without a forced value, the body is the game header and the text: 10 bytes of text give
  // GAME_HEADER_SIZE + 10. The node list is not counted.
  header.body_length =
      body_length_.value_or(static_cast<std::uint32_t>(GAME_HEADER_SIZE + text_.size()));
  return header;
}

std::string test_packet::bytes() const {
  net_header header = net();
  if (!body_length_) return lay_out_packet(header, node_list_, game_, text_);
  // The layout refuses lengths that lie; a damaged packet is put together
  // from its parts instead.
  std::string bytes;
  // Only the header carries the forced length; the node list, game header and text still follow in
  // full, in that order.
  put_net_header(bytes, header);
  for (std::uint16_t node : node_list_) put_u16le(bytes, node);
  put_game_header(bytes, game_);
  return bytes + text_;
}

}  // namespace tolvar::testing
