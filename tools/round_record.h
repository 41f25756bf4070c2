#pragma once
// What each round of a sandbox's host carried, kept so that a round can be
// drawn afterwards (tolvar-net picture). The host of tolvar-net run appends
// one entry per round to <sandbox>/rounds.rec, after the round's receive
// runs, by the one append protocol (frame/append.h); the file is the
// sandbox's own and no node, host or game reads it.
//
// An entry, every number little-endian, each field written on its own:
//
//   offset  size  field
//   0       4     tag "RND1"
//   4       4     length of the rest of the entry, at most ROUND_ENTRY_LIMIT
//   8       4     round number, from 1, counted over every run of the host
//   12      4     the host's run it belongs to, from 1
//   16      2     the round's number within that run, from 1, as run tells it
//   18      2     node count n, then n node numbers (u16), the sandbox's nodes
//   ..      4     packets left out (past ROUND_PACKETS_RECORDED)
//   ..      4     packet count p, then p packets:
//                   from u16, to u16, request u16, encode key u16,
//                   text length u32, broadcast u8 (0 or 1), outcome u8,
//                   game ID, game type, codes: each a length u8 and its bytes
//                   (ID and type at most 8, codes at most ROUND_CODES_LENGTH)
//   ..      2     receive run count r, then r runs: node u16, exit status u16
//
// The reader trusts no length: an entry that does not add up ends the
// reading, and the entries before it stand.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/log_reader.h"
#include "packets/packet_format.h"

namespace tolvar::tools {

inline constexpr const char* ROUND_RECORD_NAME = "rounds.rec";
inline constexpr std::string_view ROUND_ENTRY_TAG = "RND1";
inline constexpr std::uint32_t ROUND_ENTRY_LIMIT = 1 << 20;
inline constexpr std::size_t ROUND_PACKETS_RECORDED = 10000;
inline constexpr std::size_t ROUND_NAME_LENGTH = NAME_FIELD_SIZE;
inline constexpr std::size_t ROUND_CODES_LENGTH = 32;

// What became of a carried packet at its destination.
enum class carried_outcome : std::uint8_t {
  delivered = 0,    // game data delivered, or a reply logged
  answered = 1,     // a join request answered
  kept = 2,         // kept as undelivered ("UDL")
  failed = 3,       // neither delivered nor kept, or its receive run failed
  dead_letter = 4,  // addressed to a node the sandbox does not have
  unknown = 5,      // the destination's log does not tell
};

const char* outcome_name(carried_outcome outcome);

// What a receive run's log entries say became of the packet: game data with
// no code was delivered, with "UDL" kept, with any other code failed; a join
// request was answered; a reply was delivered.
carried_outcome outcome_of(const logged_packet& logged);

struct carried_packet {
  std::uint16_t from = 0;
  std::uint16_t to = 0;
  std::uint16_t request = 0;
  std::uint16_t encode_key = 0;
  std::uint32_t text_length = 0;
  bool broadcast = false;  // one of the packets a broadcast was fanned out into
  carried_outcome outcome = carried_outcome::unknown;
  std::string game_id;
  std::string game_type;
  std::string codes;  // the codes its receive run logged for it, comma-separated
};

struct receive_run {
  std::uint16_t node = 0;
  std::uint16_t exit_status = 0;
};

struct round_entry {
  std::uint32_t number = 0;
  std::uint32_t host_run = 0;
  std::uint16_t round_of_run = 0;
  std::vector<std::uint16_t> nodes;
  std::vector<carried_packet> packets;  // in the order the host carried them
  std::uint32_t packets_left_out = 0;
  std::vector<receive_run> runs;
};

// The entry's bytes; names and codes longer than their bound are cut to it,
// packets past ROUND_PACKETS_RECORDED are counted in packets_left_out.
std::string lay_out_round(const round_entry& round);

struct round_reading {
  std::vector<round_entry> rounds;
  std::size_t unread_bytes = 0;  // from the first entry that does not add up
};

round_reading read_rounds(std::string_view bytes);

}  // namespace tolvar::tools
