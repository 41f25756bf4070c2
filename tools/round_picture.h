#pragma once
// tolvar-net picture: a sequence diagram of a sandbox's rounds, drawn from
// what the host recorded (tools/round_record.h). One lane per node, time
// running down; one arrow per carried packet from its sender's lane to its
// receiver's (a broadcast fanned out into one arrow per node), labelled with
// the game, the kind and the size of its text, and what became of it; kept
// and failed deliveries are drawn in lines of their own and named in words.
// The codec passes stand on the lanes: the encoder at the sender, before
// the packet left, the decoder at each receiver. Each node's receive run of
// the round closes it, with its exit status.
//
// The picture holds nothing that changes from one run to the next (no time,
// no path), so the same round draws the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/round_record.h"

namespace tolvar::tools {

// The most rounds one picture draws (the last ones), and the most arrows;
// what is past them is counted in words.
inline constexpr std::size_t PICTURE_ROUNDS = 50;
inline constexpr std::size_t PICTURE_ARROWS = 2000;

// "update", "join request", "reply: accepted", "reply: refused", "reply:
// listed already".
std::string packet_kind(std::uint16_t request);

// The picture of `rounds` as an SVG file.
std::string round_picture_svg(const std::vector<round_entry>& rounds);

// The same picture in a page, with a table of every packet drawn.
std::string round_picture_page(const std::vector<round_entry>& rounds, const std::string& title);

// Draws the rounds recorded in `sandbox` (round `round` alone, or the last
// PICTURE_ROUNDS when it is 0) into `file`: a page when its name ends in
// ".html", the SVG picture otherwise. Gives what was drawn, in words. A
// sandbox without a record, a round that is not in it, or a file that
// cannot be written is a sandbox_error that says so.
std::string write_round_picture(const std::string& sandbox, std::uint32_t round,
                                const std::string& file);

}  // namespace tolvar::tools
