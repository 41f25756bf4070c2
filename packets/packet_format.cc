/*
 * Turns packets into bytes and back. Writing goes through lay_out_packet, which first compares the
 * header's lengths with its arguments and then appends the parts in file order. Reading goes
 * through take_packet, which parses the network header, has packet_extent_of work out where the
 * parts lie, and copies them only when that extent shows no damage. The put and get functions must
 * change together: the writers get their offsets from the order of the calls, while the readers
 * spell them out.
 */
#include "packets/packet_format.h"

#include <algorithm>
#include <stdexcept>

#include "frame/byte_order.h"

namespace tolvar {

// Relies on the four join codes being contiguous: 1 and 4 are not game data, 0 and 5 are.
bool is_game_data(std::uint16_t request) { return request < REQ_ASK || request > REQ_ALREADY_IN; }

const char* request_name(std::uint16_t request) {
  switch (request) {
    case REQ_NONE:
      return "REQ_NONE";
    case REQ_ASK:
      return "REQ_ASK";
    case REQ_ACCEPTED:
      return "REQ_ACCEPTED";
    case REQ_FAILED:
      return "REQ_FAILED";
    case REQ_ALREADY_IN:
      return "REQ_ALREADY_IN";
  }
  // Callers must test for null before using the name as a string.
  return nullptr;
}

void stamp_sender(net_header& header, std::uint16_t this_node, std::uint32_t sent_time) {
  header.sent_time = sent_time;
  header.from_node = this_node;
  header.from_user = 0;
}

void put_net_header(std::string& out, const net_header& header) {
  put_u16le(out, header.to_node);
  put_u16le(out, header.to_user);
  put_u16le(out, header.from_node);
  put_u16le(out, header.from_user);
  put_u16le(out, header.message_type);
  put_u16le(out, header.minor_type);
  put_u16le(out, header.list_count);
  // Seven two-byte fields come before this one, so it starts at byte 14 with no padding to align
  // it.
  put_u32le(out, header.sent_time);
  put_u32le(out, header.body_length);
  put_u16le(out, header.reserved);
}

void put_game_header(std::string& out, const game_header& header) {
  // All eight bytes go out, including whatever lies behind the NUL.
  out.append(header.game_id.data(), header.game_id.size());
  out.append(header.game_type.data(), header.game_type.size());
  put_u16le(out, header.encode_key);
  put_u16le(out, header.request);
}

net_header get_net_header(std::string_view bytes) {
  net_header header;
  header.to_node = get_u16le(bytes, 0);
  header.to_user = get_u16le(bytes, 2);
  header.from_node = get_u16le(bytes, 4);
  header.from_user = get_u16le(bytes, 6);
  header.message_type = get_u16le(bytes, 8);
  header.minor_type = get_u16le(bytes, 10);
  header.list_count = get_u16le(bytes, 12);
  header.sent_time = get_u32le(bytes, 14);
  header.body_length = get_u32le(bytes, 18);
  header.reserved = get_u16le(bytes, 22);
  return header;
}

namespace {

name_field get_name_field(std::string_view bytes, std::size_t at) {
  name_field field{};
  // Fetching each byte through get_u8 lets a short view yield zeros, where a block copy would run
  // past its end.
  for (std::size_t i = 0; i < field.size(); ++i)
    field[i] = static_cast<char>(get_u8(bytes, at + i));
  return field;
}

}  // namespace

game_header get_game_header(std::string_view bytes) {
  game_header header;
  header.game_id = get_name_field(bytes, 0);
  header.game_type = get_name_field(bytes, NAME_FIELD_SIZE);
  header.encode_key = get_u16le(bytes, 16);
  header.request = get_u16le(bytes, 18);
  return header;
}

std::string_view field_view(const name_field& field) {
  std::string_view bytes(field.data(), field.size());
  // Without a NUL, find gives npos and substr cuts that down to the whole field. The view points
  // into the field and must not outlive it.
  return bytes.substr(0, bytes.find('\0'));
}

std::string field_string(const name_field& field) { return std::string(field_view(field)); }

bool set_field_string(name_field& field, std::string_view value) {
  // Tested before the copy so that a refusal leaves the field untouched. Seven characters put the
  // NUL at index 7, the last byte.
  if (value.size() > NAME_MAX_LENGTH) return false;
  std::copy(value.begin(), value.end(), field.begin());
  field[value.size()] = '\0';
  return true;
}

std::string lay_out_packet(const net_header& header, const std::vector<std::uint16_t>& node_list,
                           const game_header& game, std::string_view text) {
  // A mismatch here is a fault in the caller, never outside input: writing it
  // would give the host a packet whose lengths lie.
  if (header.list_count != 0 && node_list.size() != header.list_count) {
    throw std::logic_error("node list does not match list_count");
  }
  if (header.body_length != GAME_HEADER_SIZE + text.size()) {
    throw std::logic_error("text does not match body_length");
  }
  std::string bytes;
  bytes.reserve(NET_HEADER_SIZE + 2 * node_list.size() + GAME_HEADER_SIZE + text.size());
  put_net_header(bytes, header);
  // With list_count 0 the list is left out even if node_list has entries.
  if (header.list_count != 0) {
    // A broadcast's list may hold tens of thousands of nodes: each goes into
    // its place, not through a push of one byte at a time.
    std::size_t at = bytes.size();
    bytes.resize(at + 2 * node_list.size());
    for (std::uint16_t node : node_list) {
      put_u16le_at(bytes, at, node);
      at += 2;
    }
  }
  put_game_header(bytes, game);
  bytes.append(text);
  return bytes;
}

packet_extent packet_extent_of(const net_header& header, std::uint64_t left, packet_layout layout) {
  packet_extent extent;
  if (left < NET_HEADER_SIZE) {
    extent.damage = packet_damage::short_net_header;
    return extent;
  }
  // Inbound files ignore list_count, even when it is not 0. Outbound, the largest count, 65535,
  // gives 131070 bytes.
  std::uint64_t list_bytes =
      layout == packet_layout::outbound ? 2 * std::uint64_t{header.list_count} : 0;
  extent.game_header_at = NET_HEADER_SIZE + list_bytes;
  extent.text_at = extent.game_header_at + GAME_HEADER_SIZE;
  if (left < extent.game_header_at) {
    extent.damage = packet_damage::short_node_list;
  } else if (left < extent.text_at) {
    extent.damage = packet_damage::short_game_header;
  } else if (header.body_length < GAME_HEADER_SIZE) {
    // Must come before the subtraction below: a body_length of 19 would wrap round to 4294967295.
    extent.damage = packet_damage::body_too_short;
  } else {
    extent.text_length = header.body_length - GAME_HEADER_SIZE;
    // Outbound with list_count 3 and body_length 25: the game header is at 30, the text at 50 with
    // 5 bytes, and the end at 55.
    extent.end = extent.text_at + extent.text_length;
    if (left < extent.end) extent.damage = packet_damage::short_body;
  }
  return extent;
}

taken_packet take_packet(std::string_view bytes, std::size_t offset, packet_layout layout) {
  taken_packet taken;
  // substr throws when its start lies past the end, so the offset is clamped; such a packet comes
  // back as short_net_header.
  std::string_view rest = bytes.substr(std::min(offset, bytes.size()));
  packet& value = taken.value;
  value.net = get_net_header(rest);
  taken.extent = packet_extent_of(value.net, rest.size(), layout);
  const packet_extent& extent = taken.extent;
  taken.damage = extent.damage;
  // A damaged packet still carries its network header and extent, but its list, game header and
  // text stay empty and next stays 0.
  if (taken.damage != packet_damage::none) return taken;
  for (std::size_t at = NET_HEADER_SIZE; at < extent.game_header_at; at += 2) {
    value.node_list.push_back(get_u16le(rest, at));
  }
  value.game = get_game_header(rest.substr(extent.game_header_at));
  value.text.assign(rest.substr(extent.text_at, extent.text_length));
  // The extent counts from the packet, next from the start of bytes: offset 100 and end 55 give
  // 155.
  taken.next = offset + extent.end;
  return taken;
}

const char* describe(packet_damage damage) {
  switch (damage) {
    case packet_damage::none:
      return "whole";
    case packet_damage::short_net_header:
      return "network header runs past the end of the file";
    case packet_damage::short_node_list:
      return "node list runs past the end of the file";
    case packet_damage::short_game_header:
      return "game header runs past the end of the file";
    case packet_damage::short_body:
      return "text runs past the end of the file";
    case packet_damage::body_too_short:
      return "body_length is below 20";
  }
  // Reached only by a value that is none of the enumerators, since each case returns.
  return "unknown damage";
}

}  // namespace tolvar
