#pragma once
// The layout of every packet this program writes or reads. A packet is a byte
// string with no padding, every number little-endian:
//
//   offset        size             field
//   0             24               net_header (layout below)
//   24            2 * list_count   node list (broadcasts in P1.NET only)
//   24 + 2n       20               game_header (layout below)
//   44 + 2n       body_length - 20 text, no terminating NUL
//
// net_header:  to_node u16 @0, to_user u16 @2, from_node u16 @4,
//              from_user u16 @6, message_type u16 @8, minor_type u16 @10,
//              list_count u16 @12, sent_time u32 @14, body_length u32 @18,
//              reserved u16 @22.
// game_header: game_id 8 bytes @0, game_type 8 bytes @8 (each a NUL-terminated
//              string of at most 7 characters), encode_key u16 @16,
//              request u16 @18.
//
// body_length counts the game header and the text, never the node list.
// Inbound packet files carry no node list: the game header follows the
// network header directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar {

inline constexpr std::size_t NET_HEADER_SIZE = 24;
inline constexpr std::size_t GAME_HEADER_SIZE = 20;
inline constexpr std::size_t NAME_FIELD_SIZE = 8;
// The longest game ID or type: the field holds its terminating NUL too.
inline constexpr std::size_t NAME_MAX_LENGTH = NAME_FIELD_SIZE - 1;
inline constexpr std::uint16_t GAME_MESSAGE_TYPE = 27;
// Senders write body_length in 16 bits: no valid body is longer.
inline constexpr std::uint32_t LONGEST_BODY = 0xffff;

// Request codes. A reader takes every value but 1 to 4 as game data.
inline constexpr std::uint16_t REQ_NONE = 0;        // game data
inline constexpr std::uint16_t REQ_ASK = 1;         // join request
inline constexpr std::uint16_t REQ_ACCEPTED = 2;    // reply: added to the systems list
inline constexpr std::uint16_t REQ_FAILED = 3;      // reply: refused
inline constexpr std::uint16_t REQ_ALREADY_IN = 4;  // reply: listed already

bool is_game_data(std::uint16_t request);

// The name of a request code ("REQ_ASK"), or nothing for a code that has
// none (every value above 4 is game data all the same).
const char* request_name(std::uint16_t request);

struct net_header {
  std::uint16_t to_node = 0;
  std::uint16_t to_user = 0;
  std::uint16_t from_node = 0;
  std::uint16_t from_user = 0;
  std::uint16_t message_type = 0;
  std::uint16_t minor_type = 0;
  std::uint16_t list_count = 0;
  std::uint32_t sent_time = 0;
  std::uint32_t body_length = 0;
  std::uint16_t reserved = 0;
};

using name_field = std::array<char, NAME_FIELD_SIZE>;

struct game_header {
  name_field game_id{};
  name_field game_type{};
  std::uint16_t encode_key = 0;
  std::uint16_t request = 0;
};

// Stamps a header that goes out from `this_node` at `sent_time` (the node's
// number on the selected network and the time of the selection): from_user
// is 0.
void stamp_sender(net_header& header, std::uint16_t this_node, std::uint32_t sent_time);

void put_net_header(std::string& out, const net_header& header);
void put_game_header(std::string& out, const game_header& header);

// Read a header from the start of `bytes`; missing bytes read as zero, so
// callers check that the whole header is there first.
net_header get_net_header(std::string_view bytes);
game_header get_game_header(std::string_view bytes);

// The string a name field holds: its bytes up to the first NUL, or all eight
// when it holds none.
std::string field_string(const name_field& field);

// The same string as a view into the field.
std::string_view field_view(const name_field& field);

// Copies `value` and its terminating NUL into `field`, leaving the bytes
// behind the NUL as they were. A value of more than NAME_MAX_LENGTH characters
// does not fit: nothing is written and the result is false.
bool set_field_string(name_field& field, std::string_view value);

// A whole packet in the layout above. The node list is written exactly when
// header.list_count is not 0 (and must then hold list_count entries); the text
// must be body_length - 20 bytes long.
std::string lay_out_packet(const net_header& header, const std::vector<std::uint16_t>& node_list,
                           const game_header& game, std::string_view text);

struct packet {
  net_header net;
  std::vector<std::uint16_t> node_list;
  game_header game;
  std::string text;
};

// Where a file's packets carry a node list: a P1.NET carries one after the
// network header of every broadcast; an inbound packet file carries none.
enum class packet_layout { inbound, outbound };

enum class packet_damage {
  none,
  short_net_header,   // fewer than 24 bytes left for the network header
  short_node_list,    // the node list runs past the end of the data
  short_game_header,  // the game header runs past the end of the data
  body_too_short,     // body_length below 20
  short_body,         // body_length - 20 text bytes run past the end of the data
};

// Where a packet's parts lie, counted from its first byte, as its headers
// give them. The one rule for where a packet ends: every reader of packet
// files (the receive pass, the tools, the fuzz checks) takes it from here.
struct packet_extent {
  packet_damage damage = packet_damage::none;
  std::uint64_t game_header_at = 0;
  std::uint64_t text_at = 0;
  std::uint64_t text_length = 0;  // body_length - 20
  std::uint64_t end = 0;          // where the next packet begins
};

// The extent of the packet whose network header is `header`, with `left`
// bytes of the file from its first byte on. The checks run in this order,
// and the first that fails is the damage: the network header, the node list
// (outbound only), the game header, body_length of at least 20, the text.
// `header` is read only once `left` holds it.
packet_extent packet_extent_of(const net_header& header, std::uint64_t left, packet_layout layout);

struct taken_packet {
  packet_damage damage = packet_damage::none;
  packet value;          // complete only when damage is none
  packet_extent extent;  // counted from the packet's first byte
  std::size_t next = 0;  // where the next packet begins, when damage is none
};

// Takes apart the packet that begins at `offset`, trusting no length: a packet
// that does not fit in `bytes` comes back damaged.
taken_packet take_packet(std::string_view bytes, std::size_t offset, packet_layout layout);

const char* describe(packet_damage damage);

}  // namespace tolvar
