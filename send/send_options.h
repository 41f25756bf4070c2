#pragma once
// The send-mode command line: the arguments after "/S" describe exactly one
// packet. Parsing fills the outbound record, selects the network the packet
// goes to and reads the text file; which options a packet needs is the send
// driver's business.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packets/packet_format.h"

namespace tolvar {

// Option bits. Each appearance of an option flips its bit (exclusive or), so
// an option given an even number of times counts as absent while its field
// keeps the value of its last appearance. 0x01 belongs to no option.
inline constexpr std::uint16_t OPT_TO_NODE = 0x02;     // /T###, flipped only when not 0
inline constexpr std::uint16_t OPT_TEXT_FILE = 0x04;   // /Fxxx
inline constexpr std::uint16_t OPT_MINOR_TYPE = 0x08;  // /M###, flipped only when not 0
inline constexpr std::uint16_t OPT_NET = 0x10;         // .###
inline constexpr std::uint16_t OPT_GAME_ID = 0x20;     // /Ixxx
inline constexpr std::uint16_t OPT_GAME_TYPE = 0x40;   // /Yxxx
inline constexpr std::uint16_t OPT_ENCODE_KEY = 0x80;  // /C###, flipped only when not 0
inline constexpr std::uint16_t OPT_AUTO_REQ = 0x100;   // /R

// The longest text a game update may carry, before any encoding.
inline constexpr std::size_t TEXT_LIMIT = 10240;

// The packet being built, for the whole run. Both headers go to the packet
// file byte for byte as they stand here, the bytes behind the NUL of game_id
// and game_type included.
struct outbound_record {
  tolvar::net_header net_header;
  std::optional<std::string> text;  // the text file as read; nothing when unread
  std::string network_dir;          // the selected network's directory
  tolvar::game_header game_header;
};

// The bytes of `text` before its first NUL: a packet's text is NUL-free.
std::size_t text_length(const std::optional<std::string>& text);

// Parses `args` (the program's name, "/S", then the options) into `record`
// and returns the option bits. On return the network has been selected
// (network_dir, from_node, from_user, sent_time), network 0 unless OPT_NET is
// set, and minor_type is 1 unless OPT_MINOR_TYPE is set. Fatal: an unknown
// option letter or a word that is no option ("ALE"), a text file that cannot
// be read ("SFR"), a text over TEXT_LIMIT bytes ("A10"), a game ID or type
// too long for its field ("ALN"). Each comes before anything is appended.
std::uint16_t parse_send_options(const std::vector<std::string>& args, outbound_record& record);

}  // namespace tolvar
