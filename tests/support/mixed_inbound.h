#pragma once
// An inbound file with every kind of effect, and the check that a node which
// received it, in however many runs, holds each of its effects exactly once:
// for tests and fuzz checks of runs that are killed, stopped, or handed the
// same content again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/node_dir.h"

namespace tolvar::testing {

struct mixed_inbound {
  std::string bytes;
  std::vector<std::string> records;  // the game file's records, in order
  std::size_t joins = 0;             // join requests, each from a node of its own
  std::vector<std::string> kept;     // the packets for an unknown game, as they arrived
};

// `packets` packets for Chess/Board (registered by register_chess): game
// data of many lengths, a join request from a new node every seventh, and a
// packet for Go, which is not registered, every thirteenth.
mixed_inbound make_mixed_inbound(int packets, int first_join_node = 1000);

// Registers Chess/Board at `node`, open to join requests, delivering to
// <games>/chess.in.
void register_chess(const node_layout& node);

// What is wrong with `node` after `inbound` was received: records missing
// or repeated, replies or systems-list lines not one per join request, kept
// packets not each kept once. Empty when every effect is there exactly once.
std::string effects_not_once(const node_layout& node, const mixed_inbound& inbound);

}  // namespace tolvar::testing
