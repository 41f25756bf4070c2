#pragma once
// The notice that a granted join request leaves in the game inbound file, as
// one record among the game's data: "Added: <node>-<net>" and CR LF, the node
// as the unsigned 16-bit decimal it is (node 40000 reads "40000") and the net
// number the request came in on as a decimal. A notice written before, with
// nodes of 32768 and up as negative numbers ("-25536"), reads as the same
// node.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvar {

std::string join_notice_text(std::uint16_t node, std::int16_t net_number);

struct join_notice {
  std::uint16_t node = 0;
  std::int16_t net_number = 0;
};

// The node and net number when `data` is exactly a notice as
// join_notice_text writes it; nothing for every other record.
std::optional<join_notice> read_join_notice(std::string_view data);

}  // namespace tolvar
