#pragma once
// One packet for a test or a seed input, its fields set by name. Every field
// not set keeps the value below: plain game data for Chess/Board, from node 5
// to this node (node_layout::NODE), with no text.
//
//   test_packet().request(REQ_ASK).from_node(12).bytes()
//
// body_length follows the text unless it is set; a packet whose body_length
// is set to lie is laid out all the same, as damaged files hold them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packets/packet_format.h"

namespace tolvar::testing {

class test_packet {
 public:
  test_packet();

  test_packet& to_node(std::uint16_t value);
  test_packet& to_user(std::uint16_t value);
  test_packet& from_node(std::uint16_t value);
  test_packet& from_user(std::uint16_t value);
  test_packet& message_type(std::uint16_t value);
  test_packet& minor_type(std::uint16_t value);
  test_packet& sent_time(std::uint32_t value);
  test_packet& reserved(std::uint16_t value);
  // A broadcast's node list; list_count follows it.
  test_packet& node_list(std::vector<std::uint16_t> nodes);
  test_packet& body_length(std::uint32_t value);

  test_packet& game_id(std::string_view value);
  test_packet& game_type(std::string_view value);
  // All eight bytes of the field, for a game ID without its NUL.
  test_packet& game_id_field(const name_field& field);
  test_packet& encode_key(std::uint16_t value);
  test_packet& request(std::uint16_t value);
  test_packet& text(std::string_view value);

  net_header net() const;
  const game_header& game() const { return game_; }
  const std::vector<std::uint16_t>& nodes() const { return node_list_; }
  const std::string& text() const { return text_; }

  // The packet's bytes: network header, node list, game header, text.
  std::string bytes() const;

 private:
  net_header net_;
  std::vector<std::uint16_t> node_list_;
  std::optional<std::uint32_t> body_length_;
  game_header game_;
  std::string text_;
};

}  // namespace tolvar::testing
